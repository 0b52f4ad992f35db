// Collision results read through an object's collision info, and the game's contact callback
// that turns them into physics contacts through its filter hook. The results are written into
// the objects' result buffers as a collision pass would leave them.
#include <gtest/gtest.h>

#include "ObjectsTestSupport.h"
#include "collision/Collision_Engine.h"
#include "framework/Plaxen_CollisionInfo.h"
#include "physics/Physics_Engine.h"
#include "physics/Physics_RigidBody.h"

using namespace ObjectsTest;
using Collision2D::CollisionResultBuffer;

namespace {

// Gives each test a running game with one layer and three objects that carry a collision object
// and a rigid body. The tests write hits into the result buffers and read them back through
// CollisionInfo or hand them to Game::OnContact. No test runs a frame after writing its hits, so
// what is read is exactly what was written.
class CollisionInfoTest : public GameFixture {
protected:
    void SetUp() override
    {
        StartGame([this](uint32_t) {
            auto* level = CORE_NEW Plaxen::Level();
            layer = CORE_NEW Plaxen::Layer(0.0f);
            level->AddLayer(layer);
            return level;
        });
        // The callback above has to have run before the first Add, because Add reads the layer's
        // collision id and puts the object into that layer.
        game->Frame();
        a = Add("a", 0.0f);
        b = Add("b", 50.0f);
        c = Add("b", 90.0f); // a second object of the same name
        // The dynamic objects get no collision data, so this frame's pass leaves no hits of its
        // own in the buffers.
        game->Frame();
    }

    // The collision object and the mass are attached before the object goes into the layer. The
    // returned pointer is a plain reference for the test, and the fixture never deletes it.
    Plaxen::GameObject* Add(const char* name, float x)
    {
        auto* object = CORE_NEW Plaxen::GameObject();
        object->SetName(name);
        object->SetPosition(x, 0.0f);
        object->AddCollision(CORE_NEW Collision2D::DynamicObject(), layer->GetCollisionId());
        object->AddPhysicalProperties(Physics2D::MassProperties(1.0f, 1.0f, Math::Vector2D()), Physics2D::IntegrationEuler);
        layer->AddGameObject(object);
        return object;
    }

    // The engine's answer is dereferenced without a check, so the object must still have its
    // collision object. Tests that call RemoveCollision therefore write their hits first.
    CollisionResultBuffer& Results(Plaxen::GameObject* object)
    {
        return *game->GetCollisionEngine()->GetCollisionResults(object->GetCollisionId());
    }

    // A hit on a shape: its partner's user id and one own-shape user id per contact point.
    static void FillShape(Collision2D::ShapeCollisionRecord& r, unsigned partnerUserId, std::vector<int> ownLines,
                          std::vector<int> ownCircles = {})
    {
        r.userId = partnerUserId;
        // The longer list decides the number of contact points, and the shorter one is padded with
        // NO_USER_ID. With no own lines and own circles {5} there is one point, whose line id is
        // NO_USER_ID and whose circle id is 5. The lists must fit the record's point arrays; the
        // tests use three points at most.
        r.numberOfIntersectedPoints = static_cast<int>(std::max(ownLines.size(), ownCircles.size()));
        for (int p = 0; p < r.numberOfIntersectedPoints; ++p) {
            // Point p lies at (p, 1), so a test can tell from x which point a contact was made
            // from.
            r.contactPoint[p] = Math::Point2D(static_cast<float>(p), 1.0f);
            r.normal[p] = Math::Vector2D(0.0f, 1.0f);
            r.myLineSegmentUserId[p] = p < static_cast<int>(ownLines.size()) ? ownLines[p] : Collision2D::NO_USER_ID;
            r.myCircleUserId[p] = p < static_cast<int>(ownCircles.size()) ? ownCircles[p] : Collision2D::NO_USER_ID;
        }
    }

