#include "engine/Engine.h"

#include "engine/dsp/FilterTables.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vorn {

namespace {

constexpr float kAccentDecaySeconds = 0.545f; // the accent envelope falls 40 dB in this time
constexpr float kAccentRise = 0.06f;          // the sweep follows a rising envelope with this time constant
constexpr float kAccentFall = 0.3f;           // and a falling one with this
// Below this the accent envelope and its sweep are inaudible: they settle on
// 0 rather than decaying on into the denormal range, where every sample
// would cost many times more on a thread that does not flush denormals.
constexpr float kAccentFloor = 1.0e-12f;

constexpr float kVelocityNoAccent = 0.787401556968689f; // 100 / 127
constexpr int kFirstSeqSource = kSrcAccent;             // sources from here on are of sequencer type

// A matrix slot that modulates something: a source, a destination and an
// amount that is not 0 (a NaN amount is not 0 either).
inline bool isLive (const ModSlot& s) noexcept
{
    return s.src >= 1 && s.src < kNumModSources && s.dst >= 1 && s.dst <= kLastModDst && s.amt != 0.0f;
}

// A row's modulated value: the parameter itself when nothing moves it (not
// clamped), otherwise moved by the modulation in the row's units or octaves
// and held within the row's limits.
inline float fxRowValue (const FxDst& row, float base, float m) noexcept
{
    if (m == 0.0f)
        return base;
    const float v = row.exponential ? base * std::exp2 (m * row.depth) : base + m * row.depth;
    if (v > row.max)
        return row.max;
    if (v < row.min)
        return row.min;
    return v;
}

} // namespace

void Engine::prepare (float newSampleRate)
{
    sampleRate = newSampleRate;

    // The half-band kernels and the level-compensation grids the voices and
    // the distortion read, built once per process and never on the audio thread.
    prepareFilterTables();

    if (passes == nullptr)
        passes = std::make_unique<VoicePasses>();

    for (int k = 0; k < kNumVoices; ++k)
    {
        voices[k] = Voice {};
        voices[k].rng = 1234u + 7919u * std::uint32_t (k);
        voices[k].noiseRng = 0x5bd1e995u + 7919u * std::uint32_t (k);
    }

    fx.prepare (newSampleRate);

    distortion.clear();
    std::fill (std::begin (fxMod), std::end (fxMod), 0.0f);
    clearDistortion();
    seqMod = seqStep = 0.0f;
    accentEnv = accentSweep = 0.0f;
    accentTrigger = false;
    kickCurve = nullptr;
    kickRemaining = 0;
    kickHeld = 0.0f;
    pump.reset();
}

int Engine::activeVoiceCount() const noexcept
{
    int count = 0;
    for (const Voice& v : voices)
        count += v.active != 0 ? 1 : 0;
    return count;
}

void Engine::allNotesOff() noexcept
{
    for (Voice& v : voices)
        if (v.active != 0)
            v.release();
}

void Engine::seqNoteOn (int note, bool accent, bool slide, const Params& params) noexcept
{
    // A sequencer note ends whatever the other voices play.
    for (int k = 1; k < kNumVoices; ++k)
        if (voices[k].active != 0 && voices[k].gate != 0)
            voices[k].release();

    const float velocity = accent ? 1.0f : kVelocityNoAccent;
    Voice& v = voices[0];

    if (slide && v.active != 0 && v.gate != 0)
    {
        // A slide into the held note: the envelopes run on, the pitch glides.
        ++startCounter;
        v.note = note;
        v.src[kSrcKey] = keySource (note);
        v.startStamp = startCounter;
        v.gate = 1;
        v.accented = accent ? 1 : 0;
        v.glideCoef = glideCoefFor (params.slide_time, sampleRate);
        if (v.glideCoef >= 1.0f)
        {
            v.glidePitch = float (note);
            v.frequency = noteHz (float (note));
        }
    }
    else
    {
        v.forcedAccent = accent ? 1 : 0;
        ++startCounter;
        if (v.active != 0)
        {
            v.note = note;
            v.src[kSrcKey] = keySource (note);
            v.startStamp = startCounter;
            v.gate = 1;
            v.retrigger (velocity, params, sampleRate);
        }
        else
        {
            v.start (note, velocity, startCounter, params, sampleRate);
        }
        v.forcedAccent = -1;
        v.glidePitch = float (note);
        v.frequency = noteHz (float (note));
        if (v.accented != 0)
            accentTrigger = true;
    }
}

