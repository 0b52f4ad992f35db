/*
 * Implements what the GUI's controls share: the tree of parents and children, layout and clipping,
 * focus and tab order, mouse events, the per-frame update, streaming and the script methods.
 * Children are held by counted pointers while the link to the parent is a plain pointer, so the
 * code that moves or destroys controls has to clear it. Update drives the rest: it applies queued
 * changes, takes the next depth, handles keys and mouse, updates the children and draws. The HUD
 * singleton holds the state shared between controls, such as the hovered, pressed and focused
 * control and the active and modal form.
 */
#include "gui/Gui_Control.h"

#include <algorithm>

#include "core/Core_File.h"
#include "core/Internal_Keyboard.h"
#include "core/Internal_Mouse.h"
#include "gui/Gui_HUD.h"
#include "gui/Gui_RadioButton.h"
#include "gui/Gui_Resources.h"

CORE_REGISTER_CLASS(GUI::Control)
LUA_REGISTER_METHODS(GUI::Control, "Control", GUI::GetControlScriptMethods())

namespace GUI {

namespace {

// Controls whose Load is running, innermost last.
std::vector<const Control*> g_loading;

// Marks a control as loading for as long as the scope lives, so that leaving Load by any path pops
// it again. A copy would pop a second time, hence the deleted copy operations.
struct LoadingScope {
    explicit LoadingScope(const Control* control) { g_loading.push_back(control); }
    ~LoadingScope() { g_loading.pop_back(); }
    LoadingScope(const LoadingScope&) = delete;
    LoadingScope& operator=(const LoadingScope&) = delete;
};

// Like the helpers below, answers false when there is no input device, so callers need no test of
// their own.
bool ButtonTriggered(int button)
{
    Input::Mouse* mouse = Input::GetMouse();
    return mouse && mouse->IsButtonTriggered(button);
}

bool ButtonReleased(int button)
{
    Input::Mouse* mouse = Input::GetMouse();
    return mouse && mouse->IsButtonReleased(button);
}

bool ButtonDown(int button)
{
    Input::Mouse* mouse = Input::GetMouse();
    return mouse && mouse->IsButtonDown(button);
}

bool KeyPressed(int code)
{
    Input::Keyboard* keyboard = Input::GetKeyboard();
    return keyboard && keyboard->IsKeyPressed(code);
}

// Compares addresses only and does not dereference `control`. It can therefore be asked about a
// plain pointer whose object may be gone, which Save, Load and RestoreActiveControl rely on.
template <class T>
bool Contains(const std::vector<Core::SmartPtr<T>>& list, const Control* control)
{
    return std::any_of(list.begin(), list.end(), [&](const auto& c) { return c.Get() == control; });
}

// Does nothing when the control is not in the list. The erased entry gives up its reference, so a
// caller that still needs the control must hold another one.
template <class T>
void EraseFirst(std::vector<Core::SmartPtr<T>>& list, const Control* control)
{
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c.Get() == control; });
    if (it != list.end())
        list.erase(it);
}

// The count comes first, then one object per entry, which is the layout that readList in Load
// expects.
void WriteControlList(Core::File& file, const std::vector<Core::SmartPtr<Control>>& list)
{
    file << static_cast<uint32_t>(list.size());
    for (const auto& control : list)
        file.WriteObject(control.Get());
}

} // namespace

// Maps 0 to 255 onto 0 to 1, so 153 becomes 0.6 and 255 becomes exactly 1.
Math::Color MakeColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return Math::Color(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}

Control::Control(const Math::Point2D& position, float width, float height)
    : m_width(width), m_height(height), m_textContext(CORE_NEW Engine::StringRenderContext()),
      m_position(position), m_cursor(CORE_NEW Cursor(GetCursorPath("Arrow.png")))
{
    m_cursor->SetHotSpot(Math::Point2D(0.0f, 32.0f));
    UpdateLayout();
}

Control::~Control()
{
    // A control that goes while the HUD still knows it leaves no pointer behind.
    if (HUD* hud = HUD::GetInstance())
        hud->ForgetControl(this);
    // Children can outlive this control if something else holds them, and their m_parent would
    // then dangle. Those that have already moved to another parent keep their new link.
    for (const auto& child : m_children)
        if (child->m_parent == this)
            child->m_parent = nullptr;
    for (const auto& child : m_tabList)
        if (child->m_parent == this)
            child->m_parent = nullptr;
}

int Control::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "Control"); }

// ---- Tree --------------------------------------------------------------------------------------

void Control::AddControl(const Core::SmartPtr<Control>& added)
{
    // A null pointer is ignored. The loop then climbs from this control to the root: with A
    // holding B and B holding C, adding A to C visits C, B and A, finds A and stops.
    if (!added)
        return;
    for (const Control* c = this; c; c = c->m_parent)
        if (c == added.Get())
            return; // itself or an ancestor: the tree would become a cycle
    // Held here: `added` may be an entry of the list it leaves.
    const Core::SmartPtr<Control> child = added;
    // Leaving the old parent comes before the new link is set, so the child is never listed in two
    // places. Adding a child again to the same parent moves it to the end of the list.
    if (child->m_parent)
        child->m_parent->TakeOutChild(child.Get());
    child->m_parent = this;
    m_children.push_back(child);
    if (child->m_tabStop) {
        m_tabList.push_back(child);
        SortTabOrder();
    }
    // Only now does the child have its parent, from which its absolute place and its clipping are
    // computed.
    child->UpdatePosition();
    m_lastAddedChild = child.Get();
    if (HUD* hud = HUD::GetInstance(); hud && !hud->IsRegistered(child.Get()))
        hud->RegisterControl(child.Get());
}

// Removes each trace of the child from this parent: the lists, the queued removals and the
// remembered pointers. The child's own m_parent is left for the caller to set, as AddControl does
// directly afterwards.
void Control::TakeOutChild(const Control* child)
{
    auto same = [child](const Core::SmartPtr<Control>& c) { return c.Get() == child; };
    std::erase_if(m_children, same);
    std::erase_if(m_pendingRemovals, same); // a queued removal would unregister it from its new place
    if (std::erase_if(m_tabList, same) != 0)
        SortTabOrder();
    if (m_childToFront.Get() == child)
        m_childToFront = nullptr;
    if (m_lastAddedChild == child)
        m_lastAddedChild = nullptr;
    if (m_lastActiveChild == child)
        m_lastActiveChild = nullptr;
}

