// The filter kernels run on lanes compute, lane for lane, exactly what they
// compute on one float: each lane of a four- or eight-lane run, with its own
// coefficients, states and input, is bit for bit the one-chain run of that
// lane. This is what lets the voices' filters share passes (and a stereo
// voice run its channels side by side) without changing the sound.

#include "engine/dsp/FilterTables.h"
#include "engine/dsp/LaneFields.h"
#include "engine/filters/AnalogFilter.h"
#include "engine/filters/DriveStage.h"
#include "engine/filters/FilterKernels.h"
#include "engine/filters/LadderFilter.h"
#include "support/Signal.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using vorn::F4;
using vorn::F8;

constexpr float kRate = 48000.0f;
constexpr int kSamples = 600;

// Loud, different signals per lane, crossing the curves' knees and their
// +-4.97 ends.
float input (int lane, int n)
{
    const float f = 0.003f + 0.0021f * float (lane);
    return (1.5f + 1.1f * float (lane)) * std::sin (float (n) * f * 6.2831853f) + 0.2f * std::sin (float (n) * 0.37f);
}

// ---- Moving one-chain structures into lanes ----

// Lane l of the result from one[l], every field the structure lists
// (Fields.h), as the filter packs move them.
template <template <typename> class S, typename T>
S<T> inLanes (const std::vector<S<float>>& one)
{
    S<T> v;
    for (int l = 0; l < int (one.size()); ++l)
        vorn::toLane (v, l, one[size_t (l)]);
    return v;
}

// Runs a kernel over every lane at once and over each lane alone, and
// expects the same bits.
template <typename T, typename LaneRun, typename OneRun>
void expectLanesMatchOneChain (LaneRun&& laneRun, OneRun&& oneRun, const std::string& what)
{
    constexpr int lanes = vorn::LaneTraits<T>::kLanes;
    std::vector<std::vector<float>> wide (lanes), alone (lanes);
    laneRun ([&] (int n) {
        T x {};
        for (int l = 0; l < lanes; ++l)
            vorn::setLane (x, l, input (l, n));
        return x; },
             [&] (const T& y) {
                 for (int l = 0; l < lanes; ++l)
                     wide[size_t (l)].push_back (vorn::getLane (y, l));
             });
    for (int l = 0; l < lanes; ++l)
        alone[size_t (l)] = oneRun (l);

    for (int l = 0; l < lanes; ++l)
    {
        ASSERT_EQ (wide[size_t (l)].size(), alone[size_t (l)].size()) << what;
        int firstDifference = -1;
        for (size_t n = 0; n < alone[size_t (l)].size() && firstDifference < 0; ++n)
            if (! (wide[size_t (l)][n] == alone[size_t (l)][n]))
                firstDifference = int (n);
        EXPECT_EQ (firstDifference, -1) << what << ", lane " << l;
        EXPECT_TRUE (vorntest::allFinite (alone[size_t (l)])) << what << ", lane " << l;
    }
}

template <typename T>
class FilterKernelLanes : public ::testing::Test
{
protected:
    void SetUp() override { vorn::prepareFilterTables(); }
    vorntest::ScopedFlushDenormals flush;
};

struct LaneNames
{
    template <typename T>
    static std::string GetName (int)
    {
        return std::is_same_v<T, F4> ? "FourLanes" : "EightLanes";
    }
};

using LaneTypes = ::testing::Types<F4, F8>;
TYPED_TEST_SUITE (FilterKernelLanes, LaneTypes, LaneNames);

} // namespace

