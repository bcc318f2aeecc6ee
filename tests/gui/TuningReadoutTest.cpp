// The kick and sub tuning readout: octave folding, the 30-cent verdict, the
// texts of its cells, and readings taken from the processor's published
// values (set here by the test, as the tuner thread and the audio thread set
// them).

#include "GuiHarness.h"
#include "PageControls.h"

#include "editor/look/Palette.h"
#include "editor/pages/TuningReadout.h"
#include "support/CaseName.h"
#include "support/ProcessorInternals.h"

#include <cmath>

using namespace vorngui;

namespace {

float centsAbove (float hz, double cents)
{
    return (float) (hz * std::pow (2.0, cents / 1200.0));
}

struct FoldCase
{
    const char* name;
    double cents; // sub above kick, unfolded
    int shown;    // the middle value
    bool inTune;
};

class TuningFold : public ::testing::TestWithParam<FoldCase>
{};

TEST_P (TuningFold, OctavesFoldIntoHalfAnOctaveEitherSide)
{
    const auto& c = GetParam();
    const float kick = 50.0f;
    const auto v = TuningReadout::compare (kick, centsAbove (kick, c.cents));
    EXPECT_TRUE (v.valid);
    EXPECT_EQ (v.rounded, c.shown);
    EXPECT_EQ (v.inTune, c.inTune);
    EXPECT_GE (v.cents, -600.0f);
    EXPECT_LT (v.cents, 600.0f);
}

const FoldCase foldCases[] = {
    { "unison", 0.0, 0, true },
    { "one octave below", -1200.0, 0, true },
    { "two octaves below", -2400.0, 0, true },
    { "three octaves above", 3600.0, 0, true },
    { "610 cents fold to -590", 610.0, -590, false },
    { "minus 610 cents fold to 590", -610.0, 590, false },
    { "a tritone and an octave below", -1790.0, -590, false },
    { "octave and 20 cents", -1180.0, 20, true },
    { "29.9 cents in tune", 29.9, 30, true },
    { "30.4 cents shows 30 but is out", 30.4, 30, false },
    { "minus 30.4 cents shows -30 but is out", -30.4, -30, false },
};

INSTANTIATE_TEST_SUITE_P (Cases, TuningFold, ::testing::ValuesIn (foldCases),
                          [] (const auto& i) { return vorntest::caseName (i.param.name); });

TEST (TuningFoldCents, HalfAnOctaveFoldsDownAndTheRangeIsClosedBelow)
{
    const std::pair<double, double> cases[] = { { 600.0, -600.0 }, { -600.0, -600.0 }, { 610.0, -590.0 }, { -610.0, 590.0 }, { 1800.0, -600.0 }, { -1799.0, -599.0 }, { 1200.0, 0.0 }, { -2400.0, 0.0 }, { 599.5, 599.5 } };
    for (const auto& [cents, folded] : cases)
        EXPECT_DOUBLE_EQ (TuningReadout::foldCents (cents), folded) << cents;
}

TEST (TuningTexts, MiddleCellsAndStatus)
{
    // The middle writes no sign for zero; the cells' detail line does.
    EXPECT_EQ (TuningReadout::middleText (55.0f, 110.0f), "0 c");
    EXPECT_EQ (TuningReadout::middleText (100.0f, centsAbove (100.0f, 12.0)), "+12 c");
    EXPECT_EQ (TuningReadout::middleText (100.0f, centsAbove (100.0f, -45.0)), "-45 c");
    EXPECT_EQ (TuningReadout::middleText (0.0f, 110.0f), "--");

    EXPECT_EQ (TuningReadout::statusText (55.0f, 110.0f), "IN TUNE");
    EXPECT_EQ (TuningReadout::statusText (55.0f, 60.0f), "OUT OF TUNE");
    EXPECT_EQ (TuningReadout::statusText (0.0f, 110.0f), "NO KICK YET");
    EXPECT_EQ (TuningReadout::statusText (0.0f, 0.0f), "NO KICK YET");
    EXPECT_EQ (TuningReadout::statusText (55.0f, 0.0f), "PLAY A NOTE");

    EXPECT_EQ (TuningReadout::cellNote (55.0f), "A0");
    EXPECT_EQ (TuningReadout::cellDetail (55.0f), "55.0 Hz  +0 c");
    EXPECT_EQ (TuningReadout::cellNote (261.63f), "C3");
    EXPECT_EQ (TuningReadout::cellNote (centsAbove (55.0f, 60.0)), "A#0"); // nearer the next note
    EXPECT_EQ (TuningReadout::cellDetail (centsAbove (55.0f, 60.0)), juce::String (centsAbove (55.0f, 60.0), 1) + " Hz  -40 c");
    EXPECT_EQ (TuningReadout::cellNote (0.0f), "--");
    EXPECT_EQ (TuningReadout::cellNote (std::nanf ("")), "--");
}

class TuningReadoutTest : public GuiTest
{
protected:
    vorn::PublishedValues& published = vorntest::internals (processor).published();
    TuningReadout readout { processor };

