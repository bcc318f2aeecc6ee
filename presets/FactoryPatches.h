#pragma once

#include "../params/Params.h"

// Factory patch functions. Each starts from the record's defaults and sets only
// what its sound needs, so a patch never depends on another one.

namespace vorn {

Params twangBassPatch();
Params initPatch();

} // namespace vorn
