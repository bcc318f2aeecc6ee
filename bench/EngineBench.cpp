// Speed of the whole engine: 10 s of audio at 48 kHz in host-sized blocks,
// reported as x_realtime (seconds of audio rendered per second of CPU time on
// one core), for a light patch, the default bass with a full chord, a worst
// case and the silent tail after a release. Then the voices' three passes
// one by one, as time per voice and sample.

#include "engine/Engine.h"
#include "presets/FactoryPatches.h"
#include "support/Signal.h"
#include "support/TestPatches.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>


namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;
constexpr int kSeconds = 10;

using FlushDenormals = vorntest::ScopedFlushDenormals;

// Starts notes the way the processor's poly allocation does.
void play (vorn::Engine& e, const vorn::Params& p, int voices, int lowest)
{
    constexpr int kChord[8] = { 0, 7, 12, 16, 19, 24, 28, 31 };
    for (int k = 0; k < voices; ++k)
    {
        ++e.startCounter;
        e.voices[k].start (lowest + kChord[k], 0.8f, e.startCounter, p, e.sampleRate);
    }
}

void renderSeconds (vorn::Engine& e, const vorn::Params& p, std::vector<float>& l, std::vector<float>& r,
                    float rate = kRate)
{
    const int total = kSeconds * int (rate);
    for (int pos = 0; pos < total; pos += kBlock)
        e.render (l.data(), r.data(), std::min (kBlock, total - pos), p);
}

void setRealtime (benchmark::State& state)
{
    state.counters["x_realtime"] = benchmark::Counter (double (state.iterations()) * kSeconds, benchmark::Counter::kIsRate);
}

// Each iteration starts the engine afresh with the notes held (untimed) and
// times the render of the seconds that follow.
void timeHeld (benchmark::State& state, const vorn::Params& p, int voices, int firstNote, float rate = kRate)
{
    FlushDenormals flush;
    auto e = std::make_unique<vorn::Engine>();
    std::vector<float> l (kBlock), r (kBlock);
    for (auto _ : state)
    {
        state.PauseTiming();
        e->prepare (rate);
        play (*e, p, voices, firstNote);
        state.ResumeTiming();
        renderSeconds (*e, p, l, r, rate);
        benchmark::DoNotOptimize (l.data());
    }
    setRealtime (state);
}

// args: which patch (0 Init one note, 1 Twang Bass eight notes, 2 worst case)
void engineHeld (benchmark::State& state)
{
    const int which = int (state.range (0));
    // The patches as they are: their amplitude sustain keeps held notes sounding.
    const vorn::Params p = which == 0 ? vorn::initPatch() : which == 1 ? vorn::twangBassPatch()
                                                                       : vorntest::worstCasePatch();
    timeHeld (state, p, which == 0 ? 1 : 8, which == 0 ? 57 : 33);
}
BENCHMARK (engineHeld)->ArgName ("patch")->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

// Twang Bass's chord of eight with a noise oscillator added (the fourth),
// at 48 kHz and at 96 kHz, where the noise runs through its band limit.
// args: rate in kHz
void engineNoiseChord (benchmark::State& state)
{
    vorn::Params p = vorn::twangBassPatch();
    p.osc[3].wave = vorn::kWaveNoise;
    p.osc[3].level = 0.3f;
    timeHeld (state, p, 8, 33, 1000.0f * float (state.range (0)));
}
BENCHMARK (engineNoiseChord)->ArgName ("kHz")->Arg (48)->Arg (96)->Unit (benchmark::kMillisecond);

// Twang Bass's eight notes released at once: the voices end within their
// release and the rest of the ten seconds is the engine idling.
void engineReleasedTail (benchmark::State& state)
{
    FlushDenormals flush;
    const vorn::Params p = vorn::twangBassPatch();
    auto e = std::make_unique<vorn::Engine>();
    std::vector<float> l (kBlock), r (kBlock);
    for (auto _ : state)
    {
        state.PauseTiming();
        e->prepare (kRate);
        play (*e, p, 8, 33);
        e->allNotesOff();
        state.ResumeTiming();
        renderSeconds (*e, p, l, r);
        benchmark::DoNotOptimize (l.data());
    }
    setRealtime (state);
}
BENCHMARK (engineReleasedTail)->Unit (benchmark::kMillisecond);

