// The particle system's simulation, its hand-over to the engine node, and its stored form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "ParticleTestSupport.h"
#include "core/PAL_FileSystem.h"
#include "core/math/Math_Utilities.h"
#include "framework/Plaxen_Camera.h"
#include "framework/Plaxen_Viewport.h"
#include "particles/Plaxen_ParticleSystem.h"
#include "scene/Engine_SceneGraph.h"

using Core::SmartPtr;
using Math::Color;
using Math::Point2D;
using Math::Vector2D;
using namespace Plaxen;

namespace {

// Counts the per-frame updates it is given.
class CountingSystem : public ParticleSystem {
public:
    using ParticleSystem::ParticleSystem;
    // Counts first and then runs the real update, so the simulation behaves as usual. The count
    // works because WarmUp reaches this override through the virtual call.
    void UpdateFrame(float dt) override
    {
        ++updates;
        ParticleSystem::UpdateFrame(dt);
    }
    int updates = 0;
};

class ParticleSystemTest : public ParticleTest::Fixture {
protected:
    // Seeding here starts each test from the same random sequence, whichever tests ran before it.
    void SetUp() override
    {
        Fixture::SetUp();
        Math::SeedRandom(1);
    }

    // A system whose particles leave along +x at the given speed from the origin.
    SmartPtr<ParticleSystem> Make(unsigned count, Vector2D gravity = Vector2D())
    {
        // Both emitter angles are 0, so the direction has no random part. The 64 is the bounding
        // size, and the emission rate is left at its default, which follows the particle count.
        SmartPtr<ParticleSystem> system(CORE_NEW ParticleSystem(ParticleTest::ProgramFolder::TexturePath(), count, 64,
                                                                CORE_NEW PointEmitter(Vector2D(0, 0), 0, 0), gravity));
        return system;
    }

    // Counts the slots flagged alive. The system's own emitted count cannot stand in for this,
    // since it restarts with each update while recycling is on.
    static int Alive(const ParticleSystem& system)
    {
        const auto& pool = system.GetParticles();
        return static_cast<int>(std::count_if(pool.begin(), pool.end(), [](const auto& p) { return p.alive; }));
    }

    // Compares channel by channel with a small tolerance, because interpolated colours carry
    // rounding.
    static void ExpectColor(const Engine::Particle& r, Color c)
    {
        EXPECT_NEAR(r.r, c.r, 1e-5f);
        EXPECT_NEAR(r.g, c.g, 1e-5f);
        EXPECT_NEAR(r.b, c.b, 1e-5f);
        EXPECT_NEAR(r.a, c.a, 1e-5f);
    }
};

} // namespace

TEST_F(ParticleSystemTest, ANewSystemHasItsPoolPreDrawnAndNothingVisible)
{
    // This constructor takes no emitter; the system must supply a full-circle point emitter
    // itself, which is checked further down.
    SmartPtr<ParticleSystem> system(
        CORE_NEW ParticleSystem(ParticleTest::ProgramFolder::TexturePath(), 50, 64, Vector2D(0, -10)));
    ASSERT_EQ(system->GetParticles().size(), 50u);
    EXPECT_EQ(system->GetParticleCount(), 50u);
    EXPECT_EQ(Alive(*system), 0);
    EXPECT_EQ(system->GetGravity(), Vector2D(0, -10));
    float low = 0, high = 0;
    // The default rate equals the pool size. With a lifetime of one second, 50 launches a second
    // are just what 50 slots can hold.
    system->GetEmissionRate(low, high);
    EXPECT_EQ(low, 50.0f);
    EXPECT_EQ(high, 50.0f);
    system->GetParticleLifeTime(low, high);
    EXPECT_EQ(low, 1.0f);
    Color cl, ch;
    system->GetParticleEndingColor(cl, ch);
    EXPECT_EQ(ch, Color(1, 1, 1, 1));
    EXPECT_TRUE(system->GetRecycleParticles());
    EXPECT_TRUE(system->GetDestroyIfNotRecycling());
    // A dynamic cast, so an emitter of another type gives null and stops the test before it is
    // used.
    auto* point = dynamic_cast<PointEmitter*>(system->GetEmitter().Get());
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->GetMaximumAngle(), 360.0f);
    // The node: one record per slot, hung under the object's own scene node, blend 6 and 7.
    ASSERT_NE(system->GetEngineNode(), nullptr);
    EXPECT_EQ(system->GetEngineNode()->GetParticleCount(), 50u);
    EXPECT_EQ(system->GetNode()->GetChildCount(), 1u);
    EXPECT_EQ(system->GetSrcBlendFactor(), 6);
    EXPECT_EQ(system->GetDstBlendFactor(), 7);
    EXPECT_TRUE(system->GetUseLocalCoordinates());
    EXPECT_TRUE(system->GetEngineNode()->GetUseLocalCoordinates());
    // An unused slot keeps its record in the node and is hidden by a scale of 0, so the number of
    // records does not change with the number of living particles.
    for (unsigned i = 0; i < 50; ++i)
        EXPECT_EQ(system->GetRenderRecords()[i].scaleX, 0.0f);
}

