/*
 * Draws a picture at the mouse position and keeps the latest manager reachable through a
 * file-local pointer. Update passes the mouse position to the current cursor, which fills its
 * render context with one quad and submits it. Only the hot spot and the picture's path are
 * stored; texture and context are rebuilt on load.
 */
#include "gui/Gui_Cursor.h"

#include <limits>

#include "core/Core_File.h"
#include "gui/Gui_Graphics.h"
#include "gui/Gui_ImageEffect.h"
#include "gui/Gui_Resources.h"
#include "render/Internal_TextureOGL.h"

CORE_REGISTER_CLASS(GUI::Cursor)
CORE_REGISTER_CLASS(GUI::CursorManager)

namespace GUI {

namespace {
CursorManager* g_cursorManager = nullptr;
} // namespace

Cursor::Cursor() : m_context(CORE_NEW Engine::TextRenderContext()) {}

Cursor::Cursor(const Core::String& path) : m_path(path), m_context(CORE_NEW Engine::TextRenderContext())
{
    LoadTexture();
}

void Cursor::LoadTexture()
{
    m_texture = m_path.empty() ? nullptr : Renderer::TextureOGL::Load(m_path, true);
}

void Cursor::Draw(const Math::Point2D& mouse)
{
    Graphics* graphics = Graphics::GetCurrent();
    if (!graphics)
        return;
    graphics->Reset();
    // The queue draws in ascending depth: the cursor comes last.
    graphics->SetDepth(std::numeric_limits<float>::max());
    // With the mouse at (100, 200) and a hot spot of (0, 32), the quad's bottom-left corner is
    // (100, 168), so the picture's top-left corner sits on the mouse.
    const TRectangle quad(mouse.x - m_hotSpot.x, mouse.y - m_hotSpot.y, Size, Size);
    graphics->DrawImage(*m_context, quad, m_texture);
    graphics->Submit(m_context);
}

void Cursor::Save(Core::File& file) { file << m_hotSpot.x << m_hotSpot.y << m_path; }

void Cursor::Load(Core::File& file)
{
    file >> m_hotSpot.x >> m_hotSpot.y >> m_path;
    LoadTexture();
    m_context = CORE_NEW Engine::TextRenderContext();
}

CursorManager::CursorManager() { g_cursorManager = this; }

CursorManager::~CursorManager()
{
    // If a newer manager has taken over, destroying the older one must leave the pointer alone.
    if (g_cursorManager == this)
        g_cursorManager = nullptr;
}

CursorManager* CursorManager::GetInstance() { return g_cursorManager; }

void CursorManager::Update(float)
{
    if (m_cursor)
        m_cursor->Draw(GetMousePosition());
}

void CursorManager::Save(Core::File& file) { file.WriteObject(m_cursor.Get()); }

void CursorManager::Load(Core::File& file) { m_cursor = file.ReadObjectAs<Cursor>(); }

} // namespace GUI
