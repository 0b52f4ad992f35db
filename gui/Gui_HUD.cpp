/*
 * Keeps the GUI's forms and drives them through a frame. The two form lists own their forms
 * through smart pointers, while the registered and pending lists and the single control pointers
 * only borrow, so a dying control has to be taken out through ForgetControl. Update first applies
 * the closings and the move to the front asked for earlier, then runs the forms, picks the hovered
 * and pressed control and lastly carries out queued destructions. Save and Load pass the same
 * state through a file in one fixed order, after which Load drops whatever the loaded forms do not
 * reach.
 */
#include "gui/Gui_HUD.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "core/Core_File.h"
#include "core/Internal_Mouse.h"
#include "gui/Gui_Form.h"
#include "gui/Gui_Graphics.h"
#include "gui/Gui_Resources.h"
#include "scene/Internal_RenderQueue.h"
#include "script/Lua_ScriptEngine.h"

namespace GUI {

namespace {
// The HUD constructed last; null before the first one and after that one is destroyed.
HUD* g_instance = nullptr;
// Restarted by each Update, so depths taken from it begin anew every frame. As a float it can
// count in single steps up to 16777216.
float g_updateCounter = 0.0f;

// Writes a count and then the objects, the layout that readList in Load expects. Taking the
// address of the dereferenced entry gives a plain pointer for smart and raw entries alike, so one
// template serves both kinds of list; an entry must therefore not be null.
template <class List>
void WriteControls(Core::File& file, const List& list)
{
    file << static_cast<uint32_t>(list.size());
    for (const auto& control : list)
        file.WriteObject(&*control);
}

// The null pair marks the end, since the table is handed over without a length.
const LuaMethodEntry<HUD> HudMethods[] = {
    {"ShowCursor", &HUD::LuaShowCursor}, {"IsCursorVisible", &HUD::LuaIsCursorVisible},
    {"AddForm", &HUD::LuaAddForm},       {"GetForm", &HUD::LuaGetForm},
    {"IsLoading", &HUD::LuaIsLoading},   {nullptr, nullptr},
};
} // namespace

} // namespace GUI

LUA_REGISTER_METHODS(GUI::HUD, "HUD", GUI::HudMethods)

namespace GUI {

HUD::HUD() : m_graphics(new Graphics())
{
    Graphics::SetCurrent(m_graphics);
    m_cursorManager = CORE_NEW CursorManager();
    g_instance = this;
    // Over the window the GUI draws its own cursor.
    if (Input::Mouse* mouse = Input::GetMouse())
        mouse->ShowCursor(false);
    m_defaultCursor = CORE_NEW Cursor(GetCursorPath("Arrow.png"));
    m_defaultCursor->SetHotSpot(Math::Point2D(0.0f, 32.0f));
}

HUD::~HUD()
{
    // Comes first, while the graphics, the cursor manager and the instance pointer still exist,
    // because the destructors of the released forms call back into this HUD.
    Reset();
    m_cursorManager = nullptr;
    m_defaultCursor = nullptr;
    delete m_graphics;
    // A HUD created in the meantime has already replaced the pointer and must keep it.
    if (g_instance == this)
        g_instance = nullptr;
}

HUD* HUD::GetInstance() { return g_instance; }

int HUD::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "HUD"); }

float HUD::GetUpdateCounter() { return g_updateCounter; }

void HUD::IncreaseUpdateCounter() { g_updateCounter += 1.0f; }

