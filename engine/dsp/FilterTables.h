#pragma once

// The static tables of the voice filters, the drive stages and the distortion:
// the two half-band kernels, the three level-compensation grids (measured by
// simulating their stage) and the diode ladder's tuning.
//
// Building them takes a few milliseconds, too long for the audio thread. They
// are built once per process when the library loads (a static initialiser of
// FilterTables.cpp calls prepareFilterTables()), and the engine's prepare
// calls it again, which then returns at once. The readers on the audio path
// read plain namespace-scope data: no function-local static, no guard.

#include "engine/dsp/Oversampling.h"

#include <array>
#include <utility>

namespace vorn {

// Builds, in this order, the 47-tap half-band kernel, the hard drive stage's
// make-up grid, the 23-tap half-band kernel, the ladder's output-match grid,
// the distortion's make-up grid and the diode ladder's shape. Thread-safe;
// calls after the first return at once.
void prepareFilterTables() noexcept;

// Number of tables above.
constexpr int kFilterTableCount = 6;

// How many table builds have run in this process (never more than
// kFilterTableCount, as each table is built once).
int filterTableBuilds() noexcept;

namespace detail {

void countTableBuild() noexcept;

// The hard drive stage's make-up gain at 33 drives 0, 1/32 .. 1.
using PostMakeUpGrid = std::array<float, 33>;

// The ladder's output match at input drives -12, -9 .. 18 dB and stage
// saturations 0, 0.25 .. 1.
using OutputMatchGrid = std::array<std::array<float, 5>, 11>;

// The distortion's make-up gain at drives 0, 0.05 .. 1 and tones 0, 0.2 .. 1.
using DistortionMakeUpGrid = std::array<std::array<float, 6>, 21>;

// The tables the filters read, filled by prepareFilterTables().
struct FilterTableData
{
    PostMakeUpGrid postMakeUp;
    OutputMatchGrid outputMatch;
    DistortionMakeUpGrid distortionMakeUp;
    double diodeW180;  // frequency at which the diode loop's phase is 180 degrees
    double diodeKCrit; // feedback at which it oscillates there
};

extern FilterTableData filterTables;

// The builders, each in the file of the stage it measures (the level grids
// with measureSaw, Calibration.h).
PostMakeUpGrid buildPostMakeUp();
OutputMatchGrid buildOutputMatch();
DistortionMakeUpGrid buildDistortionMakeUp();
std::pair<double, double> buildDiodeShape() noexcept;

} // namespace detail

} // namespace vorn
