/*
 * Checks the knobs, combo boxes, toggles and labels that a ControlBank puts on a page, against the
 * parameters of a processor. The tests ask the bank for a control, change the parameter with set()
 * or act on the control as a user would, and read the result from the other side. Layout is
 * compared as exact pixel rectangles, so a change of spacing in the bank has to be carried over
 * here. The longest part deals with text typed into a knob's value box: which texts are refused,
 * and in which unit a bare number is read.
 */
#include "GuiHarness.h"

#include "editor/look/Badges.h"
#include "editor/look/ControlBank.h"
#include "editor/look/Fonts.h"
#include "editor/look/HelpTexts.h"

#include <cmath>

using namespace vorngui;

namespace {

// The page is declared before the bank because the bank is constructed with it. Members are
// destroyed in reverse order, so the bank goes while its page still exists. The look is set on the
// page alone, and child controls inherit it through their parent.
class ControlBankTest : public GuiTest
{
protected:
    juce::Component page;
    ControlBank bank { processor.parameterState(), page };

    ControlBankTest()
    {
        page.setLookAndFeel (&look);
        page.setSize (1000, 624);
    }
    ~ControlBankTest() override { page.setLookAndFeel (nullptr); }
};

// JUCE keeps two flags, one for the component itself and one for its children. Either one is
// enough to catch the mouse, so false means that clicks pass through to whatever lies behind.
bool takesClicks (juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks (self, children);
    return self || children;
}

} // namespace