void HUD::Update(float dt)
{
    Input::Mouse* mouse = Input::GetMouse();
    // The system cursor shows only outside the window; switched once per crossing.
    if (mouse) {
        const bool shown = !mouse->IsInsideWindow();
        // The flag starts as false, which matches the ShowCursor(false) of the constructor, so the
        // first call comes only when the mouse is outside the window.
        if (shown != m_systemCursorShown) {
            m_systemCursorShown = shown;
            mouse->ShowCursor(shown);
        }
    }

    // Forms closed since the last update leave now.
    for (const auto& closed : std::vector<Core::SmartPtr<Control>>(m_closedForms.begin(), m_closedForms.end()))
        m_forms.remove(closed);
    // Until here this list keeps each closed form alive, so removing it from m_forms above
    // destroys nothing in the middle of the walk.
    m_closedForms.clear();

    // Has to precede the form updates, which count it up again.
    g_updateCounter = 0.0f;

    if (m_formToFront) {
        // Keeps the form alive between leaving the list and being appended. The end of the list is
        // the front: the last form updated gets the highest count.
        Core::SmartPtr<Control> keep(m_formToFront);
        m_forms.remove(keep);
        m_forms.push_back(keep);
        m_formToFront = nullptr;
    }
    // Held while they run: a handler may close forms or reset the HUD.
    const std::vector<Core::SmartPtr<Control>> forms(m_forms.begin(), m_forms.end());
    // Separate passes, so that every ResetDepth comes before the first Update, and layout begins
    // only once every form has been updated.
    for (const auto& form : forms)
        form->ResetDepth();
    for (const auto& form : forms) {
        form->Update(dt);
        form->OnUpdate(dt);
    }
    for (const auto& form : forms)
        form->UpdateLayout();

    m_cursorManager->Update(dt);

    // The hovered control is the topmost enabled one under the mouse.
    m_hoveredControl = nullptr;
    // Chosen anew each frame, after the forms have their new depths. Of two hits with depths 3 and
    // 7 the second wins; at equal depth the one registered earlier stays.
    for (Control* control : m_registeredControls) {
        if (!control->IsEffectivelyEnabled() || !control->HitTest())
            continue;
        if (!m_hoveredControl || control->GetDepth() > m_hoveredControl->GetDepth())
            m_hoveredControl = control;
    }
    if (!m_hoveredControl)
        m_cursorManager->SetCursor(m_cursorVisible ? m_defaultCursor : nullptr);

    // The control under the mouse when a button went down keeps the mouse until all are up.
    const bool anyDown = mouse && (mouse->IsButtonDown(0) || mouse->IsButtonDown(1) || mouse->IsButtonDown(2));
    // Without a mouse no button counts as down, so a held press ends here too.
    if (!anyDown)
        m_pressedControl = nullptr;
    else if (!m_pressedControl)
        m_pressedControl = m_hoveredControl;

    if (!m_pendingDestroys.empty()) {
        // Held while they are destroyed; controls freed meanwhile leave the HUD's list.
        std::vector<Core::SmartPtr<Control>> queued(m_pendingDestroys.begin(), m_pendingDestroys.end());
        // Emptied before the first DestroyNow, so a control queued by one of these calls lands in
        // a fresh list and waits for the next update.
        m_pendingDestroys.clear();
        for (const auto& control : queued)
            control->DestroyNow();
    }
}

void HUD::Render()
{
    if (Engine::RenderQueue* queue = Engine::GetRenderQueue()) {
        queue->DrawScreenObjects();
        queue->ClearScreenObjects();
    }
}

void HUD::Reset()
{
    m_registeredControls.clear();
    m_pendingDestroys.clear();
    m_activeForm = m_activeControl = m_focusedControl = m_pressedControl = m_hoveredControl = m_formToFront =
        m_modalForm = nullptr;
    // Released last: their destructors come back to ForgetControl.
    std::list<Core::SmartPtr<Control>> forms, closed;
    // Swapping leaves both member lists empty before the first destructor runs, so code that is
    // called back finds an empty HUD and not a list halfway through its clearing.
    forms.swap(m_forms);
    closed.swap(m_closedForms);
    forms.clear();
    closed.clear();
    // Flag and cursor are set together; Update only acts on a difference and would miss a change
    // made to one of them alone.
    m_systemCursorShown = false;
    if (Input::Mouse* mouse = Input::GetMouse())
        mouse->ShowCursor(false);
    if (Engine::RenderQueue* queue = Engine::GetRenderQueue())
        queue->ClearScreenObjects();
    m_loading = false;
}

void HUD::AddForm(const Core::SmartPtr<Form>& form)
{
    if (!form)
        return;
    // Appended at the end, so the new form is updated after the others. It is in both lists before
    // OnAdded and ActivateForm run, and they can already look it up.
    m_forms.emplace_back(form.Get());
    m_registeredControls.push_back(form.Get());
    form->OnAdded();
    form->ActivateForm();
}

