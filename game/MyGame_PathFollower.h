#pragma once
// Moves a particle system along a path at a fixed pace: the score particles along straight
// segments, the win faces along Bezier chains. The position along the path is the fraction of
// its length travelled, so the pace is the same on every part of the path.
#include <cmath>

#include "core/Core_File.h"
#include "core/Core_Object.h"
#include "core/math/Math_Vector2D.h"
#include "framework/Plaxen_Game.h"
#include "framework/Plaxen_GameObject.h"
#include "particles/Plaxen_CompositeBezierCurve.h"
#include "particles/Plaxen_PolylinePath.h"

template <class P>
class PathFollower {
public:
    // Moves by speed * dt along the path and reports the point and the path's direction there.
    // Without a path nothing moves and nothing is reported.
    void Advance(float dt, Math::Vector2D& position, Math::Vector2D& direction)
    {
        if (!path)
            return;
        // A path of no length (or a missing file) has nowhere to go.
        const float length = path->GetLength();
        if (length > 0.0f) {
            const float distance = speed * dt;
            const float step = distance / length;
            parameter = parameter + step;
        }
        if (parameter < 0.0f)
            parameter = loop ? parameter - std::trunc(parameter) + 1.0f : 0.0f;
        else if (parameter > 1.0f)
            parameter = loop ? parameter - std::trunc(parameter) : 1.0f;
        PointAt(*path, parameter, position, direction);
        if (speed < 0.0f || (speed == 0.0f && reverseAtRest == 1))
            direction = -direction;
    }

    void SetPath(const Core::SmartPtr<P>& newPath) { path = newPath; }

    void Save(Core::File& file) const
    {
        file << path << reverseAtRest << parameter << speed << loop;
    }
    void Load(Core::File& file)
    {
        file >> path >> reverseAtRest >> parameter >> speed >> loop;
    }

    Core::SmartPtr<P> path;
    int32_t reverseAtRest = 0;
    float parameter = 0.0f;
    float speed = 0.0f;
    bool loop = true;

private:
    static void PointAt(const Plaxen::PolylinePath& p, float t, Math::Vector2D& position, Math::Vector2D& direction)
    {
        p.GetPointAt(t, position, direction);
    }
    static void PointAt(const Plaxen::CompositeBezierCurve& p, float s, Math::Vector2D& position,
                        Math::Vector2D& direction)
    {
        p.GetPointAndTangent(s, position, direction);
    }
};

// The follower's data follows the particle system's own in a saved game.
template <class P>
void SaveMember(Core::File& file, const PathFollower<P>& follower)
{
    follower.Save(file);
}
template <class P>
void LoadMember(Core::File& file, PathFollower<P>& follower)
{
    follower.Load(file);
}

// One frame of a path-following object: the follower moves by pace * dt and the object goes to
// where it is (to (0, 0) when the follower has no path).
template <class P>
void FollowPath(Plaxen::GameObject& object, PathFollower<P>& follower, float pace, float dt)
{
    Math::Vector2D position(0.0f, 0.0f);
    Math::Vector2D direction(0.0f, 0.0f);
    follower.Advance(pace * dt, position, direction);
    object.SetPosition(position);
}

// The follower of a class made from level content: the path read from its file below the
// executable's folder, at the start, running forward at 100 units per second.
template <class P>
PathFollower<P> MakePathFollower(const char* pathFile, int32_t reverseAtRest)
{
    PathFollower<P> follower;
    follower.SetPath(Core::SmartPtr<P>(CORE_NEW P((Plaxen::Game::GetDirectory() + pathFile).ToStd())));
    follower.reverseAtRest = reverseAtRest;
    follower.speed = 100.0f;
    return follower;
}
