#pragma once
// One line segment as a scene object, its end points in the object's own frame, drawn in the
// object's modulation colour and opacity. The framework shows collision segments, bounding
// rectangles and the broad-phase grid with it.
#include "core/math/Math_Point2D.h"
#include "framework/Plaxen_GameObject.h"
#include "scene/Engine_Lines.h"

namespace Plaxen {

class Line : public GameObject {
    CORE_OBJECT_NAME(Line, "Plaxen::Line")

public:
    // The class factory's line; Load builds its segment.
    Line();
    Line(const Math::Point2D& a, const Math::Point2D& b);
    Line(const Line& other);
    ~Line() override;

    Core::Object* Clone() const override;
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;
    void PostUpdate(float dt) override;

    void SetPointA(const Math::Point2D& point);
    Math::Point2D GetPointA() const;
    void SetPointB(const Math::Point2D& point);
    Math::Point2D GetPointB() const;
    Engine::Lines* GetEngineLines() const { return m_engineLines.Get(); }

private:
    void Attach(Engine::Lines* lines);

    Core::SmartPtr<Engine::Lines> m_engineLines;
};

} // namespace Plaxen
