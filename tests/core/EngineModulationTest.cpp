// Matrix destinations 45..80 on the effect parameters (the engine's fxValue,
// averaged over the sounding voices, with the synced phaser rate and delay
// time) and the modulation readouts the editor draws around its knobs.

#include "support/CaseName.h"
#include "support/EngineRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vorntest;

namespace {

constexpr float kRate = 48000.0f;

// Turns a row's id into its matrix destination number by searching the table, so the tests don't
// depend on the order of the rows. The ids are compared as strings because comparing the pointers
// would not compare their text. An unknown id fails the test but does not stop it: the search
// falls through to 0.
int dstOf (const char* id)
{
    const auto& rows = vorn::fxDsts();
    for (int i = 0; i < vorn::kNumFxDsts; ++i)
        if (std::string (rows[size_t (i)].id) == id)
            return vorn::kFirstFxDst + i;
    ADD_FAILURE() << id;
    return 0;
}

// The offset within the effect block. The same number indexes fxDsts(), fxMod and fxValue, and
// added to kReadoutFx it finds the row's readout.
int rowOf (const char* id) { return dstOf (id) - vorn::kFirstFxDst; }

constexpr int kReadoutFx = vorn::readoutIndex (vorn::kReadFx);
constexpr int kReadoutCutoff = vorn::readoutIndex (vorn::kReadCutoff);

// The readout of a group's member (oscillator, LFO or envelope number from 0).
constexpr int readout (vorn::ReadoutGroup group, int member = 0) { return vorn::readoutIndex (group, member); }

// A sounding voice whose matrix carries the mod wheel (a constant source) at
// the given value into the given destinations, each slot at amount 1.
EngineRig wheelRig (vorn::Params p, float wheel, std::initializer_list<int> dsts, int notes = 1)
{
    p.mod_wheel = wheel;
    int slot = 0;
    // Slots are filled from 0 upwards over what the caller put there. An empty list leaves the
    // caller's own matrix as it was.
    for (int d : dsts)
        p.matrix[slot++] = { vorn::kSrcModWheel, d, 1.0f };
    EngineRig rig (p, kRate);
    // Notes go to voices 0, 1, 2 at 48, 53, 58. The wheel is the same for all of them, so an
    // average over the voices equals the wheel whatever the number of notes.
    for (int k = 0; k < notes; ++k)
        rig.noteOn (k, 48 + 5 * k);
    // The modulation values and the readouts are worked out while rendering, so a block has to
    // pass before a test can read them.
    rig.render (256);
    return rig;
}

} // namespace

TEST (EffectModulation, WithoutALiveSlotEveryValueIsItsParameterUnclamped)
{
    vorn::Params p = cleanPatch();
    p.rev_mix = 1.5f; // out of range: passes unchanged
    p.dly_time = 5.0f;
    p.matrix[0] = { vorn::kSrcModWheel, vorn::kDstCutoff, 1.0f };     // a slot inside the voice only
    p.matrix[1] = { vorn::kSrcModWheel, dstOf ("chorus_mix"), 0.0f }; // amount 0: not live
    // The empty list keeps the two slots set above, and the wheel stands at 1 so that a slot
    // wrongly taken as live would show up in the values.
    EngineRig rig = wheelRig (p, 1.0f, {});
    const auto& rows = vorn::fxDsts();
    for (int i = 0; i < vorn::kNumFxDsts; ++i)
    {
        EXPECT_EQ (rig.e().fxMod[i], 0.0f) << rows[size_t (i)].id;
        // Compared exactly: with no modulation the parameter itself must come through, neither
        // clamped nor rounded by a calculation.
        EXPECT_EQ (rig.e().fxValue[i], rig.p.*(rows[size_t (i)].field)) << rows[size_t (i)].id;
        EXPECT_EQ (rig.e().modViewKind[kReadoutFx + i], 0) << rows[size_t (i)].id;
    }
}

