// Speed of the effects chain, the pump and the kick tuner. The counter
// "x_realtime" is seconds of audio processed per second of CPU time.

#include "engine/effects/FxChain.h"
#include "engine/effects/KickTuner.h"
#include "engine/effects/Pump.h"
#include "params/FxDsts.h"
#include "processor/core/SideChain.h"
#include "support/Signal.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>


namespace {

// Feeds fixed-seed noise, silence or synthetic kicks through the effects under Google Benchmark.
// Most chain cases only set switches in a Params and hand it to runChain, which builds, prepares
// and warms up the chain before timing it; the silent case has its own loop because its input
// changes during the warm-up. The pump cases share runPump in the same way. Chain, pump and
// analyser keep their state between iterations, so successive iterations act as successive blocks
// of one stream, while the tuner measures the same buffer again each time. Every case ends in
// setRealtime, so their speeds can be compared.
constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;

using FlushDenormals = vorntest::ScopedFlushDenormals;

// Reads each field through the member pointer in the fxDsts() table, so the array has the table's
// order and can be indexed by constants such as kFxDelayTime. The values are the patch's own, with
// no modulation added.
std::array<float, vorn::kNumFxDsts> fxValuesOf (const vorn::Params& p)
{
    std::array<float, vorn::kNumFxDsts> v {};
    for (int i = 0; i < vorn::kNumFxDsts; ++i)
        v[size_t (i)] = p.*(vorn::fxDsts()[size_t (i)].field);
    return v;
}

// The generator starts from the given seed on every call, so repeated runs process the same
// samples. Callers use different seeds for left and right to get two unrelated channels.
std::vector<float> noise (size_t n, unsigned seed)
{
    std::mt19937 rng { seed };
    std::normal_distribution<float> d (0.0f, 0.2f);
    std::vector<float> x (n);
    for (float& v : x)
        v = d (rng);
    return x;
}

void setRealtime (benchmark::State& state, double samplesPerIteration, double rate)
{
    // This counter kind multiplies the value by the iteration count and divides by the elapsed
    // time, so the argument must be the audio of one iteration. A block of 512 at 48000 Hz is
    // 10.67 ms; if it takes 10.67 us to process, the counter shows 1000.
    state.counters["x_realtime"] = benchmark::Counter (samplesPerIteration / rate, benchmark::Counter::kIsIterationInvariantRate);
}

void runChain (benchmark::State& state, const vorn::Params& p, float sampleRate = kRate)
{
    FlushDenormals flush;
    auto chain = std::make_unique<vorn::FxChain>();
    chain->prepare (sampleRate);
    const auto fx = fxValuesOf (p);
    // Rate and delay time are worked out once, so their cost stays out of the measurement.
    const float rate = vorn::phaserRateHz (p, fx[vorn::kFxPhaserRate], 0.0f);
    const float time = vorn::delayTimeSeconds (p, fx[vorn::kFxDelayTime], 0.0f);
    const auto inL = noise (kBlock, 1), inR = noise (kBlock, 2);
    std::vector<float> l (kBlock), r (kBlock);
    // Past the on-fades, and the delay and reverb past their first buffer's worth.
    for (int i = 0; i < 600; ++i)
    {
        l = inL;
        r = inR;
        chain->process (l.data(), r.data(), kBlock, p, fx.data(), rate, time);
    }
    for (auto _ : state)
    {
        // The chain writes its output over its input, so without a fresh copy each block would
        // process the previous result. The two copies are part of the measured time.
        l = inL;
        r = inR;
        chain->process (l.data(), r.data(), kBlock, p, fx.data(), rate, time);
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
    }
    setRealtime (state, kBlock, sampleRate);
}

void BM_FxChainEverythingOn (benchmark::State& state)
{
    vorn::Params p;
    p.chorus_on = p.ph_on = p.dly_on = p.rev_on = p.eq_on = p.comp_on = p.bass_mono = 1;
    p.ph_stages = 1;
    p.dly_mode = 1;
    p.dly_duck = 0.5f;
    p.rev_type = 3; // Massive: the in-line all-passes too
    p.eq_lo_gain = 3.0f;
    p.eq_mid_gain = -4.0f;
    p.eq_hi_gain = 2.0f;
    runChain (state, p);
}
BENCHMARK (BM_FxChainEverythingOn);

// Everything on, in the silence after a sound has died away: the reverb and
// the delay have nothing left to do.
void BM_FxChainEverythingOnSilent (benchmark::State& state)
{
    FlushDenormals flush;
    vorn::Params p;
    p.chorus_on = p.ph_on = p.dly_on = p.rev_on = p.eq_on = p.comp_on = p.bass_mono = 1;
    p.rev_type = 3;
    auto chain = std::make_unique<vorn::FxChain>();
    chain->prepare (kRate);
    const auto fx = fxValuesOf (p);
    const float rate = vorn::phaserRateHz (p, fx[vorn::kFxPhaserRate], 0.0f);
    const float time = vorn::delayTimeSeconds (p, fx[vorn::kFxDelayTime], 0.0f);
    const auto inL = noise (kBlock, 1), inR = noise (kBlock, 2);
    std::vector<float> l (kBlock), r (kBlock);
    // One second of sound, then twenty of silence.
    for (int i = 0; i < 21 * int (kRate) / kBlock; ++i)
    {
        // Integer division gives 93 sounding blocks out of 1968, which leaves 1875 silent ones:
        // 960000 samples, exactly 20 s.
        const bool sounding = i < int (kRate) / kBlock;
        for (int k = 0; k < kBlock; ++k)
        {
            l[size_t (k)] = sounding ? inL[size_t (k)] : 0.0f;
            r[size_t (k)] = sounding ? inR[size_t (k)] : 0.0f;
        }
        chain->process (l.data(), r.data(), kBlock, p, fx.data(), rate, time);
    }
    for (auto _ : state)
    {
        // Zeroed again each time, since whatever the chain wrote would otherwise come back as its
        // next input.
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        chain->process (l.data(), r.data(), kBlock, p, fx.data(), rate, time);
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
    }
    setRealtime (state, kBlock, kRate);
}
BENCHMARK (BM_FxChainEverythingOnSilent);

// The floor for the other chain cases: the call with every switch off, plus runChain's input
// copies.
void BM_FxChainEverythingOff (benchmark::State& state)
{
    vorn::Params p;
    p.chorus_on = p.ph_on = p.dly_on = p.rev_on = p.eq_on = p.comp_on = p.bass_mono = 0;
    runChain (state, p);
}
BENCHMARK (BM_FxChainEverythingOff);

void BM_FxChainReverbOnly (benchmark::State& state)
{
    vorn::Params p;
    p.chorus_on = p.ph_on = p.dly_on = p.eq_on = p.comp_on = p.bass_mono = 0;
    p.rev_on = 1;
    p.rev_type = int (state.range (0));
    runChain (state, p);
}
// Both ends of the range are included, so this runs types 0, 1, 2 and 3.
BENCHMARK (BM_FxChainReverbOnly)->DenseRange (0, 3);

// The reverb alone at higher rates, where its damping has a zero and its
// reads' taps lie 2 (96 kHz) or 4 (192 kHz) samples apart.
// args: type (0 Plate, 3 Massive), rate in kHz
void BM_FxChainReverbAtRate (benchmark::State& state)
{
    vorn::Params p;
    p.chorus_on = p.ph_on = p.dly_on = p.eq_on = p.comp_on = p.bass_mono = 0;
    p.rev_on = 1;
    p.rev_type = int (state.range (0));
    // The block stays at 512 samples, so an iteration covers less audio as the rate rises: 10.67
    // ms at 48 kHz, 2.67 ms at 192 kHz. runChain passes the rate on to setRealtime to account for
    // this.
    runChain (state, p, 1000.0f * float (state.range (1)));
}
BENCHMARK (BM_FxChainReverbAtRate)->ArgNames ({ "type", "kHz" })->ArgsProduct ({ { 0, 3 }, { 48, 96, 192 } });

// One stage alone, as it is on in BM_FxChainEverythingOn. args: 0 chorus,
// 1 phaser, 2 EQ, 3 compressor, 4 bass mono
void BM_FxChainOneStage (benchmark::State& state)
{
    vorn::Params p;
    // Every switch is cleared first, so that no default in Params leaves a second stage running.
    p.chorus_on = p.ph_on = p.dly_on = p.rev_on = p.eq_on = p.comp_on = p.bass_mono = 0;
    switch (state.range (0))
    {
        case 0: p.chorus_on = 1; break;
        case 1:
            p.ph_on = 1;
            p.ph_stages = 1;
            break;
        case 2:
            p.eq_on = 1;
            p.eq_lo_gain = 3.0f;
            p.eq_mid_gain = -4.0f;
            p.eq_hi_gain = 2.0f;
            break;
        case 3: p.comp_on = 1; break;
        default: p.bass_mono = 1; break;
    }
    runChain (state, p);
}
BENCHMARK (BM_FxChainOneStage)->DenseRange (0, 4)->ArgName ("stage");

// args: delay mode (0 stereo, 1 ping-pong), ducking on
void BM_FxChainDelayOnly (benchmark::State& state)
{
    vorn::Params p;
    p.chorus_on = p.ph_on = p.rev_on = p.eq_on = p.comp_on = p.bass_mono = 0;
    p.dly_on = 1;
    p.dly_mode = int (state.range (0));
    p.dly_duck = state.range (1) != 0 ? 0.5f : 0.0f;
    runChain (state, p);
}
BENCHMARK (BM_FxChainDelayOnly)->ArgsProduct ({ { 0, 1 }, { 0, 1 } })->ArgNames ({ "mode", "duck" });

void runPump (benchmark::State& state, const vorn::Params& p)
{
    FlushDenormals flush;
    vorn::Pump pump;
    const auto inL = noise (kBlock, 3), inR = noise (kBlock, 4);
    std::vector<float> l (kBlock), r (kBlock), curve (kBlock), sc (kBlock, 0.5f);
    // Beats per sample at 120 BPM: 2 beats a second over 48000 samples, about 0.0000417. A block
    // advances ppq by about 0.0213, so a beat lasts 46.875 blocks and its start falls at varying
    // places within a block.
    const double bps = 120.0 / (60.0 * kRate);
    double ppq = 0.0;
    // The same onset is passed with every block, far more often than real kicks would come, so its
    // handling is paid in each iteration.
    const int onset = 100;
    for (auto _ : state)
    {
        l = inL;
        r = inR;
        pump.apply (l.data(), r.data(), kBlock, ppq, bps, p, kRate, &onset, 1, curve.data(), sc.data(), kBlock);
        ppq += kBlock * bps;
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (curve.data());
    }
    setRealtime (state, kBlock, kRate);
}

void BM_Pump (benchmark::State& state)
{
    vorn::Params p;
    p.pump_on = 1;
    p.pump_src = int (state.range (0));
    p.pump_curve = 0.4f;
    p.pump_bass = int (state.range (1));
    runPump (state, p);
}
BENCHMARK (BM_Pump)->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 } })->ArgNames ({ "source", "bass" });

