// The reverb and the delay stop working once they have gone quiet: a chain
// that idled through a long silence sounds like one that ran all along (the
// modulation, the glides of settings changed meanwhile and the fades where
// they would be), and it did idle.

#include "engine/effects/FxChain.h"
#include "support/CaseName.h"
#include "support/FxKit.h"
#include "support/Signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>

using namespace vorntest;

namespace {

constexpr float kRate = 48000.0f;

// The loudest 10 ms of a difference, both channels' mean power, in dBFS.
double loudestDifferenceDb (const Stereo& a, const Stereo& b)
{
    constexpr size_t kWindow = 480;
    double loudest = 0.0;
    for (size_t from = 0; from < a.size(); from += kWindow / 2)
    {
        double power = 0.0;
        const size_t to = std::min (a.size(), from + kWindow);
        for (size_t i = from; i < to; ++i)
        {
            const double l = double (a.left[i]) - b.left[i], r = double (a.right[i]) - b.right[i];
            power += l * l + r * r;
        }
        loudest = std::max (loudest, power / double (2 * kWindow));
    }
    return 10.0 * std::log10 (std::max (loudest, 1e-30));
}

// Noise bursts with a long silence between them.
void addBurst (Stereo& s, double from, double length, unsigned seed)
{
    std::mt19937 rng { seed };
    std::normal_distribution<float> noise (0.0f, 0.3f);
    for (size_t i = size_t (from * kRate); i < std::min (s.size(), size_t ((from + length) * kRate)); ++i)
    {
        s.left[i] = noise (rng);
        s.right[i] = noise (rng);
    }
}

struct IdleCase
{
    std::string name;
    std::function<void (vorn::Params&)> setUp;
    std::function<void (vorn::Params&)> changeWhileQuiet; // a setting moved in the silence
    bool reverbIdles, delayIdles;
};

// Renders the chain over the signal in host-sized blocks, the change applied at `changeAt` seconds.
Stereo render (const IdleCase& c, bool mayIdle, const Stereo& input, double changeAt, std::uint64_t& reverbSkipped,
               std::uint64_t& delaySkipped)
{
    const ScopedFlushDenormals flush;
    auto chain = std::make_unique<vorn::FxChain>();
    chain->prepare (kRate);
    chain->reverb.mayIdle = mayIdle;
    chain->delay.mayIdle = mayIdle;
    vorn::Params p = quietPatch();
    c.setUp (p);
    Stereo s = input;
    constexpr size_t kBlock = 480; // not a power of two: the wake-up falls inside a block
    bool changed = false;
    for (size_t pos = 0; pos < s.size(); pos += kBlock)
    {
        if (! changed && double (pos) >= changeAt * kRate)
        {
            c.changeWhileQuiet (p);
            changed = true;
        }
        const auto fx = fxValuesOf (p);
        const float rate = vorn::phaserRateHz (p, fx[vorn::kFxPhaserRate], 0.0f);
        const float time = vorn::delayTimeSeconds (p, fx[vorn::kFxDelayTime], 0.0f);
        const int n = int (std::min (kBlock, s.size() - pos));
        chain->process (s.left.data() + pos, s.right.data() + pos, n, p, fx.data(), rate, time);
    }
    reverbSkipped = chain->reverb.idleSamples;
    delaySkipped = chain->delay.idleSamples;
    return s;
}

// Failure messages name the case.
void PrintTo (const IdleCase& c, std::ostream* os) { *os << c.name; }

class EffectIdle : public ::testing::TestWithParam<IdleCase>
{
};

TEST_P (EffectIdle, SoundsAsIfItHadRunAndSkipsTheSilence)
{
    const IdleCase& c = GetParam();
    // A burst, 13 s of silence (a change of settings in it), a burst at an
    // odd sample and its tail.
    Stereo input (size_t (kRate * 15.0));
    addBurst (input, 0.0, 0.3, 1);
    addBurst (input, 13.3 + 123.0 / kRate, 0.4, 2);
    std::uint64_t reverbSkipped = 0, delaySkipped = 0, unusedReverb = 0, unusedDelay = 0;
    const Stereo idled = render (c, true, input, 11.0, reverbSkipped, delaySkipped);
    const Stereo ran = render (c, false, input, 11.0, unusedReverb, unusedDelay);

    ASSERT_TRUE (allFinite (idled.left) && allFinite (idled.right));
    EXPECT_EQ (unusedReverb + unusedDelay, 0u);
    if (c.reverbIdles)
        EXPECT_GT (reverbSkipped, std::uint64_t (kRate * 1.0)) << "the reverb never idled";
    if (c.delayIdles)
        EXPECT_GT (delaySkipped, std::uint64_t (kRate * 5.0)) << "the delay never idled";
    // Something to compare: the effects are heard after the second burst.
    EXPECT_GT (rms (ran.left, size_t (kRate * 13.8), size_t (kRate * 14.5)), 1e-3);
    EXPECT_LT (loudestDifferenceDb (idled, ran), -100.0);
}

const IdleCase kIdleCases[] = {
    { "Plate, mix changed",
      [] (vorn::Params& p) {
          p.rev_on = 1;
          p.rev_type = 0;
          p.rev_decay = 1.0f;
      },
      [] (vorn::Params& p) { p.rev_mix = 0.6f; }, true, false },
    { "Massive, size and warp changed",
      [] (vorn::Params& p) {
          p.rev_on = 1;
          p.rev_type = 3;
          p.rev_decay = 1.5f;
      },
      [] (vorn::Params& p) {
          p.rev_size = 0.8f;
          p.rev_warp = 0.7f;
      },
      true, false },
    { "Hall, pre-delay changed",
      [] (vorn::Params& p) {
          p.rev_on = 1;
          p.rev_type = 1;
          p.rev_decay = 0.5f;
      },
      [] (vorn::Params& p) { p.rev_pre = 0.1f; }, true, false },
    { "Stereo delay, time and feedback changed",
      [] (vorn::Params& p) {
          p.dly_on = 1;
          p.dly_sync = 0;
          p.dly_time = 0.3f;
          p.dly_fb = 0.5f;
      },
      [] (vorn::Params& p) {
          p.dly_time = 0.45f;
          p.dly_fb = 0.7f;
      },
      false, true },
    { "Ping-pong delay with ducking, mix changed",
      [] (vorn::Params& p) {
          p.dly_on = 1;
          p.dly_mode = 1;
          p.dly_duck = 0.7f;
      },
      [] (vorn::Params& p) { p.dly_mix = 0.5f; }, false, true },
    { "Every effect on, the reverb switched to Room",
      [] (vorn::Params& p) {
          p.chorus_on = p.ph_on = p.dly_on = p.rev_on = p.eq_on = p.comp_on = p.bass_mono = 1;
          p.rev_decay = 1.0f;
          p.dly_fb = 0.4f;
      },
      [] (vorn::Params& p) { p.rev_type = 2; }, true, true },
};

INSTANTIATE_TEST_SUITE_P (Cases, EffectIdle, ::testing::ValuesIn (kIdleCases),
                          [] (const ::testing::TestParamInfo<IdleCase>& param) { return caseName (param.param.name); });

// A sound arriving in the middle of an idle stretch is heard from its first
// sample: nothing of it waits for the next block.
TEST (EffectIdleWake, TheFirstSampleOfANewSoundGetsItsReverb)
{
    vorn::Params p = quietPatch();
    p.rev_on = 1;
    p.rev_decay = 0.5f;
    p.rev_mix = 1.0f;
    p.rev_pre = 0.0f;
    auto chain = std::make_unique<vorn::FxChain>();
    chain->prepare (kRate);
    Stereo s (size_t (kRate * 6.0));
    addBurst (s, 0.0, 0.1, 3);
    runChain (*chain, s, p);
    ASSERT_GT (chain->reverb.idleSamples, 0u);

    Stereo click (4096);
    click.left[200] = click.right[200] = 1.0f;
    runChain (*chain, click, p, 4096);
    EXPECT_GT (rms (click.left, 200, 4096), 1e-4);
    EXPECT_EQ (chain->reverb.idle, false);
}

} // namespace
