/*
 * Plays keys, controllers and sequencer notes into the note handler and checks which voices start,
 * slide, hold or release. The fixture gives every test its own rig with the init patch. A test
 * sets fields of rig.p, queues messages with a sample offset, and renders a block to let them act
 * before it reads the voices, the held keys or the cues. Calls made directly on rig.notes act at
 * once, without a block.
 */
#include "presets/FactoryPatches.h"
#include "support/NoteRig.h"

#include <gtest/gtest.h>

#include <cmath>

using vorntest::NoteRig;

namespace {

struct NoteHandlerTest : ::testing::Test
{
    NoteRig rig { vorn::initPatch() };
    vorn::Engine& engine() { return rig.engine; }
};

} // namespace

TEST_F (NoteHandlerTest, PolyNinthKeyTakesTheVoiceStartedFirst)
{
    // Offsets 10 samples apart give the voices distinct ages, with key 60 in voice 0 as the
    // oldest.
    for (int k = 0; k < 8; ++k)
        rig.noteOn (60 + k, 100, 10 * k);
    rig.block();
    EXPECT_EQ (rig.activeVoices(), 8);
    // Copied by value, because the steal below reuses this voice and overwrites its stamp.
    const auto firstStamp = engine().voices[0].startStamp;
    EXPECT_EQ (engine().voices[0].note, 60);

    rig.noteOn (72, 100, 0);
    rig.block();
    EXPECT_EQ (engine().voices[0].note, 72) << "the oldest voice is stolen";
    EXPECT_GT (engine().voices[0].startStamp, firstStamp);
    EXPECT_EQ (rig.gatedVoicesOn (60), 0);
}

TEST_F (NoteHandlerTest, ScaleSnappingSharesOneVoiceUntilBothKeysAreUp)
{
    rig.p.key_scale = 1; // Major
    rig.p.key_root = 0;  // C
    rig.noteOn (60, 100, 0);
    // The key is new but its snapped note already sounds, so no voice is added. Striking the same
    // key twice, as in the next test, does add one.
    rig.noteOn (61, 100, 5); // C# snaps down to C
    rig.block();
    EXPECT_EQ (rig.activeVoices(), 1);
    EXPECT_EQ (rig.gatedVoicesOn (60), 1);

    rig.noteOff (61, 0);
    rig.block();
    EXPECT_EQ (rig.gatedVoicesOn (60), 1) << "C is still held";
    rig.noteOff (60, 0);
    rig.block();
    EXPECT_EQ (rig.gatedVoicesOn (60), 0);
}

TEST_F (NoteHandlerTest, TheSameKeyTwiceStartsTwoVoicesAndOneNoteOffReleasesBoth)
{
    rig.noteOn (64, 100, 0);
    rig.noteOn (64, 100, 20);
    rig.block();
    EXPECT_EQ (rig.gatedVoicesOn (64), 2);
    // Both voices belong to this key, so the release must reach every match and not stop at the
    // first.
    rig.noteOff (64, 0);
    rig.block();
    EXPECT_EQ (rig.gatedVoicesOn (64), 0);
    rig.noteOff (64, 0); // a second note-off changes nothing
    rig.block();
}

TEST_F (NoteHandlerTest, MonoGlidesFromTheLastNoteEvenAfterTheVoiceFaded)
{
    rig.p.voice_mode = 1;
    rig.p.glide = 0.1f;
    // With 0 the glide also applies to a key struck when no other is held.
    rig.p.glide_slide = 0;
    rig.noteOn (60, 100, 0);
    rig.block();
    rig.noteOff (60, 0);
    rig.run (1.0); // Init releases in 0.2 s
    ASSERT_FALSE (engine().voices[0].active);

    rig.noteOn (64, 100, 0);
    // A single sample moves the pitch by only about 0.004 of the 4 semitones, so the start of the
    // glide can still be read.
    rig.block (1);
    const auto& v = engine().voices[0];
    EXPECT_EQ (v.note, 64);
    EXPECT_NEAR (v.glidePitch, 60.0f, 0.05f) << "starts from C";
    // Since e^-4.6 is about 0.01, a glide with this coefficient has covered some 99 percent of the
    // way after 0.1 s, or 4800 samples.
    EXPECT_NEAR (v.glideCoef, 1.0f - std::exp (-4.6f / (0.1f * 48000.0f)), 1e-7f);
    EXPECT_EQ (rig.notes.lastNote(), 64.0f);
}

