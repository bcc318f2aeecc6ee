#pragma once

// Plain step and pattern records. The patch record embeds sixteen steps, so
// this header depends on nothing and every layer may include it.

namespace vorn {

constexpr int kSeqSteps = 16;

struct SeqStep
{
    int note = 0;   // 0..12, semitone above the pattern's C (12 is the C an octave up)
    int oct = 1;    // 0..2: one octave down, as written, one octave up
    int gate = 0;   // 0 Note, 1 Rest, 2 Tie
    int acc = 0;    // accent 0/1
    int slide = 0;  // slide into the next step's note 0/1
    int mod = 0;    // step modulation lane, -100..100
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

} // namespace vorn
