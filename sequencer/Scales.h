#pragma once

// Scales and the pitch a step plays under root, scale and key transposition.
// Pure functions, callable from any thread.

namespace vorn {

constexpr int kNumScales = 10; // Chromatic, Major, Minor, Dorian, Phrygian, Mixolydian,
                               // Harmonic Minor, Major Pentatonic, Minor Pentatonic, Blues

// 12-bit mask of a scale (index clamped into 0..9): bit i set when the note i
// semitones above the root belongs to it. The root bit is always set.
unsigned scaleMask (int scale) noexcept;

// The nearest note of the scale on `root` (pitch class; 0 = C). Notes in the
// scale stay; otherwise -1, +1, -2, +2 ... are tried, so a note exactly between
// two scale notes goes down. Not clamped to 0..127.
int snapToScale (int note, int root, int scale) noexcept;

// The MIDI note (0..127) a step plays: `note` is the written note, `transpose`
// the held key's distance from middle C. Chromatic (scale 0) shifts plainly;
// with `chromatic` set the line is put into the scale and then shifted by
// semitones; otherwise the transposition moves the line along the scale by
// the degrees between C and the (snapped) key, folding by octaves into range.
int scaledPitch (int note, int transpose, int root, int scale, bool chromatic) noexcept;

} // namespace vorn
