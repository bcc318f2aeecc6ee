#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class EditorLink;

// Compares the pitch the kick settles on (measured from the side chain by the
// processor's tuner) with the sub of the voice that sounds, folding octaves,
// and says whether they are in tune. Each side holds its last reading, so the
// verdict stays on screen between notes and kicks.
class TuningReadout : public juce::Component,
                      public juce::SettableTooltipClient,
                      public juce::Timer
{
public:
    explicit TuningReadout (EditorLink& processor);
    ~TuningReadout() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // Takes new readings; true when the drawing would change (a new kick
    // pitch, or a sub that moved by more than 0.04 Hz).
    bool takeReadings();

    float heldKick() const noexcept { return lastKick; }
    float heldSub() const noexcept { return lastSub; }

    // The comparison of a kick and a sub pitch (Hz; 0 = no reading).
    struct Verdict
    {
        bool valid = false;  // both readings present
        float cents = 0.0f;  // sub against kick, octaves folded into [-600, 600)
        bool inTune = false; // within 30 cents
        int rounded = 0;     // cents rounded half to even, as shown
    };
    static Verdict compare (float kickHz, float subHz);

    // Cents folded by whole octaves into [-600, 600).
    static double foldCents (double cents);

    // The middle value ("+12 c", "0 c", "--") and the status line under it.
    static juce::String middleText (float kickHz, float subHz);
    static juce::String statusText (float kickHz, float subHz);
    // A cell's note name ("A0") and detail line ("55.0 Hz  +0 c"); "--" and
    // an empty detail without a reading.
    static juce::String cellNote (float hz);
    static juce::String cellDetail (float hz);

    static constexpr float kInTuneCents = 30.0f;
    static constexpr float kSubDriftHz = 0.04f;

private:
    void cell (juce::Graphics&, juce::Rectangle<float> area, const juce::String& label, float hz,
               juce::Colour colour);

    EditorLink* processor;
    float lastKick = 0.0f, lastSub = 0.0f;
};
