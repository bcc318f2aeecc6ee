#pragma once

#include "editor/look/GraphView.h"
#include "engine/filters/FilterResponse.h"

#include <atomic>
#include <vector>

// The live response of the selected filter over 20 Hz to 20 kHz, from +24 dB
// at the top to -36 dB at the bottom, in the filter page's header band. The
// analog models are drawn from the engine's own coefficients. It only reads
// parameters.
class FilterView : public GraphView
{
public:
    explicit FilterView (juce::AudioProcessorValueTreeState& state);

    double stateHash() override;
    void paint (juce::Graphics&) override;

    // The filter settings now, from the parameters and the processor's rate.
    vorn::FilterCurveSettings currentSettings() const;

    // The curve's points in a view of `width` x `height`: one per pixel
    // column of the plot, both ends included. A plot with no width has no
    // curve, and so no points.
    static std::vector<juce::Point<float>> curvePoints (const vorn::FilterCurveSettings& settings, int width,
                                                        int height);

    static constexpr double kTopDb = 24.0, kBottomDb = -36.0;

private:
    // Looked up once: the hash runs every tick.
    std::atomic<float>* type = nullptr;
    std::atomic<float>* cutoff = nullptr;
    std::atomic<float>* resonance = nullptr;
    std::atomic<float>* mode = nullptr;
    std::atomic<float>* bandPass = nullptr;
    std::atomic<float>* drive = nullptr;
    std::atomic<float>* slope = nullptr;
    std::atomic<float>* bassComp = nullptr;
};
