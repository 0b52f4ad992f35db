#pragma once
// The base of every GUI element: a rectangle of GUI space (pixels, origin bottom-left, y up)
// placed relative to its parent's client area, with a tree of children, inherited visibility,
// enabled state and opacity, a tab order, keyboard focus, hit testing, mouse events reported to
// per-event lists of member-function callbacks, text, font and skin names, and a stream form.
// The base draws nothing; subclasses draw in PreUpdate and Draw of the per-frame update.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <list>
#include <memory>
#include <vector>

#include "core/Core_Object.h"
#include "core/Core_String.h"
#include "core/math/Math_Color.h"
#include "core/math/Math_Point2D.h"
#include "gui/Gui_Cursor.h"
#include "gui/Gui_Rectangle.h"
#include "scene/Engine_BitmapFont.h"
#include "scene/Internal_RenderQueue.h"
#include "script/Lua_ScriptEngine.h"

namespace GUI {

class Control;

// The record the four mouse handlers receive.
struct MouseEventArgs {
    int32_t button = 3; // 0 left, 1 middle, 2 right, 3 none
    int32_t reserved1 = 0;
    int32_t reserved2 = 0;
    float x = 0.0f;
    float y = 0.0f;
};

// A callback with one parameter: the control that fired the event.
template <class P>
class MemberFunctionBase1Param {
public:
    virtual ~MemberFunctionBase1Param() = default;
    virtual void operator()(P parameter) = 0;
    // Whether both call the same member function on the same object.
    virtual bool IsSame(const MemberFunctionBase1Param& other) const = 0;
};

// A member function of an object class, called on one object.
template <class O, class P>
class MemberFunction1Param : public MemberFunctionBase1Param<P> {
public:
    using Function = void (O::*)(P);
    MemberFunction1Param(O* object, Function function) : m_object(object), m_function(function) {}
    void operator()(P parameter) override { (m_object->*m_function)(parameter); }
    bool IsSame(const MemberFunctionBase1Param<P>& other) const override
    {
        auto* same = dynamic_cast<const MemberFunction1Param*>(&other);
        return same && same->m_object == m_object && same->m_function == m_function;
    }

private:
    O* m_object; // not owned
    Function m_function;
};

// A callback with the control and the mouse record.
template <class P, class A>
class MemberFunctionBase2Param {
public:
    virtual ~MemberFunctionBase2Param() = default;
    virtual void operator()(P parameter, A args) = 0;
    virtual bool IsSame(const MemberFunctionBase2Param& other) const = 0;
};

template <class O, class P, class A>
class MemberFunction2Param : public MemberFunctionBase2Param<P, A> {
public:
    using Function = void (O::*)(P, A);
    MemberFunction2Param(O* object, Function function) : m_object(object), m_function(function) {}
    void operator()(P parameter, A args) override { (m_object->*m_function)(parameter, args); }
    bool IsSame(const MemberFunctionBase2Param<P, A>& other) const override
    {
        auto* same = dynamic_cast<const MemberFunction2Param*>(&other);
        return same && same->m_object == m_object && same->m_function == m_function;
    }

private:
    O* m_object; // not owned
    Function m_function;
};

// An event's callbacks, called in the order they were added; the list owns them.
template <class Base, class... Args>
class HandlerList {
public:
    // Nothing when the same callback is there already.
    void Add(std::unique_ptr<Base> handler)
    {
        for (const auto& h : m_handlers)
            if (h->IsSame(*handler))
                return;
        m_handlers.push_back(std::move(handler));
    }
    void Fire(Args... args)
    {
        // Handlers may add handlers; a list's nodes stay where they are.
        for (auto& h : m_handlers)
            (*h)(args...);
    }
    std::size_t Size() const { return m_handlers.size(); }
    void Clear() { m_handlers.clear(); }

private:
    std::list<std::unique_ptr<Base>> m_handlers;
};

using EventHandlers = HandlerList<MemberFunctionBase1Param<Control*>, Control*>;
using MouseEventHandlers =
    HandlerList<MemberFunctionBase2Param<Control*, const MouseEventArgs&>, Control*, const MouseEventArgs&>;

// The colour of four bytes.
Math::Color MakeColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);