TEST_F (NoteHandlerTest, MonoSlidesBackToTheHeldKeyAndReleasesWithTheLast)
{
    rig.p.voice_mode = 1;
    rig.p.slide_time = 0.05f;
    rig.noteOn (60, 100, 0);
    rig.noteOn (64, 100, 100);
    rig.block();
    // A reference, so the checks after each later block see the voice as it is then.
    auto& v = engine().voices[0];
    EXPECT_EQ (v.note, 64);
    EXPECT_EQ (rig.activeVoices(), 1);

    rig.noteOff (64, 0);
    rig.block (1);
    EXPECT_EQ (v.note, 60) << "back to the held key";
    EXPECT_TRUE (v.gate);
    // The way back takes slide_time, 2400 samples, and not the glide time.
    EXPECT_NEAR (v.glideCoef, 1.0f - std::exp (-4.6f / (0.05f * 48000.0f)), 1e-7f);
    EXPECT_NE (v.env[0].stage, vorn::EnvState::kAttack) << "the envelopes run on";

    rig.noteOff (60, 0);
    rig.block (1);
    EXPECT_FALSE (v.gate);
    // The note-off came at offset 0 and one sample was rendered since.
    EXPECT_EQ (rig.notes.samplesSinceRelease(), 1);
}

TEST_F (NoteHandlerTest, AKeyWithinFiveMillisecondsOfTheMonoReleaseSlides)
{
    // Glide only on slides: within 5 ms of the release a key slides with
    // slide_time; after that it jumps.
    rig.p.voice_mode = 1;
    rig.p.glide_slide = 1;
    rig.p.slide_time = 0.05f;
    const float slideCoef = 1.0f - std::exp (-4.6f / (0.05f * 48000.0f));
    for (const int gap : { 100, 400 }) // samples after the release; 5 ms is 240
    {
        rig.noteOn (60, 100, 0);
        rig.noteOff (60, 10);
        rig.noteOn (67, 100, 10 + gap);
        rig.block();
        const auto& v = engine().voices[0];
        ASSERT_EQ (v.note, 67);
        if (gap < 240)
            EXPECT_FLOAT_EQ (v.glideCoef, slideCoef) << gap;
        else
            EXPECT_FLOAT_EQ (v.glidePitch, 67.0f) << "jumps, " << gap;
        // A second of silence lets the voice fade and the 5 ms window pass, so the next gap starts
        // from a clean release.
        rig.noteOff (67, 0);
        rig.run (1.0);
    }
}

TEST_F (NoteHandlerTest, LegatoKeepsTheEnvelopesAndTakesTheAccentFromVelocity)
{
    rig.p.voice_mode = 2;
    // Velocity 80 lies below this threshold and 127 above it.
    rig.p.acc_vel = 100;
    rig.noteOn (60, 80, 0);
    rig.run (0.1); // past the attack
    auto& v = engine().voices[0];
    const int stageBefore = v.env[0].stage;
    ASSERT_NE (stageBefore, vorn::EnvState::kAttack);
    EXPECT_FALSE (v.accented);

    const std::uint8_t press[3] = { 0x90, 64, 127 };
    // Handed over directly so that accentTrigger can be read before any sample is rendered.
    rig.notes.handle (press, 3);
    EXPECT_FALSE (engine().accentTrigger) << "no accent sweep";
    // Only one sample, so the envelope has no time to change stage by itself and hide a restart.
    rig.block (1);
    EXPECT_EQ (v.note, 64);
    EXPECT_EQ (v.env[0].stage, stageBefore) << "no envelope restart";
    EXPECT_TRUE (v.accented);
}

