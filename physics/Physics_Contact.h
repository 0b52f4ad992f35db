#pragma once
// The constraint between two touching bodies: a normal row that keeps them from approaching
// and a friction row bounded by the friction coefficient times the normal row's multiplier.
#include "physics/Physics_Joint.h"

namespace Physics2D {

class Contact : public Joint {
    CORE_OBJECT_NAME(Contact, "Physics2D::Contact")
public:
    Contact();
    // normal points from the second body toward the first; anchors are each body's position
    // at the moment of contact.
    Contact(const Math::Vector2D& point, const Math::Vector2D& normal, const Math::Vector2D& anchorA,
            const Math::Vector2D& anchorB, float penetration, float restitution, float friction, bool dynamicPair);
    // Scripts make empty contacts.
    explicit Contact(lua_State* L);

    int PushToLua(lua_State* L) override { return Core::PushObjectToLua(L, this, "Contact"); }

    // Each body's displacement since the moment of contact.
    void Init() override;
    void FillRows() override;
    // The depth left along the normal after a correction moved the bodies; 0 once they
    // passed each other.
    float ComputePenetration();

    void SetAnchorA(const Math::Vector2D& anchor) { anchorA = anchor; }
    void SetAnchorB(const Math::Vector2D& anchor) { anchorB = anchor; }
    Math::Vector2D GetAnchorA() const { return anchorA; }
    Math::Vector2D GetAnchorB() const { return anchorB; }
    Math::Vector2D GetPoint() const { return point; }
    Math::Vector2D GetNormal() const { return normal; }
    Math::Vector2D GetTangent() const { return tangent; }
    void SetPenetration(float depth) { penetration = depth; }
    float GetPenetration() const { return penetration; }
    float GetRestitution() const { return restitution; }
    float GetFriction() const { return friction; }
    bool IsDynamicPair() const { return dynamicPair; }

    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

private:
    Math::Vector2D point;
    Math::Vector2D normal;
    Math::Vector2D tangent;
    Math::Vector2D anchorA;
    Math::Vector2D anchorB;
    Math::Vector2D displacementA;
    Math::Vector2D displacementB;
    Math::Vector2D fillSeparation;
    Math::Vector2D currentSeparation;
    Math::Vector2D reservedVector;
    float reserved1 = 0.0f;
    float reserved2 = 0.0f;
    Math::Vector2D localPointA;
    Math::Vector2D localPointB;
    Math::Vector2D pointA;
    Math::Vector2D pointB;
    Math::Vector2D currentPointA;
    Math::Vector2D currentPointB;
    Math::Vector2D rA;
    Math::Vector2D rB;
    float penetration = 0.0f;
    float restitution = 0.0f;
    float friction = 0.0f;
    bool dynamicPair = false;
};

} // namespace Physics2D