class Control : public Core::Object {
    CORE_OBJECT_NAME(Control, "GUI::Control")
public:
    // The thirteen event lists.
    enum Event {
        ClickEvent,
        DoubleClickEvent,
        CustomEvent,
        MouseClickEvent,
        MouseDoubleClickEvent,
        MouseEnterEvent,
        MouseHoverEvent,
        MouseLeaveEvent,
        MouseMoveEvent,
        MouseUpEvent,
        MouseDownEvent,
        CustomMouseEvent,
        ResizeEvent,
    };
    enum ClipMode : uint32_t { ClipNone = 0, ClipToParent = 1, ClipToParentClient = 2 };
    static constexpr uint32_t NoTab = 0xFFFFFFFFu;

    Control() : Control(Math::Point2D(), 64.0f, 64.0f) {}
    Control(const Math::Point2D& position, float width, float height);
    ~Control() override;

    int PushToLua(lua_State* L) override;
    // Controls are not cloned.
    Core::Object* Clone() const override { return nullptr; }
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

    // Virtual operations of every control.
    virtual void SetPosition(const Math::Point2D& position);
    virtual void SetText(const Core::String& text) { m_text = text; }
    virtual const Core::String& GetText() const { return m_text; }
    virtual void SetVisible(bool visible);
    virtual void SetFont(const Core::String& name);
    virtual void SetModulationColor(const Math::Color& color) { m_modulationColor = color; }
    virtual void SetOpacity(float opacity);
    virtual void SetEnabled(bool enabled);
    virtual void OnClick() { m_onClick.Fire(this); }
    virtual void OnDoubleClick() { m_onDoubleClick.Fire(this); }
    virtual void OnCustomEvent() { m_onCustom.Fire(this); }
    virtual void OnMouseClick() { m_onMouseClick.Fire(this); }
    virtual void OnMouseDoubleClick() { m_onMouseDoubleClick.Fire(this); }
    virtual void OnMouseEnter() { m_onMouseEnter.Fire(this); }
    virtual void OnMouseHover() { m_onMouseHover.Fire(this); }
    virtual void OnMouseLeave() { m_onMouseLeave.Fire(this); }
    virtual void OnMouseMove(const MouseEventArgs& args) { m_onMouseMove.Fire(this, args); }
    virtual void OnMouseUp(const MouseEventArgs& args) { m_onMouseUp.Fire(this, args); }
    // Activation and tab selection, then the mouse-down list.
    virtual void OnMouseDown(const MouseEventArgs& args);
    virtual void OnCustomMouseEvent(const MouseEventArgs& args) { m_onCustomMouse.Fire(this, args); }
    virtual void OnResize() { m_onResize.Fire(this); }
    virtual void OnSkinChanged() {}
    virtual void OnFontChanged() {}
    virtual void OnFormClicked() {}
    virtual void PreUpdate(float) {}
    virtual void Draw(float) {}
    virtual bool IsMouseOver() const { return m_mouseOver; }
    virtual Math::Point2D GetClientOffset() const { return Math::Point2D(); }
    virtual void UpdatePosition();
    virtual void UpdateDepth();
    virtual void OnEnabledChanged() {}
    virtual void OnOpacityChanged() {}
    virtual void Focus();
    virtual void Unfocus();
    virtual void FocusNextTabStop();
    virtual bool SelectNextTabStop();
    virtual bool SelectTabStop(uint32_t index);
    virtual void FocusSelectedTabStop();
    virtual void FocusFirstTabStop();
    virtual void OnUpdate(float) {}
    virtual void UpdateClientRectangle() { m_clientRectangle = m_rectangle; }

    // The tree.
    // Ignored for null, the control itself and its ancestors. A child that has a parent is taken
    // out of it first (added again to the same parent, it moves to the end).
    void AddControl(const Core::SmartPtr<Control>& child);
    Control* GetChild(uint32_t index) const { return index < m_children.size() ? m_children[index].Get() : nullptr; }
    Control* GetChild(const Core::String& name) const;
    uint32_t GetChildCount() const { return static_cast<uint32_t>(m_children.size()); }
    Control* GetParent() const { return m_parent; }
    bool IsTopLevel() const { return m_parent == nullptr; }
    // The move to the end of the children happens at the next update.
    void BringChildToFront(const Core::SmartPtr<Control>& child) { m_childToFront = child; }
    // Destroyed at the end of the HUD's current or next update.
    void Destroy();
    // What the HUD runs for a queued control.
    void DestroyNow();
    void QueueChildRemoval(const Core::SmartPtr<Control>& child);

