#include "engine/voice/Voice.h"

#include "engine/dsp/Lanes.h"
#include "engine/modulation/VoiceModulation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace vorn {

namespace {

constexpr float kSilent = 0.0001f;    // oscillator and sub levels at or below this cost nothing
constexpr float kGlideSnap = 0.002f;  // a glide this close to its note lands on it
constexpr float kUnisonLaw = 1.4142f; // pan law of the unison copies
constexpr float kOutputScale = 0.25f; // headroom for eight voices
constexpr float kSubScale = 0.45f;
constexpr float kMaxAccentDb = 11.25f;
constexpr float kAccentSweepOctaves = 1.27f;
constexpr float kDriftCents = 4.0f;      // per-oscillator detune at full drift
constexpr float kDriftSemitones = 0.15f; // pitch wander at full drift
constexpr float kSubFloorHz = 30.0f;     // the sub never drops an octave below this
constexpr float kRootFloorHz = 29.99f;

inline float unit (float v) noexcept
{
    return v > 0.0f ? std::min (v, 1.0f) : 0.0f; // NaN counts as 0
}

inline float random01 (std::uint32_t& rng) noexcept
{
    return 0.5f * voiceRandom (rng) + 0.5f;
}

// One oscillator without unison: its value at the current phase, then the
// phase advances. Noise draws from the voice's generator.
template <int Wave>
inline float single (float& phase, float inc, float w, std::uint32_t& rng) noexcept
{
    const float dt = phaseStep (inc);
    float v;
    if constexpr (Wave == kWaveNoise)
        v = voiceRandom (rng);
    else
        v = waveAt<Wave> (phase, dt, w);
    phase = advancePhase (phase, dt);
    return v;
}

// The unison copies of one oscillator, each at its own detune and position,
// side by side in eight lanes. Lanes beyond the n copies in use keep their
// phase and add nothing. The copies are summed in order afterwards.
template <int Wave>
inline void copies (float* phase, int n, float inc, const float* ratio, const float* panL, const float* panR,
                    float w, std::uint32_t& rng, float& sumL, float& sumR) noexcept
{
    if constexpr (Wave == kWaveNoise)
    {
        for (int c = 0; c < n; ++c)
        {
            const float dt = phaseStep (inc * ratio[c]);
            const float v = voiceRandom (rng); // one draw per copy, in copy order
            phase[c] = advancePhase (phase[c], dt);
            sumL += v * panL[c];
            sumR += v * panR[c];
        }
    }
    else
    {
        const I8 used = { I4 { 0, 1, 2, 3 } < splat32 (n), I4 { 4, 5, 6, 7 } < splat32 (n) };
        const F8 dt = phaseStep (splat8 (inc) * load8 (ratio));
        const F8 p = load8 (phase);
        const F8 v = waveAt<Wave> (p, dt, splat8 (w));
        store8 (phase, select (used, advancePhase (p, dt), p));
        float outL[kMaxUnison], outR[kMaxUnison];
        store8 (outL, v * load8 (panL));
        store8 (outR, v * load8 (panR));
        for (int c = 0; c < n; ++c)
        {
            sumL += outL[c];
            sumR += outR[c];
        }
    }
}

inline int waveCode (int wave) noexcept
{
    return std::clamp (wave, kWaveSine, kWaveNoise);
}

inline float singleWave (int wave, float& phase, float inc, float w, std::uint32_t& rng) noexcept
{
    switch (wave)
    {
        case kWaveSine: return single<kWaveSine> (phase, inc, w, rng);
        case kWaveSaw: return single<kWaveSaw> (phase, inc, w, rng);
        case kWaveSquare: return single<kWaveSquare> (phase, inc, w, rng);
        case kWaveTriangle: return single<kWaveTriangle> (phase, inc, w, rng);
        default: return single<kWaveNoise> (phase, inc, w, rng);
    }
}

inline void unisonWave (int wave, float* phase, int n, float inc, const float* ratio, const float* panL,
                        const float* panR, float w, std::uint32_t& rng, float& sumL, float& sumR) noexcept
{
    switch (wave)
    {
        case kWaveSine: copies<kWaveSine> (phase, n, inc, ratio, panL, panR, w, rng, sumL, sumR); break;
        case kWaveSaw: copies<kWaveSaw> (phase, n, inc, ratio, panL, panR, w, rng, sumL, sumR); break;
        case kWaveSquare: copies<kWaveSquare> (phase, n, inc, ratio, panL, panR, w, rng, sumL, sumR); break;
        case kWaveTriangle: copies<kWaveTriangle> (phase, n, inc, ratio, panL, panR, w, rng, sumL, sumR); break;
        default: copies<kWaveNoise> (phase, n, inc, ratio, panL, panR, w, rng, sumL, sumR); break;
    }
}

// What one render call computes once from the patch and the note.
struct CallTables
{
    float tune[kNumOscs]; // per-oscillator ratio: semitones, cents and the note's drift detune
    int wave[kNumOscs];
    int copies = 1; // unison copies per oscillator, 1 without unison
    float uniRatio[kMaxUnison];
    float uniLeft[kMaxUnison];
    float uniRight[kMaxUnison];
    float uniScale = 1.0f;  // 1 / sqrt (copies)
    float subFactor = 1.0f; // sub frequency / voice frequency, before pitch modulation
    int subWave = kWaveSine;
    PanGains subPan;

