/*
 * Passes the patch's ADSR settings to every envelope, with one exception for accented notes.
 */
#include "engine/modulation/Envelope.h"

#include <algorithm>

namespace vorn {

void setEnvelopeRates (EnvState (&env)[kNumEnvs], const Params& p, bool accented, float sampleRate) noexcept
{
    for (int k = 0; k < kNumEnvs; ++k)
    {
        // The accent only caps the filter decay, so a patch decay already below the limit stays.
        const AdsrParams& a = p.env[k];
        float decay = a.d;
        if (k == kEnvFilter && accented && p.acc_amount > 0.0f)
            decay = std::min (decay, kAccentMaxFilterDecay);
        env[k].setRates (a.a, decay, a.s, a.r, sampleRate);
    }
}

} // namespace vorn
