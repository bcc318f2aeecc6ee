#pragma once

// The static tables of the voice filters, the drive stages and the distortion:
// the two half-band kernels, the three level-compensation grids (measured by
// simulating their stage) and the diode ladder's tuning. Each lives in a
// function-local static and is built once per process.
//
// Building them takes a few milliseconds, too long for the audio thread, so
// the engine's prepare calls prepareFilterTables() before any voice renders;
// the editor's filter plot may call it too. Afterwards every table is only read.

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
}

} // namespace vorn
