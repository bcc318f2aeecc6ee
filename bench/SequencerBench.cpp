// Cost of one sequencer block. A 512-sample block at 48 kHz lasts 10.67 ms;
// the sequencer should take a negligible share of it next to the engine.

#include "sequencer/SeqText.h"
#include "sequencer/Sequencer.h"

#include <benchmark/benchmark.h>

namespace {

struct BusyRig
{
    vorn::Params params;
    vorn::SeqPattern bank[vorn::kSeqBankPatterns];
    vorn::SeqSong song;
    vorn::Sequencer seq;
    vorn::SeqEvent events[vorn::kSeqMaxEvents];

    BusyRig (int rate, double tempo)
        : bpm (tempo)
    {
        bank[0] = vorn::seqPattern ("C~ D = _ E!~ E G- = = A#+! _ C'~ C D#- F~ G");
        bank[1] = vorn::seqPattern ("F G~ A! _ = B- C+~ D");
        bank[2] = vorn::seqPattern ("B-~ C~ D~ E~ F _ G");
        bank[3] = vorn::seqPattern ("A- A-! C A-~ D A- E! A- G~ A A-! C+ A- E~ G A+!");
        params.seq_on = 1;
        params.seq_rate = rate;
        params.seq_swing = 0.3f;
        params.seq_gate = 0.7f;
        params.seq_scale = 3;
        params.seq_root = 2;
        song.patterns = bank;
        song.count = vorn::kSeqBankPatterns;
        song.chainOn = true;
        const int chain[] = { 0, 2, 1, 3, 2 };
        for (int i = 0; i < 5; ++i)
            song.chain[i] = chain[i];
        song.chainLength = 5;
    }

    double bpm;
    double ppq = 0.0;
    vorn::HostLoop loop;

    int block (int n)
    {
        const int count = seq.process (params, song, true, ppq, bpm, n, 48000.0f, 3, events, loop);
        ppq += double (n) * bpm / (48000.0 * 60.0);
        if (ppq > 1.0e6)
            ppq = 0.0;
        return count;
    }
};

void processBlock (benchmark::State& state)
{
    BusyRig rig (int (state.range (1)), 174.0);
    const int n = int (state.range (0));
    int events = 0;
    for (auto _ : state)
    {
        events += rig.block (n);
        benchmark::DoNotOptimize (rig.events);
    }
    state.counters["events/block"] = benchmark::Counter (double (events) / double (state.iterations()));
    // Seconds of CPU per block over the block's length in seconds, in percent.
    state.counters["realtime%"] = benchmark::Counter (
        double (state.iterations()) * double (n) / (48000.0 * 100.0), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (processBlock)->ArgNames ({ "samples", "rate" })->Args ({ 512, 1 })->Args ({ 512, 5 })->Args ({ 64, 5 })->Args ({ 4096, 5 });

void processBlockInLoop (benchmark::State& state)
{
    // A two-beat host loop: every block that crosses its end jumps back and chases.
    BusyRig rig (5, 174.0);
    rig.loop = { true, 0.5, 2.5 };
    for (auto _ : state)
    {
        rig.block (512);
        rig.ppq = rig.seq.lastEndPpq;
        benchmark::DoNotOptimize (rig.events);
    }
}
BENCHMARK (processBlockInLoop);

} // namespace
