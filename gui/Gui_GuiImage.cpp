/*
 * Cuts one state's region of a skin texture into nine patches, places them, and keeps a render
 * context for each. Work runs in three stages: ComputeSlices finds patch sizes, texture
 * coordinates and borders, ComputeLayout positions the patches from those borders, and Draw copies
 * them into the contexts through the shared Graphics. Setters rerun just the stages their value
 * affects and mark the image dirty, so Draw rebuilds the contexts only after a change. Save stores
 * the definition and the computed patches, so Load needs only the PNG from disk.
 */
#include "gui/Gui_GuiImage.h"

#include "core/Core_File.h"
#include "gui/Gui_Graphics.h"
#include "render/Internal_TextureOGL.h"

CORE_REGISTER_CLASS(GUI::GuiImage)

namespace GUI {

namespace {

// Eight four-byte floats per record. It must change together with the ImageState stream operators,
// or the length check in ReadDefinition goes wrong.
constexpr uint32_t StateBytes = 32;

float Clamp(float v, float limit) { return v > limit ? limit : (v < 0.0f ? 0.0f : v); }

// Whether `count` records of `size` bytes can still be in the stream.
bool FitsInStream(const Core::File& file, uint32_t count, uint32_t size)
{
    const uint64_t remaining = file.GetRemaining();
    // The product is taken in 64 bits: a count of 134217728 times 32 is 2^32, which would wrap to
    // 0 in 32 bits and pass. A stream of unknown length passes too, and the read loop then stops
    // at its first error.
    return remaining == Core::File::UnknownRemaining || static_cast<uint64_t>(count) * size <= remaining;
}

} // namespace

Core::File& operator<<(Core::File& file, const ImageState& s)
{
    return file << s.regionX << s.regionY << s.regionWidth << s.regionHeight << s.leftCut << s.rightCut
                << s.bottomCut << s.topCut;
}

Core::File& operator>>(Core::File& file, ImageState& s)
{
    return file >> s.regionX >> s.regionY >> s.regionWidth >> s.regionHeight >> s.leftCut >> s.rightCut >>
           s.bottomCut >> s.topCut;
}

// No contexts exist yet, so Draw returns at once until Load creates them.
GuiImage::GuiImage() = default;

GuiImage::GuiImage(const Core::String& path, const Math::Vector2D& size)
    : m_path(path), m_width(size.x), m_height(size.y)
{
    if (m_path.empty())
        return;
    Core::DiskFile file(m_path + ".gui", 0);
    // A missing or damaged definition leaves an image without states: it shows nothing.
    if (file.IsOpen())
        ReadDefinition(file, m_states);
    // The texture must come before ComputeSlices, which divides by its size, and the slices before
    // ComputeLayout, which uses their borders.
    LoadTexture();
    m_state = 0;
    ComputeSlices();
    m_dirty = true;
    CreateContexts();
    ComputeLayout();
}

GuiImage::GuiImage(const Core::String& path, const GuiImage& settings)
    : GuiImage(path, Math::Vector2D(settings.m_width, settings.m_height))
{
    m_visible = settings.m_visible;
    m_opacity = settings.m_opacity;
    m_depth = settings.m_depth;
    m_color = settings.m_color;
    // A state the new skin lacks is not carried over: index 2 against a definition of two records
    // leaves state 0.
    if (settings.m_state < m_states.size())
        m_state = settings.m_state;
    // The delegated constructor sliced for state 0, so the patches are computed again for the
    // copied state.
    ComputeSlices();
    ComputeLayout();
    m_dirty = true;
}

Core::SmartPtr<GuiImage> GuiImage::CloneWithPath(const Core::String& path) const
{
    return Core::SmartPtr<GuiImage>(CORE_NEW GuiImage(path, *this));
}

bool GuiImage::ReadDefinition(Core::File& file, std::vector<ImageState>& states)
{
    states.clear();
    uint32_t count = 0;
    file >> count;
    if (file.HasError())
        return false;
    if (!FitsInStream(file, count, StateBytes)) {
        // Nothing after a count that overruns the stream can be trusted.
        file.SetError();
        return false;
    }
    // Records go into a local list first, so a read that fails halfway leaves the caller's list
    // empty rather than partly filled. Bytes after the last record are accepted, because Load
    // reads its clip rectangle from there.
    std::vector<ImageState> read;
    for (uint32_t i = 0; i < count && !file.HasError(); ++i) {
        ImageState state;
        file >> state;
        read.push_back(state);
    }
    if (file.HasError())
        return false;
    states = std::move(read);
    return true;
}

void GuiImage::WriteDefinition(Core::File& file, const std::vector<ImageState>& states)
{
    file << static_cast<uint32_t>(states.size());
    for (const ImageState& state : states)
        file << state;
}

void GuiImage::LoadTexture()
{
    m_texture = Renderer::TextureOGL::Load(m_path + ".png", false);
    // A texture that failed to load counts as size 0, which ComputeSlices turns into coordinates
    // of 0 instead of dividing by it.
    m_textureWidth = m_texture ? static_cast<float>(m_texture->GetWidth()) : 0.0f;
    m_textureHeight = m_texture ? static_cast<float>(m_texture->GetHeight()) : 0.0f;
}

void GuiImage::CreateContexts()
{
    // The new contexts hold no geometry, so the image must be dirty afterwards or Draw would
    // submit them unfilled.
    for (auto& context : m_contexts)
        context = CORE_NEW ImageRenderContext();
}

void GuiImage::ComputeSlices(const ImageState& r, float width, float height, float textureWidth,
                             float textureHeight, TRectangle patches[PatchCount], float borders[4])
{
    // Cuts are positions measured from the region's left and bottom edges, not thicknesses. A
    // region 64 wide with cuts at 8 and 56 has borders of 8 and 8.
    const float left = r.leftCut;
    const float right = r.regionWidth - r.rightCut;
    const float top = r.regionHeight - r.topCut;
    const float bottom = r.bottomCut;
    borders[0] = left;
    borders[1] = right;
    borders[2] = top;
    borders[3] = bottom;
    // At width 100 those borders give columns of 8, 84 and 8. At width 10 the centre would be -6
    // and becomes 0, while both sides stay 8 and overlap. The borders handed back are not clamped.
    const float columns[3] = {Clamp(left, width), Clamp(width - left - right, width), Clamp(right, width)};
    const float rows[3] = {Clamp(top, height), Clamp(height - top - bottom, height), Clamp(bottom, height)};
    const float xs[4] = {0.0f, r.leftCut, r.rightCut, r.regionWidth};
    const float ys[4] = {r.regionHeight, r.topCut, r.bottomCut, 0.0f}; // row edges, top row first
    // With a region at x 32 in a texture 128 wide, the cut at 8 maps to 40 / 128 = 0.3125.
    auto u = [&](float x) { return textureWidth > 0.0f ? (r.regionX + x) / textureWidth : 0.0f; };
    auto v = [&](float y) { return textureHeight > 0.0f ? (r.regionY + y) / textureHeight : 0.0f; };
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            TRectangle& patch = patches[row * 3 + column];
            patch.SetWidth(columns[column]);
            patch.SetHeight(rows[row]);
            const float x0 = xs[column], x1 = xs[column + 1];
            // The row edges run downwards while y points up, so the lower edge of a row is the
            // next entry.
            const float y0 = ys[row + 1], y1 = ys[row];
            // Corners go bottom-left, bottom-right, top-right, top-left, the order in which
            // DrawImage writes its vertices.
            patch.SetTexCoord(0, Math::Point2D(u(x0), v(y0)));
            patch.SetTexCoord(1, Math::Point2D(u(x1), v(y0)));
            patch.SetTexCoord(2, Math::Point2D(u(x1), v(y1)));
            patch.SetTexCoord(3, Math::Point2D(u(x0), v(y1)));
        }
    }
}

