/*
 * Plays MIDI notes, controllers and parameter changes into a processor through a rig, then
 * compares the voices and runtime fields with what each keyboard mode should leave behind. Events
 * are queued with a sample offset and take effect when the next block is rendered, so each check
 * follows a block or run call. The voices are read straight from the engine, which makes stealing,
 * gating, glides and envelope stages visible without measuring audio. Many tests rely on voice 0,
 * the one the first note gets.
 */
#include "presets/FactoryPatches.h"
#include "support/ProcessorRig.h"
#include "support/Signal.h"

#include <gtest/gtest.h>

using vorntest::Rig;
using vorntest::setParam;

namespace {

// Counts voices still in their release as well, since a voice stays active after its gate closes
// until it has faded.
int activeVoices (const vorn::Engine& e)
{
    int n = 0;
    for (const auto& v : e.voices)
        n += v.active ? 1 : 0;
    return n;
}

// A released voice drops out at once, even while its tail still sounds.
int gatedVoicesOn (const vorn::Engine& e, int note)
{
    int n = 0;
    for (const auto& v : e.voices)
        n += (v.active && v.gate && v.note == note) ? 1 : 0;
    return n;
}

// Each test gets a fresh rig with the Init patch loaded, so a test sets just the parameters it
// depends on.
struct KeyboardTest : ::testing::Test
{
    Rig rig;
    void SetUp() override { vorntest::loadPatch (rig.proc, vorn::initPatch()); }
    vorn::Engine& engine() { return rig.proc.engine; }
};

} // namespace

TEST_F (KeyboardTest, PolyNinthKeyTakesTheVoiceStartedFirst)
{
    // Offsets 0 to 70 give the eight keys a clear starting order, with key 60 first.
    for (int k = 0; k < 8; ++k)
        rig.noteOn (60 + k, 100, 10 * k);
    rig.block();
    EXPECT_EQ (activeVoices (engine()), 8);
    // Copied by value, because the ninth key overwrites this voice's stamp.
    const auto firstStamp = engine().voices[0].startStamp;
    EXPECT_EQ (engine().voices[0].note, 60);

    rig.noteOn (72, 100, 0);
    rig.block();
    EXPECT_EQ (engine().voices[0].note, 72) << "the oldest voice is stolen";
    EXPECT_GT (engine().voices[0].startStamp, firstStamp);
    EXPECT_EQ (gatedVoicesOn (engine(), 60), 0);
}

TEST_F (KeyboardTest, ScaleSnappingSharesOneVoiceUntilBothKeysAreUp)
{
    setParam (rig.proc, "key_scale", 1); // Major
    setParam (rig.proc, "key_root", 0);  // C
    rig.noteOn (60, 100, 0);
    rig.noteOn (61, 100, 5); // C# snaps down to C
    rig.block();
    EXPECT_EQ (activeVoices (engine()), 1);
    EXPECT_EQ (gatedVoicesOn (engine(), 60), 1);

    // The key that goes up is 61, yet the voice plays 60, so the release has to be matched through
    // the snapped note.
    rig.noteOff (61, 0);
    rig.block();
    EXPECT_EQ (gatedVoicesOn (engine(), 60), 1) << "C is still held";
    rig.noteOff (60, 0);
    rig.block();
    EXPECT_EQ (gatedVoicesOn (engine(), 60), 0);
}

TEST_F (KeyboardTest, TheSameKeyTwiceStartsTwoVoicesAndOneNoteOffReleasesBoth)
{
    rig.noteOn (64, 100, 0);
    rig.noteOn (64, 100, 20);
    rig.block();
    EXPECT_EQ (gatedVoicesOn (engine(), 64), 2);
    rig.noteOff (64, 0);
    rig.block();
    EXPECT_EQ (gatedVoicesOn (engine(), 64), 0);
    rig.noteOff (64, 0); // a second note-off changes nothing
    rig.block();
}

TEST_F (KeyboardTest, MonoGlidesFromTheLastNoteEvenAfterTheVoiceFaded)
{
    setParam (rig.proc, "voice_mode", 1);
    setParam (rig.proc, "glide", 0.1f);
    setParam (rig.proc, "glide_slide", 0);
    rig.noteOn (60, 100, 0);
    rig.block();
    rig.noteOff (60, 0);
    rig.run (1.0); // Init releases in 0.2 s
    ASSERT_FALSE (engine().voices[0].active);

    rig.noteOn (64, 100, 0);
    // One sample keeps the pitch next to its start: at 0.1 s the coefficient is about 0.00096,
    // which moves the 4-semitone gap by only about 0.004.
    rig.block (1);
    const auto& v = engine().voices[0];
    EXPECT_EQ (v.note, 64);
    EXPECT_NEAR (v.glidePitch, 60.0f, 0.05f) << "starts from C";
    EXPECT_NEAR (v.glideCoef, 1.0f - std::exp (-4.6f / (0.1f * 48000.0f)), 1e-7f);
    EXPECT_EQ (engine().lastNote, 64.0f);
}

