/*
 * Ties an engine camera to a scene object by hanging it under the object's node, and tracks which
 * camera is the sound listener. The listener and the viewports refer to cameras by plain pointers,
 * so Teardown clears those references before the object goes. The field of view is held both here
 * and in the engine camera, and SetFOV keeps the two equal. Save and Load must handle the same
 * fields in the same order, base class first.
 */
#include "framework/Plaxen_Camera.h"

#include "core/Internal_Keyboard.h"
#include "core/math/Math_Quaternion.h"
#include "framework/Plaxen_Level.h"
#include "framework/Plaxen_Viewport.h"
#include "script/Lua_ScriptEngine.h"

namespace Plaxen {

Camera* Camera::s_activeListener = nullptr;

namespace {
constexpr float NearPlane = 0.1f;
constexpr float FarPlane = 10000.0f;

// Relies on the letter keys having consecutive codes and takes capitals only: 'C' becomes KeyA +
// 2.
constexpr int Letter(char letter) { return Input::KeyA + (letter - 'A'); }
} // namespace

Camera::Camera(float fieldOfView)
    : m_engineCamera(CORE_NEW Engine::Camera(fieldOfView, NearPlane, FarPlane)), m_fieldOfView(fieldOfView)
{
    m_node->AddChild(Core::SmartPtr<Engine::Node>(m_engineCamera.Get()));
    // Claims the role whenever no listener is set, so a camera made after the listener's teardown
    // takes it over.
    if (!s_activeListener)
        s_activeListener = this;
}

Camera::Camera(const Camera& other)
    : GameObject(other),
      m_engineCamera(static_cast<Engine::Camera*>(other.m_engineCamera->Clone())),
      m_fieldOfView(other.m_fieldOfView),
      m_teardownDone(other.m_teardownDone)
{
    m_node->AddChild(Core::SmartPtr<Engine::Node>(m_engineCamera.Get()));
    // Runs last, so the script meets a copy whose engine camera is already attached. It is called
    // on the new camera's script, with the source as the argument.
    if (m_scriptEnabled && m_script)
        CallScriptFunction(m_script, "OnClone", const_cast<Camera*>(&other));
}

// Virtual dispatch no longer reaches derived classes during destruction, and the qualified name
// makes that explicit. After an earlier Teardown this call returns at once.
Camera::~Camera() { Camera::Teardown(); }

int Camera::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "Camera"); }

Core::Object* Camera::Clone() const { return CORE_NEW Camera(*this); }

void Camera::Update(float dt) { GameObject::Update(dt); }

void Camera::Teardown()
{
    if (m_teardownDone)
        return;
    // The static pointer would otherwise outlive the camera it points to.
    if (s_activeListener == this)
        s_activeListener = nullptr;
    // A viewport does not hold its camera: the current level's viewports let go of this one,
    // which may go before they do (its lifetime, a script, a damaged save), and show nothing.
    if (Level* level = Level::GetCurrent())
        for (unsigned v = 0; v < level->GetViewportsCount(); ++v)
            if (Viewport* viewport = level->GetViewport(v); viewport && viewport->GetCamera() == this)
                viewport->SetCamera(nullptr);
    // Set before the base teardown, so a nested call arriving from there returns early instead of
    // running twice.
    m_teardownDone = 1;
    GameObject::Teardown();
}

void Camera::SetFOV(float degrees)
{
    m_fieldOfView = degrees;
    m_engineCamera->SetFOV(degrees);
}

void Camera::ComputeFrustum(Math::Frustum& out, int width, int height) const
{
    m_engineCamera->ComputeFrustum(out, width, height);
}

