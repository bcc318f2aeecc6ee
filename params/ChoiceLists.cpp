/*
 * Hands out the entry texts behind stored choice indices. Each list is a function-local static,
 * built once on its first call (thread-safe by the language rules) and only read afterwards, so
 * callers may keep the references. srcNames() and dstNames() are assembled by loops, while the
 * others are written out. The tail of dstNames() comes from vorn::fxDsts(), so the order and
 * length of that table decide its last entries. nameAt() is the bounds-checked way from an index
 * to a text.
 */
#include "ChoiceLists.h"

#include "FxDsts.h"

namespace vornparams {

const ChoiceList& waveNames()
{
    static const ChoiceList l { "Sine", "Saw", "Square", "Triangle", "Noise" };
    return l;
}

const ChoiceList& filterNames()
{
    static const ChoiceList l { "LP 12", "LP 24", "HP 12", "Band Pass", "Notch", "Ladder 24", "Diode 18 (Acid)",
                                "OTA 24 (Poly)", "CEM-Style 24", "SVF 12 Multimode", "Scream 12" };
    return l;
}

const ChoiceList& filterDescriptions()
{
    // Paired with filterNames() by index alone: entry 6 here describes "Diode 18 (Acid)", entry 6
    // there. A filter type added to one list needs its line at the same place in the other.
    static const ChoiceList l { "Clean 2-pole low-pass", "Clean 4-pole low-pass", "Clean 2-pole high-pass",
                                "Passes a band around the cutoff", "Cuts a notch at the cutoff",
                                "Warm, fat transistor ladder", "Squelchy diode ladder for acid",
                                "Smooth, clean, sings at full res", "Punchy 4-pole with gritty stages",
                                "Mode morphs LP > Notch > HP", "Screaming, distorting resonance" };
    return l;
}

const ChoiceList& shapeNames()
{
    static const ChoiceList l { "Sine", "Triangle", "Saw Up", "Saw Down", "Square", "Sample & Hold", "Smooth Random" };
    return l;
}

const ChoiceList& syncNames()
{
    // Indices are particular to each list of note lengths and cannot be carried over: "1/8" is 8
    // here, 3 in gridNames(), 1 in pumpRateNames(), 0 in seqRateNames() and 4 in delayDivNames().
    static const ChoiceList l { "Off", "16 bars", "8 bars", "4 bars", "2 bars", "1 bar", "1/2", "1/4", "1/8",
                                "1/16", "1/32", "1/2T", "1/4T", "1/8T", "1/16T", "1/4.", "1/8.", "1/16." };
    return l;
}

const ChoiceList& startNames()
{
    static const ChoiceList l { "Key", "Free" };
    return l;
}
const ChoiceList& offOn()
{
    static const ChoiceList l { "Off", "On" };
    return l;
}

const ChoiceList& gridNames()
{
    static const ChoiceList l { "Off", "1/2", "1/4", "1/8", "1/16", "1/4T", "1/8T", "1/16T",
                                "1/4 dotted", "1/8 dotted", "1/16 dotted" };
    return l;
}

const ChoiceList& voiceModeNames()
{
    static const ChoiceList l { "Poly", "Mono", "Legato" };
    return l;
}
const ChoiceList& pumpRateNames()
{
    // Not sorted by length: "1/2" is index 2, after "1/8" at 1, so comparing indices says nothing
    // about which rate is faster.
    static const ChoiceList l { "1/4", "1/8", "1/2", "1 bar" };
    return l;
}
const ChoiceList& seqRateNames()
{
    static const ChoiceList l { "1/8", "1/16", "1/32", "1/8T", "1/16T", "1/32T" };
    return l;
}

const ChoiceList& keyNames()
{
    static const ChoiceList l { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return l;
}

const ChoiceList& seqScaleNames()
{
    static const ChoiceList l { "Chromatic", "Major", "Minor", "Dorian", "Phrygian", "Mixolydian",
                                "Harmonic Minor", "Major Pentatonic", "Minor Pentatonic", "Blues" };
    return l;
}

const ChoiceList& seqNoteNames()
{
    // One entry longer than keyNames(): index 12 is the C an octave above index 0.
    static const ChoiceList l { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B", "C'" };
    return l;
}

const ChoiceList& seqOctaveNames()
{
    // The octave shift is the index minus 1, so "no shift" is index 1 and not 0.
    static const ChoiceList l { "-1", "0", "+1" };
    return l;
}
const ChoiceList& seqGateNames()
{
    static const ChoiceList l { "Note", "Rest", "Tie" };
    return l;
}
const ChoiceList& seqKeyModeNames()
{
    static const ChoiceList l { "Trigger", "Transpose", "Play" };
    return l;
}
const ChoiceList& phaserStageNames()
{
    static const ChoiceList l { "4 stages", "8 stages" };
    return l;
}
const ChoiceList& delayModeNames()
{
    static const ChoiceList l { "Stereo", "Ping-pong" };
    return l;
}

const ChoiceList& delayDivNames()
{
    // Groups of three per note length, in the order triplet, plain, dotted: index 5 is 5 / 3 = 1,
    // the 1/8 group, and 5 % 3 = 2, dotted, hence "1/8.".
    static const ChoiceList l { "1/16T", "1/16", "1/16.", "1/8T", "1/8", "1/8.", "1/4T", "1/4", "1/4.", "1/2T", "1/2", "1/2." };
    return l;
}

const ChoiceList& reverbTypeNames()
{
    static const ChoiceList l { "Plate", "Hall", "Room", "Massive" };
    return l;
}
const ChoiceList& pumpSourceNames()
{
    static const ChoiceList l { "Internal", "Kick hit", "Sidechain" };
    return l;
}
const ChoiceList& ladderSlopeNames()
{
    static const ChoiceList l { "12 dB", "18 dB", "24 dB" };
    return l;
}
const ChoiceList& ladderHqNames()
{
    static const ChoiceList l { "Normal", "HQ 2x", "HQ 4x" };
    return l;
}

const ChoiceList& srcNames()
{
    // The lambda runs once, which lets the list be filled by loops and still be const. LFOs take 1
    // to 4, MSEGs 5 to 8, and the written-out names start at 9 ("Amp Env") and end at 24 ("Kick").
    static const ChoiceList l = [] {
        ChoiceList s { "Off" };
        for (int n = 1; n <= 4; ++n)
            s.push_back ("LFO " + std::to_string (n));
        for (int n = 1; n <= 4; ++n)
            s.push_back ("MSEG " + std::to_string (n));
        for (const char* t : { "Amp Env", "Filter Env", "Env 1", "Env 2", "Velocity", "Key", "Mod Wheel", "Pitch Bend",
                               "Random", "Aftertouch", "CC 74", "Accent", "Slide", "Seq Mod", "Seq Step", "Kick" })
            s.push_back (t);
        return s;
    }();
    return l;
}

const ChoiceList& dstNames()
{
    // The loops fix the numbering: oscillator pitches take 2 to 9, levels 10 to 17, the seven
    // single names 18 to 24, LFO rates 25 to 28, LFO depths 29 to 32, MSEG speeds 33 to 36 and
    // pans 37 to 44. The effect rows follow from 45, which has to agree with vorn::kFirstFxDst.
    static const ChoiceList l = [] {
        ChoiceList d { "Off", "Pitch (all)" };
        for (int n = 1; n <= 8; ++n)
            d.push_back ("Osc " + std::to_string (n) + " Pitch");
        for (int n = 1; n <= 8; ++n)
            d.push_back ("Osc " + std::to_string (n) + " Level");
        for (const char* t : { "Sub Level", "Cutoff", "Resonance", "Drive", "Amp", "Pulse Width", "Spread" })
            d.push_back (t);
        for (int n = 1; n <= 4; ++n)
            d.push_back ("LFO " + std::to_string (n) + " Rate");
        for (int n = 1; n <= 4; ++n)
            d.push_back ("LFO " + std::to_string (n) + " Depth");
        for (int n = 1; n <= 4; ++n)
            d.push_back ("MSEG " + std::to_string (n) + " Speed");
        for (int n = 1; n <= 8; ++n)
            d.push_back ("Osc " + std::to_string (n) + " Pan");
        // A null name still gets an entry, so that the later destinations keep their numbers;
        // building a std::string from a null pointer would be undefined.
        for (const auto& row : vorn::fxDsts())
            d.push_back (row.name != nullptr ? row.name : "");
        return d;
    }();
    return l;
}

const std::string& nameAt (const ChoiceList& list, int index)
{
    // Static because the function returns a reference, which must outlive the call. For the same
    // reason the list passed in must not be a temporary if the result is kept.
    static const std::string none;
    return index >= 0 && (size_t) index < list.size() ? list[(size_t) index] : none;
}

} // namespace vornparams
