// Input recorded frame by frame and replayed on top of the saved starting state.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "SavedGameSupport.h"
#include "support/InputInjection.h"

using namespace ObjectsTest;

namespace {

using Positions = std::map<std::string, Math::Vector2D>;

// One key event: down is true for a press and false for a release.
struct Key {
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    bool down;
};

class ReplayTest : public GameFixture {
protected:
    void SetUp() override
    {
        // Keys left down by an earlier test would otherwise steer the mover here.
        test::ClearInput();
        StartGame([this](uint32_t index) { return BuildFullLevel(*game, index); }, 2);
        for (int i = 0; i < 3; ++i)
            game->Frame();
    }
    void TearDown() override
    {
        test::ClearInput();
        GameFixture::TearDown();
    }

    // Every named object's position after a frame.
    Positions Snapshot() const
    {
        // Names serve as keys because loading a save makes new objects, so pointers from before
        // would not match. Objects without a name are left out, and of several with one name the
        // last one stays.
        Positions out;
        std::list<Plaxen::GameObject*> objects;
        Level()->GetGameObjects(objects);
        for (Plaxen::GameObject* object : objects)
            if (!object->GetName().empty())
                out[object->GetName()] = object->GetPosition();
        return out;
    }

    // Events are queued and pumped before the frame runs, so that frame already sees them. A key
    // stays down until its release is sent, which is why empty entries in the script still move
    // the mover.
    void FrameWith(const std::vector<Key>& keys)
    {
        for (const Key& key : keys)
            test::PushKey(key.scancode, key.keycode, key.down);
        test::Pump();
        game->Frame();
    }

    // Right held for three frames, then up with right, then nothing, then left.
    const std::vector<std::vector<Key>> script = {
        {{SDL_SCANCODE_RIGHT, SDLK_RIGHT, true}},
        {},
        {},
        {{SDL_SCANCODE_UP, SDLK_UP, true}},
        {{SDL_SCANCODE_RIGHT, SDLK_RIGHT, false}},
        {{SDL_SCANCODE_UP, SDLK_UP, false}},
        {},
        {{SDL_SCANCODE_LEFT, SDLK_LEFT, true}},
        {},
        {{SDL_SCANCODE_LEFT, SDLK_LEFT, false}},
    };

