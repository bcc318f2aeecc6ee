#include "engine/dsp/FilterTables.h"

#include <atomic>
#include <mutex>

namespace vorn {

// Zero-initialised before any code runs; filled by prepareFilterTables().
detail::HalfBandKernel<HalfBand::kTaps> detail::longHalfBandKernel {};
detail::HalfBandKernel<ShortHalfBand::kTaps> detail::shortHalfBandKernel {};
detail::FilterTableData detail::filterTables {};

namespace {

std::atomic<int> tableBuilds { 0 };
std::once_flag tablesOnce;

// Built when the library loads, so that even a filter used before any
// engine is prepared (the editor's plot, a test) reads finished tables.
const bool builtAtLoad = (prepareFilterTables(), true);

} // namespace

void detail::countTableBuild() noexcept
{
    tableBuilds.fetch_add (1, std::memory_order_relaxed);
}

int filterTableBuilds() noexcept
{
    (void) builtAtLoad;
    return tableBuilds.load (std::memory_order_relaxed);
}

void prepareFilterTables() noexcept
{
    // The make-up and match grids are measured through the stages
    // themselves, which read the half-band kernels: those come first.
    std::call_once (tablesOnce, [] {
        detail::longHalfBandKernel = detail::buildHalfBand<HalfBand::kTaps>();
        detail::filterTables.postMakeUp = detail::buildPostMakeUp();
        detail::shortHalfBandKernel = detail::buildHalfBand<ShortHalfBand::kTaps>();
        detail::filterTables.outputMatch = detail::buildOutputMatch();
        detail::filterTables.distortionMakeUp = detail::buildDistortionMakeUp();
        const auto [w180, kCrit] = detail::buildDiodeShape();
        detail::filterTables.diodeW180 = w180;
        detail::filterTables.diodeKCrit = kCrit;
    });
}

} // namespace vorn