struct RowCase
{
    const char* id;
    float base;
    // The sum wanted at the destination, in matrix units and before the row's depth is applied. It
    // may exceed 1.
    float modulation;
    float expected;
    // Becomes part of the test's name, which must be unique, so rows sharing an id need different
    // texts here.
    const char* why;
};

class EffectRow : public ::testing::TestWithParam<RowCase>
{};

TEST_P (EffectRow, MovesByItsDepthWithinItsLimits)
{
    const RowCase c = GetParam();
    vorn::Params p = cleanPatch();
    // A synced delay shows no arc for its free time, so the dly_time row would fail the readout
    // kind check below if sync were on.
    p.dly_sync = 0;
    p.*(vorn::fxDsts()[size_t (rowOf (c.id))].field) = c.base;
    // Sums above 1 take several slots.
    float perSlot = c.modulation;
    int count = 1;
    // Divides the whole sum afresh by a growing number of slots until one share fits within 1. For
    // 3.0 the shares are 1.5 with two slots and 1.0 with three, so three slots are used; -1.0 fits
    // in one.
    while (std::abs (perSlot) > 1.0f)
        perSlot = c.modulation / float (++count);
    p.mod_wheel = perSlot;
    for (int k = 0; k < count; ++k)
        p.matrix[k] = { vorn::kSrcModWheel, dstOf (c.id), 1.0f };
    EngineRig rig (p, kRate);
    rig.noteOn (0, 60);
    rig.render (256);

    const int row = rowOf (c.id);
    // fxMod holds the plain sum, without depth or limits: the 3.0 row keeps 3.0 here while its
    // fxValue stops at 60.
    EXPECT_FLOAT_EQ (rig.e().fxMod[row], c.modulation);
    // The tolerance grows with the expected value, and the small constant keeps it above zero for
    // the row that expects 0.
    EXPECT_NEAR (rig.e().fxValue[row], c.expected, std::abs (c.expected) * 1e-5f + 1e-6f);
    EXPECT_NEAR (rig.e().modViewValue[kReadoutFx + row], c.expected, std::abs (c.expected) * 1e-5f + 1e-6f);
    EXPECT_EQ (rig.e().modViewKind[kReadoutFx + row], 1); // a voice source
}

// The rows cover two kinds of depth. Some add, such as eq_lo_gain: -0.5 gives -9, so one unit is
// 18. Others multiply by octaves, such as ph_rate: four octaves times -0.5 is a factor of 1/4,
// taking 0.4 to 0.1.
INSTANTIATE_TEST_SUITE_P (Rows, EffectRow, ::testing::Values (RowCase { "rev_mix", 0.25f, 0.5f, 0.75f, "plus half" }, RowCase { "rev_mix", 0.25f, 1.0f, 1.0f, "clamped at its maximum" }, RowCase { "rev_decay", 2.0f, 1.0f, 16.0f, "three octaves per unit" }, RowCase { "rev_decay", 2.0f, 3.0f, 60.0f, "1024 s clamped to 60" }, RowCase { "ph_rate", 0.4f, -0.5f, 0.1f, "two octaves down" }, RowCase { "dly_time", 0.35f, 0.5f, 0.7f, "one octave up" }, RowCase { "eq_lo_gain", 0.0f, -0.5f, -9.0f, "half its depth down" }, RowCase { "comp_thresh", -12.0f, -1.0f, -36.0f, "its whole depth down" }, RowCase { "fx_lowcut", 120.0f, 1.0f, 960.0f, "three octaves up" }, RowCase { "ph_stereo", 0.35f, -1.0f, 0.0f, "clamped at its minimum" }, RowCase { "pump_depth", 0.6f, 0.2f, 0.8f, "the duck amount" }),
                          [] (const ::testing::TestParamInfo<RowCase>& row) { return vorntest::caseName (std::string (row.param.id) + " " + row.param.why); });