// The voices' passes over one chunk, each timed on its own: the sources
// (oscillators and modulation), the filter sections side by side, the same
// sections one voice at a time, and the amplitude stage. Eight voices held
// for half a second first, so the envelopes have settled as in a long note.
// args: pass (0 sources, 1 filters side by side, 2 filters one voice at a
// time, 3 amplitude), patch (1 Twang Bass, 2 worst case)
void voicePass (benchmark::State& state)
{
    FlushDenormals flush;
    const int pass = int (state.range (0));
    const vorn::Params p = state.range (1) == 1 ? vorn::twangBassPatch() : vorntest::worstCasePatch();
    auto e = std::make_unique<vorn::Engine>();
    e->prepare (kRate);
    play (*e, p, 8, 33);
    std::vector<float> l (kBlock), r (kBlock);
    for (int pos = 0; pos < int (kRate) / 2; pos += kBlock)
        e->render (l.data(), r.data(), kBlock, p);

    constexpr int n = vorn::kMaxVoiceChunk;
    auto chunks = std::make_unique<vorn::VoiceChunk[]> (8);
    vorn::VoiceInputs in;
    vorn::FilterSection* sections[8];
    vorn::FilterChunk* filterChunks[8];
    for (int k = 0; k < 8; ++k)
    {
        e->voices[k].renderSource (chunks[size_t (k)], n, p, kRate, in);
        sections[k] = &e->voices[k].filter;
        filterChunks[k] = &chunks[size_t (k)].filter;
    }
    // The filter passes work in place: each run starts from the same input.
    auto saved = std::make_unique<vorn::VoiceChunk[]> (8);
    std::memcpy (saved.get(), chunks.get(), 8 * sizeof (vorn::VoiceChunk));

    for (auto _ : state)
    {
        if (pass == 0)
        {
            // As the engine runs them: all eight side by side.
            vorn::Voice* voices[8];
            vorn::VoiceChunk* voiceChunks[8];
            for (int k = 0; k < 8; ++k)
            {
                voices[k] = &e->voices[k];
                voiceChunks[k] = &chunks[size_t (k)];
            }
            vorn::Voice::renderSources (voices, voiceChunks, 8, n, p, kRate, in, e->passes->sources);
        }
        else if (pass == 3)
        {
            for (int k = 0; k < 8; ++k)
                vorn::Voice::mixInto (chunks[size_t (k)], l.data(), r.data());
        }
        else
        {
            for (int k = 0; k < 8; ++k)
            {
                std::memcpy (chunks[size_t (k)].filter.left, saved[size_t (k)].filter.left, n * sizeof (float));
                std::memcpy (chunks[size_t (k)].filter.right, saved[size_t (k)].filter.right, n * sizeof (float));
            }
            if (pass == 1)
                e->passes->filters.run (sections, filterChunks, 8, p, kRate);
            else
                for (int k = 0; k < 8; ++k)
                    sections[k]->runChunk (*filterChunks[k], p, kRate);
        }
        benchmark::DoNotOptimize (chunks.get());
        benchmark::DoNotOptimize (l.data());
    }
    state.counters["per_voice_sample"] = benchmark::Counter (double (state.iterations()) * 8 * n,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (voicePass)->ArgNames ({ "pass", "patch" })->ArgsProduct ({ { 0, 1, 2, 3 }, { 1, 2 } });

// A lone voice's source pass over one chunk (its control, oscillators and
// sub, the filter input), as time per sample: Twang Bass held, as it is or
// with its oscillators in unison, or with a noise oscillator. The ladder
// after it is left out, so that what a change to this pass gains is not
// lost among the filter's cost.
// args: unison copies (1 as the patch is, 4, 8), noise (0, 1 the fourth oscillator)
void loneVoiceSources (benchmark::State& state)
{
    FlushDenormals flush;
    vorn::Params p = vorn::twangBassPatch();
    p.uni_voices = int (state.range (0));
    p.uni_width = 0.6f;
    if (state.range (1) != 0)
        p.osc[3].wave = vorn::kWaveNoise;
    auto e = std::make_unique<vorn::Engine>();
    e->prepare (kRate);
    play (*e, p, 1, 36);
    std::vector<float> l (kBlock), r (kBlock);
    for (int pos = 0; pos < int (kRate) / 2; pos += kBlock)
        e->render (l.data(), r.data(), kBlock, p);

    constexpr int n = vorn::kMaxVoiceChunk;
    auto chunk = std::make_unique<vorn::VoiceChunk>();
    vorn::VoiceInputs in;
    vorn::Voice* voices[1] = { &e->voices[0] };
    vorn::VoiceChunk* chunks[1] = { chunk.get() };
    for (auto _ : state)
    {
        vorn::Voice::renderSources (voices, chunks, 1, n, p, kRate, in, e->passes->sources);
        benchmark::DoNotOptimize (chunk.get());
    }
    state.counters["per_sample"] = benchmark::Counter (double (state.iterations()) * n,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (loneVoiceSources)->ArgNames ({ "copies", "noise" })->Args ({ 1, 0 })->Args ({ 4, 0 })->Args ({ 8, 0 })->Args ({ 1, 1 });

} // namespace

namespace {

// A lone voice, as in an acid line: Twang Bass with one held note, the
// ladder on its own or high quality with the drive on. It should cost about
// its share of a full chord (engineHeld/patch:1 renders eight).
// args: 0 the patch as it is, 1 high quality by two with drive, 2 by four
void engineOneNote (benchmark::State& state)
{
    vorn::Params p = vorn::twangBassPatch();
    if (state.range (0) > 0)
    {
        p.f_hq = int (state.range (0));
        p.f_drive = 0.5f;
    }
    timeHeld (state, p, 1, 40);
}

BENCHMARK (engineOneNote)->ArgName ("variant")->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

} // namespace

namespace {

// Pads of the types other than the ladder, held: one note, or a chord of
// eight whose voices' sixteen channels run side by side.
// args: patch (0 Wide Horizon, "LP 12"; 1 Progressive Pad, "CEM-Style 24";
// 2 Rust Bloom, "OTA 24 (Poly)" with drive), voices (1 or 8)
void enginePadHeld (benchmark::State& state)
{
    const int which = int (state.range (0));
    const vorn::Params p = which == 0 ? vorn::wideHorizonPatch() : which == 1 ? vorn::progressivePadPatch()
                                                                              : vorn::rustBloomPatch();
    const int voices = int (state.range (1));
    timeHeld (state, p, voices, 45);
}

BENCHMARK (enginePadHeld)->ArgNames ({ "patch", "voices" })->ArgsProduct ({ { 0, 1, 2 }, { 1, 8 } })->Unit (benchmark::kMillisecond);

} // namespace

namespace {

// Patches whose sound is driven by a multi-stage envelope that keeps moving
// while the notes are held, so that its stepping is paid on every sample:
// one note or a chord of eight.
// args: patch (0 Bubble Chatter, looping with a curved stage; 1 Polar Dawn,
// two long curved stages; 2 Laser Drop, a long curved fall), voices (1 or 8)
void engineMsegHeld (benchmark::State& state)
{
    const int which = int (state.range (0));
    const vorn::Params p = which == 0 ? vorn::bubbleChatterPatch() : which == 1 ? vorn::polarDawnPatch()
                                                                                : vorn::laserDropPatch();
    const int voices = int (state.range (1));
    timeHeld (state, p, voices, 45);
}

BENCHMARK (engineMsegHeld)->ArgNames ({ "patch", "voices" })->ArgsProduct ({ { 0, 1, 2 }, { 1, 8 } })->Unit (benchmark::kMillisecond);

} // namespace
