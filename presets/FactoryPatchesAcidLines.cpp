/*
 * Builds the presets that play a line by themselves: each patch function fills a fresh Params
 * record and returns it. lineVoice lays down the shared voice, the function adds its own tone,
 * modulation rows and effects, and setSequence and setSteps write the line into the same record.
 * Fields that lineVoice writes can be changed only after it has run, while those it leaves alone,
 * such as the oscillator wave, may be set before. The functions ending in B return a bare
 * SeqPattern with no sound or playing settings, to go with the patch above them. The functions
 * share no state.
 */
#include "FactoryPatchKit.h"

#include "engine/dsp/Waves.h"
#include "engine/filters/FilterType.h"
#include "engine/modulation/ModSources.h"

// The pattern presets: each brings its sound, its sequencer settings and
// sixteen steps (and, for "Pattern 002" to "Pattern 021", a second pattern).

namespace vorn {

using namespace factory;

namespace {

// What every line shares: one oscillator into a resonant low-pass that the
// filter envelope sweeps down within each step, a gate-like amplitude with a
// short release so that rests stay silent, and accents that lift the level and
// open the filter further, as the sequencer plays them.
void lineVoice (Params& p, FilterType filterType, float cutoff, float res, float envAmount, float envDecay,
                float accent) noexcept
{
    // Each assignment here replaces whatever the caller set before. The wave, pulse width and
    // cents of osc[0] are not touched, which is why some patches can choose the wave first and
    // call this afterwards.
    p.osc[0].level = 0.9f;
    // f_type stores a choice value, not the enum itself, hence the conversion.
    p.f_type = choiceOf (filterType);
    p.f_cutoff = cutoff;
    p.f_res = res;
    p.f_env = envAmount;
    // Only the attack and release of env[0] are fixed. Decay and sustain stay as the record has
    // them, so a patch can make its notes fall away by setting those two, before or after this
    // call.
    p.env[0].a = 0.001f;
    // A patch that wants a longer tail has to set this again after the call, as Pattern 034 does.
    p.env[0].r = 0.025f;
    // The order is attack, decay, sustain, release. With sustain 0 the filter envelope falls all
    // the way, so envDecay alone sets how fast a held step closes: 0.11 in Pattern 014 is the
    // quickest here, 0.9 in Pattern 001 the slowest.
    p.env[1] = { 0.001f, envDecay, 0.0f, 0.05f };
    p.acc_amount = accent;
    p.voice_mode = 2; // Legato, so keys played by hand slide like the line's steps
}

} // namespace

// 5 Pattern 001
Params nightShiftAcidPatch()
{
    Params p;
    // The arguments after the filter type are cutoff, resonance, envelope amount, envelope decay
    // and accent. 0.92 is the highest resonance in these presets.
    lineVoice (p, FilterType::diode18, 260.0f, 0.92f, 0.6f, 0.9f, 0.7f);
    p.f_key = 0.3f;
    p.drift = 0.12f;
    p.matrix[0] = { kSrcAccent, kDstCutoff, 0.4f };
    p.matrix[1] = { kSrcVelocity, kDstResonance, 0.2f };
    p.master = 1.573f;
    // Chromatic holds all twelve notes, so the line can centre on E although the root is C.
    setSequence (p, rate::sixteenth, 0.0f, 0.8f, key::C, scale::Chromatic);
    // Each entry is note, octave, gate, accent, slide. The first becomes note 4, oct 0 (-1 + 1),
    // accent 0, slide 1. This overload leaves seq_len alone, so the list must have all sixteen
    // entries: a shorter one would leave the remaining steps at their defaults, and entries past
    // kSeqSteps are dropped.
    setSteps (p, {
                     { key::E, -1, kGateNote, 0, 1 },
                     { key::E, 0, kGateNote, 0, 0 },
                     { key::E, -1, kGateNote, 1, 0 },
                     { key::G, -1, kGateNote, 0, 0 },
                     { key::D, 0, kGateNote, 0, 0 },
                     { key::E, 0, kGateNote, 1, 0 },
                     { key::E, -1, kGateNote, 0, 0 },
                     { key::E, -1, kGateNote, 0, 1 },
                     { key::B, 0, kGateNote, 0, 0 },
                     { key::E, -1, kGateNote, 0, 0 },
                     { key::G, 0, kGateNote, 0, 0 },
                     { key::B, 0, kGateNote, 0, 1 },
                     { key::E, 0, kGateNote, 0, 0 },
                     { key::G, -1, kGateNote, 0, 0 },
                     { key::F, -1, kGateNote, 1, 0 },
                     { key::D, -1, kGateNote, 0, 0 },
                 });
    return p;
}

// 26 Pattern 002
Params rubberSquelchPatch()
{
    Params p;
    lineVoice (p, FilterType::diode18, 300.0f, 0.78f, 0.62f, 0.18f, 0.6f);
    p.f_key = 0.4f;
    p.matrix[0] = { kSrcModWheel, kDstCutoff, 0.6f };
    p.matrix[1] = { kSrcAccent, kDstCutoff, 0.35f };
    p.master = 1.639f;
    setSequence (p, rate::sixteenth, 0.08f, 0.75f, key::E, scale::Phrygian);
    // No modulation values are passed with the text, and no matrix row here uses kSrcSeqMod.
    setSteps (p, seqPattern ("E- E-~ E! E- F~ E- G! E- E+ E-~ D! E- C~ B- E! F"));
    return p;
}

// Keeps the first pattern's notes except at steps 6, 7, 13, 14 and 16, so the two can follow each
// other without sounding like different lines.
SeqPattern rubberSquelchB()
{
    return seqPattern ("E- E-~ E! E- F~ G A! E- E+ E-~ D! E- G~ F E! E-");
}

// 27 Pattern 003
Params midnightAcidPatch()
{
    Params p;
    lineVoice (p, FilterType::ladder24, 220.0f, 0.72f, 0.58f, 0.35f, 0.65f);
    p.f_key = 0.35f;
    p.f_drive = 0.2f;
    // This row is what makes the number list given to seqPattern audible: it sends each step's
    // modulation value to the cutoff. Without it the list would change nothing in this patch.
    p.matrix[0] = { kSrcSeqMod, kDstCutoff, 0.5f };
    p.matrix[1] = { kSrcModWheel, kDstCutoff, 0.6f };
    p.dly_on = 1;
    p.dly_fb = 0.3f;
    p.dly_mix = 0.18f;
    p.dly_hicut = 3500.0f;
    p.master = 0.404f;
    setSequence (p, rate::sixteenth, 0.16f, 0.85f, key::A, scale::Minor);
    // The second argument holds one modulation value per step, in step order: step 4 gets 40, step
    // 7 gets 80 and step 14 the peak of 100. Adding or removing a note in the text shifts the
    // notes against these values, so change both together. setSteps copies whole steps, values
    // included.
    setSteps (p, seqPattern ("A- = A-~ C A- _ E~ A- G- A- A-! = C~ D A- E!", { 0, 0, 0, 40, 0, 0, 80, 0, 0, 0, 60, 0, 20, 100, 0, 50 }));
    return p;
}

// Carries its own value list, because the patch's kSrcSeqMod row reads the values of the pattern
// being played. The notes change at steps 8 to 10 and 13 to 16, and the last four values climb 20,
// 60, 90, 100 towards the final high A.
SeqPattern midnightAcidB()
{
    return seqPattern ("A- = A-~ C A- _ E~ G A- G-~ A-! = C D~ E A+!", { 0, 0, 0, 40, 0, 0, 80, 100, 0, 0, 60, 0, 20, 60, 90, 100 });
}

// 28 Pattern 004
Params screamerPatch()
{
    Params p;
    lineVoice (p, FilterType::diode18, 380.0f, 0.85f, 0.5f, 0.15f, 0.8f);
    p.f_drive = 0.35f;
    p.f_key = 0.3f;
    p.dist_on = 1;
    p.dist_drive = 0.45f;
    p.dist_tone = 0.4f;
    p.dist_mix = 0.5f;
    p.matrix[0] = { kSrcModWheel, kDstDrive, 0.8f };
    p.matrix[1] = { kSrcAccent, kDstResonance, 0.3f };
    p.master = 0.863f;
    // The line stays inside F Phrygian, written with sharps: F, F#, G#, A#, C, C#, D#. Keep to
    // these notes when editing, or change the scale with them.
    setSequence (p, rate::sixteenth, 0.0f, 0.6f, key::F, scale::Phrygian);
    setSteps (p, seqPattern ("F- F-! F G#~ F- F! C+ F- F-~ F D#! F- G# F-! C~ D#"));
    return p;
}

// Differs from the first pattern at steps 7, 8, 13, 14 and 16. The closing F# is the second note
// of F Phrygian.
SeqPattern screamerB()
{
    return seqPattern ("F- F-! F G#~ F- F! C+~ C# F-~ F D#! F- G#! F+ C~ F#");
}

// 29 Pattern 005
Params acidRainPatch()
{
    Params p;
    lineVoice (p, FilterType::ota24, 340.0f, 0.82f, 0.5f, 0.28f, 0.6f);
    p.f_key = 0.3f;
    p.matrix[0] = { kSrcSeqMod, kDstCutoff, 0.55f };
    p.matrix[1] = { kSrcModWheel, kDstResonance, 0.45f };
    p.rev_on = 1;
    // Index 2 is reverb::room in FactoryPatchKit.h; the numbers must follow the order of that
    // list.
    p.rev_type = 2; // Room
    p.rev_size = 0.35f;
    p.rev_decay = 0.9f;
    p.rev_mix = 0.12f;
    p.master = 0.499f;
    setSequence (p, rate::sixteenth, 0.12f, 0.7f, key::D, scale::Dorian);
    // The values come in pairs of equal size and opposite sign, such as -80 and 80, so the cutoff
    // row pulls down on odd steps and up on even ones. The last pair, -100 and 100, swings widest.
    setSteps (p, seqPattern ("D- D D-~ F D- A-! D C~ D- D! F~ G D- A! C+ D-", { -80, 80, -40, 40, -80, 80, -20, 20, -80, 80, -40, 40, -60, 60, -100, 100 }));
    return p;
}

// Repeats the first pattern's value list unchanged, so the filter keeps its up and down movement
// while the notes change at steps 8, 9, 13, 15 and 16.
SeqPattern acidRainB()
{
    return seqPattern ("D- D D-~ F D- A-! D B~ C D! F~ G A- A! G+ F", { -80, 80, -40, 40, -80, 80, -20, 20, -80, 80, -40, 40, -60, 60, -100, 100 });
}

// 30 Pattern 006
Params snapperPatch()
{
    Params p;
    // Safe to set ahead of lineVoice only because that function does not write the wave. The level
    // would be overwritten by it.
    p.osc[0].wave = kWaveSquare;
    lineVoice (p, FilterType::cem24, 400.0f, 0.8f, 0.55f, 0.12f, 0.7f);
    // With sustain at 0.35 each note drops in level soon after its attack instead of holding,
    // which gives the plucked shape that the short gate of 0.5 then cuts off.
    p.env[0].d = 0.14f;
    p.env[0].s = 0.35f;
    p.f_key = 0.25f;
    p.matrix[0] = { kSrcAccent, kDstCutoff, 0.4f };
    p.dly_on = 1;
    p.dly_mode = 1; // Ping-pong
    // Index 4 is delayDiv::eighth: an echo arrives two sixteenth steps after its note.
    p.dly_div = 4;  // 1/8
    p.dly_fb = 0.42f;
    p.dly_mix = 0.22f;
    p.dly_hicut = 4000.0f;
    p.master = 0.526f;
    setSequence (p, rate::sixteenth, 0.22f, 0.5f, key::E, scale::MinorPentatonic);
    setSteps (p, seqPattern ("E- _ E E- _ G E-! _ B- E-~ D E- _ A! E- G+"));
    return p;
}

// Fills step 5, left as `_` in the first pattern, with a low B, and changes steps 12, 15 and 16.
SeqPattern snapperB()
{
    return seqPattern ("E- _ E E- B- G E-! _ B- E-~ D E+! _ A! G E-");
}

// 31 Pattern 007
Params liquidAcidPatch()
{
    Params p;
    lineVoice (p, FilterType::ladder24, 260.0f, 0.68f, 0.5f, 0.6f, 0.5f);
    // The second oscillator sits 18 cents above the first: +9 here against -9 below. The first
    // keeps the level of 0.9 from lineVoice.
    p.osc[1].level = 0.6f;
    p.osc[1].cents = 9.0f;
    p.osc[0].cents = -9.0f;
    p.slide_time = 0.12f;
    p.f_key = 0.3f;
    p.matrix[0] = { kSrcSeqMod, kDstCutoff, 0.45f };
    p.matrix[1] = { kSrcModWheel, kDstCutoff, 0.6f };
    // Steps that slide also gain resonance, so the glides stand out from the plain notes. The
    // slide time of 0.12 above is the longest set in these presets.
    p.matrix[2] = { kSrcSlide, kDstResonance, 0.35f };
    p.chorus_on = 1;
    p.chorus_mix = 0.3f;
    p.rev_on = 1;
    p.rev_type = 0; // Plate
    p.rev_decay = 1.8f;
    p.rev_mix = 0.15f;
    p.master = 0.454f;
    setSequence (p, rate::sixteenth, 0.1f, 0.9f, key::A, scale::Dorian);
    // The values rise along with the short climbs: 0, 30, 60 over A, C, E at the start, and 50,
    // 30, 10, 0 on the way back down at the end.
    setSteps (p, seqPattern ("A- C~ E A- = G~ A F#- A-~ B C! A- E~ D C A-!", { 0, 30, 60, 0, 0, 40, 80, 0, 0, 30, 70, 0, 50, 30, 10, 0 }));
    return p;
}

// Steps 1 to 6 match the first pattern. The A at step 7 moves up an octave and its value goes from
// 80 to 100, so the highest note is also the brightest.
SeqPattern liquidAcidB()
{
    return seqPattern ("A- C~ E A- = G~ A+ F# A-~ B C! E~ G E D C", { 0, 30, 60, 0, 0, 40, 100, 50, 0, 30, 70, 0, 50, 80, 30, 0 });
}

// 32 Pattern 008
Params screamMachinePatch()
{
    Params p;
    lineVoice (p, FilterType::diode18, 330.0f, 0.7f, 0.6f, 0.14f, 0.75f);
    p.f_key = 0.55f;
    p.matrix[0] = { kSrcModWheel, kDstResonance, 0.55f };
    p.matrix[1] = { kSrcAccent, kDstCutoff, 0.3f };
    p.comp_on = 1;
    p.comp_thresh = -18.0f;
    p.comp_ratio = 4.0f;
    p.comp_attack = 0.004f;
    p.comp_makeup = 3.0f;
    p.master = 2.253f;
    setSequence (p, rate::sixteenth, 0.0f, 0.55f, key::F, scale::Minor);
    // The low F returns between the other notes throughout, which keeps the line anchored to the
    // root given to setSequence.
    setSteps (p, seqPattern ("F- F F-! C~ F- G# F-~ F! D# F- C+! F- A#- F~ G# F-"));
    return p;
}

// Changes four steps only: 7 and 8 now rise through A# to a high C, and 15 and 16 close on G and
// G# instead of returning to the low F.
SeqPattern screamMachineB()
{
    return seqPattern ("F- F F-! C~ F- G# A#~ C+! D# F- C+! F- A#- F~ G G#");
}

// 33 Pattern 009
Params detunedAcidPatch()
{
    Params p;
    lineVoice (p, FilterType::ladder24, 280.0f, 0.74f, 0.55f, 0.3f, 0.6f);
    // The unison voices thicken the single oscillator that lineVoice sets up, so no second
    // oscillator level is set here.
    p.uni_voices = 3;
    p.uni_detune = 11.0f;
    p.uni_width = 0.5f;
    p.f_key = 0.35f;
    p.drift = 0.25f;
    p.matrix[0] = { kSrcAccent, kDstCutoff, 0.35f };
    p.dly_on = 1;
    // Index 7 is delayDiv::quarter, four sixteenth steps: the echo of step 1 falls together with
    // step 5.
    p.dly_div = 7; // 1/4
    p.dly_fb = 0.25f;
    p.dly_mix = 0.14f;
    p.master = 0.593f;
    setSequence (p, rate::sixteenth, 0.1f, 0.75f, key::D, scale::Minor);
    setSteps (p, seqPattern ("D- D-~ D F D- C! D- A-~ A# A- D-! F G~ A D- C+"));
    return p;
}

// Shares its first nine steps with the first pattern, then jumps to a high C and D and runs down
// through A, G, F and E to the low D.
SeqPattern detunedAcidB()
{
    return seqPattern ("D- D-~ D F D- C! D- A-~ A# C+! D+ A G~ F E D-");
}

// 34 Pattern 010
Params squareAcidPatch()
{
    Params p;
    p.osc[0].wave = kWaveSquare;
    lineVoice (p, FilterType::diode18, 280.0f, 0.84f, 0.55f, 0.25f, 0.65f);
    p.f_key = 0.3f;
    // Routes the per-step values below to the cutoff; squareAcidB supplies its own list for the
    // same row.
    p.matrix[0] = { kSrcSeqMod, kDstCutoff, 0.5f };
    p.matrix[1] = { kSrcModWheel, kDstResonance, 0.5f };
    p.master = 1.289f;
    setSequence (p, rate::sixteenth, 0.14f, 0.7f, key::E, scale::Dorian);
    // The C# is the raised sixth that separates E Dorian from E minor, so the scale choice and
    // this text belong together.
    setSteps (p, seqPattern ("E- E G~ A E- B-! E- C#~ D E-! E+ D~ C# B- E- F#", { 0, 0, 60, 80, 0, 100, 0, 0, 40, 100, 0, 30, 60, 0, 0, 80 }));
    return p;
}

// The first ten steps match in both notes and values. From step 11 the line falls from a high G to
// a low A, and the values start that fall at 100, 60, 30, so the filter closes with it.
SeqPattern squareAcidB()
{
    return seqPattern ("E- E G~ A E- B-! E- C#~ D E-! G+ F#~ E C# B- A-", { 0, 0, 60, 80, 0, 100, 0, 0, 40, 100, 100, 60, 30, 0, 0, 80 });
}

// 35 Pattern 011
Params pulseAcidPatch()
{
    Params p;
    p.osc[0].wave = kWaveSquare;
    p.osc[0].pw = 0.35f;
    lineVoice (p, FilterType::ota24, 360.0f, 0.8f, 0.52f, 0.19f, 0.7f);
    p.f_key = 0.3f;
    // The negative amount makes accents push the pulse width down from the 0.35 set above. It
    // needs the square wave, whose shape is what pulse width changes.
    p.matrix[0] = { kSrcAccent, kDstPulseWidth, -0.55f };
    p.matrix[1] = { kSrcAccent, kDstCutoff, 0.3f };
    p.dly_on = 1;
    // Eighth triplets are a third of a beat apart and the steps a quarter of a beat, so only each
    // third echo meets a beat and the others fall between the steps.
    p.dly_div = 3; // 1/8T
    p.dly_fb = 0.3f;
    p.dly_mix = 0.16f;
    p.master = 0.346f;
    setSequence (p, rate::sixteenth, 0.18f, 0.6f, key::A, scale::MinorPentatonic);
    setSteps (p, seqPattern ("A- A- C A-! _ E A- G~ A A-! D _ A- C+! G E"));
    return p;
}

// Parts from the first pattern at step 10, where the low A gives way to a run over the top, high
// C, D, C, and down to D.
SeqPattern pulseAcidB()
{
    return seqPattern ("A- A- C A-! _ E A- G~ A C+! D+~ C+ A G! E D");
}

// 36 Pattern 012
Params octaveHopperPatch()
{
    Params p;
    lineVoice (p, FilterType::diode18, 300.0f, 0.86f, 0.55f, 0.21f, 0.6f);
    // The highest f_key in these presets, on a line that jumps octaves at nearly each step.
    p.f_key = 0.6f;
    p.matrix[0] = { kSrcAccent, kDstCutoff, 0.35f };
    p.dly_on = 1;
    p.dly_mode = 1; // Ping-pong
    // Index 2 is delayDiv::sixteenthDotted; the dot after 1/16 means dotted. That is one and a
    // half steps, so the first echo falls between two steps and the second lands three steps after
    // the note.
    p.dly_div = 2;  // 1/16.
    p.dly_fb = 0.3f;
    p.dly_mix = 0.15f;
    p.master = 1.838f;
    setSequence (p, rate::sixteenth, 0.0f, 0.55f, key::E, scale::Minor);
    // Steps go in pairs that repeat one note in a higher octave: E- E+, then E- E, and so on
    // through D- D. Replacing a single step breaks its pair.
    setSteps (p, seqPattern ("E- E+ E- E E-! E+ B- B E-~ E G-! G+ E- E+ D-~ D"));
    return p;
}

// Only the last two pairs change, from E and D to A and B.
SeqPattern octaveHopperB()
{
    return seqPattern ("E- E+ E- E E-! E+ B- B E-~ E G-! G+ A- A+! B-~ B");
}

// 37 Pattern 013
Params warehouseAcidPatch()
{
    Params p;
    // Adds to the shared voice a filter drive of 0.5, the highest fixed f_drive in these presets,
    // which the mod wheel row below can raise further.
    lineVoice (p, FilterType::ladder24, 240.0f, 0.76f, 0.6f, 0.22f, 0.7f);
    p.f_drive = 0.5f;
    p.f_key = 0.3f;
    p.matrix[0] = { kSrcSeqMod, kDstCutoff, 0.5f };
    p.matrix[1] = { kSrcModWheel, kDstDrive, 0.7f };
    p.rev_on = 1;
    p.rev_type = 2; // Room
    p.rev_size = 0.6f;
    p.rev_decay = 1.2f;
    p.rev_mix = 0.14f;
    p.master = 0.487f;
    setSequence (p, rate::sixteenth, 0.12f, 0.7f, key::F, scale::Phrygian);
    // The values put 80 on steps 3, 7 and 11, the same place in each group of four, then 100 on
    // the high F at step 13 and 60 on step 15. The remaining steps stay at 0, so the filter
    // opening has a rhythm of its own.
    setSteps (p, seqPattern ("F- F-~ F F- C#~ F- F! G# F- F-~ D#! F- F+ F- C~ A#-", { 0, 0, 80, 0, 0, 0, 80, 0, 0, 0, 80, 0, 100, 0, 60, 0 }));
    return p;
}

// Keeps the 80s on steps 3, 7 and 11 and adds a 60 on step 14, where a high C replaces the low F.
// Steps 10, 12, 15 and 16 also change notes.
SeqPattern warehouseAcidB()
{
    return seqPattern ("F- F-~ F F- C#~ F- F! G# F- C~ D#! F F+ C+! A#~ G#", { 0, 0, 80, 0, 0, 0, 80, 0, 0, 0, 80, 0, 100, 60, 60, 0 });
}

// 38 Pattern 014
Params bubbleAcidPatch()
{
    Params p;
    // The quickest filter decay, 0.11, goes with the largest envelope amount, 0.65: each note
    // makes a wide but very short sweep.
    lineVoice (p, FilterType::ota24, 320.0f, 0.62f, 0.65f, 0.11f, 0.5f);
    p.env[0].d = 0.12f;
    p.env[0].s = 0.5f;
    p.f_key = 0.4f;
    p.sub_level = 0.35f;
    p.matrix[0] = { kSrcAccent, kDstCutoff, 0.3f };
    p.dly_on = 1;
    // Index 1 is delayDiv::sixteenth, so each echo comes one step after its note and can fill a
    // `_` in the line.
    p.dly_div = 1; // 1/16
    p.dly_fb = 0.2f;
    p.dly_mix = 0.12f;
    p.master = 0.747f;
    setSequence (p, rate::sixteenth, 0.2f, 0.55f, key::D, scale::Phrygian);
    setSteps (p, seqPattern ("D- _ D-! D# D- _ A-! D- C~ D _ D-! F G~ A D-"));
    return p;
}

// Puts a G where step 11 was `_`, and ends on A# and A instead of A and the low D.
SeqPattern bubbleAcidB()
{
    return seqPattern ("D- _ D-! D# D- _ A-! D- C~ D G! D-! F G~ A# A");
}

// 39 Pattern 015
Params slideMonsterPatch()
{
    Params p;
    lineVoice (p, FilterType::diode18, 250.0f, 0.88f, 0.55f, 0.5f, 0.6f);
    // The slide time, the gate of 0.9 and the many `~` marks in the text work together. Shortening
    // the slide would make this line sound closer to the others.
    p.slide_time = 0.1f;
    p.f_key = 0.3f;
    p.matrix[0] = { kSrcModWheel, kDstCutoff, 0.6f };
    // Sliding steps open the filter while accented ones raise the resonance, so the two kinds of
    // step stay distinct.
    p.matrix[1] = { kSrcSlide, kDstCutoff, 0.3f };
    p.matrix[2] = { kSrcAccent, kDstResonance, 0.25f };
    p.master = 1.776f;
    setSequence (p, rate::sixteenth, 0.0f, 0.9f, key::A, scale::Minor);
    setSteps (p, seqPattern ("A-~ E~ A- G-~ C~ A-! E~ D C~ A- = E+~ D~ C A-~ G-"));
    return p;
}

// The same up to step 9. Where the first pattern holds at steps 10 and 11, this one runs down from
// a high A through G, E and D to C.
SeqPattern slideMonsterB()
{
    return seqPattern ("A-~ E~ A- G-~ C~ A-! E~ D C~ A+~ G~ E~ D~ C A-~ E-");
}

// 40 Pattern 016
Params seqModWahPatch()
{
    Params p;
    // The smallest envelope amount, 0.4, is paired with the largest kSrcSeqMod row, 0.7, so more
    // of the filter movement comes from the step values than in the other lines.
    lineVoice (p, FilterType::lp12, 300.0f, 0.85f, 0.4f, 0.18f, 0.55f);
    p.f_key = 0.25f;
    p.matrix[0] = { kSrcSeqMod, kDstCutoff, 0.7f };
    p.matrix[1] = { kSrcModWheel, kDstResonance, 0.35f };
    p.master = 0.232f;
    setSequence (p, rate::sixteenth, 0.06f, 0.8f, key::E, scale::Phrygian);
    // The values climb in steps of 30 from -60 to 90 over the first six steps, fall back to 30,
    // then start again from -60 at step 9. The filter thus makes two slow waves across the line,
    // whatever the notes do.
    setSteps (p, seqPattern ("E- E- F E- G E- E-~ F E- E-! G E- A~ G F E-", { -60, -30, 0, 30, 60, 90, 60, 30, -60, -30, 0, 30, 60, 100, 50, 0 }));
    return p;
}

// The first half repeats the first pattern with its values. From step 9 the values fall instead of
// rising: 100, 70, 40 and on down by 30 to -80, then -100. The notes change at steps 11, 12 and 16
// only.
SeqPattern seqModWahB()
{
    return seqPattern ("E- E- F E- G E- E-~ F E- E-! C+ B A~ G F D", { -60, -30, 0, 30, 60, 90, 60, 30, 100, 70, 40, 10, -20, -50, -80, -100 });
}

// 41 Pattern 017
Params acidGrowlPatch()
{
    Params p;
    lineVoice (p, FilterType::cem24, 260.0f, 0.75f, 0.55f, 0.25f, 0.7f);
    p.f_drive = 0.45f;
    // The sub goes under the line without touching osc[0], so the balance lineVoice gives the main
    // oscillator stays.
    p.sub_level = 0.4f;
    p.f_key = 0.3f;
    p.matrix[0] = { kSrcModWheel, kDstDrive, 0.75f };
    p.matrix[1] = { kSrcAccent, kDstCutoff, 0.35f };
    p.master = 0.42f;
    setSequence (p, rate::sixteenth, 0.1f, 0.65f, key::D, scale::MinorPentatonic);
    setSteps (p, seqPattern ("D- D-! F D-~ G D- A-! C D- D-~ F! G D- C+ A D-"));
    return p;
}

// Leaves the low D after step 9 and climbs F, G, A, C to a high D at step 14 before turning back.
SeqPattern acidGrowlB()
{
    return seqPattern ("D- D-! F D-~ G D- A-! C D- F~ G! A C+ D+! C+ A");
}

// 42 Pattern 018
Params tripletAcidPatch()
{
    Params p;
    lineVoice (p, FilterType::ladder24, 300.0f, 0.78f, 0.55f, 0.22f, 0.65f);
    // Chooses the 18 dB slope for this filter; lineVoice does not write f_slope, so the order does
    // not matter.
    p.f_slope = 1; // 18 dB
    p.f_key = 0.35f;
    p.drift = 0.1f;
    p.matrix[0] = { kSrcAccent, kDstCutoff, 0.35f };
    p.dly_on = 1;
    // Index 6 is delayDiv::quarterTriplet, two thirds of a beat. At six steps to the beat that is
    // exactly four steps, so the echoes stay on the triplet grid.
    p.dly_div = 6; // 1/4T
    p.dly_fb = 0.3f;
    p.dly_mix = 0.16f;
    p.master = 0.702f;
    // The one line here with a triplet rate: six steps fill a beat, not four.
    setSequence (p, rate::sixteenthTriplet, 0.0f, 0.6f, key::A, scale::Phrygian);
    // Twelve steps, not sixteen: 12 / 6 is two whole beats, while sixteen would end inside a beat.
    // setSteps takes the length from the pattern as well as the notes.
    setSteps (p, seqPattern ("A- A A-! A- A#~ A- A- E A-! A- C+~ A-"));
    return p;
}

// Has twelve steps like the first pattern, so both cover two beats. Steps 7 to 9 move to G and the
// last step to a high D.
SeqPattern tripletAcidB()
{
    return seqPattern ("A- A A-! A- A#~ A- G- G G-! A- C+~ D+!");
}

// 43 Pattern 019
Params fizzAcidPatch()
{
    Params p;
    // Starts from a cutoff of 500, the highest of these presets.
    lineVoice (p, FilterType::scream12, 500.0f, 0.7f, 0.5f, 0.22f, 0.6f);
    p.f_key = 0.3f;
    p.dist_on = 1;
    p.dist_drive = 0.3f;
    p.dist_tone = 0.85f;
    p.dist_mix = 0.35f;
    p.matrix[0] = { kSrcModWheel, kDstCutoff, 0.6f };
    p.matrix[1] = { kSrcAccent, kDstCutoff, 0.3f };
    p.master = 0.524f;
    setSequence (p, rate::sixteenth, 0.15f, 0.7f, key::F, scale::Dorian);
    setSteps (p, seqPattern ("F- F F-~ G# F- C! F- D# F-~ F A#! F- C+ F- G#~ G"));
    return p;
}

// The first eight steps are the first pattern's, and the second eight are all different: a climb
// from a low A# to G#, then back down to C.
SeqPattern fizzAcidB()
{
    return seqPattern ("F- F F-~ G# F- C! F- D# A#-~ C D#! F G#~ F D# C");
}

// 44 Pattern 020
Params velvetAcidPatch()
{
    Params p;
    // A long filter decay of 0.8 and low accents of 0.5 suit the held notes: a quick sweep would
    // be over well before a tied step ends.
    lineVoice (p, FilterType::ladder24, 320.0f, 0.66f, 0.55f, 0.8f, 0.5f);
    p.osc[1].wave = kWaveSquare;
    p.osc[1].level = 0.4f;
    // The second oscillator is a square wave one octave below the first, at less than half its
    // level.
    p.osc[1].semi = -12;
    p.f_key = 0.3f;
    p.matrix[0] = { kSrcSeqMod, kDstCutoff, 0.5f };
    p.chorus_on = 1;
    p.chorus_mix = 0.35f;
    p.rev_on = 1;
    p.rev_decay = 2.0f;
    p.rev_mix = 0.14f;
    p.master = 0.801f;
    // Gate 1.0 is the longest in these presets and leaves no gap of its own between steps.
    setSequence (p, rate::sixteenth, 0.05f, 1.0f, key::E, scale::Minor);
    // The values form an eight-step cycle played twice: two steps at -70, one at 0, three at 70,
    // one at 0, one at -70. Each half of the line therefore gets the same slow opening and closing
    // of the filter.
    setSteps (p, seqPattern ("E- = G~ B- E- = D~ E G- = B-~ C E- = F#~ G", { -70, -70, 0, 70, 70, 70, 0, -70, -70, -70, 0, 70, 70, 70, 0, -70 }));
    return p;
}

// Uses the same value cycle, so the filter movement carries on unbroken. Only steps 12, 13 and 16
// have new notes.
SeqPattern velvetAcidB()
{
    return seqPattern ("E- = G~ B- E- = D~ E G- = B-~ D E = F#~ B-", { -70, -70, 0, 70, 70, 70, 0, -70, -70, -70, 0, 70, 70, 70, 0, -70 });
}

// 45 Pattern 021
Params acidBurnerPatch()
{
    Params p;
    // The last argument, 0.9, is the strongest accent in these presets.
    lineVoice (p, FilterType::diode18, 320.0f, 0.86f, 0.55f, 0.19f, 0.9f);
    p.f_key = 0.3f;
    p.dist_on = 1;
    p.dist_drive = 0.6f;
    p.dist_tone = 0.5f;
    p.dist_mix = 0.6f;
    p.matrix[0] = { kSrcModWheel, kDstDrive, 0.7f };
    // The wheel and the accents feed the same destination, so an accented step gets its push on
    // top of wherever the wheel stands.
    p.matrix[1] = { kSrcAccent, kDstDrive, 0.5f };
    p.master = 0.924f;
    setSequence (p, rate::sixteenth, 0.0f, 0.55f, key::A, scale::MinorPentatonic);
    setSteps (p, seqPattern ("A- A-! C A-~ D A- E! A- G~ A A-! C+ A- E~ G A+!"));
    return p;
}

// Follows the first pattern for seven steps, then rises to a high D at step 11 and comes down
// through the pentatonic notes C, A, G, E to D.
SeqPattern acidBurnerB()
{
    return seqPattern ("A- A-! C A-~ D A- E! G~ A C+! D+ C+ A G~ E D!");
}

// 61 Pattern 022
Params pattern022Patch()
{
    Params p;
    lineVoice (p, FilterType::ota24, 300.0f, 0.88f, 0.55f, 0.21f, 0.75f);
    p.f_key = 0.45f;
    p.matrix[0] = { kSrcModWheel, kDstCutoff, 0.6f };
    p.matrix[1] = { kSrcAccent, kDstCutoff, 0.35f };
    p.master = 0.318f;
    setSequence (p, rate::sixteenth, 0.0f, 0.8f, key::C, scale::Chromatic);
    // Steps 9 to 15 have the notes and octaves of Pattern 001, with an accent added on step 12.
    // The start is new: E alternates with its upper octave, and step 2, for example, is stored as
    // note 4, oct 2, slide 1.
    setSteps (p, {
                     { key::E, 0, kGateNote, 0, 0 },
                     { key::E, +1, kGateNote, 0, 1 },
                     { key::E, 0, kGateNote, 0, 0 },
                     { key::E, +1, kGateNote, 0, 1 },
                     { key::D, 0, kGateNote, 0, 0 },
                     { key::E, 0, kGateNote, 1, 0 },
                     { key::E, -1, kGateNote, 0, 1 },
                     { key::E, -1, kGateNote, 0, 1 },
                     { key::B, 0, kGateNote, 0, 0 },
                     { key::E, -1, kGateNote, 0, 0 },
                     { key::G, 0, kGateNote, 0, 0 },
                     { key::B, 0, kGateNote, 1, 1 },
                     { key::E, 0, kGateNote, 0, 0 },
                     { key::G, -1, kGateNote, 0, 0 },
                     { key::F, -1, kGateNote, 1, 0 },
                     { key::E, -1, kGateNote, 0, 0 },
                 });
    return p;
}

// 62 Pattern 023
Params pattern023Patch()
{
    Params p;
    p.osc[0].wave = kWaveSquare;
    lineVoice (p, FilterType::ladder24, 260.0f, 0.8f, 0.6f, 0.25f, 0.7f);
    p.f_key = 0.4f;
    p.matrix[0] = { kSrcModWheel, kDstResonance, 0.5f };
    p.matrix[1] = { kSrcAccent, kDstCutoff, 0.35f };
    p.dly_on = 1;
    p.dly_fb = 0.32f;
    p.dly_mix = 0.15f;
    p.master = 0.547f;
    setSequence (p, rate::sixteenth, 0.08320312f, 0.8f, key::C, scale::Chromatic);
    // The note is A on all sixteen steps, so the line lives from the other fields: the upper
    // octave on steps 4, 9 and 11, ties on 1, 4 and 10, accents on 4 and 9, slides on 4, 8 and 11.
    setSteps (p, {
                     { key::A, 0, kGateTie, 0, 0 },
                     { key::A, 0, kGateNote, 0, 0 },
                     { key::A, 0, kGateNote, 0, 0 },
                     { key::A, +1, kGateTie, 1, 1 },
                     { key::A, 0, kGateNote, 0, 0 },
                     { key::A, 0, kGateNote, 0, 0 },
                     { key::A, 0, kGateNote, 0, 0 },
                     { key::A, 0, kGateNote, 0, 1 },
                     { key::A, +1, kGateNote, 1, 0 },
                     { key::A, 0, kGateTie, 0, 0 },
                     { key::A, +1, kGateNote, 0, 1 },
                     { key::A, 0, kGateNote, 0, 0 },
                     { key::A, 0, kGateNote, 0, 0 },
                     { key::A, 0, kGateNote, 0, 0 },
                     { key::A, 0, kGateNote, 0, 0 },
                     { key::A, 0, kGateNote, 0, 0 },
                 });
    return p;
}

// 63 Pattern 024
Params pattern024Patch()
{
    Params p;
    lineVoice (p, FilterType::diode18, 280.0f, 0.88f, 0.58f, 0.45f, 0.7f);
    p.f_key = 0.3f;
    p.dist_on = 1;
    p.dist_drive = 0.25f;
    p.dist_tone = 0.45f;
    p.dist_mix = 0.3f;
    p.matrix[0] = { kSrcAccent, kDstCutoff, 0.35f };
    p.dly_on = 1;
    p.dly_fb = 0.28f;
    p.dly_mix = 0.12f;
    p.master = 1.511f;
    setSequence (p, rate::sixteenth, 0.0f, 0.8f, key::C, scale::Chromatic);
    // Pattern 001's line with steps 4, 5, 8, 15 and 16 altered. The largest change is step 8,
    // where a sliding low E becomes an A in the upper octave without a slide.
    setSteps (p, {
                     { key::E, -1, kGateNote, 0, 1 },
                     { key::E, 0, kGateNote, 0, 0 },
                     { key::E, -1, kGateNote, 1, 0 },
                     { key::E, -1, kGateNote, 0, 0 },
                     { key::C, 0, kGateNote, 0, 0 },
                     { key::E, 0, kGateNote, 1, 0 },
                     { key::E, -1, kGateNote, 0, 0 },
                     { key::A, +1, kGateNote, 0, 0 },
                     { key::B, 0, kGateNote, 0, 0 },
                     { key::E, -1, kGateNote, 0, 0 },
                     { key::G, 0, kGateNote, 0, 0 },
                     { key::B, 0, kGateNote, 0, 1 },
                     { key::E, 0, kGateNote, 0, 0 },
                     { key::G, -1, kGateNote, 0, 0 },
                     { key::D, -1, kGateNote, 1, 0 },
                     { key::E, -1, kGateNote, 0, 0 },
                 });
    return p;
}

// 64 Pattern 025
Params pattern025Patch()
{
    Params p;
    lineVoice (p, FilterType::cem24, 300.0f, 0.78f, 0.55f, 0.3f, 0.7f);
    // The two oscillators end up 10 cents apart, -5 and +5, for a slow beating on a line that has
    // only one note name.
    p.osc[0].cents = -5.0f;
    p.osc[1].level = 0.5f;
    p.osc[1].cents = 5.0f;
    p.f_key = 0.4f;
    p.drift = 0.15f;
    // lineVoice leaves decay and sustain of env[0] open, so these two settle each note to 0.7
    // after the attack.
    p.env[0].d = 0.4f;
    p.env[0].s = 0.7f;
    p.matrix[0] = { kSrcAccent, kDstCutoff, 0.4f };
    p.matrix[1] = { kSrcAccent, kDstResonance, 0.2f };
    p.dly_on = 1;
    p.dly_mode = 1; // Ping-pong
    p.dly_fb = 0.3f;
    p.dly_mix = 0.14f;
    p.dly_hicut = 4500.0f;
    p.dly_locut = 250.0f;
    p.rev_on = 1;
    p.rev_damp = 0.6f;
    p.rev_type = 2; // Room
    p.rev_decay = 1.0f;
    p.rev_mix = 0.1f;
    p.master = 0.337f;
    setSequence (p, rate::sixteenth, 0.0f, 0.75f, key::C, scale::Minor);
    // Only C is used, in two octaves; the marks after the letters make the rhythm.
    setSteps (p, seqPattern ("C C C+ C C C+ C C~ C+!~ C~ C C! C C+ C+!~ C"));
    return p;
}

// 65 Pattern 026
Params pattern026Patch()
{
    Params p;
    lineVoice (p, FilterType::diode18, 280.0f, 0.86f, 0.58f, 0.3f, 0.75f);
    p.f_key = 0.35f;
    p.drift = 0.1f;
    p.matrix[0] = { kSrcAccent, kDstCutoff, 0.4f };
    p.dly_on = 1;
    p.dly_fb = 0.36f;
    p.dly_mix = 0.16f;
    p.dly_hicut = 3800.0f;
    p.rev_on = 1;
    p.rev_type = 2; // Room
    p.rev_size = 0.4f;
    p.rev_decay = 1.1f;
    p.rev_damp = 0.55f;
    p.rev_mix = 0.1f;
    p.comp_on = 1;
    p.comp_thresh = -16.0f;
    p.comp_makeup = 2.0f;
    p.master = 1.004f;
    setSequence (p, rate::sixteenth, 0.08f, 0.7f, key::C, scale::Minor);
    // Four groups of four, each going from C to the octave above except the third, which drops
    // back on its last step. The groups differ mainly in where the marks fall, and the last
    // repeats the first.
    setSteps (p, seqPattern ("C~ C C+! C+ C~ C C+ C+! C~ C C+!~ C! C~ C C+! C+"));
    return p;
}

// 66 Pattern 027
Params pattern027Patch()
{
    Params p;
    lineVoice (p, FilterType::ladder24, 300.0f, 0.72f, 0.55f, 0.28f, 0.65f);
    p.f_key = 0.5f;
    p.f_drive = 0.3f;
    p.matrix[0] = { kSrcModWheel, kDstCutoff, 0.6f };
    p.matrix[1] = { kSrcAccent, kDstCutoff, 0.3f };
    p.rev_on = 1;
    p.rev_type = 0; // Plate
    p.rev_decay = 1.6f;
    p.rev_mix = 0.14f;
    p.master = 0.365f;
    // The line uses B, which C harmonic minor contains and plain C minor does not, having A#
    // there. Choosing scale::Minor would leave those steps outside the scale.
    setSequence (p, rate::sixteenth, 0.0f, 0.75f, key::C, scale::HarmonicMinor);
    setSteps (p, seqPattern ("C+! G-! G B! G~ B+! G#+ B+!~ G+!~ C'+ D#+~ G+~ C+~ C~ C+!~ B"));
    return p;
}

// 67 Pattern 028
Params pattern028Patch()
{
    Params p;
    p.osc[0].wave = kWaveSquare;
    lineVoice (p, FilterType::diode18, 240.0f, 0.8f, 0.5f, 0.18f, 0.6f);
    // A strong sub below the square wave carries the bottom of this one-note line.
    p.sub_level = 0.5f;
    p.sub_direct = 0.8f;
    p.env[0].d = 0.18f;
    p.env[0].s = 0.5f;
    p.f_key = 0.3f;
    p.bass_mono = 1;
    p.matrix[0] = { kSrcAccent, kDstCutoff, 0.35f };
    p.matrix[1] = { kSrcSlide, kDstResonance, 0.2f };
    p.eq_on = 1;
    p.eq_lo_gain = 2.0f;
    p.eq_mid_freq = 600.0f;
    p.eq_mid_gain = 2.5f;
    p.comp_on = 1;
    p.comp_thresh = -16.0f;
    p.comp_makeup = 2.0f;
    p.dly_on = 1;
    p.dly_div = 4; // 1/8
    p.dly_fb = 0.25f;
    p.dly_mix = 0.12f;
    p.master = 1.532f;
    setSequence (p, rate::sixteenth, 0.12f, 0.6f, key::C, scale::Minor);
    // One eight-step phrase written twice. Edit both halves to keep the repeat exact.
    setSteps (p, seqPattern ("C _ C~ C C~ C-~ C _ C _ C~ C C~ C-~ C _"));
    return p;
}

// 68 Pattern 029
Params pattern029Patch()
{
    Params p;
    lineVoice (p, FilterType::scream12, 360.0f, 0.75f, 0.55f, 0.22f, 0.7f);
    p.f_drive = 0.4f;
    p.drift = 0.12f;
    p.f_key = 0.3f;
    p.matrix[0] = { kSrcModWheel, kDstResonance, 0.5f };
    p.matrix[1] = { kSrcAccent, kDstCutoff, 0.3f };
    p.master = 0.326f;
    setSequence (p, rate::sixteenth, 0.0f, 0.6f, key::C, scale::Phrygian);
    // Moves through three areas, C, then C#, then G with G# beside it, and closes with two `_`
    // steps before the line starts over.
    setSteps (p, seqPattern ("C!~ C+ C C+!~ C-~ C C#~ C#+ C#+ G!~ G#~ G G!~ G! _ _"));
    return p;
}

// 69 Pattern 030
Params pattern030Patch()
{
    Params p;
    // The lowest resonance in these presets, 0.5: here the LFO row below does the work that the
    // resonant envelope sweep does in the other lines.
    lineVoice (p, FilterType::lp24, 320.0f, 0.5f, 0.5f, 0.3f, 0.6f);
    p.f_key = 0.3f;
    p.lfo[0].shape = 3; // Saw Down
    p.lfo[0].sync = 9;  // 1/16: a sweep on every step, slides included
    p.lfo[0].depth = 0.6f;
    p.dist_on = 1;
    p.dist_drive = 0.4f;
    p.dist_tone = 0.6f;
    p.dist_mix = 0.45f;
    // Without this row the LFO settings above would have no effect on the filter. The rate in
    // setSequence is a sixteenth as well, so changing one without the other would separate the
    // sweeps from the steps.
    p.matrix[0] = { kSrcLfo1, kDstCutoff, 0.5f };
    p.matrix[1] = { kSrcModWheel, kDstCutoff, 0.6f };
    p.master = 0.1f;
    setSequence (p, rate::sixteenth, 0.0f, 0.9f, key::C, scale::Minor);
    setSteps (p, seqPattern ("C!~ C+!~ C+!~ C+!~ C!~ C C!~ C+!~ C+!~ C+!~ C!~ C C C+! C'+! C'+!"));
    return p;
}

// 70 Pattern 031
Params pattern031Patch()
{
    Params p;
    p.osc[0].wave = kWaveSquare;
    lineVoice (p, FilterType::ota24, 340.0f, 0.84f, 0.55f, 0.22f, 0.7f);
    p.f_key = 0.35f;
    p.matrix[0] = { kSrcAccent, kDstCutoff, 0.35f };
    p.matrix[1] = { kSrcAccent, kDstResonance, 0.2f };
    p.dly_on = 1;
    p.dly_mode = 1; // Ping-pong
    // Index 3 is delayDiv::eighthTriplet, which runs against the straight sixteenth steps as in
    // Pattern 011.
    p.dly_div = 3;  // 1/8T
    p.dly_fb = 0.32f;
    p.dly_mix = 0.16f;
    p.rev_on = 1;
    p.rev_decay = 1.6f;
    p.rev_mix = 0.08f;
    p.master = 0.193f;
    setSequence (p, rate::sixteenth, 0.1f, 0.65f, key::C, scale::Phrygian);
    setSteps (p, seqPattern ("C~ G#- C~ C! C!~ C C#! C'+ _ C+!~ C G# C~ C C-!~ C#-"));
    return p;
}

// 71 Pattern 032
Params pattern032Patch()
{
    Params p;
    lineVoice (p, FilterType::diode18, 420.0f, 0.82f, 0.5f, 0.18f, 0.45f);
    p.f_key = 0.4f;
    p.matrix[0] = { kSrcModWheel, kDstCutoff, 0.6f };
    p.dly_on = 1;
    p.dly_mode = 1; // Ping-pong
    p.dly_fb = 0.38f;
    p.dly_mix = 0.2f;
    p.rev_on = 1;
    p.rev_decay = 1.8f;
    p.rev_mix = 0.12f;
    p.master = 1.06f;
    setSequence (p, rate::sixteenth, 0.1f, 0.75f, key::E, scale::Minor);
    // Groups of three run across the sixteen steps: E D G twice, F# D A twice, G D B once, and a
    // last G on its own. The D comes back in the middle of each group while the notes around it
    // rise.
    setSteps (p, seqPattern ("E!~ D+ G+! E! D+ G+! F# D+! A+! F#! D+! A+! G! D+! B+ G!"));
    return p;
}

// 72 Pattern 033
Params pattern033Patch()
{
    Params p;
    lineVoice (p, FilterType::ladder24, 260.0f, 0.78f, 0.6f, 0.3f, 0.7f);
    p.f_key = 0.5f;
    p.slide_time = 0.09f;
    // Set per patch; lineVoice does not write f_hq.
    p.f_hq = 1; // HQ 2x
    p.matrix[0] = { kSrcAccent, kDstCutoff, 0.35f };
    p.dly_on = 1;
    p.dly_fb = 0.3f;
    p.dly_mix = 0.14f;
    p.master = 0.388f;
    setSequence (p, rate::sixteenth, 0.08f, 0.75f, key::C, scale::Phrygian);
    setSteps (p, seqPattern ("C~ C C~ C# C G!~ G~ G#!~ G C'+~ C-~ G F!~ G~ A#-!~ C#-~"));
    return p;
}

// 79 Pattern 034
Params pattern034Patch()
{
    Params p;
    // Accent 0.4 is the mildest here, and this is the only one of these presets that sets no
    // matrix rows.
    lineVoice (p, FilterType::ota24, 300.0f, 0.66f, 0.5f, 0.35f, 0.4f);
    p.osc[1].wave = kWaveTriangle;
    p.osc[1].level = 0.5f;
    // The triangle sounds an octave above the main oscillator.
    p.osc[1].semi = 12;
    p.f_key = 0.4f;
    // Has to come after lineVoice, which writes 0.025; placed before the call, this longer release
    // would be lost.
    p.env[0].r = 0.08f;
    p.drift = 0.2f;
    p.spread = 0.3f;
    p.dly_on = 1;
    p.dly_mode = 1; // Ping-pong
    p.dly_fb = 0.4f;
    p.dly_mix = 0.2f;
    p.rev_on = 1;
    p.rev_decay = 2.2f;
    p.rev_mix = 0.15f;
    p.master = 0.69f;
    setSequence (p, rate::sixteenth, 0.1f, 0.55f, key::Cs, scale::Phrygian);
    // The notes are those of C# Phrygian: C#, D, E, F#, G#, A, B. The text has no `~`, `!` or `_`,
    // so it is a plain, even run of notes.
    setSteps (p, seqPattern ("C# D+ F# A B B A+ G# F# E+ E D D E+ F# G#"));
    return p;
}

} // namespace vorn
