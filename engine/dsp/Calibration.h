#pragma once

// How the grids that keep a stage's level are measured (the hard drive's
// make-up, the ladder's output match and the distortion's make-up, built
// with the filter tables): a band-limited saw through the stage, comparing
// the energy that goes in with the energy that comes out once the stage has
// settled.

namespace vorn {

struct SawEnergies
{
    double in = 0.0;  // of the smoothed saw the stage takes
    double out = 0.0; // of the stage's output
};

// A saw of the given amplitude, its phase stepping by phaseStep per sample
// from 0, smoothed by `smooth` (one sample in, one out), through `stage`
// (one sample in, one out), for `samples` samples; the energies summed from
// sample `from` on.
template <typename Smooth, typename Stage>
SawEnergies measureSaw (float amplitude, float phaseStep, int samples, int from, Smooth&& smooth, Stage&& stage)
{
    SawEnergies e;
    float phase = 0.0f;
    for (int n = 0; n < samples; ++n)
    {
        const float saw = amplitude * (2.0f * phase - 1.0f);
        phase += phaseStep;
        if (phase >= 1.0f)
            phase -= 1.0f;
        const float in = smooth (saw);
        const float out = stage (in);
        if (n >= from)
        {
            e.in += double (in) * in;
            e.out += double (out) * out;
        }
    }
    return e;
}

} // namespace vorn