TEST (EffectModulation, AveragesOverTheSoundingVoicesAndHoldsWhenNoneSounds)
{
    vorn::Params p = cleanPatch();
    p.rev_mix = 1.5f;
    // A short release, so that the voices have ended well within the 0.2 s rendered after
    // allNotesOff.
    p.env[0].r = 0.01f;
    // Key tracking differs from voice to voice, which makes the averaging visible. It is 0 at note
    // 60 and moves by 0.25 for 9 semitones.
    p.matrix[0] = { vorn::kSrcKey, dstOf ("rev_mix"), 1.0f };
    const int row = rowOf ("rev_mix");

    // Key +0.25 and -0.25: the average is 0 and the value its parameter, unclamped.
    EngineRig rig (p, kRate);
    rig.noteOn (0, 69);
    rig.noteOn (1, 51);
    rig.render (256);
    EXPECT_EQ (rig.e().fxMod[row], 0.0f);
    EXPECT_EQ (rig.e().fxValue[row], 1.5f);

    // +0.25 and 0: 0.125.
    rig.p.rev_mix = 0.25f;
    // Voice 1 is played again at the centre key, so two voices still sound and the sum 0.25 + 0 is
    // divided by 2.
    rig.noteOn (1, 60);
    rig.render (256);
    EXPECT_FLOAT_EQ (rig.e().fxMod[row], 0.125f);
    EXPECT_FLOAT_EQ (rig.e().fxValue[row], 0.375f);

    // All released and ended: the effect stays where the last notes left it.
    rig.e().allNotesOff();
    rig.renderSeconds (0.2);
    // Stops here if a voice still sounds, because the checks below would then see a fresh average
    // instead of the held one.
    ASSERT_EQ (rig.e().activeVoiceCount(), 0);
    EXPECT_FLOAT_EQ (rig.e().fxMod[row], 0.125f);
    EXPECT_FLOAT_EQ (rig.e().fxValue[row], 0.375f);

    // Once no slot reaches an effect any more, everything returns to the parameters.
    rig.p.matrix[0] = {};
    // No voice sounds in this block, so the return to the parameters doesn't wait for a new note.
    rig.render (16);
    EXPECT_EQ (rig.e().fxMod[row], 0.0f);
    EXPECT_EQ (rig.e().fxValue[row], 0.25f);
}

TEST (EffectModulation, SyncedPhaserRate)
{
    vorn::Params p = cleanPatch();
    p.ph_sync = 17;  // "1/16.", 0.375 beats
    p.tempo = 10.0f; // counts as 20 BPM
    EngineRig plain = wheelRig (p, 0.0f, {});
    // At 20 BPM a beat lasts 3 s, so 0.375 beats make a cycle of 1.125 s, or about 0.89 Hz.
    EXPECT_FLOAT_EQ (plain.e().fxPhaserRateHz, 1.0f / (3.0f * 0.375f));
    EngineRig modulated = wheelRig (p, 0.25f, { dstOf ("ph_rate") });
    EXPECT_FLOAT_EQ (modulated.e().fxPhaserRateHz, 2.0f / (3.0f * 0.375f));   // four octaves per unit, not clamped
    EXPECT_EQ (modulated.e().modViewKind[kReadoutFx + rowOf ("ph_rate")], 0); // synced: no arc on the free rate

    p.ph_sync = 40; // beyond the last choice counts as the last
    EXPECT_FLOAT_EQ (wheelRig (p, 0.0f, {}).e().fxPhaserRateHz, 1.0f / (3.0f * 0.375f));
    p.ph_sync = 0;
    EXPECT_FLOAT_EQ (wheelRig (p, 0.25f, { dstOf ("ph_rate") }).e().fxPhaserRateHz, p.ph_rate * 2.0f);
}