    // Writes one geometry record with at most one segment and one circle sub-record. The circle
    // sub-record gets partnerUserId + 1, so 20 gives segment 20 and circle 21, while ownLine is
    // repeated for every point of both. With both counts 0 the record still holds its id and
    // contact position but has no contact points.
    void AddGeometryHit(Plaxen::GameObject* of, Plaxen::GameObject* partner, Math::Point2D position, int segmentPoints,
                        int circlePoints, unsigned partnerUserId = 0, int ownLine = Collision2D::NO_USER_ID)
    {
        CollisionResultBuffer& buffer = Results(of);
        // The slot is picked by the current count and counted only by the commit at the end.
        // Filling has to come first, since after the commit the count points at the next slot.
        Collision2D::DGEO_C& record = buffer.dynamicGeometries[static_cast<std::size_t>(buffer.currentDynamicGeometriesNumber)];
        // The record refers to its partner by collision id, not by pointer, so the partner needs
        // its collision object when the hit is written.
        record.id = static_cast<int>(partner->GetCollisionId());
        record.contactPosition = position;
        record.penetrationDistance = 0.5f;
        if (segmentPoints > 0) {
            FillShape(record.lineSegments[static_cast<std::size_t>(record.currentLineSegmentsNumber)], partnerUserId,
                      std::vector<int>(static_cast<std::size_t>(segmentPoints), ownLine));
            record.CommitLineSegmentResult();
        }
        if (circlePoints > 0) {
            FillShape(record.circles[static_cast<std::size_t>(record.currentCirclesNumber)], partnerUserId + 1,
                      std::vector<int>(static_cast<std::size_t>(circlePoints), ownLine));
            record.CommitCircleResult();
        }
        buffer.CommitDynamicGeometryResult();
    }

    // Rectangle hits go into a list of their own, the one read when the sprite queries are called
    // with false. The id is enough for finding the partner.
    void AddRectangleHit(Plaxen::GameObject* of, Plaxen::GameObject* partner)
    {
        CollisionResultBuffer& buffer = Results(of);
        buffer.rectangles[static_cast<std::size_t>(buffer.currentRectanglesNumber)].id =
            static_cast<int>(partner->GetCollisionId());
        buffer.CommitRectangleResult();
    }

    // The circle flag tells the kind of the static shape that was hit. The kind of the own shape
    // follows from which list holds its id: true with ownCircles {5} is circle against circle.
    void AddStaticHit(Plaxen::GameObject* of, bool circle, unsigned userId, std::vector<int> ownLines,
                      std::vector<int> ownCircles = {})
    {
        CollisionResultBuffer& buffer = Results(of);
        if (circle) {
            FillShape(buffer.circles[static_cast<std::size_t>(buffer.currentCirclesNumber)], userId, ownLines, ownCircles);
            buffer.CommitCircleResult();
        } else {
            FillShape(buffer.lineSegments[static_cast<std::size_t>(buffer.currentLineSegmentsNumber)], userId, ownLines,
                      ownCircles);
            buffer.CommitLineSegmentResult();
        }
    }

    // Physics ids count from 1 while the body list is indexed from 0, so id 1 is entry 0. The
    // object must have a body, as an id of 0 would index before the list.
    Physics2D::RigidBody* BodyOf(Plaxen::GameObject* object) const
    {
        return game->GetPhysicsEngine()->GetRigidBodyList()[object->GetPhysicsId() - 1].Get();
    }