TYPED_TEST (FilterKernelLanes, DriveCurvesAndHardTail)
{
    using T = TypeParam;
    constexpr int lanes = vorn::LaneTraits<T>::kLanes;
    // A different drive per lane, from just on to full.
    std::vector<vorn::DriveStage> soft, hard;
    for (int l = 0; l < lanes; ++l)
    {
        const float drive = 0.05f + 0.95f * float (l) / float (lanes - 1);
        soft.push_back (vorn::DriveStage::make (false));
        soft.back().set (drive, kRate, true);
        hard.push_back (vorn::DriveStage::make (true));
        hard.back().set (drive, kRate, true);
        hard.back().tailCoefs.toneCoef = 0.2f + 0.1f * float (l);
    }
    std::vector<vorn::SoftCurveCoefs<float>> softCoefs;
    std::vector<vorn::HardCurveCoefs<float>> hardCoefs;
    std::vector<vorn::HardTailCoefs<float>> tailCoefs;
    for (int l = 0; l < lanes; ++l)
    {
        softCoefs.push_back (soft[size_t (l)].soft);
        hardCoefs.push_back (hard[size_t (l)].hardCurveCoefs);
        tailCoefs.push_back (hard[size_t (l)].tailCoefs);
    }
    const auto sc = inLanes<vorn::SoftCurveCoefs, T> (softCoefs);
    const auto hc = inLanes<vorn::HardCurveCoefs, T> (hardCoefs);
    const auto tc = inLanes<vorn::HardTailCoefs, T> (tailCoefs);

    // The soft curve, the hard curve and the hard tail behind it.
    vorn::HardTailState<T> tailState;
    expectLanesMatchOneChain<T> (
        [&] (auto in, auto out) {
            for (int n = 0; n < kSamples; ++n)
            {
                const T x = in (n);
                out (vorn::softCurve (sc, x));
                out (vorn::hardTail (tc, tailState, vorn::hardCurve (hc, x)));
            }
        },
        [&] (int l) {
            std::vector<float> r;
            vorn::DriveStage& h = hard[size_t (l)];
            for (int n = 0; n < kSamples; ++n)
            {
                r.push_back (soft[size_t (l)].sat (input (l, n)));
                r.push_back (h.tail (h.sat (input (l, n)), 0));
            }
            return r;
        },
        "drive curves");
}

TYPED_TEST (FilterKernelLanes, LadderTicksWithTheirOptions)
{
    using T = TypeParam;
    constexpr int lanes = vorn::LaneTraits<T>::kLanes;
    // Per lane another resonance, slope, input drive, stage saturation and
    // low-end restore; half the lanes neutral. The slopes change a third of
    // the way in, so the crossfade and the options' glides run too.
    auto patch = [] (int l, bool later) {
        vorn::Params p;
        p.f_slope = later ? (l + 1) % 3 : l % 3;
        const bool options = l % 2 == 1;
        p.f_input = options ? -6.0f + 4.0f * float (l) : 0.0f;
        p.f_stage_sat = options ? 0.15f * float (l) : 0.0f;
        p.f_bass_comp = options ? 0.1f * float (l) : 0.0f;
        return p;
    };
    std::vector<vorn::LadderFilter> one (lanes);
    for (int l = 0; l < lanes; ++l)
    {
        one[size_t (l)].start();
        one[size_t (l)].set (300.0f + 450.0f * float (l), 0.1f + 0.12f * float (l), 0.0f, patch (l, false), 0, kRate);
    }
    std::vector<vorn::LadderCoefs<float>> coefs;
    std::vector<vorn::LadderState<float>> states;
    for (const auto& f : one)
    {
        coefs.push_back (f.c);
        states.push_back (f.channels[0].st);
    }
    auto laneCoefs = inLanes<vorn::LadderCoefs, T> (coefs);
    auto laneState = inLanes<vorn::LadderState, T> (states);
    auto laneFilters = one;

    expectLanesMatchOneChain<T> (
        [&] (auto in, auto out) {
            for (int n = 0; n < kSamples; ++n)
            {
                if (n == kSamples / 3)
                {
                    // The filters' own set() makes the new coefficients and
                    // marks their states; the lanes take both over.
                    std::vector<vorn::LadderCoefs<float>> later;
                    for (int l = 0; l < lanes; ++l)
                    {
                        auto& f = laneFilters[size_t (l)];
                        f.channels[0].st = vorn::LadderState<float> {};
                        f.set (300.0f + 450.0f * float (l), 0.1f + 0.12f * float (l), 0.0f, patch (l, true), 0, kRate);
                        later.push_back (f.c);
                        if (f.channels[0].st.extras)
                            vorn::setLane (laneState.extras, l, true);
                    }
                    laneCoefs = inLanes<vorn::LadderCoefs, T> (later);
                }
                const T x = in (n);
                out (vorn::ladderNeedsFull (laneCoefs, laneState) ? vorn::ladderFull (laneCoefs, laneState, x)
                                                                  : vorn::ladderSimple (laneCoefs, laneState, x));
            }
        },
        [&] (int l) {
            std::vector<float> r;
            vorn::LadderFilter& f = one[size_t (l)];
            for (int n = 0; n < kSamples; ++n)
            {
                if (n == kSamples / 3)
                    f.set (300.0f + 450.0f * float (l), 0.1f + 0.12f * float (l), 0.0f, patch (l, true), 0, kRate);
                r.push_back (f.tick (f.channels[0], input (l, n)));
            }
            return r;
        },
        "ladder");
}

