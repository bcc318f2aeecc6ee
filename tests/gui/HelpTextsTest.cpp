/*
 * Checks the help texts looked up by parameter id, and the process-wide switch that decides
 * whether they appear as tips. The lookup cases need neither a display nor an editor. The switch
 * takes its first value from the settings file, which is tested in child processes, and can then
 * be set through the reference infoPopupsOn() returns. The last case joins both parts: a help text
 * becomes a control's tooltip, and real waiting shows when the tip window appears.
 */
#include "GuiHarness.h"

#include "editor/look/HelpTexts.h"
#include "files/Settings.h"

using namespace vorngui;

TEST (HelpTexts, NumberedBlocksShareOneText)
{
    struct Case
    {
        const char* id;
        const char* sameAs;
    };
    const Case cases[] = {
        { "o3_semi", "o_semi" },
        { "o8_semi", "o_semi" },
        { "x12_amt", "x_amt" },
        { "e2_r", "e_r" },
        { "l4_rate", "l_rate" },
        { "m1_len", "m_len" },
    };
    for (const auto& c : cases)
    {
        // Without this check two missing rows would pass, since an empty text equals another empty
        // text.
        EXPECT_FALSE (helpFor (c.sameAs).isEmpty()) << c.sameAs;
        EXPECT_EQ (helpFor (c.id), helpFor (c.sameAs)) << c.id;
    }

    EXPECT_TRUE (helpFor ("ae_a").startsWith ("Amp attack\n")) << "two letters before the underscore: used as it is";
    EXPECT_EQ (helpFor ("e1_a"), "Attack\nHow long this envelope takes to rise. Route it on the Matrix page to use it.");
}

TEST (HelpTexts, IdsWithoutARowGiveNothing)
{
    // Near misses must give an empty text, not the closest row: no underscore, a trailing space,
    // or the wrong case.
    for (const char* id : { "s5_note", "x1", "o12", "", "f_cutoff ", "F_CUTOFF", "nonsense" })
        EXPECT_TRUE (helpFor (id).isEmpty()) << "'" << id << "'";
}

TEST (HelpTexts, EveryRowIsATitleLineAndOneBodyLine)
{
    // An exact count, so adding or removing a row means changing this number too.
    EXPECT_EQ (helpRowCount(), 150);
    for (const char* id : { "o1_wave", "sub_oct", "f_hq", "pump_src", "seq_keys", "rev_on", "x3_dst", "l2_uni" })
    {
        const auto text = helpFor (id);
        const int newline = text.indexOfChar ('\n');
        // Above 0 means a title of at least one character; stopping here also keeps -1 out of the
        // substring calls below.
        ASSERT_GT (newline, 0) << id;
        EXPECT_EQ (text.substring (newline + 1).indexOfChar ('\n'), -1) << id;
        EXPECT_TRUE (text.substring (newline + 1).isNotEmpty()) << id;
    }
    EXPECT_EQ (helpFor ("sub_oct"), "Octaves down\nHow many octaves below the played note the sub sits (0 = the note itself).");
}

// infoPopupsOn() reads the settings file once per process: each case runs in
// a fresh copy of this program.
TEST (HelpTextsDeathTest, InfoPopupsStartFromTheSettingsFile)
{
    EXPECT_EXIT (
        {
            std::exit (infoPopupsOn() ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "")
        << "no settings file: tips are on";

    // The save must come before the first infoPopupsOn(), which reads the file just once. The exit
    // codes are swapped from the case above: here 0 means tips are off.
    EXPECT_EXIT (
        {
            vornsettings::saveShowInfo (false);
            std::exit (infoPopupsOn() ? 1 : 0);
        },
        ::testing::ExitedWithCode (0), "")
        << "showInfo stored false: tips are off";
}

// The tip window shows its tip 500 ms after the mouse comes to rest on a
// control, and never while Info pop-ups are off.
TEST (DesktopTooltips, ShowAfterHalfASecondOnlyWhileInfoIsOn)
{
    VORN_NEEDS_DISPLAY();
    // Declared before the panel and so destroyed after it, even when an ASSERT leaves the test
    // early.
    PlumoLook look;
    juce::Component panel;
    panel.setLookAndFeel (&look);
    panel.setSize (400, 300);
    juce::TextButton knob; // a control with no children of its own under the mouse
    knob.setBounds (50, 50, 80, 80);
    knob.setTooltip (helpFor ("f_res"));
    panel.addAndMakeVisible (knob);
    juce::Label plain;
    plain.setBounds (250, 50, 80, 30);
    panel.addAndMakeVisible (plain);

    InfoTooltips tips (&panel);
    OnDesktop onScreen (panel, { 100, 100 });
    pump (50);

    // Empty modifiers make this a move with no button down. getBounds() is relative to the parent,
    // so targets must be direct children of the panel: the knob gives (90, 90).
    auto moveTo = [&panel] (juce::Component& target) {
        const auto local = target.getBounds().getCentre().toFloat();
        panel.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, local, {},
                                           juce::MouseInputSource::defaultPressure,
                                           juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    };

    // The tip text itself: the framework's answer, or nothing.
    infoPopupsOn() = true;
    EXPECT_EQ (tips.getTipFor (knob), helpFor ("f_res"));
    infoPopupsOn() = false;
    EXPECT_TRUE (tips.getTipFor (knob).isEmpty());

    for (const bool on : { true, false })
    {
        infoPopupsOn() = on;
        moveTo (plain);
        // Longer than the 500 ms delay, so a tip left from the previous pass is gone and the plain
        // label is seen to bring up none.
        pump (700);
        ASSERT_FALSE (tips.isVisible());

        // Taken before the move, so the measured time includes the whole delay.
        const auto arrived = juce::Time::getMillisecondCounterHiRes();
        moveTo (knob);
        pump (300);
        EXPECT_FALSE (tips.isVisible()) << "not before 500 ms";
        const bool shown = pumpUntil ([&tips] { return tips.isVisible(); }, 1500);
        if (on)
        {
            ASSERT_TRUE (shown);
            EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - arrived, 500.0);
            EXPECT_EQ (tips.getParentComponent(), &panel) << "the tip lives inside the panel";
            EXPECT_TRUE (panel.getLocalBounds().contains (tips.getBounds()));
        }
        else
        {
            EXPECT_FALSE (shown) << "Info off: no tip at all";
        }
    }
    // Later cases in this process share the flag, and the loop left it off.
    infoPopupsOn() = true;
    panel.setLookAndFeel (nullptr);
}
