#pragma once
// A running game over levels built by a test, in a private program folder that holds a sprite
// sheet, the repository's fonts and the "Saves" folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "collision/Collision_DynamicObject.h"
#include "core/PAL_FileSystem.h"
#include "core/PAL_Window.h"
#include "framework/Plaxen_Game.h"
#include "framework/Plaxen_Level.h"
#include "render/TestImages.h"

namespace ObjectsTest {

// The program folder of a test: Resources\Animations\sheet.png (64 x 32, two cells of 32 x 32),
// the repository's fonts, and an empty Saves folder.
class ProgramFolder {
public:
    ProgramFolder()
    {
        namespace fs = std::filesystem;
        fs::create_directories(m_folder / "Resources/Animations");
        fs::create_directories(m_folder / "Resources/Layers Collisions");
        fs::create_directories(m_folder / "Saves");
        fs::create_directory_symlink(std::string(ENGINE_SOURCE_DIR) + "/Resources/Fonts", m_folder / "Resources/Fonts");
        TestImages::WritePng(m_folder / "Resources/Animations/sheet.png", 64, 32, TestImages::Solid(64, 32, {0, 0, 255, 255}));
        PAL::SetApplicationDirectory(m_folder.Path().c_str());
    }
    ~ProgramFolder() { PAL::SetApplicationDirectory(nullptr); }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    // Native path of a file below the folder.
    std::string operator/(const std::string& name) const { return m_folder / name; }
    // The program's own path of the sheet (backslashes below the program folder).
    static Core::String SheetPath() { return Plaxen::Game::GetDirectory() + "\\Resources\\Animations\\sheet.png"; }

private:
    TestImages::TempFolder m_folder;
};

class LevelFactory : public Plaxen::LevelFactory {
public:
    using Builder = std::function<Plaxen::Level*(uint32_t index)>;
    LevelFactory(uint32_t count, Builder builder) : m_count(count), m_builder(std::move(builder)) {}

    uint32_t GetLevelsCount() override { return m_count; }
    Plaxen::Level* CreateLevel(uint32_t index) override
    {
        created.push_back(index);
        return m_builder(index);
    }
    bool GetLevelIndex(const Core::String&, uint32_t&) override { return false; }

    std::vector<uint32_t> created;

private:
    uint32_t m_count;
    Builder m_builder;
};

class Game : public Plaxen::Game {
public:
    Game(Plaxen::LevelFactory* factory, Engine::DisplaySettings& settings, uint32_t start = 0)
        : Plaxen::Game(factory, settings, start)
    {
    }

    bool FilterContact(Plaxen::GameObject* a, Plaxen::GameObject* b, float& restitution, float& friction) override
    {
        const bool accepted = Plaxen::Game::FilterContact(a, b, restitution, friction);
        return filter ? filter(a, b, restitution, friction) : accepted;
    }
    void PreUpdate(float dt) override
    {
        if (onPreUpdate)
            onPreUpdate(dt);
    }

    // One pass of the main loop.
    void Frame()
    {
        BeginFrame();
        Update();
        EndFrame();
    }

    std::function<bool(Plaxen::GameObject*, Plaxen::GameObject*, float&, float&)> filter;
    std::function<void(float)> onPreUpdate;
};

// Starts a game over the builder's levels and shuts it down at the end of the test.
class GameFixture : public ::testing::Test {
protected:
    void StartGame(LevelFactory::Builder builder, uint32_t levels = 1, uint32_t start = 0)
    {
        PAL::KeepVideoLoaded();
        factory = CORE_NEW LevelFactory(levels, std::move(builder));
        Engine::DisplaySettings settings(64, 48);
        game = CORE_NEW Game(factory.Get(), settings, start);
    }
    void TearDown() override
    {
        if (game) {
            game->Shutdown();
            game = nullptr;
        }
    }
    Plaxen::Level* Level() const { return game->GetCurrentLevel(); }

    ProgramFolder folder;
    Core::SmartPtr<LevelFactory> factory;
    Core::SmartPtr<Game> game;
};

// One animation, frames given by their numbers of line segments and circles. The game's asset
// list owns it once added.
inline Collision2D::CollisionActor* MakeActor(const std::vector<std::pair<int, int>>& frames)
{
    auto* actor = CORE_NEW Collision2D::CollisionActor();
    auto* animation = CORE_NEW Collision2D::CollisionAnimation();
    int userId = 1;
    for (const auto& [segments, circles] : frames) {
        auto* frame = CORE_NEW Collision2D::CollisionFrame();
        frame->SetBoundingRectangle(Collision2D::VekRect(10, -10, 10, -10), true);
        for (int i = 0; i < segments; ++i)
            frame->AddCollisionData(Math::Point2D(-5.0f + static_cast<float>(i), -5), Math::Point2D(5, 5.0f - static_cast<float>(i)),
                                    userId++, true);
        for (int i = 0; i < circles; ++i)
            frame->AddCollisionData(Math::Point2D(static_cast<float>(i), 0), 3.0f + static_cast<float>(i), userId++, true);
        animation->AddCollisionFrame(frame);
    }
    actor->AddCollisionAnimation(animation);
    return actor;
}

} // namespace ObjectsTest
