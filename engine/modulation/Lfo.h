#pragma once

// The voice's four LFOs (matrix sources 1..4).
//
// Use:
//   - once per render call: LfoSettings::set() from the patch and the tempo
//     (rate or tempo-synced rate, depth, fade length, shape, unipolar);
//   - note events: LfoState::start() at a new note, retrigger() on a legato or
//     mono restart (only "Key" LFOs restart; "Free" ones run on). Both draw
//     from the voice's random generator in a fixed order;
//   - per sample, only while a matrix slot uses the LFO: step() with the
//     first-pass sums of its rate (destination 25..28) and depth (29..32)
//     destinations; returns the source value depth x shape x fade.
//
// The phase is kept in double precision: at the slowest synced rates (16 bars
// at 20 BPM, a 192 s cycle) a single-precision phase step falls below the
// resolution of the phase near 1, which would run the LFO fast at 96 kHz and
// stop it altogether at 192 kHz.

#include "engine/dsp/DspCommon.h"
#include "engine/modulation/ControlLanes.h"
#include "engine/modulation/ModSources.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorn {

// LFO shapes, indices into vornparams::shapeNames; larger choices act as the last.
constexpr int kLfoSine = 0;
constexpr int kLfoTriangle = 1;
constexpr int kLfoSawUp = 2;
constexpr int kLfoSawDown = 3;
constexpr int kLfoSquare = 4;
constexpr int kLfoSampleHold = 5;
constexpr int kLfoSmoothRandom = 6;

// Start modes, indices into vornparams::startNames.
constexpr int kLfoKey = 0;  // restarts at the start phase on every note
constexpr int kLfoFree = 1; // random phase at a new note, runs on through retriggers

inline int lfoShape (int choice) noexcept { return std::clamp (choice, kLfoSine, kLfoSmoothRandom); }

// Rate in Hz: the tempo-synced rate when a sync choice is set (choices above
// the last act as the last), else the rate parameter.
inline double lfoRate (const LfoParams& p, float secondsPerBeat) noexcept
{
    if (p.sync > 0)
        return 1.0 / (double (syncBeats (p.sync)) * double (secondsPerBeat));
    return double (p.rate);
}

// What the LFO needs from the patch, computed once per render call.
struct LfoSettings
{
    int shape = kLfoSine;
    double increment = 0.0; // phase step per sample before rate modulation
    float depth = 1.0f;
    float fadeSamples = 0.0f; // fade-in length in samples; 0 gives full depth at once
    bool unipolar = false;

    void set (const LfoParams& p, float secondsPerBeat, float sampleRate) noexcept
    {
        shape = lfoShape (p.shape);
        increment = lfoRate (p, secondsPerBeat) / double (sampleRate);
        depth = p.depth;
        fadeSamples = p.fade > 0.0f ? p.fade * sampleRate : 0.0f;
        unipolar = p.uni != 0;
    }
};

struct LfoState
{
    double phase = 0.0;    // 0..1
    float randFrom = 0.0f; // the pair Smooth Random glides between
    float randTo = 0.0f;
    float held = 0.0f;      // the Sample & Hold value
    float fadeCount = 0.0f; // samples since the fade-in began (stops counting at 2^24, long after any fade ends)

    // The raw shape at phase p, -1..1, on any lane type (one float, or
    // voices side by side in F4 or F8, one lane each).
    template <typename V>
    static VORN_LANE_INLINE V shapeOf (int shape, V p, V heldValue, V from, V to) noexcept
    {
        const V one = splat<V> (1.0f);
        switch (shape)
        {
            case kLfoSine:
            {
                alignas (32) float y[LaneTraits<V>::kLanes];
                storeLanes (y, p);
                for (float& x : y)
                    x = std::sin (2.0f * kPi * x);
                return loadLanes<V> (y);
            }
            case kLfoTriangle:
                return select (p < splat<V> (0.25f), splat<V> (4.0f) * p,
                               select (p < splat<V> (0.75f), splat<V> (2.0f) - splat<V> (4.0f) * p,
                                       splat<V> (4.0f) * p - splat<V> (4.0f)));
            case kLfoSawUp: return splat<V> (2.0f) * p - one;
            case kLfoSawDown: return one - splat<V> (2.0f) * p;
            case kLfoSquare: return select (p < splat<V> (0.5f), one, splat<V> (-1.0f));
            case kLfoSampleHold: return heldValue;
            default: return from + (to - from) * (splat<V> (3.0f) - splat<V> (2.0f) * p) * p * p;
        }
    }

    float shapeValue (int shape) const noexcept { return shapeOf (shape, float (phase), held, randFrom, randTo); }

    // New note: phase from the start mode (one draw for "Free"), then a fresh
    // random pair (two draws), the held value and the fade restart.
    void start (const LfoParams& p, std::uint32_t& rng) noexcept
    {
        phase = p.start != kLfoKey ? double (0.5f * voiceRandom (rng) + 0.5f) : double (p.phase);
        randFrom = voiceRandom (rng);
        randTo = voiceRandom (rng);
        held = randTo;
        fadeCount = 0.0f;
    }