    TuningReadoutTest()
    {
        readout.stopTimer();
        readout.setBounds (0, 0, 444, 66);
        readout.setLookAndFeel (&look);
    }
    ~TuningReadoutTest() override { readout.setLookAndFeel (nullptr); }

    void playing (int note, float subHz)
    {
        published.displayNote.store (note);
        published.displayPitchHz.store (subHz);
    }

    // Pixels of `colour` in the middle value's area.
    int middle (juce::Colour colour)
    {
        return countNear (snapshot (readout), { 170, 4, 104, 40 }, colour, 1.0f, 30);
    }
};

TEST_F (TuningReadoutTest, ReadingsHoldBetweenNotesAndKicks)
{
    EXPECT_FALSE (readout.takeReadings()); // nothing yet, nothing to draw
    EXPECT_EQ (readout.heldKick(), 0.0f);

    playing (33, 55.0f);
    EXPECT_TRUE (readout.takeReadings());
    EXPECT_EQ (readout.heldSub(), 55.0f);

    // The note ends: the sub keeps its reading, so the verdict stays.
    playing (-1, 0.0f);
    EXPECT_FALSE (readout.takeReadings());
    EXPECT_EQ (readout.heldSub(), 55.0f);

    published.kickPitch.store (110.0f);
    EXPECT_TRUE (readout.takeReadings());
    EXPECT_EQ (readout.heldKick(), 110.0f);
    EXPECT_FALSE (readout.takeReadings()); // unchanged

    // A sub drifting by 0.04 Hz or less a tick is not worth a repaint.
    playing (33, 55.03f);
    EXPECT_FALSE (readout.takeReadings());
    playing (33, 55.10f);
    EXPECT_TRUE (readout.takeReadings());

    // A broken reading counts as a change, never as a held value.
    published.kickPitch.store (std::nanf (""));
    EXPECT_TRUE (readout.takeReadings());
    EXPECT_EQ (TuningReadout::statusText (readout.heldKick(), readout.heldSub()), "NO KICK YET");
}

TEST_F (TuningReadoutTest, VerdictColours)
{
    // No kick yet: the middle in the caption colour, never green or coral.
    playing (33, 55.0f);
    readout.takeReadings();
    EXPECT_GT (middle (col::caption), 0);
    EXPECT_EQ (middle (col::green), 0);
    EXPECT_EQ (middle (col::coral), 0);

    published.kickPitch.store (110.0f); // an octave above the sub: in tune
    readout.takeReadings();
    EXPECT_GT (middle (col::green), 0);
    EXPECT_EQ (middle (col::coral), 0);
    saveShot (snapshot (readout), "tuning-in-tune");

    published.kickPitch.store (centsAbove (110.0f, 45.0));
    readout.takeReadings();
    EXPECT_GT (middle (col::coral), 0);
    EXPECT_EQ (middle (col::green), 0);
    saveShot (snapshot (readout), "tuning-out-of-tune");
}

} // namespace
