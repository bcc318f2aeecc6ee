/*
 * Sets up the reverb for a sample rate and turns its settings into the numbers that the sample
 * loops in the kernel use. prepare has to come first: it sizes the rings, derives the rate's
 * constants and calls resetNetwork. From then on process picks an instruction set's processOn,
 * which fills a Block through makeBlock once per run and then has glides write the per-sample
 * fades and gains, piece by piece. storedType is the type being heard and b.type the one asked
 * for; while they differ, the old type fades out before the new one starts.
 */
#include "engine/effects/ReverbKernel.h"

namespace vorn {

template void Reverb::processOn<baseline::Isa> (float*, float*, int, int, int, const float*) noexcept;

using reverbkernel::nextPow2;

// Each row must ascend, because prepare takes the first entry as the row's shortest. The longest
// entry, 151.7 ms, is also built into prepare's ring size.
const float Reverb::kLineMs[kNumTypes][kNumLines] = {
    { 13.7f, 17.3f, 21.1f, 24.7f, 28.3f, 31.9f, 35.3f, 39.1f },     // Plate
    { 31.3f, 37.9f, 43.1f, 49.7f, 55.1f, 61.3f, 67.9f, 73.3f },     // Hall
    { 7.3f, 9.1f, 11.3f, 13.1f, 15.7f, 17.9f, 20.3f, 22.9f },       // Room
    { 67.1f, 79.3f, 89.9f, 101.3f, 113.9f, 127.1f, 139.3f, 151.7f } // Massive
};
// The largest drift, 14, plus the 40 that a full warp adds in makeBlock gives the 54 samples
// prepare leaves room for.
const float Reverb::kDrift[kNumTypes] = { 0.6f, 5.0f, 1.0f, 14.0f };
const float Reverb::kDark[kNumTypes] = { 0.7f, 1.0f, 1.0f, 0.9f };
const float Reverb::kDiffusion[kNumTypes] = { 0.75f, 0.65f, 0.6f, 0.7f };
// The first entry must stay the shortest, since prepare tests only that one for running four
// samples at a time.
const float Reverb::kAllPassMs[kNumLines] = { 3.1f, 4.3f, 5.9f, 7.3f, 8.9f, 10.7f, 12.1f, 13.7f };
const float Reverb::kModRateHz[kNumLines] = { 0.31f, 0.43f, 0.57f, 0.67f, 0.79f, 0.91f, 1.03f, 1.17f };
const float Reverb::kDiffuserMs[4] = { 1.07f, 1.61f, 3.73f, 5.47f };

namespace {

// The root in [0, 1) of P = 2p / (1 - p)^2, for P > -1/2.
inline float poleFor (float P) noexcept
{
    // This form of the quadratic's root has no division by P, so P = 0 gives 0. For example P = 4
    // gives 4 / (5 + 3) = 0.5, and 2 x 0.5 / 0.5^2 is 4 again.
    return P / ((P + 1.0f) + std::sqrt (2.0f * P + 1.0f));
}

} // namespace

Reverb::DampingMatch Reverb::dampingMatchFor (float rate) noexcept
{
    DampingMatch m;
    // The negated test also catches a NaN rate, which then gets the reference's plain one-pole.
    if (rate == kDampingReferenceRate || ! (rate > 0.0f))
        return m;
    // 1 / X48 = (1 / warp) (1 / X) + Q / warp through the two frequencies.
    const auto x = [] (double f, double sr) { return 2.0 * std::pow (std::sin (kPiD * f / sr), 2.0); };
    const double sr = rate;
    // The limits take over below 50 kHz: 44.1 kHz is fitted at 4410 and 13230 Hz, which keeps both
    // points under half the rate.
    const double f1 = std::min (5000.0, 0.1 * sr), f2 = std::min (15000.0, 0.3 * sr);
    const double y1 = 1.0 / x (f1, kDampingReferenceRate), y2 = 1.0 / x (f2, kDampingReferenceRate);
    const double x1 = 1.0 / x (f1, sr), x2 = 1.0 / x (f2, sr);
    // A straight line y = u x + v through the two points, so u is 1 / warp and v is Q / warp; Q is
    // therefore v / u.
    const double u = (y1 - y2) / (x1 - x2), v = y1 - u * x1;
    m.reference = false;
    m.warp = float (1.0 / u);
    // The floor of -0.49 keeps 2P + 1 positive, so the square root in poleFor stays real.
    m.bend = std::max (float (v / u), -0.49f);
    m.zero = poleFor (m.bend);
    return m;
}

int Reverb::spanFor (float rate) noexcept
{
    // 44.1 kHz gives 0.92 and so 1, 88.2 kHz gives 1.84 and so 2. Rates that round to 0 are raised
    // to 1, and the upper limit keeps the second tap within kLineGuard.
    const long whole = std::lround (rate / kDampingReferenceRate);
    return int (std::clamp (whole, 1L, long (kMaxSpan)));
}

void Reverb::prepare (float rate)
{
    sampleRate = rate;
    damping = dampingMatchFor (rate);
    span = spanFor (rate);
    const float sr = rate;
    // Room for the longest read: 151.7 ms at the largest size factor, 1.5, is 0.22755 s, and the
    // modulation adds up to twice its depth of 54 samples at 48 kHz. At 48 kHz that makes 11039
    // samples before rounding up. The masks below need a power of two.
    const unsigned lineSize = nextPow2 (int (0.22755f * sr + 2.0f * 54.0f * sr / 48000.0f + 8.0f + float (span)));
    const unsigned apSize = nextPow2 (int (0.0137f * sr + 4.0f));
    const unsigned preSize = nextPow2 (int (0.26f * sr));
    const unsigned diffSize = nextPow2 (int (0.00547f * sr + 4.0f));
    lineRing.assign (size_t (lineSize + kLineGuard) * kNumLines, 0.0f);
    allPassRing.assign (size_t (apSize + kGuard) * kNumLines, 0.0f);
    for (int j = 0; j < kNumLines; ++j)
    {
        lines.allPassDelay[j] = std::max (1, int (kAllPassMs[j] * 0.001f * sr));
        // Worked out in double because the angle is tiny: 0.31 Hz at 48 kHz turns about 0.00004
        // radians per sample.
        const double w = 2.0 * kPiD * double (kModRateHz[j]) / double (sr);
        lines.rc[j] = float (std::cos (w));
        lines.rs[j] = float (std::sin (w));
    }
    preDelay.assign (preSize, 0.0f);
    for (int k = 0; k < 4; ++k)
    {
        diffusers[k].assign (diffSize, 0.0f);
        diffDelay[k] = std::max (1, int (kDiffuserMs[k] * 0.001f * sr));
    }
    // The lines' shortest read distance (the shortest line at the smallest
    // size; a read's newer tap lies at least that far back too) and the
    // shortest all-pass: four samples at a time needs both at least eight
    // samples long, true at any rate above 2.6 kHz, and the diffusers at
    // least four, true above 3.8 kHz.
    float shortest = kLineMs[0][0];
    for (const auto& type : kLineMs)
        shortest = std::min (shortest, type[0]);
    fourAtATime = shortest * 0.001f * sr * 0.5f >= 8.0f && lines.allPassDelay[0] >= 8
        && *std::min_element (std::begin (diffDelay), std::end (diffDelay)) >= 4;
    lineMask = int (lineSize - 1);
    allPassMask = int (apSize - 1);
    preMask = int (preSize - 1);
    diffMask = int (diffSize - 1);
    lineWrite = allPassWrite = preWrite = diffWrite = 0;
    resetNetwork();
    fade = 0.0f;
}

unsigned Reverb::largest() const noexcept
{
    // lineRing and allPassRing hold eight rings and their guards each, so one ring's length comes
    // from its mask instead of the vector's size.
    return unsigned (std::max ({ preDelay.size(), diffusers[0].size(), size_t (lineMask) + 1, size_t (allPassMask) + 1 }));
}

void Reverb::resetNetwork() noexcept
{
    for (int j = 0; j < kNumLines; ++j)
    {
        lines.damp[j] = lines.dampLast[j] = 0.0f;
        // Starting phases one radian apart keep the lines' modulation from moving in step.
        lines.pc[j] = std::cos (float (j));
        lines.ps[j] = std::sin (float (j));
    }
    lowCut = {};
    // Makes the next processOn take its type, lengths, mix, pre-delay and warp straight from the
    // settings instead of gliding to them.
    initialised = false;
    freshLines = freshAllPass = freshPre = freshDiff = 0;
    quietSamples = 0;
    idle = false;
}

void Reverb::makeBlock (Block& b, const float* fx, int requestedType, int on) noexcept
{
    const float sr = sampleRate;
    // The tables are read for the type still sounding, so storedType must already be set;
    // processOn sees to that. After a change of type it calls itself again, and the new row is
    // used then.
    const int st = storedType;
    b.type = requestedType;
    b.size = std::clamp (fx[kFxReverbSize], 0.0f, 1.0f);
    b.mixT = std::clamp (fx[kFxReverbMix], 0.0f, 1.0f);
    b.warpT = requestedType == kMassive ? std::clamp (fx[kFxReverbWarp], 0.0f, 1.0f) : 0.0f;
    b.preT = std::clamp (fx[kFxReverbPreDelay], 0.0f, 0.25f) * sr;

    const float T = std::clamp (fx[kFxReverbDecay], 0.1f, 60.0f) * sr;
    // r is the highs' decay time as a share of the whole. It stays at 0.05 or above, so 1 / r
    // below is at most 20.
    const float r = 1.0f - 0.95f * std::clamp (fx[kFxReverbDamping], 0.0f, 1.0f) * kDark[st];
    setSvfCoefs (b.lowCut, svfGain (std::clamp (fx[kFxReverbLowCut], 1.0f, 0.45f * sr), sr), 1.41421f);
    b.depth = (kDrift[st] + (st == kMassive ? 40.0f * warp : 0.0f)) * sr / 48000.0f;
    b.diffusion = kDiffusion[st];
    b.quietFor = std::uint32_t (std::max (4.0f * sr, T));

    float sumLen = 0.0f;
    for (int j = 0; j < kNumLines; ++j)
    {
        const float len = kLineMs[st][j] * 0.001f * sr * (b.size + 0.5f);
        b.targetLen[j] = len;
        sumLen += len;
        const float loop = len + (st == kMassive ? float (lines.allPassDelay[j]) : 0.0f);
        // exp (-6.9078) is 0.001, so the sound falls by 60 dB in T samples however long the loop
        // is. A 50 ms loop with a 1 s decay gets 0.71 per pass.
        lines.gain[j] = std::exp (-6.9078f * loop / T);
        // The highs lose h more than the lows on each pass through the line.
        const float nepers = 6.9078f * loop / T * (1.0f / r - 1.0f);
        if (damping.reference)
        {
            const float h = std::exp (-nepers);
            // With h = 0.5 the coefficient is 1/3 and the input 2/3: gain 1 at DC and (2/3) /
            // (4/3) = 0.5 at the Nyquist frequency.
            lines.dampCoef[j] = (1.0f - h) / (1.0f + h);
            lines.dampIn[j] = 1.0f - lines.dampCoef[j];
            lines.dampZero[j] = 0.0f;
        }
        else
        {
            // A = (1 / h^2 - 1) / 2, limited where h has vanished.
            const float A = std::min (0.5f * std::expm1 (2.0f * nepers), 1.0e12f);
            // A's limit matters here: a long loop with a short decay and full damping overflows
            // expm1, and an infinite P would make the pole NaN.
            const float pole = poleFor (damping.bend + damping.warp * A);
            // Scales the pole and zero together to gain 1 at DC, so damping leaves the lows' decay
            // to the feedback gain.
            const float in = (1.0f - pole) / (1.0f - damping.zero);
            lines.dampCoef[j] = pole;
            lines.dampIn[j] = in;
            lines.dampZero[j] = -damping.zero * in;
        }
        float& pc = lines.pc[j];
        float& ps = lines.ps[j];
        // Rounding in the per-sample rotation can change the phasor's length. Setting it back to 1
        // each block holds the modulation within the range the rings were sized for.
        const float mag = std::sqrt (pc * pc + ps * ps);
        if (mag > 0.0f)
        {
            pc /= mag;
            ps /= mag;
        }
        else
        {
            pc = 1.0f;
            ps = 0.0f;
        }
    }
    // Longer decays build up more sound and are turned down: a mean length of 50 ms gives 0.33 at
    // 1 s and 0.13 at 10 s.
    b.outGain = 1.1f * std::pow (sumLen / float (kNumLines) / T, 0.4f);

    b.setCoef = smoothingCoef (0.03f, sr);
    b.lenCoef = smoothingCoef (0.15f, sr);
    b.fadeCoef = smoothingCoef (0.02f, sr);
    b.typeCoef = smoothingCoef (0.004f, sr);
    b.fadeTarget = on != 0 ? 1.0f : 0.0f;
}

void Reverb::process (float* left, float* right, int n, int on, int type, const float* fx) noexcept
{
    onPath (path, [&] (auto isa) { processOn<decltype (isa)> (left, right, n, on, type, fx); });
}

int Reverb::glides (const Block& b, int n, Piece& p) noexcept
{
    const int st = storedType;
    const float typeTarget = b.type == st ? 1.0f : 0.0f;
    int count = n;
    // A pending change of type must take the slow path, since typeFade has to keep falling until
    // the switch.
    if (b.type == st && fadeSettled (fade, b.fadeTarget, b.fadeCoef) && glideSettled (typeFade, typeTarget, b.typeCoef)
        && glideSettled (mix, b.mixT, b.setCoef) && glideSettled (warp, b.warpT, b.setCoef)
        && glideSettled (preSmoothed, b.preT, b.setCoef))
    {
        // All settled: the same values for every sample.
        const float m = mix * fade;
        std::fill (p.fade, p.fade + n, fade);
        std::fill (p.pre, p.pre + n, preSmoothed);
        // Dry and wet are both full at m = 0.5; at 0.25 the wet is halved, at 0.75 the dry. A fade
        // of 0 leaves the dry sound at full level.
        std::fill (p.dry, p.dry + n, std::min (1.0f, 2.0f * (1.0f - m)));
        std::fill (p.wet, p.wet + n, std::min (1.0f, 2.0f * m) * b.outGain * typeFade);
        std::fill (p.apAmount, p.apAmount + n, warp * 0.7f);
        return n;
    }
    if (b.type == st)
    {
        fadeGlide (fade, b.fadeTarget, b.fadeCoef, p.fade, n);
        glide (typeFade, typeTarget, b.typeCoef, p.typeFade, n);
    }
    else
        for (int i = 0; i < n; ++i)
        {
            fade += (b.fadeTarget - fade) * b.fadeCoef;
            if (std::abs (b.fadeTarget - fade) < 0.00001f)
                fade = b.fadeTarget;
            typeFade += (typeTarget - typeFade) * b.typeCoef;
            if (typeFade < 0.001f)
            {
                // Sample i is not written. The short count makes run stop, and processOn swaps the
                // type and continues from that sample, with typeFade rising again from here.
                count = i;
                break;
            }
            p.fade[i] = fade;
            p.typeFade[i] = typeFade;
        }
    // wet and apAmount first hold the plain mix and warp; the loop below reads each before
    // overwriting it with the final gain. Only count samples are stepped, so the rest of the chunk
    // finds these glides where they stopped.
    glide (mix, b.mixT, b.setCoef, p.wet, count);
    glide (warp, b.warpT, b.setCoef, p.apAmount, count);
    glide (preSmoothed, b.preT, b.setCoef, p.pre, count);
    for (int i = 0; i < count; ++i)
    {
        const float m = p.wet[i] * p.fade[i];
        p.dry[i] = std::min (1.0f, 2.0f * (1.0f - m));
        p.wet[i] = std::min (1.0f, 2.0f * m) * b.outGain * p.typeFade[i];
        p.apAmount[i] *= 0.7f;
    }
    return count;
}

} // namespace vorn
