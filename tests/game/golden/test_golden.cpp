// Golden images: the real game renders fixed scenes (the four levels, a full play board with
// trails, portals, items and particles, the pause panel and the tutorial), each frame is read
// back before presentation and compared with a reference image taken from the code before the
// frame-speed work (tests/game/golden/reference/*.png).
//
// Frozen scenes: the engine's random generator is fixed (Math::FixRandomSeed, so the game's own
// seeding from the clock seeds the same number), every frame runs with a time step of exactly a
// 60th of a second (Plaxen::Game::SetFixedFrameTime), and the mouse rests at one window point.
//
// Comparison: every channel of every pixel within 1 of the reference (Tolerance). The renderer
// may draw the same triangles through another path (several sprites in one draw call, vertices
// transformed on the CPU instead of by GL), which can move a texture coordinate by a rounding
// step and so a filtered texel by one unit; nothing more is allowed. The number of pixels that
// differ at all is printed.
//
// References: tools/golden/make_references.sh renders them with GOLDEN_WRITE=<folder> set; that
// variable makes this test write its frames there instead of comparing. When a change means a
// picture legitimately changes, regenerate with that script and commit the new images with it.
// On a mismatch the frame and a difference image go to GOLDEN_OUT (default: the working folder).
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/math/Math_Utilities.h"
#include "game/MyGame_Globals.h"
#include "game/MyGame_player1.h"
#include "game/MyGame_player2.h"
#include "tests/game/GameTestSupport.h"
#include "tests/game/PlayBoard.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

namespace {

constexpr int Tolerance = 1;
constexpr unsigned Seed = 12345;
constexpr float FrameTime = 1.0f / 60.0f;
constexpr int Width = 1024;
constexpr int Height = 768;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // top row first
};

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool WritePng(const std::string& path, const Image& image)
{
    return stbi_write_png(path.c_str(), image.width, image.height, 3, image.rgb.data(), image.width * 3) != 0;
}

bool ReadPng(const std::string& path, Image& image)
{
    int channels = 0;
    stbi_uc* data = stbi_load(path.c_str(), &image.width, &image.height, &channels, 3);
    if (!data)
        return false;
    image.rgb.assign(data, data + static_cast<std::size_t>(image.width) * image.height * 3);
    stbi_image_free(data);
    return true;
}

