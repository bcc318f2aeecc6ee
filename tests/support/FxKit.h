#pragma once

// Helpers for effect tests: the unmodulated effect values of a patch and
// block-wise runs of the effects chain over stereo test signals.

#include "engine/effects/FxChain.h"
#include "params/FxDsts.h"

#include <array>
#include <cmath>
#include <vector>

namespace vorntest {

// fxValue as the engine hands it over when nothing modulates the effects:
// each row is its parameter's value.
inline std::array<float, vorn::kNumFxDsts> fxValuesOf (const vorn::Params& p)
{
    std::array<float, vorn::kNumFxDsts> v {};
    for (int i = 0; i < vorn::kNumFxDsts; ++i)
        v[size_t (i)] = p.*(vorn::fxDsts()[size_t (i)].field);
    return v;
}

// A patch with every effect, the EQ, the compressor and bass mono switched off.
inline vorn::Params quietPatch()
{
    vorn::Params p;
    p.chorus_on = p.ph_on = p.dly_on = p.rev_on = p.eq_on = p.comp_on = p.bass_mono = 0;
    p.master = 0.5f;
    return p;
}

struct Stereo
{
    std::vector<float> left, right;
    explicit Stereo (size_t n = 0) : left (n, 0.0f), right (n, 0.0f) {}
    size_t size() const { return left.size(); }
};

inline std::vector<float> sine (size_t n, double frequency, double sampleRate, double amplitude = 1.0, double phase = 0.0)
{
    std::vector<float> x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = float (amplitude * std::sin (2.0 * M_PI * frequency * double (i) / sampleRate + phase));
    return x;
}

// Runs the chain over the whole signal in place, in blocks of blockSize.
inline void runChain (vorn::FxChain& chain, Stereo& s, const vorn::Params& p, size_t blockSize = 512)
{
    const auto fx = fxValuesOf (p);
    const float rate = vorn::phaserRateHz (p, fx[vorn::kFxPhaserRate], 0.0f);
    const float time = vorn::delayTimeSeconds (p, fx[vorn::kFxDelayTime], 0.0f);
    for (size_t pos = 0; pos < s.size(); pos += blockSize)
    {
        const int n = int (std::min (blockSize, s.size() - pos));
        chain.process (s.left.data() + pos, s.right.data() + pos, n, p, fx.data(), rate, time);
    }
}

} // namespace vorntest
