#include "sequencer/Sequencer.h"

#include "sequencer/Scales.h"
#include "sequencer/SeqText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using vorn::HostLoop;
using vorn::SeqEvent;
using vorn::SeqPattern;
using vorn::seqPattern;

namespace {

// An event at an absolute sample of the rendered timeline.
struct Ev
{
    long long sample;
    bool on;
    int note;
    bool accent = false;
    bool slide = false;

    bool operator== (const Ev& o) const
    {
        return sample == o.sample && on == o.on && note == o.note && accent == o.accent && slide == o.slide;
    }
};

struct Mod
{
    long long sample;
    float value, position;
    bool operator== (const Mod& o) const { return sample == o.sample && value == o.value && position == o.position; }
};

std::ostream& operator<< (std::ostream& s, const Ev& e)
{
    return s << (e.on ? "on " : "off ") << e.sample << " n" << e.note << (e.accent ? " acc" : "") << (e.slide ? " slide" : "");
}
std::ostream& operator<< (std::ostream& s, const Mod& m)
{
    return s << "mod " << m.sample << " " << m.value << " @" << m.position;
}

Ev on (long long sample, int note, bool accent = false, bool slide = false) { return { sample, true, note, accent, slide }; }
Ev off (long long sample) { return { sample, false, 0 }; }

// A sequencer with its bank, fed block by block as a host would: positions
// follow the absolute sample clock, or the position inside the loop once a
// loop is set.
struct Rig
{
    vorn::Params params;
    SeqPattern bank[vorn::kSeqBankPatterns];
    vorn::SeqSong song;
    vorn::Sequencer seq;
    double bpm = 120.0;
    float sampleRate = 48000.0f;
    int transpose = 0;
    HostLoop loop;

    double startPpq = 0.0;
    double ppq = 0.0;
    long long clock = 0;
    std::vector<Ev> events;
    std::vector<Mod> mods;
    int lastCount = 0;

    Rig()
    {
        params.seq_on = 1;
        params.seq_swing = 0.0f;
        params.seq_gate = 0.8f;
        song.patterns = bank;
        song.count = vorn::kSeqBankPatterns;
    }

    double samplesPerBeat() const { return double (sampleRate) * 60.0 / bpm; }

    void start (double beat)
    {
        startPpq = ppq = beat;
        clock = 0;
    }

    // One block; returns the block's events with offsets inside the block.
    std::vector<SeqEvent> block (int n, bool playing = true)
    {
        SeqEvent out[vorn::kSeqMaxEvents];
        const int count = seq.process (params, song, playing, ppq, bpm, n, sampleRate, transpose, out, loop);
        lastCount = count;
        EXPECT_GE (count, 0);
        EXPECT_LE (count, vorn::kSeqMaxEvents);
        EXPECT_LE (seq.modCount, vorn::kSeqMaxEvents);
        for (int i = 0; i < count; ++i)
        {
            EXPECT_GE (out[i].sample, 0);
            EXPECT_LT (out[i].sample, std::max (n, 1));
            if (i > 0)
            {
                EXPECT_LE (out[i - 1].sample, out[i].sample) << "events sorted by sample";
                if (out[i - 1].sample == out[i].sample)
                    EXPECT_FALSE (out[i - 1].on && ! out[i].on) << "note-off before note-on at one sample";
            }
            events.push_back ({ clock + out[i].sample, out[i].on, out[i].note, out[i].accent, out[i].slide });
        }
        for (int i = 0; i < seq.modCount; ++i)
        {
            if (i > 0)
                EXPECT_LE (seq.modEvents[i - 1].sample, seq.modEvents[i].sample);
            mods.push_back ({ clock + seq.modEvents[i].sample, seq.modEvents[i].value, seq.modEvents[i].position });
        }
        clock += n;
        ppq = startPpq + double (clock) / samplesPerBeat();
        if (loop.active)
        {
            // The host reports positions inside the loop: where the sequencer
            // ended, wrapped to the loop start once the end is reached.
            ppq = seq.lastEndPpq;
            if (ppq >= loop.ppqEnd && loop.ppqEnd > loop.ppqStart)
                ppq = loop.ppqStart + (ppq - loop.ppqEnd);
        }
        return std::vector<SeqEvent> (out, out + count);
    }

    void run (long long samples, int blockSize)
    {
        for (long long done = 0; done < samples;)
        {
            const int n = int (std::min<long long> (blockSize, samples - done));
            block (n);
            done += n;
        }
    }

    std::vector<Ev> ons() const
    {
        std::vector<Ev> r;
        for (auto& e : events)
            if (e.on)
                r.push_back (e);
        return r;
    }
    std::vector<long long> onSamples() const
    {
        std::vector<long long> r;
        for (auto& e : events)
            if (e.on)
                r.push_back (e.sample);
        return r;
    }
    std::vector<long long> offSamples() const
    {
        std::vector<long long> r;
        for (auto& e : events)
            if (! e.on)
                r.push_back (e.sample);
        return r;
    }
};

std::vector<long long> firstOf (const std::vector<long long>& v, size_t n)
{
    return std::vector<long long> (v.begin(), v.begin() + long (std::min (n, v.size())));
}

constexpr const char* kSixteenCs = "C C C C C C C C C C C C C C C C";

} // namespace

// --- timing ------------------------------------------------------------------