Control* HUD::GetForm(uint32_t index) const
{
    if (index >= m_forms.size())
        return nullptr;
    // A list has no random access, so this walks from the start; the check above keeps the walk
    // within the list.
    return std::next(m_forms.begin(), index)->Get();
}

// With equal names the form nearest the start of the list is returned. A closed form can still be
// found until the next update removes it.
Control* HUD::GetForm(const Core::String& name) const
{
    for (const auto& form : m_forms)
        if (form->GetName() == name)
            return form.Get();
    return nullptr;
}

// Only marks the form, so it can be called from the form's own handlers. Unregistering also clears
// m_formToFront; otherwise Update would take the form out and then append it again.
void HUD::CloseForm(Control* form)
{
    m_closedForms.emplace_back(form);
    UnregisterControl(form);
}

void HUD::RegisterControl(Control* control)
{
    if (control)
        m_registeredControls.push_back(control);
}

void HUD::UnregisterControl(Control* control)
{
    m_registeredControls.remove(control);
    ClearReferencesTo(control);
}

// One control can be held by several of these pointers at once, so the loop goes through them to
// the end and does not stop at the first match.
void HUD::ClearReferencesTo(const Control* control)
{
    for (Control** p : {&m_activeForm, &m_activeControl, &m_focusedControl, &m_pressedControl, &m_hoveredControl,
                        &m_formToFront, &m_modalForm})
        if (*p == control)
            *p = nullptr;
}

// Destruction is put off so that a control can ask for its own from within a handler; DestroyNow
// runs after the forms have finished their update.
void HUD::QueueDestroy(Control* control)
{
    if (control)
        m_pendingDestroys.push_back(control);
}

// Only addresses are compared, so this works from within a destructor. The form lists are left out
// because they own their entries: a form still held there is not being destroyed.
void HUD::ForgetControl(const Control* control)
{
    m_registeredControls.remove(const_cast<Control*>(control));
    m_pendingDestroys.remove(const_cast<Control*>(control));
    ClearReferencesTo(control);
}

bool HUD::IsRegistered(const Control* control) const
{
    return std::find(m_registeredControls.begin(), m_registeredControls.end(), control) != m_registeredControls.end();
}

void HUD::FlashModalForm()
{
    // The cast gives null both for no modal form and for a control that is not a Form, so one test
    // covers the two cases.
    auto* modal = dynamic_cast<Form*>(m_modalForm);
    if (modal && modal == m_activeForm)
        modal->StartFlashing();
}

// Looks at the registered controls and not at m_forms, so a form drops out as soon as CloseForm
// has unregistered it. Unlike the hover search it does not depend on the mouse.
Control* HUD::GetTopmostForm() const
{
    Control* topmost = nullptr;
    for (Control* control : m_registeredControls) {
        if (control->GetParent() || !control->IsEffectivelyEnabled() || !control->IsEffectivelyVisible())
            continue;
        if (!topmost || control->GetDepth() > topmost->GetDepth())
            topmost = control;
    }
    return topmost;
}

// The order of the writes is the file format: Load reads the same sequence, so a field added here
// must be added there at the same place.
void HUD::Save(Core::File& file)
{
    WriteControls(file, m_forms);
    WriteControls(file, m_closedForms);
    WriteControls(file, m_registeredControls);
    WriteControls(file, m_pendingDestroys);
    file.WriteObject(m_defaultCursor.Get());
    for (Control* p : {m_activeForm, m_activeControl, m_focusedControl, m_pressedControl, m_hoveredControl,
                       m_formToFront, m_modalForm})
        file.WriteObject(p);
    file << m_cursorVisible << m_systemCursorShown << g_updateCounter;
    m_graphics->Save(file);
    m_cursorManager->Save(file);
    const Math::Point2D mouse = GetMousePosition();
    file << mouse.x << mouse.y;
}

