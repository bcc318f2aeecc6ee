#include "engine/modulation/ModMatrix.h"
#include "params/ChoiceLists.h"
#include "support/FloatBits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

using vorn::ModMatrix;
using vorn::ModSlot;

namespace {

using vorntest::bitsOf;
using vorntest::floatOf;

struct Matrix
{
    ModSlot slots[vorn::kNumSlots];

    Matrix (std::initializer_list<ModSlot> list)
    {
        int k = 0;
        for (const auto& s : list)
            slots[k++] = s;
    }
};

// Distinct source values, as the modulators would have left them.
struct Sources
{
    float v[vorn::kNumModSources] = {};
    Sources()
    {
        v[vorn::kSrcLfo1] = 0.5f;
        v[vorn::kSrcLfo1 + 1] = -0.75f;
        v[vorn::kSrcMseg1 + 3] = 0.2f;
        v[vorn::kSrcAmpEnv] = 0.8f;
        v[vorn::kSrcEnv1] = 0.4f;
        v[vorn::kSrcVelocity] = 1.0f;
        v[vorn::kSrcPitchBend] = -0.5f;
        v[vorn::kSrcKick] = 0.25f;
    }
};

std::string nameOf (int dst) { return vornparams::dstNames()[size_t (dst)]; }

} // namespace

TEST (ModMatrix, SumsPerDestination)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* name;
        Matrix matrix;
        std::map<int, float> sums; // every other destination is 0
    } cases[] = {
        { "square law", { { 13, 19, 0.5f } }, { { 19, 0.25f } } },
        { "sign kept", { { 13, 19, -0.5f } }, { { 19, -0.25f } } },
        { "full amount", { { 16, 1, 1.0f } }, { { 1, -0.5f } } },
        { "two slots add", { { 13, 19, 1.0f }, { 1, 19, 1.0f } }, { { 19, 1.5f } } },
        { "opposite slots cancel", { { 9, 22, 0.5f }, { 9, 22, -0.5f } }, {} },
        { "several destinations", { { 1, 26, 0.5f }, { 2, 10, 1.0f }, { 8, 80, -1.0f }, { 24, 45, 1.0f } }, { { 26, 0.125f }, { 10, -0.75f }, { 80, -0.2f }, { 45, 0.25f } } },
        { "inactive slots ignored", { { 0, 19, 1.0f }, { 25, 19, 1.0f }, { 13, 0, 1.0f }, { 13, 81, 1.0f }, { 13, 19, 0.0f }, { 11, 33, 1.0f } }, { { 33, 0.4f } } },
        { "NaN amount adds nothing", { { 13, 19, nan }, { 1, 19, 1.0f } }, { { 19, 0.5f } } },
        { "amounts beyond the range act as the ends", { { 13, 19, 2.0f }, { 13, 20, -std::numeric_limits<float>::infinity() } }, { { 19, 1.0f }, { 20, -1.0f } } },
    };
    const Sources src;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ModMatrix m;
        m.set (c.matrix.slots);
        m.secondPass (src.v);
        for (int d = 0; d < vorn::kNumModDsts; ++d)
        {
            const auto it = c.sums.find (d);
            EXPECT_FLOAT_EQ (m.sum[d], it != c.sums.end() ? it->second : 0.0f) << nameOf (d);
        }
        // Each pass starts over: the same sources give the same sums.
        const std::vector<float> once (std::begin (m.sum), std::end (m.sum));
        m.secondPass (src.v);
        EXPECT_EQ (std::vector<float> (std::begin (m.sum), std::end (m.sum)), once);
    }
}

