/*
 * Builds a richly populated level and turns its objects into text, so that the state before a save
 * and after a load can be compared as strings. BuildFullLevel needs a running game and an existing
 * ProgramFolder, because it reads the sprite sheet and writes a collision file there.
 * DescribeLevel then collects the level's objects and passes each to Describe. Walker adds state
 * of its own on top of a sprite's, which tests that a derived class's data follows its base's in
 * the stream.
 */
#pragma once
// A level with every kind of framework object, a game class that drives a state machine, and a
// field-by-field description of objects, for the saved-game tests and the seed generator.
#include <fstream>
#include <sstream>
#include <string>

#include "ObjectsTestSupport.h"
#include "core/Internal_Keyboard.h"
#include "framework/Plaxen_Camera.h"
#include "framework/Plaxen_Circle.h"
#include "framework/Plaxen_Line.h"
#include "framework/Plaxen_Sprite.h"
#include "framework/Plaxen_StateMachine.h"
#include "framework/Plaxen_Text.h"
#include "framework/Plaxen_Viewport.h"
#include "physics/Physics_RigidBody.h"

namespace ObjectsTest {

// A sprite of the game that walks right in steps, driven by a state machine that alternates
// between standing and walking; the machine's state is saved after the sprite's data.
class Walker : public Plaxen::Sprite {
    CORE_OBJECT_NAME(Walker, "ObjectsTest::Walker")

public:
    // Each constructor ends up with a machine, which Update, Save, Load and the getters use
    // without a null check.
    Walker() { Build(); }
    explicit Walker(const AnimationList& animations) : Plaxen::Sprite(animations) { Build(); }
    Walker(const Walker& other) : Plaxen::Sprite(other), steps(other.steps)
    {
        // The copy gets its own machine, so the two walkers change state independently. SetOwner
        // then makes the callbacks act on this walker and not on `other`.
        m_machine = static_cast<Machine*>(other.m_machine->CloneState());
        m_machine->SetOwner(this);
    }

    Core::Object* Clone() const override { return CORE_NEW Walker(*this); }
    void Update(float dt) override
    {
        Plaxen::Sprite::Update(dt);
        m_machine->Update(dt);
    }
    void Save(Core::File& file) override
    {
        // Load must read in this same order: sprite, steps, machine. The stream has no markers
        // between them here, so a change on one side alone would shift all that is read
        // afterwards.
        Plaxen::Sprite::Save(file);
        file << steps;
        m_machine->Save(file);
    }
    void Load(Core::File& file) override
    {
        Plaxen::Sprite::Load(file);
        file >> steps;
        // Reads into the machine that Build made, so the states and their callbacks come from code
        // and only the machine's saved state from the file.
        m_machine->Load(file);
    }

    int GetState() const { return m_machine->GetCurrentState(); }
    float GetTimeInState() const { return m_machine->GetTimeInState(); }

    int32_t steps = 0;

private:
    using Machine = Plaxen::StateMachine<Walker>;
    using State = Plaxen::State<Walker>;

    // A condition that holds whenever it is asked, so the other values of a transition alone
    // decide when the walker changes state.
    bool Always(float) { return true; }
    void Step(float)
    {
        // The count and the position advance together: a walker placed at x = -40 stands at x =
        // -37 when steps is 3.
        ++steps;
        SetPositionX(GetPositionX() + 1.0f);
    }
    // Transitions name their target by its place in the list given to the machine: stand is 0 and
    // leads to 1, walk is 1 and leads back to 0. Reordering that list means changing these numbers
    // too.
    void Build()
    {
        auto* stand = CORE_NEW State(0.0f);
        stand->name = "Stand";
        stand->transitions.push_back({1, &Walker::Always, 0.05f, 0.0f});
        auto* walk = CORE_NEW State(0.0f);
        walk->name = "Walk";
        // Only the walking state has an update callback, so steps and position stay as they are
        // while the walker stands.
        walk->SetUpdateCallback(&Walker::Step);
        walk->transitions.push_back({0, &Walker::Always, 0.1f, 0.0f});
        m_machine = CORE_NEW Machine({Core::SmartPtr<Plaxen::StateBase<Walker>>(stand),
                                      Core::SmartPtr<Plaxen::StateBase<Walker>>(walk)},
                                     0, 0.0f, this);
        m_machine->name = "Walking";
    }

