/*
 * Lays out the 16 modulation slots as two cards of eight rows, where slot n uses the parameters
 * that start with x, n and an underscore. The bank makes the labels and combo boxes; the amount
 * slider is made here and then handed to the bank, which owns it. slotRows keeps plain pointers to
 * the controls and to the source's raw value, and the timer uses them to fade slots that are off.
 */
#include "MatrixPage.h"

#include "editor/look/Fonts.h"
#include "editor/look/HelpTexts.h"
#include "editor/look/Palette.h"
#include "editor/look/ValueSlider.h"
#include "processor/EditorLink.h"

namespace {

// The sources that come from the sequencer's steps wear its colour.
constexpr int kAccentItem = 21, kSlideItem = 22;

// Call this once the box has its items. They are matched by ID, and getItem returns a reference,
// so the colour stays in the box's own menu.
void colourSequencerSources (juce::ComboBox& box)
{
    if (auto* menu = box.getRootMenu())
        for (juce::PopupMenu::MenuItemIterator it (*menu); it.next();)
        {
            auto& item = it.getItem();
            if (item.itemID == kAccentItem || item.itemID == kSlideItem)
                item.colour = col::gold;
        }
}

} // namespace

const char* const MatrixPage::kNoteText =
    "Pick a source, pick a destination, set the amount. Negative amounts invert the modulation, and small amounts "
    "are finely controlled. Double-click an amount to reset it.";

MatrixPage::MatrixPage (juce::AudioProcessorValueTreeState& state) : bank (state, *this)
{
    addHeading (16, 0, "Mod matrix", "16 slots  |  Any source to any destination", 0);

    for (int k = 0; k < 2; ++k)
    {
        const int o = k * 488;
        addCard ({ 16 + o, 26, 476, 486 }, k == 0 ? "Slots 01-08" : "Slots 09-16", col::teal);

        for (int r = 0; r < 8; ++r)
        {
            // Slots count down the left card and then the right one: k = 1, r = 0 is slot 9, kept
            // at index 8.
            const int n = 8 * k + r + 1;
            const int y = 52 * r;
            const auto prefix = "x" + juce::String (n) + "_";
            auto& row = slotRows[(size_t) n - 1];

            row.number = bank.addLabel (juce::String (n).paddedLeft ('0', 2), 30 + o, 106 + y, 22, 14,
                                        sans (12.0f, true), col::caption, juce::Justification::centredLeft);
            // Only the top row of each card passes captions, which then serve as column headings.
            row.source = bank.combo (prefix + "src", 56 + o, 100 + y, 112, r == 0 ? "Source" : "", true, 26);
            colourSequencerSources (*row.source);
            row.destination = bank.combo (prefix + "dst", 176 + o, 100 + y, 138, r == 0 ? "Destination" : "",
                                          false, 26);

            const auto amountId = prefix + "amt";
            auto slider = std::make_unique<ValueSlider> (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
            slider->setTextBoxStyle (juce::Slider::TextBoxRight, false, 54, 24);
            slider->setTooltip (helpFor (amountId));
            slider->setBounds (322 + o, 100 + y, 136, 26);
            addAndMakeVisible (*slider);
            // The attachment listens to the slider and must be destroyed before it. The bank holds
            // both, so that order is the bank's to keep.
            bank.sliderAttachments.push_back (
                std::make_unique<ControlBank::SliderAttachment> (state, amountId, *slider));
            // The attachment sets its own double-click value (the default), so ours comes after it.
            slider->setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
            // Taken before the move below empties the unique_ptr. The slider itself stays at the
            // same address, so the pointer remains good.
            row.amount = slider.get();
            bank.sliders.push_back (std::move (slider));

            row.src = state.getRawParameterValue (prefix + "src");

            // The menu's area reaches 4 px above and below the row's 26 px controls, and still
            // leaves 18 px to the next row's area, as rows are 52 px apart.
            addCardMenu (state, { 24 + o, 96 + y, 460, 34 }, "slot", prefix, {}, { 462 + o, 106 + y, 22, 13 });
        }
    }

    notes.push_back ({ { 16, 522, 968, 60 }, kNoteText, 12.5f });

    // lastOff starts at -1, so this first call sets the fading of all the rows before the timer
    // runs.
    timerCallback();
    startTimer (kTimerMs);
}

MatrixPage::~MatrixPage()
{
    // Stopped before the bank and slotRows, which the callback uses, are destroyed.
    stopTimer();
}

void MatrixPage::timerCallback()
{
    for (auto& row : slotRows)
    {
        // A missing source parameter counts as off. This is an int and not a bool so that it can
        // be compared with the -1 of a row not yet set.
        const int off = (row.src == nullptr || (int) row.src->load() == 0) ? 1 : 0;
        if (off == row.lastOff)
            continue;
        row.lastOff = off;
        const float alpha = off != 0 ? kFadedAlpha : 1.0f;
        // The source box isn't faded, since it is where a slot gets switched on.
        row.number->setAlpha (alpha);
        row.destination->setAlpha (alpha);
        row.amount->setAlpha (alpha);
    }
}

std::unique_ptr<juce::Component> makeMatrixPage (EditorLink& processor)
{
    // The page works on the parameter state that the link hands out by parameterState, and the
    // caller receives ownership.
    return std::make_unique<MatrixPage> (processor.parameterState());
}
