#pragma once

#include "editor/look/GraphView.h"

#include <atomic>

// What the three-band EQ (low shelf, mid bell, high shelf, with a dry/wet
// mix) does to each frequency from 20 Hz to 20 kHz on a +/-18 dB scale, with
// one dot per band: drag it (across = frequency, up/down = gain), scroll the
// mid dot for its Q, double-click a dot for 0 dB. Every edit is a host
// gesture.
class EqGraph : public GraphView,
                public juce::SettableTooltipClient
{
public:
    explicit EqGraph (juce::AudioProcessorValueTreeState& state);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    double stateHash() override;

    struct Band
    {
        const char* freq;
        const char* gain;
    };
    static const Band kBands[3];

    // The band settings a response is drawn from.
    struct Settings
    {
        float loFreq = 100.0f, loGain = 0.0f, midFreq = 1000.0f, midGain = 0.0f, midQ = 0.7f,
              hiFreq = 6000.0f, hiGain = 0.0f, mix = 1.0f;
    };
    Settings settings() const;

    // The level in dB at frequency f of the analogue low shelf, bell and high
    // shelf together, mixed with the dry signal.
    static double responseDb (const Settings&, double f);

    // Plot geometry for the current size: 20 Hz .. 20 kHz across, +18 dB at
    // the top, -18 dB at the bottom.
    float plotWidth() const;
    float plotHeight() const;
    float xOf (float hz) const;
    float yOf (float dB) const;

    juce::Point<float> dotAt (int band) const;
    // The band whose dot is nearest within 10 px (the lower band on a tie), or -1.
    int pick (juce::Point<float> position) const;
    static int pick (const juce::Point<float> (&dots)[3], juce::Point<float> position);

    int getActiveBand() const noexcept { return activeBand; }

    static constexpr float kPickRadius = 10.0f;

private:
    // The parameters the graph reads on every tick and writes, looked up once.
    enum Id
    {
        on,
        loFreq,
        loGain,
        midFreq,
        midGain,
        midQ,
        hiFreq,
        hiGain,
        mix,
        numIds
    };
    static const char* const kIds[numIds];
    static constexpr Id kBandIds[3][2] = { { loFreq, loGain }, { midFreq, midGain }, { hiFreq, hiGain } };

    float raw (Id id) const { return values[id]->load(); }
    void setValue (Id id, float value);

    std::atomic<float>* values[numIds] {};
    juce::RangedAudioParameter* params[numIds] {};

    int activeBand = -1;
    // Whether this mouse-down opened the drag's gestures, which its
    // mouse-up then closes.
    bool dragOpen = false;
    juce::Point<float> dragLast;
    float dragLogFreq = 0.0f;
    float dragGain = 0.0f;
};
