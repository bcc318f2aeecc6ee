#include "engine/voice/Voice.h"

#include "engine/dsp/Lanes.h"
#include "engine/modulation/ControlLanes.h"
#include "engine/modulation/VoiceModulation.h"
#include "engine/voice/VoiceControl.h"
#include "engine/voice/VoiceSources.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace vorn {

namespace {

constexpr float kUnisonLaw = 1.4142f; // pan law of the unison copies
constexpr float kMaxAccentDb = 11.25f;
constexpr float kAccentSweepOctaves = 1.27f;
constexpr float kDriftCents = 4.0f;  // per-oscillator detune at full drift
constexpr float kSubFloorHz = 30.0f; // the sub never drops an octave below this
constexpr float kRootFloorHz = 29.99f;

inline float random01 (std::uint32_t& rng) noexcept
{
    return 0.5f * voiceRandom (rng) + 0.5f;
}

inline int waveCode (int wave) noexcept
{
    return std::clamp (wave, kWaveSine, kWaveNoise);
}

// The noise's level and band at the rate. White noise drawn once per sample
// spreads the same power over a band as wide as half the rate, so each
// doubling of the rate would lower its level per hertz by 3 dB: the draws
// are scaled by sqrt (rate / reference) to keep that level (a little below 1
// at 44.1 kHz, exactly 1 at the reference). Above the reference the noise is
// then limited to the reference's band: an eighth-order Butterworth low-pass,
// 3 dB down at the reference's Nyquist frequency, whose power through the
// band is the power of the reference's noise (flat within 0.15 dB to 20 kHz).
void setNoise (SharedSetup& sh, bool noise, float rate) noexcept
{
    sh.noiseGain = rate == kNoiseReferenceRate ? 1.0f : std::sqrt (rate / kNoiseReferenceRate);
    sh.noiseBand = noise && rate > kNoiseReferenceRate;
    if (! sh.noiseBand)
        return;
    const float g = svfGain (0.5f * kNoiseReferenceRate, rate);
    for (int i = 0; i < kNoiseBandSections; ++i)
    {
        // The damping of each pair of the Butterworth poles.
        const float k = 2.0f * std::sin (float (2 * i + 1) * kPi / float (4 * kNoiseBandSections));
        setSvfCoefs (sh.noiseCut[i], g, k);
    }
}

} // namespace

void SourceTables::set (const Params& p, int note, const float (&oscDrift)[kNumOscs]) noexcept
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
    const float width = unitClamp (p.uni_width);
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
    directDelay.clear();
    directHalves = filter.latencyHalves (p, FilterModulation {});
    monoPath = 1;
    std::memset (noiseBand, 0, sizeof (noiseBand));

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

