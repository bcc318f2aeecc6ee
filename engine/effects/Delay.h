#pragma once

// Stereo or ping-pong echo. Low and high cut sit in the feedback path, every
// write is soft-limited (so the loop cannot run away) and the echoes can duck
// under the dry signal.
//
// The two channels run side by side in lanes, their ring interleaved (left
// and right of one position next to each other).
//
// The buffers hold 4.2 s and are allocated by prepare only. After the delay has
// been switched off and faded out it forgets its echoes: rather than wiping
// megabytes in one audio block, it counts how many samples were written since
// that reset and reads anything older as silence.
//
// Once its input, what it writes and what it adds to the output have stayed
// below -120 dBFS for longer than the delay time (the echoes can only fall
// from there, by the feedback on every pass), the delay goes idle: it leaves
// its ring alone and moves only its glides, fade and ducking on, sample by
// sample, as a delay that had run all along would.

#include "engine/dsp/DspCommon.h"
#include "engine/dsp/InstructionSet.h"
#include "engine/dsp/Svf.h"

#include <cstdint>
#include <vector>

namespace vorn {

struct Delay
{
    std::vector<float> ring;                           // left and right per position, a power of two of positions; empty until prepared
    int mask = 0;                                      // positions - 1
    int write = 0;                                     // next write position, masked
    double delay = 0.0;                                // smoothed delay, samples (double: no steps at long times)
    float feedback = 0.0f, mix = 0.0f, ducking = 0.0f; // smoothed
    float duckGain = 1.0f;
    float duckEnv = 0.0f;
    SvfState lowCutLeft;
    float hiCutLeft1 = 0.0f, hiCutLeft2 = 0.0f;
    SvfState lowCutRight;
    float hiCutRight1 = 0.0f, hiCutRight2 = 0.0f;
    bool initialised = false;
    float fade = 0.0f;
    std::uint32_t fresh = 0; // samples written since the last reset, up to the size

    // Idling: the latest run of writes below -120 dBFS (positions behind the
    // write position that hold silence), whether idle, and the samples skipped
    // so (the tests' and benchmarks' view). mayIdle off keeps it running.
    std::uint32_t quietWrites = 0;
    bool idle = false;
    bool mayIdle = true;
    std::uint64_t idleSamples = 0;
    InstructionSet path = instructionSet(); // the instances it runs (onPath)

    // Allocates zeroed buffers for the rate (smallest power of two >= 4.2 s + 8
    // samples) and resets everything. Not for the audio thread.
    void prepare (float sampleRate);

    int size() const noexcept { return int (ring.size() / 2); }

    // Processes n samples in place. on = dly_on, mode = dly_mode (1 ping-pong,
    // else stereo), fx = the 36 modulated effect values (rows 7..11 are read),
    // dryLeft/dryRight = the chunk before any effect (drives the ducking),
    // timeSeconds = the block's delay time, detectorGain = 2 x master.
    // Unprepared, it passes the sound through.
    void process (float* left, float* right, int n, int on, int mode, const float* fx,
                  const float* dryLeft, const float* dryRight, float timeSeconds,
                  float sampleRate, float detectorGain) noexcept;

    // process on one instruction set's instance (DelayKernel.h).
    template <typename Isa>
    void processOn (float* left, float* right, int n, int on, int mode, const float* fx, const float* dryLeft,
                    const float* dryRight, float timeSeconds, float sampleRate, float detectorGain) noexcept;

private:
    void resetState() noexcept;

    struct Block; // the call's targets and coefficients

    template <typename Isa, bool Guarded>
    float run (float* left, float* right, int n, const float* dryLeft, const float* dryRight,
               const Block& b) noexcept;
    template <typename Isa>
    void skip (float* left, float* right, int n, const float* dryLeft, const float* dryRight,
               const Block& b) noexcept;
    static constexpr int kPiece = 64;
    struct Ramp
    {
        double delay[kPiece];
        alignas (16) float feedback[kPiece], fade[kPiece], mix[kPiece], dryGain[kPiece], wetGain[kPiece];
    };
    template <typename Isa>
    void ramp (const Block& b, const float* dryLeft, const float* dryRight, int n, Ramp& r) noexcept;
};

// Each path's instance is made in its own file (Delay.cpp, DelayAvx2.cpp).
extern template void Delay::processOn<baseline::Isa> (float*, float*, int, int, int, const float*, const float*, const float*, float, float, float) noexcept;
extern template void Delay::processOn<avx2::Isa> (float*, float*, int, int, int, const float*, const float*, const float*, float, float, float) noexcept;

} // namespace vorn
