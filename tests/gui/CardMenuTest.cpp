/*
 * Checks a synth card's menu by calling CardMenu directly: a test sets parameters, makes a menu
 * for a kind and a parameter prefix, runs an action and reads the parameters back. itemsOf copies
 * the popup menu into plain Item values, which find and textsOf then search and compare. Cards
 * meet only through the clipboard text and the shared parameters, so a test has to copy before it
 * builds the menu whose Paste it inspects. Tests that record gestures create the GestureLog after
 * their setup writes, so it holds just what the menu did.
 */
#include "GuiHarness.h"

#include "editor/look/CardMenu.h"
#include "editor/look/Page.h"
#include "editor/look/Palette.h"

#include <cmath>

using namespace vorngui;

namespace {

// Owns its text, sub-items and action, so it stays usable after the popup menu it was read from is
// gone, as with the temporary that buildMenu returns.
struct Item
{
    juce::String text;
    bool enabled = true, separator = false;
    std::vector<Item> sub;
    std::function<void()> action;
};

// Recurses once per submenu, so the result is a tree with the shape of the menu.
std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& i = it.getItem();
        // The values go in by position: enabled and separator are both bool, so changing the order
        // of the fields in Item would still compile and swap their meaning.
        Item item { i.text, i.isEnabled, i.isSeparator, {}, i.action };
        if (i.subMenu != nullptr)
            item.sub = itemsOf (*i.subMenu);
        items.push_back (item);
    }
    return items;
}

// Shows separators as "---", so one list comparison checks the grouping along with the order.
// Submenus are not flattened; pass an item's sub to see them.
juce::StringArray textsOf (const std::vector<Item>& items)
{
    juce::StringArray texts;
    for (const auto& i : items)
        texts.add (i.separator ? "---" : i.text);
    return texts;
}

// Looks at the given level only and returns the first match, or null if there is none. The pointer
// leads into the caller's vector: with a temporary from itemsOf it must be used within the same
// statement.
const Item* find (const std::vector<Item>& items, const juce::String& text)
{
    for (const auto& i : items)
        if (i.text == text)
            return &i;
    return nullptr;
}

class CardMenuTest : public GuiTest
{
protected:
    // The prefix picks the parameters and the kind decides which clipboard cards fit. Without
    // siblings the menu has no "Copy to all" or "Swap with".
    std::unique_ptr<CardMenu> menu (const char* kind, const char* prefix, std::vector<CardMenu::Sibling> siblings = {})
    {
        return std::make_unique<CardMenu> (state(), kind, prefix, std::move (siblings));
    }

    // Distinct values on every field of oscillator `n`.
    void setOsc (int n, float level, float semi, float pw)
    {
        // The text behind each toRawUTF8 belongs to a temporary string that lives until the end of
        // its statement, long enough for the call. Wave, cents and pan are the same for each `n`,
        // so two cards set here differ only in level, semi and pw.
        const auto p = "o" + juce::String (n) + "_";
        set ((p + "wave").toRawUTF8(), 3.0f);
        set ((p + "level").toRawUTF8(), level);
        set ((p + "semi").toRawUTF8(), semi);
        set ((p + "cents").toRawUTF8(), -12.5f);
        set ((p + "pw").toRawUTF8(), pw);
        set ((p + "pan").toRawUTF8(), -0.3f);
    }

    // Takes whole prefixes such as "o1_" and compares the six fields that setOsc writes; a field
    // added there has to be added here too.
    void expectSameCard (const juce::String& a, const juce::String& b)
    {
        for (const char* key : { "wave", "level", "semi", "cents", "pw", "pan" })
            EXPECT_FLOAT_EQ (value ((a + key).toRawUTF8()), value ((b + key).toRawUTF8())) << a << key << " vs " << b << key;
    }
};

// Every gesture of a write plan opens before the first value and closes after the last.
void expectOnePlan (const GestureLog& log)
{
    // The starting values make an empty log fail, as 0 < 0 is false. Two parameters written as
    // begin, begin, change, change, end, end give 1 < 2 and 3 < 4. Written one after the other as
    // begin, change, end, begin, change, end, they give lastBegin 3 and firstChange 1, which
    // fails.
    size_t lastBegin = 0, firstChange = log.events.size(), lastChange = 0, firstEnd = log.events.size();
    for (size_t i = 0; i < log.events.size(); ++i)
    {
        const auto k = log.events[i].kind;
        if (k == GestureLog::begin)
            lastBegin = i;
        if (k == GestureLog::change)
        {
            firstChange = std::min (firstChange, i);
            lastChange = i;
        }
        if (k == GestureLog::end)
            firstEnd = std::min (firstEnd, i);
    }
    EXPECT_LT (lastBegin, firstChange);
    EXPECT_LT (lastChange, firstEnd);
}

} // namespace