void HUD::Load(Core::File& file)
{
    // Constructors of controls read from the stream ask for this flag and skip their defaults, so
    // it must be set before the first object is read.
    m_loading = true;
    // Appends to what the list already holds, so Reset has to come first if the loaded forms are
    // to replace the old ones. The error check ends the loop early when a damaged count promises
    // more objects than the file has.
    auto readList = [&](auto& list) {
        const uint32_t n = file.ReadLength();
        for (uint32_t i = 0; i < n && !file.HasError(); ++i)
            if (Control* control = file.ReadObjectAs<Control>())
                list.push_back(control);
    };
    readList(m_forms);
    readList(m_closedForms);
    readList(m_registeredControls);
    readList(m_pendingDestroys);
    if (Cursor* cursor = file.ReadObjectAs<Cursor>())
        m_defaultCursor = cursor;
    for (Control** p : {&m_activeForm, &m_activeControl, &m_focusedControl, &m_pressedControl, &m_hoveredControl,
                        &m_formToFront, &m_modalForm})
        *p = file.ReadObjectAs<Control>();
    file >> m_cursorVisible >> m_systemCursorShown >> g_updateCounter;
    m_graphics->Load(file);
    m_cursorManager->Load(file);
    Math::Point2D mouse;
    file >> mouse.x >> mouse.y;
    // Needed after a failed read as well, since the lists may then hold part of the controls.
    KeepLoadedControls();
    if (!file.HasError())
        SetMousePosition(mouse); // where it was when the game was saved
    m_loading = false;
}

void HUD::KeepLoadedControls()
{
    // Only what the form lists hold outlives the stream; top-level forms have no parent.
    std::unordered_set<const Control*> alive;
    struct Walk {
        static void Run(Control* control, std::unordered_set<const Control*>& seen)
        {
            // A control seen before ends the branch, so a form in both lists is walked once and a
            // loop among children cannot recurse forever.
            if (!seen.insert(control).second)
                return;
            for (uint32_t i = 0; i < control->GetChildCount(); ++i)
                Run(control->GetChild(i), seen);
        }
    };
    for (auto* list : {&m_forms, &m_closedForms})
        for (const auto& form : *list) {
            // A form already reached as a child of an earlier one keeps its parent.
            if (!alive.count(form.Get()))
                form->m_parent = nullptr;
            Walk::Run(form.Get(), alive);
        }
    // Looks up the address without touching the control, which may already be gone.
    auto dead = [&](Control* c) { return !alive.count(c); };
    m_registeredControls.remove_if(dead);
    m_pendingDestroys.remove_if(dead);
    for (Control** p : {&m_activeForm, &m_activeControl, &m_focusedControl, &m_pressedControl, &m_hoveredControl,
                        &m_formToFront, &m_modalForm})
        if (*p && dead(*p))
            *p = nullptr;
}

// ---- Script methods ----------------------------------------------------------------------------

int HUD::LuaShowCursor(lua_State* L)
{
    if (lua_gettop(L) < 1)
        return 0;
    // Only stores the wish; Update applies it, and only while no control is hovered.
    m_cursorVisible = lua_toboolean(L, 1) != 0;
    return 0;
}

int HUD::LuaIsCursorVisible(lua_State* L)
{
    lua_pushboolean(L, m_cursorVisible);
    return 1;
}

int HUD::LuaAddForm(lua_State* L)
{
    if (lua_gettop(L) < 1)
        return 0;
    if (auto* form = CheckObjectArgument<Form>(L, 1))
        AddForm(Core::SmartPtr<Form>(form));
    return 0;
}

int HUD::LuaGetForm(lua_State* L)
{
    if (lua_gettop(L) < 1)
        return 0;
    Control* form = nullptr;
    // lua_isnumber also accepts strings that read as numbers, so "3" is taken as position 3 and
    // not as a name.
    if (lua_isnumber(L, 1)) {
        const lua_Number n = lua_tonumber(L, 1);
        // Keeps the cast within the range of uint32_t. Fractions are cut off, so 2.7 gives form 2
        // and -0.5 gives form 0; NaN fails the comparison and finds nothing.
        if (n > -1.0 && n < 4294967296.0)
            form = GetForm(static_cast<uint32_t>(n));
    } else if (lua_type(L, 1) == LUA_TSTRING) {
        form = GetForm(Core::String(lua_tostring(L, 1)));
    }
    return form ? form->PushToLua(L) : 0;
}

int HUD::LuaIsLoading(lua_State* L)
{
    lua_pushboolean(L, m_loading);
    return 1;
}

} // namespace GUI
