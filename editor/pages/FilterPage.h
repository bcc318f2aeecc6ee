#pragma once

#include "FilterView.h"

#include "editor/look/ControlBank.h"
#include "editor/look/Page.h"

#include <atomic>

// The Ladder 24 type's own options, on a panel that opens over the filter
// page's envelopes.
class LadderPanel : public Page
{
public:
    explicit LadderPanel (juce::AudioProcessorValueTreeState& state);

    static constexpr int kWidth = 968, kHeight = 166;

    ControlBank bank;
};

// The "Filter + Env" page: the voice filter with its response curve, the
// Ladder 24 options, the four envelopes, accent and slide, and the
// distortion. A timer keeps the controls that depend on other parameters in
// step: the type's own controls and description, the slide (it works only in
// the mono modes or with the sequencer), the SEQ badge and the distortion's
// knobs.
class FilterPage : public Page,
                   private juce::Timer
{
public:
    explicit FilterPage (juce::AudioProcessorValueTreeState& state);
    ~FilterPage() override;

    // Public so a test can tick the page by hand.
    void timerCallback() override;

    static constexpr int kTickMs = 100;

    ControlBank bank;
    FilterView view;
    juce::Label description;
    juce::Slider* modeKnob = nullptr;
    juce::ToggleButton* bpToggle = nullptr;
    juce::TextButton ladderButton { "Ladder" };
    LadderPanel ladderPanel;
    juce::Slider* slideKnob = nullptr;
    juce::Slider* driveKnob = nullptr;
    juce::Slider* toneKnob = nullptr;
    juce::Slider* mixKnob = nullptr;
    juce::Label* seqBadge = nullptr;

private:
    int shownType = -1, shownSlide = -1, shownDistortion = -1;

    // The raw values the timer watches, looked up once.
    std::atomic<float>* voiceMode = nullptr;
    std::atomic<float>* seqOn = nullptr;
    std::atomic<float>* distOn = nullptr;
    std::atomic<float>* filterType = nullptr;
};
