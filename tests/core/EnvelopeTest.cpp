#include "engine/modulation/Envelope.h"
#include "support/Signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using vorn::EnvState;

namespace {

// Steps the envelope n times and returns the levels it gave.
std::vector<float> run (EnvState& e, size_t n)
{
    std::vector<float> out (n);
    for (auto& v : out)
        v = e.step();
    return out;
}

// Samples taken until the level first satisfies the condition (the sample that
// does counts), or -1.
template <typename Cond>
long samplesUntil (EnvState& e, Cond cond, long limit)
{
    for (long n = 1; n <= limit; ++n)
        if (cond (e.step()))
            return n;
    return -1;
}

// Allowed error of a measured stage time: two samples, plus 0.5 % of long
// stages (the single-precision level accumulates its rounding).
double tolerance (double expectedSamples) { return 2.0 + 0.005 * expectedSamples; }

} // namespace

TEST (Envelope, StageTimesInSamplesAtCommonRates)
{
    vorntest::ScopedFlushDenormals ftz;
    const struct
    {
        float a, d, s, r;
    } shapes[] = {
        { 0.005f, 0.1f, 0.5f, 0.2f },
        { 0.25f, 1.0f, 0.2f, 2.0f },
        { 0.001f, 0.001f, 0.7f, 0.001f },
        { 2.0f, 0.05f, 0.9f, 0.5f },
    };
    for (float sr : { 44100.0f, 48000.0f, 96000.0f })
        for (const auto& sh : shapes)
        {
            SCOPED_TRACE (testing::Message() << "sr " << sr << " A " << sh.a << " D " << sh.d << " S " << sh.s << " R " << sh.r);
            EnvState e;
            e.setRates (sh.a, sh.d, sh.s, sh.r, sr);
            e.start();

            // Attack: linear, reaches exactly 1 after A seconds.
            const long attack = samplesUntil (
                e, [] (float v) { return v >= 1.0f; }, long (20 * sr));
            EXPECT_NEAR (double (attack), sh.a * sr, tolerance (sh.a * sr));
            EXPECT_EQ (e.stage, EnvState::kDecay);

            // Decay: 99 % of the way to the sustain level after D seconds.
            const float decayMark = sh.s + 0.01f * (1.0f - sh.s);
            const long decay = samplesUntil (
                e, [&] (float v) { return v <= decayMark; }, long (20 * sr));
            EXPECT_NEAR (double (decay), sh.d * sr, tolerance (sh.d * sr));

            // Sustain: settles on the level and holds it. (A slow decay may come
            // to rest a hair above the level, where its single-precision step
            // vanishes; at most 0.2 % of full scale here.)
            run (e, size_t (3 * sh.d * sr));
            const auto held = run (e, size_t (sr / 2));
            EXPECT_NEAR (vorntest::peak (held), sh.s, 0.002);
            EXPECT_EQ (vorntest::largestStep (held), 0.0);

            // Release: 1 % of the level left after R seconds, then idle at exactly 0.
            e.release();
            const long release = samplesUntil (
                e, [&] (float v) { return v <= 0.01f * sh.s; }, long (20 * sr));
            EXPECT_NEAR (double (release), sh.r * sr, tolerance (sh.r * sr));
            const auto tail = run (e, size_t (3 * sh.r * sr) + 10);
            EXPECT_EQ (e.stage, EnvState::kIdle);
            EXPECT_EQ (tail.back(), 0.0f);
            EXPECT_FALSE (vorntest::hasDenormals (tail));
        }
}

TEST (Envelope, TimesBelowOneMillisecondCountAsOne)
{
    for (float t : { 0.0f, -1.0f, 0.0004f })
    {
        EnvState e;
        e.setRates (t, t, 0.0f, t, 48000.0f);
        e.start();
        EXPECT_NEAR (double (samplesUntil (
                         e, [] (float v) { return v >= 1.0f; }, 1000)),
                     48.0, 1.0)
            << t;
        EXPECT_NEAR (double (samplesUntil (
                         e, [] (float v) { return v <= 0.01f; }, 1000)),
                     48.0, 1.0)
            << t;
    }
}

TEST (Envelope, SustainFollowsTheParameterAndZeroSustainStaysSilent)
{
    EnvState e;
    e.setRates (0.001f, 0.01f, 0.6f, 0.1f, 48000.0f);
    e.start();
    run (e, 4800);
    ASSERT_EQ (e.stage, EnvState::kSustain);
    EXPECT_EQ (e.step(), 0.6f);

    e.setRates (0.001f, 0.01f, 0.25f, 0.1f, 48000.0f); // the next render call
    EXPECT_EQ (e.step(), 0.25f);

    EnvState z;
    z.setRates (0.001f, 0.01f, 0.0f, 0.1f, 48000.0f);
    z.start();
    run (z, 4800);
    EXPECT_EQ (z.stage, EnvState::kSustain);
    EXPECT_EQ (z.level, 0.0f);
    z.release(); // from 0 the release is over at once
    z.step();
    EXPECT_TRUE (z.isIdle());
}

