#pragma once

// Feedback delay network reverb: pre-delay, low cut and four input diffusers
// feed eight slowly modulated, damped delay lines mixed through an 8 x 8
// Hadamard matrix. Four types (Plate, Hall, Room, Massive) set the line
// lengths, the modulation, the damping scale and the diffusion; Massive adds an
// all-pass inside each line whose amount is the warp setting.
//
// Buffers are allocated by prepare only. When the reverb resets (switched off
// and faded, or a change of type) it does not wipe its buffers in the audio
// block: it counts the samples written since the reset and reads anything older
// as silence, which sounds exactly like cleared buffers.

#include "engine/dsp/DspCommon.h"

#include <cstdint>
#include <vector>

namespace vorn {

struct Reverb
{
    static constexpr int kNumLines = 8;
    // rev_type's values, in the order of its choice list.
    enum Type : int
    {
        kPlate,
        kHall,
        kRoom,
        kMassive,
        kNumTypes
    };
    static const float kLineMs[kNumTypes][kNumLines];
    static const float kDrift[kNumTypes]; // modulation depth, samples at 48 kHz
    static const float kDark[kNumTypes];  // damping scale
    static const float kDiffusion[kNumTypes];
    static const float kAllPassMs[kNumLines];
    static const float kModRateHz[kNumLines];
    static const float kDiffuserMs[4];

    struct Line
    {
        std::vector<float> buffer;
        std::vector<float> allPass;
        float length = 0.0f;        // smoothed, samples
        float damp = 0.0f;          // damping state
        float pc = 1.0f, ps = 0.0f; // phasor
        float rc = 1.0f, rs = 0.0f; // rotation per sample
        float gain = 0.0f;          // feedback gain
        float dampCoef = 0.0f;
        int allPassDelay = 1; // samples
    };

    Line lines[kNumLines];
    std::vector<float> preDelay;
    std::vector<float> diffusers[4];
    int lineMask = 0, allPassMask = 0, preMask = 0, diffMask = 0;
    int lineWrite = 0, allPassWrite = 0, preWrite = 0, diffWrite = 0;
    int diffDelay[4] = { 1, 1, 1, 1 };
    float preSmoothed = 0.0f; // samples
    SvfState lowCut;
    float mix = 0.0f, warp = 0.0f; // smoothed
    float typeFade = 1.0f;
    float sampleRate = 48000.0f;
    int storedType = -1; // -1: none yet
    bool initialised = false;
    float fade = 0.0f;
    // Samples written since the last reset, per ring group, up to the group's size.
    std::uint32_t freshLines = 0, freshAllPass = 0, freshPre = 0, freshDiff = 0;

    // Allocates zeroed buffers for the rate and resets the network; the stored
    // type survives. Not for the audio thread.
    void prepare (float rate);

    // The largest of the 21 buffer lengths, in samples.
    unsigned largest() const noexcept;

    // Processes n samples in place. on = rev_on, type = rev_type (0 Plate,
    // 1 Hall, 2 Room, 3 Massive), fx = the 36 modulated effect values (rows
    // 12..18). Unprepared, it passes the sound through.
    void process (float* left, float* right, int n, int on, int type, const float* fx) noexcept;

private:
    struct Block;
    void resetNetwork() noexcept;
    void makeBlock (Block& b, const float* fx, int requestedType, int on) noexcept;
    template <bool Guarded>
    int run (float* left, float* right, int n, const Block& b) noexcept;
};

} // namespace vorn
