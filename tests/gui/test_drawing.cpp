// The drawing state, skin images and their ".gui" definitions, and the cursor.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "GuiTestSupport.h"
#include "core/Core_File.h"
#include "gui/Gui_Cursor.h"
#include "gui/Gui_Graphics.h"
#include "gui/Gui_GuiImage.h"
#include "gui/Gui_Resources.h"
#include "scene/Internal_RenderQueue.h"

namespace {

namespace fs = std::filesystem;

// The fixture keeps a HUD alive, and that HUD supplies the current Graphics that G() dereferences.
// Colour, depth, clip rectangle and opacity live in this one shared object, so a test sets those
// it depends on, often after Reset().
class DrawingTest : public GuiTest::GuiFixture {
protected:
    GUI::Graphics& G() { return *GUI::Graphics::GetCurrent(); }
    Core::SmartPtr<Engine::BitmapFont> Font()
    {
        return Engine::GetFontCache()->GetFont(GUI::GetFontPath("DefaultFont").ToStd());
    }
    // Counts what is waiting in the GUI queue. Earlier draws in the same test stay queued until
    // something clears them, so tests compare with a count taken beforehand or clear the queue
    // first.
    std::size_t Queued() const { return Engine::GetRenderQueue()->GetGuiScreenObjects().size(); }
};

TEST_F(DrawingTest, ImageQuadIsClippedWithItsTextureCoordinates)
{
    // The context belongs to the test and is filled in place, so the second DrawImage below works
    // on the geometry left by the first.
    Core::SmartPtr<GUI::ImageRenderContext> context(CORE_NEW GUI::ImageRenderContext());
    G().Reset();
    G().SetClipRectangle(GUI::NRectangle(0, 0, 15, 100));
    G().SetColor(Math::Color(0.5f, 0.25f, 1.0f, 0.0f)); // its alpha is never used
    G().SetDepth(7);
    Core::SmartPtr<Renderer::ITexture> texture = Font()->GetTexture();
    G().DrawImage(*context, GUI::TRectangle(10, 10, 20, 20), texture);
    ASSERT_TRUE(context->IsVisible());
    // The image covers x 10 to 30 and the clip ends at 15, so a quarter of its width remains: (15
    // - 10) / 20 = 0.25, the new right-hand u. Height is not cut, so v still runs from 0 to 1.
    // Corners go lower left, lower right, upper right, upper left.
    const Math::Vector3 vertices[4] = {{10, 10, 0}, {15, 10, 0}, {15, 30, 0}, {10, 30, 0}};
    const Math::Vector2D uvs[4] = {{0, 0}, {0.25f, 0}, {0.25f, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(context->vertices[i], vertices[i]) << i;
        EXPECT_FLOAT_EQ(context->texCoords[i].x, uvs[i].x) << i;
        EXPECT_FLOAT_EQ(context->texCoords[i].y, uvs[i].y) << i;
    }
    EXPECT_EQ(context->colour, Math::Color(0.5f, 0.25f, 1.0f, 1.0f));
    EXPECT_FLOAT_EQ(context->depth, 7);
    EXPECT_EQ(context->effect.Get(), G().GetNormalEffect().Get());

    // Entirely outside: hidden, its old geometry kept, and nothing submitted.
    G().DrawImage(*context, GUI::TRectangle(50, 50, 5, 5), texture);
    EXPECT_FALSE(context->IsVisible());
    EXPECT_EQ(context->vertices[0], vertices[0]);
    const std::size_t before = Queued();
    // Submit looks at the visibility that DrawImage has just set, so a caller may submit without
    // checking it first.
    G().Submit(context);
    EXPECT_EQ(Queued(), before);
}

TEST_F(DrawingTest, TextLayoutFollowsLinesTabsAndClipping)
{
    Core::SmartPtr<Engine::BitmapFont> font = Font();
    ASSERT_GT(font->GetCellSize(), 0);
    Engine::StringRenderContext s;
    G().Reset();
    G().SetClipRectangle(GUI::NRectangle(-1000, -1000, 3000, 3000));

    G().DrawText(s, 100, 200, "a b", font);
    // The space moves the pen but makes no quad: two glyphs with four vertices each give 8. Each
    // quad is two triangles sharing the diagonal from its first to its third corner, and the
    // second quad's indices start at 4.
    ASSERT_EQ(s.vertices.size(), 8u);
    EXPECT_EQ(s.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    EXPECT_EQ(s.texture.Get(), font->GetTexture().Get());
    EXPECT_EQ(s.GetKind(), 1);

    G().DrawText(s, 100, 200, "a\nb", font);
    ASSERT_EQ(s.vertices.size(), 8u);
    // Vertex 4 is the first corner of the second glyph. The y axis points up, so the next line is
    // lower by one line height.
    EXPECT_FLOAT_EQ(s.vertices[4].y, s.vertices[0].y - font->GetLineHeight());
    Engine::StringRenderContext b;
    G().DrawText(b, 100, 200, "b", font);
    EXPECT_FLOAT_EQ(s.vertices[4].x, b.vertices[0].x); // the second line starts again at x

    // A tab goes as far as four spaces; a carriage return nowhere.
    Engine::StringRenderContext tab, spaces, cr;
    G().DrawText(tab, 0, 0, "x\ty", font);
    G().DrawText(spaces, 0, 0, "x    y", font);
    G().DrawText(cr, 0, 0, "x\ry", font);
    Engine::StringRenderContext plain;
    G().DrawText(plain, 0, 0, "xy", font);
    // Only x and y make quads in these strings, so vertex 4 is the first corner of y in all of
    // them and shows how far the characters in between moved the pen.
    EXPECT_FLOAT_EQ(tab.vertices[4].x, spaces.vertices[4].x);
    EXPECT_FLOAT_EQ(cr.vertices[4].x, plain.vertices[4].x);

    // Characters beyond the font's table read its space record; nothing outside it is read.
    G().DrawText(s, 0, 0, "\x80\xff\x01", font);
    // Which glyphs these bytes produce is left open; the check is only that whole quads come out.
    // Where char is signed, the first two bytes are negative, so they must not be used directly as
    // table indices.
    EXPECT_EQ(s.vertices.size() % 4, 0u);

    // A glyph cut away entirely leaves no quad; a text wholly outside hides the context.
    G().SetClipRectangle(GUI::NRectangle(0, 0, 20, 300));
    G().DrawText(s, 5, 100, "abcdefgh", font);
    EXPECT_TRUE(s.IsVisible());
    // Eight glyphs would give 32 vertices. The text starts at x 5 and the clip ends at x 20, so at
    // least one glyph is dropped. The indices must shrink with the vertices, six for every four,
    // or they would point past the end.
    EXPECT_LT(s.vertices.size(), 32u);
    EXPECT_EQ(s.indices.size(), s.vertices.size() / 4 * 6);
    G().DrawText(s, 500, 100, "abc", font);
    EXPECT_FALSE(s.IsVisible());
}

TEST_F(DrawingTest, ResetFollowsTheDisplaySize)
{
    // All three values are moved away from their defaults first, so that the checks below can tell
    // a reset from a call that did nothing.
    G().SetClipRectangle(GUI::NRectangle(1, 2, 3, 4));
    G().SetOpacity(0.5f);
    G().SetAlternateEffect(true);
    G().Reset();
    EXPECT_EQ(G().GetClipRectangle(), GUI::NRectangle(0, 0, Width, Height));
    EXPECT_FLOAT_EQ(G().GetOpacity(), 1);
    EXPECT_FALSE(G().GetAlternateEffect());
    EXPECT_EQ(GUI::GetScreenWidth(), Width);
    EXPECT_EQ(GUI::GetScreenHeight(), Height);
}

TEST_F(DrawingTest, CursorQuadSitsOnItsHotSpotAboveEverything)
{
    GUI::Cursor cursor(GUI::GetCursorPath("Arrow.png"));
    // The hot spot is measured from the picture's lower left corner. The quad is 32 pixels high,
    // so (0, 32) is its upper left corner, and drawing at (100, 200) puts the lower edge at 200 -
    // 32 = 168.
    cursor.SetHotSpot(Math::Point2D(0, 32));
    cursor.Draw(Math::Point2D(100, 200));
    // A reference to the cursor's own context, so the checks after the second Draw see the updated
    // state.
    const Engine::TextRenderContext& quad = *cursor.GetContext();
    ASSERT_TRUE(quad.IsVisible());
    EXPECT_EQ(quad.vertices[0], Math::Vector3(100, 168, 0));
    EXPECT_EQ(quad.vertices[2], Math::Vector3(132, 200, 0));
    EXPECT_EQ(quad.depth, std::numeric_limits<float>::max());
    const std::size_t before = Queued();
    // The quad now runs from y -32 to 0 and only touches the screen's edge, which does not count
    // as visible.
    cursor.Draw(Math::Point2D(0, 0)); // wholly below the screen
    EXPECT_FALSE(quad.IsVisible());
    EXPECT_EQ(Queued(), before);

    // A second manager becomes the instance; without a cursor it draws nothing.
    Core::SmartPtr<GUI::CursorManager> manager(CORE_NEW GUI::CursorManager());
    EXPECT_EQ(GUI::CursorManager::GetInstance(), manager.Get());
    manager->Update(0.016f);
    EXPECT_EQ(Queued(), before);
}

TEST_F(DrawingTest, HudDrawsTheDefaultCursorUnlessHidden)
{
    Hover(100, 100);
    ASSERT_EQ(m_hud->GetCursorManager()->GetCursor(), m_hud->GetDefaultCursor());
    // Frames add to the queue without emptying it. Clearing here makes the count after the next
    // frame that frame's output alone, and with no forms added this is just the cursor.
    Engine::GetRenderQueue()->ClearScreenObjects();
    Frame();
    EXPECT_EQ(Queued(), 1u);
    m_hud->SetCursorVisible(false);
    Frame(); // the default cursor is still current in this frame
    // The frame above may still have queued the cursor, so it is dropped before the frame that
    // must add nothing.
    Engine::GetRenderQueue()->ClearScreenObjects();
    Frame();
    EXPECT_EQ(Queued(), 0u);
    EXPECT_EQ(m_hud->GetHoveredControl(), nullptr);
    EXPECT_EQ(m_hud->GetPressedControl(), nullptr);
}

// ---- Skin images -------------------------------------------------------------------------------

TEST_F(DrawingTest, NinePatchSlicesOfTheButtonSkin)
{
    // Record 0 of the button skin is (0, 0, 75, 25, 5, 70, 5, 20) on a 128 x 128 picture.
    GUI::GuiImage image(GUI::GetSkinPath("DefaultButtonSkin"), Math::Vector2D(75, 25));
    // A failed load would leave no states and make the slice checks below meaningless, so the test
    // stops here in that case.
    ASSERT_EQ(image.GetStateCount(), 5u);
    image.SetPosition(Math::Point2D(10, 10));
    EXPECT_FLOAT_EQ(image.GetLeftBorder(), 5);
    EXPECT_FLOAT_EQ(image.GetRightBorder(), 5);
    EXPECT_FLOAT_EQ(image.GetTopBorder(), 5);
    EXPECT_FLOAT_EQ(image.GetBottomBorder(), 5);
    struct Expected {
        int patch;
        GUI::NRectangle rectangle;
        float u0, v0, u1, v1;
    };
    // The record's inner edges are x 5 and 70, y 5 and 20, so each border is 5 wide. With the
    // image at (10, 10), the centre starts at 15 and measures 70 - 5 = 65 by 20 - 5 = 15. The last
    // four numbers are picture pixels, divided by 128 below to give texture coordinates.
    const Expected cases[] = {
        {GUI::GuiImage::Centre, {15, 15, 65, 15}, 5, 5, 70, 20},
        {GUI::GuiImage::Top, {15, 30, 65, 5}, 5, 20, 70, 25},
        {GUI::GuiImage::BottomLeft, {10, 10, 5, 5}, 0, 0, 5, 5},
    };
    for (const Expected& e : cases) {
        const GUI::TRectangle& p = image.GetPatch(e.patch);
        // The cast compares position and size only; the texture coordinates are checked
        // separately, at the lower left (0) and upper right (2) corners.
        EXPECT_EQ(static_cast<const GUI::NRectangle&>(p), e.rectangle) << e.patch;
        EXPECT_FLOAT_EQ(p.GetTexCoord(0).x, e.u0 / 128) << e.patch;
        EXPECT_FLOAT_EQ(p.GetTexCoord(0).y, e.v0 / 128) << e.patch;
        EXPECT_FLOAT_EQ(p.GetTexCoord(2).x, e.u1 / 128) << e.patch;
        EXPECT_FLOAT_EQ(p.GetTexCoord(2).y, e.v1 / 128) << e.patch;
    }

    // Smaller than its borders: the middle row and column vanish and are not submitted.
    image.SetWidth(4);
    // Four pixels cannot hold two borders of 5, so the upper left corner is cut down to the 4
    // available and the centre gets nothing.
    image.SetHeight(4);
    EXPECT_FLOAT_EQ(image.GetPatch(GUI::GuiImage::Centre).GetWidth(), 0);
    EXPECT_FLOAT_EQ(image.GetPatch(GUI::GuiImage::TopLeft).GetWidth(), 4);
    EXPECT_FLOAT_EQ(image.GetPatch(GUI::GuiImage::TopLeft).GetHeight(), 4);
    const std::size_t before = Queued();
    image.Draw(GUI::NRectangle(0, 0, Width, Height));
    // Of the nine patches, the five in the middle row and column are empty, which leaves the four
    // corners.
    EXPECT_EQ(Queued(), before + 4);
}

TEST_F(DrawingTest, ImageRebuildsOnlyWhenSomethingChanged)
{
    GUI::GuiImage image(GUI::GetSkinPath("DefaultButtonSkin"), Math::Vector2D(75, 25));
    const GUI::NRectangle clip(0, 0, Width, Height);
    image.Draw(clip);
    EXPECT_FALSE(image.IsDirty());
    // Neither call may mark the image dirty. The definition has states 0 to 4, so 5 is ignored and
    // the current state stays.
    image.SetState(0); // the current state
    image.SetState(5); // beyond the definition
    EXPECT_FALSE(image.IsDirty());
    EXPECT_EQ(image.GetState(), 0u);
    // Drawing again with the same clip rebuilds nothing: the contexts keep their geometry.
    image.GetContext(0)->vertices[0] = Math::Vector3(-1, -1, -1);
    image.Draw(clip);
    // The impossible corner written above serves as a marker: it survives as long as Draw reuses
    // the geometry and is overwritten by a rebuild.
    EXPECT_EQ(image.GetContext(0)->vertices[0], Math::Vector3(-1, -1, -1));
    image.Draw(GUI::NRectangle(0, 0, 100, 100)); // a new clip rebuilds
    EXPECT_NE(image.GetContext(0)->vertices[0], Math::Vector3(-1, -1, -1));
    // Hidden, it is neither rebuilt nor submitted; shown again, the old geometry is drawn.
    image.SetVisible(false);
    image.SetColor(Math::Color(1, 0, 0, 1));
    const std::size_t before = Queued();
    image.Draw(clip);
    EXPECT_EQ(Queued(), before);
    // The colour change is still pending, because a hidden image leaves Draw before the rebuild
    // that would clear the flag.
    EXPECT_TRUE(image.IsDirty());
}

// Gives each test a private skin folder with a real picture and a definition of its choosing. The
// process id in the folder name keeps test programs running side by side apart.
class DefinitionFiles : public DrawingTest {
protected:
    void SetUp() override
    {
        DrawingTest::SetUp();
        folder = fs::temp_directory_path() / ("gui_defs_" + std::to_string(::getpid()));
        fs::create_directories(folder / "Skin");
        // copy_file throws when the target exists, so this relies on TearDown having removed the
        // folder after the previous test.
        fs::copy_file(fs::path(ENGINE_SOURCE_DIR) / "Resources/Skins/DefaultButtonSkin/DefaultButtonSkin.png",
                      folder / "Skin" / "Skin.png");
    }
    void TearDown() override
    {
        fs::remove_all(folder);
        DrawingTest::TearDown();
    }
    void WriteDefinition(const std::string& bytes)
    {
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before an image reads them. Opening it truncates the previous case's file, and binary
        // mode keeps the bytes unchanged.
        std::ofstream(folder / "Skin" / "Skin.gui", std::ios::binary) << bytes;
    }
    Core::String SkinPath() const { return (folder / "Skin" / "Skin").string(); }
    fs::path folder;
};

// Builds a definition as a 4-byte count followed by floats, eight to a record, in the machine's
// own byte order. The count is not checked against the values, which is what lets the cases below
// disagree with themselves.
std::string Definition(uint32_t count, std::initializer_list<float> values)
{
    std::string bytes(reinterpret_cast<const char*>(&count), 4);
    for (float v : values)
        bytes.append(reinterpret_cast<const char*>(&v), 4);
    return bytes;
}

TEST_F(DefinitionFiles, WellFormedAndDamagedDefinitions)
{
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t states;
    };
    // One record is 32 bytes, 36 with its count. Cutting that to 20 leaves the count and four
    // floats, and a count of 3 would need 96 bytes of records where only 32 follow.
    const std::initializer_list<float> one = {0, 0, 75, 25, 5, 70, 5, 20};
    const Case cases[] = {
        {"one record", Definition(1, one), 1},
        {"no record", Definition(0, {}), 0},
        {"empty file", "", 0},
        {"count beyond the records", Definition(3, one), 0},
        {"huge count", Definition(0xFFFFFFFFu, one), 0},
        {"cut inside the count", std::string("\x01\x00", 2), 0},
        {"cut inside a record", Definition(1, one).substr(0, 20), 0},
        {"not-a-number values", Definition(1, {NAN, 0, INFINITY, -5, 1e30f, -1e30f, NAN, 0}), 1},
    };
    for (const Case& c : cases) {
        WriteDefinition(c.bytes);
        GUI::GuiImage image(SkinPath(), Math::Vector2D(75, 25));
        // A definition is taken whole or not at all: a count that the data cannot satisfy gives no
        // states, not the records that happen to fit. Odd float values do not reject a record.
        EXPECT_EQ(image.GetStateCount(), c.states) << c.what;
        // State 1 is beyond every definition here, as none yields more than one record. The calls
        // must also cope with images that have no state at all.
        image.SetState(1);
        image.SetWidth(10);
        image.Draw(GUI::NRectangle(0, 0, Width, Height)); // must neither crash nor read outside
    }
    // A missing definition gives an image without states that draws nothing.
    fs::remove(folder / "Skin" / "Skin.gui");
    GUI::GuiImage missing(SkinPath(), Math::Vector2D(75, 25));
    EXPECT_EQ(missing.GetStateCount(), 0u);
    const std::size_t before = Queued();
    missing.Draw(GUI::NRectangle(0, 0, Width, Height));
    EXPECT_EQ(Queued(), before);
}

TEST_F(DefinitionFiles, ShippedSkinsHoldTheRecordsTheirControlsUse)
{
    const struct {
        const char* skin;
        uint32_t records;
    } skins[] = {{"DefaultButtonSkin", 5}, {"DefaultRadioButtonSkin", 10}, {"DefaultFormSkin", 7}};
    for (const auto& s : skins) {
        Core::DiskFile file(GUI::GetSkinPath(s.skin) + ".gui", 0);
        std::vector<GUI::ImageState> states;
        ASSERT_TRUE(GUI::GuiImage::ReadDefinition(file, states)) << s.skin;
        EXPECT_EQ(states.size(), s.records) << s.skin;
        // Nothing may be left over, so the count has to match the file's length exactly: five
        // records take 4 + 5 * 32 = 164 bytes.
        EXPECT_EQ(file.GetRemaining(), 0u) << s.skin;
    }
}

TEST_F(DrawingTest, ImageStreamRoundTrip)
{
    GUI::GuiImage image(GUI::GetSkinPath("DefaultButtonSkin"), Math::Vector2D(80, 30));
    // State, position, opacity and colour all get values of their own, so a field that is skipped
    // or read in the wrong order shows up below.
    image.SetState(2);
    image.SetPosition(Math::Point2D(3, 4));
    image.SetOpacity(0.5f);
    image.SetColor(Math::Color(1, 0.5f, 0.25f, 1));
    Core::MemoryFile file;
    image.Save(file);
    GUI::GuiImage loaded;
    loaded.Load(file);
    EXPECT_FALSE(file.HasError());
    // Load must consume exactly what Save wrote, or whatever follows an image in a larger stream
    // would be misread.
    EXPECT_EQ(file.GetRemaining(), 0u);
    EXPECT_EQ(loaded.GetState(), 2u);
    EXPECT_EQ(loaded.GetStateCount(), 5u);
    EXPECT_EQ(loaded.GetPosition(), Math::Point2D(3, 4));
    EXPECT_FLOAT_EQ(loaded.GetOpacity(), 0.5f);
    EXPECT_EQ(loaded.GetColor(), Math::Color(1, 0.5f, 0.25f, 1));
    for (int i = 0; i < GUI::GuiImage::PatchCount; ++i)
        EXPECT_EQ(static_cast<const GUI::NRectangle&>(loaded.GetPatch(i)),
                  static_cast<const GUI::NRectangle&>(image.GetPatch(i)));
    // The geometry is not taken over as finished: the loaded image has to rebuild it at its first
    // Draw.
    EXPECT_TRUE(loaded.IsDirty());
    EXPECT_TRUE(loaded.GetTexture());
    // A stream whose state count runs past its end reads no states.
    Core::MemoryFile cut(file.GetData(), file.GetSize() - 40);
    GUI::GuiImage damaged;
    damaged.Load(cut);
    EXPECT_TRUE(cut.HasError());
    EXPECT_EQ(damaged.GetStateCount(), 0u);
    // Drawing after the failed load must still work, with no state to take slices from.
    damaged.Draw(GUI::NRectangle(0, 0, Width, Height));
}

} // namespace
