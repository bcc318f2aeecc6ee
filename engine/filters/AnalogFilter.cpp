/*
 * Sets up and runs five analog-style filter models at twice the base rate. setCoefs() stores the
 * type together with its coefficients, which both channels share; process() or processStereo()
 * then carries samples through each channel's oversampler into the tick chosen by that type. A
 * change of type therefore has to go through setCoefs(), so that tick and coefficients match. The
 * diode model's tuning comes from a numeric search over the ladder's frequency response.
 */
#include "engine/filters/AnalogFilter.h"

#include "engine/dsp/DspCommon.h"
#include "engine/dsp/FilterTables.h"
#include "engine/filters/FilterKinds.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// Coupling of the diode ladder's stages: each row's neighbour weights.
constexpr double kRow2 = 0.5;
constexpr double kRow3 = 1.125;
constexpr double kRow4 = 0.98877;

} // namespace

std::pair<double, double> detail::buildDiodeShape() noexcept
{
    auto im = [] (double w) { return DiodeLadder::loop (w).imag(); };

    double lo = 0.0, hi = 0.0;
    bool found = false;
    for (double w = 0.01; w < 100.0; w *= 1.01)
    {
        const auto a = DiodeLadder::loop (w);
        // The imaginary part changes sign at a phase of 0 or 180 degrees; the negative real part
        // picks 180.
        if (a.imag() * im (1.01 * w) <= 0.0 && a.real() < 0.0)
        {
            lo = w;
            hi = 1.01 * w;
            found = true;
            break;
        }
    }
    countTableBuild();
    if (! found)
        return { 0.01, 0.01 };

    // Each pass keeps the half where the imaginary part changes sign, so the root stays bracketed
    // while the 1 % interval shrinks to the limit of double precision.
    for (int i = 0; i < 60; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        if (im (lo) * im (mid) <= 0.0)
            hi = mid;
        else
            lo = mid;
    }
    const double w180 = 0.5 * (lo + hi);
    // Oscillation needs feedback times response to equal -1: a real part of -0.1 would give 10.
    return { w180, -1.0 / DiodeLadder::loop (w180).real() };
}

namespace {

inline float onePoleCoef (float f, float rate) noexcept
{
    // The cap keeps tan's argument below pi / 2, where it would blow up; at the cap h is about 6.3
    // and the coefficient about 0.86.
    const float h = std::tan (kPi * std::min (0.45f * rate, f) / rate);
    return h / (1.0f + h);
}

} // namespace

// Elimination alone is enough, as the last unknown is the output wanted. At w = 0, r runs 1/2,
// 1/3, 1/4, 1: unit gain at DC.
std::complex<double> DiodeLadder::loop (double w) noexcept
{
    using C = std::complex<double>;
    const C s (0.0, w);
    // Forward elimination of the tridiagonal system, input 1 into row 1.
    C d = 2.0 + s;
    C c = -1.0 / d; // upper coefficient after elimination
    C r = 1.0 / d;  // right-hand side after elimination
    d = (1.0 + s) - (-kRow2) * c;
    r = (0.0 - (-kRow2) * r) / d;
    c = -kRow2 / d;
    d = (2.25 + s) - (-kRow3) * c;
    r = (0.0 - (-kRow3) * r) / d;
    c = -kRow3 / d;
    d = (kRow4 + s) - (-kRow4) * c;
    r = (0.0 - (-kRow4) * r) / d;
    return r; // the last row has no upper neighbour: y4
}

std::pair<double, double> DiodeLadder::shape() noexcept
{
    return { detail::filterTables.diodeW180, detail::filterTables.diodeKCrit };
}

AnalogFilter::Model AnalogFilter::model (FilterType type) noexcept
{
    switch (type)
    {
        case FilterType::diode18:
        {
            const auto [w180, kCrit] = DiodeLadder::shape();
            return { 4, float (1.0 / w180), float (0.97 * kCrit), 0.13f, 1.0f };
        }
        case FilterType::ota24: return { 4, 1.0f, 4.15f, 0.6f, 1.0f };
        case FilterType::cem24: return { 4, 1.0f, 4.3f, 0.35f, 1.4f };
        case FilterType::svf12Multimode: return { 2, 1.0f, 0.0f, 0.0f, 1.0f };
        default: return { 2, 1.0f, 2.05f, 0.0f, 1.0f };
    }
}