TEST (EffectModulation, SyncedDelayTime)
{
    vorn::Params p = cleanPatch();
    p.dly_sync = 1;
    p.dly_div = 7; // one beat
    p.tempo = 30.0f;
    // One beat at 30 BPM is 60 / 30 = 2 s. The delay moves two octaves per unit, so the wheel at 1
    // asks for four times that below.
    EXPECT_FLOAT_EQ (wheelRig (p, 0.0f, {}).e().fxDelaySeconds, 2.0f);
    EngineRig capped = wheelRig (p, 1.0f, { dstOf ("dly_time") });
    EXPECT_FLOAT_EQ (capped.e().fxDelaySeconds, 4.0f); // 8 s, capped at 4
    EXPECT_EQ (capped.e().modViewKind[kReadoutFx + rowOf ("dly_time")], 0);
    p.dly_sync = 0;
    EXPECT_FLOAT_EQ (wheelRig (p, 0.5f, { dstOf ("dly_time") }).e().fxDelaySeconds, p.dly_time * 2.0f);
}

TEST (EffectModulation, ARenderOfNoSamplesUpdatesTheValuesAndWritesNothing)
{
    vorn::Params p = cleanPatch();
    EngineRig rig = wheelRig (p, 0.5f, { dstOf ("rev_mix") });
    rig.p.rev_mix = 0.1f;
    // Arbitrary marker values: if they survive the call, nothing was written to the buffers.
    float left = 123.0f, right = 456.0f;
    rig.e().render (&left, &right, 0, rig.p);
    EXPECT_EQ (left, 123.0f);
    EXPECT_EQ (right, 456.0f);
    EXPECT_FLOAT_EQ (rig.e().fxValue[rowOf ("rev_mix")], 0.6f);
    // The engine is called directly here, and its render leaves the readouts alone, so they have
    // to be updated explicitly before they are read.
    rig.e().updateReadouts (rig.p);
    EXPECT_FLOAT_EQ (rig.e().modViewValue[kReadoutFx + rowOf ("rev_mix")], 0.6f);
}

// The readouts are the editor's, once per block: the pieces a block is cut
// into at its events leave them alone, and the block's end sets them from
// the last piece.
TEST (EffectModulation, ReadoutsFollowTheBlockNotItsPieces)
{
    vorn::Params p = cleanPatch();
    EngineRig rig = wheelRig (p, 0.5f, { dstOf ("rev_mix") });
    const int view = kReadoutFx + rowOf ("rev_mix");
    const float before = rig.e().modViewValue[view];
    rig.p.mod_wheel = 0.2f;
    float left[64], right[64];
    rig.e().render (left, right, 32, rig.p);
    rig.e().render (left + 32, right + 32, 32, rig.p);
    EXPECT_EQ (rig.e().modViewValue[view], before);
    rig.e().updateReadouts (rig.p);
    EXPECT_NE (rig.e().modViewValue[view], before);
    EXPECT_FLOAT_EQ (rig.e().modViewValue[view], rig.e().fxValue[rowOf ("rev_mix")]);
}

TEST (EffectModulation, ModulatedEffectIsHeard)
{
    // Delay mix through the matrix: the echo appears only with the modulation.
    auto echo = [] (float wheel) {
        vorn::Params p = cleanPatch();
        p.master = 0.05f;
        p.dly_on = 1;
        p.dly_sync = 0;
        p.dly_time = 0.2f;
        p.dly_fb = 0.0f;
        p.dly_mix = 0.0f;
        // With a sustain of 0 the dry note has died away long before 0.2 s, when its echo arrives.
        // The stretch measured from 0.2 to 0.3 s therefore holds the echo alone.
        p.env[0] = { 0.001f, 0.05f, 0.0f, 0.01f }; // a short blip
        p.mod_wheel = wheel;
        p.matrix[0] = { vorn::kSrcModWheel, dstOf ("dly_mix"), 1.0f };
        EngineRig rig (p, kRate);
        rig.noteOn (0, 69);
        rig.renderSeconds (0.15);
        rig.renderSeconds (0.2);
        return rmsAt (rig.left, kRate, 0.2, 0.1);
    };
    EXPECT_LT (echo (0.0f), 1e-6);
    EXPECT_GT (echo (0.8f), 1e-4);
}

