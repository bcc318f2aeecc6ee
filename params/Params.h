#pragma once

#include "../sequencer/SeqRecords.h"

// The whole patch as one flat record of four-byte fields: float for continuous
// values, int for choices and integers. Copying it is a plain copy, so the audio
// thread can take a consistent snapshot without allocating. Field names are the
// host parameter ids; members of repeated blocks carry the id's field word.

namespace vorn {

struct OscParams
{
    int wave = 1; // index into waveNames (Saw)
    float level = 0.0f;
    int semi = 0;
    float cents = 0.0f;
    float pw = 0.5f;
    float pan = 0.0f;
};

struct AdsrParams
{
    float a = 0.01f;
    float d = 0.2f;
    float s = 0.8f;
    float r = 0.3f;
};

struct LfoParams
{
    int shape = 0;
    float rate = 4.0f;
    int sync = 0;
    float depth = 1.0f;
    float fade = 0.0f;
    float phase = 0.0f;
    int start = 0;
    int uni = 0;
};

constexpr int kMsegStages = 16;

struct MsegParams
{
    int stages = 4;
    int sus = 0;
    int loop = 0;
    float len = 1.0f;
    int sync = 0;
    int bi = 0;
    float start = 0.0f;
    int grid = 4; // editor snapping only
    int free = 0; // editor snapping only: bits 0..15 stage ends, bit 16 the start point
    float level[kMsegStages] = { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
                                 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
    float time[kMsegStages] = { 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f,
                                0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f };
    float curve[kMsegStages] = {};
};

struct ModSlot
{
    int src = 0;
    int dst = 0;
    float amt = 0.0f;
};

constexpr int kNumOscs = 8;
constexpr int kNumEnvs = 4; // amplitude, filter, envelope 1, envelope 2
constexpr int kNumLfos = 4;
constexpr int kNumMsegs = 4;
constexpr int kNumSlots = 16;

struct Params
{
    // oscillators
    OscParams osc[kNumOscs];

    // sub oscillator
    int sub_wave = 0;
    float sub_level = 0.0f;
    int sub_oct = 1;
    float sub_direct = 0.5f;
    float sub_pan = 0.0f;

    // filter
    int f_type = 1;
    float f_cutoff = 8000.0f;
    float f_res = 0.2f;
    float f_env = 0.0f;
    float f_drive = 0.0f;
    float f_key = 0.0f;
    float f_mode = 0.0f;
    int f_bp = 0;

    float drift = 0.0f;

    AdsrParams env[kNumEnvs];
    LfoParams lfo[kNumLfos];
    MsegParams mseg[kNumMsegs];
    ModSlot matrix[kNumSlots];

    // voice and global
    float spread = 0.0f;
    float master = 0.5f;
    float vel_amount = 1.0f;
    int bass_mono = 0;
    float bass_mono_freq = 120.0f;
    int bend = 2;
    int voice_mode = 0;
    float glide = 0.06f;
    float slide_time = 0.06f;
    int glide_slide = 1;
    float acc_amount = 0.0f;
    int acc_vel = 110;
    int dist_on = 0;
    float dist_drive = 0.0f;
    float dist_tone = 0.0f;
    float dist_mix = 0.0f;
    int uni_voices = 1;
    float uni_detune = 15.0f;
    float uni_width = 0.8f;

    // effects
    int chorus_on = 0;
    int chorus_1 = 1;
    int chorus_2 = 0;
    float chorus_mix = 0.5f;
    float chorus_width = 1.0f;
    int ph_on = 0;
    int ph_stages = 0;
    int ph_sync = 0;
    float ph_rate = 0.4f;
    float ph_depth = 0.7f;
    float ph_fb = 0.3f;
    float ph_mix = 0.5f;
    float ph_stereo = 0.35f;
    int dly_on = 0;
    int dly_mode = 0;
    int dly_sync = 1;
    int dly_div = 5;
    float dly_time = 0.35f;
    float dly_fb = 0.35f;
    float dly_locut = 150.0f;
    float dly_hicut = 6000.0f;
    float dly_duck = 0.0f;
    float dly_mix = 0.25f;
    int rev_on = 0;
    int rev_type = 1;
    float rev_size = 0.5f;
    float rev_decay = 2.5f;
    float rev_pre = 0.02f;
    float rev_damp = 0.4f;
    float rev_locut = 150.0f;
    float rev_warp = 0.3f;
    float rev_mix = 0.25f;
    int eq_on = 0;
    float eq_lo_freq = 100.0f;
    float eq_lo_gain = 0.0f;
    float eq_mid_freq = 1000.0f;
    float eq_mid_gain = 0.0f;
    float eq_mid_q = 0.7f;
    float eq_hi_freq = 6000.0f;
    float eq_hi_gain = 0.0f;
    float eq_mix = 1.0f;
    int comp_on = 0;
    float comp_thresh = -12.0f;
    float comp_ratio = 3.0f;
    float comp_attack = 0.01f;
    float comp_release = 0.15f;
    float comp_makeup = 0.0f;
    float comp_mix = 1.0f;
    float fx_lowcut = 120.0f;

    // Duck & Pump
    int pump_on = 0;
    int pump_rate = 0;
    float pump_depth = 0.6f;
    float pump_release = 0.6f;
    int pump_src = 0;
    float pump_attack = 0.002f;
    float pump_curve = 0.0f;
    int pump_bass = 0;
    float pump_xover = 150.0f;
    float pump_sc_attack = 0.002f;
    float pump_sc_release = 0.15f;
    float pump_thresh = -24.0f;

    // ladder options
    float f_bass_comp = 0.0f;
    float f_input = 0.0f;
    float f_stage_sat = 0.0f;
    int f_slope = 2;
    int f_hq = 0;
    float f_drift = 0.0f;

    // key
    int key_root = 0;
    int key_scale = 0;
    int sub_root = 0;

    // sequencer steps: laid out exactly as the steps of a SeqPattern
    SeqStep steps[kSeqSteps];

    // sequencer
    int seq_on = 0;
    int seq_len = 16;
    int seq_rate = 1;
    float seq_swing = 0.0f;
    float seq_gate = 0.8f;
    int seq_root = 0;
    int seq_scale = 0;
    int seq_chrom = 0;
    float seq_density = 0.7f;
    int seq_keys = 0;

    // runtime tail: written by the audio callback, never saved
    float tempo = 120.0f;
    float pitch_bend = 0.0f;
    float mod_wheel = 0.0f;
    float pressure = 0.0f;
    float cc74 = 0.0f;
};

constexpr int kNumParams = 581;
constexpr int kNumRecordFields = 586;

static_assert (sizeof (int) == 4 && sizeof (float) == 4, "the patch record is made of four-byte fields");
static_assert (sizeof (Params) == kNumRecordFields * 4, "the patch record holds 581 parameter fields and a tail of five");

} // namespace vorn
