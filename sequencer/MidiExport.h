#pragma once

// Standard MIDI File export of a run of patterns: the musical result at the
// pitches, timing, gate and swing the sequencer would play, ties merged into
// long notes, slides as overlapping notes, accents as high velocities.
// Message thread; allocation is fine here.

#include "sequencer/SeqRecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorn {

constexpr int kMidiTicksPerQuarter = 960;
constexpr double kSlideOverlapBeats = 0.0625; // a sliding note overlaps the next by a 64th

// The sequencer settings an export reads, as the host parameters hold them.
// Every value is clamped where it is used.
struct MidiExportSettings
{
    int rate = 1;       // "seq_rate" index 0..5
    float swing = 0.0f; // 0..1
    float gate = 0.8f;  // 0.1..1
    int root = 0;
    int scale = 0;
    bool chromatic = false;
    int accentVelocity = 110; // "acc_vel"; unaccented notes get clamp(acc_vel, 2, 91) - 1
    int transpose = 0;        // key transposition of the last audio block
};

// Total length in beats: the played steps of every pattern, one after the other.
double exportLengthBeats (const std::vector<SeqPattern>& run, const MidiExportSettings& settings) noexcept;

// The notes of a run, in start order.
std::vector<ExportNote> exportNotes (const std::vector<SeqPattern>& run, const MidiExportSettings& settings);

// A format-1 file with one track at 960 ticks per quarter note: track name,
// tempo and 4/4 at tick 0, the notes on channel 1, end of track at the total
// length. Events at the same tick keep the order they were added in (a
// slide's overlapping note-on comes before the previous note's note-off).
std::vector<std::uint8_t> midiFileBytes (const std::vector<ExportNote>& notes, double totalBeats, double tempo,
                                         const std::string& trackName);

// Writes bytes next to `path` first and then moves them over it, so a failed
// export never destroys the previous file. Creates missing folders. Returns ""
// on success, the system's error text when the folder cannot be created, else
// "Couldn't write " followed by the path.
std::string writeFileReplacing (const std::string& path, const std::vector<std::uint8_t>& bytes);

// exportNotes, midiFileBytes and writeFileReplacing in one.
std::string writeMidiFile (const std::string& path, const std::vector<SeqPattern>& run,
                           const MidiExportSettings& settings, double tempo, const std::string& trackName);

} // namespace vorn
