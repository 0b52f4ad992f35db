/*
 * Supplies do-nothing base behaviour for states and compares them by run-time class, not by
 * content.
 */
#include "render/Renderer_State.h"

#include <typeinfo>

namespace Renderer {

void State::Apply(IRenderer&) const {}

void State::Capture(IRenderer&) {}

void State::SetDefaults() { flags = 0; }

bool StateTypeLess(Core::SmartPtr<State> a, Core::SmartPtr<State> b)
{
    const State& first = *a;
    const State& second = *b;
    // The order is set by the implementation and can differ between runs, so do not store it.
    return typeid(first).before(typeid(second));
}

bool StateTypeEqual(Core::SmartPtr<State> a, Core::SmartPtr<State> b)
{
    // Typeid on a reference to a polymorphic object gives its run-time class; on the smart
    // pointers it would always match.
    const State& first = *a;
    const State& second = *b;
    return typeid(first) == typeid(second);
}

} // namespace Renderer
