// The voices' control on lanes: exp2 on lanes against the library, and the
// envelope, LFO and matrix steps of several voices side by side (four or
// eight lanes) against each voice stepped alone with the float instance,
// bit for bit, draws from each voice's own generator included.

#include "engine/modulation/ControlLanes.h"
#include "engine/modulation/Envelope.h"
#include "engine/modulation/Lfo.h"
#include "engine/modulation/ModMatrix.h"
#include "engine/modulation/Mseg.h"
#include "support/CaseName.h"
#include "support/FloatBits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

using vorntest::bitsOf;
using vorntest::floatOf;

using vorn::F4;
using vorn::F8;

using vorntest::sameBits;

// The table keeps the bits of 2^(i/32) less i << 47. One exponent step of a double is 1 << 52, so
// i << 47 is i/32 of such a step, and the test adds it back before comparing. For i = 16, the
// entry plus half an exponent step must be the bits of the square root of 2.
TEST (ControlLanes, Exp2TableHoldsTheThirtySecondsOfAnOctaveRoundedOnce)
{
    for (int i = 0; i < 32; ++i)
    {
        // Worked out in long double and then rounded to double, so where long double is the wider
        // type the expected value has a single rounding to double.
        const double d = double (std::exp2 ((long double) i / 32.0L));
        std::uint64_t bits;
        std::memcpy (&bits, &d, sizeof (bits));
        EXPECT_EQ (vorn::exp2Table.bits[i] + (std::uint64_t (i) << 47), bits) << "2^(" << i << "/32)";
    }
}