// Looks at direct children only and returns the first match in list order, or null.
Control* Control::GetChild(const Core::String& name) const
{
    for (const auto& child : m_children)
        if (child->m_name == name)
            return child.Get();
    return nullptr;
}

// Only queues the request with the HUD, so a control can ask for its own destruction from inside
// one of its handlers. DestroyNow does the actual work.
void Control::Destroy()
{
    if (HUD* hud = HUD::GetInstance())
        hud->QueueDestroy(this);
}

void Control::UnregisterSubtree()
{
    // Children first; a held reference keeps each alive while its own subtree is walked.
    std::vector<Core::SmartPtr<Control>> children;
    // The swap empties m_children before the walk, so nothing done while unregistering can disturb
    // the loop.
    children.swap(m_children);
    for (const auto& child : children)
        child->UnregisterSubtree();
    if (HUD* hud = HUD::GetInstance())
        hud->UnregisterControl(this);
}

// Takes the subtree out of the HUD, then detaches this control. A child is queued with its parent,
// whose next Update drops it from the lists; a control without a parent is closed as a form.
void Control::DestroyNow()
{
    HUD* hud = HUD::GetInstance();
    UnregisterSubtree();
    if (m_parent)
        m_parent->QueueChildRemoval(Core::SmartPtr<Control>(this));
    else if (hud)
        hud->CloseForm(this);
    if (hud)
        hud->ClearReferencesTo(this);
}

// The lists stay as they are until the parent's next Update, and the queue holds a reference until
// then. The HUD's references are cleared at once, so it no longer points to a control that is on
// its way out.
void Control::QueueChildRemoval(const Core::SmartPtr<Control>& child)
{
    m_pendingRemovals.push_back(child);
    if (HUD* hud = HUD::GetInstance())
        hud->ClearReferencesTo(child.Get());
}

// ---- Properties --------------------------------------------------------------------------------

void Control::SetPosition(const Math::Point2D& position)
{
    m_position = position;
    // The walk uses a copy of the list, which holds the children and stays valid if a hook changes
    // m_children. At this point this control's own rectangles are still the old ones; UpdateLayout
    // afterwards recomputes them and then the children's, so it has to come last.
    for (const auto& child : std::vector<Core::SmartPtr<Control>>(m_children))
        child->UpdatePosition();
    UpdateLayout();
}

void Control::SetWidth(float width)
{
    m_width = width;
    OnResize();
}

void Control::SetHeight(float height)
{
    m_height = height;
    OnResize();
}

// Sets both sides before the single OnResize, where SetWidth followed by SetHeight would run it
// twice, the first time with a mixed size.
void Control::SetControlSize(float width, float height)
{
    m_width = width;
    m_height = height;
    OnResize();
}

// An unchanged name returns early, which spares the work in OnSkinChanged; Button, for one,
// replaces its image there.
void Control::SetSkin(const Core::String& skin)
{
    if (skin == m_skin)
        return;
    m_skin = skin;
    OnSkinChanged();
}

// The name is kept beside the font because only the name is streamed; Load looks the font up again
// from it.
void Control::SetFont(const Core::String& name)
{
    if (name == m_fontName)
        return;
    m_fontName = name;
    m_font = Engine::GetFontCache()->GetFont(GetFontPath(name).ToStd());
    OnFontChanged();
}

// Keeps the parent's tab list in step with the flag. Without a parent only the flag is stored, and
// AddControl reads it later.
void Control::SetTabStop(bool tabStop)
{
    if (tabStop == m_tabStop)
        return;
    m_tabStop = tabStop;
    if (!m_parent)
        return;
    if (tabStop)
        m_parent->m_tabList.emplace_back(this);
    else
        EraseFirst(m_parent->m_tabList, this);
    m_parent->SortTabOrder();
}

// m_loadedUserData holds a reference only to data that came from a stream. It is dropped after
// m_userData has moved on to the new object.
void Control::SetUserData(Core::Object* data)
{
    m_userData = data;
    m_loadedUserData = nullptr;
}

// The flag is stored before the next tab stop is chosen, so a control that has just been hidden no
// longer counts as eligible and the focus goes to a sibling.
void Control::SetVisible(bool visible)
{
    m_visible = visible;
    if (m_parent && m_focused && m_enabled && m_parent->IsEffectivelyEnabled()) {
        if (m_parent->SelectNextTabStop())
            m_parent->FocusSelectedTabStop();
    }
}

void Control::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    if (m_parent && m_focused && (!enabled || !m_parent->IsEffectivelyEnabled())) {
        if (m_parent->SelectNextTabStop())
            m_parent->FocusSelectedTabStop();
    }
    // Whether a control is enabled in effect also depends on its ancestors, so the hook runs for
    // this control first and then for all its descendants, even though only one flag has changed.
    struct Walk {
        static void Run(Control& c)
        {
            c.OnEnabledChanged();
            for (const auto& child : std::vector<Core::SmartPtr<Control>>(c.m_children))
                Run(*child);
        }
    };
    Walk::Run(*this);
}

// Values outside 0 to 1 are clamped, so 1.5 is stored as 1. The walk reaches the whole subtree
// because each descendant's effective opacity contains this one.
void Control::SetOpacity(float opacity)
{
    m_opacity = std::clamp(opacity, 0.0f, 1.0f);
    struct Walk {
        static void Run(Control& c)
        {
            c.OnOpacityChanged();
            for (const auto& child : std::vector<Core::SmartPtr<Control>>(c.m_children))
                Run(*child);
        }
    };
    Walk::Run(*this);
}

// An event has its handlers in one of two kinds of list, so both lookups are tried; an event known
// to neither counts 0. The const_cast only lets the non-const lookups be shared, and nothing is
// changed.
std::size_t Control::GetHandlerCount(Event event) const
{
    auto* self = const_cast<Control*>(this);
    if (const EventHandlers* list = self->HandlersOf(event))
        return list->Size();
    if (const MouseEventHandlers* list = self->MouseHandlersOf(event))
        return list->Size();
    return 0;
}

