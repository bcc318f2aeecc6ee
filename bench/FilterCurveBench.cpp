// Cost of one filter response curve as the filter page draws it: 227
// complex responses, per filter type (the analog models read the engine's
// coefficients once per curve).

#include "engine/filters/FilterResponse.h"

#include <benchmark/benchmark.h>

namespace {

void filterCurve (benchmark::State& state)
{
    constexpr int kColumns = 226;
    vorn::FilterCurveSettings s;
    s.type = (int) state.range (0);
    s.cutoff = 900.0;
    s.resonance = 0.7;
    s.slope = 2;
    s.hasBassComp = true;
    s.bassComp = 0.5;
    s.sampleRate = 48000.0;
    for (auto _ : state)
    {
        const vorn::FilterResponse response (s);
        double sum = 0.0;
        for (int i = 0; i <= kColumns; ++i)
            sum += response.levelDb (vorn::FilterResponse::sweepFrequency (i, kColumns));
        benchmark::DoNotOptimize (sum);
    }
}

BENCHMARK (filterCurve)->ArgName ("type")->DenseRange (0, 10);

} // namespace
