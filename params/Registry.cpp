/*
 * Turns the fields of a patch record into a fixed sequence of visitor calls, each carrying an id,
 * a display name, limits or a choice list, and the address of the live field. visitAll drives the
 * sequence and passes the numbered MSEG stages on to visitMsegStages, once for the lower eight and
 * once for the upper eight. Nothing is remembered between calls: a parameter's host index is
 * simply its place in the sequence, so the order of the statements matters as much as their
 * contents. Whether a field is read or written is up to the visitor.
 */
#include "Registry.h"

#include "ChoiceLists.h"

namespace vornparams {

namespace {

// Numbers go into ids without padding, so stage 10 of MSEG 1 is "m1_l10". Any other formatting
// here would rename every numbered parameter.
std::string num (int n) { return std::to_string (n); }

} // namespace

// The array index counts from 0 while ids and names count from 1: number 2 with from 8 starts at
// "m2_l9", bound to level[8]. `number` only builds the texts, so the caller must pass the record
// that belongs to it. The range is not checked and must stay within 0 to kMsegStages, since it
// indexes the arrays directly. An empty range makes no calls.
void visitMsegStages (vorn::MsegParams& mseg, int number, int from, int to, ParamVisitor& v)
{
    const std::string idBase = "m" + num (number) + "_";
    const std::string nameBase = "MSEG " + num (number) + " Stage ";

    for (int i = from; i < to; ++i)
    {
        const std::string stage = num (i + 1);
        // Level, time and curve alternate stage by stage, so a stage takes three neighbouring host
        // indices. Three separate loops would make the same calls in a different order and move
        // the indices.
        v.flt (idBase + "l" + stage, nameBase + stage + " Level", 0.0f, 1.0f, 0.0f, Unit::percent, &mseg.level[i]);
        v.flt (idBase + "t" + stage, nameBase + stage + " Time", 0.02f, 1.0f, 0.0f, Unit::plain, &mseg.time[i]);
        v.flt (idBase + "c" + stage, nameBase + stage + " Curve", -1.0f, 1.0f, 0.0f, Unit::plain, &mseg.curve[i]);
    }
}

// Pointers handed to the visitor lead into `p`, so a visitor that keeps them needs the record to
// outlive it. The id and name strings are mostly temporaries that end with the call and must be
// copied to be kept. Building them can allocate, which makes the walk unsuitable for the audio
// callback. No default is passed; the initial values stand in the record's own declaration. The
// runtime tail (tempo, pitch_bend, mod_wheel, pressure, cc74) is left out because it is not a
// parameter.
void visitAll (vorn::Params& p, ParamVisitor& v)
{
    // Oscillators (pans come later: they were added after the first release).
    for (int n = 1; n <= vorn::kNumOscs; ++n)
    {
        auto& o = p.osc[n - 1];
        const std::string id = "o" + num (n);
        const std::string name = "Osc " + num (n) + " ";
        // Each oscillator makes five calls here, so "o1_wave" has host index 0, "o2_wave" 5, and
        // the block ends at index 39. A sixth call inside this loop would shift everything behind
        // it.
        v.choice (id + "_wave", name + "Wave", waveNames(), &o.wave);
        v.flt (id + "_level", name + "Level", 0.0f, 1.0f, 0.0f, Unit::percent, &o.level);
        v.integer (id + "_semi", name + "Semitones", -24, 24, &o.semi);
        v.flt (id + "_cents", name + "Fine", -100.0f, 100.0f, 0.0f, Unit::cents, &o.cents);
        v.flt (id + "_pw", name + "Pulse Width", 0.05f, 0.95f, 0.0f, Unit::percent, &o.pw);
    }

    v.choice ("sub_wave", "Sub Wave", waveNames(), &p.sub_wave);
    v.flt ("sub_level", "Sub Level", 0.0f, 1.0f, 0.0f, Unit::percent, &p.sub_level);
    v.integer ("sub_oct", "Sub Octaves Down", 0, 3, &p.sub_oct);
    v.flt ("sub_direct", "Sub Bypasses Filter", 0.0f, 1.0f, 0.0f, Unit::percent, &p.sub_direct);
    v.choice ("f_type", "Filter Type", filterNames(), &p.f_type);
    // Skew -1 selects the cutoff range instead of a power curve. Its ends, 20 and 20000, are also
    // fixed in the breakpoint tables of Units.cpp, so a change of limits has to be made in both
    // places.
    v.flt ("f_cutoff", "Cutoff", 20.0f, 20000.0f, -1.0f, Unit::hz, &p.f_cutoff);
    v.flt ("f_res", "Resonance", 0.0f, 1.0f, 0.0f, Unit::percent, &p.f_res);
    v.flt ("f_env", "Filter Env Amount", -1.0f, 1.0f, 0.0f, Unit::percent, &p.f_env);
    v.flt ("f_drive", "Drive", 0.0f, 1.0f, 0.0f, Unit::percent, &p.f_drive);
    v.flt ("f_key", "Filter Key Track", 0.0f, 1.0f, 0.0f, Unit::percent, &p.f_key);
    v.flt ("drift", "Analogue Drift", 0.0f, 1.0f, 0.0f, Unit::percent, &p.drift);
    v.flt ("spread", "Stereo Spread", 0.0f, 1.0f, 0.0f, Unit::percent, &p.spread);
    // The range goes beyond unity: the top value 3.0 reads as "300 %", and the record's initial
    // 0.5 as "50 %".
    v.flt ("master", "Master", 0.0f, 3.0f, 0.0f, Unit::percent, &p.master);
    v.integer ("bend", "Pitch Bend Range", 0, 24, &p.bend);

    // These prefixes follow the order of Params::env: amplitude, filter, envelope 1, envelope 2.
    // Both arrays are sized by kNumEnvs, so raising that constant without adding texts would leave
    // null pointers, from which a std::string must not be built.
    static const char* const envIds[vorn::kNumEnvs] = { "ae", "fe", "e1", "e2" };
    static const char* const envNames[vorn::kNumEnvs] = { "Amp", "Filter", "Env 1", "Env 2" };
    for (int e = 0; e < vorn::kNumEnvs; ++e)
    {
        auto& env = p.env[e];
        const std::string id = envIds[e];
        const std::string name = envNames[e];
        // Times start at 0.001 and never reach zero inside the host range. The skew of 0.35 bends
        // the travel of the control only; the field itself holds plain seconds.
        v.flt (id + "_a", name + " Attack", 0.001f, 10.0f, 0.35f, Unit::seconds, &env.a);
        v.flt (id + "_d", name + " Decay", 0.001f, 10.0f, 0.35f, Unit::seconds, &env.d);
        v.flt (id + "_s", name + " Sustain", 0.0f, 1.0f, 0.0f, Unit::percent, &env.s);
        v.flt (id + "_r", name + " Release", 0.001f, 10.0f, 0.35f, Unit::seconds, &env.r);
    }

    for (int n = 1; n <= vorn::kNumLfos; ++n)
    {
        auto& l = p.lfo[n - 1];
        const std::string id = "l" + num (n);
        const std::string name = "LFO " + num (n) + " ";
        v.choice (id + "_shape", name + "Shape", shapeNames(), &l.shape);
        v.flt (id + "_rate", name + "Rate", 0.05f, 30.0f, 0.4f, Unit::hz, &l.rate);
        // Rate and sync are separate parameters, and both are always declared. Nothing is hidden
        // or skipped according to another field's value, so the number of calls is the same for
        // every patch.
        v.choice (id + "_sync", name + "Sync", syncNames(), &l.sync);
        v.flt (id + "_depth", name + "Depth", 0.0f, 1.0f, 0.0f, Unit::percent, &l.depth);
        v.flt (id + "_fade", name + "Fade In", 0.0f, 10.0f, 0.4f, Unit::seconds, &l.fade);
        v.flt (id + "_phase", name + "Start Phase", 0.0f, 1.0f, 0.0f, Unit::percent, &l.phase);
        v.choice (id + "_start", name + "Start", startNames(), &l.start);
        v.choice (id + "_uni", name + "Unipolar", offOn(), &l.uni);
    }

    for (int n = 1; n <= vorn::kNumMsegs; ++n)
    {
        auto& m = p.mseg[n - 1];
        const std::string id = "m" + num (n) + "_";
        const std::string name = "MSEG " + num (n) + " ";
        // The literal 16 here and in the sustain range repeats kMsegStages, and the two stage
        // passes below cover exactly that many. A different stage count has to be carried through
        // all of these.
        v.integer (id + "stages", name + "Stages", 1, 16, &m.stages);
        v.integer (id + "sus", name + "Sustain Stage", 0, 16, &m.sus);
        v.choice (id + "loop", name + "Loop", offOn(), &m.loop);
        v.flt (id + "len", name + "Length", 0.02f, 20.0f, 0.4f, Unit::seconds, &m.len);
        v.choice (id + "sync", name + "Sync", syncNames(), &m.sync);
        v.choice (id + "bi", name + "Bipolar", offOn(), &m.bi);
        v.flt (id + "start", name + "Start Level", 0.0f, 1.0f, 0.0f, Unit::percent, &m.start);
        // Only stages 1 to 8 are visited here. Stages 9 to 16 follow after the modulation matrix,
        // so "m1_c8" is directly followed by "m2_stages", not by "m1_l9". Joining the two passes
        // would renumber the matrix and everything behind it.
        visitMsegStages (m, n, 0, 8, v);
    }

    for (int n = 1; n <= vorn::kNumSlots; ++n)
    {
        auto& s = p.matrix[n - 1];
        const std::string id = "x" + num (n);
        const std::string name = "Mod " + num (n) + " ";
        // Source and destination are stored as positions in their lists, not as texts. Inserting
        // an entry in the middle of such a list would change what the stored numbers of existing
        // patches select.
        v.choice (id + "_src", name + "Source", srcNames(), &s.src);
        v.choice (id + "_dst", name + "Destination", dstNames(), &s.dst);
        v.flt (id + "_amt", name + "Amount", -1.0f, 1.0f, 0.0f, Unit::percent, &s.amt);
    }

    // Second pass over the same four records, under the same "m1_" to "m4_" prefixes. Its ids stay
    // distinct because it adds only grid, free and the upper stages.
    for (int n = 1; n <= vorn::kNumMsegs; ++n)
    {
        auto& m = p.mseg[n - 1];
        const std::string id = "m" + num (n) + "_";
        const std::string name = "MSEG " + num (n) + " ";
        v.choice (id + "grid", name + "Grid", gridNames(), &m.grid);
        // 131071 is 2^17 - 1, all seventeen flags set: one for each of the sixteen stage ends and
        // one for the start point. Freeing stage ends 1 and 3 and the start point gives 1 + 4 +
        // 65536 = 65541. The value is a bit mask, so a step up or down by one has no musical
        // meaning.
        v.integer (id + "free", name + "Free Nodes", 0, 131071, &m.free);
        visitMsegStages (m, n, 8, 16, v);
    }

    // From here on parameters of one section may lie far apart: this call belongs to the filter,
    // whose other calls come near the start and at the very end. Tidying them into groups would
    // change host indices.
    v.flt ("f_mode", "Filter Mode", 0.0f, 1.0f, 0.0f, Unit::percent, &p.f_mode);
    v.choice ("f_bp", "Filter Band Pass", offOn(), &p.f_bp);
    v.choice ("voice_mode", "Voice Mode", voiceModeNames(), &p.voice_mode);
    v.flt ("glide", "Glide Time", 0.0f, 2.0f, 0.4f, Unit::seconds, &p.glide);
    v.choice ("glide_slide", "Glide Only On Slides", offOn(), &p.glide_slide);
    v.integer ("uni_voices", "Unison Voices", 1, 8, &p.uni_voices);
    v.flt ("uni_detune", "Unison Detune", 0.0f, 50.0f, 0.5f, Unit::cents, &p.uni_detune);
    v.flt ("uni_width", "Unison Width", 0.0f, 1.0f, 0.0f, Unit::percent, &p.uni_width);
    v.choice ("pump_on", "Pump", offOn(), &p.pump_on);
    v.choice ("pump_rate", "Pump Rate", pumpRateNames(), &p.pump_rate);
    v.flt ("pump_depth", "Pump Depth", 0.0f, 1.0f, 0.0f, Unit::percent, &p.pump_depth);
    v.flt ("pump_release", "Pump Release", 0.05f, 1.0f, 0.0f, Unit::percent, &p.pump_release);

    // The id continues the oscillator's prefix ("o1_pan"), although its index is far from
    // "o1_wave". Code that looks for all parameters of an oscillator has to go by id, not by
    // neighbouring indices.
    for (int n = 1; n <= vorn::kNumOscs; ++n)
        v.flt ("o" + num (n) + "_pan", "Osc " + num (n) + " Pan", -1.0f, 1.0f, 0.0f, Unit::pan, &p.osc[n - 1].pan);

    v.flt ("sub_pan", "Sub Pan", -1.0f, 1.0f, 0.0f, Unit::pan, &p.sub_pan);
    v.flt ("vel_amount", "Velocity To Volume", 0.0f, 1.0f, 0.0f, Unit::percent, &p.vel_amount);
    v.choice ("bass_mono", "Bass Mono", offOn(), &p.bass_mono);
    v.flt ("bass_mono_freq", "Bass Mono Below", 20.0f, 500.0f, 0.5f, Unit::hz, &p.bass_mono_freq);
    v.flt ("acc_amount", "Accent", 0.0f, 1.0f, 0.0f, Unit::percent, &p.acc_amount);
    v.integer ("acc_vel", "Accent Velocity", 1, 127, &p.acc_vel);
    v.choice ("dist_on", "Distortion", offOn(), &p.dist_on);
    v.flt ("dist_drive", "Distortion Drive", 0.0f, 1.0f, 0.0f, Unit::percent, &p.dist_drive);
    v.flt ("dist_tone", "Distortion Tone", 0.0f, 1.0f, 0.0f, Unit::percent, &p.dist_tone);
    v.flt ("dist_mix", "Distortion Mix", 0.0f, 1.0f, 0.0f, Unit::percent, &p.dist_mix);
    v.choice ("seq_on", "Sequencer", offOn(), &p.seq_on);
    // The upper limit is a literal and does not follow kSeqSteps, unlike the step loops below; the
    // two have to be kept in agreement by hand.
    v.integer ("seq_len", "Sequencer Length", 1, 16, &p.seq_len);
    v.choice ("seq_rate", "Sequencer Rate", seqRateNames(), &p.seq_rate);
    v.flt ("seq_swing", "Sequencer Swing", 0.0f, 1.0f, 0.0f, Unit::percent, &p.seq_swing);
    v.flt ("seq_gate", "Sequencer Gate", 0.1f, 1.0f, 0.0f, Unit::percent, &p.seq_gate);
    v.choice ("seq_root", "Sequencer Root", keyNames(), &p.seq_root);
    v.choice ("seq_scale", "Sequencer Scale", seqScaleNames(), &p.seq_scale);

    // Each step makes five calls in a row, all of them choices, even the on/off ones. The sixth
    // field, mod, has a loop of its own afterwards, so the steps are not complete until both loops
    // have run.
    for (int n = 1; n <= vorn::kSeqSteps; ++n)
    {
        auto& s = p.steps[n - 1];
        const std::string id = "s" + num (n) + "_";
        const std::string name = "Step " + num (n) + " ";
        v.choice (id + "note", name + "Note", seqNoteNames(), &s.note);
        v.choice (id + "oct", name + "Octave", seqOctaveNames(), &s.oct);
        v.choice (id + "gate", name + "Gate", seqGateNames(), &s.gate);
        v.choice (id + "acc", name + "Accent", offOn(), &s.acc);
        v.choice (id + "slide", name + "Slide", offOn(), &s.slide);
    }

    // The modulation amount is a whole number from -100 to 100, unlike the matrix amounts, which
    // are floats from -1 to 1. Code that combines the two has to rescale.
    for (int n = 1; n <= vorn::kSeqSteps; ++n)
        v.integer ("s" + num (n) + "_mod", "Step " + num (n) + " Mod", -100, 100, &p.steps[n - 1].mod);

    v.flt ("slide_time", "Slide Time", 0.0f, 2.0f, 0.4f, Unit::seconds, &p.slide_time);
    v.choice ("seq_chrom", "Sequencer Chromatic Transpose", offOn(), &p.seq_chrom);
    v.flt ("seq_density", "Sequencer Density", 0.0f, 1.0f, 0.0f, Unit::percent, &p.seq_density);
    v.choice ("seq_keys", "Sequencer Key Mode", seqKeyModeNames(), &p.seq_keys);
    v.choice ("chorus_1", "Chorus I", offOn(), &p.chorus_1);
    v.choice ("chorus_2", "Chorus II", offOn(), &p.chorus_2);
    v.flt ("chorus_mix", "Chorus Mix", 0.0f, 1.0f, 0.0f, Unit::percent, &p.chorus_mix);
    v.flt ("chorus_width", "Chorus Width", 0.0f, 1.0f, 0.0f, Unit::percent, &p.chorus_width);
    v.choice ("ph_on", "Phaser", offOn(), &p.ph_on);
    v.choice ("ph_stages", "Phaser Stages", phaserStageNames(), &p.ph_stages);
    v.flt ("ph_rate", "Phaser Rate", 0.02f, 10.0f, 0.4f, Unit::hz, &p.ph_rate);
    v.choice ("ph_sync", "Phaser Sync", syncNames(), &p.ph_sync);
    v.flt ("ph_depth", "Phaser Depth", 0.0f, 1.0f, 0.0f, Unit::percent, &p.ph_depth);
    v.flt ("ph_fb", "Phaser Feedback", -1.0f, 1.0f, 0.0f, Unit::percent, &p.ph_fb);
    v.flt ("ph_mix", "Phaser Mix", 0.0f, 1.0f, 0.0f, Unit::percent, &p.ph_mix);
    v.choice ("dly_on", "Delay", offOn(), &p.dly_on);
    v.choice ("dly_mode", "Delay Mode", delayModeNames(), &p.dly_mode);
    v.choice ("dly_sync", "Delay Sync", offOn(), &p.dly_sync);
    v.choice ("dly_div", "Delay Division", delayDivNames(), &p.dly_div);
    v.flt ("dly_time", "Delay Time", 0.01f, 2.0f, 0.4f, Unit::seconds, &p.dly_time);
    // The range ends at 0.95, so the host cannot set full feedback here, whereas the phaser's
    // feedback runs from -1 to 1.
    v.flt ("dly_fb", "Delay Feedback", 0.0f, 0.95f, 0.0f, Unit::percent, &p.dly_fb);
    v.flt ("dly_locut", "Delay Low Cut", 20.0f, 2000.0f, 0.3f, Unit::hz, &p.dly_locut);
    v.flt ("dly_hicut", "Delay High Cut", 1000.0f, 20000.0f, 0.4f, Unit::hz, &p.dly_hicut);
    v.flt ("dly_duck", "Delay Ducking", 0.0f, 1.0f, 0.0f, Unit::percent, &p.dly_duck);
    v.flt ("dly_mix", "Delay Mix", 0.0f, 1.0f, 0.0f, Unit::percent, &p.dly_mix);
    v.choice ("rev_on", "Reverb", offOn(), &p.rev_on);
    v.choice ("rev_type", "Reverb Type", reverbTypeNames(), &p.rev_type);
    v.flt ("rev_size", "Reverb Size", 0.0f, 1.0f, 0.0f, Unit::percent, &p.rev_size);
    v.flt ("rev_decay", "Reverb Decay", 0.2f, 60.0f, 0.3f, Unit::seconds, &p.rev_decay);
    v.flt ("rev_pre", "Reverb Pre-delay", 0.0f, 0.25f, 0.5f, Unit::seconds, &p.rev_pre);
    v.flt ("rev_damp", "Reverb Damping", 0.0f, 1.0f, 0.0f, Unit::percent, &p.rev_damp);
    v.flt ("rev_locut", "Reverb Low Cut", 20.0f, 1000.0f, 0.3f, Unit::hz, &p.rev_locut);
    v.flt ("rev_warp", "Reverb Warp", 0.0f, 1.0f, 0.0f, Unit::percent, &p.rev_warp);
    v.flt ("rev_mix", "Reverb Mix", 0.0f, 1.0f, 0.0f, Unit::percent, &p.rev_mix);
    v.choice ("eq_on", "EQ", offOn(), &p.eq_on);
    v.flt ("eq_lo_freq", "EQ Low Freq", 20.0f, 500.0f, 0.4f, Unit::hz, &p.eq_lo_freq);
    v.flt ("eq_lo_gain", "EQ Low Gain", -18.0f, 18.0f, 0.0f, Unit::db, &p.eq_lo_gain);
    v.flt ("eq_mid_freq", "EQ Mid Freq", 100.0f, 10000.0f, 0.3f, Unit::hz, &p.eq_mid_freq);
    v.flt ("eq_mid_gain", "EQ Mid Gain", -18.0f, 18.0f, 0.0f, Unit::db, &p.eq_mid_gain);
    v.flt ("eq_mid_q", "EQ Mid Q", 0.3f, 6.0f, 0.4f, Unit::plain, &p.eq_mid_q);
    v.flt ("eq_hi_freq", "EQ High Freq", 1000.0f, 16000.0f, 0.4f, Unit::hz, &p.eq_hi_freq);
    v.flt ("eq_hi_gain", "EQ High Gain", -18.0f, 18.0f, 0.0f, Unit::db, &p.eq_hi_gain);
    v.flt ("eq_mix", "EQ Mix", 0.0f, 1.0f, 0.0f, Unit::percent, &p.eq_mix);
    v.choice ("comp_on", "Compressor", offOn(), &p.comp_on);
    v.flt ("comp_thresh", "Comp Threshold", -48.0f, 0.0f, 0.0f, Unit::db, &p.comp_thresh);
    v.flt ("comp_ratio", "Comp Ratio", 1.0f, 20.0f, 0.4f, Unit::ratio, &p.comp_ratio);
    // The lower limit of 0.0005 reads as "0.5 ms", because the seconds format keeps one decimal
    // for values below 9.5 ms.
    v.flt ("comp_attack", "Comp Attack", 0.0005f, 0.1f, 0.4f, Unit::seconds, &p.comp_attack);
    v.flt ("comp_release", "Comp Release", 0.01f, 1.0f, 0.4f, Unit::seconds, &p.comp_release);
    v.flt ("comp_makeup", "Comp Makeup", 0.0f, 24.0f, 0.0f, Unit::db, &p.comp_makeup);
    v.flt ("comp_mix", "Comp Mix", 0.0f, 1.0f, 0.0f, Unit::percent, &p.comp_mix);
    v.flt ("fx_lowcut", "FX Low Cut", 20.0f, 1000.0f, 0.3f, Unit::hz, &p.fx_lowcut);
    v.flt ("ph_stereo", "Phaser Stereo", 0.0f, 1.0f, 0.0f, Unit::percent, &p.ph_stereo);
    // chorus_on stands first among the chorus fields of the record but is visited after all the
    // others. The layout of Params therefore says nothing about host order; only this sequence
    // does.
    v.choice ("chorus_on", "Chorus", offOn(), &p.chorus_on);
    v.choice ("pump_src", "Pump Source", pumpSourceNames(), &p.pump_src);
    v.flt ("pump_attack", "Pump Attack", 0.001f, 0.05f, 0.4f, Unit::seconds, &p.pump_attack);
    v.flt ("pump_curve", "Pump Curve", -1.0f, 1.0f, 0.0f, Unit::percent, &p.pump_curve);
    v.choice ("pump_bass", "Pump Bass Only", offOn(), &p.pump_bass);
    v.flt ("pump_xover", "Pump Bass Below", 40.0f, 400.0f, 0.4f, Unit::hz, &p.pump_xover);
    v.choice ("key_root", "Key", keyNames(), &p.key_root);
    v.choice ("key_scale", "Key Scale", seqScaleNames(), &p.key_scale);
    v.choice ("sub_root", "Sub Follows Root", offOn(), &p.sub_root);
    // The Duck times and threshold use fields of their own, apart from pump_attack and
    // pump_release, and have other limits.
    v.flt ("pump_sc_attack", "Duck Attack", 0.0001f, 0.02f, 0.35f, Unit::seconds, &p.pump_sc_attack);
    v.flt ("pump_sc_release", "Duck Release", 0.02f, 0.5f, 0.4f, Unit::seconds, &p.pump_sc_release);
    v.flt ("pump_thresh", "Duck Threshold", -60.0f, 0.0f, 0.0f, Unit::db, &p.pump_thresh);
    v.flt ("f_bass_comp", "Ladder Bass Comp", 0.0f, 1.0f, 0.0f, Unit::percent, &p.f_bass_comp);
    v.flt ("f_input", "Ladder Input", -12.0f, 18.0f, 0.0f, Unit::db, &p.f_input);
    v.flt ("f_stage_sat", "Ladder Stage Sat", 0.0f, 1.0f, 0.0f, Unit::percent, &p.f_stage_sat);
    v.choice ("f_slope", "Ladder Slope", ladderSlopeNames(), &p.f_slope);
    v.choice ("f_hq", "Ladder Quality", ladderHqNames(), &p.f_hq);
    // finePercent keeps two decimals, which this narrow range needs: 0.0005 reads as "0.05 %",
    // where percent would round it to "0 %". This is the last call, number 581, matching
    // kNumParams. A further parameter goes after it and also needs a record field ahead of the
    // runtime tail and higher values for both count constants.
    v.flt ("f_drift", "Ladder Filter Drift", 0.0f, 0.02f, 0.0f, Unit::finePercent, &p.f_drift);
}

} // namespace vornparams
