#pragma once
// Skin images: a nine-patch picture cut from a PNG by a ".gui" definition that holds one record
// per visual state. Corners keep their pixel size; edges and centre stretch. The image keeps one
// screen object per patch and rebuilds them only when something changed.
//
// A ".gui" file is little-endian with no header: a u32 count N, then N records of eight f32
// (region x, y, width, height, left cut, right cut, bottom cut, top cut), in PNG pixels with y
// up from the bottom row.
#include <cstdint>
#include <vector>

#include "core/Core_Object.h"
#include "core/Core_String.h"
#include "core/math/Math_Color.h"
#include "core/math/Math_Point2D.h"
#include "core/math/Math_Vector2D.h"
#include "gui/Gui_ImageEffect.h"
#include "gui/Gui_Rectangle.h"
#include "render/Renderer_Texture.h"

namespace Core {
class File;
}

namespace GUI {

struct ImageState {
    float regionX = 0.0f;
    float regionY = 0.0f;
    float regionWidth = 0.0f;
    float regionHeight = 0.0f;
    float leftCut = 0.0f;
    float rightCut = 0.0f;
    float bottomCut = 0.0f;
    float topCut = 0.0f;
};

Core::File& operator<<(Core::File& file, const ImageState& state);
Core::File& operator>>(Core::File& file, ImageState& state);

class GuiImage : public Core::Object {
    CORE_OBJECT_NAME(GuiImage, "GUI::GuiImage")
public:
    static constexpr int PatchCount = 9;
    // Patch order: 0 top-left, 1 top, 2 top-right, 3 left, 4 centre, 5 right, 6 bottom-left,
    // 7 bottom, 8 bottom-right.
    enum Patch { TopLeft, Top, TopRight, Left, Centre, Right, BottomLeft, Bottom, BottomRight };

    // An empty image of 32 x 32 that reads no files, to be filled by Load.
    GuiImage();
    // Reads base path + ".gui" and base path + ".png"; an empty path leaves the image empty.
    GuiImage(const Core::String& path, const Math::Vector2D& size);
    // Loads another skin with the settings (visibility, opacity, size, depth, colour and, when
    // the new definition has it, the state) of `settings`; the position starts at (0, 0).
    GuiImage(const Core::String& path, const GuiImage& settings);

    Core::SmartPtr<GuiImage> CloneWithPath(const Core::String& path) const;

    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

    // Reads a whole definition; false, with `states` emptied, when the count does not match the
    // records that follow.
    static bool ReadDefinition(Core::File& file, std::vector<ImageState>& states);
    static void WriteDefinition(Core::File& file, const std::vector<ImageState>& states);
    // The patches and border sizes (left, right, top, bottom) of one state at a size; texture
    // sizes of 0 give texture coordinates of 0.
    static void ComputeSlices(const ImageState& state, float width, float height, float textureWidth,
                              float textureHeight, TRectangle patches[PatchCount], float borders[4]);

    void SetState(uint32_t index);
    uint32_t GetState() const { return m_state; }
    uint32_t GetStateCount() const { return static_cast<uint32_t>(m_states.size()); }
    void SetPosition(const Math::Point2D& position);
    const Math::Point2D& GetPosition() const { return m_position; }
    void SetWidth(float width);
    void SetHeight(float height);
    float GetWidth() const { return m_width; }
    float GetHeight() const { return m_height; }
    void SetColor(const Math::Color& color);
    const Math::Color& GetColor() const { return m_color; }
    void SetOpacity(float opacity);
    float GetOpacity() const { return m_opacity; }
    void SetDepth(float depth);
    float GetDepth() const { return m_depth; }
    void SetVisible(bool visible) { m_visible = visible; }
    bool IsVisible() const { return m_visible; }
    bool IsDirty() const { return m_dirty; }
    const Core::String& GetPath() const { return m_path; }
    const Core::SmartPtr<Renderer::ITexture>& GetTexture() const { return m_texture; }

    // Rebuilds the patch contexts when dirty or the clip changed, then submits the patches that
    // are at least a pixel in size.
    void Draw(const NRectangle& clip);
    // The patch as the last slice and layout computation left it.
    const TRectangle& GetPatch(int index) const { return m_patches[index < 0 || index >= PatchCount ? Centre : index]; }
    const Core::SmartPtr<ImageRenderContext>& GetContext(int index) const { return m_contexts[index]; }
    float GetLeftBorder() const { return m_leftBorder; }
    float GetRightBorder() const { return m_rightBorder; }
    float GetTopBorder() const { return m_topBorder; }
    float GetBottomBorder() const { return m_bottomBorder; }

    // Recomputes what the current state and size give (used by buttons to refresh at once).
    void ComputeSlices();
    void ComputeLayout();

private:
    void LoadTexture();
    void CreateContexts();

    Core::String m_path;
    TRectangle m_patches[PatchCount];
    float m_leftBorder = 0.0f;
    float m_rightBorder = 0.0f;
    float m_topBorder = 0.0f;
    float m_bottomBorder = 0.0f;
    Core::SmartPtr<Renderer::ITexture> m_texture;
    float m_textureWidth = 0.0f;
    float m_textureHeight = 0.0f;
    bool m_visible = true;
    Math::Color m_color{1.0f, 1.0f, 1.0f, 1.0f};
    float m_opacity = 1.0f;
    float m_width = 32.0f;
    float m_height = 32.0f;
    float m_depth = 0.0f;
    Math::Point2D m_position;
    uint32_t m_state = 0;
    std::vector<ImageState> m_states;
    Core::SmartPtr<ImageRenderContext> m_contexts[PatchCount];
    bool m_dirty = false;
    NRectangle m_lastClip;
};

} // namespace GUI
