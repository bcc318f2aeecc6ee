#include "engine/modulation/ControlLanes.h"
#include "engine/modulation/Envelope.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorn {

// Each entry rounded once from extended precision.
extern const Exp2Table exp2Table = [] {
    Exp2Table t {};
    for (int i = 0; i < 32; ++i)
    {
        const double d = double (std::exp2 ((long double) i / 32.0L));
        std::uint64_t bits;
        std::memcpy (&bits, &d, sizeof (bits));
        t.bits[i] = bits - (std::uint64_t (i) << 47);
    }
    return t;
}();

void setEnvelopeRates (EnvState (&env)[kNumEnvs], const Params& p, bool accented, float sampleRate) noexcept
{
    for (int k = 0; k < kNumEnvs; ++k)
    {
        const AdsrParams& a = p.env[k];
        float decay = a.d;
        if (k == kEnvFilter && accented && p.acc_amount > 0.0f)
            decay = std::min (decay, kAccentMaxFilterDecay);
        env[k].setRates (a.a, decay, a.s, a.r, sampleRate);
    }
}

} // namespace vorn
