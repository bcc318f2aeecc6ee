// Keys in the editor's window act only on a control that shows it has the
// keyboard focus. Clicks and keys go through the X server, as a user makes
// them: a click on empty space of every page and of the main panel, on the
// sequencer's modulation lane, on buttons, and Return after a typed value,
// each followed by Return, Space and Escape, change nothing at all: no
// parameter, no pattern, chain or bank, no button, box or page shown.

#include "EditorFixture.h"

#include "editor/sequencer/SeqPage.h"

#include <functional>

using namespace vorngui;

namespace {

void forEachIn (juce::Component& c, const std::function<void (juce::Component&)>& f)
{
    for (auto* child : c.getChildren())
    {
        f (*child);
        forEachIn (*child, f);
    }
}

class DesktopKeyFocus : public EditorTest
{
protected:
    void SetUp() override
    {
        VORN_NEEDS_DISPLAY();
        VORN_NEEDS_XDOTOOL();
        open (1.0f);
        window = inWindow (*editor);
    }

    ~DesktopKeyFocus() override
    {
        if (hasDisplay() && hasXdotool())
            parkPointer();
        juce::PopupMenu::dismissAllActiveMenus();
        if (window != nullptr)
            window->clearContentComponent();
        window.reset();
    }

    // Everything a key could change: every parameter, the pattern bank with
    // its chain, cue, edit pattern, bank shown and chain mode, the preview, the
    // view size and Info, and in the window every button's state, every combo
    // box's item, every slider's value and what is shown.
    juce::String everything()
    {
        juce::String s;
        for (auto* p : processor.getParameters())
            s << p->getName (64) << '=' << p->getValue() << '\n';
        auto& bank = processor.patternBank();
        s << "edit " << bank.editPattern() << " cued " << bank.cuedPattern() << " bank " << bank.viewBank()
          << " chain mode " << (int) bank.chainOn() << " preview " << (int) processor.previewPlaying() << " scale "
          << processor.viewScale() << " info " << (int) infoPopupsOn() << '\n';
        s << processor.patternsToTree().toXmlString() << '\n';
        int index = 0;
        forEachIn (panel(), [&] (juce::Component& c) {
            s << index++ << (c.isVisible() ? " shown" : " hidden");
            if (auto* b = dynamic_cast<juce::Button*> (&c))
                s << " on " << (int) b->getToggleState();
            if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
                s << " item " << box->getSelectedId();
            if (auto* slider = dynamic_cast<juce::Slider*> (&c))
                s << " value " << slider->getValue();
            s << '\n';
        });
        return s;
    }

    static juce::String firstDifference (const juce::String& a, const juce::String& b)
    {
        juce::StringArray one, other;
        one.addLines (a);
        other.addLines (b);
        for (int i = 0; i < std::min (one.size(), other.size()); ++i)
            if (one[i] != other[i])
                return "\"" + one[i] + "\" became \"" + other[i] + "\"";
        return "a different number of lines";
    }

    // A point of `c` (in its own coordinates) that is `c` itself, clear of
    // every child by 8 px: empty space of a page or of the main panel.
    static juce::Point<int> emptySpot (juce::Component& c, juce::Rectangle<int> within)
    {
        for (int y = within.getY() + 8; y < within.getBottom() - 8; y += 4)
            for (int x = within.getX() + 8; x < within.getRight() - 8; x += 4)
            {
                const juce::Rectangle<int> around (x - 8, y - 8, 17, 17);
                bool clear = true;
                for (auto* child : c.getChildren())
                    clear = clear && ! (child->isVisible() && child->getBounds().intersects (around));
                if (clear)
                    return { x, y };
            }
        ADD_FAILURE() << "no empty space in " << c.getName();
        return {};
    }

    // A click at the centre of `c`, and the time for it to act.
    static bool click (juce::Component& c)
    {
        const bool done = clickOnScreen (c);
        pump (150);
        return done;
    }

    static bool clickAt (juce::Component& c, juce::Point<int> at)
    {
        const auto screen = c.localPointToGlobal (at);
        const bool done = xdotool ({ "mousemove", juce::String (screen.x), juce::String (screen.y), "click", "1" });
        pump (150);
        return done;
    }