TEST_F(ParticleSystemTest, EmissionFollowsTheRateAndCarriesOnlyTheFraction)
{
    // Rate times dt is added to an accumulator, the whole part is launched and the fraction waits.
    // At 2.5 a second and 1 s per update the launches are 2, 3, 2, 3, which makes 10.
    struct Case {
        float rate;
        float dt;
        int updates;
        int launched;
    } cases[] = {
        {30, 1.0f / 60, 1, 0}, // half a particle
        {30, 1.0f / 60, 2, 1}, // one every second update
        {30, 1.0f / 60, 60, 30},
        {0, 1.0f / 60, 60, 0},
        {2.5f, 1.0f, 4, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " per second, " << c.updates << " updates");
        // 64 slots exceed the largest expected launch of 30, so no launch is lost for want of a
        // slot.
        SmartPtr<ParticleSystem> system = Make(64);
        // Equal bounds take the random choice out of the rate, which makes the counts exact.
        system->SetEmissionRate(c.rate, c.rate);
        // Far longer than the longest run of 4 s, so nobody dies and the living equal the
        // launched.
        system->SetParticleLifeTime(100, 100);
        for (int i = 0; i < c.updates; ++i)
            system->UpdateFrame(c.dt);
        EXPECT_EQ(Alive(*system), c.launched);
    }

    // Every slot taken: the launches of that update are lost, the fraction stays.
    SmartPtr<ParticleSystem> full = Make(4);
    full->SetParticleLifeTime(100, 100);
    full->SetEmissionRate(1050, 1050);
    full->UpdateFrame(0.01f); // 10.5 particles: 4 launched, the rest lost
    EXPECT_EQ(Alive(*full), 4);
    // What remains is the fraction of 10.5 and not the 6.5 that found no slot; otherwise the lost
    // launches would burst out as soon as slots came free.
    EXPECT_NEAR(full->GetEmissionAccumulator(), 0.5f, 1e-4f);
    // The carried 0.5 makes this update worth 11 launches, and still there is no slot for them.
    full->UpdateFrame(0.01f);
    EXPECT_EQ(Alive(*full), 4);
    EXPECT_EQ(full->GetEmittedCount(), 0u); // recycling: the counters restart every update
}