void Engine::render (float* left, float* right, int n, const Params& params) noexcept
{
    const float sr = sampleRate;
    if (n > 0)
    {
        std::fill_n (left, n, 0.0f);
        std::fill_n (right, n, 0.0f);
    }

    const float decay = std::exp (-4.6f / (kAccentDecaySeconds * sr));
    const float rise = 1.0f - std::exp (-1.0f / (kAccentRise * sr));
    const float fall = 1.0f - std::exp (-1.0f / (kAccentFall * sr));

    const bool distActive = params.dist_on != 0 && params.dist_mix > 0.0f;
    if (distActive)
        distortion.setParams (params.dist_drive, params.dist_tone, sr);

    for (int pos = 0; pos < n; pos += kChunk)
    {
        const int len = std::min (kChunk, n - pos);

        // Accent envelope and kick curve for the chunk.
        if (accentTrigger)
        {
            accentTrigger = false;
            accentEnv = 1.0f;
        }
        // Settled on 0 (as they are between accents, most of the time), the
        // envelope and its sweep stay 0: no sample needs working out.
        if (accentEnv == 0.0f && accentSweep == 0.0f)
        {
            std::fill_n (chunkSweep, len, 0.0f);
            std::fill_n (chunkAccent, len, 0.0f);
        }
        else
        {
            // In locals: as members they would go through memory after every
            // store into the chunk's curves (floats of the same object), and
            // each sample's chain would wait on that.
            float env = accentEnv, sweep = accentSweep;
            for (int i = 0; i < len; ++i)
            {
                env *= decay;
                sweep += (env - sweep) * (sweep < env ? rise : fall);
                if (env < kAccentFloor)
                    env = 0.0f;
                if (sweep < kAccentFloor)
                    sweep = 0.0f;
                chunkSweep[i] = sweep;
                chunkAccent[i] = env;
            }
            accentEnv = env;
            accentSweep = sweep;
        }

        // The kick curve's samples while it lasts, then its last value held.
        const int fromCurve = kickCurve != nullptr ? std::clamp (kickRemaining, 0, len) : 0;
        if (fromCurve > 0)
        {
            std::copy_n (kickCurve, fromCurve, chunkKick);
            kickCurve += fromCurve;
            kickRemaining -= fromCurve;
            kickHeld = chunkKick[fromCurve - 1];
        }
        std::fill (chunkKick + fromCurve, chunkKick + len, kickHeld);

        std::fill (std::begin (chunkLoudest), std::end (chunkLoudest), 0.0f);
        VoiceInputs in;
        in.accentSweep = chunkSweep;
        in.accentEnv = chunkAccent;
        in.seqMod = seqMod;
        in.seqStep = seqStep;
        in.ampEnvMax = chunkLoudest;
        in.kick = chunkKick;

        if (passes == nullptr)
        {
            for (Voice& v : voices)
                if (v.active != 0)
                    v.render (left + pos, right + pos, len, params, sr, in);
        }
        else
        {
            // Oscillators and modulation of every voice, then all their
            // filter sections side by side, then each voice's amplitude
            // stage into the sum, in voice order.
            Voice* active[kNumVoices];
            VoiceChunk* activeChunks[kNumVoices];
            int activeIndex[kNumVoices];
            int numActive = 0;
            for (int k = 0; k < kNumVoices; ++k)
            {
                if (voices[k].active == 0)
                    continue;
                active[numActive] = &voices[k];
                activeChunks[numActive] = &passes->chunks[k];
                activeIndex[numActive++] = k;
            }
            Voice::renderSources (active, activeChunks, numActive, len, params, sr, in, passes->sources);

            FilterSection* sections[kNumVoices];
            FilterChunk* filterChunks[kNumVoices];
            int sounding[kNumVoices];
            int count = 0;
            for (int a = 0; a < numActive; ++a)
            {
                if (activeChunks[a]->filter.count == 0)
                    continue;
                sections[count] = &active[a]->filter;
                filterChunks[count] = &activeChunks[a]->filter;
                sounding[count++] = activeIndex[a];
            }
            if (batchFilters)
                passes->filters.run (sections, filterChunks, count, params, sr);
            else
                for (int j = 0; j < count; ++j)
                    sections[j]->runChunk (*filterChunks[j], params, sr);
            for (int j = 0; j < count; ++j)
                Voice::mixInto (passes->chunks[sounding[j]], left + pos, right + pos);
        }

        if (distActive)
            applyDistortion (left + pos, right + pos, len, params);
    }

    // Off (or at mix 0) the distortion forgets everything, so switching it on
    // starts from silence in its filters.
    if (! distActive)
        clearDistortion();

    updateEffectModulation (params);

    fx.process (left, right, n, params, fxValue, fxPhaserRateHz, fxDelaySeconds);
    compMeter[0] = fx.compMeter[0];
    compMeter[1] = fx.compMeter[1];
}

void Engine::applyPump (float* left, float* right, int n, double ppq, double beatsPerSample, const Params& params,
                        const int* onsets, int onsetCount, float* gainOut, const float* sidechainCurve,
                        int curveCount) noexcept
{
    pump.apply (left, right, n, ppq, beatsPerSample, params, fxValue[kFxPumpDepth], sampleRate, onsets, onsetCount,
                gainOut, sidechainCurve, curveCount);
}