TEST (ControlLanes, Exp2IsTheLibrarysBitForBitOnEveryLaneWidth)
{
    // Bit patterns spread over all floats (tiny, huge, negative, infinite,
    // NaN), then a fine sweep over the range the voices use.
    std::vector<float> xs;
    // The counter has 64 bits because a 32-bit one could not pass 0xffffffff and the loop would
    // not end. The odd stride varies the low bits too and gives a little over a million patterns.
    for (std::uint64_t b = 0; b <= 0xffffffffu; b += 4093)
        xs.push_back (floatOf (std::uint32_t (b)));
    for (float x = -40.0f; x < 40.0f; x += 0.000731f)
        xs.push_back (x);
    for (const float x : { 0.0f, -0.0f, 127.99f, 128.0f, -128.0f, -149.0f, 1e-30f, std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
        xs.push_back (x);
    // The loop below loads eight floats at a time, so the count is filled up to a multiple of
    // eight; without that, the last load would read past the end.
    while (xs.size() % 8 != 0)
        xs.push_back (1.0f);

    // Counts every mismatch but reports just the first five, so a broken function does not flood
    // the log with a million lines.
    int wrong = 0;
    for (size_t i = 0; i < xs.size(); i += 8)
    {
        const F8 x8 = vorn::loadLanes<vorn::F8> (&xs[i]);
        const F8 y8 = vorn::exactExp2 (x8);
        // Takes the first four of the eight values. The places from 4 on are therefore checked
        // alone and in eight lanes, which is why the comparison below lets k >= 4 pass for y4.
        const F4 y4 = vorn::exactExp2 (vorn::loadLanes<vorn::F4> (&xs[i]));
        for (int k = 0; k < 8; ++k)
        {
            const float x = xs[i + size_t (k)];
            const float want = std::exp2 (x);
            const bool ok = sameBits (vorn::exactExp2 (x), want) && sameBits (vorn::getLane (y8, k), want)
                && (k >= 4 || sameBits (y4[k], want));
            if (! ok && ++wrong <= 5)
                ADD_FAILURE() << "exp2 (" << x << ") should be " << want;
        }
    }
    EXPECT_EQ (wrong, 0);
}

// The curves' power: the library's powf but for a last bit here and there,
// over the whole range of positions (subnormal and 0 included) and the
// exponents the curve knob reaches (1/8 to 8), and the same bits in every
// lane width.
TEST (ControlLanes, UnitPowIsTheLibrarysWithinOneUnitInTheLastPlace)
{
    std::vector<float> ts;
    // For floats from 0 up, rising bit patterns are rising values, so this walks from 0 through
    // the subnormals towards 1. The stride ends 890 patterns short of 1.0, which is why 1 and its
    // neighbour are added by hand.
    for (std::uint32_t b = 0; b <= 0x3f800000u; b += 997)
        ts.push_back (floatOf (b));
    for (const float t : { 0.0f, 1.0f, 0.99999994f, 0.5f, 1e-45f, 1.17549435e-38f, 1e-7f })
        ts.push_back (t);
    while (ts.size() % 8 != 0)
        ts.push_back (0.25f);

    long checked = 0, differing = 0;
    int wrong = 0;
    for (const float curve : { -1.0f, -0.6f, -0.4f, -0.15f, 0.05f, 0.3f, 0.5f, 0.9f, 1.0f })
    {
        // Maps a curve of -1 to the exponent 1/8, 0.5 to about 2.83 and 1 to 8. Both the lanes and
        // the library get this same rounded exponent, so only the power itself is compared.
        const float e = std::exp2 (3.0f * curve);
        for (size_t i = 0; i < ts.size(); i += 8)
        {
            const F8 y8 = vorn::unitPow (vorn::loadLanes<vorn::F8> (&ts[i]), vorn::splat<vorn::F8> (e));
            const F4 y4 = vorn::unitPow (vorn::loadLanes<vorn::F4> (&ts[i]), vorn::splat<vorn::F4> (e));
            for (int k = 0; k < 8; ++k)
            {
                const float t = ts[i + size_t (k)];
                const float want = std::pow (t, e);
                const float got = vorn::unitPow (t, e);
                // Neither result is negative here, so the difference of the two bit patterns
                // counts the floats between them: 0 for the same value, 1 for neighbours. That
                // also holds next to 0, where a relative error would be of no use.
                const long apart = std::labs (long (bitsOf (got)) - long (bitsOf (want)));
                // Only the single float is held against the library, with one unit allowed. The
                // lanes are held against that single float and must match it exactly.
                const bool ok = apart <= 1 && bitsOf (vorn::getLane (y8, k)) == bitsOf (got)
                    && (k >= 4 || bitsOf (y4[k]) == bitsOf (got));
                if (! ok && ++wrong <= 5)
                    ADD_FAILURE() << t << "^" << e << " gave " << got << " (eight lanes " << vorn::getLane (y8, k)
                                  << "), the library " << want;
                ++checked;
                differing += apart != 0 ? 1 : 0;
            }
        }
    }
    EXPECT_EQ (wrong, 0);
    // A second, tighter bound on top of the one unit allowed: of the roughly 9.6 million powers
    // checked, fewer than 1 in 10,000 may differ at all.
    EXPECT_LT (double (differing), 0.0001 * double (checked)) << "last bits that differ from the library's";
}

// The largest of the lanes that are on, as std::max taken lane after lane.
TEST (ControlLanes, MaxOverTheLanesThatAreOn)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        // The value the maximum starts from, and so the result when no lane is on.
        float floor;
        float x[8];
        // Bit k switches lane k on: 0xef leaves out lane 4, which holds the 0.9, so that 0.7 wins,
        // and 0x04 leaves only lane 2 with its -2.
        unsigned on;
    };
    const Case cases[] = {
        { "all on", 0.0f, { 0.1f, 0.7f, 0.3f, 0.2f, 0.9f, 0.4f, 0.5f, 0.6f }, 0xffu },
        { "the largest is off", 0.0f, { 0.1f, 0.7f, 0.3f, 0.2f, 0.9f, 0.4f, 0.5f, 0.6f }, 0xefu },
        { "all off keep the floor", 0.25f, { 0.1f, 0.7f, 0.3f, 0.2f, 0.9f, 0.4f, 0.5f, 0.6f }, 0x00u },
        { "the floor above them all", 2.0f, { 0.1f, 0.7f, 0.3f, 0.2f, 0.9f, 0.4f, 0.5f, 0.6f }, 0xffu },
        { "NaN lanes are left out", 0.0f, { nan, 0.2f, nan, 0.1f, 0.3f, nan, 0.0f, nan }, 0xffu },
        { "negative values below a floor of 0", 0.0f, { -1.0f, -0.5f, -2.0f, -0.1f, -3.0f, -0.2f, -0.3f, -0.4f }, 0xffu },
        { "one lane on", -5.0f, { -1.0f, -0.5f, -2.0f, -0.1f, -3.0f, -0.2f, -0.3f, -0.4f }, 0x04u },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        float want8 = c.floor, want4 = c.floor;
        F8 x8 {};
        vorn::I8 on8 {};
        F4 x4 {};
        vorn::I4 on4 {};
        for (int k = 0; k < 8; ++k)
        {
            const bool on = ((c.on >> k) & 1u) != 0;
            vorn::setLane (x8, k, c.x[k]);
            vorn::setLane (on8, k, on);
            // The order of the arguments matters for NaN: std::max returns its first one unless
            // that is less than the second, and a comparison with NaN is false. The running
            // maximum therefore stays, where swapped arguments would let the NaN through.
            if (on)
                want8 = std::max (want8, c.x[k]);
            // The four-lane form sees the first half of the case and has its own expected value:
            // with all lanes on it is 0.7, against 0.9 for eight.
            if (k < 4)
            {
                x4[k] = c.x[k];
                vorn::setLane (on4, k, on);
                if (on)
                    want4 = std::max (want4, c.x[k]);
            }
            EXPECT_EQ (vorn::maxOfLanes (c.floor, c.x[k], on), on ? std::max (c.floor, c.x[k]) : c.floor);
        }
        EXPECT_EQ (bitsOf (vorn::maxOfLanes (c.floor, x8, on8)), bitsOf (want8));
        EXPECT_EQ (bitsOf (vorn::maxOfLanes (c.floor, x4, on4)), bitsOf (want4));
    }
}

