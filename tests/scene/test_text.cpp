/*
 * Checks how Engine::Text lays a string out as glyph quads and what it hands to the renderer. The
 * fixture writes one font file in which the glyphs share the same metrics, so each expected
 * coordinate can be worked out by hand, and places a group at (10, 20, -5) that holds the texts.
 * Layout tests call Render and then read the text's mesh, while submission tests look at the items
 * in the queue. The culling test draws a whole scene through a camera instead, and the last one
 * sends a text through a memory file and a clone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DrawableSupport.h"
#include "FontFiles.h"
#include "SceneTestSupport.h"
#include "core/Core_File.h"
#include "scene/Engine_Camera.h"
#include "scene/Engine_Text.h"

using Core::SmartPtr;
using Engine::BitmapFont;
using Engine::Text;
using FontFiles::FontOnDisk;

namespace {

class TextTest : public DrawableTest::SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        // Every glyph: advance 10, shift 0.5, pen offset 2; space advance 8; cell 32; lines 30 apart.
        font = SmartPtr<BitmapFont>(CORE_NEW BitmapFont(files.Path()));
        group = Place(Math::Matrix4x4::Translation(10, 20, -5));
    }

    // The false is the clamped flag that IsClampedEffect answers. Tests that need a clamped text,
    // or one with no font, build it by hand instead.
    SmartPtr<Text> MakeText(const std::string& s)
    {
        SmartPtr<Text> text(CORE_NEW Text(s, false));
        text->SetFont(font);
        group->AddChild(text);
        return text;
    }

    // The x of the left edge of character i's quad.
    static float QuadLeft(const Text& text, std::size_t i) { return text.GetMesh()->GetPositions()[6 * i].x; }
    // Vertex 0 of a quad is its lower left corner. Going from a character to its quad by 6 * i
    // works only because blanks and line breaks take six vertices too.
    static float QuadBottom(const Text& text, std::size_t i) { return text.GetMesh()->GetPositions()[6 * i].y; }

    // Declared before font, so the file is destroyed after the font that was made from its path.
    FontOnDisk files{FontFiles::Fbf({}, BitmapFont::Glyph{0, 9, 10, 12, 0, 0, 0.5f, 2, 0})};
    SmartPtr<BitmapFont> font;
    SmartPtr<Engine::TransformationGroup> group;
};

} // namespace

TEST_F(TextTest, GlyphQuadsFollowThePen)
{
    SmartPtr<Text> text = MakeText("AB");
    text->Render();
    const std::vector<Math::Vector3>& p = text->GetMesh()->GetPositions();
    // Two characters of six vertices each; the checks below index up to p[11], so a shorter mesh
    // has to stop the test here.
    ASSERT_EQ(p.size(), 12u);
    // A at the start of the line: the stored shift, no pen offset. The pen moves to 10 - 2.
    SceneTest::ExpectNear(p[0], {-0.5f, 0, 0});
    // The quad is as wide as the cell, not the advance: -0.5 + 32 = 31.5.
    SceneTest::ExpectNear(p[1], {31.5f, 0, 0});
    SceneTest::ExpectNear(p[2], {31.5f, 32, 0});
    // The second triangle starts at the corner where the first one ended and closes at the first
    // corner, so p[3] repeats p[2] and p[5] repeats p[0].
    SceneTest::ExpectNear(p[3], {31.5f, 32, 0});
    SceneTest::ExpectNear(p[4], {-0.5f, 32, 0});
    SceneTest::ExpectNear(p[5], {-0.5f, 0, 0});
    // B: the pen offset first (to 10), the shift rounded up to 1.
    EXPECT_FLOAT_EQ(QuadLeft(*text, 1), 9.0f);

    // Texture coordinates: the glyph's cell corners in triangle order.
    float cell[8];
    font->GetGlyphTexCoords('A', cell);
    const std::vector<Math::Vector2D>& t = text->GetMesh()->GetTextureCoordinates();
    // Maps the six vertices to the four corners, each stored as an x, y pair: vertex 4 is corner
    // 3, which reads cell[6] and cell[7].
    const int corner[6] = {0, 1, 2, 2, 3, 0};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(t[k].x, cell[2 * corner[k]]) << k;
        EXPECT_EQ(t[k].y, cell[2 * corner[k] + 1]) << k;
    }
}

TEST_F(TextTest, LineBreaksTabsAndBlanks)
{
    struct Case {
        const char* text;
        std::size_t index; // the character whose quad is checked
        float left, bottom;
    } cases[] = {
        {"A\nB", 2, -0.5f, -30.0f},     // a new line starts at x = 0, one line height down
        {"A\n\nB", 3, -0.5f, -60.0f},
        {"\tA", 1, 32 + 2 - 1, 0.0f},   // four spaces' advance, then offset and rounded shift
        {" A", 1, 8 + 2 - 1, 0.0f},
        {"A\rB", 2, 8 + 2 - 1, 0.0f},   // a carriage return alone moves nothing
    };
    for (const Case& c : cases) {
        // PrintToString writes tabs and line breaks as escapes, so a failure shows which case it
        // was.
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        SmartPtr<Text> text = MakeText(c.text);
        text->Render();
        // Control characters count in the index: in "A\nB" the break is character 1, so B's quad
        // is number 2.
        EXPECT_FLOAT_EQ(QuadLeft(*text, c.index), c.left);
        EXPECT_FLOAT_EQ(QuadBottom(*text, c.index), c.bottom);
    }

    // Six vertices per character, whatever the character; blanks are empty quads at the origin.
    const std::string mixed = std::string("a \t\r\nZ") + static_cast<char>(200) + static_cast<char>(31);
    SmartPtr<Text> text = MakeText(mixed);
    text->Render();
    // Eight characters, among them one above 127 and one below the space, give 48 vertices.
    EXPECT_EQ(text->GetMesh()->GetPositions().size(), 6 * mixed.size());
    EXPECT_EQ(text->GetMesh()->GetTextureCoordinates().size(), 6 * mixed.size());
    // Vertex 3 of the tab at index 2. In a drawn quad this is the corner opposite the first, so
    // zero here means that the quad has no size.
    SceneTest::ExpectNear(text->GetMesh()->GetPositions()[6 * 2 + 3], {0, 0, 0});
    // The part's last index is inclusive: 47 for 48 vertices.
    EXPECT_EQ(text->GetMesh()->GetPart(0).lastIndex, 6 * mixed.size() - 1);
}

TEST_F(TextTest, SubmitsItsMeshWithTheFontTexture)
{
    SmartPtr<Text> text = MakeText("Hi");
    // The alpha of 0 differs from the opacity set next, so the 0.8 expected in the item can only
    // come from the opacity; a product of the two would be 0.
    text->SetColor(Math::Color(0.2f, 0.4f, 0.6f, 0.0f));
    text->SetOpacity(0.8f);
    text->Render();
    std::vector<Engine::RenderItem> items = Submitted();
    ASSERT_EQ(items.size(), 1u);
    const Engine::RenderItem& item = items[0];
    EXPECT_EQ(item.mesh.Get(), text->GetMesh().Get());
    EXPECT_EQ(item.effect.Get(), text->GetEffect().Get());
    EXPECT_EQ(item.meshPart, 0);
    EXPECT_FALSE(item.overlay);
    EXPECT_EQ(item.colour.g, 0.4f);
    EXPECT_EQ(item.colour.a, 0.8f);
    // The text adds no transformation of its own, so the item carries the group's.
    SceneTest::ExpectMatrixNear(item.worldMatrix, Math::Matrix4x4::Translation(10, 20, -5));
    EXPECT_EQ(text->GetEffect()->GetParameter(1).Get(), font->GetTexture().Get());
    EXPECT_EQ(queue->GetBlendedItems().size(), 1u); // the glyph part is blended
}

TEST_F(TextTest, TextsThatShowNothingSubmitNothing)
{
    SmartPtr<Text> empty = MakeText("");
    SmartPtr<Text> hidden = MakeText("Hidden");
    hidden->SetVisible(false, false);
    // It has a font and characters, so the clamped flag alone keeps it out of the queue.
    SmartPtr<Text> clamped(CORE_NEW Text("Clamped", true));
    clamped->SetFont(font);
    group->AddChild(clamped);
    SmartPtr<Text> noFont(CORE_NEW Text("No font", false));
    group->AddChild(noFont);
    // These characters still fill the mesh with quads, but with nothing visible among them nothing
    // is submitted.
    SmartPtr<Text> blanks = MakeText(" \t\n\r ");
    for (Text* t : {empty.Get(), hidden.Get(), clamped.Get(), noFont.Get(), blanks.Get()})
        t->Render();
    EXPECT_TRUE(Submitted().empty());
}

TEST_F(TextTest, CulledOutsideTheViewUnlessOnTheHud)
{
    SmartPtr<Engine::Camera> camera(CORE_NEW Engine::Camera(45, 1, 10000));
    Place(Math::Matrix4x4::Translation(0, 0, 500))->AddChild(camera);
    // Far to the left of what the camera sees. Both texts below hang here, so only the HUD flag
    // makes a difference between them.
    SmartPtr<Engine::TransformationGroup> far = Place(Math::Matrix4x4::Translation(-5000, 0, 0));
    SmartPtr<Text> outside(CORE_NEW Text("Far", false));
    outside->SetFont(font);
    far->AddChild(outside);
    SmartPtr<Text> hud(CORE_NEW Text("Hud", false));
    hud->SetFont(font);
    hud->SetHUDObject(true);
    far->AddChild(hud);
    MakeText("Near");
    SmartPtr<Engine::Viewport> viewport(CORE_NEW Engine::Viewport(0, 0, 400, 300));
    scene->UpdateScene(0);
    // Only the draws made by RenderViewport may be counted.
    renderer->ClearLog();
    scene->RenderViewport(camera, viewport);
    int texts = 0;
    for (const SceneTest::DrawCall& d : renderer->draws)
        texts += d.texture == font->GetTexture().Get();
    // "Near" lies in the view and "Hud" is exempt from culling; "Far" is left out.
    EXPECT_EQ(texts, 2);
}

TEST_F(TextTest, SavedAndLoadedWithAFontOfItsOwn)
{
    SmartPtr<Text> text = MakeText("Score: 10");
    text->SetColor(Math::Color(1, 0.5f, 0.25f, 1));
    text->SetOpacity(0.75f);
    // The text is saved on its own, without the group it was made in.
    group->RemoveChild(text.Get());
    text->SetParent(nullptr);

    Core::MemoryFile out;
    out.WriteObject(text.Get());
    Core::MemoryFile in(out.GetData(), out.GetSize());
    SmartPtr<Text> loaded(in.ReadObjectAs<Text>());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetText(), "Score: 10");
    EXPECT_EQ(loaded->GetColor().g, 0.5f);
    EXPECT_EQ(loaded->GetOpacity(), 0.75f);
    ASSERT_TRUE(loaded->GetFont());
    // Loading makes a new font object from the same path; the cell size below shows that its data
    // was read as well.
    EXPECT_NE(loaded->GetFont().Get(), font.Get());
    EXPECT_EQ(loaded->GetFont()->GetPath(), font->GetPath());
    EXPECT_EQ(loaded->GetFont()->GetCellSize(), 32);
    EXPECT_FALSE(loaded->IsClampedEffect());
    EXPECT_TRUE(loaded->GetEffect());

    // The copy shares font and effect and has a mesh of its own.
    SmartPtr<Text> copy(static_cast<Text*>(text->Clone()));
    EXPECT_EQ(copy->GetFont().Get(), font.Get());
    EXPECT_EQ(copy->GetEffect().Get(), text->GetEffect().Get());
    // With a shared mesh, laying out one text would overwrite the other's quads.
    EXPECT_NE(copy->GetMesh().Get(), text->GetMesh().Get());

    // The class factory's text is empty and draws nothing.
    SmartPtr<Core::Object> created(Core::ClassFactory::CreateObject("Engine::Text"));
    ASSERT_TRUE(dynamic_cast<Text*>(created.Get()));
}
