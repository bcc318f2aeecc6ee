#include "engine/filters/AnalogFilter.h"

#include "engine/dsp/DspCommon.h"
#include "engine/dsp/FilterTables.h"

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

    for (int i = 0; i < 60; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        if (im (lo) * im (mid) <= 0.0)
            hi = mid;
        else
            lo = mid;
    }
    const double w180 = 0.5 * (lo + hi);
    return { w180, -1.0 / DiodeLadder::loop (w180).real() };
}

namespace {

// Trapezoidal one-pole low-pass step with coefficient G = g / (1 + g).
inline float onePole (float& s, float v, float G) noexcept
{
    const float d = (v - s) * G;
    const float out = s + d;
    s += 2.0f * d;
    return out;
}

inline float unitClamp (float v) noexcept
{
    return v > 0.0f ? std::min (v, 1.0f) : 0.0f; // NaN counts as 0
}

inline float onePoleCoef (float f, float rate) noexcept
{
    const float h = std::tan (kPi * std::min (0.45f * rate, f) / rate);
    return h / (1.0f + h);
}

} // namespace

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
    const float S = 2.0f * sampleRate;
    const float f = cutoffHz >= 20.0f ? std::min (cutoffHz, std::min (0.4f * sampleRate, 18000.0f)) : 20.0f;
    g = std::tan (kPi * f * m.fcScale / S);
    G = g / (1.0f + g);
    inScale = m.inScale;
    comp = 1.0f;
    const float rr = unitClamp (resonance);

    switch (type)
    {
        case FilterType::diode18:
        {
            k = m.kMax * rr;
            comp = 1.0f + m.compFactor * k;
            fbCoef = onePoleCoef (375.0f, S);
            dcCoef = onePoleCoef (44.7f, S);

            // Trapezoidal integration of the four coupled stages gives a
            // tridiagonal system; factorise it once here so a tick needs only
            // a sweep each way.
            const float diag[4] = { 1.0f + 2.0f * g, 1.0f + g, 1.0f + 2.25f * g, 1.0f + 0.98877f * g };
            const float upper[4] = { -g, -0.5f * g, -1.125f * g, 0.0f };
            sub[0] = 0.0f;
            sub[1] = -0.5f * g;
            sub[2] = -1.125f * g;
            sub[3] = -0.98877f * g;
            inv[0] = 1.0f / diag[0];
            cp[0] = upper[0] * inv[0];
            for (int i = 1; i < 4; ++i)
            {
                inv[i] = 1.0f / (diag[i] - sub[i] * cp[i - 1]);
                cp[i] = upper[i] * inv[i];
            }
            // Response to a unit input with zero states.
            float r[4];
            r[0] = g * inv[0];
            for (int i = 1; i < 4; ++i)
                r[i] = -sub[i] * r[i - 1] * inv[i];
            resp[3] = r[3];
            for (int i = 2; i >= 0; --i)
                resp[i] = r[i] - cp[i] * resp[i + 1];
            break;
        }
        case FilterType::ota24:
        case FilterType::cem24:
            k = m.kMax * rr;
            comp = 1.0f + m.compFactor * k;
            break;
        case FilterType::svf12Multimode:
            k = 1.4f * (1.0f - 0.97f * rr);
            a1 = 1.0f / (1.0f + g * (g + k));
            a2 = a1 * g;
            a3 = a2 * g;
            mode = std::clamp (mode_, 0.0f, 1.0f);
            bandPass = bandPass_ != 0 ? 1 : 0;
            break;
        default:
            k = (m.kMax - 0.01f) * rr + 0.01f; // never without some feedback
            c0 = 1.0f / (1.0f - k * G + k * G * G);
            c1 = k * (1.0f - G) / (1.0f + g);
            c2 = -1.0f / (1.0f + g);
            break;
    }
}

void AnalogFilter::clear() noexcept
{
    for (auto& c : channels)
        c = Channel {};
}

