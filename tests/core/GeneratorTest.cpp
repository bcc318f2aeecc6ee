/*
 * Checks the sequencer's random source, its density curves and single-note draw, then the
 * functions that fill or vary a whole pattern. Exact rules are asserted on each pattern over a
 * sweep of seeds, while probabilities are checked by counting outcomes and comparing their share
 * with the expected one. The seeds are fixed, so a run repeats the same counts and a tolerance
 * only has to cover that one sample. Inside the sweeps ASSERT is mostly used, which ends the test
 * at the first bad pattern.
 */
#include "sequencer/Generator.h"

#include "sequencer/Scales.h"
#include "sequencer/SeqText.h"

#include <gtest/gtest.h>

#include <map>

using vorn::randomisePattern;
using vorn::SeqPattern;
using vorn::SeqRandom;
using vorn::varyPattern;

namespace {

// Reduces a step to its distance above the root and tests that bit of the scale mask. Octaves drop
// out in the modulo: note 0, octave 1, root 1 gives 24 + 12 + 0 - 1 = 35, so bit 11. The 24 keeps
// the sum positive for roots up to 11.
bool pitchInScale (const vorn::SeqStep& s, int root, int scale)
{
    const int pc = ((24 + 12 * s.oct + s.note - root) % 12 + 12) % 12;
    return ((vorn::scaleMask (scale) >> pc) & 1u) != 0;
}

// Sixteen steps, each with a different mod value, so a mod lane that is shifted, swapped or
// cleared shows up in a comparison.
SeqPattern withMods()
{
    return vorn::seqPattern ("C D E F G A B C' C D E F G A B C", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 });
}

// Counts steps that differ in any compared field, over the whole array and not just up to len, so
// a write beyond the pattern's length is counted too.
int changedSteps (const SeqPattern& a, const SeqPattern& b)
{
    int n = 0;
    for (int i = 0; i < vorn::kSeqSteps; ++i)
        n += a.steps[i] != b.steps[i] ? 1 : 0;
    return n;
}

} // namespace

TEST (Generator, XorshiftDraws)
{
    SeqRandom r (1);
    // Successive xorshift states for shifts of 13, 17 and 5. From 1, the left shift by 13 gives
    // 8193, the right shift by 17 changes nothing, and the left shift by 5 gives 8193 ^ 262176 =
    // 270369.
    const unsigned states[] = { 270369u, 67634689u, 2647435461u, 307599695u };
    for (unsigned s : states)
    {
        const float u = r.next();
        EXPECT_EQ (r.state, s);
        // The top 24 bits fit a float exactly, so strict equality holds, and the largest result is
        // 16777215 / 16777216, still below 1.
        EXPECT_EQ (u, float (s >> 8) / 16777216.0f);
    }

    SeqRandom zero (0); // a zero state would draw zeros for ever
    EXPECT_NE (zero.state, 0u);
    EXPECT_NE (zero.next(), zero.next());

    SeqRandom wide (0xFFFFFFFFu);
    for (int i = 0; i < 10000; ++i)
    {
        const float u = wide.next();
        ASSERT_TRUE (u >= 0.0f && u < 1.0f);
    }
}

TEST (Generator, Chances)
{
    // The expected values lie on two lines, note = 0.3 + 0.7 d and rest = 1 - 0.5 d: at 0.7 they
    // give 0.79 and 0.65. Densities outside 0 to 1 must give the same chances as the nearer end.
    const struct
    {
        float d, note, rest;
    } cases[] = {
        { 0.7f, 0.79f, 0.65f },
        { 0.0f, 0.3f, 1.0f },
        { 1.0f, 1.0f, 0.5f },
        { -0.5f, 0.3f, 1.0f },
        { 3.0f, 1.0f, 0.5f },
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (vorn::seqNoteChance (c.d), c.note, 1e-6) << c.d;
        EXPECT_NEAR (vorn::seqRestChance (c.d), c.rest, 1e-6) << c.d;
    }
}