TEST_F (KeyboardTest, MonoSlidesBackToTheHeldKeyAndReleasesWithTheLast)
{
    setParam (rig.proc, "voice_mode", 1);
    setParam (rig.proc, "slide_time", 0.05f);
    rig.noteOn (60, 100, 0);
    rig.noteOn (64, 100, 100);
    rig.block();
    auto& v = engine().voices[0];
    EXPECT_EQ (v.note, 64);
    EXPECT_EQ (activeVoices (engine()), 1);

    rig.noteOff (64, 0);
    rig.block (1);
    EXPECT_EQ (v.note, 60) << "back to the held key";
    EXPECT_TRUE (v.gate);
    // The overlapped return uses slide_time: 0.05 s is 2400 samples, and exp (-4.6) leaves about
    // 1% of the distance after them.
    EXPECT_NEAR (v.glideCoef, 1.0f - std::exp (-4.6f / (0.05f * 48000.0f)), 1e-7f);
    EXPECT_NE (v.env[0].stage, vorn::EnvState::kAttack) << "the envelopes run on";

    rig.noteOff (60, 0);
    // A single sample after a note-off at offset 0 makes the release counter exactly 1.
    rig.block (1);
    EXPECT_FALSE (v.gate);
    EXPECT_EQ (engine().samplesSinceRelease, 1);
}

TEST_F (KeyboardTest, LegatoKeepsTheEnvelopesAndTakesTheAccentFromVelocity)
{
    setParam (rig.proc, "voice_mode", 2);
    setParam (rig.proc, "acc_vel", 100);
    rig.noteOn (60, 80, 0);
    rig.run (0.1); // past the attack
    auto& v = engine().voices[0];
    const int stageBefore = v.env[0].stage;
    ASSERT_NE (stageBefore, vorn::EnvState::kAttack);
    EXPECT_FALSE (v.accented);

    rig.noteOn (64, 127, 0);
    rig.block (1);
    EXPECT_EQ (v.note, 64);
    EXPECT_EQ (v.env[0].stage, stageBefore) << "no envelope restart";
    EXPECT_TRUE (v.accented);
    EXPECT_FALSE (engine().accentTrigger) << "no accent sweep";
}

TEST_F (KeyboardTest, MonoSustainPedalHoldsTheLastNote)
{
    setParam (rig.proc, "voice_mode", 1);
    // The pedal goes down before the note-off at offset 20, so the release is held back until the
    // pedal lifts.
    rig.controller (64, 127, 0);
    rig.noteOn (60, 100, 10);
    rig.noteOff (60, 20);
    rig.block();
    EXPECT_TRUE (engine().voices[0].gate) << "the pedal holds it";
    rig.controller (64, 0, 0);
    rig.block();
    EXPECT_FALSE (engine().voices[0].gate);
}

TEST_F (KeyboardTest, SequencerKeyModes)
{
    setParam (rig.proc, "seq_on", 1);
    setParam (rig.proc, "seq_keys", 1); // Transpose
    rig.proc.viewBank.store (2);
    rig.block();
    rig.noteOn (60, 100, 0);
    // Key 3 cues a pattern of the viewed bank, 2 * 8 + 3 = 19, and is not counted as held.
    rig.noteOn (3, 100, 10);
    rig.block();
    EXPECT_EQ (rig.proc.cuedPattern.load(), 2 * 8 + 3);
    EXPECT_EQ (rig.proc.heldKeyCount, 1);
    EXPECT_EQ (gatedVoicesOn (engine(), 60), 0) << "keys only transpose";

    setParam (rig.proc, "seq_keys", 2); // Play: the change forgets held keys
    // This block lets the mode change take effect before new keys arrive; key 60 never got a
    // note-off.
    rig.block();
    EXPECT_EQ (rig.proc.heldKeyCount, 0);
    rig.noteOn (67, 100, 0);
    rig.noteOn (5, 100, 1);
    rig.block();
    EXPECT_EQ (gatedVoicesOn (engine(), 67), 1) << "keys play over the pattern";
    EXPECT_EQ (rig.proc.cuedPattern.load(), 2 * 8 + 5);
}

TEST_F (KeyboardTest, ControllersFeedTheRuntimeFields)
{
    // The two data bytes form data1 + 128 * data2, centred on 8192: 127, 127 gives 16383, so the
    // top is 8191 / 8192, just short of 1.
    const struct { int data1, data2; float bend; } bends[] = { { 0, 0, -1.0f }, { 127, 127, 8191.0f / 8192.0f }, { 0, 64, 0.0f } };
    for (const auto& b : bends)
    {
        const juce::uint8 msg[3] = { 0xe3, (juce::uint8) b.data1, (juce::uint8) b.data2 };
        rig.pending.addEvent (msg, 3, 0);
        rig.block (16);
        EXPECT_FLOAT_EQ (rig.proc.livePatch().pitch_bend, b.bend);
    }
    rig.controller (1, 127, 0);
    rig.controller (74, 64, 0);
    rig.pending.addEvent (juce::MidiMessage::channelPressureChange (1, 32), 0);
    rig.block (16);
    EXPECT_FLOAT_EQ (rig.proc.livePatch().mod_wheel, 1.0f);
    EXPECT_FLOAT_EQ (rig.proc.livePatch().cc74, 64.0f / 127.0f);
    EXPECT_FLOAT_EQ (rig.proc.livePatch().pressure, 32.0f / 127.0f);
    rig.block (16);
    EXPECT_FLOAT_EQ (rig.proc.livePatch().mod_wheel, 1.0f) << "kept from block to block";

    rig.noteOn (60, 100, 0);
    rig.noteOn (64, 100, 0);
    // Controller 123 is All Notes Off; at offset 4 it follows both note-ons within the same block.
    rig.controller (123, 0, 4);
    rig.block (16);
    EXPECT_EQ (gatedVoicesOn (engine(), 60) + gatedVoicesOn (engine(), 64), 0);
}