EventHandlers* Control::HandlersOf(Event event)
{
    switch (event) {
    case ClickEvent: return &m_onClick;
    case DoubleClickEvent: return &m_onDoubleClick;
    case CustomEvent: return &m_onCustom;
    case MouseClickEvent: return &m_onMouseClick;
    case MouseDoubleClickEvent: return &m_onMouseDoubleClick;
    case MouseEnterEvent: return &m_onMouseEnter;
    case MouseHoverEvent: return &m_onMouseHover;
    case MouseLeaveEvent: return &m_onMouseLeave;
    case ResizeEvent: return &m_onResize;
    default: return nullptr;
    }
}

// The counterpart of HandlersOf for handlers that take MouseEventArgs. Each lookup returns null
// for the other's events, so a new event needs a case in exactly one of them.
MouseEventHandlers* Control::MouseHandlersOf(Event event)
{
    switch (event) {
    case MouseMoveEvent: return &m_onMouseMove;
    case MouseUpEvent: return &m_onMouseUp;
    case MouseDownEvent: return &m_onMouseDown;
    case CustomMouseEvent: return &m_onCustomMouse;
    default: return nullptr;
    }
}

// ---- Derived state -----------------------------------------------------------------------------

Math::Point2D Control::GetAbsolutePosition() const
{
    // m_position is relative to the parent's client area, and the recursion adds up the whole
    // chain. With a parent at (100, 50) and a client offset of (4, 20), a child at (10, 5) lies at
    // (114, 75).
    if (!m_parent)
        return m_position;
    const Math::Point2D parent = m_parent->GetAbsolutePosition();
    const Math::Point2D offset = m_parent->GetClientOffset();
    return Math::Point2D(parent.x + offset.x + m_position.x, parent.y + offset.y + m_position.y);
}

// Opacities multiply down the tree: 0.5 on the parent and 0.8 here give 0.4. A fully opaque parent
// leaves the control's own value unchanged.
float Control::GetEffectiveOpacity() const
{
    if (m_parent) {
        const float parent = m_parent->GetEffectiveOpacity();
        if (parent < 1.0f)
            return parent * m_opacity;
    }
    return m_opacity;
}

bool Control::IsHovered() const
{
    HUD* hud = HUD::GetInstance();
    return hud && hud->GetHoveredControl() == this;
}

bool Control::IsActiveForm() const
{
    HUD* hud = HUD::GetInstance();
    return hud && hud->GetActiveForm() == this;
}

// A control without a parent may draw on the whole screen. Otherwise the parent's visible client
// rectangle or, in any other clip mode, its visible rectangle is the limit; both are already cut
// by the parent's own clipping.
NRectangle Control::GetClipRectangle() const
{
    if (!m_parent)
        return NRectangle(0.0f, 0.0f, static_cast<float>(GetScreenWidth()), static_cast<float>(GetScreenHeight()));
    return m_clipMode == ClipToParentClient ? m_parent->m_visibleClientRectangle : m_parent->m_visibleRectangle;
}

// Uses the part of the control that can be seen, not its full rectangle. A control from x 50 to
// 150 in a parent visible up to x 120 is not hit at x 130, and one that is clipped away entirely
// is never hit.
bool Control::HitTest() const
{
    if (!IsEffectivelyVisible())
        return false;
    const Math::Point2D a = GetAbsolutePosition();
    NRectangle r(a.x, a.y, m_width, m_height);
    if (m_parent && m_clipMode != ClipNone) {
        const NRectangle& clip =
            m_clipMode == ClipToParentClient ? m_parent->m_visibleClientRectangle : m_parent->m_visibleRectangle;
        NRectangle clipped;
        if (!IntersectRectangles(clipped, r, clip))
            return false;
        r = clipped;
    }
    const Math::Point2D mouse = GetMousePosition();
    return r.IsInside(mouse.x, mouse.y);
}

// While a modal form is open only that form and its direct children pass. The test looks one level
// up, so a control nested deeper does not pass.
bool Control::PassesModalGate() const
{
    HUD* hud = HUD::GetInstance();
    const Control* modal = hud ? hud->GetModalForm() : nullptr;
    return !modal || modal == this || modal == m_parent;
}

// ---- Layout ------------------------------------------------------------------------------------

void Control::UpdatePosition()
{
    // The position stays relative to the parent's client area: re-placing it only lays the
    // control and its children out again from their parents' new places.
    if (m_parent)
        SetPosition(m_position);
    else
        for (const auto& child : std::vector<Core::SmartPtr<Control>>(m_children))
            child->UpdatePosition();
}

// Update raises the counter just before this call, and parents update before their children, so
// depth follows the order of the update.
void Control::UpdateDepth() { m_depth = HUD::GetUpdateCounter(); }

void Control::ResetDepth()
{
    m_depth = 0.0f;
    for (const auto& child : m_children)
        child->ResetDepth();
}

// Works from the parent downwards: the clipping here reads the parent's visible rectangles, so
// they have to be current before this runs, and the recursion into the children comes last.
void Control::UpdateLayout()
{
    const Math::Point2D a = GetAbsolutePosition();
    m_rectangle = NRectangle(a.x, a.y, m_width, m_height);
    UpdateClientRectangle();
    m_visibleRectangle = m_rectangle;
    m_visibleClientRectangle = m_clientRectangle;
    if (m_clipMode != ClipNone && m_parent) {
        const NRectangle clip = m_clipMode == ClipToParentClient ? m_parent->m_visibleClientRectangle
                                : m_clipMode == ClipToParent     ? m_parent->m_visibleRectangle
                                                                 : NRectangle();
        // The full rectangle stays in m_rectangle while the visible one is cut. With a parent
        // visible from x 0 to 100, a child from 80 to 120 is visible from 80 to 100; without any
        // overlap the visible rectangle becomes the default one.
        if (!IntersectRectangles(m_visibleRectangle, m_rectangle, clip))
            m_visibleRectangle = NRectangle();
        if (!IntersectRectangles(m_visibleClientRectangle, m_clientRectangle, clip))
            m_visibleClientRectangle = NRectangle();
    }
    for (const auto& child : m_children)
        child->UpdateLayout();
}