TEST (ControlLanes, EnvelopesSideBySideStepAsEachAlone)
{
    // Eight envelopes in every stage, an unknown one included, at
    // different rates and sustain levels; some are released on the way.
    vorn::EnvState alone[8];
    const int stages[8] = { 0, 1, 2, 3, 4, 1, 2, 7 };
    // The stage and level are set directly after the rates, so every lane begins somewhere else
    // instead of all at the start of an attack.
    for (int k = 0; k < 8; ++k)
    {
        alone[k].setRates (0.001f + 0.002f * float (k), 0.01f + 0.004f * float (k), 0.1f * float (k), 0.005f + 0.001f * float (k), 48000.0f);
        alone[k].stage = stages[k];
        alone[k].level = 0.11f * float (k);
    }
    vorn::I8 stage {};
    F8 level {}, attack {}, decay {}, release {}, sustain {};
    // The lanes are filled from the single envelopes, coefficients included, so both sides begin
    // with the same bits and any later difference comes from the stepping.
    for (int k = 0; k < 8; ++k)
    {
        vorn::setLane (stage, k, alone[k].stage);
        vorn::setLane (level, k, alone[k].level);
        vorn::setLane (attack, k, alone[k].attackStep);
        vorn::setLane (decay, k, alone[k].decayCoef);
        vorn::setLane (release, k, alone[k].releaseCoef);
        vorn::setLane (sustain, k, alone[k].sustain);
    }
    int changes = 0;
    bool seen[5] = {};
    for (int i = 0; i < 4000; ++i)
    {
        // Releases lanes 1, 4 and 7 between two samples. The single envelope has its release()
        // called, while the lane has its stage written directly; a lane that is idle is left idle.
        if (i == 900)
            for (int k = 1; k < 8; k += 3)
            {
                alone[k].release();
                if (vorn::getLane (stage, k) != vorn::EnvState::kIdle)
                    vorn::setLane (stage, k, vorn::EnvState::kRelease);
            }
        vorn::EnvState::stepLanes (stage, level, attack, decay, release, sustain);
        for (int k = 0; k < 8; ++k)
        {
            const int before = alone[k].stage;
            alone[k].step();
            changes += before != alone[k].stage ? 1 : 0;
            // The range is checked first because lane 7 begins in stage 7, which would index past
            // the five entries.
            if (alone[k].stage >= 0 && alone[k].stage < 5)
                seen[alone[k].stage] = true;
            // Each sample builds on the one before, so the test ends at the first difference,
            // which is the one that tells where the two parted.
            ASSERT_EQ (bitsOf (vorn::getLane (level, k)), bitsOf (alone[k].level)) << "sample " << i << " lane " << k;
            ASSERT_EQ (vorn::getLane (stage, k), alone[k].stage) << "sample " << i << " lane " << k;
        }
    }
    // This and the loop after it make sure the comparison above had something to compare:
    // envelopes that never left their stage would agree too.
    EXPECT_GE (changes, 8) << "the lanes moved from stage to stage";
    for (int st = 0; st < 5; ++st)
        EXPECT_TRUE (seen[st]) << "some lane was in stage " << st;
}

