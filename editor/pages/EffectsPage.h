#pragma once

#include "CompGraph.h"
#include "EqGraph.h"
#include "editor/look/ControlBank.h"
#include "editor/look/Page.h"

#include <atomic>

class EditorLink;

// The "Effects" page: chorus, phaser, the FX low cut, delay, reverb, the
// three-band EQ with its response graph and the compressor with its curve and
// gain-reduction meter. Its timer fades the controls of effects that are off
// or that do not apply, touching them only when a watched switch changed.
class EffectsPage : public Page,
                    public juce::Timer
{
public:
    explicit EffectsPage (EditorLink& processor);
    ~EffectsPage() override;

    void timerCallback() override;

    ControlBank bank;
    ReductionMeter meter;
    EqGraph eqGraph;
    CompGraph compGraph;

    juce::Slider* chorusKnobs[2] {};
    juce::Slider* phaserKnobs[5] {};
    juce::ToggleButton* chorusModes[2] {};
    juce::Slider* delayKnobs[6] {};
    juce::Slider* compKnobs[6] {};
    juce::Slider* reverbKnobs[7] {};
    juce::Slider* eqKnobs[8] {};
    juce::ComboBox* phaserBoxes[2] {}; // stages, sync
    juce::ComboBox* delayBoxes[2] {};  // mode, division
    juce::ComboBox* reverbType = nullptr;
    juce::ToggleButton* delaySync = nullptr;
    juce::Slider* phaserRate = nullptr;
    juce::Slider* delayTime = nullptr;
    juce::Slider* reverbWarp = nullptr;
    juce::Slider* lowCut = nullptr;

    int effectState = -1; // the switch bits the timer last applied

    static constexpr int kWidth = 1000, kHeight = 624;

private:
    // The raw values of the switches the timer reads, looked up once.
    std::atomic<float>* chorusOn;
    std::atomic<float>* phaserOn;
    std::atomic<float>* delayOn;
    std::atomic<float>* reverbOn;
    std::atomic<float>* eqOn;
    std::atomic<float>* compOn;
    std::atomic<float>* phaserSync;
    std::atomic<float>* delaySyncValue;
    std::atomic<float>* reverbTypeValue;
};
