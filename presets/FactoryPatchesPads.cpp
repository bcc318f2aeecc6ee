#include "FactoryPatchKit.h"

// Until a sound is designed, its patch is the neutral one, so the program
// still plays.

namespace vorn {

Params sciFiUnisonDronePatch() { return initPatch(); } // 25 Sci-Fi Unison Drone
Params wideHorizonPatch() { return initPatch(); } // 57 Wide Horizon
Params progressivePadPatch() { return initPatch(); } // 77 Progressive Pad
Params auroraDriftPatch() { return initPatch(); } // 97 Aurora Drift
Params glassTidePatch() { return initPatch(); } // 98 Glass Tide
Params phaseCathedralPatch() { return initPatch(); } // 99 Phase Cathedral
Params dustChoirPatch() { return initPatch(); } // 100 Dust Choir
Params oceanFloorPatch() { return initPatch(); } // 101 Ocean Floor
Params prismOrbitPatch() { return initPatch(); } // 102 Prism Orbit
Params rustBloomPatch() { return initPatch(); } // 103 Rust Bloom
Params pulseGardenPatch() { return initPatch(); } // 104 Pulse Garden
Params frozenBloomPatch() { return initPatch(); } // 105 Frozen Bloom
Params cometTailPatch() { return initPatch(); } // 106 Comet Tail
Params nebulaVeilPatch() { return initPatch(); } // 133 Nebula Veil
Params polarDawnPatch() { return initPatch(); } // 134 Polar Dawn
Params driftLatticePatch() { return initPatch(); } // 135 Drift Lattice
Params emberHazePatch() { return initPatch(); } // 136 Ember Haze
Params haloEnginePatch() { return initPatch(); } // 137 Halo Engine

} // namespace vorn