TEST_F(ParticleSystemTest, AParticleLivesUntilItsAgeExceedsItsLifetimeAndItsSlotIsReused)
{
    SmartPtr<ParticleSystem> system = Make(1);
    // 4 a second times 0.25 s is one launch per update. While the single slot is taken, these
    // launches are lost.
    system->SetEmissionRate(4, 4);
    system->SetParticleLifeTime(1, 1);
    // Launched and aged 0.25 s per update: age 1 still shows, age 1.25 is dead.
    for (int update = 1; update <= 4; ++update) {
        system->UpdateFrame(0.25f);
        EXPECT_EQ(Alive(*system), 1) << update;
        EXPECT_NE(system->GetRenderRecords()[0].scaleX, 0.0f);
    }
    // Compared exactly: 0.25 and its multiples have exact float values, so four steps add up to 1
    // without rounding.
    EXPECT_EQ(system->GetParticles()[0].age, 1.0f);
    // Launching comes before ageing. The launch of this update still finds the slot taken, and
    // only then does the particle pass its lifetime, so the slot stays empty until the next
    // update.
    system->UpdateFrame(0.25f);
    EXPECT_EQ(Alive(*system), 0);
    EXPECT_EQ(system->GetParticles()[0].age, 0.0f);
    EXPECT_EQ(system->GetRenderRecords()[0].scaleX, 0.0f);
    EXPECT_EQ(system->GetRenderRecords()[0].scaleY, 0.0f);
    // The free slot takes the next launch.
    system->UpdateFrame(0.25f);
    EXPECT_EQ(Alive(*system), 1);
    // A new particle is aged in the update that launches it, so its age is already one step and
    // not 0.
    EXPECT_EQ(system->GetParticles()[0].age, 0.25f);

    // A lifetime of 0 dies in the update that launches it: never drawn.
    SmartPtr<ParticleSystem> flash = Make(3);
    flash->SetParticleLifeTime(0, 0);
    // At the default rate of 3 a second, 0.1 s adds 0.3 to the accumulator. It passes 1 in the
    // fourth update, so five rounds include a launch.
    for (int i = 0; i < 5; ++i) {
        flash->UpdateFrame(0.1f);
        EXPECT_EQ(Alive(*flash), 0);
        for (unsigned k = 0; k < 3; ++k)
            EXPECT_EQ(flash->GetRenderRecords()[k].scaleX, 0.0f);
    }
}

TEST_F(ParticleSystemTest, ColourAndScaleRunFromStartToEndOverTheLifetime)
{
    SmartPtr<ParticleSystem> system = Make(1);
    system->SetEmissionRate(4, 4);
    system->SetParticleLifeTime(1, 1);
    system->SetParticleStartingColor(Color(1, 0, 0, 1), Color(1, 0, 0, 1));
    system->SetParticleEndingColor(Color(0, 0, 1, 0), Color(0, 0, 1, 0));
    system->SetParticleStartingScale(Vector2D(1, 1), Vector2D(1, 1));
    system->SetParticleEndingScale(Vector2D(3, 5), Vector2D(3, 5));
    // A reference into the record array, read again after each update. It relies on updates
    // rewriting the records in place; a call to Init would replace them.
    const Engine::Particle& r = system->GetRenderRecords()[0];
    struct Step {
        // Age divided by lifetime; it serves as a label in the trace. At 0.25 the x scale is 1 +
        // 0.25 * (3 - 1) = 1.5, the y scale 1 + 0.25 * (5 - 1) = 2, and red has fallen from 1 to
        // 0.75.
        float f;
        Color color;
        float sx, sy;
    } steps[] = {
        {0.25f, {0.75f, 0, 0.25f, 0.75f}, 1.5f, 2},
        {0.5f, {0.5f, 0, 0.5f, 0.5f}, 2, 3},
        {0.75f, {0.25f, 0, 0.75f, 0.25f}, 2.5f, 4},
        {1.0f, {0, 0, 1, 0}, 3, 5},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.f);
        system->UpdateFrame(0.25f);
        ExpectColor(r, s.color);
        EXPECT_FLOAT_EQ(r.scaleX, s.sx);
        EXPECT_FLOAT_EQ(r.scaleY, s.sy);
        EXPECT_EQ(r.z, 0.0f);
    }
    // Dead: the record keeps its last place and colour with both scales 0.
    system->SetEmissionRate(0, 0);
    // With launches switched off, the record shows what death leaves behind and not a new
    // particle.
    system->UpdateFrame(0.25f);
    ExpectColor(r, {0, 0, 1, 0});
    EXPECT_EQ(r.scaleX, 0.0f);
    EXPECT_EQ(r.scaleY, 0.0f);

    // Bounds apart: each particle draws its colours and scales between them.
    SmartPtr<ParticleSystem> ranged = Make(40);
    ranged->SetParticleLifeTime(10, 10);
    ranged->SetParticleStartingColor(Color(0, 0.2f, 0.4f, 1), Color(1, 0.6f, 0.4f, 1));
    ranged->SetParticleStartingScale(Vector2D(1, 2), Vector2D(3, 6));
    // One second at the default rate of 40 fills all 40 slots at once, so the loop below has a
    // drawn particle in each.
    ranged->UpdateFrame(1.0f);
    for (const auto& p : ranged->GetParticles()) {
        ASSERT_TRUE(p.alive);
        EXPECT_GE(p.startColor.r, 0.0f);
        EXPECT_LE(p.startColor.r, 1.0f);
        // Red runs from 0 to 1 and so equals the drawn fraction t; green must then be 0.2 + 0.4 t.
        // Separate draws per channel would break this.
        EXPECT_NEAR(p.startColor.g, 0.2f + 0.4f * p.startColor.r, 1e-5f); // one draw for all channels
        // The same holds for the scale: x = 1 + 2t and y = 2 + 4t, so y is twice x.
        EXPECT_NEAR(p.startScale.y, 2 * p.startScale.x, 1e-5f);
    }
}

