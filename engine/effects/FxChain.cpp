/*
 * Resets the effect chain for a sample rate and runs blocks on one instruction set. prepare
 * settles the path first and copies it to the four effects, so they run the same instances as the
 * chain; process then dispatches on it.
 */
#include "engine/effects/FxChainKernel.h"

namespace vorn {

template void FxChain::processOn<baseline::Isa> (float*, float*, int, const Params&, const float*, float, float) noexcept;

void FxChain::prepare (float rate, InstructionSet wanted)
{
    path = grantedPath (wanted);
    sampleRate = rate;
    chorus.reset();
    phaser.reset();
    delay.prepare (rate);
    reverb.prepare (rate);
    chorus.path = phaser.path = delay.path = reverb.path = path;

    for (EqBand& b : eqBands)
        b.setPassThrough();
    eqInitialised = false;
    eqCounter = 0;
    eqFade = 0.0f;

    compEnv = 0.0f;
    compThresh = compMakeup = compMix = 0.0f;
    compRatio = 1.0f;
    compGrMax = compLevelMax = 0.0f;
    compInitialised = false;
    compFade = 0.0f;

    for (int s = 0; s < 2; ++s)
    {
        splitLowLeft[s] = {};
        splitLowRight[s] = {};
        splitHighLeft[s] = {};
        splitHighRight[s] = {};
    }
    splitFreq = 5.0f;
    splitFade = 0.0f;
    // No real frequency is negative, so -1 cannot be mistaken for one.
    splitStuckTarget = splitStuckFreq = -1.0f;
    splitCoefsFreq = -1.0f;

    resetBassMono();
}
void FxChain::process (float* left, float* right, int n, const Params& params, const float* fxValue,
                       float phaserRate, float delaySeconds) noexcept
{
    // The isa argument matters only for its type, which picks the template instance.
    onPath (path, [&] (auto isa) { processOn<decltype (isa)> (left, right, n, params, fxValue, phaserRate, delaySeconds); });
}

void FxChain::resetBassMono() noexcept
{
    // Goes through pointers so the members themselves are cleared, not copies.
    for (auto* section : { &monoMidA, &monoMidB, &monoSide1A, &monoSide1B, &monoSide2A, &monoSide2B })
        *section = {};
}
} // namespace vorn