    Plaxen::Layer* layer = nullptr;
    Plaxen::GameObject* a = nullptr;
    Plaxen::GameObject* b = nullptr;
    Plaxen::GameObject* c = nullptr;
};

TEST_F(CollisionInfoTest, NothingTouchedAnswersZeroAndFalse)
{
    const Plaxen::CollisionInfo info = a->GetCollisionInfo();
    // An object without hits still has a buffer; a null buffer is the answer only once the
    // collision object is gone.
    ASSERT_NE(info.GetBuffer(), nullptr);
    EXPECT_FALSE(a->ObjectInCollision());
    // Counts are not negative, so a sum of 0 means that each of the five is 0.
    EXPECT_EQ(info.GetNumberOfCollidedSprites(true) + info.GetNumberOfCollidedSprites(false) +
                  info.GetNumberOfCollidedCircles() + info.GetNumberOfCollidedLineSegments() +
                  info.GetNumberOfCollidedTileMaps(),
              0);
    EXPECT_FALSE(info.IsCollidedWithSprite("b", true));
    EXPECT_FALSE(info.IsMyLineSegmentCollided(1));
    EXPECT_EQ(info.GetCollidedSprite(0, true), nullptr);
    EXPECT_EQ(Plaxen::CollisionInfo().GetNumberOfCollidedCircles(), 0);
}

TEST_F(CollisionInfoTest, PartnersAreFoundByNameAndByIndex)
{
    // Both b and c are named "b", so only the index tells them apart. One is hit through a segment
    // and the other through a circle, and both count as one sprite each.
    AddGeometryHit(a, b, Math::Point2D(1, 1), 1, 0);
    AddGeometryHit(a, c, Math::Point2D(2, 2), 0, 1);
    AddRectangleHit(a, b);
    const Plaxen::CollisionInfo info = a->GetCollisionInfo();
    EXPECT_TRUE(a->ObjectInCollision());
    EXPECT_EQ(info.GetNumberOfCollidedSprites(true), 2);
    EXPECT_EQ(info.GetNumberOfCollidedSprites(false), 1);
    EXPECT_TRUE(info.IsCollidedWithSprite("b", true));
    EXPECT_TRUE(info.IsCollidedWithSprite("b", false));
    EXPECT_FALSE(info.IsCollidedWithSprite("a", true));
    EXPECT_EQ(info.GetCollidedSprite(0, true), b);
    EXPECT_EQ(info.GetCollidedSprite(1, true), c);
    EXPECT_EQ(info.GetCollidedSprite(2, true), nullptr) << "beyond the records of the pass";

    // A partner whose collision object has gone is no longer found.
    c->RemoveCollision();
    // The info was taken before the removal and a's record is still there, yet the answer changes
    // from c to null. The partner is thus looked up at each call and not kept in the info.
    EXPECT_EQ(info.GetCollidedSprite(1, true), nullptr);
}

TEST_F(CollisionInfoTest, UserIdsOfPartnerShapesAndOfOwnShapes)
{
    // Own segments 3 and 4 touch static segment 7, and own circle 5 touches static circle 8. Own
    // segment 6 touches both of b's shapes, segment 20 and circle 21.
    AddStaticHit(a, false, 7, {3, 4});
    AddStaticHit(a, true, 8, {}, {5});
    AddGeometryHit(a, b, Math::Point2D(0, 0), 1, 1, 20, 6);
    const Plaxen::CollisionInfo info = a->GetCollisionInfo();
    EXPECT_TRUE(info.IsCollidedWithLineSegment(7));
    // Id 8 was hit, but as a circle: ids of segments and circles are looked up apart.
    EXPECT_FALSE(info.IsCollidedWithLineSegment(8));
    EXPECT_TRUE(info.IsCollidedWithCircle(8));
    EXPECT_TRUE(info.IsCollidedWithSpriteLineSegment(20));
    EXPECT_TRUE(info.IsCollidedWithSpriteCircle(21));
    EXPECT_FALSE(info.IsCollidedWithSpriteCircle(20));

    struct Case {
        bool lineSegment;
        int own;
        int partner; // -1: the one-argument form
        bool expected;
    };
    const Case cases[] = {
        {true, 4, -1, true},   // second contact point of the static segment
        {true, 4, 7, true},    // ... whose partner has user id 7
        {true, 4, 8, false},   // not the circle's partner
        {true, 6, -1, true},   // first own entry of a geometry sub-record
        {true, 6, 21, true},   // the circle sub-record's partner
        {true, 9, -1, false},
        {false, 5, -1, true},  // own circle against the static circle
        {false, 5, 7, false},
        {false, 5, 8, true},
        {false, 3, -1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.own) + " against " + std::to_string(k.partner));
        // A negative partner picks the overload that accepts any partner. With a partner given,
        // both ids must meet in the same record: own 4 touched only 7, so 4 against 8 is false
        // although 8 was hit as well.
        const bool got = k.lineSegment ? (k.partner < 0 ? info.IsMyLineSegmentCollided(k.own)
                                                        : info.IsMyLineSegmentCollided(k.own, k.partner))
                                       : (k.partner < 0 ? info.IsMyCircleCollided(k.own)
                                                        : info.IsMyCircleCollided(k.own, k.partner));
        EXPECT_EQ(got, k.expected);
    }
}