TEST (Sequencer, StepAndGateSamplePositions)
{
    const struct
    {
        int rate;
        double bpm;
        float sr;
        float swing, gate;
        std::vector<long long> ons, offs;
    } cases[] = {
        // 1/16 at 120 BPM and 48 kHz is 6000 samples a step.
        { 1, 120, 48000, 0.0f, 0.8f, { 0, 6000, 12000, 18000 }, { 4800, 10800, 16800, 22800 } },
        // Full swing on odd steps; step 1's gate would pass step 2's start and is cut there.
        { 1, 120, 48000, 0.5f, 0.8f, { 0, 7500, 12000, 19500 }, { 4800, 12000, 16800, 24000 } },
        { 3, 90, 44100, 0.0f, 0.5f, { 0, 9800, 19600, 29400 }, { 4900, 14700, 24500, 34300 } },   // 1/8T
        { 2, 140, 96000, 0.0f, 0.8f, { 0, 5143, 10286, 15429 }, { 4114, 9257, 14400, 19543 } },   // 1/32
        { 4, 100, 48000, 1.0f, 1.0f, { 0, 7200, 9600, 16800 }, { 4800, 9600, 14400, 19200 } },    // 1/16T, swing 1
        { 5, 120, 44100, 0.0f, 0.5f, { 0, 1838, 3675, 5513 }, { 919, 2756, 4594, 6431 } },        // 1/32T: halves round up
        { 0, 60, 22050, 0.25f, 0.1f, { 0, 12403, 22050, 34453 }, { 1103, 13506, 23153, 35556 } }, // 1/8, shortest gate
    };
    for (const auto& c : cases)
    {
        for (int blockSize : { 512, 4096, 97 })
        {
            Rig r;
            r.bank[0] = seqPattern (kSixteenCs);
            r.params.seq_rate = c.rate;
            r.params.seq_swing = c.swing;
            r.params.seq_gate = c.gate;
            r.bpm = c.bpm;
            r.sampleRate = c.sr;
            r.start (0.0);
            r.run ((long long) (r.samplesPerBeat() * 2.0), blockSize);
            EXPECT_EQ (firstOf (r.onSamples(), 4), c.ons) << "rate " << c.rate << " bpm " << c.bpm << " block " << blockSize;
            EXPECT_EQ (firstOf (r.offSamples(), 4), c.offs) << "rate " << c.rate << " bpm " << c.bpm << " block " << blockSize;
        }
    }
}

TEST (Sequencer, HalfSamplesRoundAwayFromZero)
{
    // 32768 samples a beat: the block position lands exactly half-way between samples.
    for (double startSamples : { -1000.5, 1000.5 })
    {
        Rig r;
        r.bank[0] = seqPattern (kSixteenCs);
        r.sampleRate = 32768.0f;
        r.bpm = 60.0;
        r.start (startSamples / 32768.0);
        r.block (16384);
        ASSERT_FALSE (r.events.empty());
        // The block's first sample is round(startSamples): -1001 or 1001. After
        // 1001 step 0 is chased at sample 0 and step 1 follows at 8192 - 1001.
        const auto ons = r.ons();
        ASSERT_GE (ons.size(), 2u);
        EXPECT_EQ (ons[startSamples < 0 ? 0 : 1], on (startSamples < 0 ? 1001 : 8192 - 1001, 36)) << startSamples;
    }
}

TEST (Sequencer, PitchAccentAndScale)
{
    Rig r;
    r.bank[0] = seqPattern ("C D#! E- C'+ A#");
    r.run (6000 * 5, 512);
    const std::vector<Ev> expected { on (0, 36), on (6000, 39, true), on (12000, 28), on (18000, 60), on (24000, 46) };
    EXPECT_EQ (r.ons(), expected);

    Rig minor;
    minor.bank[0] = seqPattern ("E");
    minor.params.seq_scale = 2;
    minor.transpose = 2;
    minor.run (6000, 512);
    ASSERT_EQ (minor.ons().size(), 1u);
    EXPECT_EQ (minor.ons()[0].note, vorn::scaledPitch (40, 2, 0, 2, false));
    EXPECT_EQ (minor.ons()[0].note, 41);
}

TEST (Sequencer, TiesHoldTheNote)
{
    Rig r;
    r.bank[0] = seqPattern ("C = = D _ E _ _");
    r.run (6000 * 8, 512);
    // C held over two ties: the gate applies to the last tied step (12000 + 4800).
    const std::vector<Ev> expected { on (0, 36), off (16800), on (18000, 38), off (22800), on (30000, 40), off (34800) };
    EXPECT_EQ (r.events, expected);
}

TEST (Sequencer, Slides)
{
    Rig r;
    r.bank[0] = seqPattern ("C~ D C~ _ C~ = E~ E");
    r.run (6000 * 8, 512);
    const std::vector<Ev> expected {
        on (0, 36), on (6000, 38, false, true), off (10800),     // slide into a note: no note-off, the next glides
        on (12000, 36), off (16800),                             // slide into a rest: no effect
        on (24000, 36), off (34800),                             // slide into a tie: the tie holds
        on (36000, 40), on (42000, 40, false, true), off (46800) // a slide to the same note still glides
    };
    EXPECT_EQ (r.events, expected);
}

TEST (Sequencer, NoteOffBeforeNoteOnAtTheSameSample)
{
    Rig r;
    r.bank[0] = seqPattern ("C D");
    r.params.seq_gate = 1.0f;
    r.run (12000, 12000);
    const std::vector<Ev> expected { on (0, 36), off (6000), on (6000, 38), off (12000 - 0) };
    // The last note-off falls on the next block's first sample.
    EXPECT_EQ (std::vector<Ev> (r.events.begin(), r.events.begin() + 3),
               std::vector<Ev> (expected.begin(), expected.begin() + 3));
}

// --- starting, chasing, stopping ---------------------------------------------

TEST (Sequencer, ChaseWhenStartingMidStep)
{
    const struct
    {
        double ppq;
        float gate;
        const char* text;
        std::vector<Ev> firstEvents;
    } cases[] = {
        // Inside the first half of step 0: chased at sample 0, ended by its gate.
        { 0.1, 0.8f, "C D", { on (0, 36), off (2400), on (3600, 38) } },
        // Past half the step: silent until step 1.
        { 0.15, 0.8f, "C D", { on (2400, 38) } },
        { 0.30, 0.8f, "C D E", { on (0, 38), off (3600), on (4800, 40) } },
        // Chased only while the gate is open: at gate 0.1 it closes 0.025 beats into the step.
        { 0.30, 0.1f, "C D E", { on (4800, 40), off (5400) } },
        // A tie is not chased: landing in the middle of a tied note stays silent.
        { 0.30, 0.8f, "C = E", { on (4800, 40) } },
        // Exactly on a step start: played, not chased.
        { 0.25, 0.8f, "C D", { on (0, 38) } },
    };
    for (const auto& c : cases)
    {
        Rig r;
        r.bank[0] = seqPattern (c.text);
        r.params.seq_gate = c.gate;
        r.start (c.ppq);
        r.run (24000, 512);
        std::vector<Ev> ons;
        for (const auto& e : r.events)
            if (ons.size() < c.firstEvents.size() && (e.on || ! ons.empty()))
                ons.push_back (e);
        EXPECT_EQ (ons, c.firstEvents) << "start " << c.ppq << " " << c.text;
    }
}

