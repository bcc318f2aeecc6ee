/*
 * Lays out four LFO cards with the same controls, told apart by the parameter prefixes l1_ to l4_.
 * rateRows links each Rate knob to the raw value of its sync parameter. The knob's text function
 * reads that value whenever text is asked for, and the timer watches it to enable or dim the knob
 * and to ask for new text.
 */
#include "LfoPage.h"

#include "editor/look/CardMenu.h"
#include "editor/look/Palette.h"
#include "params/ChoiceLists.h"
#include "processor/EditorLink.h"

const char* const LfoPage::kNoteText =
    "An LFO does nothing until it is routed: on the Matrix page pick LFO n as a source, choose a destination and "
    "set the amount. Tempo sync locks the speed to your project (Rate is then ignored). Try Mod Wheel to LFO Depth "
    "for a wobble you can play.";

LfoPage::LfoPage (juce::AudioProcessorValueTreeState& state) : bank (state, *this)
{
    addHeading (16, 0, "LFOs", "Four per voice  |  Route them on the Matrix page", 0);

    for (int n = 1; n <= 4; ++n)
    {
        // Odd numbers go left and even ones right, with 3 and 4 in the lower row: LFO 3 gets x =
        // 16 and r = 230.
        const int x = (n % 2 == 1) ? 16 : 504;
        const int r = n <= 2 ? 0 : 230;
        const auto prefix = "l" + juce::String (n) + "_";
        const juce::Rectangle<int> card (x, r + 26, 476, 220);

        addCard (card, "LFO " + juce::String (n), col::teal);

        bank.combo (prefix + "shape", x + 16, r + 96, 138, "Shape", false, 26);
        bank.combo (prefix + "sync", x + 164, r + 96, 96, "Tempo sync", true, 26);
        bank.combo (prefix + "start", x + 270, r + 96, 82, "Start", false, 26);
        bank.toggle (prefix + "uni", "Unipolar", x + 364, r + 97, 104);
        auto* rate = bank.knob (prefix + "rate", "Rate", x + 20, r + 136, 76, "Speed in Hz");
        bank.knob (prefix + "depth", "Depth", x + 132, r + 136, 76, "Output amount");
        bank.knob (prefix + "fade", "Fade in", x + 244, r + 136, 76, "After note-on");
        bank.knob (prefix + "phase", "Phase", x + 356, r + 136, 76, "Start point");

        auto& row = rateRows[(size_t) n - 1];
        row.rate = rate;
        row.sync = state.getRawParameterValue (prefix + "sync");

        // The slider attachment installs its own text functions: ours go after it.
        auto* rateParam = state.getParameter (prefix + "rate");
        auto* sync = row.sync;
        // Sync 0 means free running and shows the rate itself; a higher value picks the division's
        // name. The lambda keeps plain pointers to the parameter and its value, so the state has
        // to outlive the page.
        rate->textFromValueFunction = [rateParam, sync] (double value) -> juce::String {
            const int s = sync != nullptr ? (int) sync->load() : 0;
            if (s > 0)
                return vornparams::nameAt (vornparams::syncNames(), s);
            if (rateParam == nullptr)
                return juce::String (value, 2);
            // getText expects a value from 0 to 1, while the slider works in the parameter's own
            // units.
            return rateParam->getText (rateParam->convertTo0to1 ((float) value), 0);
        };
        // The box still holds text made by the attachment's function, so it is written again.
        rate->updateText();

        for (int dx : { 120, 232, 344 })
            dividers.push_back ({ x + dx, r + 138, r + 232 });

        addCardMenu (state, card, "lfo", prefix, siblingsOf ("l", "LFO", 4));
    }

    notes.push_back ({ { 16, 494, 968, 60 }, kNoteText, 12.5f });

    // lastSync starts at -1, so this call sets up all four knobs without waiting for a tick.
    timerCallback();
    startTimer (kTimerMs);
}

LfoPage::~LfoPage()
{
    // Stopped before the members the callback uses are destroyed.
    stopTimer();
}

void LfoPage::timerCallback()
{
    for (auto& row : rateRows)
    {
        const int s = row.sync != nullptr ? (int) row.sync->load() : 0;
        if (s == row.lastSync)
            continue;
        row.lastSync = s;
        row.rate->setEnabled (s == 0);
        bank.dimKnob (row.rate, s > 0);
        // The knob's value hasn't moved, so its text wouldn't refresh by itself. Going from sync 2
        // to 3 leaves the knob disabled but changes the name it shows.
        row.rate->updateText();
    }
}

std::unique_ptr<juce::Component> makeLfoPage (EditorLink& processor)
{
    // Returned as a plain Component, so the caller needn't know the page's class.
    return std::make_unique<LfoPage> (processor.parameterState());
}