    Core::SmartPtr<Machine> m_machine;
};

// Moves with the arrow keys, 100 units per second.
class Mover : public Plaxen::GameObject {
    CORE_OBJECT_NAME(Mover, "ObjectsTest::Mover")

public:
    void Update(float dt) override
    {
        Input::Keyboard* keyboard = Plaxen::Game::GetGame()->GetKeyboard();
        Math::Vector2D p = GetPosition();
        // Left and right are tested separately, so holding both cancels out. With dt = 0.02 one
        // key moves the object by 2 units.
        if (keyboard->IsPressed(Input::KeyRight))
            p.x += 100.0f * dt;
        if (keyboard->IsPressed(Input::KeyLeft))
            p.x -= 100.0f * dt;
        if (keyboard->IsPressed(Input::KeyUp))
            p.y += 100.0f * dt;
        SetPosition(p);
    }
};

// Cuts the sheet into 2 by 1 cells, matching its 64 x 32 pixels, so frames may be 1 or 2. Each
// frame lasts 0.25.
inline Core::SmartPtr<Plaxen::SpriteAnimation> SheetAnimation(int frames, const char* name)
{
    Core::SmartPtr<Plaxen::SpriteAnimation> animation(
        CORE_NEW Plaxen::SpriteAnimation(ProgramFolder::SheetPath().ToStd(), 2, 1, frames, 0.25f));
    animation->SetName(name);
    return animation;
}

// Level 0 holds one of every kind of framework object: sprites with collision objects, a rigid
// body, collision display, mounts, a text, a circle, a line, a camera with a viewport, static
// collision geometry and the grid display; with gameClasses also a game class driven by a state
// machine and a mover. Other levels hold the camera and the geometry only.
inline Plaxen::Level* BuildFullLevel(Plaxen::Game& game, uint32_t index, bool gameClasses = true)
{
    auto* level = CORE_NEW Plaxen::Level();
    level->SetName(index == 0 ? "Full" : "Other");
    level->SetClearColor(Math::Color(0.1f, 0.2f, 0.3f, 1.0f));
    level->SetClearBackBuffer(true);
    // One actor with one animation: its first frame has 2 segments and a circle, its second a
    // single segment. addCollision below takes it from the front of the asset list.
    game.AddCollisionAssets(MakeActor({{2, 1}, {1, 0}}));

    auto* ground = CORE_NEW Plaxen::Layer(0.0f);
    ground->SetName("ground");
    auto* sky = CORE_NEW Plaxen::Layer(1.0f);
    sky->SetName("sky");
    level->AddLayer(ground);
    level->AddLayer(sky);
    // Set before the static shapes are read into the layer and before sprites join it through its
    // collision id.
    ground->SetCollisionProperties(Math::Vector2D(-200, -200), 400, 400, 200);
    {
        const std::string path = PAL::ToNativePath(Plaxen::Game::GetDirectory() + "\\Resources\\Layers Collisions\\full.txt");
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the layer reads it. The numbers after "Lines" and "Circles" must match the rows
        // that follow them.
        std::ofstream(path) << "Lines 2\n-100,-60,100,-60,1,11\n100,-60,100,60,1,12\nCircles 1\n0,80,15,1,13\n";
    }
    ground->ReadInformation_StaticCollision(Plaxen::Game::GetDirectory() + "\\Resources\\Layers Collisions\\full.txt");
    ground->SetCollisionDataColor(Math::Color(1, 1, 0, 1));
    ground->SetVisibleCollisionData(true);

    auto* camera = CORE_NEW Plaxen::Camera(50.0f);
    camera->SetName("camera");
    camera->SetZOrder(300.0f);
    ground->AddGameObject(camera);
    // The same 64 x 48 as the display settings GameFixture starts the game with, so the viewport
    // covers the whole picture.
    auto* viewport = CORE_NEW Plaxen::Viewport(0, 0, 64, 48);
    viewport->SetName("main");
    viewport->SetCamera(camera);
    level->AddViewport(viewport);

    // Other levels end here with an empty sky layer that has no collision properties.
    if (index != 0)
        return level;

    // Gives a sprite a collision object of its own over the shared actor. Index 0 and front() have
    // to name the same asset, and the list must not be empty.
    auto addCollision = [&](Plaxen::Sprite* sprite) {
        auto* object = CORE_NEW Collision2D::DynamicObject();
        object->AddCollisionData(game.GetCollisionAssets().front(), 0, 0);
        sprite->SetCollisionActorIndex(0);
        sprite->AddCollision(object, ground->GetCollisionId());
    };

    // Paired values such as center, scale and the color channels differ from each other, so a save
    // that swaps or drops one shows up in Describe.
    auto* hero = CORE_NEW Plaxen::Sprite(Plaxen::Sprite::AnimationList{SheetAnimation(2, "idle"), SheetAnimation(1, "jump")});
    hero->SetName("hero");
    hero->SetPosition(10.0f, 5.0f);
    hero->SetCenter(2.0f, 1.0f);
    hero->SetRotationAngle(15.0f);
    hero->SetScale(1.5f, 0.5f);
    hero->SetModulationColor(Math::Color(0.5f, 0.6f, 0.7f, 0.8f));
    hero->SetOpacity(0.9f);
    hero->SetLifeTime(100.0f);
    hero->SetZOrder(0.5f);
    hero->SetFlipHorizontal(true);
    // Index 1 is "jump", which has a single frame, so the frame index cannot vary with the time
    // the test has run.
    hero->SetCurrentAnimationIndex(1, true);
    hero->Pause();
    hero->SetHUDObject(false);
    addCollision(hero);
    hero->AddPhysicalProperties(Physics2D::MassProperties(2.0f, 1.0f, Math::Vector2D(0, 0)), Physics2D::IntegrationEuler);
    hero->SetVisibleCollisionData(true);
    hero->SetCollisionDataColor(Math::Color(0, 1, 0, 1));
    hero->SetVisibleBoundingRectangle(true);
    ground->AddGameObject(hero);

    auto* rock = CORE_NEW Plaxen::Sprite(SheetAnimation(2, "rock"));
    rock->SetName("rock");
    // Only 4 units in x and 1 in y from hero, less than the 10 units the actor's first segment
    // spans each way.
    rock->SetPosition(14.0f, 6.0f);
    rock->Play();
    addCollision(rock);
    ground->AddGameObject(rock);

    auto* marker = CORE_NEW Plaxen::GameObject();
    marker->SetName("marker");
    marker->SetPosition(12.0f, 5.0f);
    // Makes a link between two objects that a load has to restore. Describe shows it as the
    // support's name and the mount count.
    hero->Mount(marker);
    ground->AddGameObject(marker);

    auto* label = CORE_NEW Plaxen::Text("Hello", "");
    label->SetName("label");
    label->SetHUDObject(true);
    label->SetPosition(-20.0f, 30.0f);
    ground->AddGameObject(label);

    auto* ring = CORE_NEW Plaxen::Circle(12.0f);
    ring->SetName("ring");
    // The one object hidden here, so both values of the visible flag occur in the level.
    ring->SetVisible(false);
    ground->AddGameObject(ring);

    auto* edge = CORE_NEW Plaxen::Line(Math::Point2D(-5, -5), Math::Point2D(5, 7));
    edge->SetName("edge");
    ground->AddGameObject(edge);

    // Without these two the level holds framework classes only. The fixture's Start then finds no
    // walker and skips its wait for a step.
    if (gameClasses) {
        auto* walker = CORE_NEW Walker(Plaxen::Sprite::AnimationList{SheetAnimation(2, "walk")});
        walker->SetName("walker");
        walker->SetPosition(-40.0f, 0.0f);
        sky->AddGameObject(walker);

        auto* mover = CORE_NEW Mover();
        mover->SetName("mover");
        sky->AddGameObject(mover);
    }

    auto* caption = CORE_NEW Plaxen::Text("Sky", "");
    caption->SetName("caption");
    sky->AddGameObject(caption);
    sky->SetCollisionProperties(Math::Vector2D(0, 0), 200, 100, 100);
    sky->SetVisibleLayerPartition(true);
    return level;
}

// Every field of an object that a saved game carries, as one line of text.
inline std::string Describe(Plaxen::GameObject* o)
{
    // Floats are written with the stream's default six significant digits, so smaller differences
    // vanish: 0.1234567 and 0.1234568 both read 0.123457.
    std::ostringstream s;
    auto color = [&s](const Math::Color& c) { s << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")"; };
    s << o->GetClassName() << " id=" << o->GetID() << " name=" << o->GetName() << " pos=" << o->GetPositionX() << ","
      << o->GetPositionY() << " center=" << o->GetCenterX() << "," << o->GetCenterY() << " angle=" << o->GetRotationAngle()
      << " scale=" << o->GetScaleX() << "," << o->GetScaleY() << " opacity=" << o->GetOpacity() << " color=";
    color(o->GetModulationColor());
    // A missing layer or mount support is written as "-", so objects without them can be described
    // too. The object itself must not be null.
    s << " visible=" << o->GetVisible() << " life=" << o->GetLifeTime() << " age=" << o->GetAge() << " z=" << o->GetZOrder()
      << " collision=" << o->GetCollisionId() << " physics=" << o->GetPhysicsId() << " destroyed=" << o->IsDestroyed()
      << " torn=" << o->IsTornDown() << " transform=" << o->GetTransformEnabled() << " layer="
      << (o->GetLayer() ? o->GetLayer()->GetName() : "-") << " support="
      << (o->GetMountSupport() ? o->GetMountSupport()->GetName() : "-") << " mounts=" << o->GetMountsCount();
    // The type checks are not exclusive: a walker gets the sprite part here and its own part
    // further down.
    if (auto* sprite = dynamic_cast<Plaxen::Sprite*>(o)) {
        // Flags written side by side read as digits: flips=10 is flipped horizontally but not
        // vertically.
        s << " animations=" << sprite->GetAnimationsCount() << " animation=" << sprite->GetCurrentAnimationIndex()
          << "/" << sprite->GetCurrentAnimationName() << " frame=" << sprite->GetCurrentFrameIndex()
          << " flips=" << sprite->GetFlipHorizontal() << sprite->GetFlipVertical() << " loop=" << sprite->GetLoop()
          << " speed=" << sprite->GetAnimationSpeed() << " playing=" << sprite->IsPlaying() << " paused=" << sprite->IsPaused()
          << " hud=" << sprite->IsHUDObject() << " actor=" << sprite->GetCollisionActorIndex()
          << " display=" << sprite->GetVisibleCollisionData() << sprite->GetVisibleBoundingRectangle()
          << " counts=" << sprite->GetCollisionLinesCount() << "," << sprite->GetCollisionCirclesCount()
          << " shown=" << sprite->GetCollisionLines().size() << "," << sprite->GetCollisionCircles().size() << " dataColor=";
        color(sprite->GetCollisionDataColor());
        for (int a = 0; a < sprite->GetAnimationsCount(); ++a)
            s << " anim" << a << "=" << sprite->GetFramesCount(a) << "x" << sprite->GetFrameWidth(a) << "x"
              << sprite->GetFrameHeight(a) << "@" << sprite->GetFrameDelay(a, 0);
    }
    if (auto* walker = dynamic_cast<Walker*>(o))
        s << " steps=" << walker->steps << " state=" << walker->GetState() << " inState=" << walker->GetTimeInState();
    if (auto* text = dynamic_cast<Plaxen::Text*>(o))
        s << " text=" << text->GetText() << " hud=" << text->IsHUDObject() << " font="
          << (text->GetEngineText()->GetFont() ? text->GetEngineText()->GetFont()->GetPath().ToStd() : "-");
    if (auto* circle = dynamic_cast<Plaxen::Circle*>(o))
        s << " radius=" << circle->GetRadius();
    if (auto* line = dynamic_cast<Plaxen::Line*>(o))
        s << " a=" << line->GetPointA().x << "," << line->GetPointA().y << " b=" << line->GetPointB().x << ","
          << line->GetPointB().y;
    if (auto* camera = dynamic_cast<Plaxen::Camera*>(o))
        s << " fov=" << camera->GetFOV() << " listener=" << camera->IsActiveListener();
    return s.str();
}

// Every object of the current level, layer by layer, in identifier order.
inline std::vector<std::string> DescribeLevel(Plaxen::Level* level)
{
    // The result is plain text with no pointers into the level, so it can still be compared after
    // a load has replaced the objects.
    std::vector<std::string> out;
    std::list<Plaxen::GameObject*> objects;
    level->GetGameObjects(objects);
    for (Plaxen::GameObject* object : objects)
        out.push_back(Describe(object));
    return out;
}

} // namespace ObjectsTest
