#pragma once
// Forwarding of the scripts' references to an object.
#include "core/Core_Object.h"

namespace Core {

// Every userdata that refers to `from`, now and once it is gone, refers to `to` instead: `from`
// was a stand-in for `to` (a load found the object a script made again to be one it read).
void ForwardScriptReferences(Base& from, Base& to);

} // namespace Core