void Engine::clearDistortion() noexcept
{
    distortion.clear();
    distMakeUp = -1.0f;
    std::fill (std::begin (distDryLeft), std::end (distDryLeft), 0.0f);
    std::fill (std::begin (distDryRight), std::end (distDryRight), 0.0f);
    std::fill (std::begin (distEnvRing), std::end (distEnvRing), 0.0f);
    distDryLeftPos = distDryRightPos = distEnvPos = 0;
    distFollower = 0.0f;
}

void Engine::applyDistortion (float* left, float* right, int n, const Params& params) noexcept
{
    const float sr = sampleRate;
    const float mix = std::clamp (params.dist_mix, 0.0f, 1.0f);
    const float target = RatDistortion::makeUp (params.dist_drive, params.dist_tone);
    const float rise = 1.0f - std::exp (-1.0f / (0.003f * sr));
    const float glide = 1.0f - std::exp (-1.0f / (0.005f * sr));
    if (distMakeUp < 0.0f)
        distMakeUp = target;

    constexpr int mask = kDistRing - 1;
    // The follower, the make-up and the ring positions in locals: as members
    // they would go through memory after every store into the output.
    float follower = distFollower, makeUp = distMakeUp;
    int leftPos = distDryLeftPos, rightPos = distDryRightPos, envPos = distEnvPos;
    for (int i = 0; i < n; ++i)
    {
        // Drive the sum at a level independent of the loudest voice's
        // envelope, and scale it back afterwards with the followed envelope,
        // delayed like the distortion itself.
        const float e = std::max (0.001f, chunkLoudest[i]);
        float yL = left[i] / e, yR = right[i] / e;
        distortion.processStereo (yL, yR);
        if (follower < e)
            follower += (e - follower) * rise;
        else
            follower = e;

        distDryLeft[leftPos] = left[i];
        const float dL = distDryLeft[(leftPos - kDistDelay) & mask];
        leftPos = (leftPos + 1) & mask;
        distDryRight[rightPos] = right[i];
        const float dR = distDryRight[(rightPos - kDistDelay) & mask];
        rightPos = (rightPos + 1) & mask;
        distEnvRing[envPos] = follower;
        const float fd = distEnvRing[(envPos - kDistDelay) & mask];
        envPos = (envPos + 1) & mask;

        makeUp += (target - makeUp) * glide;
        left[i] = dL + (makeUp * yL * fd - dL) * mix;
        right[i] = dR + (makeUp * yR * fd - dR) * mix;
    }
    distFollower = follower;
    distMakeUp = makeUp;
    distDryLeftPos = leftPos;
    distDryRightPos = rightPos;
    distEnvPos = envPos;
}

void Engine::updateEffectModulation (const Params& params) noexcept
{
    const auto& rows = fxDsts();

    bool live = false;
    for (const ModSlot& s : params.matrix)
        live = live || (isLive (s) && s.dst >= kFirstFxDst);

    if (! live)
    {
        std::fill (std::begin (fxMod), std::end (fxMod), 0.0f);
    }
    else
    {
        // Averaged over the sounding voices; with none, the effects stay
        // where the last notes left them.
        float sum[kNumFxDsts] = {};
        int count = 0;
        for (const Voice& v : voices)
        {
            if (v.active == 0)
                continue;
            ++count;
            for (int i = 0; i < kNumFxDsts; ++i)
                sum[i] += v.modDst[kFirstFxDst + i];
        }
        if (count > 0)
            for (int i = 0; i < kNumFxDsts; ++i)
                fxMod[i] = sum[i] / float (count);
    }

    for (int i = 0; i < kNumFxDsts; ++i)
        fxValue[i] = fxRowValue (rows[size_t (i)], params.*(rows[size_t (i)].field), fxMod[i]);

    fxPhaserRateHz = phaserRateHz (params, fxValue[kFxPhaserRate], fxMod[kFxPhaserRate]);
    fxDelaySeconds = delayTimeSeconds (params, fxValue[kFxDelayTime], fxMod[kFxDelayTime]);
}

