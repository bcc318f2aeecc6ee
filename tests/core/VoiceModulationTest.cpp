#include "engine/modulation/VoiceModulation.h"
#include "support/Signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using vorn::EnvState;

namespace {

// The modulation part of one voice, driven the way the voice's render drives
// it: per-call set-up, then per sample the first pass with the LFOs and
// multi-stage envelopes, the envelopes and the second pass.
struct ModVoice
{
    vorn::Params p;
    float sampleRate = 48000.0f;
    EnvState env[vorn::kNumEnvs];
    vorn::LfoState lfo[vorn::kNumLfos];
    vorn::MsegState mseg[vorn::kNumMsegs];
    float src[vorn::kNumModSources] = {};
    std::uint32_t rng = 1234;
    bool gate = false;
    vorn::VoiceModulation mod;

    ModVoice()
    {
        for (auto& s : p.matrix)
            s = {};
    }

    void start (float velocity = 1.0f)
    {
        gate = true;
        vorn::setEnvelopeRates (env, p, false, sampleRate);
        vorn::startEnvelopes (env);
        vorn::startLfos (lfo, p, rng);
        vorn::restartMsegs (mseg, p);
        std::fill (std::begin (src), std::end (src), 0.0f);
        src[vorn::kSrcVelocity] = velocity;
    }

    void noteOff()
    {
        gate = false;
        vorn::releaseEnvelopes (env);
    }

    // One render call of n samples; each (i) runs after every second pass.
    // Returns the samples rendered before the amplitude envelope ended.
    template <typename Each>
    int render (int n, Each&& each)
    {
        vorn::setEnvelopeRates (env, p, false, sampleRate);
        vorn::setBlockSources (src, p, 0.0f, 0.0f);
        mod.set (p, sampleRate);
        for (int i = 0; i < n; ++i)
        {
            mod.stepModulators (lfo, mseg, src, gate, rng);
            if (! mod.stepEnvelopes (env, src))
                return i;
            mod.secondPass (src);
            each (i);
        }
        return n;
    }

    // Renders in chunks of 256 and collects one destination's sums.
    std::vector<float> collect (int dst, size_t samples)
    {
        std::vector<float> out;
        while (out.size() < samples)
            render (int (std::min<size_t> (256, samples - out.size())), [&] (int) { out.push_back (mod.sum()[dst]); });
        return out;
    }
};

} // namespace

TEST (VoiceModulation, SyncedLfoWithItsRateDestinationAtFull)
{
    // "1/4" at 120 BPM: one cycle per 0.5 s; the mod wheel on the rate
    // destination at +1 runs it 16 times faster.
    for (float wheel : { 0.0f, 1.0f })
    {
        ModVoice v;
        v.p.tempo = 120.0f;
        v.p.lfo[0] = {};
        v.p.lfo[0].sync = 7;
        v.p.matrix[0] = { vorn::kSrcLfo1, vorn::kDstCutoff, 1.0f };
        v.p.matrix[1] = { vorn::kSrcModWheel, vorn::kDstLfoRate1, 1.0f };
        v.p.mod_wheel = wheel;
        v.p.env[vorn::kEnvAmp].s = 1.0f;
        v.start();
        const auto out = v.collect (vorn::kDstCutoff, 48000 * 2);
        EXPECT_NEAR (vorntest::zeroCrossingFrequency (out, 48000.0), wheel > 0.0f ? 32.0 : 2.0, 0.01) << wheel;
    }
}

TEST (VoiceModulation, UnusedEnvelopeKeepsItsStateAndContinuesWhenUsed)
{
    ModVoice v;
    v.p.env[vorn::kEnv1] = { 0.1f, 0.2f, 0.5f, 0.3f };
    v.p.env[vorn::kEnvAmp].s = 1.0f;
    v.start();
    v.render (4800, [] (int) {}); // 0.1 s, nobody uses Env 1
    EXPECT_EQ (v.env[vorn::kEnv1].stage, EnvState::kAttack);
    EXPECT_EQ (v.env[vorn::kEnv1].level, 0.0f);
    EXPECT_GT (v.env[vorn::kEnvAmp].level, 0.9f); // the amplitude envelope always runs

    // Now a slot uses it: it takes its whole attack from where it stood.
    v.p.matrix[0] = { vorn::kSrcEnv1, vorn::kDstPitch, 1.0f };
    std::vector<float> out;
    v.render (4800 + 10, [&] (int) { out.push_back (v.mod.sum()[vorn::kDstPitch]); });
    EXPECT_NEAR (out.front(), 1.0 / 4800.0, 1e-6);
    const auto top = std::find (out.begin(), out.end(), 1.0f) - out.begin() + 1;
    EXPECT_NEAR (double (top), 4800.0, 2.0);

    // Unused again while the key is released: it stays where it was.
    v.p.matrix[0] = {};
    v.noteOff();
    v.render (4800, [] (int) {});
    EXPECT_EQ (v.env[vorn::kEnv1].stage, EnvState::kRelease);
    EXPECT_GT (v.env[vorn::kEnv1].level, 0.9f);
}

