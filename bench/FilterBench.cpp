// Cost of the voice filter section per stereo sample frame, per filter type
// and oversampling factor, and of the distortion on the voice sum. Settings
// are updated every 8 samples as a voice does.

#include "engine/dsp/AlignDelay.h"
#include "engine/dsp/FilterTables.h"
#include "engine/effects/RatDistortion.h"
#include "engine/filters/FilterBatch.h"
#include "engine/filters/FilterSection.h"
#include "support/Signal.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>


namespace {

constexpr int kBlock = 256;

using FlushDenormals = vorntest::ScopedFlushDenormals;

std::vector<float> testSignal()
{
    std::vector<float> x (kBlock);
    float phase = 0.0f;
    for (auto& v : x)
    {
        v = 0.5f * (2.0f * phase - 1.0f);
        phase += 110.0f / 48000.0f;
        if (phase >= 1.0f)
            phase -= 1.0f;
    }
    return x;
}

// Time per stereo frame (both channels), shown in seconds with an SI prefix.
void setFrameCounter (benchmark::State& state)
{
    state.counters["per_frame"] = benchmark::Counter (double (state.iterations()) * kBlock,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// args: type, drive (percent), high-quality option (0 Normal, 1 HQ 2x, 2 HQ 4x)
void filterSection (benchmark::State& state)
{
    FlushDenormals flush;
    vorn::prepareFilterTables();
    vorn::Params p;
    p.f_type = int (state.range (0));
    p.f_drive = float (state.range (1)) / 100.0f;
    p.f_hq = int (state.range (2));
    p.f_cutoff = 800.0f;
    p.f_res = 0.6f;
    p.f_env = 0.3f;
    vorn::FilterSection section;
    section.start (p);
    vorn::FilterModulation mod;
    const auto in = testSignal();
    float envelope = 1.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            if (i % 8 == 0)
            {
                envelope *= 0.999f; // a moving cutoff, as under an envelope
                mod.envCutoffOct = vorn::FilterSection::envCutoffOctaves (envelope, p);
                section.update (p, mod, 48000.0f);
            }
            float l = in[size_t (i)];
            float r = -l;
            section.processStereo (l, r);
            benchmark::DoNotOptimize (l);
            benchmark::DoNotOptimize (r);
        }
        if (envelope < 0.1f)
            envelope = 1.0f;
    }
    setFrameCounter (state);
}

void filterArgs (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "type", "drive", "hq" });
    for (int type = 0; type < 11; ++type)
        for (const int drive : { 0, 50 })
            b->Args ({ type, drive, 0 });
    for (const int hq : { 1, 2 })
        for (const int drive : { 0, 50 })
            b->Args ({ 5, drive, hq });
}

BENCHMARK (filterSection)->Apply (filterArgs);

// The same section driven one channel at a time, for comparison.
void filterSectionByChannel (benchmark::State& state)
{
    FlushDenormals flush;
    vorn::prepareFilterTables();
    vorn::Params p;
    p.f_type = int (state.range (0));
    p.f_cutoff = 800.0f;
    p.f_res = 0.6f;
    vorn::FilterSection section;
    section.start (p);
    vorn::FilterModulation mod;
    const auto in = testSignal();
    for (auto _ : state)
        for (int i = 0; i < kBlock; ++i)
        {
            if (i % 8 == 0)
                section.update (p, mod, 48000.0f);
            benchmark::DoNotOptimize (section.process (in[size_t (i)], 0));
            benchmark::DoNotOptimize (section.process (-in[size_t (i)], 1));
        }
    setFrameCounter (state);
}

BENCHMARK (filterSectionByChannel)->ArgName ("type")->Arg (5)->Arg (6)->Arg (7);

// The ladder with options away from neutral (the full per-sample path).
void ladderWithOptions (benchmark::State& state)
{
    FlushDenormals flush;
    vorn::prepareFilterTables();
    vorn::Params p;
    p.f_type = vorn::choiceOf (vorn::FilterType::ladder24);
    p.f_cutoff = 800.0f;
    p.f_res = 0.6f;
    p.f_input = 6.0f;
    p.f_stage_sat = 0.5f;
    p.f_bass_comp = 0.5f;
    p.f_slope = 1;
    p.f_hq = int (state.range (0));
    vorn::FilterSection section;
    section.start (p);
    vorn::FilterModulation mod;
    const auto in = testSignal();
    for (auto _ : state)
        for (int i = 0; i < kBlock; ++i)
        {
            if (i % 8 == 0)
                section.update (p, mod, 48000.0f);
            float l = in[size_t (i)];
            float r = -l;
            section.processStereo (l, r);
            benchmark::DoNotOptimize (l);
            benchmark::DoNotOptimize (r);
        }
    setFrameCounter (state);
}

