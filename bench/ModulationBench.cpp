// Cost of one voice's modulation per sample, rendered the way the voice does
// it: per-call set-up every 256 samples, then per sample the first pass, the
// LFOs and multi-stage envelopes, the envelopes and the second pass.

#include "engine/modulation/VoiceModulation.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

constexpr float kSampleRate = 48000.0f;
constexpr int kChunk = 256;

struct BenchVoice
{
    vorn::Params p;
    vorn::EnvState env[vorn::kNumEnvs];
    vorn::LfoState lfo[vorn::kNumLfos];
    vorn::MsegState mseg[vorn::kNumMsegs];
    float src[vorn::kNumModSources] = {};
    std::uint32_t rng = 1234;
    vorn::VoiceModulation mod;

    void start()
    {
        vorn::setEnvelopeRates (env, p, false, kSampleRate);
        vorn::startEnvelopes (env);
        vorn::startLfos (lfo, p, rng);
        vorn::restartMsegs (mseg, p);
        src[vorn::kSrcVelocity] = 0.8f;
    }

    float renderChunk()
    {
        vorn::setEnvelopeRates (env, p, false, kSampleRate);
        vorn::setBlockSources (src, p, 0.1f, -0.2f);
        mod.set (p, kSampleRate);
        float acc = 0.0f;
        for (int i = 0; i < kChunk; ++i)
        {
            mod.stepModulators (lfo, mseg, src, true, rng);
            mod.stepEnvelopes (env, src);
            mod.secondPass (src);
            acc += mod.sum()[vorn::kDstCutoff];
        }
        return acc;
    }
};

// Everything running: 4 envelopes, 4 LFOs (sine, triangle, sample & hold,
// smooth random; one synced with a fade), 4 looping multi-stage envelopes
// with curved stages, 16 active slots that also modulate rates, depths and
// speeds.
void fullSet (BenchVoice& v)
{
    for (auto& e : v.p.env)
        e = { 0.2f, 0.5f, 0.6f, 0.3f };
    v.p.env[vorn::kEnvAmp].s = 1.0f;
    const int shapes[] = { vorn::kLfoSine, vorn::kLfoTriangle, vorn::kLfoSampleHold, vorn::kLfoSmoothRandom };
    for (int j = 0; j < vorn::kNumLfos; ++j)
    {
        v.p.lfo[j].shape = shapes[j];
        v.p.lfo[j].rate = 0.7f + float (j);
    }
    v.p.lfo[1].sync = 8;
    v.p.lfo[1].fade = 2.0f;
    for (int j = 0; j < vorn::kNumMsegs; ++j)
    {
        auto& m = v.p.mseg[j];
        m.stages = 4 + 4 * j;
        m.loop = 1;
        m.len = 0.3f + 0.2f * float (j);
        for (int i = 0; i < vorn::kMsegStages; ++i)
        {
            m.level[i] = float ((i * 7 + j) % 10) / 10.0f;
            m.curve[i] = float ((i % 5) - 2) * 0.4f;
        }
    }
    v.p.mseg[3].bi = 1;
    const vorn::ModSlot slots[vorn::kNumSlots] = {
        { 1, 19, 0.5f },
        { 2, 1, 0.1f },
        { 3, 10, 0.4f },
        { 4, 23, 0.3f },
        { 5, 20, 0.6f },
        { 6, 22, 0.2f },
        { 7, 37, 0.7f },
        { 8, 50, -0.5f },
        { 11, 25, 0.3f },
        { 12, 30, 0.5f },
        { 9, 33, -0.2f },
        { 10, 34, 0.4f },
        { 13, 19, 0.35f },
        { 15, 29, 1.0f },
        { 1, 26, 0.2f },
        { 6, 36, 0.3f },
    };
    std::copy (std::begin (slots), std::end (slots), v.p.matrix);
    v.p.mod_wheel = 0.6f;
}

// Starts the voice and renders chunks, reporting the time per sample.
void measureChunks (benchmark::State& state, BenchVoice& v)
{
    v.start();
    for (auto _ : state)
        benchmark::DoNotOptimize (v.renderChunk());
    const double samples = double (state.iterations()) * kChunk;
    state.SetItemsProcessed (int64_t (samples));
    state.counters["per_sample"] = benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FullModulationSet (benchmark::State& state)
{
    BenchVoice v;
    fullSet (v);
    measureChunks (state, v);
}
BENCHMARK (BM_FullModulationSet);

// Only what always runs: the amplitude and filter envelopes, an empty matrix.
void BM_IdleModulation (benchmark::State& state)
{
    BenchVoice v;
    v.p.env[vorn::kEnvAmp].s = 1.0f;
    for (auto& s : v.p.matrix)
        s = {};
    measureChunks (state, v);
}
BENCHMARK (BM_IdleModulation);

} // namespace