// ---- Readouts ------------------------------------------------------------------

TEST (Readouts, KeepTheirValuesWithAllKindsZeroWhenNoVoiceSounds)
{
    vorn::Params p = cleanPatch();
    p.env[0].r = 0.01f;
    EngineRig rig = wheelRig (p, 0.5f, { vorn::kDstCutoff, dstOf ("rev_mix") });
    const float cutoff = rig.e().modViewValue[kReadoutCutoff];
    // Confirms that the arc was there while the voice sounded; otherwise the zeros below would
    // prove nothing.
    EXPECT_EQ (rig.e().modViewKind[kReadoutCutoff], 1);
    rig.e().allNotesOff();
    rig.renderSeconds (0.1);
    for (int k = 0; k < vorn::Engine::kNumReadouts; ++k)
        EXPECT_EQ (rig.e().modViewKind[k], 0) << k;
    EXPECT_EQ (rig.e().modViewValue[kReadoutCutoff], cutoff);
}

TEST (Readouts, SequencerTypeSourcesWinOverVoiceSources)
{
    vorn::Params p = cleanPatch();
    // The common pitch destination reaches all oscillators, so their pitch readouts all become
    // kind 2. Oscillator 3 also gets an LFO, which alone would give kind 1, and must still show 2.
    p.matrix[0] = { vorn::kSrcSeqMod, vorn::kDstPitch, 0.5f };
    p.matrix[1] = { vorn::kSrcLfo1, vorn::kDstOscPitch1 + 2, 0.5f };
    p.matrix[2] = { vorn::kSrcLfo1, vorn::kDstOscLevel1 + 1, 0.5f };
    EngineRig rig (p, kRate);
    rig.noteOn (0, 60);
    rig.render (64);
    for (int j = 0; j < vorn::kNumOscs; ++j)
        EXPECT_EQ (rig.e().modViewKind[readout (vorn::kReadOscPitch, j)], 2) << j;
    EXPECT_EQ (rig.e().modViewKind[readout (vorn::kReadOscLevel, 0)], 0); // untouched
    EXPECT_EQ (rig.e().modViewKind[readout (vorn::kReadOscLevel, 1)], 1); // an LFO
}

TEST (Readouts, ShowTheModulatedValuesInTheParametersUnits)
{
    vorn::Params p = cleanPatch();
    p.osc[2].semi = 7;
    p.osc[1].level = 0.5f;
    p.sub_level = 0.2f;
    p.lfo[1].rate = 2.0f;
    p.mseg[0].len = 4.0f;
    p.f_res = 0.9f;
    const float wheel = 0.25f;
    // Three voices under one wheel must read the same as a single voice, which would show a sum
    // taken in place of an average.
    EngineRig rig = wheelRig (p, wheel,
                              { vorn::kDstPitch, vorn::kDstOscLevel1 + 1, vorn::kDstSubLevel, vorn::kDstResonance,
                                vorn::kDstLfoRate1 + 1, vorn::kDstMsegSpeed1, vorn::kDstPulseWidth, vorn::kDstOscPan1 + 3 },
                              3);
    const float* v = rig.e().modViewValue;
    EXPECT_FLOAT_EQ (v[readout (vorn::kReadOscPitch, 2)], 7.0f + 24.0f * wheel); // semitones
    EXPECT_FLOAT_EQ (v[readout (vorn::kReadOscPitch, 0)], 24.0f * wheel);
    EXPECT_FLOAT_EQ (v[readout (vorn::kReadOscLevel, 1)], 0.75f);
    EXPECT_FLOAT_EQ (v[readout (vorn::kReadOscWidth, 0)], 0.5f + 0.45f * wheel); // pulse widths
    EXPECT_FLOAT_EQ (v[readout (vorn::kReadOscPan, 3)], wheel);
    EXPECT_FLOAT_EQ (v[readout (vorn::kReadSubLevel)], 0.45f);
    EXPECT_FLOAT_EQ (v[readout (vorn::kReadResonance)], 1.0f);         // clamped
    EXPECT_FLOAT_EQ (v[readout (vorn::kReadLfoRate, 1)], 2.0f * 2.0f); // four octaves per unit
    // The destination is a speed, so the length is divided: three octaves per unit times 0.25
    // gives 2^0.75, and 4 becomes about 2.38.
    EXPECT_FLOAT_EQ (v[readout (vorn::kReadMsegLength, 0)], 4.0f / std::exp2 (0.75f));
    EXPECT_EQ (rig.e().modViewKind[readout (vorn::kReadLfoRate, 1)], 1);

    // The matrix slots stay connected; switching on sync is enough to take the arcs away at the
    // next block.
    rig.p.lfo[1].sync = 7;
    rig.p.mseg[0].sync = 7;
    rig.render (16);
    EXPECT_EQ (rig.e().modViewKind[readout (vorn::kReadLfoRate, 1)], 0); // synced rates show no arc
    EXPECT_EQ (rig.e().modViewKind[readout (vorn::kReadMsegLength, 0)], 0);
}