TEST (Generator, AcidNoteIntervalsAndOctaves)
{
    // Root C, Chromatic: the drawn interval is the note itself.
    SeqRandom r (12345);
    // Counts by note number. The named shares 0.30, 0.10, 0.18, 0.16 and 0.14 add up to 0.88; the
    // other 0.12 is spread evenly over the intervals 1 to 11, which is why 0.12 / 11 is also added
    // to notes 7, 3 and 10.
    std::map<int, int> notes;
    int rootUp = 0, up = 0, down = 0, others = 0;
    const int n = 40000;
    for (int i = 0; i < n; ++i)
    {
        vorn::SeqStep s;
        s.gate = 1;
        s.acc = 1;
        vorn::randomAcidNote (s, 0, 0, r);
        ASSERT_EQ (s.gate, 1); // only note and octave are written
        ASSERT_EQ (s.acc, 1);
        ASSERT_TRUE (s.note >= 0 && s.note <= 12 && s.oct >= 0 && s.oct <= 2);
        ++notes[s.note];
        if (s.note == 0 && s.oct == 2)
            ++rootUp;
        else if (s.note != 0)
        {
            // Octave shifts are measured among the other notes only, since the raised root has a
            // share of its own.
            ++others;
            up += s.oct == 2 ? 1 : 0;
            down += s.oct == 0 ? 1 : 0;
        }
    }
    const auto share = [] (int count) { return double (count) / n; };
    EXPECT_NEAR (share (notes[0] - rootUp), 0.30, 0.01); // root
    EXPECT_NEAR (share (rootUp), 0.10, 0.01);            // root an octave up
    EXPECT_NEAR (share (notes[7]), 0.18 + 0.12 / 11, 0.01);
    EXPECT_NEAR (share (notes[3]), 0.16 + 0.12 / 11, 0.01);
    EXPECT_NEAR (share (notes[10]), 0.14 + 0.12 / 11, 0.01);
    EXPECT_NEAR (share (notes[5]), 0.12 / 11, 0.005);
    EXPECT_NEAR (double (up) / others, 0.10, 0.01);
    EXPECT_NEAR (double (down) / others, 0.07, 0.01);
}

TEST (Generator, AcidNoteFoldsAnOctaveDownAboveTheUpperC)
{
    // Root C sharp in Major Pentatonic: the interval 11 is C, outside the
    // scale; it snaps up to the C sharp 13 semitones above C, which is
    // written as note 1 an octave lower.
    int found = 0;
    for (std::uint32_t seed = 1; seed < 200000 && found < 5; ++seed)
    {
        // A second generator with the same seed looks ahead at the three draws, and r then replays
        // them. Declarators are evaluated left to right, so u, w and v are the first, second and
        // third draw.
        SeqRandom probe (seed);
        const float u = probe.next(), w = probe.next(), v = probe.next();
        // u picks the evenly spread intervals, w the last of the eleven, and v neither octave
        // shift (0.10 + 0.07). This accepts about 0.9 % of draws, so the seed range is ample for
        // five hits.
        if (! (u >= 0.88f && w >= 10.0f / 11.0f && v >= 0.17f))
            continue;
        SeqRandom r (seed);
        vorn::SeqStep s;
        vorn::randomAcidNote (s, 1, 7, r);
        EXPECT_EQ (s.note, 1) << seed;
        EXPECT_EQ (s.oct, 0) << seed;
        ++found;
    }
    // Without this the test would pass even if no seed reached the case.
    EXPECT_EQ (found, 5);
}

TEST (Generator, DeterministicForASeed)
{
    for (std::uint32_t seed : { 1u, 7u, 0x12345679u, 0xFFFFFFFFu })
    {
        EXPECT_EQ (randomisePattern (withMods(), 4, 2, 0.7f, seed), randomisePattern (withMods(), 4, 2, 0.7f, seed));
        EXPECT_EQ (varyPattern (withMods(), 4, 2, 0.7f, seed), varyPattern (withMods(), 4, 2, 0.7f, seed));
    }
    // Compares 20 pairs of neighbouring odd seeds, 1 with 3 up to 39 with 41, and leaves room for
    // two pairs to coincide.
    int differing = 0;
    for (std::uint32_t seed = 1; seed < 41; seed += 2)
        differing += randomisePattern (withMods(), 0, 2, 0.7f, seed) != randomisePattern (withMods(), 0, 2, 0.7f, seed + 2) ? 1 : 0;
    EXPECT_GE (differing, 18);
}