struct LfoLaneCase
{
    int shape;
    bool unipolar;
    float fade;
    // Turned into the test's name, so no two cases may come out with the same one.
    const char* why;
};

class LfoLanes : public ::testing::TestWithParam<LfoLaneCase>
{
};

// Eight voices' LFOs at rates moved differently per voice; lane 5 is not
// live: its generator must not be drawn from.
TEST_P (LfoLanes, SideBySideStepAsEachAloneWithTheirOwnDraws)
{
    const LfoLaneCase c = GetParam();
    vorn::LfoParams p;
    p.shape = c.shape;
    p.rate = 45.0f;
    p.depth = 0.7f;
    p.fade = c.fade;
    p.uni = c.unipolar ? 1 : 0;
    p.start = vorn::kLfoFree;
    vorn::LfoSettings settings;
    settings.set (p, 0.5f, 48000.0f);

    vorn::LfoState alone[8];
    std::uint32_t rngAlone[8], rngLanes[8];
    for (int k = 0; k < 8; ++k)
    {
        // Each voice gets a seed of its own, 1000 for lane 0, 8919 for lane 1 and so on, so a draw
        // taken from the wrong lane's generator shows.
        rngAlone[k] = 1000u + 7919u * std::uint32_t (k);
        alone[k].start (p, rngAlone[k]);
        // Copied after start(), so that whatever start() draws is behind both sides and they go on
        // from the same generator state.
        rngLanes[k] = rngAlone[k];
    }
    vorn::DoubleLanes<F8> phase {};
    F8 from {}, to {}, held {}, fade {};
    vorn::I8 live {};
    for (int k = 0; k < 8; ++k)
    {
        vorn::setLane (phase, k, alone[k].phase);
        vorn::setLane (from, k, alone[k].randFrom);
        vorn::setLane (to, k, alone[k].randTo);
        vorn::setLane (held, k, alone[k].held);
        vorn::setLane (fade, k, alone[k].fadeCount);
        vorn::setLane (live, k, k != 5);
    }
    const std::uint32_t deadRng = rngLanes[5];
    int wraps = 0;
    for (int i = 0; i < 6000; ++i)
    {
        F8 rateMod {}, depthMod {};
        for (int k = 0; k < 8; ++k)
        {
            // Lane 0 keeps its rate unmodulated; the others swing ever wider, lane 7 by 0.84
            // either way, so the lanes drift apart and wrap at different samples.
            vorn::setLane (rateMod, k, k == 0 ? 0.0f : 0.12f * float (k) * std::sin (0.001f * float (i)));
            vorn::setLane (depthMod, k, 0.1f * float (k) - 0.3f);
        }
        // The callback gets the number of the lane that needs a random value and draws from that
        // lane's generator alone.
        const F8 out = vorn::LfoState::stepLanes<F8> (phase, from, to, held, fade, settings, rateMod, depthMod, live,
                                                      [&rngLanes] (int k) { return vorn::voiceRandom (rngLanes[k]); });
        for (int k = 0; k < 8; ++k)
        {
            // Lane 5 has no single LFO stepped beside it, so there is nothing to compare it with;
            // its generator is checked after the loop.
            if (k == 5)
                continue;
            const std::uint32_t before = rngAlone[k];
            const float want = alone[k].step (settings, vorn::getLane (rateMod, k), vorn::getLane (depthMod, k), rngAlone[k]);
            // A generator whose state has moved means the LFO drew in this sample, which is how a
            // wrap is noticed for each of the shapes.
            wraps += before != rngAlone[k] ? 1 : 0;
            ASSERT_EQ (bitsOf (vorn::getLane (out, k)), bitsOf (want)) << "sample " << i << " lane " << k;
            ASSERT_EQ (rngLanes[k], rngAlone[k]) << "sample " << i << " lane " << k;
            ASSERT_EQ (vorn::getLane (phase, k), alone[k].phase) << "sample " << i << " lane " << k;
        }
    }
    EXPECT_EQ (rngLanes[5], deadRng) << "a lane that is not live draws nothing";
    EXPECT_GT (wraps, 7 * 5) << "every lane wrapped several times";
}