TEST (Sequencer, StartNearAStepStartNeverDoublesOrDropsIt)
{
    // Step 1 starts between samples (1/32T at 44.1 kHz: 1837.5; or nudged by
    // a hair of swing: 6000.4). Starting anywhere around it, step 1 sounds
    // exactly once: chased when its first sample lies before the block's first
    // sample, else played at its own sample.
    const struct
    {
        int rate;
        float sr;
        float swing;
        double stepSample;
    } cases[] = {
        { 5, 44100.0f, 0.0f, 1837.5 },
        { 1, 48000.0f, 0.4f / 3000.0f, 6000.4 },
    };
    for (const auto& c : cases)
        for (double offset = -3.0; offset <= 3.0; offset += 0.1)
        {
            Rig r;
            r.bank[0] = seqPattern ("C D");
            r.params.seq_rate = c.rate;
            r.params.seq_swing = c.swing;
            r.sampleRate = c.sr;
            r.start ((c.stepSample + offset) / r.samplesPerBeat());
            r.block (64);
            int d = 0;
            for (const auto& e : r.ons())
                d += e.note == 38 ? 1 : 0;
            EXPECT_EQ (d, 1) << c.stepSample << " + " << offset;
        }
}

TEST (Sequencer, ChasedStepSetsTheLane)
{
    Rig r;
    r.bank[0] = seqPattern ("C D E F", { 50, -20, 0, 100 });
    r.start (0.3); // in step 1
    r.block (512);
    ASSERT_GE (r.mods.size(), 1u);
    EXPECT_EQ (r.mods[0], (Mod { 0, -0.2f, 1.0f / 3.0f }));
    EXPECT_EQ (r.seq.stepInPattern, 1);
    EXPECT_EQ (r.seq.currentPattern, 0);
}

TEST (Sequencer, StopWithANoteSounding)
{
    Rig r;
    r.bank[0] = seqPattern (kSixteenCs);
    r.block (1000); // step 0 sounds
    ASSERT_TRUE (r.seq.noteSounding);

    const auto stopped = r.block (512, false);
    ASSERT_EQ (stopped.size(), 1u);
    EXPECT_EQ (stopped[0].sample, 0);
    EXPECT_FALSE (stopped[0].on);
    EXPECT_EQ (stopped[0].note, 0);
    ASSERT_EQ (r.seq.modCount, 1);
    EXPECT_EQ (r.seq.modEvents[0].sample, 0);
    EXPECT_EQ (r.seq.modEvents[0].value, 0.0f);
    EXPECT_EQ (r.seq.stepInPattern, -1);
    EXPECT_EQ (r.seq.currentPattern, -1);
    EXPECT_EQ (r.seq.chainIndex, -1);
    EXPECT_FALSE (r.seq.running);

    // Stopped stays quiet.
    EXPECT_TRUE (r.block (512, false).empty());
    EXPECT_EQ (r.seq.modCount, 0);
}

TEST (Sequencer, StopReasons)
{
    // Not playing, "seq_on" off, or no patterns: all stop the same way.
    for (int reason = 0; reason < 3; ++reason)
    {
        Rig r;
        r.bank[0] = seqPattern (kSixteenCs);
        r.block (1000);
        bool playing = true;
        if (reason == 0)
            playing = false;
        if (reason == 1)
            r.params.seq_on = 0;
        if (reason == 2)
            r.song.count = 0;
        const auto ev = r.block (512, playing);
        ASSERT_EQ (ev.size(), 1u) << reason;
        EXPECT_FALSE (ev[0].on);
        EXPECT_EQ (r.seq.currentPattern, -1);
    }

    Rig quiet; // stopping with nothing sounding emits nothing
    quiet.bank[0] = seqPattern ("_");
    quiet.start (0.5);
    quiet.block (512);
    EXPECT_TRUE (quiet.block (512, false).empty());
}

TEST (Sequencer, HostRelocationEndsTheNoteAndChases)
{
    Rig r;
    r.bank[0] = seqPattern ("C D E F G A B C");
    r.block (1000);                       // step 0 sounding
    r.startPpq = 1.05 - 1000.0 / 24000.0; // the host jumps to beat 1.05 (step 4, G)
    r.ppq = 1.05;
    const auto ev = r.block (512);
    ASSERT_EQ (ev.size(), 2u);
    EXPECT_FALSE (ev[0].on);
    EXPECT_EQ (ev[0].sample, 0);
    EXPECT_TRUE (ev[1].on);
    EXPECT_EQ (ev[1].sample, 0);
    EXPECT_EQ (ev[1].note, 43);
    EXPECT_EQ (r.seq.stepInPattern, 4);
}

TEST (Sequencer, SmallPositionJitterIsNoJump)
{
    Rig r;
    r.bank[0] = seqPattern (kSixteenCs);
    r.block (1000);
    // Within two samples of where the last block ended: it continues.
    r.ppq = r.seq.lastEndPpq + 1.5 / r.samplesPerBeat();
    EXPECT_TRUE (r.block (512).empty());
    // Beyond that it is a jump, but one that lands on the step already
    // playing: nothing is cut or retriggered.
    r.ppq = r.seq.lastEndPpq + 2.5 / r.samplesPerBeat();
    EXPECT_TRUE (r.block (512).empty());
    EXPECT_TRUE (r.seq.noteSounding);
    EXPECT_EQ (r.seq.stepInPattern, 0);
}

TEST (Sequencer, PreRollStartsAtBeatZero)
{
    // A negative position (count-in) walks the timeline from step 0, with and without the chain.
    for (bool chain : { false, true })
    {
        Rig r;
        r.bank[3] = seqPattern ("D E F G");
        r.bank[5] = seqPattern ("A B");
        r.song.current = 3;
        r.song.chainOn = chain;
        r.song.chain[0] = 5;
        r.song.chain[1] = 3;
        r.song.chainLength = 2;
        r.start (-2.0);
        r.run (48000 + 6000 * 3, 512);
        ASSERT_GE (r.ons().size(), 3u);
        EXPECT_EQ (r.ons()[0], on (48000, chain ? 45 : 38)) << chain;
        EXPECT_EQ (r.ons()[1], on (54000, chain ? 47 : 40)) << chain;
        EXPECT_EQ (r.ons()[2], on (60000, chain ? 38 : 41)) << chain;
        EXPECT_EQ (r.seq.currentPattern, 3);
        EXPECT_EQ (r.seq.chainIndex, chain ? 1 : -1);
    }
}

