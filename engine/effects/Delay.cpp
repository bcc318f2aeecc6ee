/*
 * Sizes and clears the echo ring, then hands each block to the processOn instance that path
 * selects; until prepare has run, the ring is empty and blocks pass through unchanged.
 */
#include "engine/effects/DelayKernel.h"

namespace vorn {

template void Delay::processOn<baseline::Isa> (float*, float*, int, int, int, const float*, const float*, const float*, float, float, float) noexcept;

void Delay::prepare (float sampleRate)
{
    const std::uint32_t wanted = std::uint32_t (int (4.2f * sampleRate) + 8);
    std::uint32_t size = 1;
    // Rounds up to a power of two so that mask can wrap positions: 48 kHz gives 262144.
    while (size < wanted)
        size <<= 1;
    ring.assign (2 * size_t (size), 0.0f);
    mask = int (size - 1);
    write = 0;
    delay = 0.0;
    feedback = mix = ducking = 0.0f;
    fade = 0.0f;
    resetState();
}

void Delay::resetState() noexcept
{
    lowCutLeft = {};
    lowCutRight = {};
    hiCutLeft1 = hiCutLeft2 = hiCutRight1 = hiCutRight2 = 0.0f;
    duckEnv = 0.0f;
    duckGain = 1.0f;
    // Makes the next running block jump to its targets instead of gliding from old values.
    initialised = false;
    fresh = 0;
    quietWrites = 0;
    idle = false;
}

void Delay::process (float* left, float* right, int n, int on, int mode, const float* fx, const float* dryLeft,
                     const float* dryRight, float timeSeconds, float sampleRate, float detectorGain) noexcept
{
    onPath (path, [&] (auto isa) { processOn<decltype (isa)> (left, right, n, on, mode, fx, dryLeft, dryRight, timeSeconds, sampleRate, detectorGain); });
}

} // namespace vorn