    // Return, Space and Escape, then what has the focus must show it.
    void pressKeysAndExpectNoChange (const juce::String& after)
    {
        const auto before = everything();
        for (const char* key : { "Return", "space", "Escape" })
        {
            SCOPED_TRACE (juce::String ("after ") + after + ", key " + key);
            ASSERT_TRUE (pressOnKeyboard (key));
            pump (100);
            juce::PopupMenu::dismissAllActiveMenus(); // a combo box that shows its focus may open its menu
            pump (50);
            const auto now = everything();
            EXPECT_TRUE (now == before) << "a key changed something: " << firstDifference (before, now);
            if (now != before)
                return;
        }
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        EXPECT_EQ (dynamic_cast<juce::Button*> (focused), nullptr)
            << "a button shows no focus, so it has none: " << (focused != nullptr ? focused->getName() : "");
    }

    juce::Component& page (int index) { return *panel().pages[(size_t) index]; }

    void showTab (int index)
    {
        ASSERT_TRUE (click (*panel().tabs[(size_t) index]));
        ASSERT_TRUE (pumpUntil ([&] { return page (index).isVisible(); }));
        pump (100);
    }

    std::unique_ptr<juce::DocumentWindow> window;
};

} // namespace

TEST_F (DesktopKeyFocus, KeysAfterAClickOnEmptySpaceChangeNothing)
{
    for (size_t i = 0; i < panel().pages.size(); ++i)
    {
        SCOPED_TRACE ("page " + panel().tabs[i]->getButtonText());
        showTab ((int) i);
        auto& p = page ((int) i);
        ASSERT_TRUE (clickAt (p, emptySpot (p, p.getLocalBounds())));
        pressKeysAndExpectNoChange ("a click on the page's empty space");
    }

    // The main panel's own empty space: the header beside the logo's titles.
    ASSERT_TRUE (clickAt (panel(), emptySpot (panel(), { 0, 0, 1000, 90 })));
    pressKeysAndExpectNoChange ("a click on the header's empty space");
}

TEST_F (DesktopKeyFocus, KeysAfterAClickOnTheModLaneOrAButtonChangeNothing)
{
    showTab (7);
    auto& seq = dynamic_cast<SeqPage&> (page (7));

    // A click on the lane sets that step's value; the keys then change nothing.
    ASSERT_TRUE (clickAt (seq.modLane, { 100, 6 }));
    pressKeysAndExpectNoChange ("a click on the modulation lane");

    // A button clicked does its work once; Return does not do it again.
    ASSERT_TRUE (click (seq.chainModeButton));
    EXPECT_TRUE (processor.patternBank().chainOn()) << "the click turned chain mode on";
    pressKeysAndExpectNoChange ("a click on Chain mode");
    ASSERT_TRUE (click (seq.addButton));
    pressKeysAndExpectNoChange ("a click on + Add");
    ASSERT_TRUE (click (*panel().tabs[1]));
    pressKeysAndExpectNoChange ("a click on a tab");
    ASSERT_TRUE (click (panel().infoButton));
    EXPECT_FALSE (infoPopupsOn()) << "the click turned Info off";
    pressKeysAndExpectNoChange ("a click on Info");
}

TEST_F (DesktopKeyFocus, KeysAfterATypedValueChangeNothing)
{
    showTab (1);
    juce::Slider* decay = nullptr;
    forEachIn (page (1), [&] (juce::Component& c) {
        if (auto* s = dynamic_cast<juce::Slider*> (&c); s != nullptr && decay == nullptr && s->getTooltip().startsWith ("Amp decay"))
            decay = s;
    });
    ASSERT_NE (decay, nullptr);
    auto* box = findIn<juce::Label> (*decay);
    ASSERT_NE (box, nullptr);
    ASSERT_TRUE (clickOnScreen (*box));
    ASSERT_TRUE (pumpUntil ([&] { return box->isBeingEdited(); }));
    pump (50);
    ASSERT_TRUE (typeOnKeyboard ("96"));
    pump (50);
    ASSERT_TRUE (pressOnKeyboard ("Return"));
    ASSERT_TRUE (pumpUntil ([&] { return ! box->isBeingEdited(); }));
    pump (100);
    EXPECT_NEAR (value ("ae_d"), 0.096f, 1e-4f) << "96 in a box showing ms";
    pressKeysAndExpectNoChange ("96 typed into Amp Decay");
}
