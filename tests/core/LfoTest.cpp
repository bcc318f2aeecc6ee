/*
 * Checks the LFO by running it sample by sample and measuring the output: levels, slopes and peak
 * positions for the shapes, zero crossings for the rates, exact comparison where two runs must
 * agree. A test fills in parameters with lfo(), hands them to an LfoRun, calls start() and then
 * take() for the samples to measure. start() has to come first, because it turns the parameters
 * into settings and sets up the state that take() then advances. The random generator is part of
 * the run and has a fixed seed, so the tests of random shapes and free starts repeat exactly.
 */
#include "engine/modulation/Lfo.h"
#include "support/Signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

using vorn::LfoParams;
using vorn::LfoSettings;
using vorn::LfoState;

namespace {

// One voice's LFO with everything it reads. Two runs with equal fields give equal output, which
// the comparison tests rely on.
struct LfoRun
{
    LfoParams p;
    float sampleRate = 48000.0f;
    float tempo = 120.0f;
    // Handed to every step, unlike p, tempo and sampleRate, which are read through the settings. A
    // test can change the two modulation values between calls of take() without a new start.
    float rateMod = 0.0f;
    float depthMod = 0.0f;
    std::uint32_t rng = 1234;

    LfoSettings settings;
    LfoState state;

    // Works from the fields as they are at the call, so p, tempo and sampleRate must be filled in
    // before. Returns the run itself so that take() can be chained.
    LfoRun& start()
    {
        settings.set (p, vorn::secondsPerBeat (tempo), sampleRate);
        state.start (p, rng);
        return *this;
    }

    // Carries on from the current state: a second call continues the same LFO and does not restart
    // it. Element i is the output after i + 1 steps.
    std::vector<float> take (size_t n)
    {
        std::vector<float> out (n);
        for (auto& v : out)
            v = state.step (settings, rateMod, depthMod, rng);
        return out;
    }
};

// Full depth from phase 0, started by the key. With sync 0 the rate counts in Hz; with another
// choice the tempo sets the speed and the rate given here plays no part.
LfoParams lfo (int shape, float rate, int sync = 0)
{
    LfoParams p;
    p.shape = shape;
    p.rate = rate;
    p.sync = sync;
    p.depth = 1.0f;
    p.phase = 0.0f;
    p.start = vorn::kLfoKey;
    return p;
}

// The 0.0 start value makes the sum run in double, so long runs do not lose small samples to float
// rounding. Needs at least one sample.
double mean (const std::vector<float>& x)
{
    return std::accumulate (x.begin(), x.end(), 0.0) / double (x.size());
}

// Both dereference the found position, so x must not be empty.
double minOf (const std::vector<float>& x) { return *std::min_element (x.begin(), x.end()); }
double maxOf (const std::vector<float>& x) { return *std::max_element (x.begin(), x.end()); }

// Share of sample-to-sample moves that go up.
double risingShare (const std::vector<float>& x)
{
    size_t up = 0, moves = 0;
    // Equal neighbours are left out, so a square is judged by its jumps alone: one up and one down
    // per cycle give 0.5, however long it holds its levels. A constant signal has no moves and
    // gives 0.
    for (size_t i = 1; i < x.size(); ++i)
        if (x[i] != x[i - 1])
        {
            ++moves;
            up += x[i] > x[i - 1] ? 1 : 0;
        }
    return moves > 0 ? double (up) / double (moves) : 0.0;
}

// Position of the maximum inside the first cycle, as a fraction of the cycle.
double phaseOfMax (const std::vector<float>& x, size_t period)
{
    // Needs at least one period of samples. Of several equal maxima the first counts.
    return double (std::max_element (x.begin(), x.begin() + long (period)) - x.begin()) / double (period);
}

} // namespace

