#include "FactoryPatchKit.h"

// Until a sound is designed, its patch is the neutral one, so the program
// still plays.

namespace vorn {

Params snapSubPatch() { return initPatch(); } // 46 Snap Sub
Params dropSubPatch() { return initPatch(); } // 47 Drop Sub
Params biteSubPatch() { return initPatch(); } // 48 Bite Sub
Params clickSubPatch() { return initPatch(); } // 49 Click Sub
Params pluckSubPatch() { return initPatch(); } // 50 Pluck Sub
Params zapSubPatch() { return initPatch(); } // 51 Zap Sub
Params rubberSubPatch() { return initPatch(); } // 52 Rubber Sub
Params growlSubPatch() { return initPatch(); } // 53 Growl Sub
Params glassSubPatch() { return initPatch(); } // 54 Glass Sub
Params thumpSubPatch() { return initPatch(); } // 55 Thump Sub

} // namespace vorn
