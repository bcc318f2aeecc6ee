/*
 * Steps the multi-stage envelope sample by sample and checks when its stages end, what they hold
 * and how they bend. A parameter set becomes settings for one sample rate and tempo, a state is
 * restarted at the start level, and each step then yields one output value; this order holds in
 * every test. Timing is read back from the output by looking for samples exactly equal to a
 * stage's level, so the tests rely on a stage landing on its target and not merely near it.
 */
#include "engine/modulation/Mseg.h"
#include "support/Signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

using vorn::MsegParams;
using vorn::MsegSettings;
using vorn::MsegState;

namespace {

// Takes the stage count from the levels alone, so both lists need the same length, at most
// kMsegStages entries. Fields not set here keep their defaults.
MsegParams shape (std::initializer_list<float> levels, std::initializer_list<float> times, float length)
{
    MsegParams p;
    p.stages = int (levels.size());
    p.len = length;
    std::copy (levels.begin(), levels.end(), p.level);
    std::copy (times.begin(), times.end(), p.time);
    return p;
}

struct MsegRun
{
    MsegParams p;
    float sampleRate = 48000.0f;
    float tempo = 120.0f;
    float speedMod = 0.0f;
    long releaseAt = -1; // sample index of the note-off, -1 for a held key

    // Builds new settings and a new state on each call, so a run can be repeated with the same
    // result. The speed modulation goes in with every step and is no part of the settings.
    std::vector<float> take (size_t n)
    {
        MsegSettings s;
        s.set (p, vorn::secondsPerBeat (tempo), sampleRate);
        MsegState state;
        state.restart (p.start);
        std::vector<float> out (n);
        // The key counts as down for samples 0 to releaseAt - 1; sample releaseAt is the first one
        // stepped with the key up.
        for (size_t i = 0; i < n; ++i)
            out[i] = state.step (s, speedMod, releaseAt < 0 || long (i) < releaseAt);
        return out;
    }
};

// Sample counts (1-based) at which the output lands exactly on each of the
// given levels in turn: the ends of the stages.
std::vector<long> landings (const std::vector<float>& out, std::initializer_list<float> levels)
{
    // The search goes on from the last match, so levels must be given in the order they are
    // reached. For an output of 0.5, 1, 0.5, 0 the levels 1 and 0 give 2 and 4. A level not found
    // gives -1, and so do those after it.
    std::vector<long> at;
    size_t i = 0;
    for (float l : levels)
    {
        while (i < out.size() && out[i] != l)
            ++i;
        at.push_back (i < out.size() ? long (i + 1) : -1);
        ++i;
    }
    return at;
}

} // namespace

TEST (Mseg, StagesShareTheLengthAtCommonRates)
{
    for (float sr : { 44100.0f, 48000.0f, 96000.0f })
    {
        MsegRun r;
        r.sampleRate = sr;
        r.p = shape ({ 1.0f, 0.0f, 1.0f, 0.0f }, { 0.25f, 0.25f, 0.25f, 0.25f }, 1.0f);
        // Half a second more than the shape lasts, to see the last level hold.
        const auto out = r.take (size_t (1.5f * sr));
        const auto ends = landings (out, { 1.0f, 0.0f, 1.0f, 0.0f });
        // The tolerance grows by one sample per stage, from 2 to 5, because each stage may round
        // its own end and the errors add up.
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR (double (ends[size_t (k)]), (k + 1) * 0.25 * sr, k + 2.0) << "sr " << sr << " stage " << k + 1;
        // Finished: the last level holds.
        EXPECT_EQ (vorntest::largestStep (out, size_t (ends[3])), 0.0);
        EXPECT_EQ (out.back(), 0.0f);
    }
}