BENCHMARK (ladderWithOptions)->ArgName ("hq")->Arg (0)->Arg (1)->Arg (2);

void distortion (benchmark::State& state)
{
    FlushDenormals flush;
    vorn::prepareFilterTables();
    vorn::RatDistortion dist;
    dist.setParams (float (state.range (0)) / 100.0f, 0.5f, 48000.0f);
    const auto in = testSignal();
    for (auto _ : state)
        for (int i = 0; i < kBlock; ++i)
        {
            float l = in[size_t (i)];
            float r = -l;
            dist.processStereo (l, r);
            benchmark::DoNotOptimize (l);
            benchmark::DoNotOptimize (r);
        }
    setFrameCounter (state);
}

BENCHMARK (distortion)->ArgName ("drive")->Arg (0)->Arg (50)->Arg (100);

// The delay that lines the sub's share around the filter up with the filter
// path, over a chunk, as time per sample: no latency (a state-variable type
// without drive), three stages at twice the rate (69 samples), and the
// ladder's four-times path (28.5 samples: a half sample interpolated), each
// for the whole chunk or with the latency changing mid-chunk (a drive
// switched on by modulation).
// args: half samples of delay, changes (0 the whole chunk, 1 from the middle to none)
void subDirectDelay (benchmark::State& state)
{
    vorn::prepareFilterTables();
    vorn::AlignDelay delay;
    auto x = testSignal();
    const int halves = int (state.range (0));
    const vorn::AlignDelay::Change changes[] = { { 0, halves }, { kBlock / 2, 0 } };
    const int numChanges = state.range (1) != 0 ? 2 : 1;
    for (auto _ : state)
    {
        delay.run (x.data(), kBlock, changes, numChanges);
        benchmark::DoNotOptimize (x.data());
    }
    setFrameCounter (state);
}

BENCHMARK (subDirectDelay)->ArgNames ({ "halves", "changes" })->ArgsProduct ({ { 0, 138, 57 }, { 0, 1 } });

