#pragma once
// The base of every GUI element: a rectangle of GUI space with a tree of child controls,
// inherited visibility and enabled state, and the depth that orders drawing and hit tests.
// Input, layout, tab order, drawing and the stream form come with the GUI toolkit's controls.
#include <vector>

#include "core/Core_Object.h"
#include "core/Core_String.h"
#include "core/math/Math_Point2D.h"

namespace GUI {

class Control : public Core::Object {
    CORE_OBJECT_NAME(Control, "GUI::Control")
public:
    Control() : Control(Math::Point2D(), 64.0f, 64.0f) {}
    Control(const Math::Point2D& position, float width, float height)
        : m_position(position), m_width(width), m_height(height)
    {
    }

    int PushToLua(lua_State* L) override { return Core::PushObjectToLua(L, this, "Control"); }
    // Controls are not cloned.
    Core::Object* Clone() const override { return nullptr; }

    const Core::String& GetName() const { return m_name; }
    void SetName(const Core::String& name) { m_name = name; }
    Control* GetParent() const { return m_parent; }
    bool IsTopLevel() const { return m_parent == nullptr; }
    uint32_t GetChildCount() const { return static_cast<uint32_t>(m_children.size()); }
    Control* GetChild(uint32_t index) const { return index < m_children.size() ? m_children[index].Get() : nullptr; }

    bool IsEffectivelyVisible() const { return m_visible && (!m_parent || m_parent->IsEffectivelyVisible()); }
    bool IsEffectivelyEnabled() const { return m_enabled && (!m_parent || m_parent->IsEffectivelyEnabled()); }

    float GetDepth() const { return m_depth; }
    // Depth 0 for the control and every descendant.
    void ResetDepth()
    {
        m_depth = 0.0f;
        for (const auto& child : m_children)
            child->ResetDepth();
    }

    const Math::Point2D& GetPosition() const { return m_position; }
    float GetWidth() const { return m_width; }
    float GetHeight() const { return m_height; }

private:
    Math::Point2D m_position;
    std::vector<Core::SmartPtr<Control>> m_children;
    Control* m_parent = nullptr;
    Core::String m_name;
    bool m_visible = true;
    bool m_enabled = true;
    float m_depth = 0.0f;
    float m_width;
    float m_height;
};

} // namespace GUI