// Expected levels for a swing of -1 to 1: a sine has an rms of sqrt (1/2), a triangle or saw sqrt
// (1/3), a square 1. A rising saw goes up on all but one move per cycle, 23999 of 24000 here,
// hence a share just below 1.
TEST (Lfo, ShapesHaveTheirLevelsSlopesAndPeaks)
{
    const struct
    {
        int shape;
        const char* name;
        double rms, rising, peakPhase; // peakPhase < 0: not checked
    } cases[] = {
        { vorn::kLfoSine, "sine", std::sqrt (0.5), 0.5, 0.25 },
        { vorn::kLfoTriangle, "triangle", std::sqrt (1.0 / 3.0), 0.5, 0.25 },
        { vorn::kLfoSawUp, "saw up", std::sqrt (1.0 / 3.0), 0.9999, 1.0 },
        { vorn::kLfoSawDown, "saw down", std::sqrt (1.0 / 3.0), 0.0001, 0.0 },
        { vorn::kLfoSquare, "square", 1.0, 0.5, -1.0 },
    };
    const size_t period = 24000; // 2 Hz at 48 kHz
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LfoRun r;
        r.p = lfo (c.shape, 2.0f);
        // Whole cycles only: a part of a cycle would pull the mean away from 0 and shift the rms.
        const auto out = r.start().take (period * 10);
        EXPECT_NEAR (vorntest::rms (out), c.rms, 0.001);
        EXPECT_NEAR (mean (out), 0.0, 0.001);
        EXPECT_NEAR (maxOf (out), 1.0, 0.001);
        EXPECT_NEAR (minOf (out), -1.0, 0.001);
        EXPECT_NEAR (risingShare (out), c.rising, 0.01);
        EXPECT_NEAR (vorntest::zeroCrossingFrequency (out, 48000.0), 2.0, 0.001);
        if (c.peakPhase >= 0.0)
        {
            // Distance around the cycle. A falling saw whose peak lands on the last sample, 23999
            // of 24000, is 0.99996 away from phase 0 when measured directly, but only 0.00004
            // around the end.
            const double off = std::abs (phaseOfMax (out, period) - c.peakPhase);
            EXPECT_LT (std::min (off, 1.0 - off), 0.001); // phases 0 and 1 are the same point
        }
    }

    // A square spends half of each cycle at +1, from the cycle start.
    LfoRun sq;
    sq.p = lfo (vorn::kLfoSquare, 2.0f);
    const auto out = sq.start().take (period);
    EXPECT_EQ (std::count (out.begin(), out.end(), 1.0f), long (period / 2));
    EXPECT_EQ (out.front(), 1.0f);
}

// The allowed error is relative, 0.05 % of the rate, so slow and fast rates are held to the same
// precision.
TEST (Lfo, FreeRatesByZeroCrossings)
{
    vorntest::ScopedFlushDenormals ftz;
    for (float sr : { 44100.0f, 48000.0f, 96000.0f })
        for (float rate : { 0.05f, 1.0f, 7.3f, 30.0f })
        {
            LfoRun r;
            r.sampleRate = sr;
            r.p = lfo (vorn::kLfoSine, rate);
            // 3.2 cycles at any rate, so even the slowest has several crossings to measure
            // between. At 0.05 Hz that is 64 s of samples.
            const auto out = r.start().take (size_t (3.2f / rate * sr));
            EXPECT_NEAR (vorntest::zeroCrossingFrequency (out, sr), rate, rate * 0.0005) << "sr " << sr;
        }
}

// The expected rate is 1 / (beats per cycle * 60 / tempo). For 1/8T at 90 BPM a cycle is a third
// of a beat, 0.222 s, so 4.5 Hz. At 10 BPM the floor makes a beat 3 s long, so 1/4 runs at 1/3 Hz.
TEST (Lfo, TempoSyncFollowsTheBeatLengths)
{
    const struct
    {
        float tempo;
        int sync;
        double hz;
    } cases[] = {
        { 120.0f, 7, 2.0 },                             // 1/4: one cycle per 0.5 s
        { 120.0f, 8, 4.0 },                             // 1/8
        { 120.0f, 5, 0.5 },                             // 1 bar
        { 90.0f, 13, 1.0 / (1.0 / 3.0 * 60.0 / 90.0) }, // 1/8T
        { 140.0f, 15, 1.0 / (1.5 * 60.0 / 140.0) },     // 1/4.
        { 174.0f, 10, 1.0 / (0.125 * 60.0 / 174.0) },   // 1/32
        { 10.0f, 7, 1.0 / 3.0 },                        // below 20 BPM counts as 20
        { 20.0f, 6, 1.0 / 6.0 },                        // 1/2 at the floor
        { 120.0f, 17, 1.0 / (0.375 * 0.5) },            // 1/16.
        { 120.0f, 40, 1.0 / (0.375 * 0.5) },            // above the last choice acts as 1/16.
    };
    for (const auto& c : cases)
    {
        LfoRun r;
        r.tempo = c.tempo;
        r.p = lfo (vorn::kLfoSine, 4.0f, c.sync);
        const auto out = r.start().take (size_t (3.2 / c.hz * 48000.0));
        EXPECT_NEAR (vorntest::zeroCrossingFrequency (out, 48000.0), c.hz, c.hz * 0.0005)
            << "tempo " << c.tempo << " sync " << c.sync;
    }
}