// Numbers start at 1 while the vector starts at 0, so index 7 is "Osc 8" and index 3 is "l4_".
TEST (CardSiblings, NumberedCardsOfOneKind)
{
    const auto oscs = siblingsOf ("o", "Osc", 8);
    ASSERT_EQ (oscs.size(), 8u);
    EXPECT_EQ (oscs[0].prefix, "o1_");
    EXPECT_EQ (oscs[7].name, "Osc 8");
    const auto lfos = siblingsOf ("l", "LFO", 4);
    EXPECT_EQ (lfos[3].prefix, "l4_");
    EXPECT_EQ (lfos[3].name, "LFO 4");
}

TEST_F (CardMenuTest, CardXmlHoldsEveryParameterOfThePrefix)
{
    auto osc = menu ("osc", "o1_");
    const auto params = osc->params ("o1_");
    ASSERT_EQ (params.size(), 6u);
    EXPECT_TRUE (osc->params ("x1_").size() == 3u) << "x1_ does not take in x10_ … x16_";

    set ("o1_level", 0.42f);
    const auto xml = osc->cardXml();
    EXPECT_EQ (xml->getTagName(), "VornSynthCard");
    EXPECT_EQ (xml->getStringAttribute ("kind"), "osc");
    // The kind plus the six parameters of the oscillator.
    EXPECT_EQ (xml->getNumAttributes(), 7);
    EXPECT_NEAR (xml->getDoubleAttribute ("level"), 0.42, 1e-6);
    // Attribute 0 is the kind, so attribute 1 is the first parameter; substring (3) cuts "o1_" off
    // its ID, because a card stores its values without the prefix.
    EXPECT_EQ (xml->getAttributeName (1), params[0]->getParameterID().substring (3)) << "host order";
}

TEST_F (CardMenuTest, CopyOnOneOscillatorPastesIntoAnother)
{
    setOsc (1, 0.42f, 5.0f, 0.2f);
    auto osc1 = menu ("osc", "o1_");
    auto osc5 = menu ("osc", "o5_");
    osc1->copyToClipboard();
    EXPECT_TRUE (clipboard.text.startsWith ("<VornSynthCard kind=\"osc\""));
    EXPECT_FALSE (clipboard.text.containsChar ('\n')) << "one line";
    EXPECT_FALSE (clipboard.text.contains ("<?xml")) << "no declaration";

    // Starts after setOsc and the copy, so the check below that "o1_" is untouched speaks for the
    // paste alone.
    GestureLog log (processor);
    // Paste gets its enabled state when the menu is built, which is why the menu is built after
    // the copy.
    ASSERT_TRUE (find (itemsOf (osc5->buildMenu()), "Paste")->enabled);
    find (itemsOf (osc5->buildMenu()), "Paste")->action();
    expectSameCard ("o1_", "o5_");
    for (const char* id : { "o5_wave", "o5_level", "o5_semi", "o5_cents", "o5_pw", "o5_pan" })
    {
        EXPECT_EQ (log.count (GestureLog::begin, id), 1) << id;
        EXPECT_EQ (log.count (GestureLog::end, id), 1) << id;
    }
    EXPECT_FALSE (log.touched ("o1_"));
    expectOnePlan (log);
}

TEST_F (CardMenuTest, PasteOnlyIntoCardsOfTheSameKind)
{
    auto osc = menu ("osc", "o1_");
    auto lfo = menu ("lfo", "l1_", siblingsOf ("l", "LFO", 4));
    osc->copyToClipboard();
    EXPECT_FALSE (find (itemsOf (lfo->buildMenu()), "Paste")->enabled) << "osc on the clipboard, lfo card";

    struct Case
    {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        { "<vornsynthcard kind=\"osc\" level=\"0.5\"/>", true },  // tag in any case
        { "<VornSynthCard kind=\"OSC\" level=\"0.5\"/>", false }, // kind exactly
        { "<VornSynthCard level=\"0.5\"/>", false },              // no kind
        { "<OtherCard kind=\"osc\" level=\"0.5\"/>", false },
        { "level=0.5", false },
        { "", false },
    };
    for (const auto& c : cases)
    {
        // An accepted case leaves 0.5 behind, so the level goes back to 0.1 before the next one.
        set ("o1_level", 0.1f);
        clipboard.text = c.text;
        EXPECT_EQ (find (itemsOf (osc->buildMenu()), "Paste")->enabled, c.accepted) << c.text;
        // Called directly, past the disabled menu item: the paste itself has to refuse a card that
        // does not fit.
        osc->pasteFromClipboard();
        EXPECT_FLOAT_EQ (value ("o1_level"), c.accepted ? 0.5f : 0.1f) << c.text;
    }
}