INSTANTIATE_TEST_SUITE_P (Shapes, LfoLanes,
                          ::testing::Values (LfoLaneCase { vorn::kLfoSine, false, 0.0f, "sine" },
                                             LfoLaneCase { vorn::kLfoTriangle, false, 0.05f, "triangle fading in" },
                                             LfoLaneCase { vorn::kLfoSawUp, true, 0.0f, "saw up unipolar" },
                                             LfoLaneCase { vorn::kLfoSawDown, false, 0.0f, "saw down" },
                                             LfoLaneCase { vorn::kLfoSquare, false, 0.02f, "square fading in" },
                                             LfoLaneCase { vorn::kLfoSampleHold, false, 0.0f, "sample and hold" },
                                             LfoLaneCase { vorn::kLfoSmoothRandom, true, 0.0f, "smooth random unipolar" }),
                          [] (const ::testing::TestParamInfo<LfoLaneCase>& shape) { return vorntest::caseName (shape.param.why); });

// Multi-stage envelopes of voices side by side, one lane each, against
// each stepped alone: the lanes start at different places of the shape,
// their speeds and keys differ, and every 256 samples the lanes are written
// back and taken up again with their stages' values reloaded (as a render
// call ends and the next begins), once with the patch edited in between.
struct MsegLaneCase
{
    int stages;
    // Counted from 1, with 0 for no sustain: the case with 3 of 3 stages holds on its last one.
    int sus;
    bool loop;
    bool bipolar;
    float length;
    float speed;   // speed modulation's depth, lane k moving at its own rate around speedAt
    float speedAt; // the speed modulation's centre
    const char* why;
};

class MsegLanesAlone : public ::testing::TestWithParam<MsegLaneCase>
{
protected:
    // The edited patch is shorter and has other curves but keeps the number of stages, the levels
    // and the times, so an envelope in the middle of a stage can go on in it.
    static vorn::MsegParams shapeOf (const MsegLaneCase& c, bool edited)
    {
        vorn::MsegParams p;
        p.stages = c.stages;
        p.sus = c.sus;
        p.loop = c.loop ? 1 : 0;
        p.bi = c.bipolar ? 1 : 0;
        p.len = edited ? 0.7f * c.length : c.length;
        p.start = 0.3f;
        for (int i = 0; i < vorn::kMsegStages; ++i)
        {
            // Steps of 7 modulo 10 visit ten different levels before one repeats: 3/9, 0, 7/9, 4/9
            // and so on, all within 0 to 1. Neighbouring stages therefore always differ in level.
            p.level[i] = float ((i * 7 + 3) % 10) / 9.0f;
            p.time[i] = 0.1f + 0.2f * float ((i * 3) % 4);
            // Unedited, the curves run through -0.9, -0.45, 0, 0.45 and 0.9; edited, through -0.7,
            // -0.4, -0.1, 0.2 and 0.5.
            p.curve[i] = edited ? -0.7f + 0.3f * float (i % 5) : float ((i % 5) - 2) * 0.45f;
        }
        if (c.stages > 1)
            p.curve[1] = 0.0f; // a straight stage among the curves
        return p;
    }