    void set (const Params& p, int note, const float (&oscDrift)[kNumOscs]) noexcept
    {
        for (int o = 0; o < kNumOscs; ++o)
        {
            const OscParams& op = p.osc[o];
            const float cents = oscDrift[o] * p.drift * kDriftCents + op.cents;
            tune[o] = std::exp2 ((cents / 100.0f + float (op.semi)) / 12.0f);
            wave[o] = waveCode (op.wave);
        }

        // Unison: copies spread evenly from -detune (left) to +detune (right).
        const bool unison = p.uni_voices >= 2;
        copies = unison ? std::min (p.uni_voices, kMaxUnison) : 1;
        const float detune = std::max (0.0f, p.uni_detune);
        const float width = unit (p.uni_width);
        for (int c = copies; c < kMaxUnison; ++c)
            uniRatio[c] = uniLeft[c] = uniRight[c] = 0.0f; // unused lanes
        for (int c = 0; c < copies; ++c)
        {
            const float q = unison ? 2.0f * float (c) / float (copies - 1) - 1.0f : 0.0f;
            uniRatio[c] = std::exp2 (q * detune / 1200.0f);
            const float theta = (q * width * 0.5f + 0.5f) * kPi * 0.5f;
            uniLeft[c] = std::cos (theta) * kUnisonLaw;
            uniRight[c] = std::sin (theta) * kUnisonLaw;
        }
        uniScale = 1.0f / std::sqrt (float (copies));

        // Sub: optionally on the key's root at or below the note (an octave
        // up when that falls under 30 Hz), then down the chosen octaves as
        // long as it stays at or above 30 Hz.
        int offset = 0;
        if (p.sub_root != 0)
        {
            int r = (note - std::clamp (p.key_root, 0, 11)) % 12;
            if (r < 0)
                r += 12;
            offset = noteHz (float (note - r)) < kRootFloorHz ? 12 - r : -r;
        }
        const int octaves = std::min (p.sub_oct, 3);
        const float f = noteHz (float (note + offset));
        subFactor = 1.0f;
        if (octaves >= 1 && f / 2.0f >= kSubFloorHz)
        {
            subFactor = 0.5f;
            if (octaves >= 2 && f / 4.0f >= kSubFloorHz)
            {
                subFactor = 0.25f;
                if (octaves >= 3 && f / 8.0f >= kSubFloorHz)
                    subFactor = 0.125f;
            }
        }
        if (offset != 0)
            subFactor *= std::exp2 (float (offset) / 12.0f);
        subWave = waveCode (p.sub_wave);
        subPan = panGains (p.sub_pan);
    }
};

} // namespace

float Voice::accentGainFor (const Params& p) noexcept
{
    if (p.acc_amount < 0.0f)
        return 1.0f;
    return std::pow (10.0f, std::min (1.0f, p.acc_amount) * kMaxAccentDb / 20.0f);
}

