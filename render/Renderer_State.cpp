#include "render/Renderer_State.h"

#include <typeinfo>

namespace Renderer {

void State::Apply(IRenderer&) const {}

void State::Capture(IRenderer&) {}

void State::SetDefaults() { flags = 0; }

bool StateTypeLess(Core::SmartPtr<State> a, Core::SmartPtr<State> b)
{
    return typeid(*a).before(typeid(*b));
}

bool StateTypeEqual(Core::SmartPtr<State> a, Core::SmartPtr<State> b) { return typeid(*a) == typeid(*b); }

} // namespace Renderer