// ---- Focus and tab order -----------------------------------------------------------------------

void Control::Focus()
{
    if (!IsEffectivelyEnabled())
        return;
    m_focused = true;
    if (HUD* hud = HUD::GetInstance())
        hud->SetFocusedControl(this);
}

void Control::Unfocus()
{
    if (!IsEffectivelyEnabled())
        return;
    m_focused = false;
    HUD* hud = HUD::GetInstance();
    // The HUD's pointer is cleared only while it still names this control, so a late Unfocus
    // cannot take the focus from another one.
    if (hud && hud->GetFocusedControl() == this)
        hud->SetFocusedControl(nullptr);
}

void Control::FocusNextTabStop()
{
    if (SelectNextTabStop())
        FocusSelectedTabStop();
}

namespace {
// The condition for a tab stop to receive the focus. The selection methods share it, so they agree
// on which entries to skip.
bool Eligible(const Control& c) { return c.IsEffectivelyEnabled() && c.IsEffectivelyVisible(); }
} // namespace

bool Control::SelectNextTabStop()
{
    const uint32_t n = static_cast<uint32_t>(m_tabList.size());
    // The loop below ends only at an eligible entry, so without this test a list that has none
    // would keep it running for ever.
    if (n == 0 || std::none_of(m_tabList.begin(), m_tabList.end(), [](const auto& c) { return Eligible(*c); }))
        return false;
    m_previousTab = m_selectedTab;
    do {
        m_selectedTab = (m_selectedTab + 1) % n; // none (all bits set) + 1 wraps to 0
    } while (!Eligible(*m_tabList[m_selectedTab]));
    // False when the search came back to where it began, that is when the selected entry is the
    // only eligible one. With three eligible entries and entry 2 selected, the result is entry 0
    // and true.
    return m_selectedTab != m_previousTab;
}

// Only records the choice and gives no focus; the caller follows with FocusSelectedTabStop. The
// entry already selected, an index past the end and an ineligible control are refused.
bool Control::SelectTabStop(uint32_t index)
{
    const uint32_t n = static_cast<uint32_t>(m_tabList.size());
    if (index == m_selectedTab || n == 0 || index >= n || !Eligible(*m_tabList[index]))
        return false;
    m_previousTab = m_selectedTab;
    m_selectedTab = index;
    return true;
}

void Control::FocusSelectedTabStop()
{
    // The indices are checked again because the list can have shrunk or a control can have been
    // disabled since the selection was made.
    const uint32_t n = static_cast<uint32_t>(m_tabList.size());
    if (n == 0 || m_selectedTab >= n || !Eligible(*m_tabList[m_selectedTab]))
        return;
    // Hold the two while their hooks run.
    Core::SmartPtr<Control> selected = m_tabList[m_selectedTab];
    if (m_previousTab != NoTab && m_previousTab != m_selectedTab && m_previousTab < n) {
        Core::SmartPtr<Control> previous = m_tabList[m_previousTab];
        // The old control is released before the new one takes the focus, so its Unfocus sees
        // itself in the HUD and clears it.
        previous->Unfocus();
    }
    selected->Focus();
}

void Control::FocusFirstTabStop()
{
    for (uint32_t i = 0; i < m_tabList.size(); ++i) {
        if (Eligible(*m_tabList[i])) {
            // Both indices are set to the same entry, which leaves no previous tab stop for
            // FocusSelectedTabStop to release.
            m_selectedTab = m_previousTab = i;
            Core::SmartPtr<Control> first = m_tabList[i];
            first->Focus();
            return;
        }
    }
}

// After sorting, each m_tabIndex is the control's place in the list, which SelectInParent depends
// on. The sort is stable: if a control with index 0 is added to entries 0 and 1, it lands between
// them and the three become 0, 1 and 2.
void Control::SortTabOrder()
{
    std::stable_sort(m_tabList.begin(), m_tabList.end(),
                     [](const auto& a, const auto& b) { return a->m_tabIndex < b->m_tabIndex; });
    for (std::size_t i = 0; i < m_tabList.size(); ++i)
        m_tabList[i]->m_tabIndex = static_cast<int32_t>(i);
}

// Passes m_tabIndex as a list position. A negative index turns into a very large unsigned number,
// which SelectTabStop refuses.
void Control::SelectInParent()
{
    if (m_parent && m_parent->SelectTabStop(static_cast<uint32_t>(m_tabIndex)))
        m_parent->FocusSelectedTabStop();
}

// Finds the form by climbing to the root and does nothing if it is already active. The previous
// form loses its focus before the new one is set, and the HUD knows the new form before its Focus
// hook runs.
void Control::ActivateForm()
{
    HUD* hud = HUD::GetInstance();
    if (!hud)
        return;
    Control* root = this;
    while (root->m_parent)
        root = root->m_parent;
    if (hud->GetActiveForm() == root)
        return;
    if (hud->GetTopmostForm())
        hud->BringToFront(root);
    if (Control* previous = hud->GetActiveForm())
        previous->Unfocus();
    hud->SetActiveForm(root);
    root->Focus();
}

void Control::SetActiveControl()
{
    if (!IsEffectivelyEnabled() || !IsEffectivelyVisible())
        return;
    if (HUD* hud = HUD::GetInstance())
        hud->SetActiveControl(this);
    // Remembered so that a later press on the parent form itself can bring this child back through
    // RestoreActiveControl.
    if (m_parent)
        m_parent->m_lastActiveChild = this;
}

void Control::RestoreActiveControl()
{
    // m_lastActiveChild is a plain pointer, so it is looked up among the children before it is
    // used, and forgotten if it is no longer there.
    if (m_lastActiveChild && Contains(m_children, m_lastActiveChild))
        m_lastActiveChild->SetActiveControl();
    else
        m_lastActiveChild = nullptr;
}

// ---- Mouse -------------------------------------------------------------------------------------