TEST_F(ParticleSystemTest, ParticlesMoveUnderGravityAndTurnByTheirDirectionMode)
{
    SmartPtr<ParticleSystem> system = Make(1, Vector2D(0, -10));
    system->SetEmissionRate(4, 4);
    system->SetParticleLifeTime(10, 10);
    system->SetParticleSpeed(10, 10);
    const Engine::Particle& r = system->GetRenderRecords()[0];
    system->UpdateFrame(0.25f);
    system->UpdateFrame(0.25f);
    // Age 0.5: (10 t, -5 t^2), facing the current velocity (10, -5).
    EXPECT_NEAR(r.x, 5.0f, 1e-4f);
    // The position must follow from the age by the closed formula. Plain steps of 0.25 s would
    // give -1.875 with the velocity moved first, or -0.625 with the position moved first.
    EXPECT_NEAR(r.y, -1.25f, 1e-4f);
    // About -26.6 degrees: the rotation follows the velocity of this moment and not the one at
    // launch.
    EXPECT_NEAR(r.rotation, Math::RadiansToDegrees(std::atan2(-5.0f, 10.0f)), 1e-3f);

    // Mode 1 spins by a speed drawn at launch, per update; other modes by the stored speed.
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        SmartPtr<ParticleSystem> spinner = Make(1);
        spinner->SetEmissionRate(4, 4);
        spinner->SetParticleLifeTime(10, 10);
        spinner->SetParticleDirection(mode);
        spinner->SetParticleRotationSpeed(7, 7);
        for (int i = 0; i < 3; ++i)
            spinner->UpdateFrame(0.25f);
        // Three updates of 7 make 21. The speed is not scaled by dt, or 0.75 s would give 5.25. In
        // mode 2 the drawn speed is not used and the stored one is 0.
        EXPECT_FLOAT_EQ(spinner->GetRenderRecords()[0].rotation, mode == 1 ? 21.0f : 0.0f);
    }
}

TEST_F(ParticleSystemTest, WithoutRecyclingThePoolEmitsOnceAndTheSystemDestroysItself)
{
    for (bool destroy : {true, false}) {
        SCOPED_TRACE(destroy);
        SmartPtr<ParticleSystem> system = Make(10);
        system->SetRecycleParticles(false);
        system->SetDestroyIfNotRecycling(destroy);
        // The pool of 10 goes out as 4, 4 and 2.
        system->SetEmissionRate(400, 400); // 4 per update of 0.01 s
        // A particle dies in its third update, at age 0.03. The first four are gone in update 3
        // and the last two, launched in that update, in update 5.
        system->SetParticleLifeTime(0.025f, 0.025f);
        int update = 0;
        // The limit of 50 ends the loop if particles stop dying, so a fault shows as a failed
        // check and not as a hang.
        while (system->GetDiedCount() < 10 && update < 50) {
            system->UpdateFrame(0.01f);
            ++update;
        }
        EXPECT_EQ(system->GetEmittedCount(), 10u);
        // The update in which the last particle dies does not ask for destruction yet; the one
        // after it does, if the option is on.
        EXPECT_FALSE(system->IsDestroyRequested());
        system->UpdateFrame(0.01f);
        EXPECT_EQ(system->IsDestroyRequested(), destroy);
        // Freed slots are not used again without recycling, so the count stays at the pool size.
        EXPECT_EQ(system->GetEmittedCount(), 10u);
        EXPECT_EQ(Alive(*system), 0);
    }
}