void Voice::delayDirect (VoiceChunk& chunk, const Params& p) noexcept
{
    // The latency changes only at the section's settings updates (a drive
    // stage switched on or off by modulation), so the delay does too. Most
    // updates bring the drive modulation of the one before (none, often):
    // their latency is that one's.
    const FilterChunk& f = chunk.filter;
    AlignDelay::Change changes[FilterChunk::kMaxUpdates + 1];
    int n = 0;
    changes[n++] = { 0, directHalves };
    int halves = directHalves;
    for (int u = 0; u < f.numUpdates && f.updateAt[u] < f.count; ++u)
    {
        if (u == 0 || ! (f.updates[u].driveMod == f.updates[u - 1].driveMod))
            halves = filter.latencyHalves (p, f.updates[u]);
        if (halves == changes[n - 1].halves)
            continue;
        if (f.updateAt[u] == changes[n - 1].at)
            changes[n - 1].halves = halves;
        else
            changes[n++] = { f.updateAt[u], halves };
    }
    directHalves = changes[n - 1].halves;
    directDelay.run (chunk.direct, f.count, changes, n);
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

namespace {

void runVoices (Voice* const* voices, VoiceChunk* const* chunks, SourceWork::Run* const* runs, int numVoices, int count,
                int stretch, const Params& p, const VoiceInputs& in, const SharedSetup& sh,
                SourceWork& w) noexcept
{
    using voicecontrol::runStretches;
    if (numVoices == 1)
        runStretches<float> (voices, chunks, runs, numVoices, count, stretch, p, in, sh, w);
    else if (numVoices <= 4)
        runStretches<F4> (voices, chunks, runs, numVoices, count, stretch, p, in, sh, w);
    else
        w.eightVoices (voices, chunks, runs, numVoices, count, stretch, p, in, sh, w);
}

} // namespace

namespace baseline {

void finishStretch (Voice& v, SourceWork::Run& run, VoiceChunk& chunk, int k, int from, int begin, int end,
                    const SharedSetup& sh, const SourceWork& w) noexcept
{
    FilterChunk& fc = chunk.filter;
    const PanGains subPan = run.t.subPan;
    for (int s = begin; s < end; ++s)
    {
        const int j = s - from;
        // A share of the sub bypasses the filter; the rest joins the oscillators.
        const float sub = w.sub[j][k];
        const float direct = sub * sh.subDirect;
        const float rest = sub * sh.subRest;
        const float sumL = w.sumLeft[j][k] + rest * subPan.left;
        const float sumR = w.sumRight[j][k] + rest * subPan.right;
        chunk.direct[s] = direct;
        chunk.gain[s] = w.gain[j][k];

        // The filter section runs after this pass, every voice's side by
        // side (FilterBatch). While both channels have carried the same
        // signal it runs one; the first sample that differs parts them.
        fc.left[s] = sumL;
        fc.right[s] = sumR;
        if (v.monoPath != 0 && ! (sumL == sumR))
        {
            v.monoPath = 0;
            fc.stereoFrom = s;
            fc.parts = true;
        }
    }
}

void eightVoiceSources (Voice* const* voices, SourceWork::Run* const* runs, int length, int from, const SharedSetup& sh,
                        SourceWork& w) noexcept
{
    packedSources<F8> (voices, runs, length, from, sh, w);
}

} // namespace baseline

template void eightVoiceStretches<baseline::Isa> (Voice* const*, VoiceChunk* const*, SourceWork::Run* const*, int, int,
                                                  int, const Params&, const VoiceInputs&, const SharedSetup&,
                                                  SourceWork&) noexcept;

SourceWork::EightVoiceRun SourceWork::eightVoiceRunFor (InstructionSet path) noexcept
{
    return onPath (path, [] (auto isa) -> EightVoiceRun { return &eightVoiceStretches<decltype (isa)>; });
}

void Voice::renderSource (VoiceChunk& chunk, int count, const Params& p, float sampleRate,
                          const VoiceInputs& in) noexcept
{
    SourceWork work {};
    Voice* self = this;
    VoiceChunk* c = &chunk;
    renderSources (&self, &c, 1, count, p, sampleRate, in, work);
}

void Voice::renderSources (Voice* const* voices, VoiceChunk* const* chunks, int numVoices, int count, const Params& p,
                           float sampleRate, const VoiceInputs& in, SourceWork& work) noexcept
{
    numVoices = std::min (numVoices, SourceWork::kVoices);
    if (numVoices <= 0)
        return;
    count = std::min (count, kMaxVoiceChunk); // what the chunk record holds
    const float sr = sampleRate;

    // What the patch gives every voice alike, worked out once: the
    // modulation settings, the envelope rates (of notes with and without
    // accent) and the accent gain.
    work.mod.set (p, sr);
    EnvState rates[2][kNumEnvs];
    bool ratesSet[2] = { false, false };
    const float accentGain = accentGainFor (p);

    // Block set-up of each voice.
    for (int k = 0; k < numVoices; ++k)
    {
        Voice& v = *voices[k];
        SourceWork::Run& run = work.runs[k];
        FilterChunk& fc = chunks[k]->filter;
        fc.count = 0;
        fc.numUpdates = 0;
        fc.parts = false;
        fc.stereoFrom = 0;
        fc.filtered = false;

        run.accentDepth = v.accented && p.acc_amount >= 0.0f ? std::min (1.0f, p.acc_amount) * kAccentSweepOctaves : 0.0f;
        run.targetAccentGain = v.accented ? accentGain : 1.0f;
        const int accent = v.accented != 0 ? 1 : 0;
        if (! ratesSet[accent])
        {
            setEnvelopeRates (rates[accent], p, accent != 0, sr);
            ratesSet[accent] = true;
        }
        for (int e = 0; e < kNumEnvs; ++e)
        {
            v.env[e].attackStep = rates[accent][e].attackStep;
            v.env[e].decayCoef = rates[accent][e].decayCoef;
            v.env[e].releaseCoef = rates[accent][e].releaseCoef;
            v.env[e].sustain = rates[accent][e].sustain;
        }
        setBlockSources (v.src, p, in.seqMod, in.seqStep);
        if (count <= 0)
        {
            const float (&m)[kNumModDsts] = work.mod.sum();
            std::copy (std::begin (m), std::end (m), std::begin (v.modDst));
            continue;
        }

        run.t.set (p, v.note, v.oscDrift);
        chunks[k]->subPan = run.t.subPan;
        run.startsMono = v.monoPath != 0;
        run.ended = false;
        run.end = 0;
    }
    if (count <= 0)
        return;

    // What the voices share. The oscillators that can sound in this call:
    // those whose level a matrix slot moves, and the others above silence.
    // (A destination no slot reaches stays at 0.) Levels, widths and pitch
    // factors that no slot moves are fixed for the call: the same values the
    // per-sample sums (0 for them) would give.
    SharedSetup sh;
    const ModMatrix& matrix = work.mod.matrix;
    bool modulated[kNumModDsts] = {};
    for (int k = 0; k < matrix.numSlots; ++k)
        modulated[matrix.slots[k].dst] = true;
    sh.widthMod = modulated[kDstPulseWidth];

    // Pans no slot moves are the same for every voice and grid point: the
    // gains the per-voice sums (0 for them) would give, worked out once.
    sh.panMod = modulated[kDstSpread];
    for (int o = 0; o < kNumOscs; ++o)
        sh.panMod = sh.panMod || modulated[kDstOscPan1 + o];
    if (! sh.panMod)
    {
        const float spread = unitClamp (p.spread + 0.0f);
        for (int o = 0; o < kNumOscs; ++o)
        {
            const float side = (o & 1) == 0 ? -spread : spread;
            const PanGains g = panGains (std::clamp (p.osc[o].pan + side + 0.0f, -1.0f, 1.0f));
            sh.fixedPanLeft[o] = g.left;
            sh.fixedPanRight[o] = g.right;
        }
    }
    const SourceTables& t0 = work.runs[0].t;
    for (int o = 0; o < kNumOscs; ++o)
    {
        const bool levelMod = modulated[kDstOscLevel1 + o];
        const float level = std::min (1.0f, p.osc[o].level + 0.0f);
        if (! levelMod && ! (level > kSilent))
            continue;
        const int n = sh.numOscs++;
        sh.oscList[n] = o;
        sh.levelMod[n] = levelMod;
        sh.pitchMod[n] = modulated[kDstOscPitch1 + o];
        sh.fixedLevel[n] = level;
        sh.fixedWidth[n] = std::clamp (p.osc[o].pw + 0.45f * 0.0f, 0.05f, 0.95f);
        sh.pw[n] = p.osc[o].pw;
        sh.wave[n] = t0.wave[o];
        sh.oscNoise = sh.oscNoise || t0.wave[o] == kWaveNoise;
    }
    sh.subWave = t0.subWave;
    setNoise (sh, sh.oscNoise || t0.subWave == kWaveNoise, sr);
    sh.subDirect = unitClamp (p.sub_direct);
    sh.subRest = 1.0f - sh.subDirect;
    sh.velAmount = unitClamp (p.vel_amount);
    sh.bendSemis = float (p.bend) * p.pitch_bend;
    sh.driftPeriod = int (0.3f * sr);
    sh.driftStep = 1.0f / (0.15f * sr);
    sh.fadeStep = 1.0f / (0.003f * sr);
    sh.invRate = 1.0f / sr;
    sh.c2 = smoothingCoef (0.002f, sr);

    sh.copies = t0.copies;
    std::copy (std::begin (t0.uniRatio), std::end (t0.uniRatio), std::begin (sh.uniRatio));
    std::copy (std::begin (t0.uniLeft), std::end (t0.uniLeft), std::begin (sh.uniLeft));
    std::copy (std::begin (t0.uniRight), std::end (t0.uniRight), std::begin (sh.uniRight));
    sh.uniScale = t0.uniScale;

    // The voices side by side.
    SourceWork::Run* runs[SourceWork::kVoices];
    for (int k = 0; k < numVoices; ++k)
        runs[k] = &work.runs[k];
    runVoices (voices, chunks, runs, numVoices, count, SourceWork::kStretch, p, in, sh, work);

    // Back from the runs.
    for (int k = 0; k < numVoices; ++k)
    {
        Voice& v = *voices[k];
        SourceWork::Run& run = work.runs[k];
        FilterChunk& fc = chunks[k]->filter;
        fc.count = run.end;
        if (run.startsMono && v.monoPath != 0)
            fc.stereoFrom = run.end; // (the control wrote the voice's last sums into modDst)
        v.delayDirect (*chunks[k], p);
    }
}

} // namespace vorn