TEST (Mseg, StageTimesAreRelativeWeights)
{
    // Each stage gets length * weight / sum of weights. With weights 0.5 and 1 over 3 s that is 1
    // s and 2 s, so the cumulative ends are 1 and 3.
    const struct
    {
        std::vector<float> times;
        float length;
        std::vector<double> ends;
    } cases[] = {
        { { 0.5f, 1.0f }, 3.0f, { 1.0, 3.0 } },
        { { 0.25f, 0.5f, 1.0f }, 1.75f, { 0.25, 0.75, 1.75 } },
        { { 1.0f, 1.0f, 1.0f }, 0.3f, { 0.1, 0.2, 0.3 } },
        { { 0.0f, 1.0f }, 1.001f, { 0.001, 1.001 } }, // a zero weight counts as 0.001
    };
    for (const auto& c : cases)
    {
        MsegRun r;
        r.p.stages = int (c.times.size());
        r.p.len = c.length;
        for (size_t i = 0; i < c.times.size(); ++i)
        {
            r.p.time[i] = c.times[i];
            r.p.level[i] = i % 2 == 0 ? 1.0f : 0.0f;
        }
        const auto out = r.take (size_t (c.length * 48000.0f) + 100);
        // A shape with two stages never reaches the third level, which then reads -1; the loop
        // below checks only as many ends as the case lists.
        const auto ends = landings (out, { 1.0f, 0.0f, 1.0f });
        for (size_t i = 0; i < c.ends.size(); ++i)
            EXPECT_NEAR (double (ends[i]) / 48000.0, c.ends[i], (i + 2) / 48000.0) << "length " << c.length << " stage " << i + 1;
    }
}

TEST (Mseg, SustainStageHoldsUntilRelease)
{
    MsegRun r;
    // Stage 2 falls by 0.4 and stage 3 by 0.3, each over 12000 samples. The steeper one, plus 1
    // percent, is the step limit checked at the end.
    r.p = shape ({ 1.0f, 0.6f, 0.3f, 0.0f }, { 0.25f, 0.25f, 0.25f, 0.25f }, 1.0f);
    r.p.sus = 2;
    r.releaseAt = 96000; // 2 s
    const auto out = r.take (size_t (3 * 48000));

    // Holds the level of stage 2 from its end (0.5 s) to the note-off.
    EXPECT_NEAR (double (landings (out, { 1.0f, 0.6f })[1]) / 48000.0, 0.5, 1e-4);
    // Stage 2 ends near sample 24000; starting 10 samples later keeps the rounding of that end out
    // of the check.
    EXPECT_EQ (vorntest::peak (out, 24010, 96000), 0.6f);
    EXPECT_EQ (vorntest::largestStep (out, 24010, 96000), 0.0);
    // Then stages 3 and 4, 0.25 s each.
    std::vector<float> rest (out.begin() + 96000, out.end());
    const auto ends = landings (rest, { 0.3f, 0.0f });
    EXPECT_NEAR (double (ends[0]) / 48000.0, 0.25, 1e-4);
    EXPECT_NEAR (double (ends[1]) / 48000.0, 0.5, 1e-4);
    EXPECT_EQ (out.back(), 0.0f);
    // It leaves the hold without a jump.
    EXPECT_LE (vorntest::largestStep (out, 23990, 96100), 0.4 / 12000.0 * 1.01);
}

