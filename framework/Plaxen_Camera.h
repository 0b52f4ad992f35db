#pragma once
// The scene object that carries an engine camera: placing, moving, mounting or turning the
// object moves the eye. One camera is the active sound listener.
#include <cstdint>

#include "core/Core_File.h"
#include "core/math/Math_Frustum.h"
#include "framework/Plaxen_GameObject.h"
#include "scene/Engine_Camera.h"

// The camera's own script methods after those of every scene object, in table order.
#define PLAXEN_CAMERA_SCRIPT_METHODS(X) \
    X(SetFOV) X(GetFOV) X(UpdateFromKeyboard) X(MakeActiveListener) X(IsActiveListener) X(Clone)

namespace Plaxen {

class Camera : public GameObject {
    CORE_OBJECT_NAME(Camera, "Plaxen::Camera")

public:
    // Vertical field of view in degrees. The first camera of the process becomes the listener.
    explicit Camera(float fieldOfView);
    // The copy does not become the listener.
    Camera(const Camera& other);
    ~Camera() override;

    int PushToLua(lua_State* L) override;
    Core::Object* Clone() const override;
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;
    void Update(float dt) override;
    void Teardown() override;

    void SetFOV(float degrees);
    float GetFOV() const { return m_fieldOfView; }
    // The view volume this camera would have in a viewport of that size, in world coordinates.
    void ComputeFrustum(Math::Frustum& out, int width, int height) const;
    // Flies the node with the keyboard, for inspection.
    void UpdateFromKeyboard();

    void MakeActiveListener() { s_activeListener = this; }
    bool IsActiveListener() const { return s_activeListener == this; }
    static Camera* GetActiveListener() { return s_activeListener; }
    static void SetActiveListener(Camera* camera) { s_activeListener = camera; }
    static void SaveActiveListener(Core::File& file);
    static void LoadActiveListener(Core::File& file);

    // Script-side constructor: field of view from argument 1, else 45.
    explicit Camera(lua_State* L);
    PLAXEN_CAMERA_SCRIPT_METHODS(PLAXEN_DECLARE_SCRIPT_METHOD)

    Engine::Camera* GetEngineCamera() const { return m_engineCamera.Get(); }

private:
    Core::SmartPtr<Engine::Camera> m_engineCamera;
    float m_fieldOfView;
    uint8_t m_teardownDone = 0;

    static Camera* s_activeListener;
};

} // namespace Plaxen
