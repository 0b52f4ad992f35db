#include "gui/Gui_HUD.h"

#include <algorithm>

#include "core/Core_File.h"
#include "core/Internal_Mouse.h"
#include "gui/Gui_Graphics.h"
#include "gui/Gui_Resources.h"
#include "scene/Internal_RenderQueue.h"

namespace GUI {

namespace {
HUD* g_instance = nullptr;
float g_updateCounter = 0.0f;

// Reads an object reference of a control (null, or one of the stream's controls).
Control* ReadControl(Core::File& file) { return file.ReadObjectAs<Control>(); }

template <class List>
void WriteControls(Core::File& file, const List& list)
{
    file << static_cast<uint32_t>(list.size());
    for (const auto& control : list)
        file.WriteObject(&*control);
}
} // namespace

HUD::HUD() : m_graphics(new Graphics())
{
    Graphics::SetCurrent(m_graphics);
    g_instance = this;
    // Over the window the GUI draws its own cursor.
    if (Input::Mouse* mouse = Input::GetMouse())
        mouse->ShowCursor(false);
}

HUD::~HUD()
{
    Reset();
    delete m_graphics;
    if (g_instance == this)
        g_instance = nullptr;
}

HUD* HUD::GetInstance() { return g_instance; }

int HUD::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "HUD"); }

float HUD::GetUpdateCounter() { return g_updateCounter; }

void HUD::IncreaseUpdateCounter() { g_updateCounter += 1.0f; }

void HUD::Update(float)
{
    Input::Mouse* mouse = Input::GetMouse();
    // The system cursor shows only outside the window; switched once per crossing.
    if (mouse) {
        const bool shown = !mouse->IsInsideWindow();
        if (shown != m_systemCursorShown) {
            m_systemCursorShown = shown;
            mouse->ShowCursor(shown);
        }
    }

    // Forms closed since the last update leave now.
    for (const auto& closed : m_closedForms)
        m_forms.remove(closed);
    m_closedForms.clear();

    g_updateCounter = 0.0f;

    if (m_formToFront) {
        Core::SmartPtr<Control> keep(m_formToFront);
        m_forms.remove(keep);
        m_forms.push_back(keep);
        m_formToFront = nullptr;
    }
    for (const auto& form : m_forms)
        form->ResetDepth();

    // The hovered control is found among the registered ones that take part in hit testing;
    // with none under the mouse no control holds it.
    m_hoveredControl = nullptr;

    // The control under the mouse when a button went down keeps the mouse until all are up.
    const bool anyDown = mouse && (mouse->IsButtonDown(0) || mouse->IsButtonDown(1) || mouse->IsButtonDown(2));
    if (!anyDown)
        m_pressedControl = nullptr;
    else if (!m_pressedControl)
        m_pressedControl = m_hoveredControl;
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
    m_closedForms.clear();
    m_forms.clear();
    m_pendingDestroys.clear();
    m_activeForm = m_activeControl = m_focusedControl = m_pressedControl = m_hoveredControl = m_formToFront =
        m_modalForm = nullptr;
    m_systemCursorShown = false;
    if (Input::Mouse* mouse = Input::GetMouse())
        mouse->ShowCursor(false);
    if (Engine::RenderQueue* queue = Engine::GetRenderQueue())
        queue->ClearScreenObjects();
    m_loading = false;
}

Control* HUD::GetForm(uint32_t index) const
{
    if (index >= m_forms.size())
        return nullptr;
    return std::next(m_forms.begin(), index)->Get();
}

Control* HUD::GetForm(const Core::String& name) const
{
    for (const auto& form : m_forms)
        if (form->GetName() == name)
            return form.Get();
    return nullptr;
}

void HUD::CloseForm(Control* form)
{
    m_closedForms.emplace_back(form);
    UnregisterControl(form);
}

void HUD::UnregisterControl(Control* control)
{
    m_registeredControls.remove(control);
    ClearReferencesTo(control);
}

void HUD::ClearReferencesTo(const Control* control)
{
    for (Control** p : {&m_activeForm, &m_activeControl, &m_focusedControl, &m_pressedControl, &m_hoveredControl,
                        &m_formToFront, &m_modalForm})
        if (*p == control)
            *p = nullptr;
}

void HUD::Save(Core::File& file)
{
    WriteControls(file, m_forms);
    WriteControls(file, m_closedForms);
    WriteControls(file, m_registeredControls);
    WriteControls(file, m_pendingDestroys);
    file.WriteObject(nullptr); // the default cursor
    for (Control* p : {m_activeForm, m_activeControl, m_focusedControl, m_pressedControl, m_hoveredControl,
                       m_formToFront, m_modalForm})
        file.WriteObject(p);
    file << m_cursorVisible << m_systemCursorShown << g_updateCounter;
    m_graphics->Save(file);
    file.WriteObject(nullptr); // the cursor manager's current cursor
    const Math::Point2D mouse = GetMousePosition();
    file << mouse.x << mouse.y;
}

void HUD::Load(Core::File& file)
{
    m_loading = true;
    uint32_t n = file.ReadLength();
    for (uint32_t i = 0; i < n && !file.HasError(); ++i)
        if (Control* form = ReadControl(file))
            m_forms.emplace_back(form);
    n = file.ReadLength();
    for (uint32_t i = 0; i < n && !file.HasError(); ++i)
        if (Control* form = ReadControl(file))
            m_closedForms.emplace_back(form);
    for (auto* list : {&m_registeredControls, &m_pendingDestroys}) {
        n = file.ReadLength();
        for (uint32_t i = 0; i < n && !file.HasError(); ++i)
            if (Control* control = ReadControl(file))
                list->push_back(control);
    }
    file.ReadObject(); // the default cursor
    for (Control** p : {&m_activeForm, &m_activeControl, &m_focusedControl, &m_pressedControl, &m_hoveredControl,
                        &m_formToFront, &m_modalForm})
        *p = ReadControl(file);
    file >> m_cursorVisible >> m_systemCursorShown >> g_updateCounter;
    m_graphics->Load(file);
    file.ReadObject(); // the cursor manager's current cursor
    Math::Point2D mouse;
    file >> mouse.x >> mouse.y;
    if (!file.HasError())
        SetMousePosition(mouse); // where it was when the game was saved
    m_loading = false;
}

} // namespace GUI
