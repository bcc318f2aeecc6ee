/*
 * Estimates a pitch by comparing the capture with copies of itself delayed by each candidate lag.
 * The normalised differences fill one table, which a threshold search, a fallback to the lowest
 * entry and a sub-sample refinement then read in turn.
 */
#include "engine/effects/KickTuner.h"

#include <algorithm>
#include <cmath>

namespace vorn {

float KickTuner::measure (const float* samples, int count, float rate) noexcept
{
    if (samples == nullptr || count <= 0 || ! std::isfinite (rate) || rate <= 0.0f)
        return 0.0f;

    // Lags are worked out in double and checked before they become ints, so
    // an absurd rate cannot overflow them.
    const double maxLagWanted = std::floor (double (rate) / 30.0);
    const double minLagWanted = std::floor (double (rate) / 120.0);
    const int maxLag = int (std::min (maxLagWanted, double (count / 2)));
    if (minLagWanted + 2.0 >= double (maxLag))
        return 0.0f;
    if (maxLag > kMaxLag)
        return 0.0f;
    // A lag of 0 has no left neighbour for the interpolation; the search starts at 1.
    const int minLag = std::max (1, int (minLagWanted));

    // The two spare entries keep d[best + 1] in bounds even at a lag of kMaxLag.
    float d[kMaxLag + 2] = {};
    d[0] = 1.0f;

    // Each lag sums the same number of products, and the furthest read is samples[count - 1].
    const int window = count - maxLag;
    if (window <= 0)
    {
        for (int tau = 1; tau <= maxLag; ++tau)
            d[tau] = 1.0f;
    }
    else
    {
        float running = 0.0f;
        for (int tau = 1; tau <= maxLag; ++tau)
        {
            double sum = 0.0;
            for (int j = 0; j < window; ++j)
            {
                const double diff = double (samples[j]) - double (samples[j + tau]);
                sum += diff * diff;
            }
            const float diffTau = float (sum);
            running += diffTau;
            // Silence leaves running at 0, so every entry is 1 and the search finds no pitch.
            d[tau] = running > 0.0f ? float (tau) * diffTau / running : 1.0f;
        }
    }

    int best = -1;
    // The first dip wins, not the deepest, since multiples of the period dip too and would read
    // octaves low.
    for (int tau = minLag; tau <= maxLag; ++tau)
        if (d[tau] < 0.2f && d[tau] <= d[tau - 1] && d[tau] <= d[tau + 1])
        {
            best = tau;
            break;
        }

    if (best < 0)
    {
        best = minLag;
        for (int tau = minLag + 1; tau <= maxLag; ++tau)
            if (d[tau] < d[best])
                best = tau;
        if (d[best] > 0.45f)
            return 0.0f;
    }

    const float a = d[best - 1], b = d[best], c = d[best + 1];
    const float den = a - 2.0f * b + c;
    float delta = 0.0f;
    // With a = 0.3, b = 0.1, c = 0.2, delta is 0.167; lag 200 at 11025 Hz then gives 55.08 Hz.
    if (std::abs (den) > 1e-9f)
        delta = std::clamp ((a - c) * 0.5f / den, -0.5f, 0.5f);
    return rate / (float (best) + delta);
}

} // namespace vorn