    // Records the script under "run"; the positions after each recorded frame.
    std::vector<Positions> Record()
    {
        game->ReplayRecordingStart(Core::String("run"));
        std::vector<Positions> recorded;
        for (const auto& keys : script) {
            FrameWith(keys);
            recorded.push_back(Snapshot());
        }
        game->ReplayRecordingStop();
        // One more frame runs after the stop, before callers look for the files. Its positions are
        // not in the returned list.
        game->Frame();
        return recorded;
    }
};

TEST_F(ReplayTest, ReplayGivesTheRecordedPositionsEveryFrame)
{
    const std::vector<Positions> recorded = Record();
    ASSERT_TRUE(std::filesystem::exists(folder / "Saves/run_gameSaved"));
    ASSERT_TRUE(std::filesystem::exists(folder / "Saves/run_replayData"));
    // Without real movement, a replay that ignored the keys would pass as well.
    ASSERT_GT(recorded.back().at("mover").y, 0.0f) << "the keys moved the mover";
    ASSERT_NE(recorded[2].at("mover"), recorded[0].at("mover"));
    const Positions beforeReplay = Snapshot();

    // The last recorded frame is left out of the file.
    game->ReplayStart(Core::String("run"));
    // Ten frames are recorded, so nine are compared, i = 0 to 8.
    for (std::size_t i = 0; i + 1 < recorded.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        game->Frame();
        // Playback may already have ended in the last compared frame (i = 8, where i + 2 is 10),
        // but not earlier.
        ASSERT_TRUE(game->IsPlayingReplay() || i + 2 == recorded.size());
        const Positions replayed = Snapshot();
        for (const auto& [name, position] : recorded[i]) {
            // Stops the test here, as at() below would throw for a missing name.
            ASSERT_TRUE(replayed.count(name)) << name;
            // Compared exactly, without tolerance: a small drift in one frame would grow over a
            // longer replay.
            EXPECT_EQ(replayed.at(name), position) << name;
        }
    }
    EXPECT_FALSE(game->IsPlayingReplay());
    // The game from before the replay comes back at the next frame (the walker walks on in it).
    game->Frame();
    EXPECT_EQ(Snapshot().at("mover"), beforeReplay.at("mover"));
}

TEST_F(ReplayTest, TheAbortKeyRestoresTheGameFromBeforeTheReplay)
{
    Record();
    const Math::Vector2D before = Snapshot().at("mover");
    game->ReplayStart(Core::String("run"));
    game->Frame();
    game->Frame();
    // The abort only proves something while the replay is still running.
    ASSERT_TRUE(game->IsPlayingReplay());
    FrameWith({{SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true}});
    EXPECT_FALSE(game->IsPlayingReplay());
    // The release lifts the key again, and by the end of this frame the game from before the
    // replay is back.
    FrameWith({{SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false}});
    EXPECT_EQ(Snapshot().at("mover"), before);
}

TEST_F(ReplayTest, ShortRecordingsWriteACountOfZero)
{
    // With one frame, the count is zero too, since the last recorded frame is left out of the
    // file.
    for (int frames : {0, 1}) {
        SCOPED_TRACE(frames);
        game->ReplayRecordingStart(Core::String("short"));
        if (frames == 0) {
            game->ReplayRecordingStop(); // stopped before the starting save was even written
        } else {
            game->Frame();
            game->ReplayRecordingStop();
        }
        game->Frame();
        std::ifstream in(folder / "Saves/short_replayData", std::ios::binary);
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The file holds the four-byte count and nothing after it.
        EXPECT_EQ(bytes, (std::vector<unsigned char>{0, 0, 0, 0}));
    }
}

TEST_F(ReplayTest, AReplayWithoutFramesStopsBeforeReadingOne)
{
    // The replay needs a starting state it can load. The save is only a request, so a frame has to
    // pass before the file is there.
    game->Save(Core::String("empty_gameSaved"));
    game->Frame();
    // The length is given because the text consists of zero bytes. The temporary stream closes at
    // the end of the statement, so the file is complete before the replay starts.
    std::ofstream(folder / "Saves/empty_replayData", std::ios::binary).write("\0\0\0\0", 4);
    game->ReplayStart(Core::String("empty"));
    game->Frame();
    EXPECT_FALSE(game->IsPlayingReplay());
    EXPECT_TRUE(game->GetReplayFrames().empty());
    game->Frame();
    EXPECT_NE(Level(), nullptr);
}

TEST_F(ReplayTest, DamagedReplayDataKeepsTheFramesBeforeTheDamage)
{
    game->Save(Core::String("bad_gameSaved"));
    game->Frame();
    // Three frames: a good one, one whose key and state lists differ, a good one.
    std::vector<uint8_t> bytes;
    auto u32 = [&](uint32_t v) { TestImages::PutU32(bytes, v); };
    // Appends one well-formed frame: a key list and a state list of one entry each, with five
    // bytes per state, then two empty lists and the frame time as raw float bytes.
    auto goodFrame = [&]() {
        bytes.push_back(1);
        u32(1);
        bytes.push_back(Input::GetVirtualKey(Input::KeyRight));
        u32(1);
        bytes.insert(bytes.end(), {1, 1, 1, 1, 0});
        bytes.push_back(0);
        u32(0);
        u32(0);
        const float dt = 0.02f;
        const auto* p = reinterpret_cast<const uint8_t*>(&dt);
        bytes.insert(bytes.end(), p, p + 4);
    };
    u32(3);
    goodFrame();
    bytes.push_back(1);
    // Two keys, but only one state follows below: this is the mismatch that has to be noticed.
    u32(2);
    bytes.insert(bytes.end(), {1, 2});
    u32(1);
    bytes.insert(bytes.end(), {1, 1, 1, 1, 0});
    bytes.push_back(0);
    u32(0);
    u32(0);
    // Fills the four bytes of the frame time, so the lists are all that is wrong with this frame.
    u32(0);
    // A good frame after the bad one shows that reading stops there: skipping the bad frame would
    // give 2 frames, not 1.
    goodFrame();
    TestImages::WriteBytes(folder / "Saves/bad_replayData", bytes);

    game->ReplayStart(Core::String("bad"));
    game->Frame();
    EXPECT_EQ(game->GetReplayFrames().size(), 1u);
}

TEST_F(ReplayTest, AMissingReplayPlaysNothing)
{
    // Loading would put a new level in place, so an unchanged pointer shows that none took place.
    Plaxen::Level* level = Level();
    game->ReplayStart(Core::String("nothing"));
    game->Frame();
    EXPECT_FALSE(game->IsPlayingReplay());
    EXPECT_EQ(Level(), level) << "the starting save is missing as well: nothing is loaded";
}

} // namespace
