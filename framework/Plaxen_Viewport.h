#pragma once
// A named screen rectangle of a level: owns an engine viewport, names the camera it shows and
// draws the game's scene graph through that camera when the level renders.
#include <cstdint>

#include "core/Core_File.h"
#include "core/Core_Object.h"
#include "core/Core_String.h"
#include "core/math/Math_Color.h"
#include "core/math/Math_Point2D.h"
#include "scene/Engine_Camera.h"

struct lua_State;

#ifndef PLAXEN_DECLARE_SCRIPT_METHOD
#define PLAXEN_DECLARE_SCRIPT_METHOD(name) int Script##name(lua_State* L);
#endif

// The viewport's script method table, in table order (defined by the script interface, script/).
#define PLAXEN_VIEWPORT_SCRIPT_METHODS(X) \
    X(GetWidth) X(GetHeight) X(Set) X(Get) X(SetWidth) X(SetHeight) X(SetPosition) X(SetPositionX) \
    X(SetPositionY) X(GetPosition) X(GetPositionX) X(GetPositionY) X(SetClearColor) X(GetClearColor) \
    X(SetCamera) X(GetCamera) X(SetName) X(GetName) X(SetBackground) X(GetBackground)

namespace Plaxen {

class Camera;

class Viewport : public Core::Object {
    CORE_OBJECT_NAME(Viewport, "Plaxen::Viewport")

public:
    // Lower-left corner and size in window pixels; negative sizes become 0.
    Viewport(int x, int y, int width, int height);
    ~Viewport() override;
    Viewport(const Viewport&) = delete;
    Viewport& operator=(const Viewport&) = delete;

    int PushToLua(lua_State* L) override;
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

    void Set(int x, int y, int width, int height);
    void Get(int& x, int& y, int& width, int& height) const;
    int GetWidth() const { return m_engineViewport->GetWidth(); }
    int GetHeight() const { return m_engineViewport->GetHeight(); }
    void SetWidth(int width);
    void SetHeight(int height);
    // Coordinates are truncated toward zero.
    void SetPosition(const Math::Point2D& position) { SetPosition(position.x, position.y); }
    void SetPosition(float x, float y);
    void SetPositionX(float x);
    void SetPositionY(float y);
    Math::Point2D GetPosition() const;
    void GetPosition(float& x, float& y) const;
    float GetPositionX() const { return static_cast<float>(m_engineViewport->GetX()); }
    float GetPositionY() const { return static_cast<float>(m_engineViewport->GetY()); }

    void SetClearColor(const Math::Color& color) { m_engineViewport->SetClearColor(color); }
    Math::Color GetClearColor() const { return m_engineViewport->GetClearColor(); }
    // Not owned: the camera belongs to a layer of the same level.
    void SetCamera(Camera* camera) { m_camera = camera; }
    Camera* GetCamera() const { return m_camera; }
    void SetName(const Core::String& name) { m_name = name; }
    const Core::String& GetViewportName() const { return m_name; }
    // Stores the path and loads the image as the viewport's background.
    void SetBackground(const Core::String& path);
    const Core::String& GetBackground() const { return m_background; }

    // Draws the game's scene graph through the camera; nothing without a camera or an area.
    void Render(float dt);

    // Script-side constructor: (x, y, width, height) with exactly four arguments, else 800 x 600
    // at the origin.
    explicit Viewport(lua_State* L);
    PLAXEN_VIEWPORT_SCRIPT_METHODS(PLAXEN_DECLARE_SCRIPT_METHOD)

    Engine::Viewport* GetEngineViewport() const { return m_engineViewport.Get(); }

private:
    Core::SmartPtr<Engine::Viewport> m_engineViewport;
    Core::String m_name;
    Core::String m_background;
    Camera* m_camera = nullptr;
};

} // namespace Plaxen
