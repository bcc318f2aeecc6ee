#include "FactoryPatchKit.h"

// Until a sound is designed, its patch is the neutral one, so the program
// still plays.

namespace vorn {

Params acidLinePatch() { return initPatch(); } // 4 Acid Line
Params acidBassPatch() { return initPatch(); } // 6 Acid Bass
Params squelchPatch() { return initPatch(); } // 58 Squelch
Params squelch2Patch() { return initPatch(); } // 59 Squelch 2

} // namespace vorn