// Where each test interrupts the envelope: in the attack, the decay, the
// sustain and the release.
namespace {
struct Interrupt
{
    const char* name;
    long samples;
    bool released;
};
constexpr float kSr = 48000.0f;
constexpr float kA = 0.1f, kD = 0.3f, kS = 0.5f, kR = 0.4f;
const Interrupt kInterrupts[] = {
    { "attack", long (0.05f * kSr), false },
    { "decay", long (0.2f * kSr), false },
    { "sustain", long (2.0f * kSr), false },
    { "release", long (2.0f * kSr), true },
};

EnvState envelopeAt (const Interrupt& at)
{
    EnvState e;
    e.setRates (kA, kD, kS, kR, kSr);
    e.start();
    run (e, size_t (at.samples));
    if (at.released)
    {
        e.release();
        run (e, size_t (0.1f * kSr));
    }
    return e;
}
} // namespace

TEST (Envelope, RetriggerFromAnyStageRisesFromTheCurrentLevelWithoutAJump)
{
    for (const auto& at : kInterrupts)
    {
        SCOPED_TRACE (at.name);
        EnvState e = envelopeAt (at);
        const float before = e.level;
        ASSERT_GT (before, 0.0f);
        ASSERT_LT (before, 1.0f + 1e-6f);

        e.retrigger();
        std::vector<float> out { before };
        const auto after = run (e, size_t (kA * kSr) + 4);
        out.insert (out.end(), after.begin(), after.end());

        // Never more than one attack step per sample, so no click.
        EXPECT_LE (vorntest::largestStep (out), 1.0 / (kA * kSr) + 1e-6);
        // The remaining distance takes its share of the attack time.
        const auto top = std::find (out.begin(), out.end(), 1.0f) - out.begin();
        EXPECT_NEAR (double (top), (1.0 - before) * kA * kSr, 2.0);
    }
}

TEST (Envelope, ReleaseFromAnyStageFallsFromTheCurrentLevelWithoutAJump)
{
    for (const auto& at : kInterrupts)
    {
        if (at.released)
            continue;
        SCOPED_TRACE (at.name);
        EnvState e = envelopeAt (at);
        const float before = e.level;
        ASSERT_GT (before, 0.0f);

        e.release();
        std::vector<float> out { before };
        const auto after = run (e, size_t (3 * kR * kSr));
        out.insert (out.end(), after.begin(), after.end());

        EXPECT_LE (vorntest::largestStep (out), double (before) * 4.6 / (kR * kSr));
        const auto onePercent = std::find_if (out.begin(), out.end(), [&] (float v) { return v <= 0.01f * before; }) - out.begin();
        EXPECT_NEAR (double (onePercent), kR * kSr, tolerance (kR * kSr));
        EXPECT_TRUE (e.isIdle());
        EXPECT_EQ (out.back(), 0.0f);
    }
}

TEST (Envelope, IdleAndUnknownStages)
{
    EnvState idle;
    idle.setRates (kA, kD, kS, kR, kSr);
    idle.release(); // a note-off on an idle envelope keeps it idle
    EXPECT_TRUE (idle.isIdle());
    EXPECT_EQ (idle.step(), 0.0f);

    EnvState odd;
    odd.stage = 7;
    odd.level = 0.3f;
    EXPECT_EQ (odd.step(), 0.3f);
    EXPECT_EQ (odd.step(), 0.3f);
}

TEST (Envelope, AccentedNoteShortensOnlyTheFilterDecay)
{
    vorn::Params p;
    for (auto& a : p.env)
        a = { 0.001f, 3.0f, 0.0f, 0.3f };
    const float sr = 44100.0f;

    // Samples the filter (k = 1) or amplitude (k = 0) envelope takes from its
    // peak to 1 % of it.
    auto decayTime = [&] (bool accented, float amount, int k) {
        p.acc_amount = amount;
        EnvState env[vorn::kNumEnvs];
        vorn::setEnvelopeRates (env, p, accented, sr);
        vorn::startEnvelopes (env);
        samplesUntil (
            env[k], [] (float v) { return v >= 1.0f; }, 1000);
        return double (samplesUntil (
                   env[k], [] (float v) { return v <= 0.01f; }, long (10 * sr)))
            / sr;
    };

    EXPECT_NEAR (decayTime (true, 0.5f, vorn::kEnvFilter), vorn::kAccentMaxFilterDecay, 0.001);
    EXPECT_NEAR (decayTime (true, 0.5f, vorn::kEnvAmp), 3.0, 0.01);
    EXPECT_NEAR (decayTime (true, 0.0f, vorn::kEnvFilter), 3.0, 0.01);
    EXPECT_NEAR (decayTime (false, 1.0f, vorn::kEnvFilter), 3.0, 0.01);

    p.env[vorn::kEnvFilter].d = 0.2f; // a shorter decay stays as it is
    EXPECT_NEAR (decayTime (true, 1.0f, vorn::kEnvFilter), 0.2, 0.001);
}

TEST (Envelope, StartRetriggerAndReleaseActOnAllFour)
{
    vorn::Params p;
    EnvState env[vorn::kNumEnvs];
    vorn::setEnvelopeRates (env, p, false, 48000.0f);
    env[vorn::kEnv2].stage = EnvState::kIdle;
    vorn::startEnvelopes (env);
    for (const auto& e : env)
        EXPECT_EQ (e.stage, EnvState::kAttack);

    for (auto& e : env)
        run (e, 2000);
    vorn::releaseEnvelopes (env);
    for (const auto& e : env)
        EXPECT_EQ (e.stage, EnvState::kRelease);

    vorn::retriggerEnvelopes (env);
    for (const auto& e : env)
    {
        EXPECT_EQ (e.stage, EnvState::kAttack);
        EXPECT_GT (e.level, 0.5f);
    }
}