TEST_F (NoteHandlerTest, MonoSustainPedalHoldsTheLastNote)
{
    rig.p.voice_mode = 1;
    rig.controller (64, 127, 0);
    rig.noteOn (60, 100, 10);
    rig.noteOff (60, 20);
    rig.block();
    EXPECT_TRUE (rig.notes.sustainDown());
    EXPECT_TRUE (engine().voices[0].gate) << "the pedal holds it";
    rig.controller (64, 0, 0);
    rig.block();
    EXPECT_FALSE (engine().voices[0].gate);
}

TEST_F (NoteHandlerTest, SequencerKeyModes)
{
    rig.p.seq_on = 1;
    rig.p.seq_keys = 1; // Transpose
    // Lets the handler take up the new key mode before any key arrives, since a mode change drops
    // the held keys.
    rig.block();
    rig.noteOn (60, 100, 0);
    // Key 3 becomes a cue and is not counted as held, so the count below stays at 1.
    rig.noteOn (3, 100, 10);
    rig.block();
    EXPECT_EQ (rig.cues, std::vector<int> { 3 });
    EXPECT_EQ (rig.notes.heldKeyCount(), 1);
    EXPECT_EQ (rig.gatedVoicesOn (60), 0) << "keys only transpose";

    rig.p.seq_keys = 2; // Play: the change forgets held keys
    rig.block();
    EXPECT_EQ (rig.notes.heldKeyCount(), 0);
    rig.noteOn (67, 100, 0);
    rig.noteOn (5, 100, 1);
    rig.block();
    EXPECT_EQ (rig.gatedVoicesOn (67), 1) << "keys play over the pattern";
    EXPECT_EQ (rig.cues, (std::vector<int> { 3, 5 }));

    rig.p.seq_on = 0; // off, the lowest notes play like any other
    rig.noteOn (2, 100, 0);
    rig.block();
    // Still the two cues from before: note 2 went to a voice instead.
    EXPECT_EQ (rig.cues.size(), 2u);
    EXPECT_EQ (rig.gatedVoicesOn (2), 1);
}

TEST_F (NoteHandlerTest, TheHeldKeyStackKeepsTheNewestSixteen)
{
    rig.p.seq_on = 1;
    rig.p.seq_keys = 0; // Trigger
    for (int k = 0; k < 20; ++k)
        rig.noteOn (40 + k, 100, k);
    // Keys 44 to 59 are left after the loop. Moving 45 to the top gives 44, 46 to 59, 45, and the
    // count stays at 16.
    rig.noteOn (45, 100, 30); // already held: moves to the top
    rig.block();
    ASSERT_EQ (rig.notes.heldKeyCount(), 16);
    EXPECT_EQ (rig.notes.heldKeys()[0], 44) << "the four oldest were dropped";
    EXPECT_EQ (rig.notes.heldKeys()[15], 45);
    EXPECT_EQ (rig.activeVoices(), 0);
}

TEST_F (NoteHandlerTest, ControllersFeedTheRuntimeFields)
{
    const struct
    {
        int data1, data2;
        float bend;
    } bends[] = { { 0, 0, -1.0f }, { 127, 127, 8191.0f / 8192.0f }, { 0, 64, 0.0f } };
    for (const auto& b : bends)
    {
        // The bend is (data1 + 128 * data2 - 8192) / 8192, so 0 and 64 give the centre and 127 and
        // 127 fall just short of 1. The status byte names channel 4, unlike the other messages
        // here.
        rig.message ({ 0xe3, std::uint8_t (b.data1), std::uint8_t (b.data2) }, 0);
        rig.block (16);
        EXPECT_FLOAT_EQ (rig.p.pitch_bend, b.bend);
    }
    rig.controller (1, 127, 0);
    rig.controller (74, 64, 0);
    rig.message ({ 0xd0, 32 }, 0);
    rig.block (16);
    EXPECT_FLOAT_EQ (rig.p.mod_wheel, 1.0f);
    EXPECT_FLOAT_EQ (rig.p.cc74, 64.0f / 127.0f);
    EXPECT_FLOAT_EQ (rig.p.pressure, 32.0f / 127.0f);

    rig.noteOn (60, 100, 0);
    rig.noteOn (64, 100, 0);
    // Arrives 4 samples after the keys in the same block, so both gates open and close again
    // within it.
    rig.controller (123, 0, 4);
    rig.block (16);
    EXPECT_EQ (rig.gatedVoicesOn (60) + rig.gatedVoicesOn (64), 0);
}

