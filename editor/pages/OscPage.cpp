/*
 * Builds the oscillator page and fades the controls that have no audible effect. The constructor
 * lays out the cards, binds their controls through the bank and caches raw parameter pointers.
 * From then on timerCallback polls those pointers, works out a small state per oscillator and
 * touches the components only when it differs from the one last applied. The first tick is run by
 * hand, after the cards, views and slots it reads have been filled in.
 */
#include "OscPage.h"

#include "WaveView.h"

#include "editor/look/CardMenu.h"
#include "editor/look/Palette.h"

namespace {

float read (const std::atomic<float>* p) { return p != nullptr ? p->load() : 0.0f; }

// The matrix destination of oscillator n's level is n + 9.
constexpr int kLevelDestinationOffset = 9;

} // namespace

OscPage::OscPage (juce::AudioProcessorValueTreeState& state) : bank (state, *this)
{
    addHeading (16, 0, "Oscillators", "Eight per voice, plus a sub  |  Mix them for thick, detuned bass", 0);

    for (int i = 0; i < 8; ++i)
    {
        const int n = i + 1;
        const juce::String p = "o" + juce::String (n) + "_";
        // Two columns, filled row by row: i = 5 goes to the right column in the third row, at y =
        // 26 + 122 * 2 = 270.
        const int cx = i % 2 == 0 ? 16 : 504;
        const int cy = 26 + 122 * (i / 2);
        const juce::Rectangle<int> cardBounds (cx, cy, 476, 114);

        auto& o = oscs[(size_t) i];
        o.card = addCard (cardBounds, "Osc " + juce::String (n), col::lavender);
        o.wave = bank.combo (p + "wave", cx + 80, cy + 17, 98, {}, true, 24);
        // Must run once per oscillator and before the sub's view, because addWave matches views to
        // cards by their count.
        addWave (state, p + "wave", p + "pw", p + "level", { cx + 16, cy + 50, 162, 54 });
        bank.knob (p + "level", "Level", cx + 188, cy + 14, 54);
        o.semi = bank.knob (p + "semi", "Semi", cx + 244, cy + 14, 54);
        o.fine = bank.knob (p + "cents", "Fine", cx + 300, cy + 14, 54);
        o.pw = bank.knob (p + "pw", "Pulse W", cx + 356, cy + 14, 54);
        o.pan = bank.knob (p + "pan", "Pan", cx + 412, cy + 14, 54);
        addCardMenu (state, cardBounds, "osc", p, siblingsOf ("o", "Osc", 8));

        levels[(size_t) i] = state.getRawParameterValue (p + "level");
        waves[(size_t) i] = state.getRawParameterValue (p + "wave");
    }

    const juce::Rectangle<int> subCard (16, 514, 476, 110);
    addCard (subCard, "Sub", col::lavender);
    bank.combo ("sub_wave", 96, 531, 98, {}, true, 24);
    // The ninth view, so addWave adds it to the list without tying it to an oscillator card.
    addWave (state, "sub_wave", {}, "sub_level", { 32, 564, 162, 52 });
    bank.knob ("sub_level", "Level", 206, 526, 66);
    bank.knob ("sub_oct", "Oct down", 276, 526, 66);
    bank.knob ("sub_direct", "Clean Sub", 346, 526, 66);
    bank.knob ("sub_pan", "Pan", 416, 526, 66);
    addCardMenu (state, subCard, "sub", "sub_", {});

    addCard ({ 504, 514, 476, 110 }, "Global", col::teal);
    bank.toggle ("bass_mono", "Bass mono", 520, 588, 106);
    // Spaced by their captions, not evenly: "MONO BELOW" is wider than its
    // knob, and the short "DRIFT" and "MASTER" give it the room.
    bank.knob ("bass_mono_freq", "Mono Below", 628, 526, 54);
    bank.knob ("spread", "Spread", 693, 526, 54);
    bank.knob ("drift", "Drift", 749, 526, 54);
    bank.knob ("master", "Master", 805, 526, 54);
    bank.knob ("bend", juce::String::fromUTF8 ("Bend \xc2\xb1st"), 861, 526, 54);
    bank.knob ("vel_amount", "Velocity", 920, 526, 54);

    for (int j = 0; j < kMatrixSlots; ++j)
    {
        const juce::String x = "x" + juce::String (j + 1) + "_";
        slots[(size_t) j] = { state.getRawParameterValue (x + "src"), state.getRawParameterValue (x + "dst"),
                              state.getRawParameterValue (x + "amt") };
    }

    // Applies the fades before the first timer tick. Each card's shown is still -1, which matches
    // no real state, so none is skipped.
    timerCallback();
    startTimer (kTickMs);
}

OscPage::~OscPage() = default;

WaveView* OscPage::addWave (juce::AudioProcessorValueTreeState& state, const juce::String& waveId,
                            const juce::String& pwId, const juce::String& levelId, juce::Rectangle<int> bounds)
{
    auto view = std::make_unique<WaveView> (state, waveId, pwId, levelId);
    view->setBounds (bounds);
    addAndMakeVisible (*view);
    // The pointer stays valid after the move, since views takes over the same object and keeps it
    // alive.
    auto* raw = view.get();
    views.push_back (std::move (view));
    // The oscillator cards come first, one view each, in order.
    if (views.size() <= oscs.size())
        oscs[views.size() - 1].view = raw;
    return raw;
}

bool OscPage::fedByMatrix (int n) const
{
    // A negative amount counts as feeding too; only zero, an unset source or another destination
    // rules a slot out.
    for (const auto& s : slots)
        if ((int) read (s.src) != 0 && (int) read (s.dst) == n + kLevelDestinationOffset && read (s.amt) != 0.0f)
            return true;
    return false;
}

void OscPage::timerCallback()
{
    for (int i = 0; i < 8; ++i)
    {
        auto& o = oscs[(size_t) i];
        const bool silent = read (levels[(size_t) i]) <= 0.0f && ! fedByMatrix (i + 1);
        const bool square = (int) read (waves[(size_t) i]) == 2;
        // Both flags are packed into 0 to 3, so a change in either is noticed: a silent square
        // gives 3, an audible one 2.
        const int state = (silent ? 1 : 0) + (square ? 2 : 0);
        if (state == o.shown)
            continue;
        o.shown = state;

        auto& card = cards[(size_t) o.card];
        if (card.dimmed != silent)
        {
            card.dimmed = silent;
            // The card is painted by the page, not by a component of its own, so its area must be
            // repainted here.
            repaint (card.bounds.getIntersection (getLocalBounds()));
        }

        // Level stays bright so a silent oscillator can be turned up.
        const float alpha = silent ? ControlBank::kDimAlpha : 1.0f;
        o.wave->setAlpha (alpha);
        o.view->setAlpha (alpha);
        for (auto* knob : { o.semi, o.fine, o.pan })
            bank.dimKnob (knob, silent);
        // Depends on both flags: a switch from square to another wave dims this knob even while
        // the oscillator stays audible.
        bank.dimKnob (o.pw, ! square || silent);
    }
}