void Camera::UpdateFromKeyboard()
{
    // Shared by every camera of the process, made at the first call.
    static Math::Vector3 position;
    // A turn of 0 degrees is the identity, so flying starts looking along -z.
    static Math::Quaternion orientation = Math::Quaternion::FromAxisAngle(Math::Vector3(0.0f, 0.0f, -1.0f), 0.0f);

    orientation.Normalize();
    Math::Matrix4x4 rotation;
    Math::QuaternionToMatrix(orientation, rotation);
    const Math::Vector3 origin = rotation * Math::Vector3(0.0f, 0.0f, 0.0f);
    // The camera looks along its local -z, with x to the right and y up. The three axes are worked
    // out once per call, so several turn keys held together all use the axes from its start.
    Math::Vector3 forward = rotation * Math::Vector3(0.0f, 0.0f, -1.0f) - origin;
    Math::Vector3 right = rotation * Math::Vector3(1.0f, 0.0f, 0.0f) - origin;
    Math::Vector3 up = rotation * Math::Vector3(0.0f, 1.0f, 0.0f) - origin;
    forward.Normalize();
    right.Normalize();
    up.Normalize();
    // Units and degrees per call, not scaled by elapsed time, so the speed follows how often this
    // is called.
    const float step = 4.0f;
    const float turn = 4.0f;

    Input::Keyboard* keyboard = Input::GetKeyboard();
    if (keyboard) {
        auto rotate = [](const Math::Vector3& axis, float degrees) {
            // The orientation is static, so the lambda needs no capture. Normalising after each
            // product keeps rounding errors from building up, which the matrix formulas depend on.
            orientation = orientation * Math::Quaternion::FromAxisAngle(axis, degrees);
            orientation.Normalize();
        };
        if (keyboard->IsPressed(Input::KeyUp))
            position += forward * step;
        if (keyboard->IsPressed(Input::KeyDown))
            position += -(forward * step);
        if (keyboard->IsPressed(Letter('Q')))
            position += up * step;
        if (keyboard->IsPressed(Letter('A')))
            position += -(up * step);
        if (keyboard->IsPressed(Letter('Z')))
            position += -(right * step);
        if (keyboard->IsPressed(Letter('X')))
            position += right * step;
        if (keyboard->IsPressed(Letter('W')))
            rotate(right, -turn);
        if (keyboard->IsPressed(Letter('S')))
            rotate(right, turn);
        if (keyboard->IsPressed(Input::KeyRight))
            rotate(up, turn);
        if (keyboard->IsPressed(Input::KeyLeft))
            rotate(up, -turn);
        if (keyboard->IsPressed(Letter('V')))
            rotate(forward, turn);
        if (keyboard->IsPressed(Letter('C')))
            rotate(forward, -turn);
        // Checked last, so a reset discards the moves and turns made earlier in the same call.
        if (keyboard->IsPressed(Letter('R'))) {
            position = Math::Vector3();
            orientation = Math::Quaternion::FromAxisAngle(Math::Vector3(0.0f, 0.0f, -1.0f), 0.0f);
            orientation.Normalize();
        }
    }
    // Turns made in this call show from the next one on.
    m_node->SetTransformation(Math::Matrix4x4::Translation(position.x, position.y, position.z) * rotation);
}

void Camera::SaveActiveListener(Core::File& file) { file.WriteObject(s_activeListener); }

// Replaces whichever camera claimed the role while being constructed during loading.
void Camera::LoadActiveListener(Core::File& file) { s_activeListener = file.ReadObjectAs<Camera>(); }

void Camera::Save(Core::File& file)
{
    GameObject::Save(file);
    file << m_teardownDone << m_fieldOfView;
}

void Camera::Load(Core::File& file)
{
    GameObject::Load(file);
    // Read into a local first, so that SetFOV passes the loaded angle to the engine camera as well
    // as to the field.
    float fieldOfView = m_fieldOfView;
    file >> m_teardownDone >> fieldOfView;
    SetFOV(fieldOfView);
}

} // namespace Plaxen

namespace {
// The 45 degrees stand until Load sets the saved angle.
Core::Object* CreateCamera() { return CORE_NEW Plaxen::Camera(45.0f); }
const Core::ClassRegistrar s_cameraRegistrar(Plaxen::Camera::StaticClassName, &CreateCamera);
} // namespace