void Voice::decideAccent (const Params& p) noexcept
{
    if (forcedAccent >= 0)
        accented = forcedAccent != 0 ? 1 : 0;
    else
        accented = std::lround (127.0f * velocity) >= std::clamp (p.acc_vel, 1, 127) ? 1 : 0;
}

void Voice::start (int note_, float velocity_, std::uint64_t stamp, const Params& p, float sampleRate) noexcept
{
    note = note_;
    velocity = velocity_;
    startStamp = stamp;
    active = 1;
    gate = 1;

    decideAccent (p);
    accentGain = fadeFromAccentGain = accented ? accentGainFor (p) : 1.0f;
    fadeFromVelocity = velocity;

    frequency = noteHz (float (note));
    glidePitch = float (note);
    glideCoef = 1.0f;

    for (int o = 0; o < kNumOscs; ++o)
        oscPhase[o][0] = startPhase (p.osc[o].wave);
    if (p.uni_voices >= 2)
        for (int o = 0; o < kNumOscs; ++o)
            for (int c = 1; c < kMaxUnison; ++c)
                oscPhase[o][c] = random01 (rng);
    subPhase = startPhase (p.sub_wave);

    setEnvelopeRates (env, p, accented != 0, sampleRate);
    startEnvelopes (env);
    ampLevel = fadeFromLevel = fadePos = 0.0f;

    // Clears the filter and drive states, latches the ladder's high-quality
    // factor and gives the path's latency, which the fade-in waits out.
    fadeDelay = filter.start (p);
    monoPath = 1;

    noteRandom = voiceRandom (rng);
    startLfos (lfo, p, rng);
    restartMsegs (mseg, p);

    std::fill (std::begin (src), std::end (src), 0.0f);
    src[kSrcVelocity] = velocity;
    src[kSrcKey] = keySource (note);
    src[kSrcRandom] = noteRandom;

    driftPitch = voiceRandom (rng);
    driftPitchTarget = voiceRandom (rng);
    driftCutoff = voiceRandom (rng);
    driftCutoffTarget = voiceRandom (rng);
    for (float& d : oscDrift)
        d = voiceRandom (rng);

    gridPhase = 0;
}

void Voice::retrigger (float velocity_, const Params& p, float sampleRate) noexcept
{
    if (fadePos < 1.0f)
        fadeFromVelocity += (velocity - fadeFromVelocity) * (0.5f - 0.5f * std::cos (kPi * fadePos));
    else
        fadeFromVelocity = velocity;
    velocity = velocity_;

    decideAccent (p);
    src[kSrcVelocity] = velocity;

    setEnvelopeRates (env, p, accented != 0, sampleRate);
    retriggerEnvelopes (env);

    // A 3 ms crossfade from the level heard to the restarted envelope.
    fadeFromLevel = ampLevel;
    fadePos = 0.0f;
    fadeDelay = 0;
    fadeFromAccentGain = accentGain;

    retriggerLfos (lfo, p, rng);
    restartMsegs (mseg, p);
}

void Voice::release() noexcept
{
    gate = 0;
    releaseEnvelopes (env);
}

void Voice::render (float* left, float* right, int count, const Params& p, float sampleRate,
                    const VoiceInputs& in) noexcept
{
    // In pieces the chunk record holds; the voice's grids run on across them.
    VoiceChunk chunk;
    int done = 0;
    do
    {
        const int n = std::min (count - done, kMaxVoiceChunk);
        VoiceInputs piece = in;
        if (done > 0)
        {
            piece.accentSweep = in.accentSweep != nullptr ? in.accentSweep + done : nullptr;
            piece.accentEnv = in.accentEnv != nullptr ? in.accentEnv + done : nullptr;
            piece.ampEnvMax = in.ampEnvMax != nullptr ? in.ampEnvMax + done : nullptr;
            piece.kick = in.kick != nullptr ? in.kick + done : nullptr;
        }
        renderSource (chunk, n, p, sampleRate, piece);
        filter.runChunk (chunk.filter, p, sampleRate);
        mixInto (chunk, left + done, right + done);
        done += n;
    }
    while (done < count && active != 0);
}

