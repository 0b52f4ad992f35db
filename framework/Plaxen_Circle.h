#pragma once
// A circle outline as a scene object, centred on the object's position and drawn in its
// modulation colour and opacity. The framework shows collision circles with it.
#include "framework/Plaxen_GameObject.h"
#include "scene/Engine_Circle.h"

namespace Plaxen {

class Circle : public GameObject {
    CORE_OBJECT_NAME(Circle, "Plaxen::Circle")

public:
    // The class factory's circle; Load builds its outline.
    Circle();
    explicit Circle(float radius);
    Circle(const Circle& other);
    ~Circle() override;

    Core::Object* Clone() const override;
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;
    void PostUpdate(float dt) override;

    void SetRadius(float radius);
    float GetRadius() const { return m_radius; }
    Engine::Circle* GetEngineCircle() const { return m_engineCircle.Get(); }

private:
    void Attach(Engine::Circle* circle);

    Core::SmartPtr<Engine::Circle> m_engineCircle;
    float m_radius = 0.0f;
};

} // namespace Plaxen