TEST (Mseg, SustainStageEdgeCases)
{
    const struct
    {
        const char* name;
        int sus;
        int loop;
        // 2400 samples are 0.05 s, still inside stage 1, while stage 2 ends at 0.5 s.
        long releaseAt;
        bool holds;
    } cases[] = {
        { "above the stage count", 5, 0, -1, false },
        { "released before reaching it", 2, 0, 2400, false },
        { "with loop", 2, 1, -1, false },
        { "none", 0, 0, -1, false },
        { "the last stage", 4, 0, -1, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MsegRun r;
        r.p = shape ({ 1.0f, 0.6f, 0.3f, 0.1f }, { 0.25f, 0.25f, 0.25f, 0.25f }, 1.0f);
        r.p.sus = c.sus;
        r.p.loop = c.loop;
        r.releaseAt = c.releaseAt;
        const auto out = r.take (48000 + 24000);
        // Without a hold the fourth stage ends on time; with loop the shape
        // has started over by 1.5 s.
        EXPECT_NEAR (double (landings (out, { 1.0f, 0.6f, 0.3f, 0.1f })[3]), 48000.0, 5.0);
        // At 1.5 s a looping shape is half-way through its second pass, near 0.6, while one
        // without loop rests on its last level.
        if (c.loop != 0)
            EXPECT_GT (out.back(), 0.1f);
        else
            EXPECT_EQ (out.back(), 0.1f);
    }

    // Sustain on the last stage: holds the final level while the key is down,
    // then finishes there on release.
    MsegParams p = shape ({ 1.0f, 0.6f, 0.3f, 0.1f }, { 0.25f, 0.25f, 0.25f, 0.25f }, 1.0f);
    p.sus = 4;
    MsegSettings s;
    s.set (p, 0.5f, 48000.0f);
    MsegState st;
    st.restart (p.start);
    std::vector<float> out;
    // The shape takes 1 s, so the key stays down for another second after the last level is
    // reached: the state must be sustaining and not yet finished.
    for (int i = 0; i < 96000; ++i)
        out.push_back (st.step (s, 0.0f, true));
    EXPECT_EQ (st.sustaining, 1);
    EXPECT_EQ (st.finished, 0);
    for (int i = 0; i < 48000; ++i)
        out.push_back (st.step (s, 0.0f, false));
    EXPECT_EQ (st.finished, 1);
    // Covers the hold, the release and the finish, none of which may move the output.
    EXPECT_EQ (vorntest::largestStep (out, 48010), 0.0);
    EXPECT_EQ (out.back(), 0.1f);
}

TEST (Mseg, LoopRepeatsAndStartsEachPassFromWhereTheLastEnded)
{
    MsegRun r;
    r.p = shape ({ 1.0f, 0.5f }, { 0.5f, 0.5f }, 0.5f);
    r.p.loop = 1;
    r.p.start = 0.0f;
    const auto out = r.take (48000 * 2 + 10);
    // The first pass rises from the start level 0, the later ones from 0.5.
    EXPECT_NEAR (vorntest::peak (out, 0, 10), 0.0, 0.01);
    const auto ends = landings (out, { 1.0f, 0.5f, 1.0f, 0.5f, 1.0f, 0.5f, 1.0f, 0.5f });
    for (size_t k = 0; k < ends.size(); ++k)
        EXPECT_NEAR (double (ends[k]), (k + 1) * 12000.0, k + 2.0) << k;
    // Going back to the start level 0 on each pass would drop the output below 0.5 here and show
    // as a step of 0.5 in the next check.
    EXPECT_GE (*std::min_element (out.begin() + 12000, out.end()), 0.5f);
    EXPECT_LE (vorntest::largestStep (out), 1.0 / 12000.0 * 1.01); // no jump at the loop point
}

TEST (Mseg, CurvesBendMonotonically)
{
    std::vector<double> rising, falling;
    for (float c : { -1.0f, -0.5f, -0.1f, 0.0f, 0.1f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (c);
        MsegRun up;
        up.p = shape ({ 1.0f }, { 1.0f }, 1.0f);
        up.p.curve[0] = c;
        const auto u = up.take (48000);
        EXPECT_TRUE (std::is_sorted (u.begin(), u.end()));
        EXPECT_EQ (u.back(), 1.0f);
        // Index 23999 is the 24000th of 48000 samples, the middle of the stage. The values checked
        // below fit 0.5 raised to 8^curve: 1/256 for +1, 0.5 for 0 and about 0.917 for -1. Index 3
        // of the results is curve 0, index 6 is +1.
        rising.push_back (u[23999]);

        MsegRun down;
        down.p = shape ({ 0.0f }, { 1.0f }, 1.0f);
        down.p.start = 1.0f;
        down.p.curve[0] = c;
        const auto d = down.take (48000);
        // Sorted when read backwards means the falling stage never rises.
        EXPECT_TRUE (std::is_sorted (d.rbegin(), d.rend()));
        EXPECT_EQ (d.back(), 0.0f);
        falling.push_back (d[23999]);
    }
    // Half-way: a positive curve starts slowly, a negative one fast; the
    // further from 0, the stronger the bend (+1 leaves 1/256 of the move).
    EXPECT_TRUE (std::is_sorted (rising.rbegin(), rising.rend()));
    EXPECT_TRUE (std::is_sorted (falling.begin(), falling.end()));
    EXPECT_NEAR (rising[3], 0.5, 1e-3);
    EXPECT_NEAR (rising[6], 1.0 / 256.0, 1e-3);
    EXPECT_NEAR (rising[0], std::pow (0.5, 0.125), 1e-3);
    EXPECT_NEAR (falling[6], 1.0 - 1.0 / 256.0, 1e-3);
}

TEST (Mseg, BipolarSpansMinusOneToOne)
{
    for (int bi : { 0, 1 })
    {
        MsegRun r;
        r.p = shape ({ 1.0f, 0.0f, 0.5f }, { 1.0f, 1.0f, 1.0f }, 0.3f);
        r.p.bi = bi;
        const auto out = r.take (48000);
        EXPECT_EQ (*std::max_element (out.begin(), out.end()), 1.0f);
        // Bipolar output is 2 * level - 1, so level 0 becomes -1, 0.5 becomes 0 and 1 stays 1.
        EXPECT_EQ (*std::min_element (out.begin(), out.end()), bi != 0 ? -1.0f : 0.0f);
        EXPECT_EQ (out.back(), bi != 0 ? 0.0f : 0.5f);
    }
}

TEST (Mseg, SyncedLengthFollowsTheTempo)
{
    // At 150 BPM a beat lasts 0.4 s and a quarter triplet two thirds of it. At 20 BPM a bar is
    // four beats of 3 s, hence 12 s. The last case is 0.375 of a beat at 120 BPM, a dotted
    // sixteenth.
    const struct
    {
        float tempo;
        int sync;
        double seconds;
    } cases[] = {
        { 120.0f, 5, 2.0 },              // 1 bar
        { 120.0f, 7, 0.5 },              // 1/4
        { 150.0f, 12, 2.0 / 3.0 * 0.4 }, // 1/4T
        { 10.0f, 5, 12.0 },              // below 20 BPM counts as 20
        { 120.0f, 40, 0.1875 },          // above the last choice acts as 1/16.
    };
    for (const auto& c : cases)
    {
        MsegRun r;
        r.tempo = c.tempo;
        r.p = shape ({ 1.0f, 0.0f }, { 0.5f, 0.5f }, 7.0f); // the length parameter is ignored
        r.p.sync = c.sync;
        const auto out = r.take (size_t (c.seconds * 48000.0) + 100);
        EXPECT_NEAR (double (landings (out, { 1.0f, 0.0f })[1]) / 48000.0, c.seconds, 3.0 / 48000.0)
            << "tempo " << c.tempo << " sync " << c.sync;
    }
}

TEST (Mseg, SpeedDestinationDividesTheDurations)
{
    for (float m : { 1.0f, 1.0f / 3.0f, 0.0f, -1.0f / 3.0f, -0.5f })
    {
        MsegRun r;
        r.speedMod = m;
        r.p = shape ({ 1.0f, 0.0f }, { 0.5f, 0.5f }, 1.0f);
        // The rate is 2^(3m): m = 1 makes the shape eight times faster, 0.125 s, and m = -1/3
        // makes it twice as long, 2 s.
        const double expected = 1.0 / std::exp2 (3.0 * m);
        const auto out = r.take (size_t (expected * 48000.0) + 100);
        EXPECT_NEAR (double (landings (out, { 1.0f, 0.0f })[1]) / 48000.0, expected, 3.0 / 48000.0) << m;
    }

    // However fast, a stage lasts at least 0.1 ms.
    MsegRun fast;
    // By the same formula 0.02 s would shrink by 2^12 to about 5 microseconds, less than one
    // sample; the lower limit makes it 4.8 samples.
    fast.speedMod = 4.0f;
    fast.p = shape ({ 1.0f }, { 1.0f }, 0.02f);
    EXPECT_NEAR (double (landings (fast.take (100), { 1.0f })[0]), 0.0001 * 48000.0, 1.0);
}

TEST (Mseg, RestartBeginsAtTheStartLevel)
{
    MsegParams p = shape ({ 0.0f, 1.0f }, { 0.5f, 0.5f }, 1.0f);
    p.start = 0.7f;
    MsegSettings s;
    s.set (p, 0.5f, 48000.0f);
    MsegState st;
    st.restart (p.start);
    for (int i = 0; i < 60000; ++i) // past the end: finished at level 1
        st.step (s, 0.0f, true);
    EXPECT_EQ (st.step (s, 0.0f, true), 1.0f);

    // Restarting has to undo the finished state as well as set the level, or the output would stay
    // at 1.
    st.restart (p.start);
    const float first = st.step (s, 0.0f, true);
    EXPECT_NEAR (first, 0.7, 0.001);
    EXPECT_LT (st.step (s, 0.0f, true), first); // heading for stage 1's level 0
}

TEST (Mseg, VeryLongStagesStillMoveAtHighSampleRates)
{
    // One stage as long as 16 bars at 20 BPM (192 s) at 192 kHz.
    MsegRun r;
    r.sampleRate = 192000.0f;
    r.tempo = 20.0f;
    r.p = shape ({ 1.0f }, { 1.0f }, 1.0f);
    r.p.sync = 1;
    MsegSettings s;
    s.set (r.p, vorn::secondsPerBeat (r.tempo), r.sampleRate);
    MsegState st;
    st.restart (0.0f);
    long half = -1, end = -1;
    // One sample advances the stage by 1 / 36864000, about 2.7e-8. Added to a plain float between
    // 0.5 and 1 that is less than half the spacing of values and is rounded away, so such a sum
    // would stall at 0.5. The cap of 200 s ends the loop in that case and leaves end at -1.
    for (long n = 1; n <= long (200 * 192000) && end < 0; ++n)
    {
        const float v = st.step (s, 0.0f, true);
        if (half < 0 && v >= 0.5f)
            half = n;
        if (v == 1.0f)
            end = n;
    }
    EXPECT_NEAR (double (half) / 192000.0, 96.0, 0.001);
    EXPECT_NEAR (double (end) / 192000.0, 192.0, 0.001);
}

TEST (Mseg, OutOfRangeSettingsStayBoundedAndFinish)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* name;
        int stages;
        float len;
        float time;
        int sus;
    } cases[] = {
        { "no stages counts as one", 0, 0.01f, 0.25f, 0 },
        { "too many stages count as 16", 40, 0.01f, 0.25f, 0 },
        { "zero length", 4, 0.0f, 0.25f, 0 },
        { "negative length", 4, -1.0f, 0.25f, 0 },
        { "NaN length", 4, nan, 0.25f, 0 },
        { "NaN times", 4, 0.01f, nan, 0 },
        { "negative sustain stage", 4, 0.01f, 0.25f, -3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MsegParams p;
        p.stages = c.stages;
        p.len = c.len;
        p.sus = c.sus;
        for (int i = 0; i < vorn::kMsegStages; ++i)
        {
            p.time[i] = c.time;
            p.level[i] = float (i + 1) / 16.0f;
        }
        for (float m : { 0.0f, 1.0f, -1.0f })
        {
            MsegSettings s;
            s.set (p, 0.5f, 48000.0f);
            MsegState st;
            st.restart (p.start);
            // The key stays down, so a negative sustain stage must not hold. Even at speed -1 the
            // 0.01 s shapes take only 0.08 s, far less than the second allowed.
            for (int i = 0; i < 48000 && st.finished == 0; ++i)
            {
                const float v = st.step (s, m, true);
                // Both comparisons are false for NaN, so this catches a NaN output too.
                ASSERT_TRUE (v >= 0.0f && v <= 1.0f) << v;
            }
            EXPECT_EQ (st.finished, 1) << "speed " << m;
        }
    }
}