void Voice::mixInto (const VoiceChunk& chunk, float* left, float* right) noexcept
{
    const FilterChunk& f = chunk.filter;
    for (int i = 0; i < f.count; ++i)
    {
        left[i] += (chunk.direct[i] * chunk.subPan.left + f.left[i]) * chunk.gain[i];
        right[i] += (chunk.direct[i] * chunk.subPan.right + f.right[i]) * chunk.gain[i];
    }
}

void Voice::renderSource (VoiceChunk& chunk, int count, const Params& p, float sampleRate,
                          const VoiceInputs& in) noexcept
{
    count = std::min (count, kMaxVoiceChunk); // what the chunk record holds
    FilterChunk& fc = chunk.filter;
    fc.count = 0;
    fc.numUpdates = 0;
    fc.parts = false;
    fc.stereoFrom = 0;
    fc.filtered = false;

    const float sr = sampleRate;

    // Block set-up.
    const float accentDepth = accented && p.acc_amount >= 0.0f ? std::min (1.0f, p.acc_amount) * kAccentSweepOctaves : 0.0f;
    const float targetAccentGain = accented ? accentGainFor (p) : 1.0f;
    const float c2 = smoothingCoef (0.002f, sr);

    setEnvelopeRates (env, p, accented != 0, sr);
    setBlockSources (src, p, in.seqMod, in.seqStep);

    VoiceModulation mod;
    mod.set (p, sr);
    const float (&m)[kNumModDsts] = mod.sum();

    if (count <= 0)
    {
        std::copy (std::begin (m), std::end (m), std::begin (modDst));
        return;
    }

    CallTables t;
    t.set (p, note, oscDrift);
    chunk.subPan = t.subPan;
    const bool startsMono = monoPath != 0;

    // The ladder's sections run side by side after this pass (FilterBatch).
    // The other types gain nothing from that: their short chains hide
    // among this pass's own work, so the voice runs them here, sample by
    // sample. (The type follows the patch at each settings update: a call
    // that neither has nor gets the ladder keeps its type throughout.)
    const bool batched = filter.type == FilterType::ladder24 || filterTypeOf (p.f_type) == FilterType::ladder24;
    fc.filtered = ! batched;

    // The oscillators that can sound in this call: those whose level a
    // matrix slot moves, and the others above silence. (A destination no
    // slot reaches stays at 0.)
    bool modulated[kNumModDsts] = {};
    for (int k = 0; k < mod.matrix.numSlots; ++k)
        modulated[mod.matrix.slots[k].dst] = true;
    // Levels, widths and pitch factors that no slot moves are fixed for the
    // call: the same values the per-sample sums (0 for them) would give.
    int oscList[kNumOscs];
    bool oscLevelMod[kNumOscs], oscPitchMod[kNumOscs];
    float oscLevel[kNumOscs], oscWidth[kNumOscs];
    const bool widthMod = modulated[kDstPulseWidth];
    int numOscs = 0;
    for (int o = 0; o < kNumOscs; ++o)
    {
        const bool levelMod = modulated[kDstOscLevel1 + o];
        const float level = std::min (1.0f, p.osc[o].level + 0.0f);
        if (! levelMod && ! (level > kSilent))
            continue;
        oscLevelMod[numOscs] = levelMod;
        oscPitchMod[numOscs] = modulated[kDstOscPitch1 + o];
        oscLevel[numOscs] = level;
        oscWidth[numOscs] = std::clamp (p.osc[o].pw + 0.45f * 0.0f, 0.05f, 0.95f);
        oscList[numOscs++] = o;
    }

    const float subDirect = unit (p.sub_direct);
    const float subRest = 1.0f - subDirect;
    const float velAmount = unit (p.vel_amount);
    const float bendSemis = float (p.bend) * p.pitch_bend;
    const int driftPeriod = int (0.3f * sr);
    const float driftStep = 1.0f / (0.15f * sr);
    const float fadeStep = 1.0f / (0.003f * sr);
    const float invRate = 1.0f / sr;
    const float target = float (note);

    int i = 0;
    for (; i < count; ++i)
    {
        // Glide toward the note; the Slide source is on while it moves.
        if (glidePitch != target)
        {
            float x = glidePitch + (target - glidePitch) * glideCoef;
            if (x == glidePitch || std::abs (target - x) < kGlideSnap)
                x = target;
            glidePitch = x;
            frequency = noteHz (x);
        }
        src[kSrcSlide] = glidePitch != target ? 1.0f : 0.0f;

        // Per-sample sources from the engine.
        src[kSrcAccent] = accented && in.accentEnv != nullptr ? in.accentEnv[i] : 0.0f;
        src[kSrcKick] = in.kick != nullptr ? in.kick[i] : 0.0f;

        // First pass, LFOs and multi-stage envelopes.
        mod.stepModulators (lfo, mseg, src, gate != 0, rng);

        // Analog drift: two slow random walks toward targets redrawn every 0.3 s.
        if (++driftCounter >= driftPeriod)
        {
            driftCounter = 0;
            driftPitchTarget = voiceRandom (rng);
            driftCutoffTarget = voiceRandom (rng);
        }
        driftPitch += (driftPitchTarget - driftPitch) * driftStep;
        driftCutoff += (driftCutoffTarget - driftCutoff) * driftStep;

        // Envelopes; the voice ends with its amplitude envelope.
        if (! mod.stepEnvelopes (env, src))
        {
            active = 0;
            break;
        }

        // Velocity, crossfaded after a retrigger.
        const bool fading = fadePos < 1.0f;
        const float fadeW = fading ? 0.5f - 0.5f * std::cos (kPi * fadePos) : 1.0f;
        src[kSrcVelocity] = fading ? fadeFromVelocity + (velocity - fadeFromVelocity) * fadeW : velocity;

        // Second pass: the sums that drive this sample.
        mod.secondPass (src);

        // Pitch, amplitude and pulse-width modulation.
        const float pitchSemis = 24.0f * m[kDstPitch] + bendSemis + driftPitch * p.drift * kDriftSemitones;
        const float ampFactor = std::clamp (1.0f + m[kDstAmp], 0.0f, 2.0f);
        const float pwOffset = 0.45f * m[kDstPulseWidth];

        // Cutoff offsets; filter and drive settings every 8 samples,
        // recorded for the filter pass, which applies them before this
        // sample.
        envCutoffOct = FilterSection::envCutoffOctaves (env[kEnvFilter].level, p);
        accentCutoffOct = in.accentSweep != nullptr ? FilterSection::accentCutoffOctaves (in.accentSweep[i], accentDepth) : 0.0f;
        if ((gridPhase & 7) == 0)
        {
            FilterModulation recorded;
            if (batched)
                fc.updateAt[fc.numUpdates] = std::uint8_t (i);
            FilterModulation& fm = batched ? fc.updates[fc.numUpdates++] : recorded;
            fm.envCutoffOct = envCutoffOct;
            fm.accentCutoffOct = accentCutoffOct;
            fm.cutoffMod = m[kDstCutoff];
            fm.resonanceMod = m[kDstResonance];
            fm.driveMod = m[kDstDrive];
            fm.driftCutoff = driftCutoff;
            fm.note = note;
            if (! batched)
                filter.update (p, fm, sr);
        }

        // Oscillator pans every 16 samples: odd oscillators spread left,
        // even ones right.
        if (gridPhase == 0)
        {
            const float spread = unit (p.spread + m[kDstSpread]);
            for (int o = 0; o < kNumOscs; ++o)
            {
                const float side = (o & 1) == 0 ? -spread : spread;
                const PanGains g = panGains (std::clamp (p.osc[o].pan + side + m[kDstOscPan1 + o], -1.0f, 1.0f));
                oscPanLeft[o] = g.left;
                oscPanRight[o] = g.right;
            }
        }
        gridPhase = std::uint8_t ((gridPhase + 1) & 15);

        // Oscillators.
        const float pitchRatio = pitchSemis != 0.0f ? std::exp2 (pitchSemis / 12.0f) : 1.0f;
        const float baseInc = frequency * pitchRatio * invRate;
        float sumL = 0.0f, sumR = 0.0f;
        for (int n = 0; n < numOscs; ++n)
        {
            const int o = oscList[n];
            const float level = oscLevelMod[n] ? std::min (1.0f, p.osc[o].level + m[kDstOscLevel1 + o]) : oscLevel[n];
            if (! (level > kSilent))
                continue; // silent: costs nothing, keeps its phases

            float inc = baseInc * t.tune[o];
            if (oscPitchMod[n])
            {
                const float oscMod = m[kDstOscPitch1 + o];
                if (oscMod != 0.0f)
                    inc *= std::exp2 (2.0f * oscMod);
            }
            const float w = widthMod ? std::clamp (p.osc[o].pw + pwOffset, 0.05f, 0.95f) : oscWidth[n];

            if (t.copies == 1)
            {
                const float v = level * singleWave (t.wave[o], oscPhase[o][0], inc, w, rng);
                sumL += v * oscPanLeft[o];
                sumR += v * oscPanRight[o];
            }
            else
            {
                float uL = 0.0f, uR = 0.0f;
                unisonWave (t.wave[o], oscPhase[o], t.copies, inc, t.uniRatio, t.uniLeft, t.uniRight, w, rng, uL, uR);
                const float g = level * t.uniScale;
                sumL += g * uL * oscPanLeft[o];
                sumR += g * uR * oscPanRight[o];
            }
        }

        // Sub oscillator, on the voice's pitch without per-oscillator modulation.
        const float subHz = frequency * t.subFactor * pitchRatio;
        subFrequency = subHz;
        float sub = 0.0f;
        const float subLevel = std::min (1.0f, p.sub_level + m[kDstSubLevel]);
        if (subLevel > kSilent)
            sub = subLevel * singleWave (t.subWave, subPhase, subHz * invRate, 0.5f, rng) * kSubScale;

        // A share of the sub bypasses the filter; the rest joins the oscillators.
        const float direct = sub * subDirect;
        const float rest = sub * subRest;
        sumL += rest * t.subPan.left;
        sumR += rest * t.subPan.right;

        // Filter section. While both channels have carried the same
        // signal it runs one; the first sample that differs parts them.
        if (batched)
        {
            fc.left[i] = sumL;
            fc.right[i] = sumR;
            if (monoPath != 0 && ! (sumL == sumR))
            {
                monoPath = 0;
                fc.stereoFrom = i;
                fc.parts = true;
            }
        }
        else
        {
            float outL = sumL, outR = sumR;
            if (monoPath != 0 && sumL == sumR)
            {
                outL = outR = filter.process (sumL, 0);
            }
            else
            {
                if (monoPath != 0)
                {
                    monoPath = 0;
                    filter.copyLeftToRight();
                }
                filter.processStereo (outL, outR);
            }
            fc.left[i] = outL;
            fc.right[i] = outR;
        }

        // Amplitude stage: the 3 ms crossfade after a start or retrigger
        // (held back by the path's latency), then the envelope; the accent
        // gain glides over 2 ms.
        const float envLevel = env[kEnvAmp].level;
        if (fading)
        {
            ampLevel = fadeFromLevel + (envLevel - fadeFromLevel) * fadeW;
            accentGain = fadeFromAccentGain + (targetAccentGain - fadeFromAccentGain) * fadeW;
            if (fadeDelay > 0)
                --fadeDelay;
            else
                fadePos += fadeStep;
        }
        else
        {
            ampLevel = envLevel;
            accentGain += (targetAccentGain - accentGain) * c2;
        }

        chunk.gain[i] = ampFactor * ampLevel * (1.0f - velAmount * (1.0f - src[kSrcVelocity])) * accentGain * kOutputScale;
        chunk.direct[i] = direct;
        if (in.ampEnvMax != nullptr)
            in.ampEnvMax[i] = std::max (in.ampEnvMax[i], ampLevel);
    }

    fc.count = i;
    if (startsMono && monoPath != 0)
        fc.stereoFrom = i;
    std::copy (std::begin (m), std::end (m), std::begin (modDst));
}

} // namespace vorn