TEST_F(CollisionInfoTest, TileMapEntriesByFilter)
{
    CollisionResultBuffer& buffer = Results(a);
    Collision2D::TMAP_C& record = buffer.tileMaps[0];
    // Entries 0 to 3 get ids 0, 1, 0, 1, sides 1, 1, 1, 2 and a cellX and hot spot equal to their
    // index; cellY is 5 throughout. The new and the static list hold the same entries.
    for (int e = 0; e < 4; ++e) {
        Collision2D::TMAP_DATA entry;
        entry.id = static_cast<unsigned char>(e % 2);
        entry.cellX = e;
        entry.cellY = 5;
        entry.collisionSide = e == 3 ? 2 : 1;
        entry.hotSpotIndex = e;
        record.AddNewEntry(entry);
        record.AddStaticEntry(entry);
    }
    buffer.CommitTileMapResult();
    const Plaxen::CollisionInfo info = a->GetCollisionInfo();
    // The leftover 99 shows that a query replaces the vector's contents instead of adding to them.
    std::vector<uint8_t> out{99};
    EXPECT_TRUE(info.GetTileMapNewEntries_UsingBoundingRectangle(-1, -1, -1, 0, 0, out, 1));
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3})) << "every entry from the start index on";
    // The answers are entry indexes, not tile ids. Here id 1 and cellY 5 are asked for, which
    // entries 1 and 3 meet; -1 leaves a field open, and so does 0 for the side.
    EXPECT_TRUE(info.GetTileMapNewEntries_UsingBoundingRectangle(1, -1, 5, 0, 0, out, 0));
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 3}));
    // Side 2 belongs to entry 3 alone.
    EXPECT_TRUE(info.GetTileMapStaticEntries_UsingBoundingRectangle(-1, -1, -1, 2, 0, out, 0));
    EXPECT_EQ(out, (std::vector<uint8_t>{3}));
    EXPECT_TRUE(info.GetTileMapNewEntries_UsingHotSpot(-1, 2, -1, -1, 0, 0, out, 0));
    EXPECT_EQ(out, (std::vector<uint8_t>{2}));
    // Finding nothing returns false and also clears the {2} left by the call before.
    EXPECT_FALSE(info.GetTileMapStaticEntries_UsingHotSpot(0, 1, -1, -1, 0, out, 0));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(info.GetTileMapNewEntries_UsingBoundingRectangle(-1, -1, -1, 0, 1, out, 0)) << "no record 1";
}

TEST_F(CollisionInfoTest, AfterRemovingTheCollisionObjectNothingIsAnswered)
{
    // The hit is written while the buffer can still be reached, so the answers below show that it
    // goes with the collision object.
    AddStaticHit(a, false, 7, {1});
    a->RemoveCollision();
    EXPECT_EQ(a->GetCollisionInfo().GetBuffer(), nullptr);
    EXPECT_FALSE(a->ObjectInCollision());
    EXPECT_FALSE(a->GetCollisionInfo().IsCollidedWithLineSegment(7));
}