// Both cards have the kind "adsr" under different prefixes. The value of "ae_a" travels as "a" and
// arrives in "e2_a".
TEST_F (CardMenuTest, EnvelopesShareOneKind)
{
    set ("ae_a", 0.5f);
    set ("ae_s", 0.25f);
    auto amp = menu ("adsr", "ae_");
    auto env2 = menu ("adsr", "e2_");
    amp->copyToClipboard();
    env2->pasteFromClipboard();
    // Compares with the value read back from the source, so it holds even if the parameter rounds
    // the 0.5 it was given.
    EXPECT_FLOAT_EQ (value ("e2_a"), value ("ae_a"));
    EXPECT_FLOAT_EQ (value ("e2_s"), 0.25f);
}

TEST_F (CardMenuTest, PastedValuesAreClampedSnappedOrIgnored)
{
    auto osc = menu ("osc", "o1_");
    setOsc (1, 0.3f, 2.0f, 0.5f);
    struct Case
    {
        const char* attribute;
        const char* text;
        const char* id;
        float expected;
    };
    const Case cases[] = {
        { "level", "7", "o1_level", 1.0f }, // above the maximum: the maximum
        { "level", "-3", "o1_level", 0.0f },
        { "wave", "2.4", "o1_wave", 2.0f }, // between two choices: the nearest
        { "semi", "3.6", "o1_semi", 4.0f },
        { "pw", "0.01", "o1_pw", 0.05f },
        // Not a finite number: the parameter keeps its value.
        { "level", "nan", "o1_level", 0.3f },
        { "level", "NaN", "o1_level", 0.3f },
        { "level", "inf", "o1_level", 0.3f },
        { "level", "-inf", "o1_level", 0.3f },
        { "level", "Infinity", "o1_level", 0.3f },
        { "level", "1e999", "o1_level", 0.3f },
        // No number at all reads as 0, as a number attribute does anywhere in a state.
        { "level", "loud", "o1_level", 0.0f },
    };
    for (const auto& c : cases)
    {
        // Puts the level back to 0.3, the value the cases with a non-finite number expect to find
        // unchanged.
        setOsc (1, 0.3f, 2.0f, 0.5f);
        juce::XmlElement xml ("VornSynthCard");
        xml.setAttribute ("kind", "osc");
        xml.setAttribute (c.attribute, c.text);
        // No oscillator parameter has this name, so setFrom has to pass over it and still apply
        // the attribute under test.
        xml.setAttribute ("unknown", "5");
        osc->setFrom (xml);
        EXPECT_FLOAT_EQ (value (c.id), c.expected) << c.attribute << "=\"" << c.text << "\"";
        EXPECT_TRUE (std::isfinite (value (c.id)));
        EXPECT_FLOAT_EQ (value ("o1_pan"), -0.3f) << "no attribute, no change";
    }
}

TEST_F (CardMenuTest, ResetGivesEveryParameterItsDefaultAndAGesture)
{
    auto osc = menu ("osc", "o2_");
    // Moves one parameter off its default; the loop below still expects a gesture from the others.
    set ("o2_level", 0.77f);
    GestureLog log (processor);
    osc->resetToDefaults();
    for (auto* p : osc->params ("o2_"))
    {
        // Both values are on the host's 0 to 1 scale, so one tolerance suits parameters of any
        // range.
        EXPECT_NEAR (p->getValue(), p->getDefaultValue(), 1e-6) << p->getParameterID();
        EXPECT_EQ (log.count (GestureLog::begin, p->getParameterID()), 1) << "even when already at its default";
    }
    expectOnePlan (log);
}

// The sibling list includes the card itself, which has to be skipped. The writes to the seven
// others form one plan: the last gesture of Osc 8 opens before the first value of Osc 1 changes.
TEST_F (CardMenuTest, CopyToAllWritesEverySiblingButItself)
{
    setOsc (3, 0.66f, -5.0f, 0.8f);
    auto osc3 = menu ("osc", "o3_", siblingsOf ("o", "Osc", 8));
    GestureLog log (processor);
    osc3->copyToAll();
    for (int n : { 1, 2, 4, 5, 6, 7, 8 })
        expectSameCard ("o3_", "o" + juce::String (n) + "_");
    EXPECT_FALSE (log.touched ("o3_"));
    expectOnePlan (log);
}

