/*
 * Builds the lead presets. Each patch function starts from a default Params, overwrites the fields
 * that make its sound and returns the result by value, so the patches share no state and can be
 * called in any order. A field that is not written keeps its default: an oscillator with no wave
 * set is a saw. env[0] shapes the loudness, env[1] moves the cutoff by the amount in f_env, and
 * env[2] is what the matrix calls kSrcEnv1. Matrix rows read source, destination, amount. master
 * is matched by ear level, so a change to levels, resonance, drive or envelopes calls for matching
 * it again.
 */
#include "FactoryPatchKit.h"

#include "engine/dsp/Waves.h"
#include "engine/filters/FilterType.h"
#include "engine/modulation/Lfo.h"
#include "engine/modulation/ModSources.h"

// The leads: sounds that sit above a track and cut through it, from acid lines
// an octave up to supersaws, brass, sirens and gated riffs, and the plucks and
// one-finger chords that trance and dub play as their hooks. Each is heard at
// C3 and lands near the level of the start-up bass, so browsing does not jump.

namespace vorn {

namespace {

using namespace factory::filter;


// Turns an effect parameter into a matrix destination. The effect destinations are numbered in one
// run from kFirstFxDst, so the sum is right only while that run keeps the order of FxRow.
constexpr int fxDst (FxRow row) { return kFirstFxDst + row; }

} // namespace

// A saw and a quieter pulse, both an octave up, through a resonant diode filter whose envelope
// falls to a quarter of its height and stays there, so a held note keeps some bite. The pulse is 7
// cents sharp: on a 220 Hz key both sound near 440 Hz and beat a little under twice a second.
Params acidLeadPatch() // 60 Acid Lead
{
    Params p;
    p.osc[0].level = 0.8f;
    p.osc[0].semi = 12;
    p.osc[1].wave = kWaveSquare;
    p.osc[1].level = 0.3f;
    p.osc[1].semi = 12;
    p.osc[1].cents = 7.0f;
    p.osc[1].pw = 0.4f;
    p.f_type = diode18;
    p.f_cutoff = 1100.0f;
    p.f_res = 0.72f;
    p.f_env = 0.42f;
    p.f_key = 0.5f;
    p.drift = 0.2f;
    p.env[0].a = 0.003f;
    p.env[0].d = 0.5f;
    p.env[0].s = 0.75f;
    p.env[0].r = 0.18f;
    p.env[1].a = 0.002f;
    p.env[1].d = 0.35f;
    p.env[1].s = 0.25f;
    p.env[1].r = 0.2f;
    p.lfo[0].rate = 5.5f;
    // Depth rests at zero, so the pitch row below does nothing until the wheel raises the depth
    // through the row after it. The two rows work as a pair; without the second there is no
    // vibrato at all.
    p.lfo[0].depth = 0.0f;
    p.matrix[0] = { kSrcLfo1, kDstPitch, 0.12f }; // vibrato, brought in by the wheel
    p.matrix[1] = { kSrcModWheel, kDstLfoDepth1, 1.0f };
    p.matrix[2] = { kSrcVelocity, kDstCutoff, 0.3f };
    p.voice_mode = factory::voice::mono;
    p.glide = 0.07f;
    p.slide_time = 0.09f;
    p.glide_slide = 0;
    p.dly_on = 1;
    p.dly_div = 4; // 1/8
    p.dly_fb = 0.3f;
    p.dly_mix = 0.15f;
    p.master = 2.2f;
    return p;
}

// The wah is a multi-stage envelope on a band-pass: up in a blink, back to a
// vowel that holds while the key is down, closed on release.
Params dorezWahPatch() // 74 Dorez Wah (also row 10)
{
    Params p;
    p.osc[0].level = 0.7f;
    p.osc[1].level = 0.5f;
    p.osc[1].cents = 8.0f;
    p.osc[2].wave = kWaveSquare;
    p.osc[2].level = 0.3f;
    p.osc[2].semi = -12;
    p.f_type = svf12;
    p.f_bp = 1;
    p.f_cutoff = 450.0f;
    p.f_res = 0.55f;
    p.f_drive = 0.25f;
    p.env[0].a = 0.004f;
    p.env[0].s = 0.9f;
    p.env[0].r = 0.2f;
    auto& wah = p.mseg[0];
    // sus counts stages from one, while level and time count from zero. With sus at 2 the envelope
    // rises to level[0], falls to level[1] and waits there at 0.35 until the key is released; the
    // third stage then runs down to level[2], which is zero.
    wah.stages = 3;
    wah.sus = 2;
    wah.len = 0.5f;
    wah.level[0] = 1.0f;
    wah.level[1] = 0.35f;
    wah.level[2] = 0.0f;
    wah.time[0] = 0.3f;
    wah.time[1] = 0.7f;
    wah.curve[1] = -0.4f;
    // The envelope adds to f_cutoff, so 450 is the closed position that the wah starts from and
    // returns to. Raising the cutoff moves the whole vowel, while raising this amount widens the
    // sweep.
    p.matrix[0] = { kSrcMseg1, kDstCutoff, 0.62f };
    p.matrix[1] = { kSrcModWheel, kDstMsegSpeed1, -0.7f }; // a slower wah
    p.voice_mode = factory::voice::mono;
    p.master = 1.25f;
    return p;
}

// The same three-stage wah as in dorezWahPatch, held after the second stage, but more than twice
// as long (1.1 against 0.5) and with a wider sweep on a lower cutoff. The band-pass comes with its
// own drive, and the distortion effect adds a second stage of dirt on top.
Params wahDrivePatch() // 75 Wah Drive
{
    Params p;
    p.osc[0].level = 0.7f;
    p.osc[1].wave = kWaveSquare;
    p.osc[1].level = 0.45f;
    p.osc[1].cents = -9.0f;
    p.osc[1].pw = 0.4f;
    p.osc[2].level = 0.3f;
    p.osc[2].semi = -12;
    p.f_type = svf12;
    p.f_bp = 1;
    p.f_cutoff = 380.0f;
    p.f_res = 0.6f;
    p.f_drive = 0.3f;
    p.env[0].a = 0.003f;
    p.env[0].s = 0.9f;
    p.env[0].r = 0.25f;
    auto& wah = p.mseg[0];
    wah.stages = 3;
    wah.sus = 2;
    wah.len = 1.1f;
    wah.level[0] = 1.0f;
    wah.level[1] = 0.4f;
    wah.level[2] = 0.0f;
    wah.time[0] = 0.35f;
    wah.time[1] = 0.65f;
    wah.curve[0] = 0.3f;
    wah.curve[1] = -0.3f;
    p.matrix[0] = { kSrcMseg1, kDstCutoff, 0.8f };
    // Raises the filter's drive and not that of the distortion effect, so the wheel changes how
    // hard the oscillators hit the band-pass while dist_drive stays where it is.
    p.matrix[1] = { kSrcModWheel, kDstDrive, 0.8f };
    p.voice_mode = factory::voice::mono;
    p.dist_on = 1;
    p.dist_drive = 0.4f;
    p.dist_tone = 0.55f;
    p.dist_mix = 0.5f;
    p.master = 0.85f;
    return p;
}

// Two saws an octave apart with seven unison copies of each, so one key sounds fourteen saws. The
// filter starts almost open, and its envelope only adds a short flash of brightness: with no
// sustain, the cutoff is back at its resting place about a quarter of a second into the note.
Params hardlineSupersawPatch() // 108 Hardline Supersaw
{
    Params p;
    p.osc[0].level = 0.75f;
    p.osc[1].level = 0.35f;
    p.osc[1].semi = 12;
    p.uni_voices = 7;
    p.uni_detune = 28.0f;
    p.uni_width = 1.0f;
    p.f_cutoff = 6500.0f;
    p.f_res = 0.1f;
    p.f_env = 0.15f;
    p.f_drive = 0.35f;
    p.env[0].a = 0.001f;
    p.env[0].d = 0.3f;
    p.env[0].s = 0.85f;
    p.env[0].r = 0.25f;
    p.env[1].a = 0.001f;
    p.env[1].d = 0.25f;
    p.env[1].s = 0.0f;
    p.lfo[0].rate = 5.8f;
    // As in acidLeadPatch, the vibrato waits at zero depth and the wheel brings it in.
    p.lfo[0].depth = 0.0f;
    p.matrix[0] = { kSrcLfo1, kDstPitch, 0.12f };
    p.matrix[1] = { kSrcModWheel, kDstLfoDepth1, 1.0f };
    p.rev_on = 1;
    p.rev_type = 0; // Plate
    p.rev_decay = 1.8f;
    p.rev_mix = 0.15f;
    p.eq_on = 1;
    p.eq_hi_gain = 3.0f;
    p.pump_on = 1; // ducks on every beat, as a drop's side chain would
    p.pump_depth = 0.45f;
    p.pump_release = 0.5f;
    p.master = 0.65f;
    return p;
}

// Two saws tuned 5 cents either side of the note, so the pair sounds wide while its centre stays
// in tune, with a thin pulse an octave above. The filter envelope settles at half height, which
// leaves the held note darker than its attack, and the wheel opens the cutoff from there.
Params upliftAnthemPatch() // 109 Uplift Anthem
{
    Params p;
    p.osc[0].level = 0.6f;
    p.osc[0].cents = -5.0f;
    p.osc[1].level = 0.6f;
    p.osc[1].cents = 5.0f;
    p.osc[2].wave = kWaveSquare;
    p.osc[2].level = 0.25f;
    p.osc[2].semi = 12;
    p.osc[2].pw = 0.3f;
    p.uni_voices = 3;
    p.uni_detune = 18.0f;
    p.f_type = ota24;
    p.f_cutoff = 2400.0f;
    p.f_res = 0.25f;
    p.f_env = 0.35f;
    p.f_key = 0.4f;
    p.env[0].a = 0.004f;
    p.env[0].s = 0.9f;
    p.env[0].r = 0.4f;
    p.env[1].a = 0.005f;
    p.env[1].d = 0.6f;
    p.env[1].s = 0.5f;
    p.matrix[0] = { kSrcModWheel, kDstCutoff, 0.6f };
    p.chorus_on = 1;
    p.chorus_mix = 0.35f;
    p.dly_on = 1;
    p.dly_mode = 1; // ping-pong
    p.dly_fb = 0.4f;
    p.dly_mix = 0.22f;
    p.master = 0.7f;
    return p;
}

// A power stack (root, fifth, octave) that works as a chord under one finger
// and stays neutral between major and minor.
Params stadiumHandsPatch() // 110 Stadium Hands
{
    Params p;
    p.osc[0].level = 0.55f;
    p.osc[1].level = 0.45f;
    // The intervals are fixed in semitones, so the chord moves in parallel with the key: a C gives
    // C, the G above, the C above that and the C below. With no third in it, it fits over major
    // and minor chords alike.
    p.osc[1].semi = 7;
    p.osc[2].level = 0.4f;
    p.osc[2].semi = 12;
    p.osc[3].level = 0.3f;
    p.osc[3].semi = -12;
    // Unison multiplies all four oscillators, so each key sounds sixteen saws; that is worth
    // remembering before raising either number.
    p.uni_voices = 4;
    p.uni_detune = 22.0f;
    p.uni_width = 1.0f;
    p.spread = 0.5f;
    p.f_type = lp12;
    p.f_cutoff = 5000.0f;
    p.f_res = 0.15f;
    p.env[0].a = 0.02f;
    p.env[0].d = 0.5f;
    p.env[0].s = 0.9f;
    p.env[0].r = 0.9f;
    p.lfo[1].shape = kLfoTriangle;
    p.lfo[1].rate = 5.2f;
    p.lfo[1].depth = 0.0f;
    // The vibrato uses the second LFO, and the + 1 is needed both here and on the depth
    // destination in the next row. If only one of them is moved, the wheel deepens an LFO that
    // nothing listens to.
    p.matrix[0] = { kSrcLfo1 + 1, kDstPitch, 0.1f };
    p.matrix[1] = { kSrcModWheel, kDstLfoDepth1 + 1, 1.0f };
    p.rev_on = 1;
    p.rev_size = 0.8f;
    p.rev_decay = 3.5f;
    p.rev_mix = 0.28f;
    p.master = 0.6f;
    return p;
}

// Four saws in two detuned pairs, one at the played pitch and one an octave up. The gaps differ,
// 14 cents below and 9 above, so the pairs do not beat together: on a 220 Hz key the lower one
// beats about 1.8 times a second and the upper about 2.3. Spread and the chorus then widen the
// stack.
Params silverStackPatch() // 111 Silver Stack
{
    Params p;
    p.osc[0].level = 0.5f;
    p.osc[0].cents = -7.0f;
    p.osc[1].level = 0.5f;
    p.osc[1].cents = 7.0f;
    p.osc[2].level = 0.4f;
    p.osc[2].semi = 12;
    p.osc[2].cents = -4.0f;
    p.osc[3].level = 0.4f;
    p.osc[3].semi = 12;
    p.osc[3].cents = 5.0f;
    p.spread = 0.7f;
    p.f_type = lp12;
    p.f_cutoff = 7000.0f;
    p.f_res = 0.1f;
    p.env[0].a = 0.005f;
    p.env[0].d = 0.4f;
    p.env[0].s = 0.85f;
    p.env[0].r = 0.35f;
    p.chorus_on = 1;
    p.chorus_1 = 0;
    p.chorus_2 = 1; // mode II
    p.eq_on = 1;
    p.eq_hi_gain = 3.0f;
    p.master = 0.65f;
    return p;
}

// Bell partials (root, octave, twelfth and two octaves) under a filter that a
// multi-stage envelope closes; the wheel stretches that envelope.
Params glassPluckPatch() // 112 Glass Pluck
{
    Params p;
    p.osc[0].wave = kWaveSine;
    p.osc[0].level = 0.7f;
    p.osc[1].wave = kWaveTriangle;
    p.osc[1].level = 0.5f;
    p.osc[1].semi = 12;
    p.osc[2].wave = kWaveSquare;
    p.osc[2].level = 0.2f;
    p.osc[2].semi = 24;
    p.osc[2].pw = 0.25f;
    p.osc[3].wave = kWaveSine;
    p.osc[3].level = 0.15f;
    // 19 semitones is an octave and a fifth, close to three times the root frequency, so with the
    // octave and the double octave it fills in the harmonic series. The 5 cents on top keep it
    // slightly off and let it shimmer.
    p.osc[3].semi = 19;
    p.osc[3].cents = 5.0f;
    p.f_type = lp12;
    p.f_cutoff = 900.0f;
    p.f_res = 0.35f;
    p.env[0].a = 0.001f;
    p.env[0].d = 1.2f;
    p.env[0].s = 0.0f;
    p.env[0].r = 0.4f;
    auto& fall = p.mseg[0];
    fall.stages = 1;
    fall.len = 0.35f;
    // A single stage that ends at zero needs a height to fall from, so start has to be 1. The
    // cutoff opens fully with the note and sinks back to 900 over 0.35 seconds, well before the
    // loudness, which takes 1.2 seconds to decay, has gone.
    fall.start = 1.0f;
    fall.level[0] = 0.0f;
    fall.curve[0] = -0.6f;
    p.matrix[0] = { kSrcMseg1, kDstCutoff, 0.7f };
    // The amount is negative, so pushing the wheel slows the envelope and the pluck stays bright
    // for longer.
    p.matrix[1] = { kSrcModWheel, kDstMsegSpeed1, -0.7f };
    p.dly_on = 1;
    p.dly_mode = 1;
    p.dly_div = 1; // 1/16
    p.dly_fb = 0.3f;
    p.dly_mix = 0.25f;
    p.master = 0.85f;
    return p;
}

// Two saws and a triangle, slightly apart in tuning, through a dark ladder filter. Both envelopes
// have no sustain, so the note dies even under a held key; the filter closes in 0.18 seconds
// against 0.5 for the level, which leaves a dull tail behind a bright attack. Harder playing
// starts with a higher cutoff.
Params offbeatPluckPatch() // 113 Offbeat Pluck
{
    Params p;
    p.osc[0].level = 0.6f;
    p.osc[1].wave = kWaveTriangle;
    p.osc[1].level = 0.5f;
    p.osc[1].cents = 6.0f;
    p.osc[2].level = 0.4f;
    p.osc[2].cents = -8.0f;
    p.f_type = ladder24;
    p.f_cutoff = 500.0f;
    p.f_res = 0.3f;
    p.f_env = 0.5f;
    p.env[0].a = 0.001f;
    p.env[0].d = 0.5f;
    p.env[0].s = 0.0f;
    p.env[0].r = 0.12f;
    p.env[1].a = 0.001f;
    p.env[1].d = 0.18f;
    p.env[1].s = 0.0f;
    p.matrix[0] = { kSrcVelocity, kDstCutoff, 0.35f };
    p.rev_on = 1;
    p.rev_type = 2; // Room
    p.rev_mix = 0.18f;
    // The highest output gain among the leads: a short note through a filter this dark comes out
    // quiet.
    p.master = 2.5f;
    return p;
}

// A sine two octaves up with a faint copy 12 cents sharp, whose pitch drops into place at the
// start of the note. On a 220 Hz key the two settle near 880 and 886 Hz, so the tail wavers about
// six times a second. The high-pass at 300 lies under both.
Params digitalDropletPatch() // 114 Digital Droplet
{
    Params p;
    p.osc[0].wave = kWaveSine;
    p.osc[0].level = 0.9f;
    p.osc[0].semi = 24;
    p.osc[1].wave = kWaveSine;
    p.osc[1].level = 0.15f;
    p.osc[1].semi = 24;
    p.osc[1].cents = 12.0f;
    p.f_type = hp12;
    p.f_cutoff = 300.0f;
    p.env[0].a = 0.001f;
    p.env[0].d = 0.35f;
    p.env[0].s = 0.0f;
    p.env[0].r = 0.2f;
    // This is the envelope the matrix knows as kSrcEnv1, used here for pitch alone. Its sustain
    // must stay at zero: any other value would leave a held note above its proper pitch.
    p.env[2].a = 0.001f;
    p.env[2].d = 0.05f;
    p.env[2].s = 0.0f;
    p.env[2].r = 0.05f;
    p.matrix[0] = { kSrcEnv1, kDstPitch, 0.6f }; // the drop: most of an octave in 50 ms
    p.dly_on = 1;
    p.dly_mode = 1;
    p.dly_div = 3; // 1/8T
    p.dly_fb = 0.45f;
    p.dly_mix = 0.35f;
    p.master = 1.2f;
    return p;
}

// Root, minor third and fifth under one finger.
Params minorStabPatch() // 115 Minor Stab
{
    Params p;
    p.osc[0].level = 0.5f;
    p.osc[1].level = 0.45f;
    // The third is fixed, so every key plays a minor chord: a C gives C, E flat and G, with a
    // pulse on the C above. Changing this 3 to a 4 would make the chord major.
    p.osc[1].semi = 3;
    p.osc[2].level = 0.45f;
    p.osc[2].semi = 7;
    p.osc[3].wave = kWaveSquare;
    p.osc[3].level = 0.25f;
    p.osc[3].semi = 12;
    p.f_cutoff = 600.0f;
    p.f_res = 0.3f;
    p.f_env = 0.55f;
    p.env[0].a = 0.001f;
    p.env[0].d = 0.38f;
    // With no sustain the stab is over in about 0.4 seconds, however long the key is held.
    p.env[0].s = 0.0f;
    p.env[0].r = 0.2f;
    p.env[1].a = 0.001f;
    p.env[1].s = 0.05f;
    p.matrix[0] = { kSrcModWheel, kDstCutoff, 0.55f };
    p.rev_on = 1;
    p.rev_type = 0;
    p.rev_mix = 0.2f;
    p.master = 1.15f;
    return p;
}

// A minor seventh under one finger, darkened, into a dotted echo that loses its
// highs and lows on every repeat.
Params dubChordPatch() // 116 Dub Chord
{
    Params p;
    p.osc[0].level = 0.45f;
    p.osc[1].level = 0.4f;
    p.osc[1].semi = 3;
    p.osc[2].level = 0.4f;
    p.osc[2].semi = 7;
    p.osc[3].level = 0.35f;
    // Ten semitones add the seventh: a C plays C, E flat, G and B flat. The levels step down
    // gently from the root, so the added notes colour the chord without hiding its bass.
    p.osc[3].semi = 10;
    p.f_type = ladder24;
    p.f_cutoff = 900.0f;
    p.f_res = 0.35f;
    p.f_env = 0.25f;
    p.env[0].a = 0.002f;
    p.env[0].d = 0.45f;
    p.env[0].s = 0.1f;
    p.env[0].r = 0.3f;
    p.env[1].a = 0.001f;
    p.env[1].d = 0.25f;
    p.env[1].s = 0.0f;
    // The wheel adds to the delay feedback set below, so the two have to be judged together:
    // raising dly_fb also raises how long the echoes last with the wheel at the top.
    p.matrix[0] = { kSrcModWheel, fxDst (kFxDelayFeedback), 0.55f };
    p.dly_on = 1;
    p.dly_fb = 0.55f;
    // These two limits shape the echoes and leave the dry chord alone. The signal passes them
    // again on each trip round the feedback, so later repeats grow thinner and duller than the
    // first.
    p.dly_locut = 350.0f;
    p.dly_hicut = 2200.0f;
    p.dly_mix = 0.38f;
    p.rev_on = 1;
    p.rev_size = 0.7f;
    p.rev_mix = 0.2f;
    p.master = 2.1f;
    return p;
}

// A saw, a second one 12 cents sharp and a pulse an octave below, driven into a resonant four-pole
// filter. The filter envelope falls faster and lower than the loudness, 0.15 against 0.25 at
// sustain, so each note snaps open and then growls. A lift around 800 brings the riff forward, and
// the wheel adds filter drive.
Params warehouseRiffPatch() // 117 Warehouse Riff
{
    Params p;
    p.osc[0].level = 0.7f;
    p.osc[1].wave = kWaveSquare;
    p.osc[1].level = 0.35f;
    p.osc[1].semi = -12;
    p.osc[1].pw = 0.35f;
    p.osc[2].level = 0.4f;
    p.osc[2].cents = 12.0f;
    p.f_type = cem24;
    p.f_cutoff = 900.0f;
    p.f_res = 0.45f;
    p.f_env = 0.45f;
    p.f_drive = 0.3f;
    p.env[0].a = 0.001f;
    p.env[0].d = 0.3f;
    p.env[0].s = 0.25f;
    p.env[0].r = 0.12f;
    p.env[1].a = 0.001f;
    p.env[1].d = 0.22f;
    p.env[1].s = 0.15f;
    p.matrix[0] = { kSrcModWheel, kDstDrive, 0.8f };
    p.eq_on = 1;
    p.eq_mid_freq = 800.0f;
    p.eq_mid_gain = 4.0f;
    p.master = 1.3f;
    return p;
}

// A square and a quieter saw an octave up, both swept in pitch by a slow triangle LFO. Unlike the
// vibrato patches, this one leaves the LFO depth at its default, so the siren wails with the wheel
// at rest; the wheel changes its speed and not its range.
Params raveSirenPatch() // 118 Rave Siren
{
    Params p;
    p.osc[0].wave = kWaveSquare;
    p.osc[0].level = 0.6f;
    p.osc[1].level = 0.35f;
    p.osc[1].semi = 12;
    p.osc[1].cents = 8.0f;
    p.f_type = lp12;
    p.f_cutoff = 4000.0f;
    p.f_res = 0.3f;
    p.env[0].a = 0.005f;
    p.env[0].s = 0.9f;
    p.lfo[0].shape = kLfoTriangle;
    p.lfo[0].rate = 0.7f;
    p.matrix[0] = { kSrcLfo1, kDstPitch, 0.6f }; // most of an octave up and down
    p.matrix[1] = { kSrcModWheel, kDstLfoRate1, 0.55f };
    p.ph_on = 1;
    p.ph_mix = 0.35f;
    p.rev_on = 1;
    p.master = 0.45f;
    return p;
}

// A hard gate at 1/16 on the level: a looping envelope that is open for half
// of each step and shut for the other half, with 5 ms edges so it does not
// click. The wheel doubles its rate.
Params pistonGridPatch() // 119 Piston Grid
{
    Params p;
    p.osc[0].wave = kWaveSquare;
    p.osc[0].level = 0.7f;
    p.osc[1].wave = kWaveSquare;
    p.osc[1].level = 0.4f;
    p.osc[1].semi = -12;
    p.osc[1].pw = 0.25f;
    p.f_type = lp12;
    p.f_cutoff = 3000.0f;
    p.env[0].a = 0.002f;
    p.env[0].s = 1.0f;
    p.env[0].r = 0.1f;
    auto& gate = p.mseg[0];
    gate.loop = 1;
    gate.sync = 9; // 1/16
    // The stages run open for 0.46 of the step, close in 0.04, stay shut for 0.46 and open in
    // 0.04. The four times add up to 1, so a change to one should be taken from another. At 120
    // beats a minute a sixteenth lasts 125 ms, which makes each 0.04 edge 5 ms.
    gate.level[0] = 0.0f;
    gate.level[1] = 1.0f;
    gate.level[2] = 1.0f;
    gate.level[3] = 0.0f;
    gate.time[0] = 0.46f;
    gate.time[1] = 0.04f;
    gate.time[2] = 0.46f;
    gate.time[3] = 0.04f;
    // The amount is negative, so the envelope works upside down: at level 0 the sound is untouched
    // and at level 1 it is silenced. That is why the list of levels starts at 0 for a step that
    // begins open.
    p.matrix[0] = { kSrcMseg1, kDstAmp, -1.0f };
    p.matrix[1] = { kSrcModWheel, kDstMsegSpeed1, 0.5774f }; // twice as fast
    p.dly_on = 1;
    p.dly_div = 7; // 1/4
    p.dly_mix = 0.2f;
    p.master = 0.4f;
    return p;
}

// A trance gate with soft edges: three slots of one triangle LFO on the level
// clip to a trapezoid. At full depth it is shut for a third of each 1/16 and
// open for a third, with ramps between; less depth makes it softer and shallower.
Params gateRunnerPatch() // 120 Gate Runner
{
    Params p;
    p.osc[0].level = 0.6f;
    p.osc[1].level = 0.3f;
    p.osc[1].semi = 12;
    p.uni_voices = 5;
    p.uni_detune = 20.0f;
    p.f_type = ota24;
    p.f_cutoff = 3500.0f;
    p.f_res = 0.2f;
    p.env[0].a = 0.002f;
    p.env[0].s = 1.0f;
    p.env[0].r = 0.2f;
    p.lfo[0].shape = kLfoTriangle;
    p.lfo[0].sync = 9;
    p.lfo[0].phase = 0.25f;
    // Depth starts halfway, so with the wheel down the gate is softer than the full shape; the
    // last matrix row adds depth and steepens it.
    p.lfo[0].depth = 0.5f;
    // These three equal rows are not duplicates to tidy away. Their amounts add up, so the
    // triangle arrives three times as tall as the level can follow, and the clipped tops and
    // bottoms make the open and shut parts. With one row fewer the ramps grow longer and the flat
    // parts shorter.
    p.matrix[0] = { kSrcLfo1, kDstAmp, 1.0f };
    p.matrix[1] = { kSrcLfo1, kDstAmp, 1.0f };
    p.matrix[2] = { kSrcLfo1, kDstAmp, 1.0f };
    p.matrix[3] = { kSrcModWheel, kDstLfoDepth1, 0.7f };
    p.chorus_on = 1;
    p.dly_on = 1;
    p.dly_mode = 1;
    p.dly_mix = 0.2f;
    p.master = 0.6f;
    return p;
}

// A tritone an octave up against the root makes the metal; a band-pass picks
// a resonant band out of it and drives it.
Params steelRiffPatch() // 121 Steel Riff
{
    Params p;
    p.osc[0].level = 0.6f;
    p.osc[1].wave = kWaveSquare;
    p.osc[1].level = 0.3f;
    // 18 semitones and 13 cents come to about 2.85 times the root, between its second and third
    // harmonics. The partials of the two oscillators therefore miss each other, which gives the
    // clang.
    p.osc[1].semi = 18;
    p.osc[1].cents = 13.0f;
    p.osc[2].level = 0.35f;
    p.osc[2].semi = -12;
    p.f_type = bandPass;
    p.f_cutoff = 1400.0f;
    p.f_res = 0.55f;
    p.f_env = 0.35f;
    p.f_drive = 0.7f;
    p.env[0].a = 0.001f;
    p.env[0].d = 0.35f;
    p.env[0].s = 0.5f;
    p.env[0].r = 0.12f;
    p.env[1].a = 0.001f;
    p.env[1].d = 0.25f;
    p.env[1].s = 0.15f;
    // The wheel narrows and sharpens the band by adding to f_res, so the resonance set above is
    // the lowest it reaches.
    p.matrix[0] = { kSrcModWheel, kDstResonance, 0.6f };
    p.dist_on = 1;
    p.dist_drive = 0.45f;
    p.dist_tone = 0.6f;
    p.dist_mix = 0.6f;
    p.master = 1.7f;
    return p;
}

Params detroitBrassPatch() // 122 Detroit Brass
{
    Params p;
    p.osc[0].level = 0.55f;
    p.osc[0].cents = -6.0f;
    p.osc[1].level = 0.55f;
    p.osc[1].cents = 6.0f;
    p.osc[2].wave = kWaveSquare;
    p.osc[2].level = 0.3f;
    p.osc[2].semi = -12;
    p.osc[2].pw = 0.4f;
    p.f_cutoff = 500.0f;
    p.f_env = 0.45f;
    p.env[0].a = 0.04f;
    p.env[0].d = 0.4f;
    p.env[0].s = 0.9f;
    p.env[1].a = 0.28f; // the swell
    p.env[1].d = 0.8f;
    p.env[1].s = 0.6f;
    p.env[1].r = 0.4f;
    p.matrix[0] = { kSrcModWheel, kDstCutoff, 0.5f };
    p.chorus_on = 1;
    p.chorus_mix = 0.3f;
    p.master = 0.55f;
    return p;
}

// A saw with a little pulse through a resonant ladder filter and then heavy distortion. The filter
// envelope drops quickly to a tenth of its height, so the squelch sits in the first 0.3 seconds,
// and the distortion brings out the resonant peak. The wheel adds resonance to a filter that
// already starts at 0.7, so both numbers set the extreme.
Params acidRazorPatch() // 123 Acid Razor
{
    Params p;
    p.osc[0].level = 0.85f;
    p.osc[1].wave = kWaveSquare;
    p.osc[1].level = 0.2f;
    p.osc[1].pw = 0.3f;
    p.f_type = ladder24;
    p.f_cutoff = 900.0f;
    p.f_key = 0.5f;
    p.f_res = 0.7f;
    p.f_env = 0.55f;
    p.f_stage_sat = 0.4f;
    p.env[0].a = 0.001f;
    p.env[0].s = 0.7f;
    p.env[0].r = 0.1f;
    p.env[1].a = 0.001f;
    p.env[1].d = 0.3f;
    p.env[1].s = 0.1f;
    p.matrix[0] = { kSrcModWheel, kDstResonance, 0.5f };
    p.voice_mode = factory::voice::mono;
    p.dist_on = 1;
    p.dist_drive = 0.55f;
    p.dist_tone = 0.75f;
    p.dist_mix = 0.7f;
    p.master = 0.7f;
    return p;
}

// The climb is a multi-stage envelope that rises for two seconds and holds
// at the top while the key is down.
Params squelchClimberPatch() // 124 Squelch Climber
{
    Params p;
    p.osc[0].level = 0.8f;
    p.osc[1].level = 0.3f;
    p.osc[1].semi = -12;
    p.f_type = diode18;
    p.f_cutoff = 350.0f;
    p.f_res = 0.7f;
    p.f_env = 0.3f;
    p.env[0].a = 0.002f;
    p.env[0].s = 0.85f;
    p.env[0].r = 0.15f;
    p.env[1].a = 0.001f;
    p.env[1].s = 0.2f;
    auto& climb = p.mseg[0];
    climb.stages = 1;
    // Stages are counted from one here, so 1 means hold after the first stage, at level[0]. The
    // cutoff then stays at the top for as long as the key is down.
    climb.sus = 1;
    climb.len = 2.0f;
    climb.level[0] = 1.0f;
    // This climb adds to the movement of env[1], which goes to the same cutoff through f_env. Each
    // note still has its own short squelch, riding on a floor that rises for two seconds.
    p.matrix[0] = { kSrcMseg1, kDstCutoff, 0.85f };
    p.matrix[1] = { kSrcMseg1, kDstAmp, 0.6f }; // the diode thins out as it opens
    p.matrix[2] = { kSrcModWheel, kDstMsegSpeed1, 0.6f };
    p.voice_mode = factory::voice::mono;
    p.dly_on = 1;
    p.dly_div = 4;
    p.dly_fb = 0.25f;
    p.dly_mix = 0.12f;
    p.master = 1.6f;
    return p;
}

// A saw and a pulse an octave up, three unison copies of each, through a resonant ladder filter.
// The width comes from the unison, the chorus and a ping-pong delay on dotted quarters, which last
// 750 ms at 120 beats a minute and so fall across the beat.
Params acidSkylinePatch() // 125 Acid Skyline
{
    Params p;
    p.osc[0].level = 0.6f;
    p.osc[1].wave = kWaveSquare;
    p.osc[1].level = 0.25f;
    p.osc[1].semi = 12;
    p.uni_voices = 3;
    p.uni_detune = 12.0f;
    p.uni_width = 1.0f;
    p.f_type = ladder24;
    p.f_cutoff = 600.0f;
    p.f_res = 0.68f;
    p.f_env = 0.4f;
    p.env[0].a = 0.003f;
    p.env[0].s = 0.85f;
    p.env[0].r = 0.3f;
    p.env[1].a = 0.001f;
    p.env[1].d = 0.45f;
    p.env[1].s = 0.3f;
    p.chorus_on = 1;
    p.chorus_mix = 0.4f;
    p.dly_on = 1;
    p.dly_mode = 1;
    p.dly_div = 8; // 1/4.
    p.dly_fb = 0.45f;
    p.dly_mix = 0.3f;
    p.master = 1.05f;
    return p;
}

// A saw and a pulse 10 cents flat into a screaming filter with high resonance. There are two
// places for dirt: the filter's own drive, which the wheel raises from 0.25, and the distortion
// effect, which stays fixed and is mixed half and half.
Params burntResonancePatch() // 126 Burnt Resonance
{
    Params p;
    p.osc[0].level = 0.7f;
    p.osc[1].wave = kWaveSquare;
    p.osc[1].level = 0.4f;
    p.osc[1].cents = -10.0f;
    p.osc[1].pw = 0.4f;
    p.f_type = scream12;
    p.f_cutoff = 1100.0f;
    p.f_res = 0.8f;
    p.f_env = 0.3f;
    p.f_drive = 0.25f;
    p.env[0].a = 0.002f;
    p.env[0].s = 0.85f;
    p.env[1].a = 0.001f;
    p.env[1].d = 0.5f;
    p.env[1].s = 0.3f;
    p.matrix[0] = { kSrcModWheel, kDstDrive, 0.85f };
    p.dist_on = 1;
    p.dist_drive = 0.5f;
    p.dist_tone = 0.45f;
    p.dist_mix = 0.5f;
    p.master = 0.63f;
    return p;
}

// A pulse and a quieter saw whose cutoff jumps to a new random value on each sixteenth. The depth
// starts at 0.45, so the steps are heard with the wheel down, and the wheel makes them larger. The
// delay runs in sixteenth triplets: at 120 beats a minute the steps are 125 ms apart and the
// echoes about 83, so the repeats fall between the jumps.
Params tweakerLeadPatch() // 127 Tweaker Lead
{
    Params p;
    p.osc[0].wave = kWaveSquare;
    p.osc[0].level = 0.7f;
    p.osc[0].pw = 0.3f;
    p.osc[1].level = 0.3f;
    p.osc[1].semi = 12;
    p.osc[1].cents = -9.0f;
    p.f_type = svf12;
    p.f_cutoff = 1200.0f;
    p.f_res = 0.6f;
    p.env[0].a = 0.001f;
    p.env[0].s = 0.6f;
    p.env[0].r = 0.1f;
    p.lfo[0].shape = kLfoSampleHold;
    p.lfo[0].sync = 9;
    p.lfo[0].depth = 0.45f;
    p.matrix[0] = { kSrcLfo1, kDstCutoff, 0.55f };
    p.matrix[1] = { kSrcModWheel, kDstLfoDepth1, 0.75f };
    p.dly_on = 1;
    p.dly_div = 0; // 1/16T
    p.dly_fb = 0.3f;
    p.dly_mix = 0.15f;
    p.master = 0.8f;
    return p;
}

// Two saws 8 cents either side of the note and a soft one an octave up, played legato with a
// glide. The vibrato needs the wheel, as its depth rests at zero, and the LFO's fade eases it in.
// The filter attack of 0.05 is slower than the level's 0.015, which softens the front of the note.
Params soaringSawPatch() // 128 Soaring Saw
{
    Params p;
    p.osc[0].level = 0.6f;
    p.osc[0].cents = -8.0f;
    p.osc[1].level = 0.6f;
    p.osc[1].cents = 8.0f;
    p.osc[2].level = 0.25f;
    p.osc[2].semi = 12;
    p.f_cutoff = 3500.0f;
    p.f_env = 0.2f;
    p.env[0].a = 0.015f;
    p.env[0].s = 0.95f;
    p.env[0].r = 0.5f;
    p.env[1].a = 0.05f;
    p.env[1].d = 1.0f;
    p.env[1].s = 0.6f;
    p.lfo[0].rate = 5.0f;
    p.lfo[0].depth = 0.0f;
    p.lfo[0].fade = 0.6f;
    p.matrix[0] = { kSrcLfo1, kDstPitch, 0.12f };
    p.matrix[1] = { kSrcModWheel, kDstLfoDepth1, 1.0f };
    p.voice_mode = factory::voice::legato;
    p.glide = 0.12f;
    p.slide_time = 0.12f;
    p.glide_slide = 0;
    p.dly_on = 1;
    p.dly_div = 7;
    p.dly_fb = 0.42f;
    p.dly_mix = 0.25f;
    p.rev_on = 1;
    p.rev_decay = 3.0f;
    p.rev_mix = 0.2f;
    p.master = 0.45f;
    return p;
}

// Almost a pure sine an octave up, with a trace of the next octave and a thread of noise for
// breath. The LFO depth starts at 0.3, so unlike soaringSawPatch the vibrato is there without the
// wheel, fading in, and the wheel deepens it.
Params skyWhistlePatch() // 129 Sky Whistle
{
    Params p;
    p.osc[0].wave = kWaveSine;
    p.osc[0].level = 0.9f;
    p.osc[0].semi = 12;
    p.osc[1].wave = kWaveSine;
    p.osc[1].level = 0.08f;
    p.osc[1].semi = 24;
    p.osc[2].wave = kWaveNoise;
    p.osc[2].level = 0.03f;
    p.f_type = lp12;
    p.f_cutoff = 6000.0f;
    p.env[0].a = 0.03f;
    p.env[0].s = 1.0f;
    p.lfo[0].rate = 5.6f;
    p.lfo[0].depth = 0.3f;
    p.lfo[0].fade = 0.35f;
    p.matrix[0] = { kSrcLfo1, kDstPitch, 0.15f };
    p.matrix[1] = { kSrcModWheel, kDstLfoDepth1, 0.8f };
    p.voice_mode = factory::voice::legato;
    p.glide = 0.05f;
    p.glide_slide = 0;
    p.rev_on = 1;
    p.rev_mix = 0.3f;
    p.master = 0.4f;
    return p;
}

// A triangle with a little saw over a sine an octave down, with the slowest glide of the leads at
// 0.35. The vibrato comes from the second LFO, so its source and its depth destination both carry
// + 1, and it stays silent until the wheel is moved.
Params silkPortamentoPatch() // 130 Silk Portamento
{
    Params p;
    p.osc[0].wave = kWaveTriangle;
    p.osc[0].level = 0.8f;
    p.osc[1].level = 0.2f;
    p.osc[1].cents = 5.0f;
    p.osc[2].wave = kWaveSine;
    p.osc[2].level = 0.3f;
    p.osc[2].semi = -12;
    p.f_type = lp12;
    p.f_cutoff = 1800.0f;
    p.f_res = 0.1f;
    p.env[0].a = 0.06f;
    p.env[0].s = 1.0f;
    p.env[0].r = 0.45f;
    p.lfo[1].shape = kLfoTriangle;
    p.lfo[1].rate = 4.8f;
    p.lfo[1].depth = 0.0f;
    p.lfo[1].fade = 0.8f;
    p.matrix[0] = { kSrcLfo1 + 1, kDstPitch, 0.12f };
    p.matrix[1] = { kSrcModWheel, kDstLfoDepth1 + 1, 1.0f };
    p.voice_mode = factory::voice::legato;
    p.glide = 0.35f;
    p.slide_time = 0.35f;
    p.glide_slide = 0;
    p.chorus_on = 1;
    p.chorus_mix = 0.3f;
    p.master = 0.42f;
    return p;
}

Params solarFlarePatch() // 131 Solar Flare
{
    Params p;
    p.osc[0].level = 0.6f;
    p.osc[1].wave = kWaveSquare;
    p.osc[1].level = 0.3f;
    p.osc[1].semi = 12;
    p.osc[1].pw = 0.2f;
    p.osc[2].level = 0.15f;
    p.osc[2].semi = 19;
    p.uni_voices = 2;
    p.uni_detune = 10.0f;
    p.f_type = ota24;
    p.f_cutoff = 1500.0f;
    p.f_res = 0.35f;
    p.f_env = 0.55f;
    p.env[0].a = 0.001f;
    p.env[0].d = 0.5f;
    p.env[0].r = 0.6f;
    p.env[1].a = 0.001f;
    p.env[1].d = 0.6f;
    p.env[1].s = 0.35f;
    p.rev_on = 1;
    p.rev_type = 3; // Massive
    p.rev_size = 0.85f;
    p.rev_decay = 6.0f;
    p.rev_mix = 0.3f;
    p.master = 1.0f;
    return p;
}

// A triangle and a sine an octave up with noise for the breath. Half key tracking raises the
// cutoff for higher notes, so they do not turn dull under the 2200 low-pass. The noise has its own
// oscillator, which lets the wheel add air and leave the tone's level alone.
Params breathHorizonPatch() // 132 Breath Horizon
{
    Params p;
    p.osc[0].wave = kWaveTriangle;
    p.osc[0].level = 0.7f;
    p.osc[1].wave = kWaveSine;
    p.osc[1].level = 0.25f;
    p.osc[1].semi = 12;
    p.osc[2].wave = kWaveNoise;
    p.osc[2].level = 0.12f;
    p.f_type = lp12;
    p.f_cutoff = 2200.0f;
    p.f_res = 0.25f;
    p.f_key = 0.5f;
    p.env[0].a = 0.15f;
    p.env[0].s = 0.9f;
    p.env[0].r = 0.5f;
    p.matrix[0] = { kSrcModWheel, kDstOscLevel1 + 2, 0.5f }; // more of the noise
    p.rev_on = 1;
    p.rev_decay = 3.5f;
    p.rev_mix = 0.3f;
    p.master = 0.6f;
    return p;
}

} // namespace vorn