TEST_F(CollisionInfoTest, ContactsGoThroughTheFilterWithItsDefaults)
{
    // Two segment points and one circle point make three contacts with b, and the two static hits
    // add one each. The record on b has no points of its own and is there for its contact
    // position, which becomes anchor B.
    AddGeometryHit(a, b, Math::Point2D(1, 2), 2, 1);
    AddGeometryHit(b, a, Math::Point2D(7, 8), 0, 0);
    AddStaticHit(a, false, 1, {0});
    AddStaticHit(a, true, 2, {0});
    std::vector<std::pair<Plaxen::GameObject*, Plaxen::GameObject*>> asked;
    // The coefficients come in by reference already holding the defaults. This filter leaves them
    // alone, so the contacts must carry 0.3 and 0.5.
    game->filter = [&](Plaxen::GameObject* x, Plaxen::GameObject* y, float& restitution, float& friction) {
        asked.emplace_back(x, y);
        EXPECT_FLOAT_EQ(restitution, 0.3f);
        EXPECT_FLOAT_EQ(friction, 0.5f);
        return true;
    };
    Physics2D::PhysicsEngine* physics = game->GetPhysicsEngine();
    Plaxen::Game::OnContact(physics, game.Get());
    const auto& contacts = physics->GetContacts();
    ASSERT_EQ(contacts.size(), 5u);
    // The filter is asked once per contact point, not once per pair of objects.
    EXPECT_EQ(asked.size(), 5u + 0u) << "b's record has no contact points";
    // Dynamic pair: anchors from both records, bound to both bodies.
    EXPECT_EQ(asked[0], std::make_pair(a, b));
    EXPECT_EQ(contacts[0]->GetFirstBody(), BodyOf(a));
    EXPECT_EQ(contacts[0]->GetSecondBody(), BodyOf(b));
    EXPECT_EQ(contacts[0]->GetAnchorA(), Math::Vector2D(1, 2));
    EXPECT_EQ(contacts[0]->GetAnchorB(), Math::Vector2D(7, 8));
    EXPECT_FLOAT_EQ(contacts[0]->GetRestitution(), 0.3f);
    EXPECT_FLOAT_EQ(contacts[0]->GetFriction(), 0.5f);
    // This is the second segment point, which FillShape put at (1, 1).
    EXPECT_EQ(contacts[1]->GetPoint(), Math::Vector2D(1, 1));
    // Static shapes: no partner object, the static body.
    EXPECT_EQ(asked[3], std::make_pair(a, static_cast<Plaxen::GameObject*>(nullptr)));
    // Contacts 0 to 2 belong to the pair with b, so index 3 is the first static one.
    EXPECT_EQ(contacts[3]->GetFirstBody(), BodyOf(a));
    EXPECT_NE(contacts[3]->GetSecondBody(), BodyOf(b));
    EXPECT_FALSE(contacts[3]->IsDynamicPair());
}

TEST_F(CollisionInfoTest, FilterDecidesCoefficientsRefusalsAndOneWayContacts)
{
    // Three points give three filter calls: the first is an ordinary contact, the second is
    // one-way and the third is refused.
    AddGeometryHit(a, b, Math::Point2D(0, 0), 3, 0);
    int call = 0;
    game->filter = [&](Plaxen::GameObject*, Plaxen::GameObject*, float& restitution, float& friction) {
        ++call;
        restitution = 0.9f;
        friction = 0.1f;
        // The one-way mark is set from inside the filter and applies to the contact being decided.
        // The first contact, made before it, keeps b as its second body.
        if (call == 2)
            Plaxen::Game::SetOneWayCollision(true);
        return call != 3;
    };
    Physics2D::PhysicsEngine* physics = game->GetPhysicsEngine();
    Plaxen::Game::OnContact(physics, game.Get());
    const auto& contacts = physics->GetContacts();
    ASSERT_EQ(contacts.size(), 2u) << "the refused point makes no contact";
    EXPECT_FLOAT_EQ(contacts[0]->GetRestitution(), 0.9f);
    EXPECT_FLOAT_EQ(contacts[0]->GetFriction(), 0.1f);
    EXPECT_EQ(contacts[0]->GetSecondBody(), BodyOf(b));
    EXPECT_EQ(contacts[1]->GetFirstBody(), BodyOf(a));
    EXPECT_NE(contacts[1]->GetSecondBody(), BodyOf(b)) << "one way: b is not pushed";
}

TEST_F(CollisionInfoTest, AVanishedPartnerOrAnOwnerlessBodyMakesNoContact)
{
    // The hit needs b's collision id, so it is written before b loses its collision object.
    AddGeometryHit(a, b, Math::Point2D(0, 0), 1, 0);
    b->RemoveCollision();
    // The body of c still exists and its hit is recorded, but the way from the body back to a game
    // object is cut.
    BodyOf(c)->SetOwner(nullptr);
    AddStaticHit(c, false, 1, {0});
    Physics2D::PhysicsEngine* physics = game->GetPhysicsEngine();
    Plaxen::Game::OnContact(physics, game.Get());
    EXPECT_TRUE(physics->GetContacts().empty());
}

} // namespace
