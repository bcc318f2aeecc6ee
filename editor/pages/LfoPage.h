#pragma once

#include "editor/look/ControlBank.h"
#include "editor/look/Page.h"

#include <array>
#include <atomic>
#include <memory>

class EditorLink;

// The four LFOs as four cards. While an LFO is tempo-synced its Rate knob is
// disabled, faded and shows the sync division instead of a frequency.
class LfoPage : public Page,
                public juce::Timer
{
public:
    explicit LfoPage (juce::AudioProcessorValueTreeState& state);
    ~LfoPage() override;

    struct RateRow
    {
        juce::Slider* rate = nullptr;
        std::atomic<float>* sync = nullptr; // the raw value of l<n>_sync, cached once
        int lastSync = -1;
    };

    void timerCallback() override;

    static constexpr int kTimerMs = 100;
    static const char* const kNoteText;

    ControlBank bank;
    std::array<RateRow, 4> rateRows;
};

std::unique_ptr<juce::Component> makeLfoPage (EditorLink&);
