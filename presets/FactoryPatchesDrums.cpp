#include "FactoryPatchKit.h"

// Until a sound is designed, its patch is the neutral one, so the program
// still plays.

namespace vorn {

Params kickTightPatch() { return initPatch(); } // 80 Kick Tight
Params kick808Patch() { return initPatch(); } // 81 Kick 808
Params snarePatch() { return initPatch(); } // 82 Snare
Params tomPatch() { return initPatch(); } // 83 Tom
Params closedHatPatch() { return initPatch(); } // 84 Closed Hat
Params openHatPatch() { return initPatch(); } // 85 Open Hat
Params clapPatch() { return initPatch(); } // 86 Clap
Params rimshotPatch() { return initPatch(); } // 87 Rimshot
Params cowbellPatch() { return initPatch(); } // 88 Cowbell
Params clap2Patch() { return initPatch(); } // 89 Clap 2
Params cowbell2Patch() { return initPatch(); } // 90 Cowbell 2
Params boomKickPatch() { return initPatch(); } // 91 Boom Kick
Params kickTight2Patch() { return initPatch(); } // 92 Kick Tight 2
Params openHat2Patch() { return initPatch(); } // 93 Open Hat 2
Params rimshot2Patch() { return initPatch(); } // 94 Rimshot 2
Params snare2Patch() { return initPatch(); } // 95 Snare 2
Params tom2Patch() { return initPatch(); } // 96 Tom 2
Params closedHat2Patch() { return initPatch(); } // 107 Closed Hat 2

} // namespace vorn
