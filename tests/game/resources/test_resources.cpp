/*
 * Loads sprite sheets, fonts and particle paths from the source tree and checks their sizes,
 * glyphs and shapes against tables kept here. The sheet table feeds two tests, one decoding each
 * image and one comparing the names with the folder, so a sheet added or removed on disk needs its
 * row changed too. Fonts and collision files get the same exact folder comparison through a sorted
 * listing. The tests need no window setup of their own and don't depend on each other's order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/Core_File.h"
#include "core/Core_String.h"
#include "core/PAL_FileSystem.h"
#include "core/math/Math_Point2D.h"
#include "particles/Plaxen_CompositeBezierCurve.h"
#include "particles/Plaxen_PolylinePath.h"
#include "render/Renderer_Surface.h"
#include "scene/Engine_BitmapFont.h"

// The game's shipped resources, read from the source tree by the engine's own loaders, the way
// the game asks for them.
namespace {

const std::string Root = ENGINE_SOURCE_DIR;

// The argument has to start with its own separator, since the two strings are joined as they are.
Core::String GamePath(const std::string& below) { return Core::String(Root) + below; }

// The image must measure cellWidth * columns by cellHeight * rows. BG.png, with 1024x768 cells in
// 2 columns and 2 rows, has to be 2048x1536; its 3 frames leave the fourth cell empty.
struct Sheet {
    const char* file;
    int cellWidth, cellHeight; // the collision box of the sprites that show it
    int columns, rows, frames;
};

// Every sprite sheet the levels name, cut as the level content cuts it.
const Sheet Sheets[] = {
    {"HUDAREA.png", 1024, 50, 1, 1, 1},
    {"ITEM1.png", 36, 38, 1, 1, 1},
    {"ITEM2.png", 30, 44, 1, 1, 1},
    {"Blast.png", 24, 24, 1, 1, 1},
    {"Animation0.png", 36, 36, 1, 1, 1},
    {"Animation2.png", 36, 36, 1, 1, 1},
    {"Animation3.png", 36, 36, 1, 1, 1},
    {"WhiteBackLay.png", 1024, 768, 1, 1, 1},
    {"BG.png", 1024, 768, 2, 2, 3},
    {"Spikes.png", 1024, 718, 1, 1, 1},
    {"SpecialArea.png", 480, 700, 1, 1, 1},
    {"BlastRadius.png", 44, 44, 1, 1, 1},
    {"Animation9.png", 38, 38, 1, 1, 1},
    {"Animation10.png", 38, 38, 1, 1, 1},
    {"Animation11.png", 38, 38, 1, 1, 1},
    {"Animation12.png", 38, 38, 1, 1, 1},
    {"Animation13.png", 54, 54, 1, 1, 1},
    {"Animation14.png", 38, 38, 1, 1, 1},
    {"body1.png", 24, 24, 2, 1, 2},
    {"body2.png", 24, 24, 2, 1, 2},
    {"port1.png", 24, 24, 1, 1, 1},
    {"port2.png", 24, 24, 1, 1, 1},
    {"PORTALSPRITE.png", 54, 54, 1, 1, 1},
    {"Player1.png", 24, 24, 1, 1, 1},
    {"Player2.png", 24, 24, 1, 1, 1},
    {"RESTARTAREA.png", 390, 66, 1, 1, 1},
    {"PAUSEAREA.png", 318, 384, 1, 1, 1},
    {"MENUB.png", 800, 600, 1, 1, 1},
    {"singlePlayerBox.png", 132, 54, 1, 1, 1},
    {"ARROW.png", 70, 42, 1, 1, 1},
    {"Animation15.png", 530, 68, 1, 1, 1},
    {"Cursor.png", 32, 32, 1, 1, 1},
    {"BACKGROUND.png", 800, 600, 2, 3, 6},
    {"LeftButton.png", 44, 44, 1, 1, 1},
    {"RightButton.png", 44, 44, 1, 1, 1},
    {"LOGO.png", 500, 120, 1, 1, 1},
};

// Whether any pixel of the cell is visible. The surface holds the image bottom row first, as
// the textures do, so row r of the sheet starts r cell heights into it.
bool CellHasInk(const Renderer::Surface& surface, const Sheet& sheet, int column, int row)
{
    // Four bytes per pixel with alpha last, hence the * 4 + 3 below. Nothing here checks bounds,
    // so the caller must have confirmed the surface size first. For column 1, row 0 of body1.png
    // the scan covers x 24 to 47 and y 0 to 23.
    const uint8_t* pixels = surface.GetPixels();
    for (int y = row * sheet.cellHeight; y < (row + 1) * sheet.cellHeight; ++y)
        for (int x = column * sheet.cellWidth; x < (column + 1) * sheet.cellWidth; ++x)
            if (pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(surface.GetWidth()) + static_cast<std::size_t>(x)) * 4 + 3] != 0)
                return true;
    return false;
}

float Distance(const Math::Point2D& a, const Math::Point2D& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// All four limits are inclusive, and a NaN coordinate fails because its comparisons are false.
bool Inside(const Math::Point2D& p, float left, float right, float bottom, float top)
{
    return p.x >= left && p.x <= right && p.y >= bottom && p.y <= top;
}

// Returns sorted names, so comparisons don't depend on the order in which the file system lists
// them. Subfolders count as entries too, which the font check relies on.
std::vector<std::string> FilesIn(const std::string& below)
{
    std::vector<Core::String> names;
    PAL::ListDirectory(GamePath(below), names);
    std::vector<std::string> files;
    for (const Core::String& name : names)
        if (name != "." && name != "..")
            files.emplace_back(name);
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

TEST(GameResources, EverySpriteSheetDecodesAtItsSizeWithItsFramesWhereTheSpritesReadThem)
{
    for (const Sheet& sheet : Sheets) {
        SCOPED_TRACE(sheet.file);
        const Renderer::Surface surface(GamePath("\\Resources\\Animations\\") + sheet.file);
        // These two must be ASSERTs: a smaller image would make CellHasInk read past the pixel
        // buffer. A failure ends the whole test, leaving later sheets unchecked.
        ASSERT_EQ(surface.GetWidth(), sheet.cellWidth * sheet.columns);
        ASSERT_EQ(surface.GetHeight(), sheet.cellHeight * sheet.rows);
        // Frame i is column i mod columns of row i div columns; cells past the last frame are empty.
        for (int i = 0; i < sheet.columns * sheet.rows; ++i)
            EXPECT_EQ(CellHasInk(surface, sheet, i % sheet.columns, i / sheet.columns), i < sheet.frames) << "cell " << i;
    }
}

TEST(GameResources, TheAnimationsFolderHoldsExactlyTheNamedSheets)
{
    std::vector<std::string> named;
    for (const Sheet& sheet : Sheets)
        named.emplace_back(sheet.file);
    std::sort(named.begin(), named.end());
    // Equality works both ways: a stray file, a missing file or a name entered twice in the table
    // fails.
    EXPECT_EQ(FilesIn("\\Resources\\Animations"), named);
}

TEST(GameResources, EveryFontLoadsWithItsGlyphsAndItsTextsFitTheirPlaces)
{
    struct Font {
        const char* name;
        int cellSize;
    };
    const Font fonts[] = {{"DefaultFont", 44}, {"MenuFonts", 32}, {"ScoreFont", 24},
                          {"timerfont2", 36}, {"CreditsFont", 24}, {"Creditsfont2", 20}};
    std::vector<std::string> names;
    for (const Font& f : fonts) {
        SCOPED_TRACE(f.name);
        names.emplace_back(f.name);
        // Folder and font share one name, as in Fonts\MenuFonts\MenuFonts.
        const std::string path = Root + "\\Resources\\Fonts\\" + f.name + "\\" + f.name;
        Engine::BitmapFont font(path);
        ASSERT_EQ(font.GetCellSize(), f.cellSize);
        // Stops here on a null texture, which the next checks dereference.
        ASSERT_TRUE(font.GetTexture());
        // A square sheet with room for ten rows of ten cells.
        EXPECT_EQ(font.GetTexture()->GetWidth(), font.GetTexture()->GetHeight());
        // For DefaultFont, with cells of 44, the sheet must be at least 440 wide.
        EXPECT_GE(font.GetTexture()->GetWidth(), 10 * f.cellSize);
        EXPECT_GT(font.GetLineHeight(), 0);
        EXPECT_LE(font.GetLineHeight(), f.cellSize);
        // Covers the 94 visible ASCII characters, 33 to 126. Space is left out because it needs no
        // inked box.
        for (int c = '!'; c <= '~'; ++c) {
            Engine::BitmapFont::Glyph g;
            font.GetGlyph(c, g);
            EXPECT_GT(g.advance, 0) << static_cast<char>(c);
            EXPECT_GT(g.width * g.height, 0) << static_cast<char>(c);
        }
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(FilesIn("\\Resources\\Fonts"), names);

    // The widest texts against the room their layout gives them.
    struct Fit {
        const char* font;
        const char* text;
        float maxWidth;
    };
    // Limits are in the units MeasureString returns; a product such as 1.6f * 132 gives 211.2.
    const Fit fits[] = {
        {"MenuFonts", "PLAYER VS PLAYER", 1.6f * 132},                      // on its box
        {"MenuFonts", "PRESS/CLICK BACK TO GO BACK TO MAIN MENU", 4.4f * 132},
        {"MenuFonts", "Press M to return to main menu", 380},              // on the round-over panel
        {"MenuFonts", "Trap your opponent before you run out of space", 800}, // the menu's view
        {"ScoreFont", "Player1 score : 1000", 220},                        // left of the item legend
        {"timerfont2", "TIME : 120", 200},
        {"CreditsFont", "Back", 0.7f * 132},
        {"DefaultFont", "Now Let's go to collect three items! ", 500 - 78},      // inside the field
        {"DefaultFont", "3 - Blasting the trails in front of player", 500 + 105},
    };
    for (const Fit& fit : fits) {
        Engine::BitmapFont font(Root + "\\Resources\\Fonts\\" + fit.font + "\\" + fit.font);
        float width = 0, height = 0;
        font.MeasureString(fit.text, width, height);
        // A text that measured as zero would pass the upper limit, so it is ruled out separately.
        EXPECT_GT(width, 0) << fit.text;
        EXPECT_LE(width, fit.maxWidth) << fit.text;
    }
}

TEST(GameResources, EveryLayerHasACollisionFileAndEveryPathItsPlace)
{
    // Twelve names, level0_layer0.txt to level3_layer2.txt.
    std::vector<std::string> expected;
    for (int level = 0; level < 4; ++level)
        for (int layer = 0; layer < 3; ++layer)
            expected.push_back("level" + std::to_string(level) + "_layer" + std::to_string(layer) + ".txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn("\\Resources\\Layers Collisions"), expected);

    // The score particles circle the score texts inside the HUD bar (window pixels from the
    // centre); the win faces are closed strokes inside the play field.
    for (const char* name : {"p1ScoreParticleClass_newPath", "p2ScoreParticleClass_newPath"}) {
        SCOPED_TRACE(name);
        const Plaxen::PolylinePath path(Root + "\\Resources\\Paths\\" + name);
        // Checked before front() and back(), which are undefined on an empty list.
        ASSERT_GT(path.GetLength(), 0.0f);
        const Math::Point2D start = path.GetSegments().front().a;
        // The path is closed when its last segment ends within 0.001 of where the first begins.
        EXPECT_NEAR(Distance(start, path.GetSegments().back().b), 0.0f, 1e-3f);
        for (const auto& segment : path.GetSegments()) {
            // Testing both ends is enough: the box is convex, so a straight segment between two
            // inside points stays inside.
            EXPECT_TRUE(Inside(segment.a, -512, 512, 335, 385)) << segment.a.x << ", " << segment.a.y;
            EXPECT_TRUE(Inside(segment.b, -512, 512, 335, 385)) << segment.b.x << ", " << segment.b.y;
        }
    }
    for (const char* name : {"ParticleSystem_Face_newPath", "ParticleSystem_L_eye_newPath",
                             "ParticleSystem_R_eye_newPath", "ParticleSystem_Mouth_newPath"}) {
        SCOPED_TRACE(name);
        const Plaxen::CompositeBezierCurve curve(Root + "\\Resources\\Paths\\" + name);
        ASSERT_GT(curve.GetLength(), 0.0f);
        EXPECT_NEAR(Distance(curve.GetPoint(0.0f), curve.GetPoint(1.0f)), 0.0f, 1e-3f);
        // Samples 101 points, both ends included. A curve has no corner points to test as the
        // polylines do, so a bulge between two samples would go unnoticed.
        for (int i = 0; i <= 100; ++i) {
            // The cast keeps this from being an integer division, which would give 0 for every i
            // below 100.
            const Math::Point2D p = curve.GetPoint(static_cast<float>(i) / 100.0f);
            EXPECT_TRUE(Inside(p, -500, 500, -375, 325)) << p.x << ", " << p.y;
        }
    }
}