// Eight voices' ladder sections over a 256-sample chunk, each with its
// settings updated every 8 samples on a grid of its own, run side by side
// (FilterBatch) or one after the other (FilterSection::runChunk). Time per
// voice and sample; the voices' channels are one (no pan or unison width).
// args: high-quality option, drive (percent), side by side (1) or one by one (0)
void ladderVoices (benchmark::State& state)
{
    FlushDenormals flush;
    vorn::prepareFilterTables();
    constexpr int kVoices = 8;
    vorn::Params p;
    p.f_type = vorn::choiceOf (vorn::FilterType::ladder24);
    p.f_hq = int (state.range (0));
    p.f_drive = float (state.range (1)) / 100.0f;
    p.f_cutoff = 400.0f;
    p.f_res = 0.5f;
    p.f_env = 0.5f;

    auto sections = std::make_unique<vorn::FilterSection[]> (kVoices);
    auto chunks = std::make_unique<vorn::FilterChunk[]> (kVoices);
    auto input = std::make_unique<vorn::FilterChunk[]> (kVoices);
    vorn::FilterSection* sectionList[kVoices];
    vorn::FilterChunk* chunkList[kVoices];
    const auto saw = testSignal();
    for (int k = 0; k < kVoices; ++k)
    {
        sections[size_t (k)].start (p);
        vorn::FilterChunk& c = input[size_t (k)];
        c.count = kBlock;
        c.stereoFrom = kBlock;
        for (int i = 0; i < kBlock; ++i)
            c.left[i] = c.right[i] = saw[size_t ((i + 37 * k) % kBlock)];
        // Voices started at different times: their 8-sample grids differ.
        for (int i = k % 8; i < kBlock; i += 8)
        {
            c.updateAt[c.numUpdates] = std::uint8_t (i);
            c.updates[c.numUpdates++].envCutoffOct = vorn::FilterSection::envCutoffOctaves (1.0f - float (i) / kBlock, p);
        }
        sectionList[k] = &sections[size_t (k)];
        chunkList[k] = &chunks[size_t (k)];
    }
    auto batch = std::make_unique<vorn::FilterBatch>();
    const bool sideBySide = state.range (2) != 0;
    for (auto _ : state)
    {
        std::memcpy (chunks.get(), input.get(), kVoices * sizeof (vorn::FilterChunk));
        if (sideBySide)
            batch->run (sectionList, chunkList, kVoices, p, 48000.0f);
        else
            for (int k = 0; k < kVoices; ++k)
                sections[size_t (k)].runChunk (chunks[size_t (k)], p, 48000.0f);
        benchmark::DoNotOptimize (chunks.get());
    }
    state.counters["per_voice_sample"] = benchmark::Counter (double (state.iterations()) * kVoices * kBlock,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK (ladderVoices)->ArgNames ({ "hq", "drive", "batch" })->ArgsProduct ({ { 0, 1, 2 }, { 0, 50 }, { 0, 1 } });

// Times FilterBatch over the given voices' sections of patch p: each
// voice's channels apart, with their own shifted saw, and a settings update
// every 8 samples, staggered between voices. Time per voice and sample.
void timeBatch (benchmark::State& state, const vorn::Params& p, int voices)
{
    auto sections = std::make_unique<vorn::FilterSection[]> (size_t (voices));
    auto chunks = std::make_unique<vorn::FilterChunk[]> (size_t (voices));
    auto input = std::make_unique<vorn::FilterChunk[]> (size_t (voices));
    vorn::FilterSection* sectionList[8];
    vorn::FilterChunk* chunkList[8];
    const auto saw = testSignal();
    for (int k = 0; k < voices; ++k)
    {
        sections[size_t (k)].start (p);
        vorn::FilterChunk& c = input[size_t (k)];
        c.count = kBlock;
        c.stereoFrom = 0;
        for (int i = 0; i < kBlock; ++i)
        {
            c.left[i] = saw[size_t ((i + 37 * k) % kBlock)];
            c.right[i] = 0.8f * saw[size_t ((i + 37 * k + 5) % kBlock)];
        }
        for (int i = (3 * k) % 8; i < kBlock; i += 8)
        {
            c.updateAt[c.numUpdates] = std::uint8_t (i);
            c.updates[c.numUpdates++].envCutoffOct = vorn::FilterSection::envCutoffOctaves (1.0f - float (i) / kBlock, p);
        }
        sectionList[k] = &sections[size_t (k)];
        chunkList[k] = &chunks[size_t (k)];
    }
    auto batch = std::make_unique<vorn::FilterBatch>();
    for (auto _ : state)
    {
        std::memcpy (chunks.get(), input.get(), size_t (voices) * sizeof (vorn::FilterChunk));
        batch->run (sectionList, chunkList, voices, p, 48000.0f);
        benchmark::DoNotOptimize (chunks.get());
    }
    state.counters["per_voice_sample"] = benchmark::Counter (double (state.iterations()) * voices * kBlock,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One to three sounding voices' ladder sections side by side (FilterBatch),
// their two channels apart (as with pan or unison width), with the soft and
// hard drives on: an acid line. Time per voice and sample, to set against
// the eight voices of ladderVoices (a voice should cost about its share).
// args: voices, high-quality option
void ladderFewVoices (benchmark::State& state)
{
    FlushDenormals flush;
    vorn::prepareFilterTables();
    const int voices = int (state.range (0));
    vorn::Params p;
    p.f_type = vorn::choiceOf (vorn::FilterType::ladder24);
    p.f_hq = int (state.range (1));
    p.f_drive = 0.5f;
    p.f_cutoff = 400.0f;
    p.f_res = 0.5f;
    p.f_env = 0.5f;

    timeBatch (state, p, voices);
}

BENCHMARK (ladderFewVoices)->ArgNames ({ "voices", "hq" })->ArgsProduct ({ { 1, 2, 3 }, { 0, 1 } });

// One or eight sounding voices' sections of the types other than the ladder
// (the state-variable types at the sample rate, the analog models at twice
// it), run through FilterBatch, their channels apart (as with pan spread),
// with the drives off or on. Time per voice and sample: a lone voice should
// not pay more than it does running on its own, eight should pay less each.
// args: type, voices, drive (percent)
void typeVoices (benchmark::State& state)
{
    FlushDenormals flush;
    vorn::prepareFilterTables();
    const int voices = int (state.range (1));
    vorn::Params p;
    p.f_type = int (state.range (0));
    p.f_drive = float (state.range (2)) / 100.0f;
    p.f_cutoff = 600.0f;
    p.f_res = 0.6f;
    p.f_env = 0.5f;

    timeBatch (state, p, voices);
}

void typeVoicesArgs (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "type", "voices", "drive" });
    for (int type = 0; type < 11; ++type)
        if (type != 5) // the ladder has cases of its own
            for (const int voices : { 1, 8 })
                for (const int drive : { 0, 50 })
                    b->Args ({ type, voices, drive });
}

BENCHMARK (typeVoices)->Apply (typeVoicesArgs);

} // namespace