class Golden : public GameTest::GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        ResetGlobals();
        Math::FixRandomSeed(true, Seed);
    }

    void TearDown() override
    {
        GameFixture::TearDown();
        Math::FixRandomSeed(false);
        ResetGlobals();
    }

    // The game on a level, frozen as the file's comment says, with its first frames run.
    void Start(uint32_t level)
    {
        Engine::DisplaySettings settings(Width, Height);
        settings.verticalSync = false;
        game = CORE_NEW MyGame(CORE_NEW MyLevelFactory(), settings, level);
        game->SetFrameRateLimited(false);
        game->SetFixedFrameTime(FrameTime);
        // The pointer rests in the window's top right corner.
        SDL_Window* window = game->GetWindow()->GetHandle();
        SDL_WarpMouseInWindow(window, Width - 40, 40);
        test::PushMotion(SDL_GetWindowID(window), Width - 40, 40);
        Frame(2);
    }

    // One more frame, read back before it is presented, then compared or written.
    void Capture(const std::string& name)
    {
        ASSERT_FALSE(quit);
        ASSERT_TRUE(PAL::PumpMessages());
        game->BeginFrame();
        game->Update();
        std::vector<uint8_t> pixels;
        Renderer::IRenderer* renderer = game->GetRenderer();
        renderer->ReadFrameBuffer(pixels);
        game->EndFrame();

        Renderer::DisplayDescription display = renderer->GetDisplayDescription();
        Image frame;
        frame.width = display.width;
        frame.height = display.height;
        ASSERT_EQ(frame.width, Width);
        ASSERT_EQ(frame.height, Height);
        // Rows come bottom first, padded to the pack alignment (4: a 3,072-byte row needs none).
        const std::size_t row = static_cast<std::size_t>(frame.width) * 3;
        ASSERT_GE(pixels.size(), row * frame.height);
        frame.rgb.resize(row * frame.height);
        for (int y = 0; y < frame.height; ++y)
            std::copy_n(pixels.data() + row * (frame.height - 1 - y), row, frame.rgb.data() + row * y);

        const std::string writeTo = Env("GOLDEN_WRITE");
        if (!writeTo.empty()) {
            ASSERT_TRUE(WritePng(writeTo + "/" + name + ".png", frame)) << writeTo;
            std::printf("golden: wrote %s/%s.png\n", writeTo.c_str(), name.c_str());
            return;
        }
        Image reference;
        const std::string referencePath = std::string(ENGINE_SOURCE_DIR) + "/tests/game/golden/reference/" + name + ".png";
        ASSERT_TRUE(ReadPng(referencePath, reference)) << "missing reference " << referencePath;
        ASSERT_EQ(reference.width, frame.width);
        ASSERT_EQ(reference.height, frame.height);

        long differing = 0;
        long beyond = 0;
        int largest = 0;
        Image difference = frame;
        for (std::size_t i = 0; i < frame.rgb.size(); i += 3) {
            int worst = 0;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(frame.rgb[i + c]) - int(reference.rgb[i + c])));
            differing += worst > 0;
            beyond += worst > Tolerance;
            largest = std::max(largest, worst);
            const uint8_t shown = worst == 0 ? 0 : worst <= Tolerance ? 96 : 255;
            difference.rgb[i] = shown;
            difference.rgb[i + 1] = worst <= Tolerance ? shown : 0;
            difference.rgb[i + 2] = worst <= Tolerance ? shown : 0;
        }
        std::printf("golden: %s: %ld pixels differ, %ld beyond %d, largest difference %d\n", name.c_str(), differing,
                    beyond, Tolerance, largest);
        if (beyond > 0) {
            std::string out = Env("GOLDEN_OUT");
            if (out.empty())
                out = ".";
            WritePng(out + "/" + name + ".actual.png", frame);
            WritePng(out + "/" + name + ".difference.png", difference);
        }
        EXPECT_EQ(beyond, 0) << name << ": " << beyond << " pixels differ by more than " << Tolerance
                             << " (largest " << largest << "); the frame and a difference image are in GOLDEN_OUT";
    }
};

TEST_F(Golden, Menu)
{
    Start(GameTest::MenuLevel);
    Frame(40);
    Capture("menu");
}

TEST_F(Golden, Settings)
{
    Start(GameTest::SettingsLevel);
    Frame(40);
    Capture("settings");
}

TEST_F(Golden, Credits)
{
    Start(GameTest::CreditsLevel);
    Frame(40);
    Capture("credits");
}

// The play level as a match starts, the pause panel over it, and its full board.
TEST_F(Golden, PlayBoardAndPause)
{
    Start(GameTest::PlayLevel);
    // The heads lay their first pieces, the particles and the clock run.
    Frame(40);
    Capture("play");

    // The pause panel over the running round, then back to the round.
    Tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    ASSERT_TRUE(GamePaused);
    Frame(10);
    Capture("pause");
    Tap(SDL_SCANCODE_RETURN, SDLK_RETURN);
    ASSERT_FALSE(GamePaused);

    // The heads stop where they are, the board fills around them; items, portals and particles
    // go on.
    Player1Direction = Heads::Frozen;
    Find<player2>("head2")->direction = Heads::Frozen;
    Frame(200);
    ASSERT_EQ(PlayBoard::Fill(), 1100);
    Frame(20);
    Capture("board");
}

TEST_F(Golden, Tutorial)
{
    Start(GameTest::PlayLevel);
    GetMyGame()->gameMode = 2;
    game->RestartLevel();
    Frame(40);
    Capture("tutorial");
}

} // namespace
