#include "engine/dsp/AlignDelay.h"

#include "engine/dsp/Lanes.h"

#include <algorithm>
#include <iterator>

namespace vorn {

void AlignDelay::clear() noexcept
{
    std::fill (std::begin (history), std::end (history), 0.0f);
}

void AlignDelay::run (float* x, int count, const Change* changes, int numChanges) noexcept
{
    count = std::clamp (count, 0, kMaxBlock);
    if (count == 0)
        return;
    if (numChanges == 1 && changes[0].halves <= 0)
    {
        // No delay: the block stays as it is, and joins the history.
        const int kept = std::max (0, kHistory - count);
        std::copy (history + kHistory - kept, history + kHistory, history);
        std::copy (x + count - (kHistory - kept), x + count, history + kept);
        return;
    }

    // The history and the block in one line: now[i] is input i, now[i - d]
    // the input d samples before it.
    constexpr int kSpan = 16;
    float line[kHistory + kMaxBlock + kSpan];
    std::copy (std::begin (history), std::end (history), line);
    std::copy (x, x + count, line + kHistory);
    std::fill (line + kHistory + count, line + kHistory + count + kSpan, 0.0f);
    const float* now = line + kHistory;

    const float* odd = HalfBand::oddTaps();
    constexpr int kOdd = HalfBand::kCentre + 1;
    for (int c = 0; c < numChanges; ++c)
    {
        const int from = c == 0 ? 0 : std::clamp (changes[c].at, 0, count);
        const int to = c + 1 < numChanges ? std::clamp (changes[c + 1].at, from, count) : count;
        const int halves = std::clamp (changes[c].halves, 0, kMaxHalves);
        const int whole = halves / 2;
        if (halves % 2 == 0)
        {
            std::copy (now + from - whole, now + to - whole, x + from);
            continue;
        }
        // The interpolated sample halfway between now[i - whole] and
        // now[i - whole - 1], as the stages' upsampling makes it, kSpan
        // samples side by side (the last span reads past the block into the
        // line's spare end, and keeps only what it needs).
        const float* newest = now - std::max (0, whole - kHalfReach);
        for (int i = from; i < to; i += kSpan)
        {
            F4 sum[kSpan / 4];
            for (F4& s : sum)
                s = splat<F4> (0.0f);
            for (int k = 0; k < kOdd; ++k)
            {
                const F4 tap = splat<F4> (odd[k]);
                for (int q = 0; q < kSpan / 4; ++q)
                    sum[q] += tap * loadLanes<F4> (newest + i + 4 * q - k);
            }
            alignas (16) float out[kSpan];
            for (int q = 0; q < kSpan / 4; ++q)
                storeLanes (out + 4 * q, 2.0f * sum[q]);
            std::copy (out, out + std::min (kSpan, to - i), x + i);
        }
    }
    std::copy (line + count, line + count + kHistory, history);
}

} // namespace vorn