// --- patterns, cues and the chain -------------------------------------------

TEST (Sequencer, ShortPatternRepeatsAndTilesFromBeatZero)
{
    Rig r;
    r.bank[0] = seqPattern ("C D E");
    r.start (1.0); // global step 4 is step 1 of the three-step tiling
    r.run (6000 * 4, 512);
    const std::vector<long long> samples { 0, 6000, 12000, 18000 };
    EXPECT_EQ (r.onSamples(), samples);
    std::vector<int> notes;
    for (auto& e : r.ons())
        notes.push_back (e.note);
    EXPECT_EQ (notes, (std::vector<int> { 38, 40, 36, 38 }));
}

TEST (Sequencer, LengthRuleForCorruptLengths)
{
    for (int len : { 0, -5, 17, 1000 })
    {
        Rig r;
        r.bank[0] = seqPattern (kSixteenCs);
        r.bank[0].steps[0].note = 2;
        r.bank[0].len = len;
        r.run (6000 * 17, 4096);
        const int expectedLen = len < 1 ? 1 : 16;
        const auto ons = r.ons();
        ASSERT_EQ (ons.size(), 17u);
        EXPECT_EQ (ons[size_t (expectedLen)].note, 38) << len; // step 0 again after the length
    }
}

TEST (Sequencer, ModulationLane)
{
    Rig r;
    r.bank[0] = seqPattern ("C D _ = F", { 100, -50, 30, 0, -100 });
    r.run (6000 * 6, 512);
    const std::vector<Mod> expected { { 0, 1.0f, 0.0f }, { 6000, -0.5f, 0.25f }, { 12000, 0.3f, 0.5f }, { 18000, 0.0f, 0.75f }, { 24000, -1.0f, 1.0f }, { 30000, 1.0f, 0.0f } };
    EXPECT_EQ (r.mods, expected);

    Rig single;
    single.bank[0] = seqPattern ("C", { 40 });
    single.run (12000, 512);
    const std::vector<Mod> ones { { 0, 0.4f, 0.0f }, { 6000, 0.4f, 0.0f } };
    EXPECT_EQ (single.mods, ones);
}

TEST (Sequencer, CueTakesEffectAtThePatternBoundary)
{
    // Pattern A1 (four Cs) plays; B1 (four Ds) is cued during the first pass.
    const struct
    {
        long long cueAt;
        long long firstD;
    } cases[] = {
        { 6000 * 2, 6000 * 4 },       // cued before the last step starts: the next boundary
        { 6000 * 3 + 512, 6000 * 8 }, // cued after the block where the last step started: one pattern later
    };
    for (const auto& c : cases)
    {
        Rig r;
        r.bank[0] = seqPattern ("C C C C");
        r.bank[8] = seqPattern ("D D D D");
        r.run (c.cueAt, 512);
        r.song.current = 8;
        r.run (6000 * 12 - c.cueAt, 512);
        long long firstD = -1;
        for (const auto& e : r.ons())
            if (e.note == 38 && firstD < 0)
                firstD = e.sample;
        EXPECT_EQ (firstD, c.firstD) << c.cueAt;
        EXPECT_EQ (r.seq.currentPattern, 8);
    }
}

TEST (Sequencer, ChainPositionsAtAGivenBeat)
{
    // A1 has 16 steps, B2 8: the cycle is 24 steps.
    const struct
    {
        double beat;
        int pattern, entry, step;
        long long start;
        int note;
    } cases[] = {
        { 7.0, 0, 0, 4, 24, 40 }, // global step 28
        { 5.0, 9, 1, 4, 16, 45 }, // global step 20
        { 0.0, 0, 0, 0, 0, 36 },
        { 3.99, 0, 0, 15, 0, -1 }, // last step of A1, past half: not chased
        { 12.0, 0, 0, 0, 48, 36 }, // two whole cycles
    };
    for (const auto& c : cases)
    {
        Rig r;
        for (int i = 0; i < 16; ++i)
            r.bank[0].steps[i].note = i; // A1: C, C#, D ... so the step shows in the pitch
        r.bank[9] = seqPattern ("A A A A A A A A");
        r.song.chainOn = true;
        r.song.chain[0] = 0;
        r.song.chain[1] = 9;
        r.song.chainLength = 2;
        r.start (c.beat);
        const auto ev = r.block (64);
        EXPECT_EQ (r.seq.currentPattern, c.pattern) << c.beat;
        EXPECT_EQ (r.seq.chainIndex, c.entry) << c.beat;
        EXPECT_EQ (r.seq.patternStart, c.start) << c.beat;
        if (c.note >= 0)
        {
            EXPECT_EQ (r.seq.stepInPattern, c.step) << c.beat;
            ASSERT_EQ (ev.size(), 1u) << c.beat;
            EXPECT_EQ (ev[0].note, c.note) << c.beat;
        }
        else
        {
            EXPECT_TRUE (ev.empty()) << c.beat;
        }
    }
}

TEST (Sequencer, ChainPlaysItsEntriesInTurn)
{
    Rig r;
    r.bank[1] = seqPattern ("C C");
    r.bank[2] = seqPattern ("D");
    r.bank[3] = seqPattern ("E E E");
    r.song.chainOn = true;
    const int chain[] = { 1, 2, 1, 3 };
    std::copy (std::begin (chain), std::end (chain), r.song.chain);
    r.song.chainLength = 4;
    std::vector<int> entries;
    std::vector<int> notes;
    for (int step = 0; step < 16; ++step)
    {
        const auto ev = r.block (6000);
        entries.push_back (r.seq.chainIndex);
        for (auto& e : ev)
            if (e.on)
                notes.push_back (e.note);
    }
    EXPECT_EQ (notes, (std::vector<int> { 36, 36, 38, 36, 36, 40, 40, 40, 36, 36, 38, 36, 36, 40, 40, 40 }));
    EXPECT_EQ (entries, (std::vector<int> { 0, 0, 1, 2, 2, 3, 3, 3, 0, 0, 1, 2, 2, 3, 3, 3 }));
}

