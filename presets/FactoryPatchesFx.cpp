#include "FactoryPatchKit.h"

// Until a sound is designed, its patch is the neutral one, so the program
// still plays.

namespace vorn {

Params steamWhistlePatch() { return initPatch(); } // 138 Steam Whistle
Params refereeTrillPatch() { return initPatch(); } // 139 Referee Trill
Params templeBellPatch() { return initPatch(); } // 140 Temple Bell
Params anvilStrikePatch() { return initPatch(); } // 141 Anvil Strike
Params scrapMetalDriftPatch() { return initPatch(); } // 142 Scrap Metal Drift
Params windTunnelPatch() { return initPatch(); } // 143 Wind Tunnel
Params laserDropPatch() { return initPatch(); } // 144 Laser Drop
Params bubbleChatterPatch() { return initPatch(); } // 145 Bubble Chatter
Params cicadaSwarmPatch() { return initPatch(); } // 146 Cicada Swarm
Params ghostSirenPatch() { return initPatch(); } // 147 Ghost Siren

} // namespace vorn