// At 192 kHz this cycle is 36864000 samples long, a phase step of about 2.7e-8. That is less than
// half the spacing of floats just below 1, so a phase summed in plain floats would stop moving
// before the wrap.
TEST (Lfo, SlowestSyncKeepsTimeAtHighSampleRates)
{
    // 16 bars at 20 BPM: a cycle of 192 s. A rising saw from phase 0 crosses
    // zero half-way through and wraps at the end of the cycle.
    for (float sr : { 96000.0f, 192000.0f })
    {
        LfoRun r;
        r.sampleRate = sr;
        r.tempo = 20.0f;
        r.p = lfo (vorn::kLfoSawUp, 4.0f, 1);
        r.start();
        // -1 means not seen yet. If the saw never wraps, the loop ends after 200 s and the -1
        // fails the check below.
        long crossing = -1, wrap = -1;
        float last = -1.0f;
        for (long n = 1; n <= long (200.0f * sr) && wrap < 0; ++n)
        {
            // Stepped directly, without take(), so that up to 38.4 million samples need not be
            // stored.
            const float v = r.state.step (r.settings, 0.0f, 0.0f, r.rng);
            if (crossing < 0 && v >= 0.0f)
                crossing = n;
            // A rising saw only falls where it wraps, so the first smaller value marks the end of
            // the cycle.
            if (v < last)
                wrap = n;
            last = v;
        }
        EXPECT_NEAR (double (crossing) / sr, 96.0, 0.001) << sr;
        EXPECT_NEAR (double (wrap) / sr, 192.0, 0.001) << sr;
    }
}

// The modulation works in octaves, four at full scale: 1 gives 32 Hz, -0.25 gives 1 Hz and -1
// gives 0.125 Hz.
TEST (Lfo, RateDestinationScalesUpToSixteenTimes)
{
    // Synced to 1/4 at 120 BPM: 2 Hz, times 2^(4 m).
    for (float m : { 1.0f, 0.5f, 0.25f, -0.25f, -1.0f })
    {
        LfoRun r;
        r.rateMod = m;
        r.p = lfo (vorn::kLfoSine, 4.0f, 7);
        const double hz = 2.0 * std::exp2 (4.0 * m);
        const auto out = r.start().take (size_t (3.2 / hz * 48000.0));
        EXPECT_NEAR (vorntest::zeroCrossingFrequency (out, 48000.0), hz, hz * 0.0005) << m;
    }
}

TEST (Lfo, DepthAndItsDestinationAreClamped)
{
    const struct
    {
        float depth, mod, peak;
    } cases[] = {
        { 1.0f, 0.0f, 1.0f },
        { 0.5f, 0.0f, 0.5f },
        { 0.0f, 0.0f, 0.0f },
        { 0.0f, 0.5f, 0.5f },
        { 0.8f, 0.5f, 1.0f },
        { 0.3f, -0.5f, 0.0f },
        { 0.5f, -0.25f, 0.25f },
    };
    for (const auto& c : cases)
    {
        LfoRun r;
        r.p = lfo (vorn::kLfoSine, 5.0f);
        r.p.depth = c.depth;
        r.depthMod = c.mod;
        const auto out = r.start().take (48000);
        EXPECT_NEAR (vorntest::peak (out), c.peak, 0.0005) << c.depth << " + " << c.mod;
    }
}