TEST (Sequencer, SwitchingTheChainOnLetsThePatternEnd)
{
    Rig r;
    r.bank[0] = seqPattern ("C C C C");
    r.bank[4] = seqPattern ("G G");
    r.bank[6] = seqPattern ("A");
    r.song.chain[0] = 4;
    r.song.chain[1] = 6;
    r.song.chainLength = 2;
    r.run (6000 + 512, 512);
    r.song.chainOn = true; // during step 1 of the cued pattern
    r.run (6000 * 8 - 6512, 512);
    std::vector<int> notes;
    for (auto& e : r.ons())
        notes.push_back (e.note);
    EXPECT_EQ (notes, (std::vector<int> { 36, 36, 36, 36, 43, 43, 45, 43 }));

    // And off again: the chain pattern ends, then the cued pattern plays.
    r.song.chainOn = false;
    r.run (6000 * 4, 512);
    notes.clear();
    for (auto& e : r.ons())
        notes.push_back (e.note);
    EXPECT_EQ (std::vector<int> (notes.begin() + 8, notes.end()), (std::vector<int> { 43, 36, 36, 36 }));
}

TEST (Sequencer, ShorterChainKeepsAValidEntry)
{
    Rig r;
    r.song.chainOn = true;
    r.song.chainLength = 4;
    for (int i = 0; i < 4; ++i)
    {
        r.song.chain[i] = i;
        r.bank[i] = seqPattern ("C");
    }
    r.run (6000 * 3 + 100, 512); // chain entry 3
    EXPECT_EQ (r.seq.chainIndex, 3);
    r.song.chainLength = 2;
    r.block (512);
    EXPECT_GE (r.seq.chainIndex, 0);
    EXPECT_LT (r.seq.chainIndex, 2);
}

TEST (Sequencer, OutOfRangeIndicesAreClamped)
{
    Rig r;
    r.bank[31] = seqPattern ("B");
    r.bank[0] = seqPattern ("D");
    r.song.current = 99;
    r.run (6000, 512);
    ASSERT_EQ (r.ons().size(), 1u);
    EXPECT_EQ (r.ons()[0].note, 47);

    Rig c;
    c.bank[31] = seqPattern ("B");
    c.bank[0] = seqPattern ("D");
    c.song.chainOn = true;
    c.song.chain[0] = -7;
    c.song.chain[1] = 400;
    c.song.chainLength = 40; // more than the chain holds: its sixteen slots
    c.run (6000 * 2, 512);
    ASSERT_EQ (c.ons().size(), 2u);
    EXPECT_EQ (c.ons()[0].note, 38);
    EXPECT_EQ (c.ons()[1].note, 47);
}

// --- host loops ----------------------------------------------------------------

TEST (Sequencer, HostLoopWrapsAtTheExactSample)
{
    for (int blockSize : { 36000, 512, 1000, 7 })
    {
        Rig r;
        r.bank[0] = seqPattern ("C C C C F G A B C C");
        r.loop = { true, 1.0, 2.0 };
        r.start (1.5);
        r.run (36000, blockSize);
        // Steps 6 and 7, the wrap 12000 samples in, then step 4 (F) again.
        const std::vector<Ev> expected { on (0, 45), off (4800), on (6000, 47), off (10800),
                                         on (12000, 41), off (16800), on (18000, 43), off (22800),
                                         on (24000, 45), off (28800), on (30000, 47), off (34800) };
        EXPECT_EQ (r.events, expected) << blockSize;
    }
}

TEST (Sequencer, LoopWrapEndsANoteStartedInTheSameBlock)
{
    // Step 7 slides over the loop end; the loop start is a rest. The note that
    // began in this block must still end where the loop wraps.
    Rig r;
    r.bank[0] = seqPattern ("C C C C _ _ _ D~ E");
    r.loop = { true, 1.0, 2.0 };
    r.start (1.70);
    r.block (12000);
    const std::vector<Ev> expected { on (1200, 38), off (7200) };
    EXPECT_EQ (r.events, expected);
    EXPECT_FALSE (r.seq.noteSounding);
}

TEST (Sequencer, LoopWrapKeepsASlideEarlierInTheBlock)
{
    Rig r;
    r.bank[0] = seqPattern ("C C C C C C~ D E");
    r.loop = { true, 1.0, 2.0 };
    r.start (1.25);
    r.block (3000);  // step 5 starts and still sounds at the block's end
    r.block (27000); // step 6 glides from it, then the loop wraps at 18000
    ASSERT_GE (r.events.size(), 3u);
    EXPECT_EQ (r.events[1], on (6000, 38, false, true));
    EXPECT_TRUE (std::find (r.events.begin(), r.events.end(), on (18000, 36)) != r.events.end());
}

TEST (Sequencer, LoopShorterThanASampleIsNoLoop)
{
    for (double length : { 1.0e-5, 0.9 / 24000.0, 0.0, -1.0 })
    {
        Rig looped;
        looped.bank[0] = seqPattern (kSixteenCs);
        looped.loop = { true, 1.0, 1.0 + length };
        looped.start (0.9);
        looped.block (24000); // would never advance if the loop were taken

        Rig plain;
        plain.bank[0] = seqPattern (kSixteenCs);
        plain.start (0.9);
        plain.block (24000);
        EXPECT_EQ (looped.events, plain.events) << length;
    }

    // One sample long is a loop: it wraps on every sample without hanging.
    Rig tiny;
    tiny.bank[0] = seqPattern (kSixteenCs);
    tiny.loop = { true, 1.1, 1.1 + 1.0 / 24000.0 };
    tiny.start (1.0);
    tiny.block (48000);
    EXPECT_LE (tiny.lastCount, vorn::kSeqMaxEvents);
}

TEST (Sequencer, LoopEndBeforeThePositionIsIgnored)
{
    Rig r;
    r.bank[0] = seqPattern (kSixteenCs);
    r.loop = { true, 0.0, 0.5 };
    r.start (1.0);
    r.block (12000);
    EXPECT_EQ (r.onSamples(), (std::vector<long long> { 0, 6000 }));
}

TEST (Sequencer, InactiveLoopIsIgnored)
{
    Rig r;
    r.bank[0] = seqPattern (kSixteenCs);
    r.loop = { false, 0.0, 0.25 };
    r.run (24000, 24000);
    EXPECT_EQ (r.ons().size(), 4u);
}

