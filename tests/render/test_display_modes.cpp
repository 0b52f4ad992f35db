// Display-mode tables, the best-mode choice, the mode dump and the extension-name lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/PAL_FileSystem.h"
#include "render/Renderer_AdapterInformation.h"
#include "render/Renderer_Diagnostics.h"

using namespace Renderer;

namespace Renderer {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DisplayMode. A failed comparison then prints "1024x768 32 bits 75 Hz" instead of raw bytes.
void PrintTo(const DisplayMode& m, std::ostream* os)
{
    *os << m.width << "x" << m.height << " " << m.colorBits << " bits " << m.refreshRate << " Hz";
}
} // namespace Renderer

namespace {

// With diagnostics on, filling the table also writes DisplayModes.txt, so the dump test below
// needs no more than this call.
DisplayModes Offer(const std::vector<DisplayMode>& modes)
{
    DisplayModes table;
    table.SetModes(modes);
    return table;
}

// A missing file reads as an empty string, so a comparison with expected text fails without a
// separate check.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Diagnostics on, writing into a fresh folder for the length of a test.
class DiagnosticsFolder {
public:
    DiagnosticsFolder()
    {
        char pattern[] = "/tmp/render_diagnosticsXXXXXX";
        m_folder = mkdtemp(pattern);
        // Both settings are process-wide. The directory is set before the flag goes up, so no
        // diagnostic file lands in the earlier directory.
        PAL::SetApplicationDirectory(m_folder.c_str());
        DiagnosticsEnabled = true;
    }
    ~DiagnosticsFolder()
    {
        DiagnosticsEnabled = false;
        PAL::SetApplicationDirectory("");
        // std::remove deletes a folder only when it is empty, so every file a test may produce has
        // to be named here. For names that were not written the call just fails, which does no
        // harm.
        for (const char* name : {"/DisplayModes.txt", "/OpenGL Information.txt", "/OpenGLErrors.txt"})
            std::remove((m_folder + name).c_str());
        std::remove(m_folder.c_str());
    }
    std::string Path(const char* name) const { return m_folder + "/" + name; }

private:
    std::string m_folder;
};

} // namespace

struct BestModeCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    std::vector<DisplayMode> offered;
    DisplayMode wanted;
    DisplayMode expected;
};

class BestMode : public ::testing::TestWithParam<BestModeCase> {};

TEST_P(BestMode, Chooses)
{
    const BestModeCase& c = GetParam();
    EXPECT_EQ(Offer(c.offered).FindBestMode(c.wanted), c.expected);
}

// Each case lists its name, the offered modes, the wanted mode and the expected one. Depth is
// settled first; each value is the smallest not below the wanted one, or else the largest there
// is. In WithinChosenDepth, depth 32 leaves only 800 x 600 at 60 Hz, although the 16-bit mode has
// the wanted size and rate.
INSTANTIATE_TEST_SUITE_P(
    Examples, BestMode,
    ::testing::Values(
        // None at least 85 Hz: the largest rate.
        BestModeCase{"RefreshFallsToLargest", {{1024, 768, 32, 60}, {1024, 768, 32, 75}}, {1024, 768, 32, 85},
                     {1024, 768, 32, 75}},
        BestModeCase{"RefreshSmallestAtLeastWanted",
                     {{1024, 768, 32, 60}, {1024, 768, 32, 75}, {1024, 768, 32, 100}},
                     {1024, 768, 32, 70},
                     {1024, 768, 32, 75}},
        BestModeCase{"DepthSmallestAtLeastWanted", {{800, 600, 32, 60}}, {800, 600, 16, 60}, {800, 600, 32, 60}},
        BestModeCase{"DepthFallsToLargest",
                     {{800, 600, 16, 60}, {800, 600, 32, 60}},
                     {800, 600, 64, 60},
                     {800, 600, 32, 60}},
        // Width before height: 1024 x 600 is the first not below 1000 x 700.
        BestModeCase{"ResolutionWidthFirst",
                     {{800, 600, 32, 60}, {1024, 600, 32, 60}, {1024, 768, 32, 60}},
                     {1000, 700, 32, 60},
                     {1024, 600, 32, 60}},
        BestModeCase{"ResolutionExactWins",
                     {{1024, 600, 32, 60}, {1024, 768, 32, 60}, {1280, 1024, 32, 60}},
                     {1024, 768, 32, 60},
                     {1024, 768, 32, 60}},
        BestModeCase{"ResolutionFallsToLargest",
                     {{640, 480, 32, 60}, {800, 600, 32, 60}},
                     {1920, 1080, 32, 60},
                     {800, 600, 32, 60}},
        // Resolutions and rates are looked for within the chosen depth only.
        BestModeCase{"WithinChosenDepth",
                     {{1024, 768, 16, 85}, {800, 600, 32, 60}},
                     {1024, 768, 32, 85},
                     {800, 600, 32, 60}},
        // Nothing offered: the wanted mode itself, which no display then accepts.
        BestModeCase{"EmptyListGivesWanted", {}, {1024, 768, 32, 85}, {1024, 768, 32, 85}}),
    [](const ::testing::TestParamInfo<BestModeCase>& info) { return info.param.name; });

