// The audio callback at work: Twang Bass playing 8-note chords with the
// sequencer on and a kick in the side chain, 512-sample blocks at 48 kHz.
// Reports x-realtime and the worst single block as a share of its duration.

#include "presets/FactoryPatches.h"
#include "support/ProcessorRig.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <unistd.h>

namespace {

// Times each processBlock and reports x-realtime and the worst block's share
// of its own duration.
struct CallbackClock
{
    double worst = 0.0, total = 0.0;
    long blocks = 0;

    void time (vorntest::Rig& rig, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        const auto t0 = std::chrono::steady_clock::now();
        rig.proc.processBlock (buffer, midi);
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
        worst = std::max (worst, seconds);
        total += seconds;
        ++blocks;
    }

    void report (benchmark::State& state, int block, double rate) const
    {
        const double audio = blocks * (double) block / rate;
        state.counters["x_realtime"] = audio / total;
        state.counters["worst_block_share"] = worst / (block / rate);
    }
};

void processBlockTwangChords (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    vorntest::Rig rig (rate, block);
    auto patch = vorn::twangBassPatch();
    patch.seq_on = 1;
    patch.seq_keys = 2; // keys play over the pattern
    vorntest::loadPatch (rig.proc, patch);
    rig.head.playing = true;

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    const int blocksPerSecond = (int) (rate / block);
    const int chords[2][8] = { { 36, 43, 48, 52, 55, 60, 64, 67 }, { 38, 45, 50, 53, 57, 62, 65, 69 } };

    CallbackClock clock;
    for (auto _ : state)
    {
        midi.clear();
        const int b = (int) (clock.blocks % (4 * blocksPerSecond));
        if (b % blocksPerSecond == 0)
            for (int k = 0; k < 8; ++k)
                midi.addEvent (juce::MidiMessage::noteOn (1, chords[(b / blocksPerSecond) % 2][k], (juce::uint8) 100), 8 * k);
        if (b % blocksPerSecond == blocksPerSecond - 2)
            for (int k = 0; k < 8; ++k)
                midi.addEvent (juce::MidiMessage::noteOff (1, chords[(b / blocksPerSecond) % 2][k]), 0);

        // A kick in the side chain every half second.
        buffer.clear();
        if (b % (blocksPerSecond / 2) == 0)
            for (int i = 0; i < block; ++i)
                buffer.setSample (0, i, 0.8f * std::exp (-i / 2000.0f) * std::sin (2.0f * 3.14159265f * 50.0f * i / 48000.0f));

        clock.time (rig, buffer, midi);
    }
    clock.report (state, block, rate);
}

// Twang Bass playing a line of 16ths at 125 BPM (5760 samples a step),
// effects off, 512-sample blocks: the acid line this instrument is mostly
// played with. Each note is held for 80 % of its step; in poly mode its
// release overlaps the next note, so one to two voices sound at a time; in
// mono mode one voice retriggers. The notes walk a two-bar figure with
// octave jumps so pitch and filter keep moving.
// args: voice mode (0 poly, 1 mono)
void processBlockTwangLine (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    constexpr long step = 5760;
    constexpr long held = step * 4 / 5;
    vorntest::Rig rig (rate, block);
    auto patch = vorn::twangBassPatch();
    patch.voice_mode = (int) state.range (0);
    patch.dist_on = patch.chorus_on = patch.ph_on = patch.dly_on = patch.rev_on = 0;
    patch.eq_on = patch.comp_on = patch.pump_on = patch.seq_on = 0;
    vorntest::loadPatch (rig.proc, patch);
    rig.head.playing = true;

    const int figure[16] = { 36, 36, 48, 36, 39, 36, 51, 43, 36, 46, 36, 48, 41, 36, 53, 43 };
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    CallbackClock clock;
    for (auto _ : state)
    {
        midi.clear();
        const long start = clock.blocks * block;
        for (long s = start / step; s * step < start + block; ++s)
        {
            const int note = figure[s % 16];
            const long on = s * step, off = s * step + held;
            if (on >= start && on < start + block)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) (s % 4 == 0 ? 120 : 90)), (int) (on - start));
            if (off >= start && off < start + block)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), (int) (off - start));
        }

        buffer.clear();
        clock.time (rig, buffer, midi);
    }
    clock.report (state, block, rate);
}

} // namespace

BENCHMARK (processBlockTwangChords)->Iterations (48000 / 512 * 10)->Unit (benchmark::kMicrosecond);
BENCHMARK (processBlockTwangLine)->ArgName ("mono")->Arg (0)->Arg (1)->Iterations (48000 / 512 * 10)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    char home[] = "/tmp/vorn-bench-home-XXXXXX";
    if (::mkdtemp (home) != nullptr)
        ::setenv ("HOME", home, 1);
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    juce::File (home).deleteRecursively();
    return 0;
}