void BM_KickTuner (benchmark::State& state)
{
    // A full 3000-sample capture of a 50 Hz kick at the 11025 Hz stream rate.
    const double rate = 11025.0;
    std::vector<float> x (3000);
    for (size_t i = 0; i < x.size(); ++i)
    {
        // Starting 0.04 s in skips exactly two cycles of 50 Hz, so the capture begins at a zero
        // crossing with the envelope already down to about 0.85.
        const double t = double (i) / rate + 0.04;
        x[i] = float (0.8 * std::exp (-t / 0.25) * std::sin (2.0 * M_PI * 50.0 * t));
    }
    float hz = 0.0f;
    for (auto _ : state)
    {
        hz = vorn::KickTuner::measure (x.data(), int (x.size()), float (rate));
        benchmark::DoNotOptimize (hz);
    }
    // Shows the last measured pitch beside the speed, to be held against the 50 Hz that went in.
    state.counters["hz"] = hz;
    setRealtime (state, double (x.size()), rate);
}
BENCHMARK (BM_KickTuner);

// The side chain's followers on a kick every half second: its onsets, its
// duck and the stream to the tuner, block by block through two seconds.
void BM_SideChainAnalyse (benchmark::State& state)
{
    FlushDenormals flush;
    std::vector<float> kick (size_t (2.0f * kRate));
    for (size_t i = 0; i < kick.size(); ++i)
    {
        // The time restarts every 24000 samples, which puts four kicks in the buffer. At the 0.25
        // s cut the envelope is down to about 1.6 %.
        const double t = double (i % size_t (kRate / 2.0f)) / double (kRate);
        kick[i] = t < 0.25 ? float (0.8 * std::exp (-t / 0.06) * std::sin (2.0 * M_PI * 55.0 * t)) : 0.0f;
    }
    vorn::SideChainAnalyser analyser;
    analyser.prepare (kRate, kBlock);
    auto stream = std::make_unique<vorn::KickStream>();
    vorn::Params p;
    p.pump_thresh = -24.0f;
    size_t at = 0;
    for (auto _ : state)
    {
        const float* channels[] = { kick.data() + at, kick.data() + at };
        analyser.analyse (channels, 2, kBlock, p, *stream);
        // Emptied after every block, as nothing else here reads the stream; the draining is timed
        // too.
        stream->drain ([] (float) {});
        // The modulus is 95489, so the offset is at most 95488 and a whole block always fits in
        // the 96000 samples. After 95232 comes 95744 % 95489 = 255, not 0, so the next lap cuts
        // the kicks at different points.
        at = (at + kBlock) % (kick.size() - kBlock + 1);
        benchmark::DoNotOptimize (analyser.duckCurve());
    }
    setRealtime (state, kBlock, kRate);
}
BENCHMARK (BM_SideChainAnalyse);

} // namespace