TEST (ControlBankIndex, ModulationDisplayIndices)
{
    struct Case
    {
        const char* id;
        int index;
    };
    // The first 32 indices are four blocks of eight, one slot per oscillator: o3_pw is 2 * 8 + 2 =
    // 18 and o8_pan is 3 * 8 + 7 = 31. Many rows sit at the edge of a group, so a parameter
    // slipped in shows up as a shifted index further down. The -1 rows cover numbers outside a
    // group (o9, l5), two digits, a bare prefix and an empty id.
    const Case cases[] = {
        { "o1_semi", 0 },
        { "o8_semi", 7 },
        { "o1_level", 8 },
        { "o3_pw", 18 },
        { "o8_pan", 31 },
        { "sub_level", 32 },
        { "f_cutoff", 33 },
        { "spread", 36 },
        { "l1_rate", 37 },
        { "l4_depth", 44 },
        { "m1_len", 45 },
        { "m4_len", 48 },
        { "chorus_mix", 49 },
        { "dly_time", 55 },
        { "rev_mix", 67 },
        { "eq_lo_freq", 68 },
        { "comp_mix", 81 },
        { "fx_lowcut", 82 },
        { "pump_depth", 84 },
        // No modulation readout for these.
        { "o9_semi", -1 },
        { "o0_level", -1 },
        { "l5_rate", -1 },
        { "m1_stages", -1 },
        { "x1_amt", -1 },
        { "o1_cents", -1 },
        { "o1", -1 },
        { "f_env", -1 },
        { "o12_semi", -1 },
        { "", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ControlBank::modViewIndex (c.id), c.index) << c.id;
}

TEST_F (ControlBankTest, KnobBlockGeometryTooltipAndTags)
{
    // Size 64 at (100, 50) puts the knob 14 below the given y and makes it 10 taller than wide,
    // hence (100, 64, 64, 74). The labels reach 10 beyond it on both sides, 64 + 20 = 84 wide from
    // x = 90. The subtitle starts 1 below the knob's bottom edge: 64 + 74 + 1 = 139.
    auto* knob = bank.knob ("o3_pw", "Width", 100, 50, 64, "pulse");
    EXPECT_EQ (knob->getBounds(), juce::Rectangle<int> (100, 64, 64, 74));
    EXPECT_EQ (knob->getParentComponent(), &page);
    EXPECT_EQ (knob->getTooltip(), helpFor ("o3_pw"));
    EXPECT_EQ ((int) knob->getProperties()["modView"], 18);
    EXPECT_EQ (knob->getProperties()["modParam"].toString(), "o3_pw");
    EXPECT_EQ (knob->getTextBoxWidth(), 58);
    EXPECT_EQ (knob->getTextBoxHeight(), 21);
    EXPECT_TRUE (knob->isTextBoxEditable());

    // The order matters: caption first, then the subtitle if there is one. Other tests here take
    // element 0 as the caption. The size check has to stop the test, since the indexing after it
    // would run past the end.
    const auto& labels = bank.companionsOf (knob);
    ASSERT_EQ (labels.size(), 2u);
    auto* caption = dynamic_cast<juce::Label*> (labels[0]);
    auto* subtitle = dynamic_cast<juce::Label*> (labels[1]);
    ASSERT_TRUE (caption != nullptr && subtitle != nullptr);
    EXPECT_EQ (caption->getText(), "WIDTH");
    EXPECT_EQ (caption->getBounds(), juce::Rectangle<int> (90, 50, 84, 13));
    EXPECT_EQ (subtitle->getText(), "pulse");
    EXPECT_EQ (subtitle->getBounds(), juce::Rectangle<int> (90, 139, 84, 12));
    EXPECT_FALSE (takesClicks (*caption) || takesClicks (*subtitle));

    // Bound: the knob shows the parameter's value in its own range.
    set ("o3_pw", 0.3f);
    EXPECT_NEAR (knob->getValue(), 0.3, 1e-6);
    EXPECT_NEAR (knob->getMaximum(), 0.95, 1e-6);

    // This parameter has no modulation index. The property is then left out instead of being
    // stored as -1, so its presence alone tells the two kinds of knob apart.
    auto* plain = bank.knob ("acc_amount", "Accent", 200, 50, 64);
    EXPECT_EQ (bank.companionsOf (plain).size(), 1u) << "no subtitle, one companion";
    EXPECT_FALSE (plain->getProperties().contains ("modView"));
}

TEST_F (ControlBankTest, DoubleClickReturnsToTheDefaultAndTellsTheHost)
{
    auto* knob = bank.knob ("f_res", "Res", 100, 50, 64);
    // Moves the value first, so that the double click has a change to make. The log starts after
    // this line and does not count this change.
    set ("f_res", 0.9f);
    GestureLog log (processor);

    knob->mouseDoubleClick (mouseEvent (*knob, { 32.0f, 30.0f }, leftButton, 2));
    const auto& p = param ("f_res");
    EXPECT_NEAR (value ("f_res"), p.convertFrom0to1 (p.getDefaultValue()), 1e-6);
    EXPECT_GE (log.count (GestureLog::change, "f_res"), 1) << "the host hears of it";
}

// A typed value is read by the parameter's own text rule; a text without a
// digit is a typo and keeps the value (a knob edit has no undo), unless it is
// the word the box itself shows for a value.
TEST_F (ControlBankTest, TypedTextWithoutADigitKeepsTheValue)
{
    struct Case
    {
        const char* id;
        float before;
        const char* typed;
        float after;
    };
    // The rows that change the value show what is readable: k multiplies by 1000, seq_gate takes
    // percent, so 50 becomes 0.5, and L makes a pan negative. "C" has no digit but is the box's
    // own word for 0, whatever its case or surrounding blanks.
    const Case cases[] = {
        { "f_cutoff", 250.0f, "abc", 250.0f },
        { "f_cutoff", 250.0f, "", 250.0f },
        { "f_cutoff", 250.0f, "   ", 250.0f },
        { "f_cutoff", 250.0f, "kHz", 250.0f },
        { "f_cutoff", 250.0f, "1k", 1000.0f },
        { "f_cutoff", 250.0f, "2 kHz", 2000.0f },
        { "f_cutoff", 250.0f, "440", 440.0f },
        { "eq_mid_gain", 4.0f, "minus", 4.0f },
        { "eq_mid_gain", 4.0f, "-3 dB", -3.0f },
        { "seq_gate", 0.8f, "abc", 0.8f },
        { "seq_gate", 0.8f, "50", 0.5f },
        { "seq_len", 12.0f, "abc", 12.0f },
        { "seq_len", 12.0f, "", 12.0f },
        { "seq_len", 12.0f, "8", 8.0f },
        { "o1_pan", 0.5f, "left", 0.5f },
        { "o1_pan", 0.5f, "C", 0.0f },
        { "o1_pan", 0.5f, " c ", 0.0f },
        { "o1_pan", 0.5f, "50% L", -0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " typed \"" + c.typed + "\"");
        auto* knob = bank.knob (c.id, "Knob", 100, 50, 64);
        // Gives the row its starting value, which a refused text has to leave in place. Rows with
        // the same id share one parameter, so without this they would start from the previous
        // row's result.
        set (c.id, c.before);
        typeIntoValueBox (*knob, c.typed);
        // Relative above 1 and absolute below: 1000 Hz may be off by 0.01, a gate of 0.5 by
        // 0.00001.
        const float tolerance = 1e-5f * std::max (1.0f, std::abs (c.after)); // the cutoff's range rounds
        EXPECT_NEAR (value (c.id), c.after, tolerance);
        EXPECT_NEAR (knob->getValue(), c.after, tolerance);
        EXPECT_EQ (findIn<juce::Label> (*knob)->getText(), knob->getTextFromValue (knob->getValue())) << "the box shows the value again";
    }
}

// A number typed without a unit means the unit the box shows right then; a
// typed unit wins. One row per unit the boxes show, each with the box's text
// before the typing.
TEST_F (ControlBankTest, ABareNumberReadsInTheUnitTheBoxShows)
{
    struct Case
    {
        const char* id;
        float before;
        const char* shows; // the box before the typing
        const char* typed;
        float after;
    };
    // The same digit gives different values depending on the box: "2" becomes 2 s at "1.50 s",
    // 2000 Hz at "1.20 kHz" and 2 Hz at "4.0 Hz". A starting value beyond the range is clipped
    // before it is shown, so 12 s reads "10.0 s".
    const Case cases[] = {
        // Times: milliseconds and seconds.
        { "ae_d", 0.4f, "400 ms", "96", 0.096f },
        { "ae_d", 0.4f, "400 ms", " 96 ", 0.096f },
        { "ae_d", 0.4f, "400 ms", "2.5", 0.0025f },
        { "ae_d", 0.4f, "400 ms", "1.5 s", 1.5f },
        { "ae_d", 0.4f, "400 ms", "250 ms", 0.25f },
        { "ae_d", 0.4f, "400 ms", "250MS", 0.25f },
        { "ae_d", 0.005f, "5.0 ms", "7", 0.007f },
        { "ae_d", 1.5f, "1.50 s", "2", 2.0f },
        { "ae_d", 1.5f, "1.50 s", "250 ms", 0.25f },
        { "ae_d", 12.0f, "10.0 s", "3", 3.0f }, // the top of the range
        { "glide", 0.06f, "60 ms", "120", 0.12f },
        { "rev_pre", 0.02f, "20 ms", "35", 0.035f },
        { "m1_len", 0.5f, "500 ms", "800", 0.8f },
        { "m1_len", 2.0f, "2.00 s", "4", 4.0f },
        { "comp_attack", 0.01f, "10 ms", "0.5", 0.0005f },
        // Frequencies: Hz and kHz.
        { "f_cutoff", 1200.0f, "1.20 kHz", "2", 2000.0f },
        { "f_cutoff", 1200.0f, "1.20 kHz", "0.5", 500.0f },
        { "f_cutoff", 1200.0f, "1.20 kHz", "800 Hz", 800.0f },
        { "f_cutoff", 1200.0f, "1.20 kHz", "3k", 3000.0f },
        { "f_cutoff", 250.0f, "250 Hz", "440", 440.0f },
        { "f_cutoff", 250.0f, "250 Hz", "2 kHz", 2000.0f },
        { "dly_hicut", 6000.0f, "6.00 kHz", "8", 8000.0f },
        { "l1_rate", 4.0f, "4.0 Hz", "2", 2.0f },
        // Units a bare number already reads in.
        { "seq_gate", 0.8f, "80 %", "50", 0.5f },
        { "f_drift", 0.0123f, "1.23 %", "2", 0.02f },
        { "o1_cents", -6.0f, "-6.0 c", "3", 3.0f },
        { "eq_mid_gain", 4.0f, "+4.0 dB", "-3", -3.0f },
        { "comp_ratio", 4.0f, "4.0:1", "8", 8.0f },
        { "o1_pan", 0.5f, "50% R", "-30", -0.3f },
        { "o1_pan", -0.5f, "50% L", "30% L", -0.3f },
        { "eq_mid_q", 1.4f, "1.40", "2", 2.0f },
        { "seq_len", 12.0f, "12", "8", 8.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " showing \"" + c.shows + "\", typed \"" + c.typed + "\"");
        auto* knob = bank.knob (c.id, "Knob", 100, 50, 64);
        set (c.id, c.before);
        // Stops the test on a mismatch: the unit of a bare number depends on this text, so the
        // typing after it would prove nothing.
        ASSERT_EQ (findIn<juce::Label> (*knob)->getText(), c.shows);
        typeIntoValueBox (*knob, c.typed);
        // Times below 1 s get an absolute 0.0001, still fine enough to tell 2.5 ms from 2.5 s;
        // 2000 Hz gets 0.2.
        const float tolerance = 1e-4f * std::max (1.0f, std::abs (c.after)); // the cutoff's range rounds
        EXPECT_NEAR (value (c.id), c.after, tolerance);
    }

    // A host's generic controls keep the parameter's own rule: a bare number
    // is seconds and Hz there.
    EXPECT_FLOAT_EQ (param ("ae_d").getValueForText ("96"), 1.0f) << "96 s, the top of the range";
    // The parameter returns a 0 to 1 position, converted back to Hz here. "2" is read as 2 Hz and
    // clipped to 20, the bottom of the range, where a box showing kHz makes it 2000.
    EXPECT_NEAR (param ("f_cutoff").convertFrom0to1 (param ("f_cutoff").getValueForText ("2")), 20.0f, 1e-3f);
}

TEST_F (ControlBankTest, DimAndHideTakeTheLabelsAlongButNotTheLinkIcon)
{
    auto* knob = bank.knob ("slide_time", "Slide", 100, 50, 64);
    auto* icon = bank.addLinkIcon (knob, "Also on the Voice page");
    ASSERT_NE (icon, nullptr);

    bank.dimKnob (knob, true);
    // 0.35 * 255 = 89.25 is stored as 89, which reads back as about 0.349, so an exact comparison
    // would fail.
    EXPECT_NEAR (knob->getAlpha(), 0.35f, 0.005f); // alpha is kept as a byte
    EXPECT_NEAR (bank.companionsOf (knob)[0]->getAlpha(), 0.35f, 0.005f);
    EXPECT_TRUE (knob->isEnabled()) << "dimmed, still enabled";
    EXPECT_FLOAT_EQ (icon->getAlpha(), 1.0f);
    bank.dimKnob (knob, false);
    EXPECT_FLOAT_EQ (knob->getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (bank.companionsOf (knob)[0]->getAlpha(), 1.0f);

    bank.setKnobVisible (knob, false);
    EXPECT_FALSE (knob->isVisible() || bank.companionsOf (knob)[0]->isVisible());
    bank.setKnobVisible (knob, true);
    EXPECT_TRUE (knob->isVisible() && bank.companionsOf (knob)[0]->isVisible());
}

TEST_F (ControlBankTest, LinkIconSitsAfterTheCentredCaption)
{
    auto* knob = bank.knob ("slide_time", "Slide", 100, 50, 64);
    auto* icon = bank.addLinkIcon (knob, "Also on the Voice page");
    auto* caption = dynamic_cast<juce::Label*> (bank.companionsOf (knob)[0]);
    // The caption is drawn in capitals, so the capitals are measured. The centre of its box is 90
    // + 84 / 2 = 132; a text 30 wide ends at 147, and a gap of 3 puts the icon at x = 150.
    const int text = (int) std::ceil (textWidth (caption->getFont(), "SLIDE"));
    EXPECT_EQ (icon->getBounds(), juce::Rectangle<int> (90 + 84 / 2 + text / 2 + 3, 51, 15, 11));
    EXPECT_EQ (icon->getTooltip(), "Also on the Voice page");
    EXPECT_TRUE (takesClicks (*icon)) << "it takes the mouse so its tooltip shows";
}

TEST_F (ControlBankTest, ComboBoxesFromChoiceParameters)
{
    auto* type = bank.combo ("f_type", 40, 100, 170, "Type", true, 28);
    EXPECT_EQ (type->getNumItems(), 11);
    // JUCE reserves id 0 for "nothing selected", so ids run one ahead of the choice index: choice
    // 6 is selected as id 7.
    EXPECT_EQ (type->getItemId (0), 1);
    EXPECT_EQ (type->getItemText (6), "Diode 18 (Acid)");
    EXPECT_EQ (type->getBounds(), juce::Rectangle<int> (40, 100, 170, 28));
    EXPECT_TRUE ((bool) type->getProperties()["accent"]);
    EXPECT_EQ (type->getTooltip(), helpFor ("f_type"));
    set ("f_type", 6.0f);
    EXPECT_EQ (type->getSelectedId(), 7);

    // The caption is a label above the box, not a companion.
    ASSERT_FALSE (bank.labels.empty());
    EXPECT_EQ (bank.labels.back()->getText(), "TYPE");
    // The caption sits 16 above the box, 100 - 16 = 84, and takes the box's width.
    EXPECT_EQ (bank.labels.back()->getBounds(), juce::Rectangle<int> (40, 84, 170, 13));
    EXPECT_TRUE (bank.companions.empty());

    auto* dst = bank.combo ("x1_dst", 40, 200, 200);
    EXPECT_EQ (dst->getNumItems(), 81);
    const auto labelsBefore = bank.labels.size();
    EXPECT_EQ (labelsBefore, 1u) << "no caption, no label";

    // "Effects" heads the 46th item (index 45), and only on destination lists.
    std::vector<juce::String> texts;
    // The iterator visits headings as well as items, so 81 choices and one heading give 82 texts.
    // The brackets keep a heading from being mistaken for an item of the same name.
    for (juce::PopupMenu::MenuItemIterator it (*dst->getRootMenu()); it.next();)
        texts.push_back (it.getItem().isSectionHeader ? "[" + it.getItem().text + "]" : it.getItem().text);
    ASSERT_EQ (texts.size(), 82u);
    EXPECT_EQ (texts[45], "[Effects]");
    EXPECT_EQ (texts[46], "Chorus Mix");
    // Choice 45 is "Chorus Mix". It stands at position 46 in the menu because of the heading, but
    // its id is still 45 + 1 = 46.
    set ("x1_dst", 45.0f);
    EXPECT_EQ (dst->getSelectedId(), 46) << "the heading does not shift the items";

    auto* src = bank.combo ("x1_src", 40, 260, 200);
    for (juce::PopupMenu::MenuItemIterator it (*src->getRootMenu()); it.next();)
        EXPECT_FALSE (it.getItem().isSectionHeader);
}

TEST_F (ControlBankTest, UnknownIdsGiveUnboundEmptyControls)
{
    auto* knob = bank.knob ("no_such_id", "Ghost", 100, 50, 64);
    // An unknown id still gives a usable control, not null. Without a parameter there is no
    // default to return to, so the double click is off.
    EXPECT_TRUE (knob->getTooltip().isEmpty());
    EXPECT_FALSE (knob->isDoubleClickReturnEnabled());
    auto* box = bank.combo ("no_such_id", 40, 100, 100, "Ghost");
    EXPECT_EQ (box->getNumItems(), 0);
    auto* seq = bank.combo ("s5_note", 40, 200, 100);
    EXPECT_EQ (seq->getNumItems(), 13) << "a step parameter is bound, without help";
    EXPECT_TRUE (seq->getTooltip().isEmpty());
}

TEST_F (ControlBankTest, TogglesAndLabels)
{
    auto* t = bank.toggle ("bass_mono", "Bass mono", 40, 300, 150);
    EXPECT_EQ (t->getBounds(), juce::Rectangle<int> (40, 300, 150, 24));
    EXPECT_EQ (t->getButtonText(), "Bass mono");
    EXPECT_EQ (t->getTooltip(), helpFor ("bass_mono"));
    set ("bass_mono", 1.0f);
    EXPECT_TRUE (t->getToggleState());
    // The synchronous notification runs the listeners before the call returns, so the parameter
    // can be read on the next line without pumping messages.
    t->setToggleState (false, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (value ("bass_mono"), 0.0f) << "the toggle writes its parameter";

    auto* l = bank.addLabel ("Note", 10, 20, 100, 14, sans (11.0f), juce::Colours::red, juce::Justification::centredLeft);
    // A JUCE label has a border by default; without it the text starts exactly at the x given.
    EXPECT_EQ (l->getBorderSize(), juce::BorderSize<int> (0));
    EXPECT_EQ (l->findColour (juce::Label::textColourId), juce::Colours::red);
    EXPECT_FALSE (takesClicks (*l));
    EXPECT_TRUE (l->isVisible());
}