TEST_F (NoteHandlerTest, AllNotesOffForgetsTheMonoNoteStack)
{
    rig.p.voice_mode = 1;
    rig.noteOn (60, 100, 0);
    rig.noteOn (64, 100, 10);
    rig.block();
    ASSERT_EQ (rig.notes.heldNoteCount(), 2);
    // Unlike a note-off for 64, which would slide back to the held 60, this must empty the stack
    // and close the gate.
    rig.controller (120, 0, 0);
    rig.block();
    EXPECT_EQ (rig.notes.heldNoteCount(), 0);
    EXPECT_FALSE (engine().voices[0].gate);
}

TEST_F (NoteHandlerTest, ShortTruncatedAndUnknownMessagesAreHarmless)
{
    const std::vector<std::vector<std::uint8_t>> junk {
        {},
        { 0x90 },
        { 0x90, 60 },
        { 0xff, 0xff, 0xff },
        { 0xf0, 1, 2, 3, 0xf7 },
        { 0x9f, 0xff, 0xff },
        { 0xb0, 64 },
    };
    // The note-on 0x9f also returns -1 although it starts a voice, so the value does not mark an
    // error.
    for (const auto& m : junk)
        EXPECT_EQ (rig.notes.handle (m.empty() ? nullptr : m.data(), int (m.size())), -1);
    // A null pointer is rejected even when the length claims three bytes.
    EXPECT_EQ (rig.notes.handle (nullptr, 3), -1);
    rig.block();
    // 0x9f with data bytes masked to 127: key 127 sounds note 127.
    EXPECT_EQ (rig.gatedVoicesOn (127), 1);
}

// ---- The sequencer's notes ----------------------------------------------------

TEST_F (NoteHandlerTest, ASequencerNoteSetsThePitchAMonoKeyGlidesFrom)
{
    rig.notes.sequencerNoteOn (60, false, false);
    EXPECT_EQ (engine().voices[0].note, 60);
    EXPECT_EQ (engine().voices[0].startStamp, engine().startCounter);
    EXPECT_EQ (rig.notes.lastNote(), 60.0f);

    // A new sample rate forgets the keys, not the note a glide starts from.
    rig.engine.prepare (96000.0f);
    rig.notes.forgetKeys();
    EXPECT_EQ (rig.notes.lastNote(), 60.0f);
}

TEST_F (NoteHandlerTest, SamplesSinceReleaseSaturatesInsteadOfOverflowing)
{
    // Before any release the counter already stands at its limit, far outside the 5 ms slide
    // window.
    EXPECT_EQ (rig.notes.samplesSinceRelease(), 1 << 30);
    rig.notes.sequencerNoteOn (60, false, false);
    rig.notes.sequencerNoteOff();
    EXPECT_EQ (rig.notes.samplesSinceRelease(), 0);
    rig.block (1000);
    EXPECT_EQ (rig.notes.samplesSinceRelease(), 1000);
    // Brings the counter to 2^30 - 100, so the 4096 samples that follow would carry it past the
    // limit.
    rig.notes.advance ((1 << 30) - 1100);
    rig.block (4096);
    EXPECT_EQ (rig.notes.samplesSinceRelease(), 1 << 30);
    // Added to 2^30 this exceeds a 32-bit int, so the limit must take effect without forming that
    // sum in an int.
    rig.notes.advance (0x7fffffff);
    EXPECT_EQ (rig.notes.samplesSinceRelease(), 1 << 30);
}

TEST_F (NoteHandlerTest, SequencerNotesComeBeforeMidiAtTheSameSample)
{
    rig.p.seq_on = 1;
    rig.p.seq_keys = 2; // keys play over the pattern
    // Note 36 starts at sample 0, the same as the key below; the voice each one gets shows which
    // was handled first.
    rig.seqNotes = { vorn::SeqEvent { 0, true, 36, false, false } };
    rig.noteOn (72, 100, 0);
    rig.block();
    EXPECT_EQ (engine().voices[0].note, 36) << "the sequencer took voice 0 first";
    EXPECT_EQ (engine().voices[1].note, 72);
}
