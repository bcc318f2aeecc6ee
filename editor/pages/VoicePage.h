#pragma once

#include "PumpGraph.h"
#include "TuningReadout.h"
#include "editor/look/ControlBank.h"
#include "editor/look/Page.h"

#include <atomic>

class EditorLink;

// The "Voice" page: how notes are played (voice mode, glide and slide,
// unison), the Duck & Pump stage with its live graph, the key that played
// notes snap to, and the kick and sub tuning readout. Its timer fades the
// controls that do not apply to the voice mode, the sequencer and the pump's
// settings, touching them only when one of those changed.
class VoicePage : public Page,
                  public juce::Timer
{
public:
    explicit VoicePage (EditorLink& processor);
    ~VoicePage() override;

    void timerCallback() override;

    ControlBank bank;
    PumpGraph pumpGraph;
    TuningReadout tuning;

    juce::Slider* glideKnob = nullptr;
    juce::Slider* slideKnob = nullptr;
    juce::ToggleButton* slideOnlyToggle = nullptr;
    juce::ToggleButton* bassOnlyToggle = nullptr;
    juce::ComboBox* rateBox = nullptr;
    juce::Slider* amountKnob = nullptr;
    juce::Slider* attackKnob = nullptr;
    juce::Slider* scAttackKnob = nullptr;
    juce::Slider* releaseKnob = nullptr;
    juce::Slider* scReleaseKnob = nullptr;
    juce::Slider* thresholdKnob = nullptr;
    juce::Slider* curveKnob = nullptr;
    juce::Slider* belowKnob = nullptr;

    int pumpState = -1, voiceState = -1; // what the timer last applied

    static constexpr int kWidth = 1000, kHeight = 624;

private:
    // The switches the timer watches, looked up once.
    std::atomic<float>* seqOn;
    std::atomic<float>* voiceMode;
    std::atomic<float>* glideSlide;
    std::atomic<float>* pumpOn;
    std::atomic<float>* pumpBass;
    std::atomic<float>* pumpSrc;
};