// A destination adds its slots' terms in slot order, whatever other
// destinations' slots sit between them: with a tiny term first and two
// that cancel after it, another order would lose or keep the tiny one.
TEST (ModMatrix, EachDestinationAddsItsTermsInSlotOrder)
{
    Sources src;
    src.v[vorn::kSrcModWheel] = 1e-8f;
    const Matrix matrix { { vorn::kSrcModWheel, 19, 1.0f }, { vorn::kSrcEnv1, 20, 0.5f }, { vorn::kSrcVelocity, 19, 1.0f }, { vorn::kSrcVelocity, 26, 0.5f }, { vorn::kSrcVelocity, 19, -1.0f }, { vorn::kSrcModWheel, 26, 1.0f }, { vorn::kSrcLfo1, 20, -0.5f } };
    ModMatrix m;
    m.set (matrix.slots);
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE (pass == 0 ? "first pass" : "second pass");
        if (pass == 0)
            m.firstPass (src.v);
        else
            m.secondPass (src.v);
        const float lfoDst = (0.0f + 0.25f * 1.0f) + 1.0f * 1e-8f;
        EXPECT_EQ (m.sum[26], lfoDst);
        if (pass == 0)
        {
            EXPECT_EQ (m.sum[19], 0.0f) << "left to the second pass";
            continue;
        }
        EXPECT_EQ (m.sum[19], ((0.0f + 1e-8f) + 1.0f) + -1.0f);
        EXPECT_EQ (m.sum[19], 0.0f) << "the tiny term went under first";
        EXPECT_EQ (m.sum[20], (0.0f + 0.25f * 0.4f) + -0.25f * 0.5f);
    }
}

// The form a render call runs: the destinations only block sources reach
// summed once, the passes of each sample over the rest. Sample after sample,
// with the per-sample sources moving, it must leave the sums the plain passes
// leave, bit for bit: after the first pass on its destinations (and on all,
// once the second-pass ones are cleared as the plain first pass clears them),
// after the second on every one. Destinations reached by block sources only,
// by moving ones only and by both (in either order), in both passes.
TEST (ModMatrix, PerCallFormLeavesTheSumsOfThePlainPasses)
{
    using namespace vorn;
    const Matrix matrix { { kSrcModWheel, kDstCutoff, 0.7f }, { kSrcEnv1, kDstPitch, 0.3f }, { kSrcKey, kDstLfoRate1, -0.4f }, { kSrcLfo1, kDstCutoff, 0.45f }, { kSrcAmpEnv, kDstLfoDepth1, 0.9f }, { kSrcRandom, kDstLfoDepth1, 0.2f }, { kSrcSeqStep, kDstAmp, 0.6f }, { kSrcCc74, kDstAmp, -0.35f }, { kSrcVelocity, kDstResonance, 0.5f }, { kSrcPitchBend, 50, 0.8f }, { kSrcKick, 50, -0.25f }, { kSrcAftertouch, 60, 1.0f } };
    ModMatrix plain, perCall;
    plain.set (matrix.slots);
    perCall.set (matrix.slots);
    float src[kNumModSources] = {};
    src[kSrcModWheel] = 0.31f;
    src[kSrcKey] = -0.2f;
    src[kSrcRandom] = 0.77f;
    src[kSrcSeqStep] = -0.6f;
    src[kSrcCc74] = 0.13f;
    src[kSrcPitchBend] = 0.5f;
    src[kSrcAftertouch] = 0.9f;
    float sums[kNumModDsts] = {}, split[kNumModDsts] = {};
    perCall.constantSumsOf (src, sums);
    std::uint32_t rng = 99;
    for (int i = 0; i < 200; ++i)
    {
        for (int source : { kSrcLfo1, kSrcAmpEnv, kSrcEnv1, kSrcVelocity, kSrcKick })
            src[source] = vorn::voiceRandom (rng);
        plain.firstPass (src);
        perCall.firstVaryingPassOf (src, sums);
        for (int d = kFirstPassDst; d < kNumModDsts; ++d)
            ASSERT_EQ (bitsOf (sums[d]), bitsOf (plain.sum[d])) << "first pass, sample " << i << ", " << nameOf (d);
        if (i % 50 == 7)
        {
            // A voice ending here leaves the sums as they are between the passes.
            perCall.clearLaterDstsOf (sums);
            for (int d = 0; d < kNumModDsts; ++d)
                ASSERT_EQ (bitsOf (sums[d]), bitsOf (plain.sum[d])) << "between the passes, " << nameOf (d);
            perCall.constantSumsOf (src, sums);
        }
        src[kSrcEnv1] = vorn::voiceRandom (rng);
        plain.secondPass (src);
        perCall.secondVaryingPassOf (src, sums);
        for (int d = 0; d < kNumModDsts; ++d)
            ASSERT_EQ (bitsOf (sums[d]), bitsOf (plain.sum[d])) << "second pass, sample " << i << ", " << nameOf (d);

        // The second pass in its two parts: the every-sample destinations
        // at once, all of them once the settled part has run too.
        std::copy (std::begin (sums), std::end (sums), std::begin (split));
        for (int d = 0; d < kNumModDsts; ++d)
            if (perCall.varies[d])
                split[d] = std::numeric_limits<float>::quiet_NaN();
        perCall.secondEachSamplePassOf (src, split);
        for (int d = 0; d < kNumModDsts; ++d)
            if (ModMatrix::readEverySample (d))
                ASSERT_EQ (bitsOf (split[d]), bitsOf (plain.sum[d])) << "every-sample part, sample " << i << ", " << nameOf (d);
        perCall.secondSettledPassOf (src, split);
        for (int d = 0; d < kNumModDsts; ++d)
            ASSERT_EQ (bitsOf (split[d]), bitsOf (plain.sum[d])) << "both parts, sample " << i << ", " << nameOf (d);
    }
    EXPECT_TRUE (perCall.hasSettledTerms());
    EXPECT_NE (plain.sum[kDstCutoff], 0.0f);
    EXPECT_NE (plain.sum[kDstAmp], 0.0f);
}