void Control::OnMouseDown(const MouseEventArgs& args)
{
    HUD* hud = HUD::GetInstance();
    // Tab selection goes one level higher for a control that forwards its clicks: its parent is
    // selected in the grandparent. A form has no tab stop to select and tells the focused control
    // about the click instead.
    if (m_forwardClicksToParent) {
        if (m_parent)
            m_parent->SelectInParent();
    } else if (m_parent) {
        SelectInParent();
    } else if (hud && hud->GetFocusedControl()) {
        hud->GetFocusedControl()->OnFormClicked();
    }
    // The same redirection applies to activation. The form comes first; then a child becomes the
    // active control itself, while a form restores its last active child.
    Control* target = m_forwardClicksToParent ? m_parent : this;
    if (target) {
        target->ActivateForm();
        if (target->m_parent)
            target->SetActiveControl();
        else
            target->RestoreActiveControl();
    }
    // Handlers run last, so they already see the new focus and active form. The sender is this
    // control even when the press was forwarded.
    m_onMouseDown.Fire(this, args);
}

// Sends this frame's events in a fixed order: enter, leave, hover or move, then press. While the
// HUD has a pressed control only that one counts as owner, so dragging across others does not wake
// them.
void Control::DispatchMouse()
{
    HUD* hud = HUD::GetInstance();
    if (!hud)
        return;
    const bool hovered = hud->GetHoveredControl() == this;
    const bool pressed = hud->GetPressedControl() == this;
    const bool free = hud->GetPressedControl() == nullptr;
    const bool owner = pressed || free;
    const bool gate = PassesModalGate();

    if (hovered && owner) {
        if (gate && IsEffectivelyEnabled() && m_mouseOver)
            if (CursorManager* manager = CursorManager::GetInstance())
                manager->SetCursor(m_cursor);
        // m_entered makes enter and leave fire once per visit, although this method runs each
        // frame.
        if (gate && m_mouseOver && !m_entered) {
            m_entered = true;
            OnMouseEnter();
        }
    }
    if (owner && gate && !m_mouseOver && m_entered) {
        m_entered = false;
        OnMouseLeave();
    }
    if (hovered && owner) {
        if (gate && m_mouseOver) {
            MouseEventArgs args;
            args.x = m_mousePosition.x;
            args.y = m_mousePosition.y;
            // Compares with the position stored at the end of the last Update: a resting mouse
            // hovers, a moved one sends a move.
            if (m_mousePosition.x == m_previousMousePosition.x && m_mousePosition.y == m_previousMousePosition.y) {
                OnMouseHover();
            } else {
                // 3 stands for no button. The left button is reported while it is held, the other
                // two only when triggered.
                args.button = ButtonDown(0) ? 0 : ButtonTriggered(2) ? 2 : ButtonTriggered(1) ? 1 : 3;
                OnMouseMove(args);
            }
        }
        if (m_mouseOver && (ButtonTriggered(0) || ButtonTriggered(1) || ButtonTriggered(2))) {
            // A press outside the open modal form reaches no handler; the form is flashed to draw
            // attention to it.
            if (!gate) {
                hud->FlashModalForm();
            } else {
                // Set before the hook runs. ReleaseStep answers only if the press began on this
                // control.
                m_pressedInside = true;
                MouseEventArgs args;
                args.button = ButtonTriggered(0) ? 0 : ButtonTriggered(1) ? 1 : 2;
                args.x = m_mousePosition.x;
                args.y = m_mousePosition.y;
                OnMouseDown(args);
            }
        }
    }
}

// Ends a press that began here. The click hooks run only if the mouse is still over the control,
// but OnMouseUp also follows a release elsewhere.
void Control::ReleaseStep()
{
    if (!PassesModalGate() || !m_pressedInside || !(ButtonReleased(0) || ButtonReleased(1) || ButtonReleased(2)))
        return;
    m_pressedInside = false;
    if (m_entered) {
        // With limits of 0.1 and 0.5, a second release 0.3 after the first is a double click,
        // while one after 0.05 or 0.7 counts as a new first click. A double click clears
        // m_clickPending, so a third release starts over.
        if (m_clickPending && m_minDoubleClickTime <= m_clickTimer && m_clickTimer <= m_maxDoubleClickTime) {
            m_clickPending = false;
            OnDoubleClick();
            OnMouseDoubleClick();
        } else {
            m_clickPending = true;
            OnClick();
            OnMouseClick();
        }
        m_clickTimer = 0.0f;
    }
    MouseEventArgs args;
    args.button = ButtonReleased(0) ? 0 : ButtonReleased(1) ? 1 : 2;
    args.x = m_mousePosition.x;
    args.y = m_mousePosition.y;
    OnMouseUp(args);
}

// ---- Per-frame update --------------------------------------------------------------------------