TEST (VoiceModulation, UnusedLfoPausesAndResumes)
{
    ModVoice v;
    v.p.env[vorn::kEnvAmp].s = 1.0f;
    v.p.lfo[1] = {};
    v.p.lfo[1].shape = vorn::kLfoSawUp;
    v.p.lfo[1].rate = 1.0f;
    v.p.matrix[3] = { vorn::kSrcLfo1 + 1, vorn::kDstDrive, 1.0f };
    v.start();
    auto before = v.collect (vorn::kDstDrive, 4800); // 0.1 s of a 1 Hz saw from -1
    EXPECT_NEAR (before.back(), -0.8, 1e-3);

    v.p.matrix[3] = {};
    const float src = v.src[vorn::kSrcLfo1 + 1];
    v.collect (vorn::kDstDrive, 48000);
    EXPECT_EQ (v.src[vorn::kSrcLfo1 + 1], src);

    v.p.matrix[3] = { vorn::kSrcLfo1 + 1, vorn::kDstDrive, 1.0f };
    const auto after = v.collect (vorn::kDstDrive, 10);
    EXPECT_NEAR (after.front(), -0.8 + 2.0 / 48000.0, 1e-4);
}

TEST (VoiceModulation, ModulatorDestinationsTakeThePreviousSamplesSources)
{
    // LFO 1 is a square of depth 0 whose depth comes from the amplitude
    // envelope: its magnitude follows the envelope one sample late.
    ModVoice v;
    v.p.env[vorn::kEnvAmp] = { 0.01f, 0.2f, 1.0f, 0.1f };
    v.p.lfo[0] = {};
    v.p.lfo[0].shape = vorn::kLfoSquare;
    v.p.lfo[0].rate = 0.1f;
    v.p.lfo[0].depth = 0.0f;
    v.p.matrix[0] = { vorn::kSrcAmpEnv, vorn::kDstLfoDepth1, 1.0f };
    v.p.matrix[1] = { vorn::kSrcLfo1, vorn::kDstCutoff, 1.0f };
    v.p.matrix[2] = { vorn::kSrcAmpEnv, vorn::kDstAmp, 1.0f };
    v.start();
    float previousEnv = 0.0f;
    int checked = 0;
    v.render (256, [&] (int) {
        const auto& m = v.mod.sum();
        EXPECT_EQ (m[vorn::kDstAmp], v.env[vorn::kEnvAmp].level); // second pass: this sample's envelope
        EXPECT_EQ (m[vorn::kDstCutoff], previousEnv);             // first pass: the last sample's
        previousEnv = v.env[vorn::kEnvAmp].level;
        ++checked;
    });
    EXPECT_EQ (checked, 256);
    EXPECT_GT (previousEnv, 0.5f);
}

TEST (VoiceModulation, WheelOnLfoDepthAndMsegSpeed)
{
    // The mod wheel opens an LFO whose own depth is 0.
    for (float wheel : { 0.0f, 0.5f, 1.0f })
    {
        ModVoice v;
        v.p.env[vorn::kEnvAmp].s = 1.0f;
        v.p.lfo[0] = {};
        v.p.lfo[0].depth = 0.0f;
        v.p.mod_wheel = wheel;
        v.p.matrix[4] = { vorn::kSrcModWheel, vorn::kDstLfoDepth1, 1.0f };
        v.p.matrix[5] = { vorn::kSrcLfo1, vorn::kDstCutoff, 1.0f };
        v.start();
        EXPECT_NEAR (vorntest::peak (v.collect (vorn::kDstCutoff, 24000)), wheel, 1e-3) << wheel;
    }

    // The wheel at 1/3 on the speed destination halves a multi-stage pass.
    for (float wheel : { 0.0f, 1.0f / 3.0f })
    {
        ModVoice v;
        v.p.env[vorn::kEnvAmp].s = 1.0f;
        v.p.mseg[2] = {};
        v.p.mseg[2].stages = 1;
        v.p.mseg[2].level[0] = 1.0f;
        v.p.mseg[2].len = 1.0f;
        v.p.mod_wheel = wheel;
        v.p.matrix[0] = { vorn::kSrcModWheel, vorn::kDstMsegSpeed1 + 2, 1.0f };
        v.p.matrix[1] = { vorn::kSrcMseg1 + 2, vorn::kDstResonance, 1.0f };
        v.start();
        const auto out = v.collect (vorn::kDstResonance, 60000);
        const auto end = std::find (out.begin(), out.end(), 1.0f) - out.begin() + 1;
        EXPECT_NEAR (double (end) / 48000.0, wheel > 0.0f ? 0.5 : 1.0, 2.0 / 48000.0) << wheel;
    }
}