// --- limits and block independence --------------------------------------------

TEST (Sequencer, AtMost64EventsAndModValuesPerBlock)
{
    Rig r;
    r.bank[0] = seqPattern (kSixteenCs);
    r.params.seq_rate = 5;
    r.bpm = 250.0;
    r.block (200000);
    EXPECT_EQ (r.lastCount, 64);
    EXPECT_EQ (r.seq.modCount, 64);
}

TEST (Sequencer, NonsenseTimelinesStopQuietly)
{
    const struct
    {
        double ppq, bpm;
        float sr;
    } cases[] = {
        { std::nan (""), 120, 48000 },
        { 1e300, 120, 48000 },
        { 0, 120, 0 },
        { 0, 120, -44100 },
        { 0, INFINITY, 48000 },
        { 0, 120, INFINITY },
    };
    for (const auto& c : cases)
    {
        Rig r;
        r.bank[0] = seqPattern (kSixteenCs);
        r.block (512); // running, a note sounds
        SeqEvent out[64];
        const int n = r.seq.process (r.params, r.song, true, c.ppq, c.bpm, 512, c.sr, 0, out, r.loop);
        EXPECT_EQ (n, 1);
        EXPECT_FALSE (r.seq.running);
    }

    Rig slow; // tempo below 1 BPM counts as 1
    slow.bank[0] = seqPattern (kSixteenCs);
    slow.bpm = 0.0;
    slow.run (10, 10);
    EXPECT_EQ (slow.seq.samplesPerBeat, 48000.0 * 60.0);
}

namespace {

struct Busy
{
    int rate;
    double bpm;
    float sr;
    float swing, gate;
    bool chain;
    HostLoop loop;
    double start;
};

void setUpBusy (Rig& r, const Busy& b)
{
    r.bank[0] = seqPattern ("C~ D = _ E!~ E G- = = A#+! _ C'~ C D#- F~ G _", { 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, -10, -20, -30, -40, -50, -60 });
    r.bank[1] = seqPattern ("F G~ A! _ =", { -100, 50 });
    r.bank[2] = seqPattern ("B-~ C~ D~ E~ F _ G");
    r.params.seq_rate = b.rate;
    r.params.seq_swing = b.swing;
    r.params.seq_gate = b.gate;
    r.params.seq_scale = 3;
    r.params.seq_root = 2;
    r.bpm = b.bpm;
    r.sampleRate = b.sr;
    r.transpose = 3;
    r.song.current = 1;
    r.song.chainOn = b.chain;
    r.song.chain[0] = 0;
    r.song.chain[1] = 2;
    r.song.chain[2] = 1;
    r.song.chain[3] = 2;
    r.song.chainLength = 4;
    r.loop = b.loop;
    r.start (b.start);
}

} // namespace

TEST (Sequencer, BlockSizeDoesNotChangeTheEvents)
{
    const Busy configs[] = {
        { 1, 120, 48000, 0.3f, 0.7f, true, {}, 0.0 },
        { 4, 133, 44100, 0.6f, 0.45f, true, {}, 0.37 },
        { 2, 174, 96000, 0.0f, 1.0f, false, {}, 2.0 },
        { 3, 87.5, 48000, 1.0f, 0.1f, true, {}, -1.0 },
        { 5, 140, 44100, 0.2f, 0.9f, true, { true, 1.3, 3.7 }, 0.5 },
        { 1, 120, 48000, 0.5f, 0.8f, false, { true, 0.0, 2.0 }, 0.0 },
    };
    for (const auto& b : configs)
    {
        Rig reference;
        setUpBusy (reference, b);
        const long long total = (long long) (reference.samplesPerBeat() * 32.0);
        reference.run (total, 512);
        ASSERT_GT (reference.events.size(), 20u);

        for (int blockSize : { 4096, 1000, 333, 64, 13 })
        {
            Rig r;
            setUpBusy (r, b);
            r.run (total, blockSize);
            EXPECT_EQ (r.events, reference.events) << "rate " << b.rate << " block " << blockSize;
            EXPECT_EQ (r.mods, reference.mods) << "rate " << b.rate << " block " << blockSize;
        }
    }
}

TEST (Sequencer, OneBlockEqualsManyBlocks)
{
    // A span with fewer than 64 events, in one block and in 512-sample blocks.
    Busy b { 1, 120, 48000, 0.3f, 0.7f, true, {}, 0.0 };
    Rig one;
    setUpBusy (one, b);
    one.run (48000 * 4, 48000 * 4);
    ASSERT_LT (one.lastCount, 64);
    ASSERT_GT (one.lastCount, 30);

    Rig many;
    setUpBusy (many, b);
    many.run (48000 * 4, 512);
    EXPECT_EQ (one.events, many.events);
    EXPECT_EQ (one.mods, many.mods);
}

TEST (Sequencer, SlideNeedsASoundingNote)
{
    // Starting exactly on step 1, which step 0 slides into: nothing sounds to glide from.
    Rig r;
    r.bank[0] = seqPattern ("C~ D~ E");
    r.start (0.25);
    r.run (12000, 512);
    ASSERT_GE (r.events.size(), 2u);
    EXPECT_EQ (r.events[0], on (0, 38, false, false));
    EXPECT_EQ (r.events[1], on (6000, 40, false, true)); // the next one glides from it

    // Across a block boundary the slide is kept.
    Rig b;
    b.bank[0] = seqPattern ("C~ D");
    b.block (6000);
    const auto ev = b.block (512);
    ASSERT_EQ (ev.size(), 1u);
    EXPECT_TRUE (ev[0].slide);
}

