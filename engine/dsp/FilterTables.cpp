#include "engine/dsp/FilterTables.h"

#include "engine/dsp/Oversampling.h"
#include "engine/effects/RatDistortion.h"
#include "engine/filters/AnalogFilter.h"
#include "engine/filters/DriveStage.h"
#include "engine/filters/LadderFilter.h"

#include <atomic>

namespace vorn {

namespace {
std::atomic<int> tableBuilds { 0 };
}

void detail::countTableBuild() noexcept
{
    tableBuilds.fetch_add (1, std::memory_order_relaxed);
}

int filterTableBuilds() noexcept
{
    return tableBuilds.load (std::memory_order_relaxed);
}

void prepareFilterTables() noexcept
{
    (void) HalfBand::get();
    (void) DriveStage::postMakeUp (0.0f);
    (void) ShortHalfBand::get();
    (void) LadderFilter::outputMatch (0.0f, 0.0f);
    (void) RatDistortion::makeUp (0.0f, 0.0f);
    DiodeLadder::ensureBuilt();
}

} // namespace vorn
