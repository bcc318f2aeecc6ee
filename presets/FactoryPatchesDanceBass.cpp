#include "FactoryPatchKit.h"

// Until a sound is designed, its patch is the neutral one, so the program
// still plays.

namespace vorn {

Params rollingSixteenPatch() { return initPatch(); } // 152 Rolling Sixteen
Params rumbleFloorPatch() { return initPatch(); } // 153 Rumble Floor
Params stabDriverPatch() { return initPatch(); } // 154 Stab Driver
Params ironGritPatch() { return initPatch(); } // 155 Iron Grit
Params hypnoticLoopPatch() { return initPatch(); } // 156 Hypnotic Loop
Params offbeatEnginePatch() { return initPatch(); } // 157 Offbeat Engine
Params blackCellarPatch() { return initPatch(); } // 158 Black Cellar
Params warehouseBurnPatch() { return initPatch(); } // 159 Warehouse Burn
Params deepPluckPatch() { return initPatch(); } // 160 Deep Pluck
Params classicOrganBassPatch() { return initPatch(); } // 161 Classic Organ Bass
Params techPluckPatch() { return initPatch(); } // 162 Tech Pluck
Params slapFunkPatch() { return initPatch(); } // 163 Slap Funk
Params garagePunchPatch() { return initPatch(); } // 164 Garage Punch
Params octaveDiscoPatch() { return initPatch(); } // 165 Octave Disco
Params offbeatRollerPatch() { return initPatch(); } // 166 Offbeat Roller
Params psyTightPatch() { return initPatch(); } // 167 Psy Tight
Params upliftSawPatch() { return initPatch(); } // 168 Uplift Saw
Params warmProgressPatch() { return initPatch(); } // 169 Warm Progress
Params tranceHammerPatch() { return initPatch(); } // 170 Trance Hammer
Params darkGrowlPatch() { return initPatch(); } // 171 Dark Growl

} // namespace vorn
