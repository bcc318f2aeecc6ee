/*
 * Holds each scale as a 12-bit mask and turns a written note into the MIDI note to play. The scale
 * path snaps the note and the transposed key onto the scale, adds them as degree numbers counted
 * from the root, then converts the sum back to semitones. Nothing is stored between calls.
 */
#include "sequencer/Scales.h"

#include <algorithm>

namespace vorn {

namespace {

constexpr unsigned kMasks[kNumScales] = { 0xFFF, 0xAB5, 0x5AD, 0x6AD, 0x5AB, 0x6B5, 0x9AD, 0x295, 0x4A9, 0x4E9 };

// Inputs beyond this are nonsense; bounding them keeps the arithmetic exact.
constexpr int kNoteLimit = 100000;

// Rounds toward minus infinity, where plain division truncates: -1 over 12 gives -1, so notes
// below the root land in the octave beneath it.
int floorDiv (int a, int b) noexcept
{
    const int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

int pitchClass (int x) noexcept
{
    return ((x % 12) + 12) % 12;
}

int bitsBelow (unsigned mask, int bit) noexcept
{
    int n = 0;
    for (int i = 0; i < bit; ++i)
        n += int ((mask >> i) & 1u);
    return n;
}

int semitoneOfRank (unsigned mask, int rank) noexcept
{
    for (int i = 0; i < 12; ++i)
        if ((mask >> i) & 1u)
            if (rank-- == 0)
                return i;
    return 0;
}

// Expects x to be in the scale; neighbouring scale notes then get consecutive numbers, even across
// the root. In C major 59 gives 4 * 7 + 6 = 34 and 60 gives 35.
int degreeOf (int x, int root, unsigned mask, int perOctave) noexcept
{
    const int d = x - root;
    const int o = floorDiv (d, 12);
    return o * perOctave + bitsBelow (mask, d - 12 * o);
}

} // namespace

unsigned scaleMask (int scale) noexcept
{
    return kMasks[std::clamp (scale, 0, kNumScales - 1)];
}

int snapToScale (int note, int root, int scale) noexcept
{
    const unsigned mask = scaleMask (scale);
    const auto inScale = [&] (int x) { return ((mask >> pitchClass (x - root)) & 1u) != 0; };

    if (inScale (note))
        return note;
    // Eleven semitones are enough, because the root bit is set in every mask.
    for (int offset = 1; offset <= 11; ++offset)
    {
        if (inScale (note - offset))
            return note - offset;
        if (inScale (note + offset))
            return note + offset;
    }
    return note;
}

int scaledPitch (int note, int transpose, int root, int scale, bool chromatic) noexcept
{
    note = std::clamp (note, -kNoteLimit, kNoteLimit);
    transpose = std::clamp (transpose, -kNoteLimit, kNoteLimit);
    root = pitchClass (root);
    scale = std::clamp (scale, 0, kNumScales - 1);

    if (scale == 0)
        return std::clamp (note + transpose, 0, 127);
    if (chromatic)
        return std::clamp (snapToScale (note, root, scale) + transpose, 0, 127);

    const unsigned mask = scaleMask (scale);
    const int perOctave = bitsBelow (mask, 12);

    const int x = snapToScale (note, root, scale);
    const int t = snapToScale (60 + transpose, root, scale);
    const int z = snapToScale (60, root, scale);
    // Subtracting z makes transpose 0 leave the snapped note alone. In C major, note 64 with
    // transpose 2 gives 37 + 36 - 35 = 38, which is octave 5, rank 3: note 65.
    const int target = degreeOf (x, root, mask, perOctave) + degreeOf (t, root, mask, perOctave)
        - degreeOf (z, root, mask, perOctave);

    const int o = floorDiv (target, perOctave);
    int result = root + 12 * o + semitoneOfRank (mask, target - o * perOctave);

    // Fold by whole octaves into the MIDI range.
    if (result > 127)
        result -= 12 * ((result - 127 + 11) / 12);
    if (result < 0)
        result += 12 * ((-result + 11) / 12);
    return result;
}

} // namespace vorn
