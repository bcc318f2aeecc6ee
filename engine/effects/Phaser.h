#pragma once

// Four or eight first-order all-pass stages per side, swept around 700 Hz by a
// sine LFO, with feedback through the saturation curve. The two sides can run
// their sweeps apart (stereo) and the stage count glides between four and eight.

#include "engine/dsp/DspCommon.h"
#include "engine/dsp/InstructionSet.h"

namespace vorn {

struct Phaser
{
    float apLeft[8] = {};
    float apRight[8] = {};
    float fbLeft = 0.0f, fbRight = 0.0f;                                               // feedback states
    float coefLeft = 0.0f, coefRight = 0.0f;                                           // stage coefficients
    float phase = 0.0f;                                                                // 0..1
    float depth = 0.0f, feedback = 0.0f, mix = 0.0f, stageBlend = 0.0f, stereo = 0.0f; // smoothed
    SampleCounter counter = 0;                                                         // 8-sample coefficient grid, wraps
    bool initialised = false;
    float fade = 0.0f;
    InstructionSet path = instructionSet(); // the instances it runs (onPath)

    // Back to its first state, on the same path.
    void reset() noexcept
    {
        const InstructionSet keep = path;
        *this = Phaser();
        path = keep;
    }

    // Processes n samples in place. on = ph_on, stages = ph_stages (0 four, 1 eight),
    // fx = the 36 modulated effect values (rows 3, 4, 5 and 34 are read),
    // rateHz = the block's sweep rate (free or tempo-synced).
    void process (float* left, float* right, int n, int on, int stages, const float* fx,
                  float rateHz, float sampleRate) noexcept;

    // process on one instruction set's instance (PhaserKernel.h).
    template <typename Isa>
    void run (float* left, float* right, int n, int on, int stages, const float* fx, float rateHz,
              float sampleRate) noexcept;
};

// Each path's instance is made in its own file (Phaser.cpp, PhaserAvx2.cpp).
extern template void Phaser::run<baseline::Isa> (float*, float*, int, int, int, const float*, float, float) noexcept;
extern template void Phaser::run<avx2::Isa> (float*, float*, int, int, int, const float*, float, float) noexcept;

} // namespace vorn
