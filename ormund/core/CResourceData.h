// The form of resources compiled into the program: one table per resource
// module, made by the build from a folder of <TYPE>/<NAME> files. The table
// and its matching live in the platform layer, which image loading shares.
#pragma once

#include "platform/resources.h"

namespace Ormund {

using platform::CResourceEntry;
using platform::CResourceTable;

}  // namespace Ormund
