/*
 * Draws acid lines from a seeded random stream. randomisePattern fills every step in a first pass
 * and adds accents and slides in a second, which needs the finished notes and gates of
 * neighbouring steps. varyPattern instead edits a few distinct steps of a copy, and both get their
 * pitches from randomAcidNote. All draws share one stream, so adding, removing or reordering a
 * draw changes everything after it for the same seed.
 */
#include "sequencer/Generator.h"

#include "sequencer/Scales.h"

#include <algorithm>
#include <cstdlib>

namespace vorn {

namespace {

// A zero state would stay zero and draw nothing but zeros.
constexpr std::uint32_t kZeroSeedReplacement = 0x9E3779B9u;

constexpr float kTieChance = 0.35f;

bool isNote (const SeqStep& s) noexcept { return s.gate == kGateNote; }

SeqRandom warmedUp (std::uint32_t seed) noexcept
{
    // Small seeds give tiny first values: seed 1 yields about 0.00006 on its first draw, which
    // would nearly always pick the first choice. The discarded draws spread the bits.
    SeqRandom random (seed);
    for (int i = 0; i < 4; ++i)
        random.next();
    return random;
}

} // namespace

SeqRandom::SeqRandom (std::uint32_t seed) noexcept
    : state (seed != 0 ? seed : kZeroSeedReplacement)
{
}

float SeqRandom::next() noexcept
{
    std::uint32_t x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    // A float holds 24 bits exactly, so the largest result is 16777215/16777216 and 1 is never
    // reached.
    return float (x >> 8) * (1.0f / 16777216.0f);
}

float seqNoteChance (float density) noexcept
{
    if (density < 0.0f)
        return 0.3f;
    // Density 0.5 gives 0.65. At density 1 the chance is 1, which no draw reaches, so every step
    // stays a Note. A NaN also counts as 1, because std::min returns its first argument when the
    // comparison fails.
    return 0.3f + 0.7f * std::min (1.0f, density);
}

float seqRestChance (float density) noexcept
{
    if (density < 0.0f)
        return 1.0f;
    return 0.5f + 0.5f * (1.0f - std::min (1.0f, density));
}

void randomAcidNote (SeqStep& step, int root, int scale, SeqRandom& random) noexcept
{
    // One draw picks the interval by weight: 30% root, 10% root an octave up, 18% fifth, 16% minor
    // third, 14% minor seventh, and 12% any of 1 to 11 semitones. A root takes one draw in all,
    // the others two or three.
    const float u = random.next();
    int interval = 0;
    int oct = 1;
    bool folding = true;

    if (u < 0.3f)
    {
        interval = 0;
    }
    else if (u < 0.4f)
    {
        interval = 0;
        oct = 2;
        folding = false;
    }
    else
    {
        if (u < 0.58f)
            interval = 7;
        else if (u < 0.74f)
            interval = 3;
        else if (u < 0.88f)
            interval = 10;
        else
            interval = 1 + std::min (int (random.next() * 11.0f), 10);

        const float v = random.next();
        if (v < 0.1f)
        {
            oct = 2;
            folding = false;
        }
        else if (v < 0.17f)
        {
            oct = 0;
        }
    }

    int n = root + 36 + interval;
    // Keeps the pitch within the octave from 36 to 48 before snapping: root 9 with a fifth gives
    // 52, which becomes 40. 48 itself stays and is stored as note 12 when the scale has it.
    if (n >= 49)
        n -= 12;
    int m = snapToScale (n, root, scale) - 36;

    if (folding)
        while (m < 0 && oct < 2)
        {
            m += 12;
            ++oct;
        }
    while (m > 12 && oct > 0)
    {
        m -= 12;
        --oct;
    }

    step.note = std::clamp (m, 0, 12);
    step.oct = oct;
}

SeqPattern randomisePattern (const SeqPattern& pattern, int root, int scale, float density, std::uint32_t seed) noexcept
{
    root = std::clamp (root, 0, 11);
    scale = std::clamp (scale, 0, kNumScales - 1);
    const float noteChance = seqNoteChance (density);
    SeqRandom random = warmedUp (seed);
    SeqPattern w = pattern;
    SeqStep* s = w.steps;

    for (int k = 0; k < kSeqSteps; ++k)
    {
        s[k].gate = kGateNote;
        s[k].acc = 0;
        s[k].slide = 0;
        // The note is drawn before the gate is decided, so a step that becomes a Rest or Tie still
        // stores a pitch.
        randomAcidNote (s[k], root, scale, random);

        if (k == 0)
        {
            // A Randomised line always starts on the root.
            s[0].note = root;
            s[0].oct = 1;
            continue;
        }

        if (random.next() >= noteChance)
        {
            // A note is held over at most two Ties, and Ties never follow a Rest.
            const bool mayTie = k == 1 || isNote (s[k - 1]) || (s[k - 1].gate == kGateTie && isNote (s[k - 2]));
            if (mayTie)
                s[k].gate = random.next() < kTieChance ? kGateTie : kGateRest;
            else
                s[k].gate = kGateRest;
        }
    }

    const int len = std::clamp (pattern.len, 1, kSeqSteps);
    for (int k = 0; k < len; ++k)
    {
        if (! isNote (s[k]))
            continue;

        const float accentChance = (k % 2 != 0) ? 0.32f : (k % 4 == 0 ? 0.1f : 0.3f);
        s[k].acc = random.next() < accentChance ? 1 : 0;

        // The last played step looks at step 0, because the pattern loops at its length. Steps
        // beyond the length keep the cleared accent and slide.
        const SeqStep& n = s[(k + 1) % len];
        if (isNote (n))
        {
            const float y = random.next();
            // Distance in sounding semitones, octaves included: note 12 in octave 1 and note 0 in
            // octave 2 are 0 apart. Close notes slide more often.
            const int dist = std::abs ((s[k].note - n.note) + 12 * (s[k].oct - n.oct));
            const float slideChance = dist < 5 ? 0.36f : (dist < 8 ? 0.16f : 0.05f);
            s[k].slide = y < slideChance ? 1 : 0;
        }
        else
        {
            s[k].slide = 0;
        }
    }
    return w;
}

SeqPattern varyPattern (const SeqPattern& pattern, int root, int scale, float density, std::uint32_t seed) noexcept
{
    root = std::clamp (root, 0, 11);
    scale = std::clamp (scale, 0, kNumScales - 1);
    const float restChance = seqRestChance (density);
    SeqRandom random = warmedUp (seed);
    SeqPattern w = pattern;
    SeqStep* s = w.steps;

    const int len = std::clamp (pattern.len, 1, kSeqSteps);
    // Gives 2, 3 or 4 changes, but no more than there are played steps; a draw of 0.5 gives 3.
    const int target = std::min (std::min (int (random.next() * 3.0f), 2) + 2, len);

    bool changed[kSeqSteps] = {};
    int changes = 0;
    // An attempt can land on a step already changed or leave a step as it was, so the limit ends
    // the search and fewer changes than the target may result.
    for (int attempt = 0; attempt < 200 && changes < target; ++attempt)
    {
        const int i = std::min (int (random.next() * float (len)), len - 1);
        if (changed[i])
            continue;

        const SeqStep old = s[i];
        const int n = (i + 1) % len;
        const float v = random.next();

        if (s[i].gate == kGateRest || s[i].gate == kGateTie)
        {
            s[i].gate = kGateNote;
            randomAcidNote (s[i], root, scale, random);
        }
        else if (v < 0.55f)
        {
            // A redraw may hit the pitch already there, so up to eight are made until the sounding
            // pitch differs.
            for (int tries = 0; tries < 8; ++tries)
            {
                randomAcidNote (s[i], root, scale, random);
                if (s[i].note + 12 * s[i].oct != old.note + 12 * old.oct)
                    break;
            }
        }
        else if (v < 0.7f)
        {
            s[i].acc = s[i].acc != 0 ? 0 : 1;
        }
        else if (v < 0.82f && isNote (s[n]))
        {
            s[i].slide = s[i].slide != 0 ? 0 : 1;
        }
        else if (i > 0)
        {
            if (random.next() < restChance)
            {
                if (! isNote (s[i - 1]))
                    s[i].gate = kGateRest;
                else
                    s[i].gate = random.next() < kTieChance ? kGateTie : kGateRest;
                // Turning a Rest or Tie back into a Note leaves accent and slide as they are, so
                // old values would return with it.
                s[i].acc = 0;
                s[i].slide = 0;
            }
            else
            {
                s[i].acc = s[i].acc != 0 ? 0 : 1;
            }
        }

        if (s[i] != old)
        {
            changed[i] = true;
            ++changes;
        }
    }
    return w;
}

} // namespace vorn