float AnalogFilter::tickDiode (Channel& c, float x) noexcept
{
    const float e = 3.0f * saturate (x / 3.0f);

    // Forward sweep with the states alone; the ladder's last output is then
    // y4 = resp[3] * v + r4 for an input v.
    const float r1 = c.s[0] * inv[0];
    const float r2 = (c.s[1] - sub[1] * r1) * inv[1];
    const float r3 = (c.s[2] - sub[2] * r2) * inv[2];
    const float r4 = (c.s[3] - sub[3] * r3) * inv[3];

    // Feedback: linear below 375 Hz, saturating above. Solve the implicit
    // loop with two Newton steps from the linear solution.
    const float H = 1.0f - fbCoef;
    const float resp4 = resp[3];
    float v = (e - k * r4) / (1.0f + k * resp4);
    for (int i = 0; i < 2; ++i)
    {
        const float y4 = resp4 * v + r4;
        const float hp = H * (y4 - c.h);
        const float t = saturate (k * hp / 3.75f);
        const float f = 3.75f * t + k * (y4 - hp) + v - e;
        const float fp = (1.0f - t * t) * k * H * resp4 + (resp4 - H * resp4) * k + 1.0f;
        v -= f / fp;
    }
    const float u = 12.0f * saturate (v / 12.0f);

    const float y4 = resp[3] * u + r4;
    const float q3 = r3 - cp[2] * r4;
    const float y3 = resp[2] * u + q3;
    const float q2 = r2 - cp[1] * q3;
    const float y2 = resp[1] * u + q2;
    const float y1 = resp[0] * u + (r1 - cp[0] * q2);
    c.s[0] = 2.0f * y1 - c.s[0];
    c.s[1] = 2.0f * y2 - c.s[1];
    c.s[2] = 2.0f * y3 - c.s[2];
    c.s[3] = 2.0f * y4 - c.s[3];

    c.h += 2.0f * fbCoef * (y4 - c.h);

    return (y4 - onePole (c.dc, y4, dcCoef)) * comp; // 44.7 Hz DC block
}

float AnalogFilter::tickFourPole (Channel& c, float x, bool saturateEveryStage) noexcept
{
    const float G2 = G * G;
    const float S4 = (1.0f - G) * (G2 * G * c.s[0] + G2 * c.s[1] + G * c.s[2] + c.s[3]);
    const float u = (x - k * S4) / (1.0f + k * G2 * G2); // the zero-delay feedback solution
    if (! saturateEveryStage)
    {
        const float y1 = onePole (c.s[0], saturate (u), G);
        const float y2 = onePole (c.s[1], y1, G);
        const float y3 = onePole (c.s[2], y2, G);
        return onePole (c.s[3], y3, G) * comp;
    }
    const float y1 = onePole (c.s[0], saturate (u), G);
    const float y2 = onePole (c.s[1], saturate (y1), G);
    const float y3 = onePole (c.s[2], saturate (y2), G);
    return onePole (c.s[3], saturate (y3), G) * comp;
}

float AnalogFilter::tickSvf (Channel& c, float x) noexcept
{
    const float u = saturate (x);
    const float d = u - c.s[1];
    const float b = a1 * c.s[0] + a2 * d;
    const float l = c.s[1] + a2 * c.s[0] + a3 * d;
    c.s[0] = 2.0f * b - c.s[0];
    c.s[1] = 2.0f * l - c.s[1];
    if (bandPass)
        return k * b;
    const float m = mode;
    return (l * (1.0f - m) + (u - k * b - l) * m) / std::max (1.0f - m, m);
}

float AnalogFilter::tickScream (Channel& c, float x) noexcept
{
    const float y0 = onePole (c.s[0], x, G);
    const float w = c0 * (y0 + c1 * c.s[1] + c2 * c.s[2]);
    const float y1 = onePole (c.s[1], saturate (w), G);
    c.s[2] += 2.0f * G * (k * y1 - c.s[2]);
    return y1;
}

float AnalogFilter::tick (Channel& c, float x) noexcept
{
    x *= inScale;
    switch (type)
    {
        case FilterType::diode18: return tickDiode (c, x);
        case FilterType::ota24: return tickFourPole (c, x, false);
        case FilterType::cem24: return tickFourPole (c, x, true);
        case FilterType::svf12Multimode: return tickSvf (c, x);
        default: return tickScream (c, x);
    }
}

float AnalogFilter::process (float x, int channel) noexcept
{
    Channel& c = channels[channel];
    return c.os.process (x, [this, &c] (float v) { return tick (c, v); });
}

template <typename Tick>
void AnalogFilter::runStereo (float& left, float& right, Tick&& tickOne) noexcept
{
    Channel& l = channels[0];
    Channel& r = channels[1];
    float la, lb, ra, rb;
    l.os.upsample (left, la, lb);
    r.os.upsample (right, ra, rb);
    la = tickOne (l, la * inScale);
    ra = tickOne (r, ra * inScale);
    lb = tickOne (l, lb * inScale);
    rb = tickOne (r, rb * inScale);
    left = l.os.decimate (la, lb);
    right = r.os.decimate (ra, rb);
}

void AnalogFilter::processStereo (float& left, float& right) noexcept
{
    switch (type)
    {
        case FilterType::diode18: runStereo (left, right, [this] (Channel& c, float x) { return tickDiode (c, x); }); break;
        case FilterType::ota24: runStereo (left, right, [this] (Channel& c, float x) { return tickFourPole (c, x, false); }); break;
        case FilterType::cem24: runStereo (left, right, [this] (Channel& c, float x) { return tickFourPole (c, x, true); }); break;
        case FilterType::svf12Multimode: runStereo (left, right, [this] (Channel& c, float x) { return tickSvf (c, x); }); break;
        default: runStereo (left, right, [this] (Channel& c, float x) { return tickScream (c, x); }); break;
    }
}

} // namespace vorn
