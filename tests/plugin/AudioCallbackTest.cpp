/*
 * Plays the whole processor block by block and checks the sound, the values it publishes and its
 * internal state. Each test builds its own Rig, loads a patch, queues notes or moves the host's
 * play head, and then renders. Output is appended to rig.left, so sample positions count from the
 * first block rendered, not from the current one. Queued notes and changes to the play head count
 * from the next block, which makes the order of the calls matter. At 48000 Hz and 120 BPM a beat
 * is 24000 samples and a 1/16 step 6000.
 */
#include "presets/FactoryPatches.h"
#include "support/ProcessorInternals.h"
#include "support/ProcessorRig.h"
#include "support/Signal.h"

#include <gtest/gtest.h>

using vorntest::Rig;
using vorntest::setParam;

namespace {

// Index of the first sample at or after from that is not exactly zero, or -1 for silence. A sound
// whose first sample is itself zero is therefore found one sample late.
int firstSound (const std::vector<float>& x, size_t from = 0)
{
    for (size_t i = from; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return (int) i;
    return -1;
}

// Init with the sequencer on, rate 1/16, every step a plain C (note 36).
void sequencerPatch (Rig& rig, int keyMode)
{
    // Loaded first, since the patch would overwrite parameters set before it.
    vorntest::loadPatch (rig.proc, vorn::initPatch());
    setParam (rig.proc, "seq_on", 1);
    // As the tests below use it: 0 lets a key start the pattern, 1 only transposes, and 2 plays
    // keys over the pattern.
    setParam (rig.proc, "seq_keys", (float) keyMode);
    setParam (rig.proc, "seq_rate", 1);
}

} // namespace

TEST (AudioCallback, ANoteSoundsFromItsSampleAtItsPitch)
{
    Rig rig;
    vorntest::loadPatch (rig.proc, vorn::initPatch());
    rig.noteOn (69, 100, 200);
    rig.run (1.0);

    const int first = firstSound (rig.left);
    EXPECT_GE (first, 200);
    EXPECT_LE (first, 202);
    // Measured from 0.1 s on, which leaves the start of the note out of the pitch.
    EXPECT_NEAR (vorntest::zeroCrossingFrequency (rig.left, 48000.0, 4800, 48000), 440.0, 0.5);
    EXPECT_TRUE (vorntest::allFinite (rig.left));
    EXPECT_GT (rig.proc.published().outputPeak.take(), 0.1f);
    EXPECT_EQ (rig.proc.published().displayNote(), 69);
}

TEST (AudioCallback, TriggerModeStartsAtTheKeysSampleAndStopsAtTheRelease)
{
    Rig rig;
    sequencerPatch (rig, 0);
    rig.head.playing = false; // position but stopped
    // One silent block, which puts the key at sample 512 + 100.
    rig.block();
    rig.noteOn (62, 100, 100);
    rig.block();

    // The extra 1 is there because the first sample of the step is exactly zero.
    EXPECT_EQ (firstSound (rig.left), 512 + 100 + 1) << "step 1 starts on the key's sample";
    EXPECT_TRUE (vorntest::internals (rig.proc).transportClock().triggerPlaying);
    // Key 60 leaves the pattern as written, so 62 gives 36 + 2 = 38.
    EXPECT_EQ (vorntest::internals (rig.proc).engine().voices[0].note, 38) << "transposed by the key: C + 2";
    EXPECT_EQ (rig.proc.published().keyTranspose(), 2);
    EXPECT_TRUE (rig.proc.published().seqRunning());

    rig.run (0.2);
    rig.noteOff (62, 300);
    rig.block();
    EXPECT_FALSE (vorntest::internals (rig.proc).transportClock().triggerPlaying);
    EXPECT_FALSE (vorntest::internals (rig.proc).engine().voices[0].gate) << "the pattern stops where the last key went up";
    // Half a second holds four steps of 6000 samples, so a sequencer still running would raise
    // this count.
    const auto starts = vorntest::internals (rig.proc).engine().startCounter;
    rig.run (0.5);
    EXPECT_EQ (vorntest::internals (rig.proc).engine().startCounter, starts) << "no further steps";
}

TEST (AudioCallback, WithTheHostPlayingKeysOnlyTranspose)
{
    Rig rig;
    sequencerPatch (rig, 0);
    rig.head.playing = true;
    rig.head.ppq = 0.0;
    rig.noteOn (65, 100, 0);
    rig.block();
    EXPECT_FALSE (vorntest::internals (rig.proc).transportClock().triggerPlaying);
    EXPECT_EQ (firstSound (rig.left), 1) << "the step on beat 0 starts at sample 0";
    EXPECT_EQ (vorntest::internals (rig.proc).engine().voices[0].note, 36) << "a key transposes from the next block on";
    // Adds about 9600 samples to the first 512. That passes the step at 6000 but not the one at
    // 12000, so exactly one new step has taken the transposition.
    rig.run (0.2); // the next step, at 6000
    EXPECT_EQ (vorntest::internals (rig.proc).engine().voices[0].note, 36 + 5);
    EXPECT_EQ (rig.proc.published().keyTranspose(), 5);
}

TEST (AudioCallback, WithoutAPositionTheSequencerRunsOnItsOwnClock)
{
    Rig rig (48000.0, 512, false); // no play head at all, as the standalone app
    sequencerPatch (rig, 1);
    rig.proc.setFreeTempo (100.0f); // a 1/16 step is 0.15 s = 7200 samples
    std::vector<unsigned long long> startsPerBlock;
    for (int b = 0; b < 20; ++b)
    {
        // startCounter only grows, so the difference is the number of voices started in this
        // block.
        const auto before = vorntest::internals (rig.proc).engine().startCounter;
        rig.block();
        startsPerBlock.push_back (vorntest::internals (rig.proc).engine().startCounter - before);
    }
    EXPECT_EQ (startsPerBlock[0], 1u);
    EXPECT_EQ (startsPerBlock[14], 1u) << "7200 falls in the block 7168..7679";
    // 13 and 15 are the neighbours of block 14: the step comes neither early nor late. The 20
    // blocks end at 10240, before the third step at 14400.
    for (int b : { 1, 2, 13, 15 })
        EXPECT_EQ (startsPerBlock[(size_t) b], 0u) << b;
    EXPECT_EQ (rig.proc.published().hostTempo(), 100.0);
    // -1 stands for no host transport, while the tempo above is the free one set here.
    EXPECT_EQ (rig.proc.published().transportState(), -1);
}

TEST (AudioCallback, PreviewPlaysFromBeatZeroUntilTheHostPlays)
{
    Rig rig;
    sequencerPatch (rig, 1);
    rig.head.ppq = 17.0; // stopped somewhere in the song
    rig.proc.setPreviewPlaying (true);
    rig.block();
    EXPECT_EQ (firstSound (rig.left), 1);
    EXPECT_TRUE (rig.proc.published().seqRunning());

    rig.head.playing = true;
    rig.block();
    EXPECT_FALSE (rig.proc.previewPlaying()) << "the host's transport takes over";
}

TEST (AudioCallback, SequencerNotesComeBeforeMidiAtTheSameSample)
{
    Rig rig;
    sequencerPatch (rig, 2); // keys play over the pattern
    rig.head.playing = true;
    rig.noteOn (72, 100, 0); // the step on beat 0 is also at sample 0
    rig.block();
    // The voice index shows the order: the note handled first gets voice 0, the next voice 1.
    EXPECT_EQ (vorntest::internals (rig.proc).engine().voices[0].note, 36) << "the sequencer took voice 0 first";
    EXPECT_EQ (vorntest::internals (rig.proc).engine().voices[1].note, 72);

    setParam (rig.proc, "seq_keys", 0);
    rig.block();
    // Voices may still ring out after the change, so only one that is active with its gate open
    // counts as held.
    for (const auto& v : vorntest::internals (rig.proc).engine().voices)
        EXPECT_FALSE (v.active && v.gate && v.note == 72) << "a change of key mode ends every note";
}

TEST (AudioCallback, TheSequencerFollowsTheHostsLoop)
{
    Rig rig;
    sequencerPatch (rig, 2);
    rig.head.playing = true;
    rig.head.looping = true;
    rig.head.loopStart = 0.0;
    // 0.375 beats x 24000 samples = 9000, which is 18 blocks of 500.
    rig.head.loopEnd = 0.375; // a step and a half of 1/16 at 120 BPM: 9000 samples
    rig.blockSize = 500;      // the loop end falls on a block boundary, as hosts wrap there
    std::vector<int> startBlocks;
    for (int b = 0; b < 40; ++b)
    {
        const auto before = vorntest::internals (rig.proc).engine().startCounter;
        rig.block();
        if (vorntest::internals (rig.proc).engine().startCounter != before)
            startBlocks.push_back (b);
    }
    // Steps at 0 and 6000, then the loop brings step 1 back at 9000, 18000, ...
    const std::vector<int> expected { 0, 12, 18, 30, 36 };
    // Block numbers are samples / 500: 0, 6000, 9000, 15000 and 18000 give 0, 12, 18, 30 and 36.
    // The size is asserted first because resize would fill a short list with zeros.
    ASSERT_GE (startBlocks.size(), expected.size());
    startBlocks.resize (expected.size());
    EXPECT_EQ (startBlocks, expected);
}

// An LV2 host's start or stop within a block (its time report at that
// sample): the sequence starts there, and stops there.
TEST (AudioCallback, AHostsStartOrStopWithinABlockHoldsFromItsSample)
{
    Rig rig;
    sequencerPatch (rig, 2);
    vorn::HostReportFeed feed;
    vorntest::internals (rig.proc).takeReportsFrom (&feed);
    // Renders one block with a single host report in it. The feed is emptied before and after, so
    // no report is seen by two blocks.
    const auto block = [&] (int sample, bool playing, double beat) {
        vorn::HostReport r;
        r.sample = sample;
        r.playing = playing;
        r.bpm = 120.0;
        r.hasBeat = true;
        r.beat = beat;
        feed.count = 0;
        feed.add (r);
        rig.block();
        feed.count = 0;
    };
    // A stopped block of 512 samples, so the start in the next one falls at 512 + 256 = 768.
    block (0, false, 0.0);
    block (256, true, 0.0); // 512-sample blocks: the start at sample 768
    const int first = firstSound (rig.left);
    EXPECT_GE (first, 768);
    EXPECT_LE (first, 770);
    // Without a held note here, the check after the stop would pass without proving anything.
    ASSERT_TRUE (vorntest::internals (rig.proc).engine().voices[0].gate);

    // The beat matches the time played: the stop is at 1024 + 300 = 1324, which is 556 samples
    // after the start at 768, and a beat has 24000.
    block (300, false, 556.0 / 24000.0); // the stop at sample 1324, step 0 still held
    EXPECT_FALSE (vorntest::internals (rig.proc).engine().voices[0].gate) << "released at the stop's sample";
}

TEST (AudioCallback, TheStepBeingPlayedIsPublished)
{
    Rig rig;
    sequencerPatch (rig, 2);
    rig.blockSize = 500; // 1/16 at 120 BPM: a step every 6000 samples, 12 blocks
    rig.block();
    EXPECT_EQ (rig.proc.published().currentStep(), -1) << "stopped";

    rig.head.playing = true;
    std::vector<int> steps;
    for (int b = 0; b < 40; ++b)
    {
        rig.block();
        steps.push_back (rig.proc.published().currentStep());
    }
    EXPECT_EQ (steps[0], 0);
    // Block 11 covers samples 5500 to 5999, the last of step 0; block 12 begins at 6000 with step
    // 1. Block 36 begins at 18000, step 3.
    EXPECT_EQ (steps[11], 0);
    EXPECT_EQ (steps[12], 1);
    EXPECT_EQ (steps[36], 3);

    rig.head.playing = false;
    rig.block();
    EXPECT_EQ (rig.proc.published().currentStep(), -1) << "stopped again";
}

TEST (AudioCallback, AKickInTheSideChainDucksTheOutput)
{
    Rig rig;
    vorntest::loadPatch (rig.proc, vorn::initPatch());
    setParam (rig.proc, "pump_on", 1);
    setParam (rig.proc, "pump_src", 2); // the side-chain level
    setParam (rig.proc, "pump_depth", 1.0f);
    rig.noteOn (45, 100, 0);
    rig.run (0.5);
    // The reference level: the last 0.1 s before the kick, with the note well under way.
    const double before = vorntest::rms (rig.left, rig.left.size() - 4800);

    // A 50 Hz kick, -2 dB at its peak, decaying over a few hundred milliseconds.
    for (int i = 0; i < 24000; ++i)
        rig.sideChain.push_back (0.8f * std::exp (-i / 6000.0f) * (float) std::sin (2.0 * M_PI * 50.0 * i / 48000.0));
    // Where the next rendered block will begin in left, and the kick with it.
    const size_t kickStart = rig.left.size();
    rig.run (0.1);
    // Leaves out the first 960 samples, 20 ms or one cycle of the kick, to give the ducking time
    // to set in.
    const double during = vorntest::rms (rig.left, kickStart + 960, kickStart + 4800);
    EXPECT_LT (vorntest::toDb (during / before), -20.0) << "ducked under the kick";
    EXPECT_GT (rig.proc.published().duckMeters[1].take(), 0.5f);

    // The kick lasts 0.5 s, so by the end the side chain has been silent for about 1.1 s.
    rig.run (1.5);
    EXPECT_NEAR (vorntest::toDb (vorntest::rms (rig.left, rig.left.size() - 4800) / before), 0.0, 1.0) << "back after it";
}

TEST (AudioCallback, EmptyAndOddBlocksAreHarmless)
{
    Rig rig;
    vorntest::loadPatch (rig.proc, vorn::initPatch());
    rig.noteOn (60, 100, 5000); // beyond the block: clamped to its end
    rig.block (0);
    rig.block (1);
    rig.noteOn (60, 100, 5000);
    rig.block (64);

    juce::AudioBuffer<float> mono (1, 128);
    juce::MidiBuffer midi;
    rig.proc.processBlock (mono, midi);
    EXPECT_TRUE (vorntest::allFinite (rig.left));

    // Longer than the host promised: renders, analyses only what the work buffers hold.
    juce::AudioBuffer<float> huge (2, 9000);
    // JUCE does not clear a new buffer, and leftover memory read as input could hold values that
    // are not finite.
    huge.clear();
    rig.proc.processBlock (huge, midi);
    // ASSERT stops at the first bad sample instead of reporting up to 9000 of them.
    for (int i = 0; i < 9000; ++i)
        ASSERT_TRUE (std::isfinite (huge.getSample (0, i)));
}

TEST (AudioCallback, LowNotesCueThePatternsOfTheViewedBank)
{
    Rig rig;
    sequencerPatch (rig, 1); // Transpose
    rig.proc.patternBank().setViewBank (2);
    rig.block();
    rig.noteOn (60, 100, 0);
    rig.noteOn (3, 100, 10);
    rig.block();
    // Eight patterns to a bank, counted from 0: bank 2 and note 3 give pattern 19.
    EXPECT_EQ (rig.proc.patternBank().cuedPattern(), 2 * 8 + 3);
    // Only key 60 counts as held; the low note cued a pattern and was not kept as a key.
    EXPECT_EQ (vorntest::internals (rig.proc).notes().heldKeyCount(), 1);

    setParam (rig.proc, "seq_keys", 2); // Play
    rig.noteOn (5, 100, 1);
    rig.block();
    EXPECT_EQ (rig.proc.patternBank().cuedPattern(), 2 * 8 + 5);
    EXPECT_EQ (vorntest::internals (rig.proc).notes().heldKeyCount(), 0) << "the change of mode forgot the held key";
}

TEST (AudioCallback, ControllerValuesOutliveTheBlocksParameterCopy)
{
    Rig rig;
    vorntest::loadPatch (rig.proc, vorn::initPatch());
    rig.controller (1, 127, 0);
    // JUCE's wheel runs from 0 to 16383 with its centre at 8192, so 0 is fully down, read back as
    // -1.
    rig.pending.addEvent (juce::MidiMessage::pitchWheel (1, 0), 0);
    rig.block (16);
    // This block carries no events, so the values checked below can only come from what was kept
    // of the first.
    rig.block (16);
    EXPECT_FLOAT_EQ (vorntest::internals (rig.proc).livePatch().mod_wheel, 1.0f) << "kept from block to block";
    EXPECT_FLOAT_EQ (vorntest::internals (rig.proc).livePatch().pitch_bend, -1.0f);
}
