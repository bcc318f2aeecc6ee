#pragma once

#include "editor/look/ControlBank.h"
#include "editor/look/Page.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class WaveView;

// The Oscillators page: eight oscillator cards with waveform previews, the
// sub and the global voice settings. The card of an oscillator that cannot be
// heard (level 0 and no matrix slot feeding its level) fades, and Pulse W
// fades unless the wave is a square that can be heard.
class OscPage : public Page,
                private juce::Timer
{
public:
    struct OscCard
    {
        int card = -1;
        juce::ComboBox* wave = nullptr;
        WaveView* view = nullptr;
        juce::Slider* semi = nullptr;
        juce::Slider* fine = nullptr;
        juce::Slider* pw = nullptr;
        juce::Slider* pan = nullptr;
        int shown = -1; // the state the timer applied last
    };

    explicit OscPage (juce::AudioProcessorValueTreeState& state);
    ~OscPage() override;

    // Public so a test can tick the page by hand.
    void timerCallback() override;

    static constexpr int kTickMs = 100;
    static constexpr int kMatrixSlots = 16;

    std::array<OscCard, 8> oscs;
    ControlBank bank;
    std::vector<std::unique_ptr<juce::Component>> views;

private:
    WaveView* addWave (juce::AudioProcessorValueTreeState& state, const juce::String& waveId,
                       const juce::String& pwId, const juce::String& levelId, juce::Rectangle<int> bounds);

    // Whether some matrix slot feeds oscillator n's level (n from 1).
    bool fedByMatrix (int n) const;

    // The raw values the timer watches, looked up once.
    struct Slot
    {
        std::atomic<float>* src = nullptr;
        std::atomic<float>* dst = nullptr;
        std::atomic<float>* amt = nullptr;
    };
    std::array<Slot, kMatrixSlots> slots;
    std::array<std::atomic<float>*, 8> levels {};
    std::array<std::atomic<float>*, 8> waves {};
};
