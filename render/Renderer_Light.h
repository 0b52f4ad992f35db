/*
 * Describes lights in two forms: shared objects with one class per kind, and a flat record that
 * can hold any kind, told apart by a tag. The fields keep the same names and defaults in both, so
 * a light's values can be carried over one to one.
 */
#pragma once
// Fixed-function lights: directional, point and spot.
#include "core/Core_Object.h"
#include "core/math/Math_Color.h"
#include "core/math/Math_Vector3.h"

namespace Renderer {

class Light : public Core::Object {
public:
    Math::Color ambient{0.0f, 0.0f, 0.0f, 1.0f};
    Math::Color diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    Math::Color specular{1.0f, 1.0f, 1.0f, 1.0f};
    uint8_t enabled = 0;
};

class DirectionalLight : public Light {
public:
    Math::Vector3 direction{0.0f, 0.0f, -1.0f};
};

class PointLight : public Light {
public:
    Math::Vector3 position{0.0f, 0.0f, 0.0f};
    // OpenGL divides the light by constant + linear * d + quadratic * d * d. The defaults give 1
    // at any distance, so no falloff; a linear term of 0.5 would halve the light at d = 2.
    float constantAttenuation = 1.0f;
    float linearAttenuation = 0.0f;
    float quadraticAttenuation = 0.0f;
};

class SpotLight : public Light {
public:
    Math::Vector3 position{0.0f, 0.0f, 0.0f};
    Math::Vector3 direction{0.0f, 0.0f, -1.0f};
    float exponent = 0.0f;
    // In OpenGL 180 is the special value for no cone; real cones run from 0 to 90.
    float cutoff = 180.0f; // degrees
    float constantAttenuation = 1.0f;
    float linearAttenuation = 0.0f;
    float quadraticAttenuation = 0.0f;
};

// What the renderer hands to OpenGL for one light.
struct LightParameters {
    enum Kind : uint32_t { Point = 0, Spot = 1, Directional = 2 };
    uint32_t kind = Directional;
    Math::Color ambient{0.0f, 0.0f, 0.0f, 1.0f};
    Math::Color diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    Math::Color specular{1.0f, 1.0f, 1.0f, 1.0f};
    Math::Vector3 position{0.0f, 0.0f, 0.0f};
    Math::Vector3 direction{0.0f, 0.0f, -1.0f};
    float exponent = 0.0f;
    float cutoff = 180.0f;
    float constantAttenuation = 1.0f;
    float linearAttenuation = 0.0f;
    float quadraticAttenuation = 0.0f;
    bool enabled = false;
};

} // namespace Renderer