void GuiImage::ComputeSlices()
{
    // Without a matching record the previous patches and borders stay as they are.
    if (m_state >= m_states.size())
        return;
    float borders[4];
    ComputeSlices(m_states[m_state], m_width, m_height, m_textureWidth, m_textureHeight, m_patches, borders);
    m_leftBorder = borders[0];
    m_rightBorder = borders[1];
    m_topBorder = borders[2];
    m_bottomBorder = borders[3];
}

void GuiImage::ComputeLayout()
{
    // The position is the bottom-left corner. At x 100, width 100 and borders of 8, the columns
    // start at 100, 108 and 192, and the 84-wide centre ends exactly where the right column
    // begins.
    const float xs[3] = {m_position.x, m_position.x + m_leftBorder, m_position.x + m_width - m_rightBorder};
    const float ys[3] = {m_position.y + m_height - m_topBorder, m_position.y + m_bottomBorder, m_position.y};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            m_patches[row * 3 + column].SetLeft(xs[column]);
            m_patches[row * 3 + column].SetBottom(ys[row]);
        }
    }
}

void GuiImage::SetState(uint32_t index)
{
    // An index the skin does not define is ignored and the current state stays.
    if (index >= m_states.size() || index == m_state)
        return;
    m_state = index;
    // States may have different cuts, so the borders can change and the layout has to follow.
    ComputeSlices();
    ComputeLayout();
    m_dirty = true;
}