void Control::Update(float dt)
{
    HUD* hud = HUD::GetInstance();
    // The request may name a child that has left in the meantime, so membership is tested first.
    // The end of the list is updated last and so receives the latest depth. The local pointer
    // holds the child while it is out of the list.
    if (m_childToFront && Contains(m_children, m_childToFront.Get())) {
        Core::SmartPtr<Control> child = m_childToFront;
        EraseFirst(m_children, child.Get());
        m_children.push_back(child);
        m_childToFront = nullptr;
    }

    HUD::IncreaseUpdateCounter();
    UpdateDepth();

    if (!m_pendingRemovals.empty()) {
        std::vector<Core::SmartPtr<Control>> removals;
        // The swap means that removals queued during this loop wait for the next frame. The local
        // vector also keeps the removed controls alive until the block ends.
        removals.swap(m_pendingRemovals);
        for (const auto& removed : removals) {
            if (removed.Get() == this)
                continue;
            EraseFirst(m_children, removed.Get());
            EraseFirst(m_tabList, removed.Get());
            SortTabOrder();
            if (hud)
                hud->UnregisterControl(removed.Get());
        }
    }

    // Runs once while the flag is set. It focuses the first eligible tab stop and, if no radio
    // button among the direct children is checked, checks the first enabled one.
    if (m_needsInitialFocus) {
        FocusFirstTabStop();
        bool anyChecked = false;
        RadioButton* firstEnabled = nullptr;
        for (const auto& child : m_children) {
            if (auto* radio = dynamic_cast<RadioButton*>(child.Get())) {
                anyChecked = anyChecked || radio->GetChecked();
                if (!firstEnabled && radio->IsEffectivelyEnabled())
                    firstEnabled = radio;
            }
        }
        if (!anyChecked && firstEnabled)
            firstEnabled->SetChecked(true);
        m_needsInitialFocus = false;
    }

    m_mouseOver = hud && hud->GetHoveredControl() == this;
    m_mousePosition = GetMousePosition();

    // Only the active form handles Tab, so one key press moves the focus once and not once per
    // control.
    if (!m_parent && hud && hud->GetActiveForm() == this && KeyPressed(Input::KeyTab))
        FocusNextTabStop();
    // Enter runs OnClick alone; the mouse click hooks are not involved.
    if (PassesModalGate() && m_focused && m_clickOnEnter && KeyPressed(Input::KeyEnter))
        OnClick();

    DispatchMouse();

    // The limit is tested before dt is added, so the timer can pass it within this frame. That is
    // why ReleaseStep checks the upper limit itself.
    if (m_clickTimer > m_maxDoubleClickTime) {
        m_clickPending = false;
        m_clickTimer = 0.0f;
    } else if (m_clickPending) {
        m_clickTimer += dt;
    }

    if (hud && hud->GetPressedControl() == this)
        ReleaseStep();

    // Stored only after DispatchMouse has compared the two positions; any earlier, and each frame
    // would look like a hover.
    m_previousMousePosition = m_mousePosition;

    PreUpdate(dt);
    // Handlers may add or remove children while they are updated.
    for (const auto& child : std::vector<Core::SmartPtr<Control>>(m_children))
        child->Update(dt);
    // Drawn after the children, but with the depth taken at the start of Update, before theirs.
    Draw(dt);
}

// ---- Stream ------------------------------------------------------------------------------------

bool Control::IsLoadingAncestor(const Control* control) const
{
    return control && std::find(g_loading.begin(), g_loading.end(), control) != g_loading.end();
}

Core::SmartPtr<Control> Control::ReadChildReference(Core::File& file)
{
    Control* control = file.ReadObjectAs<Control>();
    // A control cannot hold itself or one of its own ancestors: that would be a cycle.
    if (IsLoadingAncestor(control))
        return nullptr;
    return Core::SmartPtr<Control>(control);
}

// Load reads the same fields in the same order, so any change has to be made in both. Of the font
// only its name is written.
void Control::Save(Core::File& file)
{
    file << m_position.x << m_position.y;
    file << m_rectangle << m_clientRectangle << m_visibleRectangle << m_visibleClientRectangle;
    WriteControlList(file, m_children);
    WriteControlList(file, m_pendingRemovals);
    // Children that were removed may be gone: only present ones are written.
    file.WriteObject(m_parent);
    file.WriteObject(Contains(m_children, m_lastAddedChild) ? m_lastAddedChild : nullptr);
    file.WriteObject(Contains(m_children, m_lastActiveChild) ? m_lastActiveChild : nullptr);
    file << m_name;
    file.WriteObject(m_cursor.Get());
    file << m_modulationColor << m_textModulationColor << m_opacity;
    file << m_visible << m_enabled << m_tabStop << m_focused << m_needsInitialFocus;
    file << m_tabIndex;
    file << m_text << m_fontName << m_skin;
    file << m_depth;
    file << m_clipMode << m_selectedTab << m_previousTab;
    file.WriteObject(m_userData);
    WriteControlList(file, m_tabList);
    file << m_width << m_height;
    file << m_previousMousePosition.x << m_previousMousePosition.y;
    file << m_entered << m_pressedInside << m_forwardClicksToParent << m_clickPending;
    file << m_minDoubleClickTime << m_maxDoubleClickTime << m_clickTimer;
    file << m_clickOnEnter << m_mouseOver;
    file << m_mousePosition.x << m_mousePosition.y;
    file.WriteObject(m_childToFront.Get());
}

void Control::Load(Core::File& file)
{
    LoadingScope scope(this);
    file >> m_position.x >> m_position.y;
    file >> m_rectangle >> m_clientRectangle >> m_visibleRectangle >> m_visibleClientRectangle;
    auto readList = [&](std::vector<Core::SmartPtr<Control>>& list) {
        list.clear();
        const uint32_t n = file.ReadLength();
        // Stops at the first stream error, so a damaged count cannot keep the loop going.
        // References that are null or would form a cycle are left out, and the list can end up
        // shorter than the count.
        for (uint32_t i = 0; i < n && !file.HasError(); ++i)
            if (Core::SmartPtr<Control> control = ReadChildReference(file))
                list.push_back(control);
    };
    readList(m_children);
    // The parent link is set here for each child, whatever the child read for itself.
    for (const auto& child : m_children)
        child->m_parent = this;
    readList(m_pendingRemovals);
    // Only a control whose load encloses this one can be its parent; the container sets it.
    Control* parent = file.ReadObjectAs<Control>();
    // A parent whose load encloses this one is accepted and null clears the link. Any other object
    // leaves m_parent as it is.
    if (IsLoadingAncestor(parent) && parent != this)
        m_parent = parent;
    else if (!parent)
        m_parent = nullptr;
    // Both references are read before either is checked, which keeps the stream in step even when
    // one is then rejected.
    Control* lastAdded = file.ReadObjectAs<Control>();
    Control* lastActive = file.ReadObjectAs<Control>();
    m_lastAddedChild = Contains(m_children, lastAdded) ? lastAdded : nullptr;
    m_lastActiveChild = Contains(m_children, lastActive) ? lastActive : nullptr;
    file >> m_name;
    m_cursor = file.ReadObjectAs<Cursor>();
    file >> m_modulationColor >> m_textModulationColor >> m_opacity;
    file >> m_visible >> m_enabled >> m_tabStop >> m_focused >> m_needsInitialFocus;
    file >> m_tabIndex;
    file >> m_text >> m_fontName >> m_skin;
    file >> m_depth;
    file >> m_clipMode >> m_selectedTab >> m_previousTab;
    Core::Object* userData = file.ReadObject();
    m_userData = userData;
    // A control of this tree is alive without help; anything else read here is kept alive.
    auto* userControl = dynamic_cast<Control*>(userData);
    m_loadedUserData = (userControl && IsLoadingAncestor(userControl)) ? nullptr : userData;
    readList(m_tabList);
    file >> m_width >> m_height;
    file >> m_previousMousePosition.x >> m_previousMousePosition.y;
    file >> m_entered >> m_pressedInside >> m_forwardClicksToParent >> m_clickPending;
    file >> m_minDoubleClickTime >> m_maxDoubleClickTime >> m_clickTimer;
    file >> m_clickOnEnter >> m_mouseOver;
    file >> m_mousePosition.x >> m_mousePosition.y;
    m_childToFront = ReadChildReference(file);
    // The font has to wait until m_fontName has been read.
    m_font = Engine::GetFontCache()->GetFont(GetFontPath(m_fontName).ToStd());
}