TEST (Readouts, CutoffShowsTheFilterEnvelopeAndTheAccentSweep)
{
    vorn::Params p = cleanPatch();
    p.f_cutoff = 500.0f;
    // The envelope settles on its sustain of 0.5 after about 11 ms, so the cutoff is steady when
    // it is read at 0.1 s.
    p.env[1] = { 0.001f, 0.01f, 0.5f, 0.1f };

    EngineRig still (p, kRate);
    still.noteOn (0, 60);
    still.renderSeconds (0.1);
    EXPECT_EQ (still.e().modViewKind[kReadoutCutoff], 0);
    EXPECT_FLOAT_EQ (still.e().modViewValue[kReadoutCutoff], 500.0f);

    p.f_env = 0.5f; // sustain 0.5 x 0.5 x 6 = 1.5 octaves
    EngineRig env (p, kRate);
    env.noteOn (0, 60);
    env.renderSeconds (0.1);
    EXPECT_EQ (env.e().modViewKind[kReadoutCutoff], 1);
    EXPECT_NEAR (env.e().modViewValue[kReadoutCutoff], 500.0f * std::exp2 (1.5f), 0.5f);

    // The filter envelope's amount stays set, so the accent sweep comes on top of its 1.5 octaves:
    // the readout must pass 1.2 times 1414 Hz, about 1697 Hz.
    p.acc_amount = 1.0f;
    EngineRig accent (p, kRate);
    accent.e().seqNoteOn (60, true, false, accent.p);
    accent.renderSeconds (0.1);
    EXPECT_EQ (accent.e().modViewKind[kReadoutCutoff], 2);
    EXPECT_GT (accent.e().modViewValue[kReadoutCutoff], 500.0f * std::exp2 (1.5f) * 1.2f);
    EXPECT_LE (accent.e().modViewValue[kReadoutCutoff], 20000.0f);
}

TEST (Readouts, ANaNAmountMakesItsSlotLive)
{
    vorn::Params p = cleanPatch();
    // NaN is unequal to zero, so this slot counts as live, unlike one with amount 0. Its
    // contribution has to be dropped, because a single NaN in a sum makes the whole sum NaN and
    // would carry on into the effect and the audio.
    p.matrix[0] = { vorn::kSrcLfo1, dstOf ("rev_mix"), std::numeric_limits<float>::quiet_NaN() };
    EngineRig rig (p, kRate);
    rig.noteOn (0, 60);
    rig.render (64);
    EXPECT_EQ (rig.e().modViewKind[kReadoutFx + rowOf ("rev_mix")], 1);
    EXPECT_EQ (rig.e().fxValue[rowOf ("rev_mix")], p.rev_mix); // but moves nothing
    EXPECT_TRUE (allFinite (rig.left));
}