TEST (Generator, RandomiseShape)
{
    for (int root = 0; root < 12; ++root)
        for (int scale = 0; scale < 10; ++scale)
            for (std::uint32_t seed = 1; seed < 60; seed += 2)
            {
                SeqPattern in = withMods();
                // Odd seeds make only even lengths: seed 1 gives 2, seed 15 gives 16 and seed 17
                // gives 2 again. Length 1 has its own check in RandomiseAccentsAndSlides.
                in.len = 1 + int (seed % 16);
                const SeqPattern p = randomisePattern (in, root, scale, 0.5f, seed);
                ASSERT_EQ (p.len, in.len);
                for (int k = 0; k < vorn::kSeqSteps; ++k)
                {
                    ASSERT_EQ (p.steps[k].mod, in.steps[k].mod); // the lane is kept
                    ASSERT_TRUE (p.steps[k].gate >= 0 && p.steps[k].gate <= 2);
                    ASSERT_TRUE (p.steps[k].note >= 0 && p.steps[k].note <= 12);
                    ASSERT_TRUE (p.steps[k].oct >= 0 && p.steps[k].oct <= 2);
                    // In the scale, except an octave-down note above the upper C,
                    // which has no lower octave to fold into and is held at it.
                    if (! (p.steps[k].oct == 0 && p.steps[k].note == 12))
                        ASSERT_TRUE (pitchInScale (p.steps[k], root, scale)) << root << " " << scale << " " << seed << " " << k;
                    // Steps past the length still need a valid gate, note and octave, as checked
                    // above; only their accents and slides must be clear.
                    if (k >= p.len)
                    {
                        ASSERT_EQ (p.steps[k].acc, 0);
                        ASSERT_EQ (p.steps[k].slide, 0);
                    }
                    // Ties never follow a rest, and hold a note over at most two steps.
                    if (p.steps[k].gate == vorn::kGateTie)
                    {
                        // Must come before the look back at k - 1. It also guards k - 2: a tie on
                        // step 0 would already have ended the test at k = 0.
                        ASSERT_GT (k, 0);
                        ASSERT_NE (p.steps[k - 1].gate, vorn::kGateRest);
                        if (p.steps[k - 1].gate == vorn::kGateTie)
                            ASSERT_EQ (p.steps[k - 2].gate, vorn::kGateNote);
                    }
                }
                // Always starts on the root.
                ASSERT_EQ (p.steps[0].gate, vorn::kGateNote);
                ASSERT_EQ (p.steps[0].note, root);
                ASSERT_EQ (p.steps[0].oct, 1);
            }
}

TEST (Generator, RandomiseDensity)
{
    int restsOrTies = 0, count = 0;
    for (std::uint32_t seed = 1; seed < 4000; seed += 2)
    {
        const SeqPattern full = randomisePattern (SeqPattern(), 0, 2, 1.0f, seed);
        for (const auto& s : full.steps)
            ASSERT_EQ (s.gate, vorn::kGateNote);

        const SeqPattern sparse = randomisePattern (SeqPattern(), 0, 2, 0.0f, seed);
        // Step 0 is left out because it is always a note. At density 0 the note chance is 0.3, so
        // 0.70 of the other steps should be something else.
        for (int k = 1; k < 16; ++k)
        {
            restsOrTies += sparse.steps[k].gate != vorn::kGateNote ? 1 : 0;
            ++count;
        }
    }
    EXPECT_NEAR (double (restsOrTies) / count, 0.70, 0.02);
}