TYPED_TEST (FilterKernelLanes, AnalogModels)
{
    using T = TypeParam;
    constexpr int lanes = vorn::LaneTraits<T>::kLanes;
    using vorn::FilterType;
    for (const FilterType type : { FilterType::diode18, FilterType::ota24, FilterType::cem24,
                                   FilterType::svf12Multimode, FilterType::scream12 })
    {
        std::vector<vorn::AnalogFilter> one (lanes);
        std::vector<vorn::AnalogCoefs<float>> coefs;
        for (int l = 0; l < lanes; ++l)
        {
            one[size_t (l)].setCoefs (type, 150.0f * std::pow (1.7f, float (l)), float (l) / float (lanes - 1),
                                      0.13f * float (l), kRate, l == lanes - 1 ? 1 : 0);
            coefs.push_back (one[size_t (l)].c);
        }
        const auto c = inLanes<vorn::AnalogCoefs, T> (coefs);
        vorn::AnalogState<T> st;
        auto tick = [type] (const auto& cc, auto& s, auto x) {
            x = x * cc.inScale;
            switch (type)
            {
                case FilterType::diode18: return vorn::diodeTick (cc, s, x);
                case FilterType::ota24: return vorn::fourPoleTick<false> (cc, s, x);
                case FilterType::cem24: return vorn::fourPoleTick<true> (cc, s, x);
                case FilterType::svf12Multimode: return vorn::svfMultimodeTick (cc, s, x);
                default: return vorn::screamTick (cc, s, x);
            }
        };
        expectLanesMatchOneChain<T> (
            [&] (auto in, auto out) {
                for (int n = 0; n < kSamples; ++n)
                    out (tick (c, st, in (n)));
            },
            [&] (int l) {
                std::vector<float> r;
                for (int n = 0; n < kSamples; ++n)
                    r.push_back (one[size_t (l)].tick (one[size_t (l)].channels[0], input (l, n)));
                return r;
            },
            "type " + std::to_string (vorn::choiceOf (type)));
    }
}

TYPED_TEST (FilterKernelLanes, HalfBandRings)
{
    using T = TypeParam;
    vorn::HalfBandRings<vorn::HalfBand, T> wide;
    vorn::HalfBandRings<vorn::ShortHalfBand, T> shortWide;
    expectLanesMatchOneChain<T> (
        [&] (auto in, auto out) {
            for (int n = 0; n < kSamples; ++n)
            {
                out (wide.process (in (n), [] (T v) { return vorn::saturate (v); }));
                out (shortWide.process (in (n), [] (T v) { return v * 0.5f; }));
            }
        },
        [&] (int l) {
            vorn::HalfBandOversampler one;
            vorn::ShortHalfBandOversampler shortOne;
            std::vector<float> r;
            for (int n = 0; n < kSamples; ++n)
            {
                r.push_back (one.process (input (l, n), [] (float v) { return vorn::saturate (v); }));
                r.push_back (shortOne.process (input (l, n), [] (float v) { return v * 0.5f; }));
            }
            return r;
        },
        "half-band rings");
}

TYPED_TEST (FilterKernelLanes, SaturationNearItsEndsIsTheOneChainCurve)
{
    // Every float from 4 to just beyond the ends at +-4.97 (and the
    // non-finite ones): the lanes, which leave out the one-chain curve's
    // clamp to +-1, give its bits. Below 4 the curve is below tanh (4) + a
    // few units in the last place, far from the clamp.
    using T = TypeParam;
    constexpr int lanes = vorn::LaneTraits<T>::kLanes;
    std::vector<float> xs;
    for (float x = 4.0f; x <= 5.0f; x = std::nextafter (x, 6.0f))
    {
        xs.push_back (x);
        xs.push_back (-x);
    }
    for (const float x : { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(), 0.0f, -0.0f, 1.0f, 3.999f })
        xs.push_back (x);
    while (xs.size() % size_t (lanes) != 0)
        xs.push_back (0.5f);

    size_t differing = 0, beyondOne = 0;
    float firstDiffering = 0.0f;
    for (size_t i = 0; i < xs.size(); i += size_t (lanes))
    {
        T v {};
        for (int l = 0; l < lanes; ++l)
            vorn::setLane (v, l, xs[i + size_t (l)]);
        const T r = vorn::saturate (v);
        for (int l = 0; l < lanes; ++l)
        {
            const float got = vorn::getLane (r, l);
            const float want = vorn::saturate (xs[i + size_t (l)]);
            const bool same = std::isnan (want) ? std::isnan (got) : std::memcmp (&got, &want, sizeof (float)) == 0;
            if (! same && differing++ == 0)
                firstDiffering = xs[i + size_t (l)];
            beyondOne += std::abs (got) > 1.0f ? 1 : 0;
        }
    }
    EXPECT_EQ (differing, 0u) << "first at " << firstDiffering;
    EXPECT_EQ (beyondOne, 0u);
}