    // Properties.
    void SetPosition(float x, float y) { SetPosition(Math::Point2D(x, y)); }
    void SetPositionX(float x) { SetPosition(Math::Point2D(x, m_position.y)); }
    void SetPositionY(float y) { SetPosition(Math::Point2D(m_position.x, y)); }
    const Math::Point2D& GetPosition() const { return m_position; }
    void SetWidth(float width);
    void SetHeight(float height);
    void SetControlSize(float width, float height);
    float GetWidth() const { return m_width; }
    float GetHeight() const { return m_height; }
    void SetSkin(const Core::String& skin);
    const Core::String& GetSkin() const { return m_skin; }
    void SetName(const Core::String& name) { m_name = name; }
    const Core::String& GetName() const { return m_name; }
    void SetTextModulationColor(const Math::Color& color) { m_textModulationColor = color; }
    const Math::Color& GetTextModulationColor() const { return m_textModulationColor; }
    const Math::Color& GetModulationColor() const { return m_modulationColor; }
    const Core::String& GetFontName() const { return m_fontName; }
    const Core::SmartPtr<Engine::BitmapFont>& GetFont() const { return m_font; }
    float GetOpacity() const { return m_opacity; }
    bool GetVisible() const { return m_visible; }
    bool GetEnabled() const { return m_enabled; }
    void SetTabStop(bool tabStop);
    bool GetTabStop() const { return m_tabStop; }
    void SetTabIndex(int32_t index) { m_tabIndex = index; }
    int32_t GetTabIndex() const { return m_tabIndex; }
    // No reference is taken.
    void SetUserData(Core::Object* data);
    Core::Object* GetUserData() const { return m_userData; }
    void SetClickOnEnter(bool on) { m_clickOnEnter = on; }
    bool GetClickOnEnter() const { return m_clickOnEnter; }
    void SetClipMode(uint32_t mode) { m_clipMode = mode; }
    uint32_t GetClipMode() const { return m_clipMode; }
    void SetForwardClicksToParent(bool on) { m_forwardClicksToParent = on; }
    bool GetForwardClicksToParent() const { return m_forwardClicksToParent; }
    const NRectangle& GetRectangle() const { return m_rectangle; }
    const NRectangle& GetClientRectangle() const { return m_clientRectangle; }
    const NRectangle& GetVisibleRectangle() const { return m_visibleRectangle; }
    const NRectangle& GetVisibleClientRectangle() const { return m_visibleClientRectangle; }
    float GetDepth() const { return m_depth; }
    bool IsFocused() const { return m_focused; }
    const Core::SmartPtr<Cursor>& GetCursor() const { return m_cursor; }
    void SetCursor(const Core::SmartPtr<Cursor>& cursor) { m_cursor = cursor; }
    uint32_t GetSelectedTab() const { return m_selectedTab; }
    // No tab stop selected.
    void ResetTabSelection() { m_selectedTab = m_previousTab = NoTab; }
    const std::vector<Core::SmartPtr<Control>>& GetTabList() const { return m_tabList; }
    void SetDoubleClickTimes(float minimum, float maximum)
    {
        m_minDoubleClickTime = minimum;
        m_maxDoubleClickTime = maximum;
    }
    const Core::SmartPtr<Engine::StringRenderContext>& GetTextContext() const { return m_textContext; }

    // Derived state.
    Math::Point2D GetAbsolutePosition() const;
    bool IsEffectivelyVisible() const { return m_visible && (!m_parent || m_parent->IsEffectivelyVisible()); }
    bool IsEffectivelyEnabled() const { return m_enabled && (!m_parent || m_parent->IsEffectivelyEnabled()); }
    float GetEffectiveOpacity() const;
    bool IsHovered() const;
    bool IsActiveForm() const;
    // The whole screen without a parent, else the parent's visible (client) rectangle.
    NRectangle GetClipRectangle() const;
    bool HitTest() const;
    // Only the modal form and its direct children take mouse input while a form is modal.
    bool PassesModalGate() const;