// ---- Script methods ----------------------------------------------------------------------------

namespace {

// luaL_checknumber raises a Lua error for a value that is not a number, so the caller's setter is
// then not reached.
float CheckFloat(lua_State* L, int index) { return static_cast<float>(luaL_checknumber(L, index)); }

// Takes the length from Lua, so a string with zero bytes inside is not cut short.
Core::String CheckString(lua_State* L, int index)
{
    std::size_t length = 0;
    const char* s = luaL_checklstring(L, index, &length);
    return Core::String(s, length);
}

int PushString(lua_State* L, const Core::String& s)
{
    lua_pushlstring(L, s.data(), s.size());
    return 1;
}

// A rectangle copy owned by its userdata: freed when the script lets go of it.
int PushRectangleCopy(lua_State* L, const NRectangle& rectangle)
{
    return PushOwnedRectangle(L, rectangle);
}

} // namespace

// In the script methods the arguments start at index 1 and the object itself is not on the stack.
// A call without arguments leaves the control unchanged; the return value is the number of results
// pushed.
int Control::LuaSetPosition(lua_State* L)
{
    const int n = lua_gettop(L);
    if (n == 1)
        SetPosition(ReadPoint2D(L, 1));
    else if (n >= 2)
        SetPosition(Math::Point2D(CheckFloat(L, 1), CheckFloat(L, 2)));
    return 0;
}

int Control::LuaSetPositionX(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetPositionX(CheckFloat(L, 1));
    return 0;
}

int Control::LuaSetPositionY(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetPositionY(CheckFloat(L, 1));
    return 0;
}

// Gives the position relative to the parent, the same value that SetPosition takes, not the place
// on screen.
int Control::LuaGetPosition(lua_State* L)
{
    PushPoint2D(L, m_position);
    return 1;
}

int Control::LuaGetPositionX(lua_State* L)
{
    lua_pushnumber(L, m_position.x);
    return 1;
}

int Control::LuaGetPositionY(lua_State* L)
{
    lua_pushnumber(L, m_position.y);
    return 1;
}

int Control::LuaSetWidth(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetWidth(CheckFloat(L, 1));
    return 0;
}

int Control::LuaSetHeight(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetHeight(CheckFloat(L, 1));
    return 0;
}

int Control::LuaGetWidth(lua_State* L)
{
    lua_pushnumber(L, m_width);
    return 1;
}

int Control::LuaGetHeight(lua_State* L)
{
    lua_pushnumber(L, m_height);
    return 1;
}

int Control::LuaSetControlSize(lua_State* L)
{
    if (lua_gettop(L) < 1)
        return 0;
    float width = 0.0f, height = 0.0f;
    LuaToSize(L, 1, width, height);
    SetControlSize(width, height);
    return 0;
}

int Control::LuaGetControlSize(lua_State* L)
{
    SizeToLua(L, m_width, m_height);
    return 1;
}

int Control::LuaSetSkin(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetSkin(CheckString(L, 1));
    return 0;
}

int Control::LuaGetSkin(lua_State* L) { return PushString(L, m_skin); }

int Control::LuaSetText(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetText(CheckString(L, 1));
    return 0;
}

int Control::LuaGetText(lua_State* L) { return PushString(L, GetText()); }

int Control::LuaSetVisible(lua_State* L)
{
    // By Lua's rules only nil and false count as false, so SetVisible(0) shows the control.
    if (lua_gettop(L) >= 1)
        SetVisible(lua_toboolean(L, 1) != 0);
    return 0;
}

int Control::LuaGetVisible(lua_State* L)
{
    // Reports the effective state, so a script can read false directly after setting true if
    // something above the control is hidden.
    lua_pushboolean(L, IsEffectivelyVisible());
    return 1;
}

int Control::LuaSetFont(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetFont(CheckString(L, 1));
    return 0;
}

int Control::LuaGetFont(lua_State* L) { return PushString(L, m_fontName); }

int Control::LuaSetModulationColor(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetModulationColor(ReadColor(L, 1));
    return 0;
}

int Control::LuaGetModulationColor(lua_State* L)
{
    PushColor(L, m_modulationColor);
    return 1;
}

int Control::LuaSetTextModulationColor(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        m_textModulationColor = ReadColor(L, 1);
    return 0;
}

int Control::LuaGetTextModulationColor(lua_State* L)
{
    PushColor(L, m_textModulationColor);
    return 1;
}

int Control::LuaSetOpacity(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetOpacity(CheckFloat(L, 1));
    return 0;
}

// Returns the product over the parents: after SetOpacity(0.8) under a parent at 0.5 the script
// reads 0.4.
int Control::LuaGetOpacity(lua_State* L)
{
    lua_pushnumber(L, GetEffectiveOpacity());
    return 1;
}

int Control::LuaSetEnabled(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetEnabled(lua_toboolean(L, 1) != 0);
    return 0;
}

int Control::LuaGetEnabled(lua_State* L)
{
    lua_pushboolean(L, IsEffectivelyEnabled());
    return 1;
}

int Control::LuaSetName(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        m_name = CheckString(L, 1);
    return 0;
}