TEST_F (CardMenuTest, SwapExchangesTwoCards)
{
    setOsc (1, 0.2f, 7.0f, 0.3f);
    setOsc (2, 0.9f, -12.0f, 0.7f);
    auto osc1 = menu ("osc", "o1_", siblingsOf ("o", "Osc", 8));
    // Kept in a variable because `swap` points into it and is used over several statements.
    const auto items = itemsOf (osc1->buildMenu());
    const auto* swap = find (items, "Swap with");
    ASSERT_NE (swap, nullptr);
    // Eight siblings less the card itself, so the first entry is "Osc 2".
    ASSERT_EQ (swap->sub.size(), 7u);
    EXPECT_EQ (swap->sub[0].text, "Osc 2");
    swap->sub[0].action();
    // Looks at level, semi and pw because setOsc gives both cards the same wave, cents and pan. A
    // swap that wrote one card before reading the other would leave both levels equal.
    EXPECT_FLOAT_EQ (value ("o1_level"), 0.9f);
    EXPECT_FLOAT_EQ (value ("o2_level"), 0.2f);
    EXPECT_FLOAT_EQ (value ("o1_semi"), -12.0f);
    EXPECT_FLOAT_EQ (value ("o2_pw"), 0.3f);

    // A card from the middle of the row: its own entry drops out and the others keep their order.
    auto lfo2 = menu ("lfo", "l2_", siblingsOf ("l", "LFO", 4));
    EXPECT_EQ (textsOf (find (itemsOf (lfo2->buildMenu()), "Swap with")->sub),
               juce::StringArray ({ "LFO 1", "LFO 3", "LFO 4" }));
}

TEST_F (CardMenuTest, MenuItemsFollowTheKind)
{
    auto sub = menu ("sub", "sub_");
    EXPECT_EQ (textsOf (itemsOf (sub->buildMenu())), juce::StringArray ({ "Copy", "Paste", "Reset to default" }))
        << "no siblings, no presets: nothing after Reset";

    auto osc = menu ("osc", "o1_", siblingsOf ("o", "Osc", 8));
    const auto items = itemsOf (osc->buildMenu());
    EXPECT_EQ (textsOf (items), juce::StringArray ({ "Copy", "Paste", "Reset to default", "---", "Copy to all", "Swap with", "---", "Save card preset...", "Load card preset" }));
    const auto* load = find (items, "Load card preset");
    // With no saved preset the submenu holds one disabled line in place of an empty list. This
    // needs an oscillator preset folder without presets when the test starts.
    ASSERT_EQ (load->sub.size(), 1u);
    EXPECT_EQ (load->sub[0].text, "No saved Oscillator presets yet");
    EXPECT_FALSE (load->sub[0].enabled);

    // A kind with presets but no siblings: the middle group goes together with its separator, so
    // no two separators meet.
    auto filter = menu ("filter", "f_");
    EXPECT_EQ (textsOf (itemsOf (filter->buildMenu())),
               juce::StringArray ({ "Copy", "Paste", "Reset to default", "---", "Save card preset...", "Load card preset" }));
}

TEST_F (CardMenuTest, ButtonLooksHoveredOnlyUnderTheMouse)
{
    auto osc = menu ("osc", "o1_");
    osc->setLookAndFeel (&look);
    osc->setSize (22, 13);
    const auto idle = snapshot (*osc);
    // Sets the hover state by hand, so the picture does not depend on where the mouse is.
    osc->setState (juce::Button::buttonOver);
    const auto hovered = snapshot (*osc);
    EXPECT_EQ (idle.getPixelAt (2, 6).getAlpha(), 0) << "no fill at rest";
    EXPECT_TRUE (near (hovered.getPixelAt (3, 6), col::pillFill));
    // (11, 6) is the centre of a 22 by 13 button. The wide tolerance leaves room for a dot that
    // only partly covers the pixel.
    EXPECT_TRUE (near (idle.getPixelAt (11, 6), col::caption, 40)) << "middle dot";
    EXPECT_TRUE (near (hovered.getPixelAt (11, 6), col::coral, 40));
    // The button does not own the look, and JUCE expects no component to be using a look and feel
    // when that is destroyed.
    osc->setLookAndFeel (nullptr);
}