TEST (Generator, RandomiseAccentsAndSlides)
{
    int downbeat = 0, offbeat = 0, downCount = 0, offCount = 0, slides = 0, notes = 0;
    for (std::uint32_t seed = 1; seed < 8000; seed += 2)
    {
        // Density 1 makes every step a note, so no rest or tie dilutes the accent and slide
        // shares.
        const SeqPattern p = randomisePattern (SeqPattern(), 0, 0, 1.0f, seed);
        for (int k : { 0, 4, 8, 12 })
        {
            downbeat += p.steps[k].acc;
            ++downCount;
        }
        for (int k = 1; k < 16; k += 2)
        {
            offbeat += p.steps[k].acc;
            ++offCount;
        }
        for (const auto& s : p.steps)
        {
            slides += s.slide;
            ++notes;
        }
    }
    EXPECT_NEAR (double (downbeat) / downCount, 0.10, 0.015);
    EXPECT_NEAR (double (offbeat) / offCount, 0.32, 0.015);
    EXPECT_GT (slides, notes / 20); // every slide chance is at least 5 %
    // The upper bound is the share expected below for a slide between equal pitches.
    EXPECT_LT (slides, notes * 36 / 100);

    // Length 1: only step 0 gets accents and slides, and its slide looks at itself.
    int selfSlides = 0, runs = 0;
    for (std::uint32_t seed = 1; seed < 8000; seed += 2)
    {
        SeqPattern in;
        in.len = 1;
        const SeqPattern p = randomisePattern (in, 0, 0, 0.7f, seed);
        for (int k = 1; k < 16; ++k)
        {
            ASSERT_EQ (p.steps[k].acc, 0);
            ASSERT_EQ (p.steps[k].slide, 0);
        }
        selfSlides += p.steps[0].slide;
        ++runs;
    }
    EXPECT_NEAR (double (selfSlides) / runs, 0.36, 0.03); // distance 0 to itself
}

TEST (Generator, VaryMakesTwoToFourChanges)
{
    std::map<int, int> histogram;
    for (std::uint32_t seed = 1; seed < 3000; seed += 2)
    {
        const SeqPattern in = withMods();
        const SeqPattern p = varyPattern (in, 0, 0, 0.7f, seed);
        const int changed = changedSteps (in, p);
        // Holds only if the changes fall on different steps and each really alters its step; a
        // repeated step or an unchanged redraw would lower the count.
        ASSERT_GE (changed, 2) << seed;
        ASSERT_LE (changed, 4) << seed;
        ++histogram[changed];
        ASSERT_EQ (p.len, in.len);
        for (int k = 0; k < vorn::kSeqSteps; ++k)
            ASSERT_EQ (p.steps[k].mod, in.steps[k].mod);
    }
    // There are 1500 patterns, so each count of changes should occur between 425 and 575 times.
    for (int n : { 2, 3, 4 })
        EXPECT_NEAR (histogram[n] / 1500.0, 1.0 / 3.0, 0.05) << n;
}

TEST (Generator, VaryOnShortPatterns)
{
    for (std::uint32_t seed = 1; seed < 2000; seed += 2)
    {
        SeqPattern two = withMods();
        two.len = 2;
        const SeqPattern p = varyPattern (two, 3, 1, 0.7f, seed);
        // The number of changes is held to the length, so with two steps both must change,
        // whichever count was drawn.
        EXPECT_EQ (changedSteps (two, p), 2) << seed;
        for (int k = 2; k < vorn::kSeqSteps; ++k)
            ASSERT_EQ (p.steps[k], two.steps[k]);

        SeqPattern one = withMods();
        one.len = 1;
        // With a single step, no change at all is accepted as well.
        EXPECT_LE (changedSteps (one, varyPattern (one, 3, 1, 0.7f, seed)), 1);
    }
}

TEST (Generator, VaryTurnsRestsIntoNotes)
{
    // Accent and mod are set to non-zero values so that a variation that resets them to zero is
    // noticed.
    SeqPattern rests;
    for (auto& s : rests.steps)
    {
        s.gate = vorn::kGateRest;
        s.acc = 1;
        s.mod = 33;
    }
    for (std::uint32_t seed = 1; seed < 400; seed += 2)
    {
        const SeqPattern p = varyPattern (rests, 0, 2, 0.7f, seed);
        // Only altered steps are examined; each must have become a note, so a rest whose pitch
        // alone changed would fail.
        for (int k = 0; k < vorn::kSeqSteps; ++k)
            if (p.steps[k] != rests.steps[k])
            {
                EXPECT_EQ (p.steps[k].gate, vorn::kGateNote);
                EXPECT_EQ (p.steps[k].acc, 1); // accent, slide and mod stay
                EXPECT_EQ (p.steps[k].mod, 33);
            }
    }
}
