// The effects' lane versions of tanh, exp2, log2, sin and cos against the
// exact function: within a few units in the last place over the ranges the
// effects use (tanh and exp2 two, log2 four: near 1 its result is small and
// it is only ever used as a level in dB; sin and cos three; sin of turns
// four, its argument scaled by 2 pi in floats), and the ends (zero, beyond
// the saturation, out of range) right.

#include "engine/dsp/Saturation.h"
#include "engine/effects/LaneMath.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

namespace {

struct MathCase
{
    std::string name;
    std::function<vorn::F4 (vorn::F4)> lanes;
    std::function<double (double)> exact;
    double from, to;
    bool logarithmic; // steps grow with x
    double ulps;      // allowed error
};

// The error in units in the last place of the exact result (floored at the
// spacing of floats near 1e-7 so results near zero count absolutely).
double ulpError (float got, double exact)
{
    const float rounded = float (exact);
    const float spacing = std::max (std::nextafter (std::abs (rounded), std::numeric_limits<float>::infinity()) - std::abs (rounded), 1e-14f);
    return std::abs (double (got) - exact) / double (spacing);
}

// Failure messages name the case.
void PrintTo (const MathCase& c, std::ostream* os) { *os << c.name; }

class LaneMath : public ::testing::TestWithParam<MathCase>
{
};

TEST_P (LaneMath, StaysWithinAFewUnitsInTheLastPlace)
{
    const MathCase& c = GetParam();
    double worst = 0.0, at = 0.0;
    for (double x = c.from; x <= c.to; x = c.logarithmic ? x * 1.0001 : x + (c.to - c.from) * 1e-6)
    {
        // Four neighbouring inputs at once: every lane computes on its own.
        const vorn::F4 in { float (x), std::nextafter (float (x), 1e30f), float (x * 0.999), float (x * 1.001) };
        const vorn::F4 out = c.lanes (in);
        for (int k = 0; k < 4; ++k)
        {
            const double e = ulpError (out[k], c.exact (double (in[k])));
            if (e > worst)
            {
                worst = e;
                at = double (in[k]);
            }
        }
    }
    EXPECT_LE (worst, c.ulps) << c.name << ": worst at " << at;
}

const MathCase kCases[] = {
    { "tanh", [] (vorn::F4 x) { return vorn::tanhLanes (x); }, [] (double x) { return std::tanh (x); }, -12.0, 12.0, false, 2.0 },
    { "tanh near zero", [] (vorn::F4 x) { return vorn::tanhLanes (x); }, [] (double x) { return std::tanh (x); }, 1e-20, 1.0, true, 2.0 },
    { "exp2", [] (vorn::F4 x) { return vorn::exp2Lanes (x); }, [] (double x) { return std::exp2 (x); }, -120.0, 120.0, false, 2.0 },
    { "log2", [] (vorn::F4 x) { return vorn::log2Lanes (x); }, [] (double x) { return std::log2 (x); }, 1e-30, 1e30, true, 4.0 },
    { "sin of turns", [] (vorn::F4 x) { return vorn::sinTurnsLanes (x); }, [] (double x) { return std::sin (2.0 * M_PI * x); }, -2.0, 2.0, false, 4.0 },
    { "sin", [] (vorn::F4 x) { vorn::F4 s, c; vorn::sinCosLanes (x, s, c); return s; }, [] (double x) { return std::sin (x); }, 0.0, 1.5707963, false, 3.0 },
    { "cos", [] (vorn::F4 x) { vorn::F4 s, c; vorn::sinCosLanes (x, s, c); return c; }, [] (double x) { return std::cos (x); }, 0.0, 1.2, false, 3.0 },
};

INSTANTIATE_TEST_SUITE_P (Functions, LaneMath, ::testing::ValuesIn (kCases),
                          [] (const ::testing::TestParamInfo<MathCase>& param) { return vorntest::caseName (param.param.name); });

// The saturation curve carries no clamp to [-1, 1] because its rational
// function never leaves that range: a clamp would change no value.
TEST (LaneMathSaturation, StaysWithinTheUnitRangeWithoutAClamp)
{
    int outside = 0;
    float firstAt = 0.0f;
    const auto check = [&] (float v) {
        const float y = vorn::saturate (v);
        if (std::clamp (y, -1.0f, 1.0f) != y && outside++ == 0)
            firstAt = v;
    };
    for (double x = -6.0; x <= 6.0; x += 1.0e-5)
        for (const float v : { float (x), std::nextafter (float (x), 10.0f) })
            check (v);
    for (const float v : { 0.0f, -0.0f, 4.97f, -4.97f, std::nextafter (4.97f, 0.0f), std::nextafter (4.97f, 9.0f), 1e-30f,
                           std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
        check (v);
    EXPECT_EQ (outside, 0) << "first at " << firstAt;
}

TEST (LaneMathEnds, SaturateAndClampAsTheLibraryDoes)
{
    const vorn::F4 t = vorn::tanhLanes (vorn::F4 { 9.2f, -50.0f, std::numeric_limits<float>::infinity(), 0.0f });
    EXPECT_EQ (t[0], 1.0f);
    EXPECT_EQ (t[1], -1.0f);
    EXPECT_EQ (t[2], 1.0f);
    EXPECT_EQ (t[3], 0.0f);
    // Out of exp2's range it holds at 2^+-126 instead of wrapping the exponent.
    const vorn::F4 e = vorn::exp2Lanes (vorn::F4 { 0.0f, 1.0f, -500.0f, 500.0f });
    EXPECT_EQ (e[0], 1.0f);
    EXPECT_EQ (e[1], 2.0f);
    EXPECT_EQ (e[2], std::exp2 (-126.0f));
    EXPECT_EQ (e[3], std::exp2 (126.0f));
    const vorn::F4 l = vorn::log2Lanes (vorn::F4 { 1.0f, 2.0f, 0.5f, 1024.0f });
    EXPECT_EQ (l[0], 0.0f);
    EXPECT_EQ (l[1], 1.0f);
    EXPECT_EQ (l[2], -1.0f);
    EXPECT_EQ (l[3], 10.0f);
}

} // namespace

// The on/off fade, run a block at a time (where a settled fade is read as a
// constant) against a sample at a time: the same values at every sample, at
// the usual rates, fading in and out, including where the fade stops short of
// its target (at these rates a 20 ms fade ends a few 0.00001 below 1, where a
// step rounds away before it is near enough to snap).
TEST (LaneMathFade, ABlockAtATimeFollowsTheSampleSteps)
{
    for (const float rate : { 44100.0f, 48000.0f, 96000.0f })
    {
        const float coef = 1.0f - std::exp (-1.0f / (0.02f * rate));
        float stepped = 0.0f, blocked = 0.0f;
        float out[64];
        bool stoppedShort = false;
        for (int block = 0; block < 3000; ++block)
        {
            const float target = block < 2000 ? 1.0f : 0.0f; // in, then out
            vorn::fadeGlide (blocked, target, coef, out, 64);
            for (int i = 0; i < 64; ++i)
            {
                stepped = vorn::fadeStep (stepped, target, coef);
                ASSERT_EQ (out[i], stepped) << rate << " Hz, block " << block << ", sample " << i;
            }
            stoppedShort = stoppedShort || (target == 1.0f && vorn::fadeSettled (blocked, target, coef) && blocked != target);
        }
        EXPECT_EQ (blocked, 0.0f) << rate << " Hz: faded out all the way";
        EXPECT_TRUE (stoppedShort) << rate << " Hz";
    }
}