TEST_F(ParticleSystemTest, WorldSpaceParticlesLeaveTurnedAndCarryTheObjectsMove)
{
    SmartPtr<ParticleSystem> system = Make(8);
    system->SetUseLocalCoordinates(false);
    EXPECT_FALSE(system->GetEngineNode()->GetUseLocalCoordinates());
    system->SetEmissionRate(100, 100); // one per update of 0.01 s
    system->SetParticleLifeTime(10, 10);
    system->SetParticleSpeed(20, 20);
    // Placed before the first update, which has no earlier position to compare with and so counts
    // this as no move.
    system->SetPosition(100, 50);
    system->SetRotationAngle(90);
    system->UpdateFrame(0.01f);
    // The emitter's angle 0 turned by the object's 90 degrees: straight up, from the object.
    const auto& first = system->GetParticles()[0];
    EXPECT_NEAR(first.origin.x, 100, 1e-3f);
    EXPECT_NEAR(first.origin.y, 50, 1e-3f);
    // The emitter's (20, 0) turned by 90 degrees becomes (0, 20). The tolerance covers the
    // rounding of the rotation.
    EXPECT_NEAR(first.velocity.x, 0, 1e-3f);
    EXPECT_NEAR(first.velocity.y, 20, 1e-3f);
    // Moved by (5, 0) since: the next launch gets the move added as it stands.
    system->SetPosition(105, 50);
    system->UpdateFrame(0.01f);
    // The first particle still lives in slot 0, so the second launch takes slot 1.
    const auto& second = system->GetParticles()[1];
    EXPECT_NEAR(second.origin.x, 105, 1e-3f);
    // The move of 5 is added to the velocity without dividing by dt; as a speed it would be 5 /
    // 0.01 = 500.
    EXPECT_NEAR(second.velocity.x, 5, 1e-3f);
    EXPECT_NEAR(second.velocity.y, 20, 1e-3f);

    // After Reset the first update sees no move again.
    system->Reset();
    system->SetPosition(200, 50);
    system->UpdateFrame(0.01f);
    // The object has jumped from x = 105 to 200. Had Reset kept the old position, the velocity
    // would carry the 95 in between. The launch is in slot 0 again because Reset freed the pool.
    EXPECT_NEAR(system->GetParticles()[0].velocity.x, 0, 1e-3f);
}