    // One body for both widths, the number of lanes coming from the vector type: with F4 the first
    // four lanes only, and with smaller head starts.
    template <typename V>
    static void run (const MsegLaneCase& c)
    {
        constexpr int width = vorn::LaneTraits<V>::kLanes;
        vorn::MsegSettings s;
        s.set (shapeOf (c, false), 0.5f, 48000.0f);
        vorn::MsegState alone[width];
        bool gate[width];
        for (int k = 0; k < width; ++k)
        {
            alone[k].restart (0.3f);
            gate[k] = true;
            // With eight lanes, lane 0 begins 917 steps ahead and lane 7 none; with four, lane 0
            // begins 393 ahead.
            for (int i = 0; i < 131 * (width - 1 - k); ++i) // the first lanes ahead, the later ones reaching their sustain after the first ones' release
                alone[k].step (s, 0.0f, true);
        }
        vorn::MsegLanes<V> lanes;
        typename vorn::MsegLanes<V>::M gates {};
        // Moves the single envelopes' state and gates into the lanes. loadStages() comes last
        // because the values it loads belong to the stages the lanes have just been given.
        const auto takeUp = [&] {
            for (int k = 0; k < width; ++k)
            {
                alone[k].putInto (lanes, k);
                vorn::setLane (gates, k, gate[k]);
            }
            lanes.loadStages (s);
        };
        takeUp();
        int stageEnds = 0;
        bool finishedAny = false;
        for (int i = 0; i < 6000; ++i)
        {
            // The order matters: the lanes are written back first, then the gates and the patch
            // change, and takeUp() hands all of it to the lanes together. Sample 0 is left out
            // because the lanes were filled just before the loop.
            if (i % 256 == 0 && i > 0)
            {
                for (int k = 0; k < width; ++k)
                    alone[k].takeFrom (lanes, k);
                // Looked at only every 256 samples, so a release falls on the next multiple: lane
                // 0 is due at 1200 and releases at 1280, lane 1 at 1536, and lane 7, due at 3300,
                // at 3328.
                for (int k = 0; k < width; ++k)
                    gate[k] = i < 1200 + 300 * k; // releases at the calls' starts, lane by lane
                // Must be a multiple of 256 to be reached at all; 2560 is the tenth. The single
                // envelopes read the same settings object, so both sides change patch at the same
                // sample.
                if (i == 2560)
                    s.set (shapeOf (c, true), 0.5f, 48000.0f);
                takeUp();
            }
            V speed {};
            // Lane 0 always runs at its plain speed, also in the case centred on -60, so there one
            // lane moves beside others that are held back.
            for (int k = 0; k < width; ++k)
                vorn::setLane (speed, k, k == 0 ? 0.0f : c.speedAt + c.speed * std::sin (0.002f * float (i * k)));
            const V out = lanes.step (s, speed, gates);
            for (int k = 0; k < width; ++k)
            {
                const int before = alone[k].stage;
                const float want = alone[k].step (s, vorn::getLane (speed, k), gate[k]);
                stageEnds += alone[k].stage != before ? 1 : 0;
                finishedAny = finishedAny || alone[k].finished != 0;
                ASSERT_EQ (bitsOf (vorn::getLane (out, k)), bitsOf (want)) << "sample " << i << " lane " << k;
                ASSERT_EQ (vorn::getLane (lanes.stage, k), alone[k].stage) << "sample " << i << " lane " << k;
                ASSERT_EQ (vorn::getLane (lanes.pos, k), alone[k].pos) << "sample " << i << " lane " << k;
                ASSERT_EQ (vorn::laneOn (lanes.sustaining, k), alone[k].sustaining != 0) << "sample " << i << " lane " << k;
                ASSERT_EQ (vorn::laneOn (lanes.finished, k), alone[k].finished != 0) << "sample " << i << " lane " << k;
            }
        }
        EXPECT_GE (stageEnds, width) << "every lane went through a stage";
        // Works both ways: without loop some envelope must have finished within the 6000 samples,
        // and with loop none may have.
        EXPECT_EQ (finishedAny, ! c.loop) << "an envelope without loop finishes";
    }
};

