#include "FactoryPatchKit.h"

// Until a sound is designed, its patch is the neutral one, so the program
// still plays.

namespace vorn {

Params marimbaPatch() { return initPatch(); } // 76 Marimba
Params pipeOrganPatch() { return initPatch(); } // 148 Pipe Organ
Params organPatch() { return initPatch(); } // 149 Organ
Params grittyOrganPatch() { return initPatch(); } // 150 Gritty Organ
Params organPadPatch() { return initPatch(); } // 151 Organ Pad

} // namespace vorn