void GuiImage::SetPosition(const Math::Point2D& position)
{
    if (position.x == m_position.x && position.y == m_position.y)
        return;
    m_position = position;
    // Moving changes no patch size or texture coordinate, so slicing is not repeated.
    ComputeLayout();
    m_dirty = true;
}

void GuiImage::SetWidth(float width)
{
    if (width == m_width)
        return;
    m_width = width;
    // The stretched column depends on the width, and the right column's place does too, so both
    // stages run.
    ComputeSlices();
    ComputeLayout();
    m_dirty = true;
}

void GuiImage::SetHeight(float height)
{
    if (height == m_height)
        return;
    m_height = height;
    ComputeSlices();
    ComputeLayout();
    m_dirty = true;
}

void GuiImage::SetColor(const Math::Color& color)
{
    if (color.r == m_color.r && color.g == m_color.g && color.b == m_color.b && color.a == m_color.a)
        return;
    // Colour, opacity and depth do not affect the geometry stages. They reach the contexts at the
    // next rebuild in Draw.
    m_color = color;
    m_dirty = true;
}

void GuiImage::SetOpacity(float opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    m_dirty = true;
}

void GuiImage::SetDepth(float depth)
{
    if (depth == m_depth)
        return;
    m_depth = depth;
    m_dirty = true;
}

void GuiImage::Draw(const NRectangle& clip)
{
    Graphics* graphics = Graphics::GetCurrent();
    // Returning here leaves the dirty flag set, so a change made while hidden is picked up by the
    // first Draw that gets through.
    if (!m_visible || !m_contexts[0] || !graphics)
        return;
    if (clip != m_lastClip) {
        m_lastClip = clip;
        m_dirty = true;
    }
    if (m_dirty) {
        // Graphics still holds what the last control set, so it is reset before this image's own
        // clip, depth, opacity and colour go in.
        graphics->Reset();
        graphics->SetClipRectangle(clip);
        graphics->SetDepth(m_depth);
        graphics->SetOpacity(m_opacity);
        graphics->SetColor(m_color);
        for (int i = 0; i < PatchCount; ++i)
            graphics->DrawImage(*m_contexts[i], m_patches[i], m_texture);
        m_dirty = false;
    }
    // Patches are submitted on every call, rebuilt or not. Too small ones are dropped here, and
    // those clipped away are dropped by Submit through their visible flag.
    for (int i = 0; i < PatchCount; ++i)
        if (m_patches[i].IsValid())
            graphics->Submit(m_contexts[i]);
}

void GuiImage::Save(Core::File& file)
{
    file << m_path;
    for (const TRectangle& patch : m_patches)
        file << patch;
    file << m_leftBorder << m_rightBorder << m_topBorder << m_bottomBorder << m_textureWidth << m_textureHeight;
    file << m_visible << m_color << m_opacity << m_width << m_height << m_depth << m_position.x << m_position.y;
    file << m_state;
    WriteDefinition(file, m_states);
    file << m_lastClip;
}

void GuiImage::Load(Core::File& file)
{
    file >> m_path;
    for (TRectangle& patch : m_patches)
        file >> patch;
    file >> m_leftBorder >> m_rightBorder >> m_topBorder >> m_bottomBorder >> m_textureWidth >> m_textureHeight;
    file >> m_visible >> m_color >> m_opacity >> m_width >> m_height >> m_depth >> m_position.x >> m_position.y;
    file >> m_state;
    // On failure the states are empty and the stream carries an error, which makes the test below
    // skip the texture.
    ReadDefinition(file, m_states);
    file >> m_lastClip;
    // The texture comes back from the skin; the stored texture size stays in force.
    if (!m_path.empty() && !file.HasError())
        m_texture = Renderer::TextureOGL::Load(m_path + ".png", false);
    CreateContexts();
    // The stored clip may equal the one passed to the next Draw, so only this flag makes it fill
    // the new contexts.
    m_dirty = true;
}

} // namespace GUI