int Control::LuaGetName(lua_State* L) { return PushString(L, m_name); }

int Control::LuaSetTabStop(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetTabStop(lua_toboolean(L, 1) != 0);
    return 0;
}

int Control::LuaGetTabStop(lua_State* L)
{
    lua_pushboolean(L, m_tabStop);
    return 1;
}

// Stores the number only. The parent's list takes it into account at its next SortTabOrder, which
// then renumbers the entries.
int Control::LuaSetTabIndex(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        m_tabIndex = static_cast<int32_t>(luaL_checkinteger(L, 1));
    return 0;
}

int Control::LuaGetTabIndex(lua_State* L)
{
    lua_pushinteger(L, m_tabIndex);
    return 1;
}

// The control is only queued, so it still exists when the script call returns.
int Control::LuaDestroy(lua_State*)
{
    Destroy();
    return 0;
}

int Control::LuaGetRectangle(lua_State* L) { return PushRectangleCopy(L, m_rectangle); }

int Control::LuaGetClientRectangle(lua_State* L) { return PushRectangleCopy(L, m_clientRectangle); }

int Control::LuaGetFocused(lua_State* L)
{
    lua_pushboolean(L, m_focused);
    return 1;
}

int Control::LuaSetUserData(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetUserData(CheckObjectArgument<Core::Object>(L, 1));
    return 0;
}

// Without user data no result is pushed, which a script sees as nil in an assignment.
int Control::LuaGetUserData(lua_State* L) { return m_userData ? m_userData->PushToLua(L) : 0; }

int Control::LuaAddControl(lua_State* L)
{
    if (lua_gettop(L) < 1)
        return 0;
    if (auto* child = CheckObjectArgument<Control>(L, 1))
        AddControl(Core::SmartPtr<Control>(child));
    return 0;
}

int Control::LuaGetControl(lua_State* L)
{
    if (lua_gettop(L) < 1)
        return 0;
    Control* child = nullptr;
    // lua_isnumber also accepts strings that convert to a number, so "3" selects by index and not
    // by name.
    if (lua_isnumber(L, 1)) {
        const lua_Number n = lua_tonumber(L, 1);
        // Keeps the cast to uint32_t within range: -0.5 truncates to 0, while -1 and 4294967296
        // are refused, as is NaN, for which both comparisons fail.
        if (n > -1.0 && n < 4294967296.0)
            child = GetChild(static_cast<uint32_t>(n));
    } else if (lua_type(L, 1) == LUA_TSTRING) {
        child = GetChild(Core::String(lua_tostring(L, 1)));
    }
    return child ? child->PushToLua(L) : 0;
}

int Control::LuaGetParent(lua_State* L) { return m_parent ? m_parent->PushToLua(L) : 0; }

int Control::LuaGetControlsCount(lua_State* L)
{
    lua_pushinteger(L, static_cast<lua_Integer>(m_children.size()));
    return 1;
}

int Control::LuaUpdatePosition(lua_State*)
{
    UpdatePosition();
    return 0;
}

// The table is a static inside the function, so it is ready whenever a registration asks for it,
// whatever the order in which files are initialised. The caller receives no count; the pair of
// null pointers marks the end and has to stay last.
const LuaMethodEntry<Control>* GetControlScriptMethods()
{
    static const LuaMethodEntry<Control> Methods[] = {
        {"SetPosition", &Control::LuaSetPosition},
        {"SetPositionX", &Control::LuaSetPositionX},
        {"SetPositionY", &Control::LuaSetPositionY},
        {"GetPosition", &Control::LuaGetPosition},
        {"GetPositionX", &Control::LuaGetPositionX},
        {"GetPositionY", &Control::LuaGetPositionY},
        {"SetWidth", &Control::LuaSetWidth},
        {"SetHeight", &Control::LuaSetHeight},
        {"GetWidth", &Control::LuaGetWidth},
        {"GetHeight", &Control::LuaGetHeight},
        {"SetControlSize", &Control::LuaSetControlSize},
        {"GetControlSize", &Control::LuaGetControlSize},
        {"SetSkin", &Control::LuaSetSkin},
        {"GetSkin", &Control::LuaGetSkin},
        {"SetText", &Control::LuaSetText},
        {"GetText", &Control::LuaGetText},
        {"SetVisible", &Control::LuaSetVisible},
        {"GetVisible", &Control::LuaGetVisible},
        {"SetFont", &Control::LuaSetFont},
        {"GetFont", &Control::LuaGetFont},
        {"SetModulationColor", &Control::LuaSetModulationColor},
        {"GetModulationColor", &Control::LuaGetModulationColor},
        {"SetTextModulationColor", &Control::LuaSetTextModulationColor},
        {"GetTextModulationColor", &Control::LuaGetTextModulationColor},
        {"SetOpacity", &Control::LuaSetOpacity},
        {"GetOpacity", &Control::LuaGetOpacity},
        {"SetEnabled", &Control::LuaSetEnabled},
        {"GetEnabled", &Control::LuaGetEnabled},
        {"SetName", &Control::LuaSetName},
        {"GetName", &Control::LuaGetName},
        {"SetTabStop", &Control::LuaSetTabStop},
        {"GetTabStop", &Control::LuaGetTabStop},
        {"SetTabIndex", &Control::LuaSetTabIndex},
        {"GetTabIndex", &Control::LuaGetTabIndex},
        {"Destroy", &Control::LuaDestroy},
        {"GetRectangle", &Control::LuaGetRectangle},
        {"GetClientRectangle", &Control::LuaGetClientRectangle},
        {"GetFocused", &Control::LuaGetFocused},
        {"SetUserData", &Control::LuaSetUserData},
        {"GetUserData", &Control::LuaGetUserData},
        {"AddControl", &Control::LuaAddControl},
        {"GetControl", &Control::LuaGetControl},
        {"GetParent", &Control::LuaGetParent},
        {"GetControlsCount", &Control::LuaGetControlsCount},
        {"UpdatePosition", &Control::LuaUpdatePosition},
        {nullptr, nullptr},
    };
    return Methods;
}

} // namespace GUI
