/*
 * Records framework activity as "name.hook" strings that the test classes append to one Log owned
 * by the test. They keep a raw pointer to it, so the log must outlive the game and its objects. A
 * test builds levels through TestLevelFactory, hands it to TracedGame and calls Frame, and the
 * entries then stand in the order the hooks ran. The optional callbacks let the test act from
 * inside a hook, at a known point of the frame.
 */
#pragma once
// Objects, layers, levels and games whose hooks write what they are asked to do into a log,
// so tests can read the order of a frame back.
#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

#include "core/PAL_Window.h"
#include "framework/Plaxen_Game.h"
#include "framework/Plaxen_GameObject.h"
#include "framework/Plaxen_Layer.h"
#include "framework/Plaxen_Level.h"
#include "scene/Engine_Node.h"

namespace FrameworkTest {

using Log = std::vector<std::string>;

using PAL::KeepVideoLoaded;

class TracedObject : public Plaxen::GameObject {
    CORE_OBJECT_NAME(TracedObject, "FrameworkTest::TracedObject")

public:
    TracedObject(Log* log, const std::string& name) : m_log(log) { SetName(name); }

    void OnStart() override
    {
        // The entry goes in before the callback runs, so whatever the callback sets off is logged
        // after the hook that caused it.
        Write("OnStart");
        if (onStart)
            onStart(*this);
    }
    void OnEnd() override
    {
        Write("OnEnd");
        if (onEnd)
            onEnd(*this);
    }
    void Update(float dt) override
    {
        Write("Update");
        if (onUpdate)
            onUpdate(*this, dt);
    }
    void PostUpdate(float) override { Write("PostUpdate"); }
    void UpdatePhase2(float) override { Write("Phase2"); }
    void UpdatePhase3(float) override { Write("Phase3"); }
    void Teardown() override
    {
        // Read before the base call: an object already marked destroyed adds no second entry, yet
        // the base Teardown still runs.
        if (!IsDestroyed())
            Write("Teardown");
        GameObject::Teardown();
    }

    std::function<void(TracedObject&)> onStart;
    std::function<void(TracedObject&)> onEnd;
    std::function<void(TracedObject&, float)> onUpdate;

private:
    // A null log is accepted here: the object then stays silent, but its callbacks still run. The
    // other traced classes need a real log.
    void Write(const char* what)
    {
        if (m_log)
            m_log->push_back(GetName() + "." + what);
    }
    Log* m_log;
};

// A derived class, for the typed lookups.
class DerivedObject : public TracedObject {
public:
    using TracedObject::TracedObject;
};

class TracedLayer : public Plaxen::Layer {
public:
    TracedLayer(Log* log, const std::string& name, float z = 0.0f) : Plaxen::Layer(z), m_log(log) { SetName(name); }
    void OnUpdate(float) override { m_log->push_back(GetName() + ".OnUpdate"); }

private:
    Log* m_log;
};

class TracedLevel : public Plaxen::Level {
public:
    explicit TracedLevel(Log* log) : m_log(log) {}
    void OnStart() override { Write("OnStart"); }
    void OnEnd() override { Write("OnEnd"); }
    void Update(float) override { Write("Update"); }

private:
    // The name is read at each write, so a level named or renamed after construction logs under
    // its current name.
    void Write(const char* what) { m_log->push_back(std::string(GetName()) + "." + what); }
    Log* m_log;
};

// A scene node that notes when the scene graph updates it and when it submits for a viewport.
class TracedNode : public Engine::Node {
public:
    explicit TracedNode(Log* log) : m_log(log) {}
    void Update(float dt) override
    {
        // Log and callback come before the base update, so changes the callback makes are in place
        // when Engine::Node::Update runs.
        m_log->push_back("scene.Update");
        if (onUpdate)
            onUpdate();
        Engine::Node::Update(dt);
    }
    // Reached once per viewport drawn, while the tree submits its items.
    void RenderTree() override { m_log->push_back("scene.Draw"); }
    std::function<void()> onUpdate;

private:
    Log* m_log;
};

// Hands out levels made by the test's builder, which must not be empty because CreateLevel calls
// it unchecked.
class TestLevelFactory : public Plaxen::LevelFactory {
public:
    using Builder = std::function<Plaxen::Level*(uint32_t index)>;
    TestLevelFactory(uint32_t count, Builder builder) : m_count(count), m_builder(std::move(builder)) {}

    uint32_t GetLevelsCount() override { return m_count; }
    Plaxen::Level* CreateLevel(uint32_t index) override
    {
        // Noted before the builder runs, so `created` holds each requested index in order, repeats
        // included, whatever the builder returns.
        created.push_back(index);
        return m_builder(index);
    }
    bool GetLevelIndex(const Core::String& name, uint32_t& index) override
    {
        // With a count of 3, "Level2" sets index to 2, while "Level3" returns false and leaves
        // index untouched.
        for (uint32_t i = 0; i < m_count; ++i) {
            if (name == LevelName(i)) {
                index = i;
                return true;
            }
        }
        return false;
    }
    static Core::String LevelName(uint32_t index) { return Core::String("Level") + Core::ToString(static_cast<int>(index)); }

    std::vector<uint32_t> created;

private:
    uint32_t m_count;
    Builder m_builder;
};

class TracedGame : public Plaxen::Game {
public:
    TracedGame(Log* log, Plaxen::LevelFactory* factory, Engine::DisplaySettings& settings, uint32_t start)
        : Plaxen::Game(factory, settings, start), m_log(log)
    {
    }
    void OnGameStart() override { m_log->push_back("game.OnGameStart"); }
    void OnGameEnd() override { m_log->push_back("game.OnGameEnd"); }
    void PreUpdate(float dt) override
    {
        // Logged even with no callback set, so a frame's entries are the same with or without one.
        m_log->push_back("game.PreUpdate");
        if (onPreUpdate)
            onPreUpdate(dt);
    }
    void PostCollisionUpdate(float) override { m_log->push_back("game.PostCollisionUpdate"); }

    // One pass of the main loop.
    void Frame()
    {
        BeginFrame();
        Update();
        EndFrame();
    }

    std::function<void(float)> onPreUpdate;

private:
    Log* m_log;
};

} // namespace FrameworkTest
