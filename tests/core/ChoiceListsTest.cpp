/*
 * Pins down the lists of choice names, where an entry's position is the number other code uses for
 * it. One table checks each list's length and a telling entry; the two matrix lists are compared
 * whole, because an entry inserted or moved would shift the numbers after it. The remaining tests
 * cover lookups outside a list, the lists being the same objects at every call, and their
 * agreement with the engine's and the note handler's own constants.
 */
#include "engine/filters/FilterType.h"
#include "engine/modulation/ModSources.h"
#include "params/ChoiceLists.h"
#include "processor/core/NoteHandler.h"

#include <gtest/gtest.h>

using namespace vornparams;

TEST (ChoiceLists, LengthsAndTellingEntries)
{
    const struct
    {
        // Refers to the list itself, so the table copies none of them.
        const ChoiceList& list;
        size_t size;
        size_t index;
        const char* text;
    } cases[] = {
        { waveNames(), 5, 4, "Noise" },
        { filterNames(), 11, 6, "Diode 18 (Acid)" },
        { filterDescriptions(), 11, 0, "Clean 2-pole low-pass" },
        { filterDescriptions(), 11, 6, "Squelchy diode ladder for acid" },
        { filterDescriptions(), 11, 10, "Screaming, distorting resonance" },
        { shapeNames(), 7, 5, "Sample & Hold" },
        { syncNames(), 18, 1, "16 bars" },
        { syncNames(), 18, 3, "4 bars" },
        { syncNames(), 18, 15, "1/4." },
        { startNames(), 2, 1, "Free" },
        { offOn(), 2, 1, "On" },
        { gridNames(), 11, 8, "1/4 dotted" },
        { voiceModeNames(), 3, 2, "Legato" },
        { pumpRateNames(), 4, 3, "1 bar" },
        { seqRateNames(), 6, 5, "1/32T" },
        { keyNames(), 12, 11, "B" },
        { seqScaleNames(), 10, 9, "Blues" },
        { seqNoteNames(), 13, 12, "C'" },
        { seqOctaveNames(), 3, 2, "+1" },
        { seqGateNames(), 3, 2, "Tie" },
        { seqKeyModeNames(), 3, 1, "Transpose" },
        { phaserStageNames(), 2, 1, "8 stages" },
        { delayModeNames(), 2, 1, "Ping-pong" },
        { delayDivNames(), 12, 0, "1/16T" },
        { delayDivNames(), 12, 11, "1/2." },
        { reverbTypeNames(), 4, 3, "Massive" },
        { pumpSourceNames(), 3, 1, "Kick hit" },
        { ladderSlopeNames(), 3, 2, "24 dB" },
        { ladderHqNames(), 3, 2, "HQ 4x" },
        { srcNames(), 25, 14, "Key" },
        { srcNames(), 25, 24, "Kick" },
        { dstNames(), 81, 44, "Osc 8 Pan" },
        { dstNames(), 81, 45, "Chorus Mix" },
        { dstNames(), 81, 80, "Duck Amount" },
    };
    for (const auto& c : cases)
    {
        // An ASSERT, since a list that is too short must end the test before the next line indexes
        // it: dstNames() is read at 80, the last of its 81 entries.
        ASSERT_EQ (c.list.size(), c.size) << c.text;
        EXPECT_EQ (c.list[c.index], c.text);
    }
}

TEST (ChoiceLists, MatrixSourcesInOrder)
{
    // Counted from 0, so "Key" stands at 14 and "Kick" at 24, as in the table above.
    const ChoiceList expected { "Off", "LFO 1", "LFO 2", "LFO 3", "LFO 4", "MSEG 1", "MSEG 2", "MSEG 3", "MSEG 4",
                                "Amp Env", "Filter Env", "Env 1", "Env 2", "Velocity", "Key", "Mod Wheel", "Pitch Bend",
                                "Random", "Aftertouch", "CC 74", "Accent", "Slide", "Seq Mod", "Seq Step", "Kick" };
    EXPECT_EQ (srcNames(), expected);
}