// A wheel that opens the depth from 0 finds the LFO where it would be had
// it sounded all along: while closed it gives 0, and its phase, random
// values, draws and fade still move. (Random shapes draw at every wrap; a
// fade still counts.)
TEST (Lfo, ClosedDepthGivesSilenceAndRunsOnUnderneath)
{
    for (int shape : { vorn::kLfoSine, vorn::kLfoTriangle, vorn::kLfoSampleHold, vorn::kLfoSmoothRandom })
    {
        SCOPED_TRACE (shape);
        LfoRun closed, open;
        // Both runs share the seed and all parameters, and differ only in the depth modulation.
        // Any difference in state afterwards comes from the closed depth.
        for (LfoRun* r : { &closed, &open })
        {
            r->p = lfo (shape, 37.0f);
            r->p.depth = 0.0f;
            r->p.fade = 0.5f;
            r->p.start = vorn::kLfoFree;
        }
        closed.depthMod = 0.0f;
        open.depthMod = 1.0f;
        // 30000 samples are 0.625 s: past the 0.5 s fade and through some 23 cycles, so the random
        // shapes have drawn many times.
        const auto silent = closed.start().take (30000);
        const auto heard = open.start().take (30000);
        for (float v : silent)
            ASSERT_EQ (v, 0.0f);
        EXPECT_GT (vorntest::peak (heard), 0.5f);
        EXPECT_EQ (closed.state.phase, open.state.phase);
        EXPECT_EQ (closed.state.randFrom, open.state.randFrom);
        EXPECT_EQ (closed.state.randTo, open.state.randTo);
        EXPECT_EQ (closed.state.held, open.state.held);
        EXPECT_EQ (closed.state.fadeCount, open.state.fadeCount);
        EXPECT_EQ (closed.rng, open.rng);
        // With the depth now open on both, the outputs must agree sample for sample, which also
        // covers state not compared above.
        closed.depthMod = 1.0f;
        EXPECT_EQ (closed.take (2000), open.take (2000));
    }
}

TEST (Lfo, FadeInRaisesTheDepthLinearly)
{
    // A square has magnitude 1 everywhere, so its magnitude is the fade.
    LfoRun none;
    none.p = lfo (vorn::kLfoSquare, 3.0f);
    const auto direct = none.start().take (100);
    EXPECT_EQ (std::abs (direct.front()), 1.0f);

    for (float fade : { 1.0f, 0.25f })
    {
        LfoRun r;
        r.p = lfo (vorn::kLfoSquare, 3.0f);
        r.p.fade = fade;
        const auto out = r.start().take (size_t (2.0f * fade * r.sampleRate));
        for (double t : { 0.1, 0.25, 0.5, 0.75, 1.0, 1.5, 2.0 })
        {
            // Sample i comes after i + 1 steps, hence the - 1. It also keeps t = 2 inside the
            // output: at a fade of 0.25 s there are 24000 samples and the last one read is 23999.
            const size_t i = size_t (t * fade * r.sampleRate) - 1;
            EXPECT_NEAR (std::abs (out[i]), std::min (1.0, t), 1e-4) << "fade " << fade << " at " << t;
        }
    }
}

TEST (Lfo, KeyStartsAtItsPhaseFreeAtARandomOne)
{
    // Key: every voice starts at the start phase, whatever its random state.
    for (std::uint32_t seed : { 1u, 99u, 123456u })
    {
        LfoRun r;
        r.rng = seed;
        r.p = lfo (vorn::kLfoSine, 1.0f);
        r.p.phase = 0.25f;
        // A quarter of the way through its cycle a sine is at its top, so the first sample is
        // close to 1.
        EXPECT_NEAR (r.start().take (1)[0], 1.0, 1e-4);
    }

    // Free: the phase is drawn, so voices start spread over the whole cycle.
    std::vector<float> firsts;
    for (std::uint32_t seed = 0; seed < 64; ++seed)
    {
        LfoRun r;
        r.rng = 1234u + 7919u * seed;
        // A saw's value is a straight line over its phase, so the spread of the first samples is
        // the spread of the drawn phases.
        r.p = lfo (vorn::kLfoSawUp, 1.0f);
        r.p.start = vorn::kLfoFree;
        r.p.phase = 0.25f; // not used
        firsts.push_back (r.start().take (1)[0]);
    }
    EXPECT_LT (minOf (firsts), -0.8);
    EXPECT_GT (maxOf (firsts), 0.8);
    EXPECT_NEAR (mean (firsts), 0.0, 0.2);
}