TEST_P (MsegLanesAlone, FourSideBySideStepAsEachAlone)
{
    run<F4> (GetParam());
}

TEST_P (MsegLanesAlone, EightSideBySideStepAsEachAlone)
{
    run<F8> (GetParam());
}

INSTANTIATE_TEST_SUITE_P (
    Shapes, MsegLanesAlone,
    ::testing::Values (MsegLaneCase { 5, 0, true, false, 0.02f, 0.6f, 0.0f, "looping curves at speeds that differ per lane" },
                       MsegLaneCase { 4, 2, false, false, 0.08f, 0.0f, 0.0f, "a sustain held until each lane's release" },
                       MsegLaneCase { 3, 3, false, true, 0.015f, 0.3f, 0.0f, "bipolar with its sustain on the last stage" },
                       MsegLaneCase { 1, 0, false, false, 0.03f, 0.5f, 0.0f, "a one stage fall that finishes" },
                       MsegLaneCase { 16, 0, true, false, 0.0005f, 2.0f, 1.0f, "stages shorter than the shortest step" },
                       MsegLaneCase { 3, 0, true, false, 0.01f, 0.0f, -60.0f, "a speed so low that the lanes stand still" }),
    [] (const ::testing::TestParamInfo<MsegLaneCase>& c) { return vorntest::caseName (c.param.why); });

TEST (ControlLanes, MatrixPassesSideBySideSumAsEachAlone)
{
    vorn::ModSlot slots[vorn::kNumSlots] = {};
    slots[0] = { vorn::kSrcLfo1, vorn::kDstCutoff, 0.7f };
    slots[1] = { vorn::kSrcEnv1, vorn::kDstCutoff, -0.4f }; // two into one destination, in slot order
    slots[2] = { vorn::kSrcKey, vorn::kDstLfoRate1, 0.9f }; // a first-pass destination
    slots[3] = { vorn::kSrcVelocity, vorn::kDstLfoRate1, 0.3f };
    slots[4] = { vorn::kSrcModWheel, vorn::kDstPitch, 1.0f };
    slots[5] = { vorn::kSrcAmpEnv, vorn::kFirstFxDst + 2, -0.8f }; // an effect row
    vorn::ModMatrix matrix;
    matrix.set (slots);

    float src[4][vorn::kNumModSources];
    F4 srcLanes[vorn::kNumModSources];
    for (int s = 0; s < vorn::kNumModSources; ++s)
        for (int k = 0; k < 4; ++k)
        {
            // Gives every source and lane another value, starting from sin (0.37), so a sum that
            // took a neighbouring lane or the wrong source would not match.
            src[k][s] = std::sin (0.37f * float (s * 4 + k + 1));
            srcLanes[s][k] = src[k][s];
        }
    F4 sums[vorn::kNumModDsts] = {};
    for (const bool first : { true, false })
    {
        if (first)
            matrix.firstPassOf (srcLanes, sums);
        else
            matrix.secondPassOf (srcLanes, sums);
        for (int k = 0; k < 4; ++k)
        {
            // A new copy for each lane and pass, so alone.sum holds nothing of another lane's
            // sources.
            vorn::ModMatrix alone = matrix;
            if (first)
                alone.firstPass (src[k]);
            else
                alone.secondPass (src[k]);
            for (int d = 0; d < vorn::kNumModDsts; ++d)
                ASSERT_EQ (bitsOf (sums[d][k]), bitsOf (alone.sum[d])) << (first ? "first" : "second") << " pass, lane " << k << ", destination " << d;
        }
    }
    // Sums that were all 0 would agree as well; the cutoff, fed by two slots, shows that the
    // passes added something.
    EXPECT_NE (sums[vorn::kDstCutoff][0], 0.0f);
}

} // namespace