TEST(DisplayModeTable, KeysAscendAndDuplicatesMerge)
{
    // Rates and depths are given out of order and one mode twice, so sorting and merging both have
    // to happen.
    DisplayModes table = Offer({{1024, 768, 32, 75}, {800, 600, 32, 60}, {1024, 768, 32, 60}, {1024, 768, 32, 60},
                                {1024, 600, 16, 60}});
    EXPECT_EQ(table.GetColorDepths(), (std::vector<int32_t>{16, 32}));
    std::vector<Resolution> resolutions = table.GetResolutions(32);
    // 1024 x 600 exists only at 16 bits and must not show up among the 32-bit sizes.
    ASSERT_EQ(resolutions.size(), 2u);
    EXPECT_EQ(resolutions[0].width, 800);
    EXPECT_EQ(resolutions[1].width, 1024);
    EXPECT_EQ(table.GetRefreshRates(32, {1024, 768}), (std::vector<int32_t>{60, 75}));
    // A depth that was not offered gives an empty list, not an error.
    EXPECT_TRUE(table.GetRefreshRates(24, {1024, 768}).empty());
    EXPECT_EQ(table.GetModes().size(), 5u); // the list keeps enumeration order and duplicates
}

TEST(DisplayModeTable, DumpOnlyWithDiagnostics)
{
    {
        // The inner scope ends the folder's life, and with it the diagnostics flag, before the
        // quiet half below.
        DiagnosticsFolder folder;
        Offer({{800, 600, 32, 75}, {800, 600, 32, 60}, {640, 480, 16, 60}});
        // 60 comes before 75 although offered after it. Each rate is followed by a blank, so the
        // blank at the line ends belongs to the format.
        EXPECT_EQ(ReadFile(folder.Path("DisplayModes.txt")),
                  "Color Bits    Resolution    Refresh Rates\n"
                  "==========    ==========    =============\n"
                  "16\n"
                  "              640 X  480    60 \n"
                  "32\n"
                  "              800 X  600    60 75 \n");
    }
    char pattern[] = "/tmp/render_quietXXXXXX";
    std::string folder = mkdtemp(pattern);
    PAL::SetApplicationDirectory(folder.c_str());
    Offer({{800, 600, 32, 60}});
    PAL::SetApplicationDirectory("");
    EXPECT_FALSE(std::ifstream(folder + "/DisplayModes.txt").good());
    std::remove(folder.c_str());
}

TEST(ExtensionList, CutAtEveryBlank)
{
    // The old entry must be gone afterwards: the split replaces the list and does not append to
    // it.
    std::vector<Core::String> list{"stale"};
    SplitExtensionString("GL_A GL_B  GL_C ", list);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], "GL_A");
    EXPECT_EQ(list[1], "GL_B");
    EXPECT_EQ(list[2], ""); // two blanks in a row
    EXPECT_EQ(list[3], "GL_C"); // no entry after the trailing blank
    EXPECT_TRUE(ContainsName(list, "GL_B"));
    EXPECT_FALSE(ContainsName(list, "gl_b"));

    // A null string counts as an empty list and still clears the old entries.
    SplitExtensionString(nullptr, list);
    EXPECT_TRUE(list.empty());

    std::string longName(300, 'x');
    SplitExtensionString(longName.c_str(), list);
    ASSERT_EQ(list.size(), 1u);
    // Names are cut to 255 characters; the 300 given here lose their last 45.
    EXPECT_EQ(list[0].size(), 255u);
}
