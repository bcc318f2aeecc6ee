#include "sequencer/Scales.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using vorn::scaledPitch;
using vorn::scaleMask;
using vorn::snapToScale;

namespace {

// The scales as lists of semitones above the root, written out independently of the masks.
const std::vector<std::vector<int>> kScaleNotes = {
    { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 },
    { 0, 2, 4, 5, 7, 9, 11 },
    { 0, 2, 3, 5, 7, 8, 10 },
    { 0, 2, 3, 5, 7, 9, 10 },
    { 0, 1, 3, 5, 7, 8, 10 },
    { 0, 2, 4, 5, 7, 9, 10 },
    { 0, 2, 3, 5, 7, 8, 11 },
    { 0, 2, 4, 7, 9 },
    { 0, 3, 5, 7, 10 },
    { 0, 3, 5, 6, 7, 10 },
};

bool inScale (int note, int root, int scale)
{
    const int pc = ((note - root) % 12 + 12) % 12;
    const auto& s = kScaleNotes[size_t (scale)];
    return std::find (s.begin(), s.end(), pc) != s.end();
}

// The nearest scale note by search over every candidate; a tie goes down.
int nearestInScale (int note, int root, int scale)
{
    int best = note;
    int bestDistance = 1000;
    for (int c = note - 12; c <= note + 12; ++c)
        if (inScale (c, root, scale))
        {
            const int d = std::abs (c - note);
            if (d < bestDistance || (d == bestDistance && c < best))
            {
                best = c;
                bestDistance = d;
            }
        }
    return best;
}

} // namespace

TEST (Scales, Masks)
{
    const unsigned masks[] = { 0xFFF, 0xAB5, 0x5AD, 0x6AD, 0x5AB, 0x6B5, 0x9AD, 0x295, 0x4A9, 0x4E9 };
    for (int s = 0; s < 10; ++s)
    {
        EXPECT_EQ (scaleMask (s), masks[s]) << s;
        unsigned fromList = 0;
        for (int semitone : kScaleNotes[size_t (s)])
            fromList |= 1u << semitone;
        EXPECT_EQ (scaleMask (s), fromList) << s;
    }
    EXPECT_EQ (scaleMask (-4), 0xFFFu);
    EXPECT_EQ (scaleMask (12), 0x4E9u);
}

TEST (Scales, SnapsToTheNearestScaleNoteInEveryScale)
{
    for (int scale = 0; scale < 10; ++scale)
        for (int root = 0; root < 12; ++root)
            for (int n = 0; n < 128; ++n)
            {
                const int snapped = snapToScale (n, root, scale);
                ASSERT_EQ (snapped, nearestInScale (n, root, scale)) << "scale " << scale << " root " << root << " note " << n;
                if (inScale (n, root, scale))
                    ASSERT_EQ (snapped, n);
            }
}

TEST (Scales, SnapWorkedValues)
{
    EXPECT_EQ (snapToScale (40, 0, 2), 39); // Minor: E to E flat
    EXPECT_EQ (snapToScale (66, 0, 1), 65); // Major: F sharp down to F
    EXPECT_EQ (snapToScale (62, 0, 9), 63); // Blues: D up to E flat
    EXPECT_EQ (snapToScale (61, 0, 9), 60);
    EXPECT_EQ (snapToScale (1, 0, 1), 0);                        // between C and D: down wins
    EXPECT_EQ (snapToScale (-2, 0, 7), -3);                      // not clamped at the edge
    EXPECT_EQ (snapToScale (41, 14, 1), snapToScale (41, 2, 1)); // only the root's pitch class counts
}

TEST (Scales, ScaledPitchWorkedValues)
{
    const struct
    {
        int note, transpose, root, scale;
        bool chromatic;
        int expected;
    } cases[] = {
        { 40, 0, 0, 2, false, 39 }, // Minor snaps E to E flat
        { 36, 2, 0, 2, false, 38 }, // held D: one degree up
        { 39, 2, 0, 2, false, 41 },
        { 40, 1, 0, 2, false, 39 }, // held C sharp snaps down to C: nothing moves
        { 66, 0, 0, 1, false, 65 },
        { 60, -1, 0, 1, false, 59 },   // held B: one degree down
        { 40, 1, 0, 2, true, 40 },     // chromatic transpose: snap, then a semitone
        { 40, 1, 0, 0, false, 41 },    // Chromatic scale
        { 125, 12, 0, 1, false, 125 }, // 137 folded down by an octave
        { 125, 12, 0, 1, true, 127 },  // chromatic transpose clamps instead
        { 3, -12, 0, 1, false, 2 },    // -10 folded up
        { 40, 1, 0, -3, false, 41 },   // scale index below 0 reads as Chromatic
        { 62, 0, 0, 15, false, 63 },   // above 9 reads as Blues
        { 0, -5, 0, 0, false, 0 },     // Chromatic clamps
        { 127, 3, 0, 0, false, 127 },
        { 38, 7, 2, 3, false, 45 }, // D Dorian, held G: four degrees up, D to A
    };
    for (const auto& c : cases)
        EXPECT_EQ (scaledPitch (c.note, c.transpose, c.root, c.scale, c.chromatic), c.expected)
            << c.note << " " << c.transpose << " root " << c.root << " scale " << c.scale;
}

TEST (Scales, ChromaticScaleNeverSnaps)
{
    for (int n = 24; n <= 60; ++n)
        for (int t = -24; t <= 24; ++t)
            ASSERT_EQ (scaledPitch (n, t, 5, 0, false), std::clamp (n + t, 0, 127));
}

TEST (Scales, DegreeTranspositionStaysInTheScale)
{
    for (int scale = 1; scale < 10; ++scale)
        for (int root = 0; root < 12; ++root)
            for (int n = 24; n <= 60; ++n)
                for (int t = -12; t <= 12; ++t)
                {
                    const int played = scaledPitch (n, t, root, scale, false);
                    ASSERT_TRUE (played >= 0 && played <= 127);
                    ASSERT_TRUE (inScale (played, root, scale)) << scale << " " << root << " " << n << " " << t;
                    // A key outside the scale moves the line like its snapped neighbour.
                    const int key = snapToScale (60 + t, root, scale) - 60;
                    ASSERT_EQ (played, scaledPitch (n, key, root, scale, false));
                    // An octave of transposition is an octave of pitch.
                    ASSERT_EQ (scaledPitch (n, t + 12, root, scale, false), played + 12);
                }
}

TEST (Scales, DegreeStepsFollowTheScaleOrder)
{
    // With the key one scale note above C, each note moves to the next scale note up.
    for (int scale = 1; scale < 10; ++scale)
    {
        const auto& notes = kScaleNotes[size_t (scale)];
        const int up = notes[1]; // root C: the key of one degree up
        for (size_t i = 0; i < notes.size(); ++i)
        {
            const int from = 48 + notes[i];
            const int to = i + 1 < notes.size() ? 48 + notes[i + 1] : 60;
            EXPECT_EQ (scaledPitch (from, up, 0, scale, false), to) << "scale " << scale << " degree " << i;
        }
    }
}

TEST (Scales, ExtremeInputsStayInRange)
{
    for (int n : { -1000000, -200, 0, 127, 500, 2000000000 })
        for (int t : { -2000000000, -100, 0, 100, 2000000000 })
            for (int s = 0; s < 10; ++s)
                for (bool chromatic : { false, true })
                {
                    const int p = scaledPitch (n, t, 3, s, chromatic);
                    ASSERT_TRUE (p >= 0 && p <= 127) << n << " " << t << " " << s;
                }
}
