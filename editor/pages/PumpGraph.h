#pragma once

#include "processor/core/PublishedValues.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <vector>

class EditorLink;

// The Duck & Pump stage, live. Left: how far it turns the sound down, against
// the kick's level when it follows the side chain, or over one cycle when it
// ducks on the beat or on each kick hit, with a dot where it is now. Right:
// the last two seconds, the kick in the side chain as shaded bars and the
// stage's gain as a line. A status line says in words what it is doing.
class PumpGraph : public juce::Component,
                  public juce::SettableTooltipClient,
                  public juce::Timer
{
public:
    explicit PumpGraph (EditorLink& processor);
    ~PumpGraph() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // One tick at the millisecond counter `now`; true when the drawing would
    // change (new columns arrived or the hash moved).
    bool tickAt (juce::uint32 now);


    static constexpr int kColumns = vorn::PumpScope::kColumns;
    static constexpr int kCurvePoints = 65;

    // The plot geometry for the current size.
    struct Geometry
    {
        float top = 22.0f, height = 0.0f, bottom = 22.0f; // the plot band
        float square = 0.0f;                              // left panel's side, at x 6
        float rightX = 0.0f, rightWidth = 0.0f;           // right panel
        float gainY (float dB) const;                     // 0 dB top, -30 dB and below bottom
        float gainYOf (float linearGain) const;           // 0.0001 or less counts as -100 dB
    };
    Geometry geometry() const;

    // The left plot's 65 points and the dot, for the parameters now.
    std::vector<juce::Point<float>> curvePoints() const;
    juce::Point<float> dotPoint() const;

    // How far the side-chain mode ducks (0..1 before the depth) for a kick
    // level in dB against the threshold, bent by the curve.
    static float sidechainShape (float levelDb, float thresholdDb, float curve);

    struct Status
    {
        juce::String text;
        juce::Colour colour;
    };
    Status statusAt (juce::uint32 now) const;

    float heldSideLevel() const noexcept { return sideLevel; }
    float scopeGainAt (int slot) const noexcept { return scopeGain[slot]; }
    float scopeSideAt (int slot) const noexcept { return scopeSide[slot]; }
    int copiedIndex() const noexcept { return scopeIndex; }

    static constexpr float kHitLevel = 0.003f;
    static constexpr juce::uint32 kRecentMs = 2500;

private:
    bool recent (juce::uint32 since, juce::uint32 now) const noexcept;
    bool on() const noexcept { return pumpOn->load() > 0.5f; }
    int source() const noexcept { return (int) pumpSrc->load(); }

    EditorLink& processor;
    const vorn::PublishedValues& published;
    // The parameters the tick and the paint read, looked up once.
    std::atomic<float>* pumpOn;
    std::atomic<float>* pumpSrc;
    std::atomic<float>* pumpDepth;
    std::atomic<float>* pumpCurve;
    std::atomic<float>* pumpThresh;
    std::atomic<float>* pumpRelease;

    float scopeGain[kColumns];
    float scopeSide[kColumns];
    int scopeIndex = 0;
    juce::uint32 lastHitMs = 0, lastOverMs = 0;
    float sideLevel = 0.0f;
    double lastHash = -1.0;
};