TEST (ModMatrix, FirstPassSumsOnlyModulatorAndEffectDestinations)
{
    const Matrix matrix { { 13, 19, 1.0f }, { 13, 24, 1.0f }, { 9, 25, 1.0f }, { 9, 36, 0.5f }, { 13, 44, 1.0f }, { 1, 45, 1.0f }, { 11, 32, -1.0f } };
    const Sources src;
    ModMatrix m;
    m.set (matrix.slots);

    m.secondPass (src.v);
    EXPECT_FLOAT_EQ (m.sum[19], 1.0f);
    EXPECT_FLOAT_EQ (m.sum[24], 1.0f);

    m.firstPass (src.v); // clears what the last second pass left below 25
    std::map<int, float> expected { { 25, 0.8f }, { 36, 0.2f }, { 44, 1.0f }, { 45, 0.5f }, { 32, -0.4f } };
    for (int d = 0; d < vorn::kNumModDsts; ++d)
    {
        const auto it = expected.find (d);
        EXPECT_FLOAT_EQ (m.sum[d], it != expected.end() ? it->second : 0.0f) << nameOf (d);
    }
}

TEST (ModMatrix, UsedFlagsMarkExactlyTheSourcesOfActiveSlots)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Matrix matrix { { 1, 19, 0.3f }, { 11, 1, 1.0f }, { 11, 2, -1.0f }, { 24, 80, 0.1f }, { 5, 19, 0.0f }, // amount 0
                          { 6, 0, 1.0f },                                                                        // no destination
                          { 7, 81, 1.0f },                                                                       // past the last destination
                          { 25, 19, 1.0f },
                          { -1, 19, 1.0f },
                          { 0, 19, 1.0f },
                          { 12, 19, -0.0f }, // negative zero is zero
                          { 3, 22, nan } };  // NaN is not 0: active, contributes nothing
    ModMatrix m;
    m.set (matrix.slots);
    EXPECT_EQ (m.numSlots, 5);
    for (int s = 0; s < vorn::kNumModSources; ++s)
    {
        const bool expected = s == 1 || s == 3 || s == 11 || s == 24;
        EXPECT_EQ (m.isUsed (s), expected) << vornparams::srcNames()[size_t (s)];
    }
    EXPECT_FALSE (m.isUsed (-1));
    EXPECT_FALSE (m.isUsed (25));

    const Sources src;
    m.secondPass (src.v);
    EXPECT_EQ (m.sum[22], 0.0f);
    for (float v : m.sum)
        EXPECT_TRUE (std::isfinite (v));
}

TEST (ModMatrix, ActiveSlotsKeepSlotOrder)
{
    const Matrix matrix { { 13, 19, 0.0f }, { 9, 30, 0.5f }, { 13, 2, 1.0f }, { 1, 50, -1.0f } };
    ModMatrix m;
    m.set (matrix.slots);
    ASSERT_EQ (m.numSlots, 3);
    EXPECT_EQ (m.slots[0].dst, 30);
    EXPECT_EQ (m.slots[1].dst, 2);
    EXPECT_EQ (m.slots[2].dst, 50);
    EXPECT_EQ (m.numFirstPass, 2);

    m.set (Matrix {}.slots); // an empty matrix clears everything
    EXPECT_EQ (m.numSlots, 0);
    for (float v : m.sum)
        EXPECT_EQ (v, 0.0f);
}