TEST_F(ParticleSystemTest, WarmUpRunsHundredthSecondUpdatesAndResetStartsOver)
{
    struct Case {
        float seconds;
        // Whole hundredths count and the rest is dropped: 0.255 s holds 25. One second must give
        // exactly 100 although 0.01 has no exact float value. Zero, negative and NaN times run no
        // update.
        int updates;
    } cases[] = {{0.255f, 25}, {1.0f, 100}, {0.0f, 0}, {-3.0f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // Held as a CountingSystem so that the counter can be read; its constructor is the one
        // inherited from ParticleSystem.
        SmartPtr<CountingSystem> system(CORE_NEW CountingSystem(ParticleTest::ProgramFolder::TexturePath(), 16, 64,
                                                                Vector2D(0, 0)));
        system->WarmUp(c.seconds);
        EXPECT_EQ(system->updates, c.updates);
    }

    SmartPtr<ParticleSystem> system = Make(16);
    // 3.33 particles per update leave a fraction in the accumulator after 50 updates, so the 0
    // found later is the work of Reset.
    system->SetEmissionRate(333, 333);
    system->WarmUp(0.5f);
    // Makes sure there is something to clear, without which the checks after Reset would prove
    // nothing.
    EXPECT_GT(Alive(*system), 0);
    system->Reset();
    EXPECT_EQ(Alive(*system), 0);
    EXPECT_EQ(system->GetEmissionAccumulator(), 0.0f);
    EXPECT_EQ(system->GetEmittedCount(), 0u);
    for (unsigned i = 0; i < 16; ++i) {
        EXPECT_EQ(system->GetParticles()[i].age, 0.0f);
        EXPECT_EQ(system->GetRenderRecords()[i].scaleX, 0.0f);
    }
}

TEST_F(ParticleSystemTest, ASystemWithoutEmitterOrPoolUpdatesSafely)
{
    // Built without Init, so it has no pool and no engine node; the three calls must get by
    // without either.
    SmartPtr<ParticleSystem> bare(CORE_NEW ParticleSystem());
    bare->UpdateFrame(0.1f);
    bare->Reset();
    bare->WarmUp(0.05f);
    EXPECT_EQ(bare->GetEngineNode(), nullptr);

    SmartPtr<ParticleSystem> system = Make(4);
    // Launching goes on without an emitter: the four slots still fill below.
    system->SetEmitter(nullptr);
    system->SetParticleLifeTime(10, 10);
    // 1e30 times 0.1 is far beyond what an integer holds, and converting such a float is undefined
    // in C++. The expected outcome is simply a full pool.
    system->SetEmissionRate(1e30f, 1e30f); // no count of particles
    system->UpdateFrame(0.1f);
    EXPECT_EQ(Alive(*system), 4);
    // A NaN that reached the accumulator would stay there, since a sum with NaN is NaN, and
    // emission would never recover. The accumulator must therefore read 0.
    system->SetEmissionRate(std::numeric_limits<float>::quiet_NaN(), 0);
    system->UpdateFrame(0.1f);
    EXPECT_EQ(system->GetEmissionAccumulator(), 0.0f);
}

TEST_F(ParticleSystemTest, SaveAndLoadRestoreEveryParticleAndRecord)
{
    namespace fs = std::filesystem;
    // The texture is read from anywhere but stored by name: the loaded system takes the file of
    // that name from the program's particle folder.
    fs::create_directories(folder / "elsewhere");
    fs::copy_file(folder / "Resources/ParticleSystems/Particle_Texture.png", folder / "elsewhere/Particle_Texture.png");
    SmartPtr<ParticleSystem> system(CORE_NEW ParticleSystem(folder / "elsewhere/Particle_Texture.png", 12, 80,
                                                            CORE_NEW CircleEmitter(Vector2D(1, 2), 5), Vector2D(0, -3)));
    // The settings from here on are chosen to be told apart after loading, and the unequal bounds
    // give the particles differing values to store.
    system->SetParticleSpeed(4, 9);
    system->SetParticleLifeTime(0.5f, 2);
    system->SetParticleStartingColor(Color(1, 0.5f, 0, 1), Color(0, 1, 1, 0.5f));
    system->SetParticleDirection(1);
    system->SetParticleRotationSpeed(-5, 5);
    system->SetSrcBlendFactor(1);
    system->SetHUDObject(true);
    system->SetPosition(30, -40);
    // 30 updates at the default 12 a second launch three particles, and none reaches the shortest
    // lifetime of 0.5 s. The stream therefore holds both living and unused slots.
    system->WarmUp(0.3f);

    std::vector<unsigned char> saved;
    SmartPtr<ParticleSystem> loaded = ParticleTest::RoundTrip(*system, &saved);
    // Stops the test here if there is no node, since the texture and the records are read through
    // it.
    ASSERT_NE(loaded->GetEngineNode(), nullptr);
    EXPECT_EQ(loaded->GetEngineNode()->GetTexture()->GetFileName().ToStd(),
              ParticleTest::ProgramFolder::TexturePath("Particle_Texture.png"));
    EXPECT_EQ(loaded->GetParticleCount(), 12u);
    EXPECT_EQ(loaded->GetSrcBlendFactor(), 1);
    EXPECT_TRUE(loaded->IsHUDObject());
    EXPECT_EQ(loaded->GetBoundingSize(), 80.0f);
    EXPECT_EQ(loaded->GetNode()->GetChildCount(), 1u);
    EXPECT_STREQ(loaded->GetEmitter()->GetClassName(), "Plaxen::CircleEmitter");
    for (unsigned i = 0; i < 12; ++i) {
        const Engine::Particle& a = system->GetRenderRecords()[i];
        const Engine::Particle& b = loaded->GetRenderRecords()[i];
        // Compares raw bytes, so the floats must come back bit for bit and not just close.
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << i;
        EXPECT_EQ(loaded->GetParticles()[i].position, system->GetParticles()[i].position);
        EXPECT_EQ(loaded->GetParticles()[i].alive, system->GetParticles()[i].alive);
    }
    // Saved again, the loaded system writes what it read, byte for byte.
    Core::MemoryFile again;
    // A second save covers stored fields that have no check of their own above: one that was read
    // wrongly would change the bytes.
    loaded->Save(again);
    EXPECT_EQ(ParticleTest::Bytes(again), saved);
    // And both go on alike from the same draws.
    Math::SeedRandom(5);
    system->UpdateFrame(0.01f);
    Math::SeedRandom(5);
    loaded->UpdateFrame(0.01f);
    for (unsigned i = 0; i < 12; ++i)
        EXPECT_EQ(std::memcmp(&system->GetRenderRecords()[i], &loaded->GetRenderRecords()[i], sizeof(Engine::Particle)), 0);
}

TEST_F(ParticleSystemTest, DamagedStreamsLoadWithoutWritingPastTheRecords)
{
    SmartPtr<ParticleSystem> system = Make(6);
    // Ten updates put the system in a running state before it is saved.
    system->WarmUp(0.1f);
    Core::MemoryFile out;
    system->Save(out);
    const std::vector<unsigned char> bytes = ParticleTest::Bytes(out);
    // The cuts fall at a quarter, at half and five bytes before the end, so reading breaks off at
    // different depths of the stored form.
    for (std::size_t cut : {bytes.size() / 4, bytes.size() / 2, bytes.size() - 5}) {
        SCOPED_TRACE(cut);
        Core::MemoryFile in(bytes.data(), static_cast<uint32_t>(cut));
        SmartPtr<ParticleSystem> damaged(CORE_NEW ParticleSystem());
        damaged->Load(in);
        EXPECT_TRUE(in.HasError());
        // The pool and the count must agree even after a broken load, because the update walks
        // slots and records side by side.
        EXPECT_EQ(damaged->GetParticles().size(), damaged->GetParticleCount());
        // Steps the half-loaded system once, which would touch memory outside the arrays if their
        // sizes did not match.
        damaged->UpdateFrame(0.01f);
    }
}

TEST_F(ParticleSystemTest, ACloneDrawsThroughItsOwnNodeAndEmitter)
{
    SmartPtr<ParticleSystem> system = Make(5);
    system->SetParticleLifeTime(10, 10);
    // An ending colour of zeros gives the records something that changes with age, which the last
    // comparison of this test needs.
    system->SetParticleEndingColor(Color(0, 0, 0, 0), Color(0, 0, 0, 0));
    // 500 a second times 0.01 s fills all five slots in the first update, and the lifetime of 10 s
    // keeps them filled.
    system->SetEmissionRate(500, 500);
    system->WarmUp(0.05f);
    ASSERT_EQ(Alive(*system), 5);
    SmartPtr<ParticleSystem> copy(static_cast<ParticleSystem*>(system->Clone()));
    ASSERT_NE(copy->GetEngineNode(), nullptr);
    EXPECT_NE(copy->GetEngineNode(), system->GetEngineNode());
    EXPECT_EQ(copy->GetNode()->GetChildCount(), 1u);
    // Different addresses here and equal bytes in the next check: the copy has taken over the
    // contents and not the array.
    EXPECT_NE(copy->GetRenderRecords(), system->GetRenderRecords());
    EXPECT_EQ(std::memcmp(copy->GetRenderRecords(), system->GetRenderRecords(), 5 * sizeof(Engine::Particle)), 0);
    EXPECT_NE(copy->GetEmitter().Get(), system->GetEmitter().Get());
    EXPECT_STREQ(copy->GetEmitter()->GetClassName(), "Plaxen::PointEmitter");
    EXPECT_EQ(Alive(*copy), Alive(*system));
    // Changed on the copy and read on the original, which must keep its 7; a shared setting would
    // show here.
    copy->SetDstBlendFactor(1);
    EXPECT_EQ(system->GetDstBlendFactor(), 7);
    // The copy alone moves on. If both drew from the same records, the comparison below would find
    // them equal.
    copy->UpdateFrame(0.01f);
    EXPECT_NE(std::memcmp(copy->GetRenderRecords(), system->GetRenderRecords(), 5 * sizeof(Engine::Particle)), 0);
}

TEST_F(ParticleSystemTest, InitReplacesTheNodeAndABaseWithoutNodeRoundTrips)
{
    SmartPtr<ParticleSystem> system(CORE_NEW ParticleSystem());
    system->Init(ParticleTest::ProgramFolder::TexturePath(), 3, 10, Vector2D(0, 0));
    // The second Init must take the first node off the scene node before hanging up its own, or
    // there would be two children. The pool and the records change size together, from 3 to 7.
    system->Init(ParticleTest::ProgramFolder::TexturePath("particle head1.png"), 7, 10, Vector2D(0, 0));
    EXPECT_EQ(system->GetNode()->GetChildCount(), 1u);
    EXPECT_EQ(system->GetParticles().size(), 7u);
    EXPECT_EQ(system->GetEngineNode()->GetParticleCount(), 7u);

    // Set before there was a node: the node draws in the frame the particles are simulated in.
    SmartPtr<ParticleSystem> world(CORE_NEW ParticleSystem());
    // There is no node yet to pass the setting to, so the system keeps it and Init hands it to the
    // new node.
    world->SetUseLocalCoordinates(false);
    world->Init(ParticleTest::ProgramFolder::TexturePath(), 2, 10, Vector2D(0, 0));
    EXPECT_FALSE(world->GetUseLocalCoordinates());
    EXPECT_FALSE(world->GetEngineNode()->GetUseLocalCoordinates());

    // A base object that was never given a texture or a pool; its stored form must be able to say
    // that there is no node.
    SmartPtr<ParticleSystemBase> base(CORE_NEW ParticleSystemBase());
    SmartPtr<ParticleSystemBase> loaded = ParticleTest::RoundTrip(*base);
    EXPECT_EQ(loaded->GetEngineNode(), nullptr);
    EXPECT_EQ(loaded->GetParticleCount(), 0u);
}

TEST_F(ParticleSystemTest, InViewportOnlyWithACameraThatSeesTheBounds)
{
    SmartPtr<ParticleSystem> near = Make(2);
    SmartPtr<ParticleSystem> far = Make(2);
    far->SetPosition(100000, 0);
    // The cast names the overload that takes a pointer; 0u in the next check picks the one that
    // takes a number.
    EXPECT_FALSE(near->IsInViewport(static_cast<Viewport*>(nullptr)));
    EXPECT_FALSE(near->IsInViewport(0u)); // no level
    SmartPtr<Viewport> viewport(CORE_NEW Viewport(0, 0, 160, 120));
    EXPECT_FALSE(near->IsInViewport(viewport.Get())); // no camera

    SmartPtr<Camera> camera(CORE_NEW Camera(45));
    camera->SetZOrder(300);
    camera->UpdateTransform();
    viewport->SetCamera(camera.Get());
    SmartPtr<Engine::SceneGraph> scene(CORE_NEW Engine::SceneGraph(ParticleTest::SharedRenderer()));
    // The casts give the list one common type, without which the compiler could not deduce it from
    // three different pointers.
    for (GameObject* object : {static_cast<GameObject*>(camera.Get()), static_cast<GameObject*>(near.Get()),
                               static_cast<GameObject*>(far.Get())})
        scene->AddChild(Core::SmartPtr<Engine::Node>(object->GetNode()));
    // Run after the objects are attached and before the questions below, so that the answers rest
    // on an updated scene.
    scene->UpdateScene(0);
    // Both systems have the same bounding size of 64 and differ in x alone, so the position
    // decides the two answers.
    EXPECT_TRUE(near->IsInViewport(viewport.Get()));
    EXPECT_FALSE(far->IsInViewport(viewport.Get()));
}