TEST (ChoiceLists, MatrixDestinationsInOrder)
{
    // Built in runs, each following the last: the oscillator pitches take 2 to 9, the levels 10 to
    // 17, the seven single names 18 to 24, the LFO rates 25 to 28, and so on. The pans end at 44,
    // which puts "Chorus Mix" at 45 and "Duck Amount" at 80.
    ChoiceList expected { "Off", "Pitch (all)" };
    for (int n = 1; n <= 8; ++n)
        expected.push_back ("Osc " + std::to_string (n) + " Pitch");
    for (int n = 1; n <= 8; ++n)
        expected.push_back ("Osc " + std::to_string (n) + " Level");
    for (auto t : { "Sub Level", "Cutoff", "Resonance", "Drive", "Amp", "Pulse Width", "Spread" })
        expected.push_back (t);
    for (int n = 1; n <= 4; ++n)
        expected.push_back ("LFO " + std::to_string (n) + " Rate");
    for (int n = 1; n <= 4; ++n)
        expected.push_back ("LFO " + std::to_string (n) + " Depth");
    for (int n = 1; n <= 4; ++n)
        expected.push_back ("MSEG " + std::to_string (n) + " Speed");
    for (int n = 1; n <= 8; ++n)
        expected.push_back ("Osc " + std::to_string (n) + " Pan");
    for (auto t : { "Chorus Mix", "Chorus Width", "Phaser Rate", "Phaser Depth", "Phaser Feedback", "Phaser Mix",
                    "Delay Time", "Delay Feedback", "Delay Low Cut", "Delay High Cut", "Delay Ducking", "Delay Mix",
                    "Reverb Size", "Reverb Decay", "Reverb Pre-delay", "Reverb Damping", "Reverb Low Cut", "Reverb Warp",
                    "Reverb Mix", "EQ Low Freq", "EQ Low Gain", "EQ Mid Freq", "EQ Mid Gain", "EQ Mid Q", "EQ High Freq",
                    "EQ High Gain", "EQ Mix", "Comp Threshold", "Comp Ratio", "Comp Attack", "Comp Release",
                    "Comp Makeup", "Comp Mix", "FX Low Cut", "Phaser Stereo", "Duck Amount" })
        expected.push_back (t);
    EXPECT_EQ (dstNames(), expected);
}

TEST (ChoiceLists, IndexOutsideAListReadsEmpty)
{
    // With five wave names, 4 is the last valid index; 5 and -1 are the nearest ones outside, and
    // both give an empty name.
    EXPECT_EQ (nameAt (waveNames(), 4), "Noise");
    EXPECT_EQ (nameAt (waveNames(), 5), "");
    EXPECT_EQ (nameAt (waveNames(), -1), "");
    EXPECT_EQ (nameAt (filterDescriptions(), 11), "");
}

TEST (ChoiceLists, SameObjectEveryCall)
{
    // The addresses are compared, not the contents: a reference taken at one call is the same list
    // at the next.
    EXPECT_EQ (&syncNames(), &syncNames());
    EXPECT_EQ (&dstNames(), &dstNames());
}

// The engine, the note handler and the matrix index these lists by number.
TEST (ChoiceLists, NumberedAsTheEngineAndTheNoteHandlerReadThem)
{
    EXPECT_EQ (filterNames().size(), size_t (vorn::kNumFilterTypes));
    EXPECT_EQ (filterNames()[size_t (vorn::choiceOf (vorn::FilterType::ladder24))], "Ladder 24");
    EXPECT_EQ (filterNames()[size_t (vorn::choiceOf (vorn::FilterType::scream12))], "Scream 12");
    EXPECT_EQ (seqKeyModeNames()[size_t (vorn::KeyMode::play)], "Play");
    EXPECT_EQ (voiceModeNames()[size_t (vorn::VoiceMode::legato)], "Legato");
    EXPECT_EQ (srcNames().size(), size_t (vorn::kNumModSources));
    EXPECT_EQ (dstNames().size(), size_t (vorn::kNumModDsts));
    // The effect destinations lie in one run from kFirstFxDst on, in the order of fxDsts(). A row
    // added to or moved in only one of the two shows here with its number.
    for (int row = 0; row < vorn::kNumFxDsts; ++row)
        EXPECT_EQ (dstNames()[size_t (vorn::kFirstFxDst + row)], vorn::fxDsts()[size_t (row)].name) << row;
}
