// Typing into the editor's value boxes from the keyboard, in a window as the
// standalone app shows it (the only place with a tempo box): Return on a typo
// or an emptied box keeps the value, Escape keeps it too, and a number sets it,
// read in the unit the box shows ("96" into "400 ms" is 96 ms).

#include "EditorFixture.h"

#include "editor/look/ControlBank.h"
#include "editor/pages/FilterPage.h"
#include "editor/sequencer/SeqPage.h"

using namespace vorngui;

namespace {

struct ValueBox
{
    const char* name;
    int page;            // the tab it is on
    const char* caption; // the knob's caption (the first on the page), or "TEMPO" for the tempo box
    double before;
    const char* number; // a typed value that reads
    double after;       // what it reads as
};

void PrintTo (const ValueBox& box, std::ostream* os) { *os << box.name; }

const ValueBox valueBoxes[] = {
    { "Cutoff", 1, "CUTOFF", 250.0, "1k", 1000.0 },
    { "CutoffInKilohertz", 1, "CUTOFF", 1200.0, "2", 2000.0 }, // a bare number in the unit the box shows
    { "AmpDecayInMilliseconds", 1, "D", 0.4, "96", 0.096 },
    { "Length", 7, "LENGTH", 12.0, "8", 8.0 },
    { "Tempo", 7, "TEMPO", 133.0, "96", 96.0 },
};

class DesktopValueBox : public ::testing::TestWithParam<ValueBox>
{
protected:
    void SetUp() override
    {
        VORN_NEEDS_DISPLAY();
        VORN_NEEDS_XDOTOOL();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<VornSynthProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        processor->setViewScale (0.85f);
        editor.reset (dynamic_cast<VornSynthEditor*> (processor->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        window = inWindow (*editor);
    }

    void TearDown() override
    {
        if (hasDisplay() && hasXdotool())
            parkPointer();
        if (window != nullptr)
            window->clearContentComponent();
        window.reset();
        if (editor != nullptr)
            processor->editorBeingDeleted (editor.get());
        editor.reset();
        processor.reset();
    }

    juce::Slider* slider()
    {
        const auto& box = GetParam();
        auto& panel = editor->panel();
        panel.showPage (box.page);
        auto* page = panel.pages[(size_t) box.page].get();
        if (juce::String (box.caption) == "TEMPO")
            return &dynamic_cast<SeqPage&> (*page).tempo;
        auto& bank = box.page == 1 ? dynamic_cast<FilterPage&> (*page).bank : dynamic_cast<SeqPage&> (*page).controls;
        for (auto& s : bank.sliders)
            if (auto* caption = dynamic_cast<juce::Label*> (bank.companionsOf (s.get()).front());
                caption != nullptr && caption->getText() == box.caption)
                return s.get();
        return nullptr;
    }

    // Clicks the value box, types `keys` over its selected text, then presses `key`.
    static void typeThenPress (juce::Slider& s, const juce::String& keys, const juce::String& key)
    {
        auto* box = findIn<juce::Label> (s);
        ASSERT_NE (box, nullptr);
        ASSERT_TRUE (clickOnScreen (*box));
        ASSERT_TRUE (pumpUntil ([&] { return box->isBeingEdited(); })) << "a click opens the box for typing";
        pump (50);
        ASSERT_TRUE (keys.isEmpty() ? pressOnKeyboard ("BackSpace") : typeOnKeyboard (keys));
        pump (50);
        ASSERT_TRUE (pressOnKeyboard (key));
        EXPECT_TRUE (pumpUntil ([&] { return ! box->isBeingEdited(); })) << key << " ends the typing";
        pump (50);
    }

    std::unique_ptr<VornSynthProcessor> processor;
    std::unique_ptr<VornSynthEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
};

} // namespace

TEST_P (DesktopValueBox, ATypoKeepsTheValueANumberSetsIt)
{
    const auto& box = GetParam();
    auto* s = slider();
    ASSERT_NE (s, nullptr);
    s->setValue (box.before, juce::sendNotificationSync);
    pump (100);

    const std::pair<const char*, const char*> keep[] = {
        { "abc", "Return" },      // a word
        { "", "Return" },         // the box emptied
        { box.number, "Escape" }, // typing given up
    };
    for (const auto& [keys, key] : keep)
    {
        SCOPED_TRACE (juce::String ("typed \"") + keys + "\", then " + key);
        typeThenPress (*s, keys, key);
        EXPECT_NEAR (s->getValue(), box.before, 1e-3 * box.before);
        EXPECT_EQ (findIn<juce::Label> (*s)->getText(), s->getTextFromValue (box.before)) << "the box shows the value";
    }

    typeThenPress (*s, box.number, "Return");
    EXPECT_NEAR (s->getValue(), box.after, 1e-3 * box.after);
}

INSTANTIATE_TEST_SUITE_P (Desktop, DesktopValueBox, ::testing::ValuesIn (valueBoxes),
                          [] (const ::testing::TestParamInfo<ValueBox>& box) { return std::string (box.param.name); });