TEST (Sequencer, StepAtAndSounding)
{
    Rig r;
    r.bank[0] = seqPattern ("C = _ D");
    r.bank[1] = seqPattern ("E =");
    r.song.current = 0;
    r.block (512);
    EXPECT_EQ (r.seq.stepAt (r.song, 0).note, 0);
    EXPECT_EQ (r.seq.stepAt (r.song, 3).note, 2);
    EXPECT_TRUE (r.seq.sounding (r.song, 1));  // tie of a note
    EXPECT_FALSE (r.seq.sounding (r.song, 2)); // rest
    EXPECT_TRUE (r.seq.sounding (r.song, 4));  // after the pattern: the cued pattern again
    r.song.current = 1;                        // a new cue shows in the steps after the pattern
    EXPECT_EQ (r.seq.stepAt (r.song, 4).note, 4);
    EXPECT_EQ (r.seq.stepAt (r.song, 5).gate, vorn::kGateTie);
    EXPECT_EQ (r.seq.stepAt (r.song, -1).note, 2); // before it: the previous pattern

    SeqPattern ties;
    for (auto& s : ties.steps)
        s.gate = vorn::kGateTie;
    r.bank[2] = ties;
    r.song.current = 2;
    Rig t;
    t.bank[0] = ties;
    t.block (512);
    EXPECT_FALSE (t.seq.sounding (t.song, 40)); // nothing but ties: silence
}

TEST (Sequencer, RandomisedTimelinesKeepTheInvariants)
{
    // Corrupt fields, changing cues and chains, host jumps, loops and odd
    // block sizes: every block stays sorted, in range and within its limits.
    std::uint32_t x = 2463534242u;
    auto next = [&x] (int n) { x ^= x << 13; x ^= x >> 17; x ^= x << 5; return int (x % std::uint32_t (n)); };

    Rig r;
    for (auto& p : r.bank)
    {
        for (auto& s : p.steps)
            s = { next (16) - 1, next (5) - 1, next (4), next (3), next (3), next (401) - 200 };
        p.len = next (20) - 2;
    }
    for (int block = 0; block < 4000; ++block)
    {
        switch (next (12))
        {
            case 0: r.song.current = next (40) - 4; break;
            case 1: r.song.chainOn = ! r.song.chainOn; break;
            case 2:
                r.song.chainLength = next (20) - 2;
                r.song.chain[next (16)] = next (40) - 4;
                break;
            case 3:
                r.ppq = double (next (4000)) / 100.0 - 4.0;
                r.startPpq = r.ppq - double (r.clock) / r.samplesPerBeat();
                break;
            case 4: r.loop = { next (2) == 0, double (next (800)) / 100.0, double (next (800)) / 100.0 }; break;
            case 5:
                r.params.seq_rate = next (8) - 1;
                r.params.seq_swing = float (next (13)) / 10.0f - 0.1f;
                break;
            case 6:
                r.params.seq_gate = float (next (13)) / 10.0f - 0.1f;
                r.bpm = 20.0 + next (300);
                break;
            case 7:
                r.params.seq_scale = next (12) - 1;
                r.transpose = next (49) - 24;
                r.params.seq_chrom = next (2);
                break;
            default: break;
        }
        const bool playing = next (20) != 0;
        const auto ev = r.block (1 + next (3000), playing);
        for (const auto& e : ev)
        {
            ASSERT_TRUE (e.note >= 0 && e.note <= 127);
            if (! e.on)
                ASSERT_EQ (e.note, 0);
        }
        if (! playing)
            ASSERT_FALSE (r.seq.noteSounding);
        // noteSounding follows the block's last event.
        if (! ev.empty())
            ASSERT_EQ (r.seq.noteSounding, ev.back().on);
    }
}

// A tempo change the host reports within a block: the steps after it land on
// the new tempo's grid at once, exactly where the same block split at the
// change would put them, and the step at the change sounds once.
TEST (Sequencer, ATempoChangeWithinABlockHoldsFromItsSample)
{
    struct Case
    {
        const char* what;
        int rate; // seq_rate choice
        int block;
        double bpm2;
        double changeAt; // quarter notes
    };
    const Case cases[] = {
        { "1/32, 120 to 200 BPM off a block's edge", 2, 4096, 200.0, 7.0 },
        { "1/16, 120 to 140 BPM within a block", 1, 1024, 140.0, 8.0 },
        { "1/16, 120 to 90 BPM between steps", 1, 2048, 90.0, 8.1 },
    };
    for (const auto& c : cases)
    {
        const double spq1 = 48000.0 * 60.0 / 120.0, spq2 = 48000.0 * 60.0 / c.bpm2;
        const double changeSample = c.changeAt * spq1;
        const auto quarterAt = [&] (double s) {
            return s <= changeSample ? s / spq1 : c.changeAt + (s - changeSample) / spq2;
        };
        const auto sampleOf = [&] (double q) {
            return q <= c.changeAt ? q * spq1 : changeSample + (q - c.changeAt) * spq2;
        };

        // Played as a host plays it: each block from its own position and
        // tempo, the change as an anchor at its sample; and once more with
        // the block holding the change split there.
        const auto play = [&] (bool split) {
            Rig r;
            r.params.seq_rate = c.rate;
            r.bank[0] = seqPattern ("C C# D D# E F F# G G# A A# B C+ C#+ D+ D#+");
            const long long total = (long long) sampleOf (20.0);
            for (long long at = 0; at < total;)
            {
                const long long end = at + c.block;
                const auto change = (long long) std::ceil (changeSample);
                SeqEvent out[vorn::kSeqMaxEvents];
                const auto bpmAt = [&] (long long s) { return (double) s < changeSample ? 120.0 : c.bpm2; };
                const auto emit = [&] (int count, long long base) {
                    for (int i = 0; i < count; ++i)
                        r.events.push_back ({ base + out[i].sample, out[i].on, out[i].note, false, false });
                };
                if (change > at && change < end && ! split)
                {
                    const vorn::SeqAnchor anchor { int (change - at), quarterAt ((double) change), c.bpm2 };
                    emit (r.seq.process (r.params, r.song, true, quarterAt ((double) at), 120.0, c.block, 48000.0f, 0,
                                         out, r.loop, &anchor, 1),
                          at);
                }
                else if (change > at && change < end)
                {
                    emit (r.seq.process (r.params, r.song, true, quarterAt ((double) at), 120.0, int (change - at),
                                         48000.0f, 0, out, r.loop),
                          at);
                    emit (r.seq.process (r.params, r.song, true, quarterAt ((double) change), c.bpm2, int (end - change),
                                         48000.0f, 0, out, r.loop),
                          change);
                }
                else
                    emit (r.seq.process (r.params, r.song, true, quarterAt ((double) at), bpmAt (at), c.block, 48000.0f,
                                         0, out, r.loop),
                          at);
                at = end;
            }
            return r;
        };
        const Rig anchored = play (false);
        EXPECT_EQ (anchored.events, play (true).events) << c.what;

        // Every step of the grid once, at its sample, with its own note.
        const double stepBeats = vorn::kSeqRateBeats[c.rate];
        const auto ons = anchored.ons();
        const long long played = ((long long) sampleOf (20.0) + c.block - 1) / c.block * c.block;
        size_t steps = 0;
        while (std::llround (sampleOf ((double) steps * stepBeats)) < played)
            ++steps;
        ASSERT_EQ (ons.size(), steps) << c.what;
        for (size_t i = 0; i < ons.size(); ++i)
        {
            EXPECT_NEAR ((double) ons[i].sample, sampleOf ((double) i * stepBeats), 1.0) << c.what << ", step " << i;
            EXPECT_EQ (ons[i].note, ons[0].note + (int) (i % 16)) << c.what;
        }
    }
}

