#include "FactoryPatchKit.h"

// Until a sound is designed, its patch is the neutral one, so the program
// still plays.

namespace vorn {

Params acidLeadPatch() { return initPatch(); } // 60 Acid Lead
Params dorezWahPatch() { return initPatch(); } // 74 Dorez Wah
Params wahDrivePatch() { return initPatch(); } // 75 Wah Drive
Params hardlineSupersawPatch() { return initPatch(); } // 108 Hardline Supersaw
Params upliftAnthemPatch() { return initPatch(); } // 109 Uplift Anthem
Params stadiumHandsPatch() { return initPatch(); } // 110 Stadium Hands
Params silverStackPatch() { return initPatch(); } // 111 Silver Stack
Params glassPluckPatch() { return initPatch(); } // 112 Glass Pluck
Params offbeatPluckPatch() { return initPatch(); } // 113 Offbeat Pluck
Params digitalDropletPatch() { return initPatch(); } // 114 Digital Droplet
Params minorStabPatch() { return initPatch(); } // 115 Minor Stab
Params dubChordPatch() { return initPatch(); } // 116 Dub Chord
Params warehouseRiffPatch() { return initPatch(); } // 117 Warehouse Riff
Params raveSirenPatch() { return initPatch(); } // 118 Rave Siren
Params pistonGridPatch() { return initPatch(); } // 119 Piston Grid
Params gateRunnerPatch() { return initPatch(); } // 120 Gate Runner
Params steelRiffPatch() { return initPatch(); } // 121 Steel Riff
Params detroitBrassPatch() { return initPatch(); } // 122 Detroit Brass
Params acidRazorPatch() { return initPatch(); } // 123 Acid Razor
Params squelchClimberPatch() { return initPatch(); } // 124 Squelch Climber
Params acidSkylinePatch() { return initPatch(); } // 125 Acid Skyline
Params burntResonancePatch() { return initPatch(); } // 126 Burnt Resonance
Params tweakerLeadPatch() { return initPatch(); } // 127 Tweaker Lead
Params soaringSawPatch() { return initPatch(); } // 128 Soaring Saw
Params skyWhistlePatch() { return initPatch(); } // 129 Sky Whistle
Params silkPortamentoPatch() { return initPatch(); } // 130 Silk Portamento
Params solarFlarePatch() { return initPatch(); } // 131 Solar Flare
Params breathHorizonPatch() { return initPatch(); } // 132 Breath Horizon

} // namespace vorn
