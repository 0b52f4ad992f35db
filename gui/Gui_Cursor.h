#pragma once
// The GUI's own mouse cursor: a picture drawn as a 32 x 32 square with its hot spot on the mouse
// position, above everything else; and the manager that holds the current cursor and draws it.
#include "core/Core_Object.h"
#include "core/Core_String.h"
#include "core/math/Math_Point2D.h"
#include "render/Renderer_Texture.h"
#include "scene/Internal_RenderQueue.h"

namespace Core {
class File;
}

namespace GUI {

class Cursor : public Core::Object {
    CORE_OBJECT_NAME(Cursor, "GUI::Cursor")
public:
    // An empty cursor that draws nothing until Load fills it.
    Cursor();
    explicit Cursor(const Core::String& path);

    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

    // The point of the picture, in pixels from its bottom-left corner, that sits on the mouse.
    void SetHotSpot(const Math::Point2D& hotSpot) { m_hotSpot = hotSpot; }
    const Math::Point2D& GetHotSpot() const { return m_hotSpot; }
    const Core::String& GetPath() const { return m_path; }
    const Core::SmartPtr<Engine::TextRenderContext>& GetContext() const { return m_context; }

    // Fills and submits the cursor's quad at the mouse position (GUI space).
    void Draw(const Math::Point2D& mouse);

    static constexpr float Size = 32.0f;

private:
    void LoadTexture();

    Math::Point2D m_hotSpot;
    Core::String m_path;
    Core::SmartPtr<Renderer::ITexture> m_texture;
    Core::SmartPtr<Engine::TextRenderContext> m_context;
};

class CursorManager : public Core::Object {
    CORE_OBJECT_NAME(CursorManager, "GUI::CursorManager")
public:
    // Becomes the instance (the last one constructed).
    CursorManager();
    ~CursorManager() override;

    static CursorManager* GetInstance();

    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

    void SetCursor(const Core::SmartPtr<Cursor>& cursor) { m_cursor = cursor; }
    const Core::SmartPtr<Cursor>& GetCursor() const { return m_cursor; }
    // Draws the current cursor, if any, at the mouse position.
    void Update(float dt);

private:
    Core::SmartPtr<Cursor> m_cursor;
};

} // namespace GUI