    // The per-frame entry points the HUD calls.
    void Update(float dt);
    void ResetDepth();
    void UpdateLayout();

    // Tab order and activation.
    void SortTabOrder();
    void SelectInParent();
    void ActivateForm();
    void SetActiveControl();
    void RestoreActiveControl();

    // Binds a member function of `object` to an event list; nothing for a null object or a
    // callback that is there already. There is no removal of single handlers.
    template <class O>
    void AddHandler(Event event, O* object, void (O::*function)(Control*))
    {
        if (EventHandlers* list = HandlersOf(event); list && object)
            list->Add(std::make_unique<MemberFunction1Param<O, Control*>>(object, function));
    }
    template <class O>
    void AddHandler(Event event, O* object, void (O::*function)(Control*, const MouseEventArgs&))
    {
        if (MouseEventHandlers* list = MouseHandlersOf(event); list && object)
            list->Add(std::make_unique<MemberFunction2Param<O, Control*, const MouseEventArgs&>>(object, function));
    }
    std::size_t GetHandlerCount(Event event) const;

    // Script methods (the "Control" table and the control entries of the other tables).
    int LuaSetPosition(lua_State* L);
    int LuaSetPositionX(lua_State* L);
    int LuaSetPositionY(lua_State* L);
    int LuaGetPosition(lua_State* L);
    int LuaGetPositionX(lua_State* L);
    int LuaGetPositionY(lua_State* L);
    int LuaSetWidth(lua_State* L);
    int LuaSetHeight(lua_State* L);
    int LuaGetWidth(lua_State* L);
    int LuaGetHeight(lua_State* L);
    int LuaSetControlSize(lua_State* L);
    int LuaGetControlSize(lua_State* L);
    int LuaSetSkin(lua_State* L);
    int LuaGetSkin(lua_State* L);
    int LuaSetText(lua_State* L);
    int LuaGetText(lua_State* L);
    int LuaSetVisible(lua_State* L);
    int LuaGetVisible(lua_State* L);
    int LuaSetFont(lua_State* L);
    int LuaGetFont(lua_State* L);
    int LuaSetModulationColor(lua_State* L);
    int LuaGetModulationColor(lua_State* L);
    int LuaSetTextModulationColor(lua_State* L);
    int LuaGetTextModulationColor(lua_State* L);
    int LuaSetOpacity(lua_State* L);
    int LuaGetOpacity(lua_State* L);
    int LuaSetEnabled(lua_State* L);
    int LuaGetEnabled(lua_State* L);
    int LuaSetName(lua_State* L);
    int LuaGetName(lua_State* L);
    int LuaSetTabStop(lua_State* L);
    int LuaGetTabStop(lua_State* L);
    int LuaSetTabIndex(lua_State* L);
    int LuaGetTabIndex(lua_State* L);
    int LuaDestroy(lua_State* L);
    int LuaGetRectangle(lua_State* L);
    int LuaGetClientRectangle(lua_State* L);
    int LuaGetFocused(lua_State* L);
    int LuaSetUserData(lua_State* L);
    int LuaGetUserData(lua_State* L);
    int LuaAddControl(lua_State* L);
    int LuaGetControl(lua_State* L);
    int LuaGetParent(lua_State* L);
    int LuaGetControlsCount(lua_State* L);
    int LuaUpdatePosition(lua_State* L);

protected:
    // Shared by the subclasses' Load: a child of a damaged stream may not be one of the
    // control's own ancestors.
    bool IsLoadingAncestor(const Control* control) const;
    Core::SmartPtr<Control> ReadChildReference(Core::File& file);
    void SetClientRectangle(const NRectangle& rectangle) { m_clientRectangle = rectangle; }
    bool m_focused = false;
    Core::String m_skin;
    float m_width;
    float m_height;
    Math::Color m_modulationColor{1.0f, 1.0f, 1.0f, 1.0f};
    Math::Color m_textModulationColor{1.0f, 1.0f, 1.0f, 1.0f};
    Core::String m_fontName;
    Core::SmartPtr<Engine::BitmapFont> m_font;
    Core::SmartPtr<Engine::StringRenderContext> m_textContext;
    std::vector<Core::SmartPtr<Control>> m_children;
    Control* m_parent = nullptr;

private:
    friend class HUD;
    EventHandlers* HandlersOf(Event event);
    MouseEventHandlers* MouseHandlersOf(Event event);
    // The mouse events of step 8 and the release of step 10 of the update.
    void DispatchMouse();
    void ReleaseStep();
    // Unregisters the subtree from the HUD, depth first, emptying every child list.
    void UnregisterSubtree();
    // Forgets every reference this control holds to a child that moves elsewhere.
    void TakeOutChild(const Control* child);