void AnalogFilter::setCoefs (FilterType type_, float cutoffHz, float resonance, float mode_,
                             float sampleRate, int bandPass_) noexcept
{
    type = type_;
    const Model m = model (type);
    const float& g = c.g; // read back as they are made
    const float& G = c.G;
    const float& k = c.k;
    const float S = 2.0f * sampleRate;
    // Written so that a NaN cutoff fails the comparison and becomes 20 Hz.
    const float f = cutoffHz >= 20.0f ? std::min (cutoffHz, std::min (0.4f * sampleRate, 18000.0f)) : 20.0f;
    c.g = std::tan (kPi * f * m.fcScale / S);
    c.G = g / (1.0f + g);
    c.inScale = m.inScale;
    c.comp = 1.0f;
    const float rr = unitClamp (resonance);

    switch (type)
    {
        case FilterType::diode18:
        {
            c.k = m.kMax * rr;
            c.comp = 1.0f + m.compFactor * k;
            c.fbCoef = onePoleCoef (375.0f, S);
            c.dcCoef = onePoleCoef (44.7f, S);

            // Trapezoidal integration of the four coupled stages gives a
            // tridiagonal system; factorise it once here so a tick needs only
            // a sweep each way.
            const float diag[4] = { 1.0f + 2.0f * g, 1.0f + g, 1.0f + 2.25f * g, 1.0f + 0.98877f * g };
            // These weights repeat kRow2 to kRow4; both must change together, or the searched
            // tuning describes a different ladder.
            const float upper[4] = { -g, -0.5f * g, -1.125f * g, 0.0f };
            c.sub[0] = 0.0f;
            c.sub[1] = -0.5f * g;
            c.sub[2] = -1.125f * g;
            c.sub[3] = -0.98877f * g;
            c.inv[0] = 1.0f / diag[0];
            c.cp[0] = upper[0] * c.inv[0];
            for (int i = 1; i < 4; ++i)
            {
                c.inv[i] = 1.0f / (diag[i] - c.sub[i] * c.cp[i - 1]);
                c.cp[i] = upper[i] * c.inv[i];
            }
            // Response to a unit input with zero states.
            float r[4];
            // The input enters the first row alone, scaled by g; later rows see it through their
            // lower neighbour.
            r[0] = g * c.inv[0];
            for (int i = 1; i < 4; ++i)
                r[i] = -c.sub[i] * r[i - 1] * c.inv[i];
            c.resp[3] = r[3];
            // Back-substitution runs from the last stage down, since each row needs the one above
            // it in index.
            for (int i = 2; i >= 0; --i)
                c.resp[i] = r[i] - c.cp[i] * c.resp[i + 1];
            break;
        }
        case FilterType::ota24:
        case FilterType::cem24:
            c.k = m.kMax * rr;
            // Linear feedback lowers the DC gain to 1 / (1 + k); comp restores part of it. OTA at
            // full resonance has k = 4.15 and comp = 3.49.
            c.comp = 1.0f + m.compFactor * k;
            break;
        case FilterType::svf12Multimode:
            // Damping falls from 1.4 to 0.042 at full resonance, so it stays above zero.
            setSvfCoefs (c, g, 1.4f * (1.0f - 0.97f * rr));
            c.mode = std::clamp (mode_, 0.0f, 1.0f);
            // Lies between 0.5 and 1, so the tick can divide by it.
            c.modeNorm = std::max (1.0f - c.mode, c.mode);
            c.bandPass = bandPass_ != 0;
            break;
        default:
            c.k = (m.kMax - 0.01f) * rr + 0.01f; // never without some feedback
            // G - G * G is at most 0.25 and k at most 2.05, so the denominator stays above 0.48.
            c.c0 = 1.0f / (1.0f - k * G + k * G * G);
            c.c1 = k * (1.0f - G) / (1.0f + g);
            c.c2 = -1.0f / (1.0f + g);
            break;
    }
}

void AnalogFilter::clear() noexcept
{
    for (auto& ch : channels)
        ch = Channel {};
}

float AnalogFilter::tick (Channel& ch, float x) noexcept
{
    // The model ticks don't apply inScale; runStereo() does the same for its own path.
    x *= c.inScale;
    return withAnalogModel (type, [&] (auto model) { return analogModelTick<decltype (model)::value> (c, ch.st, x); });
}

float AnalogFilter::process (float x, int channel) noexcept
{
    Channel& ch = channels[channel];
    return ch.os.process (x, [this, &ch] (float v) { return tick (ch, v); });
}

template <typename Tick>
void AnalogFilter::runStereo (float& left, float& right, Tick&& tickOne) noexcept
{
    processPair (channels[0].os, channels[1].os, left, right,
                 [&] (int channel, float v) { return tickOne (c, channels[channel].st, v * c.inScale); });
}

void AnalogFilter::processStereo (float& left, float& right) noexcept
{
    // The model is chosen once per frame here, not once per tick as in tick().
    withAnalogModel (type, [&] (auto model) {
        runStereo (left, right, analogModelTick<decltype (model)::value, float>);
    });
}

} // namespace vorn