TEST (Lfo, RetriggerRestartsKeyLfosAndLeavesFreeOnesRunning)
{
    LfoRun key;
    key.p = lfo (vorn::kLfoSawUp, 2.0f);
    key.p.phase = 0.5f;
    // Moves the phase about 0.21 of a cycle past the start. Without the restart the next sample
    // would be near 0.42, not 0.
    key.start().take (5000);
    key.state.retrigger (key.p, key.rng);
    EXPECT_NEAR (key.take (1)[0], 0.0, 1e-3); // the saw is back at mid-cycle

    // Free: a retrigger changes nothing, the output is that of a voice left alone.
    LfoRun free, alone;
    free.p = alone.p = lfo (vorn::kLfoSawUp, 2.0f);
    free.p.start = alone.p.start = vorn::kLfoFree;
    auto out = free.start().take (50000);
    free.state.retrigger (free.p, free.rng);
    const auto after = free.take (50000);
    out.insert (out.end(), after.begin(), after.end());
    // Exact equality with one uninterrupted run from the same seed: the retrigger may not move the
    // phase even slightly.
    EXPECT_EQ (out, alone.start().take (100000));
    EXPECT_NEAR (vorntest::zeroCrossingFrequency (out, 48000.0), 2.0, 0.001);
}

TEST (Lfo, UnipolarShiftsIntoZeroToDepth)
{
    for (float depth : { 1.0f, 0.5f })
    {
        LfoRun r;
        r.p = lfo (vorn::kLfoSine, 2.0f);
        r.p.uni = 1;
        r.p.depth = depth;
        const auto out = r.start().take (48000);
        EXPECT_NEAR (minOf (out), 0.0, 1e-4);
        EXPECT_NEAR (maxOf (out), depth, 1e-4);
        EXPECT_NEAR (mean (out), 0.5 * depth, 1e-3);
    }
}

TEST (Lfo, SampleAndHoldTakesOneNewValuePerCycle)
{
    LfoRun r;
    r.p = lfo (vorn::kLfoSampleHold, 50.0f);
    const auto out = r.start().take (size_t (48000 * 40)); // 2000 cycles
    size_t changes = 0;
    for (size_t i = 1; i < out.size(); ++i)
        changes += out[i] != out[i - 1] ? 1 : 0;
    // A little slack for where the first and last wraps fall. A held value must not change inside
    // a cycle of 960 samples, or the count would be far higher.
    EXPECT_NEAR (double (changes), 2000.0, 2.0);
    EXPECT_GE (minOf (out), -1.0);
    EXPECT_LT (maxOf (out), 1.0);
    EXPECT_NEAR (mean (out), 0.0, 0.05);
    EXPECT_NEAR (vorntest::rms (out), std::sqrt (1.0 / 3.0), 0.03); // evenly spread over -1..1
}

TEST (Lfo, SmoothRandomGlidesWithoutStepsAlsoAcrossARetrigger)
{
    const float rate = 5.0f, sr = 48000.0f;
    // A smoothstep is steepest in its middle, 1.5 times the straight line. A swing of 2 over 9600
    // samples then moves at most 0.0003125 per sample, plus 1 % for rounding.
    const double maxStep = 1.5 * 2.0 * rate / sr * 1.01; // steepest smoothstep slope over a full swing

    LfoRun r;
    r.p = lfo (vorn::kLfoSmoothRandom, rate);
    auto out = r.start().take (size_t (sr * 4));
    EXPECT_LE (vorntest::largestStep (out), maxStep);
    EXPECT_GT (maxOf (out) - minOf (out), 0.5); // it does wander
    EXPECT_GE (minOf (out), -1.0);
    EXPECT_LE (maxOf (out), 1.0);

    // A key retrigger at phase 0 carries on from the value it was giving.
    for (int k = 0; k < 5; ++k)
    {
        r.state.retrigger (r.p, r.rng);
        // 3000 samples are 0.31 of a cycle, so the retriggers after the first one fall in the
        // middle of a glide, where a jump would show.
        const auto after = r.take (3000);
        // Joined to the earlier samples so that the step across the retrigger itself is measured
        // too.
        out.insert (out.end(), after.begin(), after.end());
    }
    EXPECT_LE (vorntest::largestStep (out), maxStep);
}

// Both runs draw from the same seed, so choice 9 has to use the random values in the same way to
// match exactly.
TEST (Lfo, LargerShapeChoicesActAsSmoothRandom)
{
    LfoRun a, b;
    a.p = lfo (vorn::kLfoSmoothRandom, 3.0f);
    b.p = lfo (9, 3.0f);
    EXPECT_EQ (a.start().take (20000), b.start().take (20000));
}