void Engine::updateReadouts (const Params& params) noexcept
{
    std::fill (std::begin (modViewKind), std::end (modViewKind), std::uint8_t (0));

    bool used[kNumModDsts] = {};
    bool seq[kNumModDsts] = {};
    for (const ModSlot& s : params.matrix)
    {
        if (! isLive (s))
            continue;
        used[s.dst] = true;
        if (s.src >= kFirstSeqSource)
            seq[s.dst] = true;
    }

    float avg[kNumModDsts] = {};
    float envOct = 0.0f, sweepOct = 0.0f;
    int count = 0;
    for (const Voice& v : voices)
    {
        if (v.active == 0)
            continue;
        ++count;
        for (int d = 0; d < kNumModDsts; ++d)
            avg[d] += v.modDst[d];
        envOct += v.envCutoffOct;
        sweepOct += v.accentCutoffOct;
    }
    if (count == 0)
        return; // the values stay, every kind is 0

    const float scale = 1.0f / float (count);
    for (float& a : avg)
        a *= scale;
    envOct *= scale;
    sweepOct *= scale;

    auto kindOf = [&used, &seq] (int a, int b = -1) -> std::uint8_t {
        const bool u = used[a] || (b >= 0 && used[b]);
        if (! u)
            return 0;
        return seq[a] || (b >= 0 && seq[b]) ? 2 : 1;
    };
    auto set = [this] (int k, float value, std::uint8_t kind) {
        modViewValue[k] = value;
        modViewKind[k] = kind;
    };

    for (int j = 0; j < kNumOscs; ++j)
    {
        const OscParams& o = params.osc[j];
        set (readoutIndex (kReadOscPitch, j), std::clamp (float (o.semi) + 24.0f * (avg[kDstPitch] + avg[kDstOscPitch1 + j]), -24.0f, 24.0f),
             kindOf (kDstPitch, kDstOscPitch1 + j));
        set (readoutIndex (kReadOscLevel, j), std::clamp (o.level + avg[kDstOscLevel1 + j], 0.0f, 1.0f), kindOf (kDstOscLevel1 + j));
        set (readoutIndex (kReadOscWidth, j), std::clamp (o.pw + 0.45f * avg[kDstPulseWidth], 0.05f, 0.95f), kindOf (kDstPulseWidth));
        set (readoutIndex (kReadOscPan, j), std::clamp (o.pan + avg[kDstOscPan1 + j], -1.0f, 1.0f), kindOf (kDstOscPan1 + j));
    }
    set (readoutIndex (kReadSubLevel), std::clamp (params.sub_level + avg[kDstSubLevel], 0.0f, 1.0f), kindOf (kDstSubLevel));

    // The cutoff shows the filter envelope as voice modulation and the accent
    // sweep as sequencer-type modulation, with or without a matrix slot.
    std::uint8_t cutoffKind = 0;
    if (used[kDstCutoff] || params.f_env != 0.0f || sweepOct > 0.01f)
        cutoffKind = sweepOct > 0.01f || seq[kDstCutoff] ? 2 : 1;
    set (readoutIndex (kReadCutoff), std::clamp (params.f_cutoff * std::exp2 (6.0f * avg[kDstCutoff] + envOct + sweepOct), 20.0f, 20000.0f),
         cutoffKind);

    set (readoutIndex (kReadResonance), std::clamp (params.f_res + avg[kDstResonance], 0.0f, 1.0f), kindOf (kDstResonance));
    set (readoutIndex (kReadDrive), std::clamp (params.f_drive + avg[kDstDrive], 0.0f, 1.0f), kindOf (kDstDrive));
    set (readoutIndex (kReadSpread), std::clamp (params.spread + avg[kDstSpread], 0.0f, 1.0f), kindOf (kDstSpread));

    for (int j = 0; j < kNumLfos; ++j)
    {
        const LfoParams& l = params.lfo[j];
        set (readoutIndex (kReadLfoRate, j), std::clamp (l.rate * std::exp2 (4.0f * avg[kDstLfoRate1 + j]), 0.05f, 30.0f),
             l.sync != 0 ? std::uint8_t (0) : kindOf (kDstLfoRate1 + j));
        set (readoutIndex (kReadLfoDepth, j), std::clamp (l.depth + avg[kDstLfoDepth1 + j], 0.0f, 1.0f), kindOf (kDstLfoDepth1 + j));
    }
    for (int j = 0; j < kNumMsegs; ++j)
    {
        const MsegParams& s = params.mseg[j];
        set (readoutIndex (kReadMsegLength, j), std::clamp (s.len / std::exp2 (3.0f * avg[kDstMsegSpeed1 + j]), 0.02f, 20.0f),
             s.sync != 0 ? std::uint8_t (0) : kindOf (kDstMsegSpeed1 + j));
    }

    const auto& rows = fxDsts();
    for (int i = 0; i < kNumFxDsts; ++i)
    {
        const FxDst& row = rows[size_t (i)];
        const float base = params.*(row.field);
        const float m = avg[kFirstFxDst + i];
        float value = base;
        if (m != 0.0f)
            value = std::clamp (fxRowValue (row, base, m), row.min, row.max);
        std::uint8_t kind = kindOf (kFirstFxDst + i);
        if ((i == kFxPhaserRate && params.ph_sync > 0) || (i == kFxDelayTime && params.dly_sync != 0))
            kind = 0;
        set (readoutIndex (kReadFx, i), value, kind);
    }
}

} // namespace vorn
