#pragma once

// Two-tap modulated delay with the three classic bucket-brigade modes:
// I (slow, wide), II (a little faster) and I+II (fast, shallow vibrato).

#include "engine/dsp/InstructionSet.h"
#include "params/Params.h"

namespace vorn {

struct Chorus
{
    static constexpr int kSize = 2048;
    static constexpr int kMask = kSize - 1;
    static constexpr float kMaxTap = 2044.0f; // leaves room for the four-point read

    static constexpr int kGuard = 4; // positions repeated past the end: a tap's four points are four floats in a row

    float buffer[kSize + kGuard] = {};                        // mono input history
    int write = 0;                                            // next write position, masked
    float phase = 0.0f;                                       // triangle sweep, 0..1
    float centre = 0.0f;                                      // smoothed centre delay, samples
    float depth = 0.0f;                                       // smoothed sweep depth, samples
    float fade = 0.0f;                                        // on/off fade
    float mix = 0.0f;                                         // smoothed mix
    float width = 1.0f;                                       // smoothed width
    float lpA1 = 0.0f, lpA2 = 0.0f, lpB1 = 0.0f, lpB2 = 0.0f; // 7 kHz one-poles per tap
    bool initialised = false;
    InstructionSet path = instructionSet(); // the instances it runs (onPath)

    // Clears everything: history, sweep, fade, filters. Called by prepare only;
    // switching the chorus off never clears it, it keeps writing its history so
    // switching it on again has a full buffer to read.
    void reset() noexcept;

    // Processes n samples in place. chorus_on, chorus_1 and chorus_2 come from
    // params; mix and width are the modulated values (0..1, clamped here).
    void process (float* left, float* right, int n, const Params& params, float sampleRate,
                  float mixValue, float widthValue) noexcept;

    // process on one instruction set's instance (ChorusKernel.h).
    template <typename Isa>
    void run (float* left, float* right, int n, const Params& params, float sampleRate, float mixValue,
              float widthValue) noexcept;
};

// Each path's instance is made in its own file (Chorus.cpp, ChorusAvx2.cpp).
extern template void Chorus::run<baseline::Isa> (float*, float*, int, const Params&, float, float, float) noexcept;
extern template void Chorus::run<avx2::Isa> (float*, float*, int, const Params&, float, float, float) noexcept;

} // namespace vorn
