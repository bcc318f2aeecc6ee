#include "FactoryPatchKit.h"

// Until a sound is designed, its patch is the neutral one, so the program
// still plays.

namespace vorn {

Params fatBassPatch() { return initPatch(); } // 1 Fat Bass
Params wobbleBassPatch() { return initPatch(); } // 2 Wobble Bass
Params reeseBassPatch() { return initPatch(); } // 7 Reese Bass
Params vintageLadderBassDryPatch() { return initPatch(); } // 8 Vintage Ladder Bass Dry
Params boomSubBassPatch() { return initPatch(); } // 9 Boom Sub Bass
Params nuDiscoBassPatch() { return initPatch(); } // 11 Nu-Disco Bass
Params pFunkSquelchPatch() { return initPatch(); } // 12 P-Funk Squelch
Params expressionFunkPatch() { return initPatch(); } // 13 Expression Funk
Params openGritFunkPatch() { return initPatch(); } // 14 Open Grit Funk
Params popSnapPatch() { return initPatch(); } // 15 Pop Snap
Params ampGrowlPatch() { return initPatch(); } // 16 Amp Growl
Params robotBouncePatch() { return initPatch(); } // 17 Robot Bounce
Params arenaPedalsPatch() { return initPatch(); } // 18 Arena Pedals
Params singingSweepPatch() { return initPatch(); } // 19 Singing Sweep
Params liquidPulsePatch() { return initPatch(); } // 20 Liquid Pulse
Params gFunkSubPatch() { return initPatch(); } // 21 G-Funk Sub
Params rubberSquarePatch() { return initPatch(); } // 22 Rubber Square
Params boogieBarkPatch() { return initPatch(); } // 23 Boogie Bark
Params polyModFunkPatch() { return initPatch(); } // 24 Poly Mod Funk
Params vintageLadderBassPatch() { return initPatch(); } // 56 Vintage Ladder Bass
Params resonanceBasePatch() { return initPatch(); } // 73 Resonance Base
Params wobbleMatrixPatch() { return initPatch(); } // 78 Wobble Matrix

} // namespace vorn
