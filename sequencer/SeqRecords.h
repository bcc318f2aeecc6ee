#pragma once

// Plain step and pattern records. The patch record embeds sixteen steps, so
// this header depends on nothing and every layer may include it.

namespace vorn {

constexpr int kSeqSteps = 16;
constexpr int kSeqBanks = 4;        // banks A..D
constexpr int kSeqSlotsPerBank = 8; // patterns per bank; MIDI notes 0..7 cue the bank shown
constexpr int kSeqBankPatterns = kSeqBanks * kSeqSlotsPerBank;
constexpr int kSeqChainSlots = 16; // longest chain of pattern indices
constexpr int kSeqMaxEvents = 64;  // note events (and modulation values) per block

// Step gate values.
constexpr int kGateNote = 0;
constexpr int kGateRest = 1;
constexpr int kGateTie = 2;

struct SeqStep
{
    int note = 0;  // 0..12, semitone above the pattern's C (12 is the C an octave up)
    int oct = 1;   // 0..2: one octave down, as written, one octave up
    int gate = 0;  // 0 Note, 1 Rest, 2 Tie
    int acc = 0;   // accent 0/1
    int slide = 0; // slide into the next step's note 0/1
    int mod = 0;   // step modulation lane, -100..100
};

struct SeqPattern
{
    SeqStep steps[kSeqSteps];
    int len = kSeqSteps; // steps played before the pattern repeats

    // Readers never trust len: below 1 plays one step, above 16 plays sixteen.
    int effectiveLength() const noexcept { return len < 1 ? 1 : (len > kSeqSteps ? kSeqSteps : len); }
};

inline bool operator== (const SeqStep& a, const SeqStep& b) noexcept
{
    return a.note == b.note && a.oct == b.oct && a.gate == b.gate
        && a.acc == b.acc && a.slide == b.slide && a.mod == b.mod;
}
inline bool operator!= (const SeqStep& a, const SeqStep& b) noexcept { return ! (a == b); }

inline bool operator== (const SeqPattern& a, const SeqPattern& b) noexcept
{
    if (a.len != b.len)
        return false;
    for (int i = 0; i < kSeqSteps; ++i)
        if (a.steps[i] != b.steps[i])
            return false;
    return true;
}
inline bool operator!= (const SeqPattern& a, const SeqPattern& b) noexcept { return ! (a == b); }

// What playback reads for one block. Owns nothing; valid for one call.
struct SeqSong
{
    const SeqPattern* patterns = nullptr; // `count` patterns, read only
    int count = 0;
    int current = 0; // the cued pattern
    bool chainOn = false;
    int chain[kSeqChainSlots] = {};
    int chainLength = 0; // used entries of `chain`
};

// One note event of a block. The sequencer is monophonic: a note-off carries
// no note and ends whatever sequencer note sounds.
struct SeqEvent
{
    int sample = 0; // offset inside the block
    bool on = false;
    int note = 0; // MIDI note 0..127, 0 in note-offs
    bool accent = false;
    bool slide = false; // glide from the sounding note instead of starting a new one
};

// The host's loop range in quarter notes.
struct HostLoop
{
    bool active = false;
    double ppqStart = 0.0;
    double ppqEnd = 0.0;
};

// One note of a MIDI-file export.
struct ExportNote
{
    double startBeat = 0.0; // quarter notes from the start of the export
    double endBeat = 0.0;
    int pitch = 0;
    int velocity = 1; // 1..127
};

} // namespace vorn
