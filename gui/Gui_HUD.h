#pragma once
// The root of the GUI: the forms in front-to-back order, the controls that take part in hit
// testing, which control is active, focused, hovered and pressed, the modal form, and the GUI's
// drawing state. One per application; the game creates it, updates it after the input, draws it
// last in the frame, resets it at level switches and saves it with the game.
#include <list>

#include "core/Core_Object.h"
#include "gui/Gui_Control.h"
#include "gui/Gui_Cursor.h"

namespace Core {
class File;
}

namespace GUI {

class Graphics;
class Form;

class HUD : public Core::Base {
public:
    HUD();
    virtual ~HUD();
    HUD(const HUD&) = delete;
    HUD& operator=(const HUD&) = delete;

    static HUD* GetInstance();

    LuaScript* GetScript() override { return nullptr; }
    int PushToLua(lua_State* L) override;

    void Update(float dt);
    // Draws the screen objects submitted this frame, in ascending depth, and empties the list.
    void Render();
    // Forgets every form and control and the focus, hover and press state.
    void Reset();
    void Save(Core::File& file);
    void Load(Core::File& file);

    // Appends the form, registers it for hit testing, calls its OnAdded and activates it.
    void AddForm(const Core::SmartPtr<Form>& form);
    // The form at that position, or null.
    Control* GetForm(uint32_t index) const;
    Control* GetForm(const Core::String& name) const;
    std::size_t GetFormCount() const { return m_forms.size(); }
    // The form leaves the form list at the next update.
    void CloseForm(Control* form);
    void BringToFront(Control* form) { m_formToFront = form; }
    void SetModalForm(Control* form) { m_formToFront = m_activeForm = m_modalForm = form; }
    void RegisterControl(Control* control);
    void UnregisterControl(Control* control);
    void ClearReferencesTo(const Control* control);
    // Destroyed at the end of the current or next update.
    void QueueDestroy(Control* control);
    // The modal form flashes when it is the active form.
    void FlashModalForm();
    // The enabled and visible control without parent with the highest depth, or null.
    Control* GetTopmostForm() const;
    // A control that is being destroyed: every list and pointer of the HUD lets go of it.
    void ForgetControl(const Control* control);
    bool IsRegistered(const Control* control) const;
    std::size_t GetRegisteredCount() const { return m_registeredControls.size(); }

    Control* GetActiveForm() const { return m_activeForm; }
    void SetActiveForm(Control* form) { m_activeForm = form; }
    Control* GetActiveControl() const { return m_activeControl; }
    void SetActiveControl(Control* control) { m_activeControl = control; }
    Control* GetFocusedControl() const { return m_focusedControl; }
    void SetFocusedControl(Control* control) { m_focusedControl = control; }
    Control* GetPressedControl() const { return m_pressedControl; }
    Control* GetHoveredControl() const { return m_hoveredControl; }
    Control* GetModalForm() const { return m_modalForm; }
    bool IsLoading() const { return m_loading; }
    void SetCursorVisible(bool visible) { m_cursorVisible = visible; }
    bool IsCursorVisible() const { return m_cursorVisible; }
    bool IsSystemCursorShown() const { return m_systemCursorShown; }
    Graphics* GetGraphics() const { return m_graphics; }
    const Core::SmartPtr<CursorManager>& GetCursorManager() const { return m_cursorManager; }
    const Core::SmartPtr<Cursor>& GetDefaultCursor() const { return m_defaultCursor; }
    Control* GetFormToFront() const { return m_formToFront; }

    // Script methods (the "HUD" table).
    int LuaShowCursor(lua_State* L);
    int LuaIsCursorVisible(lua_State* L);
    int LuaAddForm(lua_State* L);
    int LuaGetForm(lua_State* L);
    int LuaIsLoading(lua_State* L);

    // Counts the controls' per-frame updates; their depth is taken from it.
    static float GetUpdateCounter();
    static void IncreaseUpdateCounter();

private:
    // After a load: only controls of the loaded trees stay in the lists and pointers.
    void KeepLoadedControls();

    std::list<Core::SmartPtr<Control>> m_forms;
    std::list<Core::SmartPtr<Control>> m_closedForms;
    std::list<Control*> m_registeredControls;
    std::list<Control*> m_pendingDestroys;
    Graphics* m_graphics = nullptr;
    Core::SmartPtr<CursorManager> m_cursorManager;
    Core::SmartPtr<Cursor> m_defaultCursor;
    Control* m_activeForm = nullptr;
    Control* m_activeControl = nullptr;
    Control* m_focusedControl = nullptr;
    Control* m_pressedControl = nullptr;
    Control* m_hoveredControl = nullptr;
    Control* m_formToFront = nullptr;
    Control* m_modalForm = nullptr;
    bool m_cursorVisible = true;
    bool m_systemCursorShown = false;
    bool m_loading = false;
};

} // namespace GUI