    // Legato or mono restart: a "Key" LFO restarts (two draws); Smooth Random
    // glides on from the value it was giving so its output does not jump.
    void retrigger (const LfoParams& p, std::uint32_t& rng) noexcept
    {
        if (p.start != kLfoKey)
            return;
        const float heard = shapeValue (kLfoSmoothRandom);
        phase = double (p.phase);
        randFrom = voiceRandom (rng);
        randTo = voiceRandom (rng);
        held = randTo;
        fadeCount = 0.0f;
        if (lfoShape (p.shape) == kLfoSmoothRandom)
            randFrom = heard;
    }

    // One sample on any lane type: phase, the random pair, the held value
    // and the fade count of each lane move; rateMod and depthMod are the
    // first-pass sums of the LFO's rate and depth destinations. A lane whose
    // phase wraps takes its next random value from draw (lane), if it is
    // live; lanes that are not live keep their generators untouched.
    template <typename V, typename Draw>
    static VORN_LANE_INLINE V stepLanes (DoubleLanes<V>& phaseLanes, V& fromLanes, V& toLanes, V& heldLanes, V& fadeLanes,
                                         const LfoSettings& s, V rateMod, V depthMod, LaneMask<V> live,
                                         Draw&& draw) noexcept
    {
        advanceLanes<V> (phaseLanes, fromLanes, toLanes, heldLanes, fadeLanes, s, incrementLanes<V> (s, rateMod), live,
                         draw);
        const V d = clampLanes (splat<V> (s.depth) + depthMod, 0.0f, 1.0f);
        V f = splat<V> (1.0f);
        if (s.fadeSamples > 0.0f)
            f = minOf (splat<V> (1.0f), fadeLanes / splat<V> (s.fadeSamples));
        // At depth 0 (a patch that opens the LFO by the mod wheel, wheel
        // down) the output is 0 whatever the shape: the shape is not worked
        // out. (Every shape is finite at a finite phase; a NaN phase goes
        // the long way and gives NaN, as it would.) Only the zero's sign
        // differs, which no sum of the matrix keeps.
        const V phase = toFloat (phaseLanes);
        if (! anyLane (laneOr (d != splat<V> (0.0f), phase != phase)))
            return splat<V> (0.0f);
        V x = shapeOf (s.shape, phase, heldLanes, fromLanes, toLanes);
        if (s.unipolar)
            x = splat<V> (0.5f) * x + splat<V> (0.5f);
        return d * x * f;
    }

    // The phase step of each lane at rate modulation rateMod.
    template <typename V>
    static VORN_LANE_INLINE DoubleLanes<V> incrementLanes (const LfoSettings& s, V rateMod) noexcept
    {
        auto inc = splat<DoubleLanes<V>> (s.increment);
        if (anyLane (rateMod != splat<V> (0.0f)))
            inc = inc * toDouble (exactExp2 (splat<V> (4.0f) * rateMod)); // 2^0 is exactly 1
        return inc;
    }

    // One sample's move of everything but the output: the phase by inc (a
    // wrap draws the next random value of a live lane), the fade count.
    template <typename V, typename Draw>
    static VORN_LANE_INLINE void advanceLanes (DoubleLanes<V>& phaseLanes, V& fromLanes, V& toLanes, V& heldLanes,
                                               V& fadeLanes, const LfoSettings& s, DoubleLanes<V> inc,
                                               LaneMask<V> live, Draw&& draw) noexcept
    {
        phaseLanes = phaseLanes + inc;
        if (anyOutsideUnit (phaseLanes))
        {
            for (int k = 0; k < LaneTraits<V>::kLanes; ++k)
            {
                double ph = getLane (phaseLanes, k);
                if (! (ph >= 1.0 || ph < 0.0))
                    continue;
                ph -= std::floor (ph);
                setLane (phaseLanes, k, ph);
                if (! laneOn (live, k))
                    continue;
                const float next = draw (k);
                setLane (fromLanes, k, getLane (toLanes, k));
                setLane (toLanes, k, next);
                setLane (heldLanes, k, next);
            }
        }
        if (s.fadeSamples > 0.0f)
            fadeLanes = fadeLanes + splat<V> (1.0f);
    }

    float step (const LfoSettings& s, float rateMod, float depthMod, std::uint32_t& rng) noexcept
    {
        return stepLanes<float> (phase, randFrom, randTo, held, fadeCount, s, rateMod, depthMod, true,
                                 [&rng] (int) { return voiceRandom (rng); });
    }
};

inline void startLfos (LfoState (&lfo)[kNumLfos], const Params& p, std::uint32_t& rng) noexcept
{
    for (int j = 0; j < kNumLfos; ++j)
        lfo[j].start (p.lfo[j], rng);
}

inline void retriggerLfos (LfoState (&lfo)[kNumLfos], const Params& p, std::uint32_t& rng) noexcept
{
    for (int j = 0; j < kNumLfos; ++j)
        lfo[j].retrigger (p.lfo[j], rng);
}

} // namespace vorn