    EventHandlers m_onClick;
    EventHandlers m_onDoubleClick;
    EventHandlers m_onCustom;
    EventHandlers m_onMouseClick;
    EventHandlers m_onMouseDoubleClick;
    EventHandlers m_onMouseEnter;
    EventHandlers m_onMouseHover;
    EventHandlers m_onMouseLeave;
    MouseEventHandlers m_onMouseMove;
    MouseEventHandlers m_onMouseUp;
    MouseEventHandlers m_onMouseDown;
    MouseEventHandlers m_onCustomMouse;
    EventHandlers m_onResize;

    Math::Point2D m_position;
    NRectangle m_rectangle;
    NRectangle m_clientRectangle;
    NRectangle m_visibleRectangle;
    NRectangle m_visibleClientRectangle;
    std::vector<Core::SmartPtr<Control>> m_pendingRemovals;
    Control* m_lastAddedChild = nullptr;
    Control* m_lastActiveChild = nullptr;
    Core::String m_name;
    Core::SmartPtr<Cursor> m_cursor;
    float m_opacity = 1.0f;
    bool m_visible = true;
    bool m_enabled = true;
    bool m_tabStop = true;
    bool m_needsInitialFocus = true;
    int32_t m_tabIndex = 0;
    Core::String m_text;
    float m_depth = 0.0f;
    uint32_t m_clipMode = ClipToParentClient;
    uint32_t m_selectedTab = NoTab;
    uint32_t m_previousTab = NoTab;
    Core::Object* m_userData = nullptr;
    Core::SmartPtr<Core::Object> m_loadedUserData; // keeps user data read from a stream alive
    std::vector<Core::SmartPtr<Control>> m_tabList;
    Math::Point2D m_previousMousePosition;
    bool m_entered = false;
    bool m_pressedInside = false;
    bool m_forwardClicksToParent = false;
    bool m_clickPending = false;
    float m_minDoubleClickTime = 0.1f;
    float m_maxDoubleClickTime = 0.5f;
    float m_clickTimer = 0.0f;
    bool m_clickOnEnter = true;
    bool m_mouseOver = false;
    Math::Point2D m_mousePosition;
    Core::SmartPtr<Control> m_childToFront;
};

// The "Control" script table (45 records and the end record).
const LuaMethodEntry<Control>* GetControlScriptMethods();

// A subclass's table: its own records, then the control's records from "SetPositionX" to
// "GetControlsCount" in table order without the names left out, then the end record.
template <class T>
std::vector<LuaMethodEntry<T>> ComposeScriptMethods(std::initializer_list<LuaMethodEntry<T>> own,
                                                    std::initializer_list<const char*> leftOut)
{
    std::vector<LuaMethodEntry<T>> table(own);
    for (const LuaMethodEntry<Control>* e = GetControlScriptMethods() + 1;
         e->name && std::strcmp(e->name, "UpdatePosition") != 0; ++e) {
        bool skipped = false;
        for (const char* name : leftOut)
            skipped = skipped || std::strcmp(name, e->name) == 0;
        if (!skipped)
            table.push_back(LuaMethodEntry<T>{e->name, e->method});
    }
    table.push_back(LuaMethodEntry<T>{nullptr, nullptr});
    return table;
}

} // namespace GUI