TEST (VoiceModulation, VoiceEndsWhenTheAmplitudeEnvelopeDoes)
{
    ModVoice v;
    v.p.env[vorn::kEnvAmp] = { 0.001f, 0.1f, 0.5f, 0.1f };
    v.p.matrix[0] = { vorn::kSrcAmpEnv, vorn::kDstAmp, 1.0f };
    v.start();
    EXPECT_EQ (v.render (4800, [] (int) {}), 4800);
    v.noteOff();

    // From 0.5 the release needs R ln (0.5 / 0.0001) / 4.6 seconds to fall below 0.0001.
    const double expected = 0.1 * std::log (0.5 / 0.0001) / 4.6 * 48000.0;
    int rendered = 0, last = 256;
    while (last == 256)
        rendered += last = v.render (256, [] (int) {});
    EXPECT_NEAR (double (rendered), expected, 0.005 * expected);
    EXPECT_TRUE (v.env[vorn::kEnvAmp].isIdle());
    EXPECT_EQ (v.render (256, [] (int) {}), 0); // an idle voice renders nothing
}

TEST (VoiceModulation, NoteAndBlockSources)
{
    const struct
    {
        int note;
        float key;
    } keys[] = {
        { 60, 0.0f },
        { 72, 1.0f / 3.0f },
        { 96, 1.0f },
        { 127, 1.0f },
        { 48, -1.0f / 3.0f },
        { 24, -1.0f },
        { 0, -1.0f },
    };
    for (const auto& k : keys)
        EXPECT_FLOAT_EQ (vorn::keySource (k.note), k.key) << k.note;

    vorn::Params p;
    p.mod_wheel = 0.25f;
    p.pitch_bend = -0.5f;
    p.pressure = 0.75f;
    p.cc74 = 1.0f;
    float src[vorn::kNumModSources] = {};
    vorn::setBlockSources (src, p, -0.3f, 0.6f);
    EXPECT_EQ (src[vorn::kSrcModWheel], 0.25f);
    EXPECT_EQ (src[vorn::kSrcPitchBend], -0.5f);
    EXPECT_EQ (src[vorn::kSrcAftertouch], 0.75f);
    EXPECT_EQ (src[vorn::kSrcCc74], 1.0f);
    EXPECT_EQ (src[vorn::kSrcSeqMod], -0.3f);
    EXPECT_EQ (src[vorn::kSrcSeqStep], 0.6f);
}

TEST (VoiceModulation, RandomGeneratorSpreadsOverMinusOneToOne)
{
    // Each draw: x <- 1664525 x + 1013904223 modulo 2^32, value (x >> 8) / 2^23 - 1.
    std::uint32_t rng = 0xFFFFFFFFu;
    const std::uint64_t next = (1664525ull * 0xFFFFFFFFull + 1013904223ull) % (1ull << 32);
    EXPECT_DOUBLE_EQ (double (vorn::voiceRandom (rng)), double (next >> 8) / 8388608.0 - 1.0);
    EXPECT_EQ (rng, std::uint32_t (next));

    rng = 1234u;
    double sum = 0.0, lo = 1.0, hi = -1.0;
    const int n = 200000;
    for (int i = 0; i < n; ++i)
    {
        const double r = vorn::voiceRandom (rng);
        sum += r;
        lo = std::min (lo, r);
        hi = std::max (hi, r);
    }
    EXPECT_GE (lo, -1.0);
    EXPECT_LT (hi, 1.0);
    EXPECT_LT (lo, -0.999);
    EXPECT_GT (hi, 0.999);
    EXPECT_NEAR (sum / n, 0.0, 0.01);
}
