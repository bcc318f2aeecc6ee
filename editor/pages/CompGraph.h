#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

class EditorLink;

// A vertical bar of how far the compressor turns the sound down now, fed by
// the compressor graph's timer.
class ReductionMeter : public juce::Component,
                       public juce::SettableTooltipClient
{
public:
    ReductionMeter() = default;
    void paint (juce::Graphics&) override;

    float reduction = 0.0f; // dB, 0 = none
};

// The compressor's static curve in a square (level in across, level out up,
// 48 dB each way) with the threshold dashed, the soft knee and the ratio, a
// dot for the level coming in now, and beside it a strip of how far it has
// turned the sound down over the last four seconds. Its timer also feeds the
// page's gain-reduction meter, hidden or not.
class CompGraph : public juce::Component,
                  public juce::SettableTooltipClient,
                  public juce::Timer
{
public:
    CompGraph (EditorLink& processor, ReductionMeter* meter);
    ~CompGraph() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // One tick; true when the graph would repaint (anything to show moved).
    bool tick();

    // The compressor's static curve: the output level in dB for an input
    // level in dB at the given settings.
    static float outputDb (float inDb, float threshold, float ratio, float makeup, float mix);
    float outputDb (float inDb) const;

    // Plot geometry for the current size.
    float squareSide() const;
    float xOf (float inDb) const;  // -48 .. 0 dB across the square
    float yOf (float outDb) const; // -48 .. 0 dB up the square

    static constexpr int kHistory = 120;                                                       // ticks, about four seconds
    float historyAt (int age) const noexcept { return grHistory[(grIndex + age) % kHistory]; } // 0 oldest
    float heldReduction() const noexcept { return grHold; }
    float heldInputDb() const noexcept { return inHoldDb; }

private:
    bool on() const noexcept { return compOn->load() > 0.5f; }

    EditorLink& processor;
    ReductionMeter* meter;
    // The parameters the tick and the paint read, looked up once.
    std::atomic<float>* compOn;
    std::atomic<float>* compThresh;
    std::atomic<float>* compRatio;
    std::atomic<float>* compMakeup;
    std::atomic<float>* compMix;

    float grHistory[kHistory] {};
    int grIndex = 0;
    float grHold = 0.0f;
    float grShown = 0.0f;
    float inHoldDb = -100.0f;
    double lastHash = -1.0;
};