// The host starts or stops within a block: the sequence starts or stops at
// that sample (the note-off at the stop's sample), not at the next block.
TEST (Sequencer, AStartOrStopWithinABlockHoldsFromItsSample)
{
    Rig r;
    r.bank[0] = seqPattern ("C D E F");
    r.block (512, false); // stopped
    SeqEvent out[vorn::kSeqMaxEvents];
    const vorn::SeqAnchor start { 256, 0.0, 120.0, true };
    int n = r.seq.process (r.params, r.song, false, 0.0, 120.0, 512, 48000.0f, 0, out, r.loop, &start, 1);
    ASSERT_EQ (n, 1);
    EXPECT_TRUE (out[0].on);
    EXPECT_EQ (out[0].sample, 256);
    EXPECT_EQ (out[0].note, 36);
    ASSERT_EQ (r.seq.modCount, 1);
    EXPECT_EQ (r.seq.modEvents[0].sample, 256);

    // Played on from beat 0 + 256 samples; a stop at sample 300 of the next block.
    const double ppq = 256.0 / 24000.0;
    const vorn::SeqAnchor stop { 300, ppq + 300.0 / 24000.0, 120.0, false };
    n = r.seq.process (r.params, r.song, true, ppq, 120.0, 512, 48000.0f, 0, out, r.loop, &stop, 1);
    ASSERT_EQ (n, 1);
    EXPECT_FALSE (out[0].on);
    EXPECT_EQ (out[0].sample, 300);
    EXPECT_FALSE (r.seq.running);
    EXPECT_EQ (r.seq.stepInPattern, -1);
    ASSERT_EQ (r.seq.modCount, 1);
    EXPECT_EQ (r.seq.modEvents[0].sample, 300);
    EXPECT_EQ (r.seq.modEvents[0].value, 0.0f);

    // Stopped and started again within one block, at step 1 (chased).
    const vorn::SeqAnchor both[] = { { 100, 0.3, 120.0, false }, { 400, 0.26, 120.0, true } };
    n = r.seq.process (r.params, r.song, true, 0.21, 120.0, 512, 48000.0f, 0, out, r.loop, both, 2);
    ASSERT_EQ (n, 1);
    EXPECT_TRUE (out[0].on);
    EXPECT_EQ (out[0].sample, 400);
    EXPECT_EQ (out[0].note, 38);
}

// A tempo beyond what can be played is played at the fastest tempo: a block
// is walked in its few steps, the step arithmetic never overflows; one that
// is no number stops the sequence.
TEST (Sequencer, ATempoBeyondThePlayableIsPlayedAtItsLimit)
{
    const double fastest = 48000.0 * 60.0 / vorn::kMaxPlayableBpm;
    for (double bpm : { 1e12, 1e300, std::numeric_limits<double>::max() })
    {
        Rig r;
        r.bank[0] = seqPattern (kSixteenCs);
        r.params.seq_rate = 5; // 1/32T
        SeqEvent out[vorn::kSeqMaxEvents];
        const int n = r.seq.process (r.params, r.song, true, 0.0, bpm, 512, 48000.0f, 0, out, r.loop);
        EXPECT_DOUBLE_EQ (r.seq.samplesPerBeat, fastest) << bpm;
        EXPECT_EQ (n, 5) << bpm << ": 3 steps of 240 samples start in the block, 2 end in it";

        // The same tempo reported within a block.
        Rig within;
        within.bank[0] = seqPattern (kSixteenCs);
        within.block (512);
        const vorn::SeqAnchor change { 100, 512.0 / 24000.0 + 100.0 / 24000.0, bpm, true };
        within.seq.process (within.params, within.song, true, 512.0 / 24000.0, 120.0, 512, 48000.0f, 0, out,
                            within.loop, &change, 1);
        EXPECT_DOUBLE_EQ (within.seq.samplesPerBeat, fastest) << bpm << " within a block";
    }
}

// A host's timeline a few samples ahead of where the sequence stands (its
// rounding corrected): caught up with at once, nothing cut, nothing played
// twice, the step passed over sounding at the block's first sample.
TEST (Sequencer, APositionALittleAheadIsCaughtUpWith)
{
    Rig r;
    r.bank[0] = seqPattern ("C D E F");
    r.params.seq_gate = 1.0f;
    const auto moveOn = [&r] (double samples) {
        r.startPpq += samples / r.samplesPerBeat();
        r.ppq += samples / r.samplesPerBeat();
    };
    r.block (5000); // step 0 sounds, in its second half
    ASSERT_TRUE (r.seq.noteSounding);
    moveOn (40.0);
    EXPECT_TRUE (r.block (512).empty()) << "no cut, no chase";
    EXPECT_TRUE (r.seq.noteSounding);

    // Step 1 starts at 6000: a move from 5952 to 6002 passes over it.
    r.block (400);
    moveOn (50.0);
    const auto ev = r.block (512);
    ASSERT_EQ (ev.size(), 2u);
    EXPECT_FALSE (ev[0].on);
    EXPECT_EQ (ev[0].sample, 0);
    EXPECT_TRUE (ev[1].on);
    EXPECT_EQ (ev[1].sample, 0);
    EXPECT_EQ (ev[1].note, 38);
    EXPECT_EQ (r.seq.stepInPattern, 1);

    // Further than that is a jump, as before: into the second half of step 1.
    moveOn (3500.0);
    const auto jumped = r.block (512);
    ASSERT_EQ (jumped.size(), 1u);
    EXPECT_FALSE (jumped[0].on);
}
