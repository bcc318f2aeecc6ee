// The voice's sound generation, measured on the engine's output: pitch of
// every wave, tuning offsets, unison, sub oscillator, glide, pan, drift,
// in-voice matrix destinations, velocity and the amplitude envelope.

#include "engine/dsp/InstructionSet.h"
#include "engine/dsp/Waves.h"
#include "engine/voice/Voice.h"
#include "presets/FactoryPatches.h"
#include "support/CaseName.h"
#include "support/EngineRig.h"
#include "support/FilterTypes.h"
#include "support/FloatBits.h"
#include "support/SoundRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

using namespace vorntest;

namespace {

using vorntest::bitsOf;
using vorntest::floatOf;

constexpr float kRate = 48000.0f;

// Peak level of a sine as the voice's envelope would give it: RMS x sqrt 2,
// without the output scale of 0.25 and the master stage's 0.1.
double sineLevelAt (const std::vector<float>& x, double t, double window = 0.004)
{
    return rmsAt (x, kRate, t, window) * std::sqrt (2.0) / 0.025;
}

} // namespace

TEST (Oscillators, PolynomialSineMatchesTheLibrarySine)
{
    double worst = 0.0;
    for (int i = 0; i < 100000; ++i)
    {
        const float p = float (i) / 100000.0f;
        worst = std::max (worst, std::abs (double (vorn::polySine (p)) - std::sin (2.0 * M_PI * double (p))));
    }
    EXPECT_LT (worst, 3.0e-7);
}

// The waves are one source run on one float or on lanes side by side; a lane
// must give the float version's value to the bit, or the same note would
// sound different depending on how many oscillators or voices share its
// pass. Phases sit on and next to the jumps, where the step residual works,
// and at the ends of the range.
TEST (Oscillators, LanesGiveTheSingleOscillatorValueToTheBit)
{
    const float phases[] = { 0.0f, 1.0e-4f, 0.003f, 0.0051f, 0.2499f, 0.25f, 0.3f, 0.3499f, 0.35f, 0.35001f, 0.5f,
                             0.6f, 0.7499f, 0.75f, 0.9f, 0.996f, 0.9999f, 0.99999994f };
    const float steps[] = { 1.0e-5f, 0.004f, 0.05f, 0.49f };
    const float widths[] = { 0.05f, 0.35f, 0.5f, 0.95f };
    auto bits = bitsOf;
    auto check = [&] (auto one, auto lanesOf, const char* wave) {
        for (float dt : steps)
            for (float w : widths)
                for (size_t first = 0; first < std::size (phases); ++first)
                {
                    float p[8], out[8];
                    for (int k = 0; k < 8; ++k)
                        p[k] = phases[(first + size_t (k)) % std::size (phases)];
                    lanesOf (p, dt, w, out);
                    for (int k = 0; k < 8; ++k)
                        ASSERT_EQ (bits (out[k]), bits (one (p[k], dt, w)))
                            << wave << " phase " << p[k] << " step " << dt << " width " << w << " lane " << k;
                }
    };
    auto forWave = [&] (auto waveTag, const char* name) {
        constexpr int wave = decltype (waveTag)::value;
        check ([] (float p, float dt, float w) { return vorn::waveAt<wave> (p, dt, w); },
               [] (const float* p, float dt, float w, float* out) {
                   vorn::storeLanes (out, vorn::waveAt<wave> (vorn::loadLanes<vorn::F4> (p), vorn::splat<vorn::F4> (dt), vorn::splat<vorn::F4> (w)));
                   vorn::storeLanes (out + 4, vorn::waveAt<wave> (vorn::loadLanes<vorn::F4> (p + 4), vorn::splat<vorn::F4> (dt), vorn::splat<vorn::F4> (w)));
               },
               name);
        check ([] (float p, float dt, float w) { return vorn::waveAt<wave> (p, dt, w); },
               [] (const float* p, float dt, float w, float* out) {
                   vorn::storeLanes (out, vorn::waveAt<wave> (vorn::loadLanes<vorn::F8> (p), vorn::splat<vorn::F8> (dt), vorn::splat<vorn::F8> (w)));
               },
               name);
    };
    forWave (std::integral_constant<int, vorn::kWaveSine> {}, "sine");
    forWave (std::integral_constant<int, vorn::kWaveSaw> {}, "saw");
    forWave (std::integral_constant<int, vorn::kWaveSquare> {}, "square");
    forWave (std::integral_constant<int, vorn::kWaveTriangle> {}, "triangle");

    // The phase steps and wraps the same way too.
    for (float dt : steps)
        for (float p : phases)
        {
            float out[4];
            vorn::storeLanes (out, vorn::advancePhase (vorn::splat<vorn::F4> (p), vorn::phaseStep (vorn::splat<vorn::F4> (dt * 1.5f))));
            EXPECT_EQ (bits (out[0]), bits (vorn::advancePhase (p, vorn::phaseStep (dt * 1.5f)))) << p << " " << dt;
        }
}

TEST (Oscillators, PanLawKeepsTheCentreAtUnityAndThePowerConstant)
{
    const auto centre = vorn::panGains (0.0f);
    EXPECT_EQ (centre.left, 1.0f);
    EXPECT_EQ (centre.right, 1.0f);
    for (float x : { -1.0f, -0.5f, 0.3f, 1.0f })
    {
        const auto g = vorn::panGains (x);
        EXPECT_NEAR (g.left * g.left + g.right * g.right, 2.0f, 1e-5f) << x;
    }
    EXPECT_NEAR (vorn::panGains (-1.0f).right, 0.0f, 1e-6f);
    EXPECT_NEAR (vorn::panGains (-3.0f).left, vorn::panGains (-1.0f).left, 1e-6f); // beyond the side counts as the side
}

// ---- Pitch ---------------------------------------------------------------

struct PitchCase
{
    int wave;
    int note;
    int semi;
    float cents;
    const char* why;
};

class WavePitch : public ::testing::TestWithParam<PitchCase>
{};

TEST_P (WavePitch, FollowsEqualTemperamentFromA440)
{
    const PitchCase c = GetParam();
    vorn::Params p = cleanPatch (c.wave);
    p.osc[0].semi = c.semi;
    p.osc[0].cents = c.cents;
    p.osc[0].pw = 0.3f;
    EngineRig rig (p, kRate);
    rig.noteOn (0, c.note);
    rig.renderSeconds (1.0);

    const double expected = noteHz (c.note + c.semi + c.cents / 100.0);
    const double measured = zeroCrossingFrequency (rig.left, kRate, size_t (0.1 * kRate));
    EXPECT_NEAR (measured / expected, 1.0, 2e-4) << "measured " << measured << " Hz, expected " << expected;
    EXPECT_EQ (rig.left, rig.right); // centred: both channels alike
}

INSTANTIATE_TEST_SUITE_P (Waves, WavePitch, ::testing::Values (PitchCase { vorn::kWaveSine, 69, 0, 0.0f, "sine A4 is 440 Hz" }, PitchCase { vorn::kWaveSine, 60, 0, 0.0f, "sine middle C" }, PitchCase { vorn::kWaveSaw, 57, 7, 0.0f, "saw a fifth up" }, PitchCase { vorn::kWaveSaw, 33, 0, -25.0f, "saw a low bass note flattened" }, PitchCase { vorn::kWaveSquare, 45, -12, 50.0f, "square an octave down a quarter tone up" }, PitchCase { vorn::kWaveTriangle, 81, 24, -100.0f, "triangle two octaves up a semitone down" }, PitchCase { vorn::kWaveSine, 40, -24, 100.0f, "sine two octaves down a semitone up" }),
                          [] (const ::testing::TestParamInfo<PitchCase>& pitch) { return vorntest::caseName (pitch.param.why); });

TEST (Voice, NoiseIsBroadbandAndUnpitched)
{
    EngineRig rig (linearPatch (vorn::kWaveNoise), kRate);
    rig.noteOn (0, 69);
    rig.renderSeconds (1.0);
    const size_t from = size_t (0.1 * kRate);
    // Uniform noise in [-1, 1): RMS 1/sqrt 3 before the output scale, less the
    // band above the open filter's 20 kHz.
    EXPECT_NEAR (rms (rig.left, from) / 0.025, std::sqrt (20.0 / 24.0 / 3.0), 0.02);
    // Roughly flat: no band holds much more than another.
    const double low = magnitudeAt (rig.left, 300.0, kRate, from);
    const double high = magnitudeAt (rig.left, 9000.0, kRate, from);
    EXPECT_LT (std::abs (toDb (low / high)), 10.0);
}

// ---- Noise and random values at every sample rate ---------------------------

namespace {

// The noise as the filter section (or, for a sub all around the filter, the
// output) receives it: a voice's source pass alone, half a second.
std::vector<float> noiseAt (const vorn::Params& p, float rate, bool subAround)
{
    vorn::Voice v;
    v.start (60, 1.0f, 1, p, rate);
    auto chunk = std::make_unique<vorn::VoiceChunk>();
    const vorn::VoiceInputs in;
    std::vector<float> out;
    while (out.size() < size_t (0.5 * rate))
    {
        v.renderSource (*chunk, 256, p, rate, in);
        const float* x = subAround ? chunk->direct : chunk->filter.left;
        out.insert (out.end(), x, x + chunk->filter.count);
    }
    return out;
}

// Mean square of x between two frequencies, from its spectrum (Parseval).
double bandPower (const std::vector<float>& x, float rate, double from, double to)
{
    size_t n = 1;
    while (n < x.size())
        n <<= 1;
    std::vector<std::complex<double>> spectrum (n);
    std::copy (x.begin(), x.end(), spectrum.begin());
    vorntest::fft (spectrum);
    double sum = 0.0;
    for (size_t k = 1; k < n / 2; ++k)
    {
        const double f = double (k) * rate / double (n);
        if (f >= from && f < to)
            sum += 2.0 * std::norm (spectrum[k]);
    }
    return sum / (double (n) * double (x.size()));
}

struct NoiseSource
{
    const char* name;
    int kind; // 0 an oscillator, 1 an oscillator's three unison copies, 2 the sub around the filter
};

class NoiseAtEveryRate : public ::testing::TestWithParam<std::tuple<NoiseSource, float>>
{};

} // namespace

// Noise drawn once per sample spreads its power over half the rate: the
// same draws at 96 kHz put half of it above the audible band, 3 dB less per
// hertz in it. It keeps the 48 kHz sound instead: the audible band (20 Hz
// to 20 kHz) at the level it has at 48 kHz, at every rate, and above 48 kHz
// no wider a band than there (next to nothing above 30 kHz).
TEST_P (NoiseAtEveryRate, KeepsTheAudibleBandOf48kHz)
{
    const auto& [source, rate] = GetParam();
    vorn::Params p = cleanPatch (vorn::kWaveNoise);
    if (source.kind == 1)
    {
        p.uni_voices = 3;
        p.uni_detune = 12.0f;
        p.uni_width = 0.6f;
    }
    if (source.kind == 2)
    {
        p.osc[0].level = 0.0f;
        p.sub_wave = vorn::kWaveNoise;
        p.sub_level = 1.0f;
        p.sub_direct = 1.0f;
    }
    const bool sub = source.kind == 2;
    const std::vector<float> reference = noiseAt (p, 48000.0f, sub), x = noiseAt (p, rate, sub);
    const double heard = bandPower (x, rate, 20.0, 20000.0), heardAt48 = bandPower (reference, 48000.0f, 20.0, 20000.0);
    ASSERT_GT (heardAt48, 0.01);
    EXPECT_NEAR (10.0 * std::log10 (heard / heardAt48), 0.0, 0.15) << "the audible band against 48 kHz, dB";
    if (rate > 60000.0f)
        EXPECT_LT (bandPower (x, rate, 30000.0, rate), 0.01 * heard) << "above 30 kHz";
}

INSTANTIATE_TEST_SUITE_P (Sources, NoiseAtEveryRate,
                          ::testing::Combine (::testing::Values (NoiseSource { "oscillator", 0 },
                                                                 NoiseSource { "unison copies", 1 },
                                                                 NoiseSource { "sub around the filter", 2 }),
                                              ::testing::Values (44100.0f, 88200.0f, 96000.0f, 192000.0f)),
                          [] (const ::testing::TestParamInfo<std::tuple<NoiseSource, float>>& param) {
                              return vorntest::caseName (std::string (std::get<0> (param.param).name) + " at "
                                                         + std::to_string (int (std::get<1> (param.param))));
                          });

// A voice's random values (its LFOs' sample-and-hold and smooth random
// steps, a free LFO's start, the drift's targets) are the same at every
// rate: they are drawn as time goes by, and a noise oscillator, which draws
// once per sample, draws from a generator of its own. (The LFOs' rates keep
// their steps clear of the drift's, every 0.3 s: two draws in one instant
// would take their order from the rate's rounding.)
TEST (Voice, RandomValuesAreTheSameAtEveryRate)
{
    vorn::Params p = cleanPatch (vorn::kWaveSaw);
    p.osc[1].wave = vorn::kWaveNoise;
    p.osc[1].level = 0.5f;
    p.drift = 0.5f;
    p.lfo[0].shape = vorn::kLfoSampleHold;
    p.lfo[0].sync = 0;
    p.lfo[0].rate = 7.3f;
    p.lfo[1].shape = vorn::kLfoSmoothRandom;
    p.lfo[1].sync = 0;
    p.lfo[1].rate = 2.9f;
    p.lfo[1].start = vorn::kLfoFree;
    p.matrix[0] = { vorn::kSrcLfo1, vorn::kDstOscPitch1, 0.2f };
    p.matrix[1] = { vorn::kSrcLfo1 + 1, vorn::kDstCutoff, 0.3f };
    struct Draws
    {
        std::vector<float> held, smooth, drift;
        float freePhase = 0.0f, noteRandom = 0.0f;
    };
    auto drawsAt = [&p] (float rate) {
        vorn::Voice v;
        v.rng = 1234u;
        v.start (57, 0.8f, 1, p, rate);
        Draws d;
        d.freePhase = float (v.lfo[1].phase);
        d.noteRandom = v.noteRandom;
        auto chunk = std::make_unique<vorn::VoiceChunk>();
        const vorn::VoiceInputs in;
        auto note = [] (std::vector<float>& seen, float x) {
            if (seen.empty() || seen.back() != x)
                seen.push_back (x);
        };
        for (size_t done = 0; done < size_t (1.0 * rate); done += 64)
        {
            v.renderSource (*chunk, 64, p, rate, in);
            note (d.held, v.lfo[0].held);
            note (d.smooth, v.lfo[1].randTo);
            note (d.drift, v.driftPitchTarget);
        }
        return d;
    };
    auto same = [] (const std::vector<float>& a, const std::vector<float>& b) {
        const size_t n = std::min (a.size(), b.size());
        return std::equal (a.begin(), a.begin() + long (n), b.begin());
    };
    const Draws at48 = drawsAt (48000.0f);
    ASSERT_GE (at48.held.size(), 7u);
    ASSERT_GE (at48.smooth.size(), 3u);
    ASSERT_GE (at48.drift.size(), 4u);
    for (const float rate : { 44100.0f, 88200.0f, 96000.0f, 192000.0f })
    {
        const Draws d = drawsAt (rate);
        EXPECT_EQ (d.freePhase, at48.freePhase) << rate;
        EXPECT_EQ (d.noteRandom, at48.noteRandom) << rate;
        EXPECT_GE (d.held.size() + 1, at48.held.size()) << rate;
        EXPECT_TRUE (same (d.held, at48.held)) << "sample and hold at " << rate;
        EXPECT_TRUE (same (d.smooth, at48.smooth)) << "smooth random at " << rate;
        EXPECT_TRUE (same (d.drift, at48.drift)) << "drift at " << rate;
    }
}

TEST (Voice, PitchBendAndPitchDestinationsMoveEveryOscillatorAndTheSub)
{
    struct Case
    {
        const char* what;
        int bendRange;
        float bend;
        int dst;
        double semitonesOsc;
        double semitonesSub;
    };
    const Case cases[] = {
        { "bend +1 over 2 semitones", 2, 1.0f, 0, 2.0, 2.0 },
        { "bend -0.5 over 12", 12, -0.5f, 0, -6.0, -6.0 },
        { "Pitch (all) at 0.5", 2, 0.0f, vorn::kDstPitch, 12.0, 12.0 },
        { "Osc 1 Pitch at 0.5", 2, 0.0f, vorn::kDstOscPitch1, 12.0, 0.0 },
    };
    for (const Case& c : cases)
    {
        for (bool sub : { false, true })
        {
            vorn::Params p = cleanPatch (vorn::kWaveSine);
            p.bend = c.bendRange;
            p.pitch_bend = c.bend;
            p.mod_wheel = 0.5f;
            if (c.dst != 0)
                p.matrix[0] = { vorn::kSrcModWheel, c.dst, 1.0f };
            if (sub)
            {
                p.osc[0].level = 0.0f;
                p.sub_level = 1.0f;
                p.sub_oct = 0;
            }
            EngineRig rig (p, kRate);
            rig.noteOn (0, 57);
            rig.renderSeconds (0.6);
            const double measured = semitones (zeroCrossingFrequency (rig.left, kRate, size_t (0.1 * kRate)), 220.0);
            EXPECT_NEAR (measured, sub ? c.semitonesSub : c.semitonesOsc, 0.01) << c.what << (sub ? " (sub)" : "");
        }
    }
}

// ---- Unison ----------------------------------------------------------------

TEST (Voice, TwoUnisonCopiesSitAtMinusAndPlusTheDetuneOnEitherSide)
{
    vorn::Params p = cleanPatch (vorn::kWaveSine);
    p.uni_voices = 2;
    p.uni_detune = 20.0f;
    p.uni_width = 1.0f;
    EngineRig rig (p, kRate);
    rig.noteOn (0, 69);
    rig.renderSeconds (1.0);
    const size_t from = size_t (0.1 * kRate);
    EXPECT_NEAR (1200.0 * std::log2 (zeroCrossingFrequency (rig.left, kRate, from) / 440.0), -20.0, 0.3);
    EXPECT_NEAR (1200.0 * std::log2 (zeroCrossingFrequency (rig.right, kRate, from) / 440.0), 20.0, 0.3);
    // Full width: the flattest copy only on the left, the sharpest only on the right.
    EXPECT_LT (magnitudeAt (rig.left, 440.0 * std::pow (2.0, 20.0 / 1200.0), kRate, from),
               0.01 * magnitudeAt (rig.left, 440.0 * std::pow (2.0, -20.0 / 1200.0), kRate, from));
}

TEST (Voice, UnisonKeepsTheLevelAndWidthZeroStaysCentred)
{
    auto levels = [] (int voices, float width) {
        vorn::Params p = linearPatch (vorn::kWaveSine);
        p.uni_voices = voices;
        p.uni_detune = 30.0f;
        p.uni_width = width;
        EngineRig rig (p, kRate);
        rig.noteOn (0, 69);
        rig.renderSeconds (2.0);
        const size_t from = size_t (0.1 * kRate);
        return std::make_pair (rms (rig.left, from), rms (rig.right, from));
    };
    const auto single = levels (1, 0.8f);
    for (int n : { 2, 4, 8 })
    {
        const auto centred = levels (n, 0.0f);
        EXPECT_NEAR (centred.first / centred.second, 1.0, 1e-4) << n;
        // Copies add as uncorrelated signals; the 1/sqrt n scaling keeps the power.
        EXPECT_NEAR (toDb (centred.first / single.first), 0.0, 1.0) << n;
    }
}

TEST (Voice, UnisonCopiesSpreadAcrossTheDetuneRange)
{
    vorn::Params p = cleanPatch (vorn::kWaveSine);
    p.uni_voices = 3;
    p.uni_detune = 50.0f;
    p.uni_width = 0.0f;
    EngineRig rig (p, kRate);
    rig.noteOn (0, 69);
    rig.renderSeconds (2.0);
    const size_t from = size_t (0.1 * kRate);
    const double edge = magnitudeAt (rig.left, 440.0 * std::pow (2.0, 50.0 / 1200.0), kRate, from);
    const double middle = magnitudeAt (rig.left, 440.0, kRate, from);
    const double between = magnitudeAt (rig.left, 440.0 * std::pow (2.0, 25.0 / 1200.0), kRate, from);
    EXPECT_NEAR (edge / middle, 1.0, 0.1);
    EXPECT_LT (between, 0.2 * middle);
}

// ---- Sub oscillator --------------------------------------------------------

struct SubCase
{
    int note;
    int octaves;
    int followRoot;
    int root;
    double expectedHz;
    const char* why;
};

class SubPitch : public ::testing::TestWithParam<SubCase>
{};

TEST_P (SubPitch, TakesItsOctaveAndRoot)
{
    const SubCase c = GetParam();
    vorn::Params p = cleanPatch (vorn::kWaveSine);
    p.osc[0].level = 0.0f;
    p.sub_level = 1.0f;
    p.sub_direct = 1.0f;
    p.sub_oct = c.octaves;
    p.sub_root = c.followRoot;
    p.key_root = c.root;
    EngineRig rig (p, kRate);
    rig.noteOn (0, c.note);
    rig.renderSeconds (1.5);
    const double measured = zeroCrossingFrequency (rig.left, kRate, size_t (0.2 * kRate));
    EXPECT_NEAR (measured / c.expectedHz, 1.0, 3e-4) << c.why << ": measured " << measured;
    EXPECT_NEAR (rig.voice (0).subFrequency / c.expectedHz, 1.0, 1e-5) << c.why;
}

INSTANTIATE_TEST_SUITE_P (Sub, SubPitch, ::testing::Values (SubCase { 57, 0, 0, 0, 220.0, "no octave" }, SubCase { 57, 1, 0, 0, 110.0, "one octave down" }, SubCase { 57, 2, 0, 0, 55.0, "two octaves down" }, SubCase { 57, 3, 0, 0, 55.0, "a third octave would fall below 30 Hz" }, SubCase { 33, 1, 0, 0, 27.5 * 2.0, "A1: its octave down would be 27.5 Hz, so it stays" }, SubCase { 64, 0, 1, 0, 261.6255653, "E4 follows the root C4" }, SubCase { 64, 1, 1, 0, 130.8127827, "E4 follows the root C, an octave down" }, SubCase { 67, 0, 1, 7, 391.9954360, "G4 on root G is its own root" }, SubCase { 23, 0, 1, 9, 55.0, "B0 on root A: A0 (27.5 Hz) is too low, A1 instead" }),
                          [] (const ::testing::TestParamInfo<SubCase>& sub) { return vorntest::caseName (sub.param.why); });

TEST (Voice, SubBypassSendsItsShareAroundTheFilter)
{
    auto subLevel = [] (float direct) {
        vorn::Params p = linearPatch (vorn::kWaveSine);
        p.osc[0].level = 0.0f;
        p.sub_level = 1.0f;
        p.sub_oct = 0;
        p.sub_direct = direct;
        p.f_cutoff = 20.0f; // the filter removes whatever goes through it
        p.f_type = vorn::choiceOf (vorn::FilterType::lp24);
        EngineRig rig (p, kRate);
        rig.noteOn (0, 81); // 880 Hz, far above the cutoff
        rig.renderSeconds (0.5);
        return rms (rig.left, size_t (0.1 * kRate));
    };
    const double full = subLevel (1.0f);
    EXPECT_NEAR (full / 0.025 * std::sqrt (2.0), 0.45, 0.01); // sub level 1 is 0.45 of an oscillator
    EXPECT_NEAR (subLevel (0.5f) / full, 0.5, 0.01);
    EXPECT_LT (subLevel (0.0f) / full, 0.001);
}

// The share around the filter waits as long as the filter path takes, so
// the two shares of the sub meet in phase at every sample rate: with the
// filter wide open, half and half sounds as loud as the two shares added
// (each measured alone at its level in the split, as the drives are not
// linear), never a comb. An 880 Hz sub makes a misalignment loud: the 23
// samples of one oversampled stage turn it by 165 degrees at 44.1 kHz.
struct BypassPath
{
    const char* name;
    vorn::FilterType type;
    float drive;
    int hq;                // f_hq: -1 off, 1 twice, 2 four times
    float driveFromMatrix; // velocity 1 to drive: the stages on without the patch's drive
    int voices;            // voices on the note, side by side
};

class SubBypass : public ::testing::TestWithParam<std::tuple<BypassPath, float>>
{};

TEST_P (SubBypass, MeetsTheFilteredShareInPhaseAtEveryRate)
{
    const auto& [path, rate] = GetParam();
    auto fundamental = [&, path = path, rate = rate] (float level, float direct) {
        vorn::Params p = linearPatch (vorn::kWaveSine);
        p.osc[0].level = 0.0f;
        p.sub_level = level;
        p.sub_oct = 0;
        p.sub_direct = direct;
        p.f_type = vorn::choiceOf (path.type);
        p.f_cutoff = 20000.0f; // each family's highest
        p.f_drive = path.drive;
        p.f_hq = path.hq;
        p.matrix[0] = { vorn::kSrcVelocity, vorn::kDstDrive, path.driveFromMatrix };
        EngineRig rig (p, rate);
        for (int k = 0; k < path.voices; ++k)
            rig.noteOn (k, 81);
        rig.renderSeconds (0.3);
        return magnitudeAt (rig.left, 880.0, rate, size_t (0.1 * rate));
    };
    const double filtered = fundamental (0.15f, 0.0f), around = fundamental (0.15f, 1.0f);
    const double split = fundamental (0.3f, 0.5f);
    ASSERT_GT (filtered, 0.0);
    ASSERT_GT (around, 0.0);
    EXPECT_NEAR (toDb (split / (filtered + around)), 0.0, 0.4)
        << "filtered share " << toDb (filtered) << " dB, share around " << toDb (around) << " dB";
}

INSTANTIATE_TEST_SUITE_P (
    Paths, SubBypass,
    ::testing::Combine (::testing::Values (BypassPath { "LP 12", vorn::FilterType::lp12, 0.0f, -1, 0.0f, 1 },
                                           BypassPath { "LP 24 with drive", vorn::FilterType::lp24, 0.4f, -1, 0.0f, 1 },
                                           BypassPath { "Ladder", vorn::FilterType::ladder24, 0.0f, -1, 0.0f, 1 },
                                           BypassPath { "Ladder with drive", vorn::FilterType::ladder24, 0.55f, -1, 0.0f, 1 },
                                           BypassPath { "Ladder twice", vorn::FilterType::ladder24, 0.5f, 1, 0.0f, 1 },
                                           BypassPath { "Ladder four times", vorn::FilterType::ladder24, 0.5f, 2, 0.0f, 1 },
                                           BypassPath { "Diode", vorn::FilterType::diode18, 0.0f, -1, 0.0f, 1 },
                                           BypassPath { "OTA drive from the matrix", vorn::FilterType::ota24, 0.0f, -1, 0.5f, 1 },
                                           BypassPath { "Scream with drive five voices", vorn::FilterType::scream12, 0.3f, -1, 0.0f, 5 }),
                        ::testing::Values (44100.0f, 48000.0f, 96000.0f, 192000.0f)),
    [] (const ::testing::TestParamInfo<std::tuple<BypassPath, float>>& param) {
        return vorntest::caseName (std::string (std::get<0> (param.param).name) + " at "
                                   + std::to_string (int (std::get<1> (param.param))));
    });

// ---- Glide -----------------------------------------------------------------

// After a glide starts, the remaining distance shrinks by 99 % in the glide time.
void expectGlide (const std::vector<PitchPoint>& track, double start, double from, double to, double time)
{
    for (double frac : { 0.25, 0.5, 1.0 })
    {
        const double t = start + frac * time;
        const double expected = to - (to - from) * std::exp (-4.6 * frac);
        const double measured = 69.0 + semitones (pitchAt (track, t), 440.0);
        EXPECT_NEAR (measured, expected, 0.15 + 0.1 * std::abs (to - expected)) << "at " << frac << " of the glide";
    }
    EXPECT_NEAR (69.0 + semitones (pitchAt (track, start + 2.5 * time), 440.0), to, 0.01);
}

TEST (Voice, LegatoGlideCoversItsDistanceInTheGlideTime)
{
    const float glide = 0.2f;
    EngineRig rig (cleanPatch (vorn::kWaveSine), kRate);
    rig.noteOn (0, 69);
    rig.renderSeconds (0.3);
    const double start = rig.seconds();
    // What the keyboard handling does for a legato note: a new note, the glide coefficient.
    vorn::Voice& v = rig.voice (0);
    v.note = 81;
    v.glideCoef = vorn::reachCoef (glide, kRate);
    rig.renderSeconds (0.2, 64);
    EXPECT_EQ (v.src[vorn::kSrcSlide], 1.0f);
    rig.renderSeconds (0.8);
    EXPECT_EQ (v.glidePitch, 81.0f); // snapped within 0.002 semitones
    EXPECT_EQ (v.src[vorn::kSrcSlide], 0.0f);
    expectGlide (pitchTrack (rig.left, kRate), start, 69.0, 81.0, glide);
}

// ---- Pan and spread ----------------------------------------------------------

TEST (Voice, PanAndSpreadPlaceTheOscillators)
{
    struct Case
    {
        float pan1, pan2, spread;
        double left1, right1, left2, right2; // gains of oscillator 1 and 2 on each side
    };
    const double s = std::sqrt (2.0);
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, 1.0, 1.0, 1.0, 1.0 },
        { -1.0f, 1.0f, 0.0f, s, 0.0, 0.0, s },
        { 0.0f, 0.0f, 1.0f, s, 0.0, 0.0, s },      // spread: odd oscillators left, even right
        { 0.5f, -0.5f, 0.5f, 1.0, 1.0, 1.0, 1.0 }, // spread cancels the pans
    };
    for (const Case& c : cases)
    {
        vorn::Params p = linearPatch (vorn::kWaveSine);
        p.osc[1] = p.osc[0];
        p.osc[1].semi = 12;
        p.osc[0].pan = c.pan1;
        p.osc[1].pan = c.pan2;
        p.spread = c.spread;
        EngineRig rig (p, kRate);
        rig.noteOn (0, 57);
        rig.renderSeconds (0.5);
        const size_t from = size_t (0.1 * kRate);
        const double unit = 0.025; // a sine at level 1 through the linear master
        EXPECT_NEAR (magnitudeAt (rig.left, 220.0, kRate, from) / unit, c.left1, 0.01);
        EXPECT_NEAR (magnitudeAt (rig.right, 220.0, kRate, from) / unit, c.right1, 0.01);
        EXPECT_NEAR (magnitudeAt (rig.left, 440.0, kRate, from) / unit, c.left2, 0.01);
        EXPECT_NEAR (magnitudeAt (rig.right, 440.0, kRate, from) / unit, c.right2, 0.01);
    }
}

// ---- Drift -------------------------------------------------------------------

TEST (Voice, DriftWandersTheTuningWithinItsRange)
{
    vorn::Params p = cleanPatch (vorn::kWaveSine);
    p.drift = 1.0f;
    EngineRig rig (p, kRate);
    rig.noteOn (0, 69);
    rig.renderSeconds (4.0);
    const auto track = pitchTrack (rig.left, kRate, size_t (0.05 * kRate));
    double low = 1e9, high = -1e9;
    for (const PitchPoint& pt : track)
    {
        const double st = semitones (pt.hz, 440.0);
        low = std::min (low, st);
        high = std::max (high, st);
    }
    // 0.15 semitones of wander plus up to 4 cents of fixed detune.
    EXPECT_LT (high, 0.19 + 0.01);
    EXPECT_GT (low, -0.19 - 0.01);
    EXPECT_GT (high - low, 0.02); // it does move
}

// ---- Destinations inside the voice --------------------------------------------

TEST (Voice, LevelAmpAndPulseWidthDestinations)
{
    auto level = [] (int dst, float wheel, int wave = vorn::kWaveSine, float baseLevel = 1.0f) {
        vorn::Params p = linearPatch (wave);
        p.osc[0].level = baseLevel;
        p.mod_wheel = wheel;
        p.matrix[0] = { vorn::kSrcModWheel, dst, 1.0f };
        EngineRig rig (p, kRate);
        rig.noteOn (0, 57);
        rig.renderSeconds (0.5);
        return rig;
    };
    const size_t from = size_t (0.1 * kRate);
    const double unit = 0.025;
    EXPECT_NEAR (magnitudeAt (level (vorn::kDstAmp, 1.0f).left, 220.0, kRate, from) / unit, 2.0, 0.02); // x2
    EXPECT_EQ (peak (level (vorn::kDstAmp, -1.0f).left, from), 0.0);                                    // x0
    EXPECT_NEAR (magnitudeAt (level (vorn::kDstOscLevel1, -0.5f).left, 220.0, kRate, from) / unit, 0.5, 0.01);
    EXPECT_NEAR (magnitudeAt (level (vorn::kDstOscLevel1, 1.0f, vorn::kWaveSine, 0.0f).left, 220.0, kRate, from) / unit,
                 1.0, 0.01); // clamped at 1

    // Pulse width 0.5 + 0.45 x 1 -> 0.95: a narrow pulse, weak fundamental
    // compared with the square's 4/pi.
    const double square = magnitudeAt (level (vorn::kDstPulseWidth, 0.0f, vorn::kWaveSquare).left, 220.0, kRate, from);
    const double narrow = magnitudeAt (level (vorn::kDstPulseWidth, 1.0f, vorn::kWaveSquare).left, 220.0, kRate, from);
    EXPECT_NEAR (square / unit, 4.0 / M_PI, 0.02);
    EXPECT_NEAR (narrow / square, std::sin (M_PI * 0.05), 0.02);
}

TEST (Voice, SilentOscillatorKeepsItsPhaseAndResumesFromIt)
{
    // Level 0: the sine's phase stays at its start; raised later it begins at 0, rising.
    vorn::Params p = linearPatch (vorn::kWaveSine);
    p.osc[0].level = 0.0f;
    p.osc[1].wave = vorn::kWaveSine; // keeps the voice audible for the envelope
    p.osc[1].level = 0.0f;
    EngineRig rig (p, kRate);
    rig.noteOn (0, 57);
    rig.render (4800, 64); // a whole number of 16-sample stretches
    rig.p.osc[0].level = 1.0f;
    const size_t onset = rig.now();
    rig.render (218); // one cycle of 220 Hz
    EXPECT_EQ (rig.left[onset - 1], 0.0f);
    // The phase of the first cycle: 0 but for the open filter's slight lag.
    const double step = 2.0 * M_PI * 220.0 / kRate;
    double a = 0.0, b = 0.0;
    for (int i = 0; i < 218; ++i)
    {
        a += rig.left[onset + size_t (i)] * std::sin (step * i);
        b += rig.left[onset + size_t (i)] * std::cos (step * i);
    }
    EXPECT_NEAR (std::atan2 (b, a), 0.0, 0.05);
}

// ---- Velocity ----------------------------------------------------------------

TEST (Voice, VelocityAmountScalesTheLevel)
{
    struct Case
    {
        float amount, velocity;
        double gain;
    };
    const Case cases[] = {
        { 0.0f, 0.2f, 1.0 },
        { 1.0f, 1.0f, 1.0 },
        { 1.0f, 0.5f, 0.5 },
        { 1.0f, 0.0f, 0.0 },
        { 0.5f, 0.0f, 0.5 },
    };
    for (const Case& c : cases)
    {
        vorn::Params p = linearPatch (vorn::kWaveSine);
        p.vel_amount = c.amount;
        p.acc_vel = 127;
        EngineRig rig (p, kRate);
        rig.noteOn (0, 57, c.velocity);
        rig.renderSeconds (0.4);
        EXPECT_NEAR (magnitudeAt (rig.left, 220.0, kRate, size_t (0.1 * kRate)) / 0.025, c.gain, 0.01)
            << c.amount << " " << c.velocity;
    }
}

// ---- Amplitude envelope --------------------------------------------------------

TEST (Voice, AmplitudeEnvelopeTiming)
{
    vorn::Params p = linearPatch (vorn::kWaveSine);
    p.env[0] = { 0.1f, 0.2f, 0.5f, 0.3f };
    EngineRig rig (p, kRate);
    rig.noteOn (0, 93); // 1760 Hz: short cycles for short windows
    rig.renderSeconds (1.0);
    rig.noteOff (0);
    const double release = rig.seconds();
    rig.renderSeconds (1.0);

    const double w = 0.002;
    // Linear attack over 0.1 s.
    EXPECT_NEAR (sineLevelAt (rig.left, 0.05 - w / 2, w), 0.5, 0.03);
    EXPECT_NEAR (sineLevelAt (rig.left, 0.025 - w / 2, w), 0.25, 0.03);
    EXPECT_NEAR (sineLevelAt (rig.left, 0.1 - w, w), 0.98, 0.03);
    // Decay: 99 % of the way to the sustain in 0.2 s.
    EXPECT_NEAR (sineLevelAt (rig.left, 0.2, w), 0.5 + 0.5 * std::exp (-2.3), 0.02);
    EXPECT_NEAR (sineLevelAt (rig.left, 0.3, w), 0.505, 0.01);
    EXPECT_NEAR (sineLevelAt (rig.left, 0.8, w), 0.5, 0.005);
    // Release: -40 dB in its 0.3 s, and nothing at all once the envelope has ended.
    EXPECT_NEAR (toDb (sineLevelAt (rig.left, release + 0.3, w) / 0.5), -40.0, 1.5);
    EXPECT_FALSE (rig.voice (0).active);
    const size_t silentFrom = size_t ((release + 2.0 * 0.3) * kRate);
    EXPECT_EQ (peak (rig.left, silentFrom), 0.0);
    EXPECT_EQ (peak (rig.right, silentFrom), 0.0);
}

TEST (Voice, StartFadesInWithoutAClick)
{
    for (int wave : { vorn::kWaveSine, vorn::kWaveSaw, vorn::kWaveSquare, vorn::kWaveTriangle })
    {
        vorn::Params p = cleanPatch (wave);
        p.env[0].a = 0.0f; // an instant attack: only the 3 ms fade-in softens the start
        EngineRig rig (p, kRate);
        rig.noteOn (0, 45);
        rig.renderSeconds (0.05);
        // No step larger than the wave's own steepest slope gives once it is fully in.
        EXPECT_LE (largestStep (rig.left, 1, 200), largestStep (rig.left, 1000) * 1.01 + 1e-3) << wave;
        EXPECT_EQ (rig.left[0], 0.0f);
    }
}

TEST (Voice, ReleasedVoiceEndsAndRenderingItAgainDoesNothing)
{
    EngineRig rig (cleanPatch(), kRate);
    rig.noteOn (0, 60);
    rig.renderSeconds (0.1);
    rig.noteOff (0);
    EXPECT_EQ (rig.voice (0).gate, 0);
    for (const auto& e : rig.voice (0).env)
        EXPECT_EQ (e.stage, vorn::EnvState::kRelease);
    rig.renderSeconds (0.5);
    EXPECT_FALSE (rig.voice (0).active);
    EXPECT_EQ (rig.voice (0).env[vorn::kEnvAmp].stage, vorn::EnvState::kIdle);
    // An ended voice is not rendered again: the engine adds nothing.
    const size_t from = rig.now();
    rig.renderSeconds (0.1);
    EXPECT_EQ (peak (rig.left, from), 0.0);
}

TEST (Voice, RenderOfNoSamplesClearsTheDestinationSums)
{
    vorn::Params p = cleanPatch();
    p.mod_wheel = 0.5f;
    p.matrix[0] = { vorn::kSrcModWheel, vorn::kDstCutoff, 1.0f };
    EngineRig rig (p, kRate);
    rig.noteOn (0, 60);
    rig.renderSeconds (0.01);
    EXPECT_EQ (rig.voice (0).modDst[vorn::kDstCutoff], 0.5f);
    float l = 0.0f, r = 0.0f;
    vorn::VoiceInputs in;
    rig.voice (0).render (&l, &r, 0, rig.p, kRate, in);
    for (float m : rig.voice (0).modDst)
        EXPECT_EQ (m, 0.0f);
    EXPECT_EQ (l, 0.0f);
}

// ---- The filter runs once while both channels carry the same signal ---------------

TEST (Voice, SharedChannelFilterGivesTheSameSoundAsTwoChannels)
{
    // An LFO fading in on oscillator 1's pan: the channels are identical for a
    // while, then part. Every filter family with drive, the ladder also with
    // its high-quality paths.
    using vorn::FilterType;
    struct Case
    {
        FilterType type;
        int hq;
    };
    for (const Case c : { Case { FilterType::lp24, 0 }, Case { FilterType::notch, 0 }, Case { FilterType::ladder24, 0 },
                          Case { FilterType::ladder24, 1 }, Case { FilterType::ladder24, 2 }, Case { FilterType::diode18, 0 },
                          Case { FilterType::ota24, 0 }, Case { FilterType::cem24, 0 }, Case { FilterType::svf12Multimode, 0 },
                          Case { FilterType::scream12, 0 } })
    {
        const FilterType type = c.type;
        vorn::Params p = cleanPatch (vorn::kWaveSaw);
        p.f_type = vorn::choiceOf (type);
        p.f_hq = c.hq;
        p.f_cutoff = 900.0f;
        p.f_res = 0.6f;
        p.f_drive = 0.4f;
        p.f_env = 0.3f;
        p.env[1] = { 0.01f, 0.2f, 0.2f, 0.2f };
        p.lfo[0].rate = 3.0f;
        p.lfo[0].fade = 0.2f;
        p.lfo[0].phase = 0.25f;
        p.matrix[0] = { vorn::kSrcLfo1, vorn::kDstOscPan1, 1.0f };

        EngineRig shared (p, kRate), stereo (p, kRate);
        shared.noteOn (0, 45);
        stereo.noteOn (0, 45);
        stereo.voice (0).monoPath = 0;
        shared.renderSeconds (0.5);
        stereo.renderSeconds (0.5);
        EXPECT_EQ (shared.voice (0).monoPath, 0) << type; // the channels did part
        EXPECT_EQ (shared.left, stereo.left) << type << " hq " << c.hq;
        EXPECT_EQ (shared.right, stereo.right) << type << " hq " << c.hq;
    }
}

// A patch that opens its LFO by the mod wheel: with the wheel down the LFO
// gives nothing, but it runs on underneath (phase, random draws from the
// voice's generator, fade), so a voice finds it where a voice with the wheel
// up all along has it; the generator it shares with the drift stays in step.
TEST (Voice, LfoClosedByTheWheelRunsOnUnderneath)
{
    vorn::Params down = vorn::twangBassPatch();
    down.lfo[0].shape = vorn::kLfoSampleHold;
    down.lfo[0].sync = 0;
    down.lfo[0].rate = 90.0f; // wraps, and draws, many times a chunk
    down.lfo[0].fade = 0.05f;
    vorn::Params up = down;
    up.mod_wheel = 1.0f;
    vorn::Voice closed, open;
    closed.start (40, 0.8f, 1, down, kRate);
    open.start (40, 0.8f, 1, up, kRate);
    auto chunk = std::make_unique<vorn::VoiceChunk>();
    const vorn::VoiceInputs in;
    bool heard = false;
    for (int piece = 0; piece < 60; ++piece) // about 0.3 s: past a drift redraw
    {
        closed.renderSource (*chunk, 256, down, kRate, in);
        ASSERT_EQ (closed.src[vorn::kSrcLfo1], 0.0f);
        open.renderSource (*chunk, 256, up, kRate, in);
        heard = heard || open.src[vorn::kSrcLfo1] != 0.0f;
    }
    EXPECT_TRUE (heard);
    EXPECT_EQ (closed.lfo[0].phase, open.lfo[0].phase);
    EXPECT_EQ (closed.lfo[0].randFrom, open.lfo[0].randFrom);
    EXPECT_EQ (closed.lfo[0].randTo, open.lfo[0].randTo);
    EXPECT_EQ (closed.lfo[0].held, open.lfo[0].held);
    EXPECT_EQ (closed.lfo[0].fadeCount, open.lfo[0].fadeCount);
    EXPECT_EQ (closed.rng, open.rng);
    EXPECT_EQ (closed.driftPitchTarget, open.driftPitchTarget);
}

// ---- Voices side by side --------------------------------------------------

// The vector paths this processor runs: the baseline always, AVX2 where it
// has it.
std::vector<vorn::InstructionSet> voicePathsHere()
{
    std::vector<vorn::InstructionSet> paths { vorn::InstructionSet::baseline };
    if (VORN_HAS_AVX2_PATH && vorn::processorHasAvx2AndFma())
        paths.push_back (vorn::InstructionSet::avx2);
    return paths;
}

// How far a sample of the eight-lane AVX2 pass may stray from a lone voice's,
// relative to the larger of 1 and the sample: rounding only. A lane that took
// another voice's phase, tuning or pan would differ by far more.
constexpr float kEightLaneRounding = 1e-5f;

// The source pass runs the sounding voices side by side, one lane per voice
// (one lane alone, four or eight). Each voice must come out exactly as it
// would alone: nothing of one lane may leak into another, a voice that ends
// within a chunk must stop there while the others go on, and the noise
// draws and unison copies must keep their order. Compared bit for bit on
// everything the pass leaves: the filter input, the sub's direct share, the
// gains, the settings updates and the voices' states.
struct SideBySideCase
{
    int voices;
    int kind; // 0 Twang Bass, 1 mixed waves under modulation, 2 with noise, 3 unison, 4 an analog filter type,
              // 5 random LFOs, a multi-stage envelope and retriggers, 6 Env 1 and Env 2 taken by no slot,
              // 7 the engine's per-sample sources and a crossfaded velocity on what is read at every sample,
              // 8 four multi-stage envelopes: sustaining, finishing, looping under a moving speed
    const char* why;
    float rate = kRate; // above 48 kHz the noise runs through its band limit, a state per voice
};

class SourcesSideBySide : public ::testing::TestWithParam<SideBySideCase>
{
};

TEST_P (SourcesSideBySide, EachVoiceSoundsAsItWouldAlone)
{
    const SideBySideCase c = GetParam();
    vorn::Params p = vorn::twangBassPatch();
    if (c.kind >= 1)
    {
        for (int o = 0; o < vorn::kNumOscs; ++o)
        {
            p.osc[o].wave = c.kind == 2 ? o % 5 : o % 4;
            p.osc[o].level = o == 5 ? 0.0f : 0.3f; // one silent, left out
            p.osc[o].pan = 0.1f * float (o) - 0.3f;
        }
        p.spread = 0.4f;
        p.sub_wave = c.kind == 2 ? vorn::kWaveNoise : vorn::kWaveSquare;
        p.sub_level = 0.6f;
        p.lfo[0].depth = 0.8f;
        p.lfo[0].sync = 0;
        p.lfo[0].rate = 7.0f;
        p.matrix[6] = { vorn::kSrcLfo1, vorn::kDstOscPitch1 + 1, 0.3f };
        p.matrix[7] = { vorn::kSrcLfo1, vorn::kDstPulseWidth, 0.5f };
        p.matrix[8] = { vorn::kSrcAmpEnv, vorn::kDstOscPan1 + 2, 0.4f };
        p.matrix[9] = { vorn::kSrcEnv1, vorn::kDstSpread, 0.3f };
        p.matrix[10] = { vorn::kSrcLfo1, vorn::kDstSubLevel, -0.6f };
    }
    if (c.kind == 3)
    {
        p.uni_voices = 5;
        p.uni_detune = 20.0f;
        p.uni_width = 0.7f;
    }
    if (c.kind == 4)
        p.f_type = vorn::choiceOf (vorn::FilterType::lp12);
    if (c.kind == 5)
    {
        // Random shapes wrap at rates that differ per voice (the key moves
        // them), so each voice draws at its own samples.
        p.lfo[1] = p.lfo[0];
        p.lfo[1].shape = vorn::kLfoSampleHold;
        p.lfo[1].rate = 90.0f;
        p.lfo[1].depth = 0.6f;
        p.lfo[2] = p.lfo[1];
        p.lfo[2].shape = vorn::kLfoSmoothRandom;
        p.lfo[2].rate = 55.0f;
        p.lfo[2].fade = 0.01f;
        p.lfo[2].start = vorn::kLfoFree;
        p.mseg[0].stages = 3;
        p.mseg[0].len = 0.02f;
        p.mseg[0].loop = 1;
        p.mseg[0].level[0] = 1.0f;
        p.mseg[0].level[1] = 0.2f;
        p.mseg[0].curve[1] = 0.5f;
        p.matrix[6] = { vorn::kSrcKey, vorn::kDstLfoRate1 + 1, 0.8f };
        p.matrix[7] = { vorn::kSrcKey, vorn::kDstLfoRate1 + 2, -0.6f };
        p.matrix[8] = { vorn::kSrcLfo1 + 1, vorn::kDstPitch, 0.1f };
        p.matrix[9] = { vorn::kSrcLfo1 + 2, vorn::kDstCutoff, 0.5f };
        p.matrix[10] = { vorn::kSrcMseg1, vorn::kDstAmp, -0.4f };
        p.matrix[11] = { vorn::kSrcKey, vorn::kDstMsegSpeed1, 0.7f };
        p.matrix[12] = { vorn::kSrcRandom, vorn::kDstOscPitch1 + 2, 0.2f };
        p.matrix[13] = { vorn::kSrcEnv2, vorn::kDstOscLevel1, 0.3f };
    }
    if (c.kind == 7)
    {
        // Sources that move sample by sample (the engine's, the velocity
        // through a retrigger's crossfade, an LFO) on the sums a voice
        // reads at every sample, beside the call's own sources.
        p.lfo[0].depth = 0.7f;
        p.lfo[0].sync = 0;
        p.lfo[0].rate = 11.0f;
        p.osc[2].level = 0.4f;
        p.matrix[3] = { vorn::kSrcSlide, vorn::kDstPitch, -0.3f };
        p.matrix[4] = { vorn::kSrcAccent, vorn::kDstAmp, 0.6f };
        p.matrix[5] = { vorn::kSrcKick, vorn::kDstOscLevel1 + 2, -0.5f };
        p.matrix[6] = { vorn::kSrcVelocity, vorn::kDstSubLevel, -0.7f };
        p.matrix[7] = { vorn::kSrcLfo1, vorn::kDstPulseWidth, 0.5f };
        p.matrix[8] = { vorn::kSrcKey, vorn::kDstAmp, 0.2f };
        p.matrix[9] = { vorn::kSrcVelocity, vorn::kDstOscPitch1 + 2, 0.1f };
        p.matrix[10] = { vorn::kSrcFilterEnv, vorn::kDstAmp, -0.3f };
    }
    if (c.kind == 8)
    {
        // Curved shapes in all four, each voice at its own place in them:
        // one holds its sustain until the voice's release, one falls and
        // finishes, two loop (one bipolar) at speeds that move sample by
        // sample and differ per voice.
        for (int m = 0; m < vorn::kNumMsegs; ++m)
        {
            auto& e = p.mseg[m];
            e.stages = 3 + m;
            e.len = 0.004f + 0.003f * float (m);
            e.start = 0.2f * float (m);
            for (int i = 0; i < vorn::kMsegStages; ++i)
            {
                e.level[i] = float ((i * 5 + m) % 7) / 6.0f;
                e.curve[i] = float ((i + m) % 5 - 2) * 0.4f;
            }
        }
        p.mseg[0].sus = 2;
        p.mseg[1].stages = 1;
        p.mseg[1].level[0] = 0.0f;
        p.mseg[1].len = 0.02f;
        p.mseg[2].loop = 1;
        p.mseg[3].loop = 1;
        p.mseg[3].bi = 1;
        p.lfo[0].depth = 0.8f;
        p.lfo[0].sync = 0;
        p.lfo[0].rate = 9.0f;
        p.matrix[6] = { vorn::kSrcMseg1, vorn::kDstCutoff, 0.5f };
        p.matrix[7] = { vorn::kSrcMseg1 + 1, vorn::kDstPitch, 0.2f };
        p.matrix[8] = { vorn::kSrcMseg1 + 2, vorn::kDstAmp, -0.4f };
        p.matrix[9] = { vorn::kSrcMseg1 + 3, vorn::kDstOscLevel1 + 1, 0.3f };
        p.matrix[10] = { vorn::kSrcLfo1, vorn::kDstMsegSpeed1 + 2, 0.7f };
        p.matrix[11] = { vorn::kSrcKey, vorn::kDstMsegSpeed1 + 3, -0.5f };
        p.matrix[12] = { vorn::kSrcLfo1, vorn::kDstMsegSpeed1 + 3, 0.3f };
    }
    if (c.kind == 6)
    {
        // Envelopes no slot takes stand still, their sources with them.
        p.matrix[0] = {};
        p.matrix[1] = {};
        p.matrix[2] = {};
    }
    p.env[0].r = 0.004f; // short releases: released voices end within a chunk

    for (const vorn::InstructionSet path : voicePathsHere())
    {
        SCOPED_TRACE (vorn::nameOf (path));
        // Only the eight-lane pass (five voices and more) has an AVX2 form; it
        // fuses multiplies and adds, so its oscillators round differently from a
        // lone voice's. Everything else stays bit for bit.
        const bool exact = path == vorn::InstructionSet::baseline || c.voices <= 4;
        const auto same = [exact] (float x, float y) {
            return exact ? bitsOf (x) == bitsOf (y) : std::abs (x - y) <= kEightLaneRounding * std::max (1.0f, std::abs (y));
        };
        constexpr int kChunk = vorn::kMaxVoiceChunk;
        auto together = std::make_unique<vorn::Voice[]> (8);
        auto alone = std::make_unique<vorn::Voice[]> (8);
        for (int k = 0; k < c.voices; ++k)
        {
            together[size_t (k)].rng = 977u * std::uint32_t (k + 1);
            together[size_t (k)].start (31 + 7 * k, 0.5f + 0.06f * float (k), std::uint64_t (k + 1), p, c.rate);
            if (c.kind == 8)
                for (vorn::MsegState& m : together[size_t (k)].mseg) // each voice at its own place in the shapes
                {
                    m.stage = k % 3;
                    m.pos = 0.13 * double (k);
                }
            if (c.kind == 7)
                together[size_t (k)].accented = std::uint8_t (k % 3 == 0 ? 1 : 0);
            if (k == 1)
            {
                together[1].note += 5; // gliding toward its note
                together[1].glideCoef = 0.001f;
            }
            alone[size_t (k)] = together[size_t (k)];
        }

        auto work = std::make_unique<vorn::SourceWork>();
        work->setInstructionSet (path);
        ASSERT_EQ (work->instructionSet(), path);
        auto chunksTogether = std::make_unique<vorn::VoiceChunk[]> (8);
        auto chunksAlone = std::make_unique<vorn::VoiceChunk[]> (8);
        std::vector<float> accent (kChunk), sweep (kChunk), kick (kChunk), loudestTogether (kChunk), loudestAlone (kChunk);
        for (int i = 0; i < kChunk; ++i)
        {
            accent[size_t (i)] = 0.5f * std::exp (-float (i) / 100.0f);
            sweep[size_t (i)] = 0.3f;
            kick[size_t (i)] = float (i % 50) / 50.0f;
        }

        const int pieces[] = { 256, 100, 37, 1, 256, 256, 200, 256, 256, 256 };
        for (size_t piece = 0; piece < std::size (pieces); ++piece)
        {
            const int n = pieces[piece];
            if (piece == 3) // release some, the others go on
                for (int k = 0; k < c.voices; k += 2)
                {
                    together[size_t (k)].release();
                    alone[size_t (k)].release();
                }
            if ((c.kind == 5 || c.kind == 7) && piece == 5) // the others restart: their crossfades run
                for (int k = 1; k < c.voices; k += 2)
                {
                    together[size_t (k)].retrigger (0.9f, p, c.rate);
                    alone[size_t (k)].retrigger (0.9f, p, c.rate);
                }

            vorn::Voice* voices[8];
            vorn::VoiceChunk* chunks[8];
            int count = 0;
            for (int k = 0; k < c.voices; ++k)
                if (together[size_t (k)].active != 0)
                {
                    voices[count] = &together[size_t (k)];
                    chunks[count++] = &chunksTogether[size_t (k)];
                }
            std::fill (loudestTogether.begin(), loudestTogether.end(), 0.0f);
            std::fill (loudestAlone.begin(), loudestAlone.end(), 0.0f);
            vorn::VoiceInputs in;
            in.accentEnv = accent.data();
            in.accentSweep = sweep.data();
            in.kick = kick.data();
            in.ampEnvMax = loudestTogether.data();
            vorn::Voice::renderSources (voices, chunks, count, n, p, c.rate, in, *work);
            in.ampEnvMax = loudestAlone.data();
            for (int k = 0; k < c.voices; ++k)
                if (std::find (voices, voices + count, &together[size_t (k)]) != voices + count)
                    alone[size_t (k)].renderSource (chunksAlone[size_t (k)], n, p, c.rate, in);

            for (int k = 0; k < c.voices; ++k)
            {
                if (std::find (voices, voices + count, &together[size_t (k)]) == voices + count)
                    continue;
                const vorn::VoiceChunk& a = chunksTogether[size_t (k)];
                const vorn::VoiceChunk& b = chunksAlone[size_t (k)];
                SCOPED_TRACE (testing::Message() << "piece " << piece << " voice " << k);
                ASSERT_EQ (a.filter.count, b.filter.count);
                ASSERT_EQ (a.filter.stereoFrom, b.filter.stereoFrom);
                ASSERT_EQ (a.filter.parts, b.filter.parts);
                ASSERT_EQ (a.filter.numUpdates, b.filter.numUpdates);
                for (int i = 0; i < a.filter.count; ++i)
                {
                    ASSERT_TRUE (same (a.filter.left[i], b.filter.left[i])) << "sample " << i << ": " << a.filter.left[i] << " vs " << b.filter.left[i];
                    ASSERT_TRUE (same (a.filter.right[i], b.filter.right[i])) << "sample " << i << ": " << a.filter.right[i] << " vs " << b.filter.right[i];
                    ASSERT_TRUE (same (a.direct[i], b.direct[i])) << "sample " << i << ": " << a.direct[i] << " vs " << b.direct[i];
                    ASSERT_EQ (bitsOf (a.gain[i]), bitsOf (b.gain[i])) << "sample " << i;
                }
                for (int u = 0; u < a.filter.numUpdates; ++u)
                {
                    ASSERT_EQ (a.filter.updateAt[u], b.filter.updateAt[u]);
                    ASSERT_EQ (bitsOf (a.filter.updates[u].cutoffMod), bitsOf (b.filter.updates[u].cutoffMod));
                    ASSERT_EQ (bitsOf (a.filter.updates[u].envCutoffOct), bitsOf (b.filter.updates[u].envCutoffOct));
                }
                const vorn::Voice& va = together[size_t (k)];
                const vorn::Voice& vb = alone[size_t (k)];
                ASSERT_EQ (va.active, vb.active);
                ASSERT_EQ (va.rng, vb.rng);
                ASSERT_EQ (va.noiseRng, vb.noiseRng);
                // (An ended voice's band limit is cleared when it starts again.)
                for (int ch = 0; ch < vorn::kNoiseBandChannels && va.active != 0; ++ch)
                    for (int sec = 0; sec < vorn::kNoiseBandSections; ++sec)
                        for (int st = 0; st < 2; ++st)
                            ASSERT_TRUE (same (va.noiseBand[ch][sec][st], vb.noiseBand[ch][sec][st])) << "noise band " << ch;
                // The control's state, whether the voice ended in the piece or goes on.
                ASSERT_EQ (va.gridPhase, vb.gridPhase);
                ASSERT_EQ (va.driftCounter, vb.driftCounter);
                ASSERT_EQ (va.fadeDelay, vb.fadeDelay);
                const float stateA[] = { va.glidePitch, va.frequency, va.ampLevel, va.fadePos, va.accentGain, va.envCutoffOct,
                                         va.accentCutoffOct, va.subFrequency, va.driftPitch, va.driftPitchTarget,
                                         va.driftCutoff, va.driftCutoffTarget };
                const float stateB[] = { vb.glidePitch, vb.frequency, vb.ampLevel, vb.fadePos, vb.accentGain, vb.envCutoffOct,
                                         vb.accentCutoffOct, vb.subFrequency, vb.driftPitch, vb.driftPitchTarget,
                                         vb.driftCutoff, vb.driftCutoffTarget };
                for (size_t f = 0; f < std::size (stateA); ++f)
                    ASSERT_EQ (bitsOf (stateA[f]), bitsOf (stateB[f])) << "state field " << f;
                for (int e = 0; e < vorn::kNumEnvs; ++e)
                {
                    ASSERT_EQ (va.env[e].stage, vb.env[e].stage) << "envelope " << e;
                    ASSERT_EQ (bitsOf (va.env[e].level), bitsOf (vb.env[e].level)) << "envelope " << e;
                }
                for (int m = 0; m < vorn::kNumMsegs; ++m)
                {
                    const vorn::MsegState& ma = va.mseg[m];
                    const vorn::MsegState& mb = vb.mseg[m];
                    ASSERT_EQ (ma.stage, mb.stage) << "multi-stage envelope " << m;
                    ASSERT_EQ (ma.pos, mb.pos) << "multi-stage envelope " << m;
                    ASSERT_EQ (bitsOf (ma.from), bitsOf (mb.from)) << "multi-stage envelope " << m;
                    ASSERT_EQ (bitsOf (ma.value), bitsOf (mb.value)) << "multi-stage envelope " << m;
                    ASSERT_EQ (ma.sustaining, mb.sustaining) << "multi-stage envelope " << m;
                    ASSERT_EQ (ma.finished, mb.finished) << "multi-stage envelope " << m;
                }
                for (int l = 0; l < vorn::kNumLfos; ++l)
                {
                    ASSERT_EQ (va.lfo[l].phase, vb.lfo[l].phase) << "LFO " << l;
                    ASSERT_EQ (bitsOf (va.lfo[l].randTo), bitsOf (vb.lfo[l].randTo)) << "LFO " << l;
                    ASSERT_EQ (bitsOf (va.lfo[l].fadeCount), bitsOf (vb.lfo[l].fadeCount)) << "LFO " << l;
                }
                for (int i = 0; i < vorn::kNumModSources; ++i)
                    ASSERT_EQ (bitsOf (va.src[i]), bitsOf (vb.src[i])) << "source " << i;
                for (int d = 0; d < vorn::kNumModDsts; ++d)
                    ASSERT_EQ (bitsOf (va.modDst[d]), bitsOf (vb.modDst[d])) << "destination " << d;
                ASSERT_TRUE (same (va.subPhase, vb.subPhase)) << va.subPhase << " vs " << vb.subPhase;
                for (int o = 0; o < vorn::kNumOscs; ++o)
                    for (int u = 0; u < vorn::kMaxUnison; ++u)
                        ASSERT_TRUE (same (va.oscPhase[o][u], vb.oscPhase[o][u])) << "oscillator " << o << " copy " << u;
            }
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (bitsOf (loudestTogether[size_t (i)]), bitsOf (loudestAlone[size_t (i)])) << "piece " << piece << " sample " << i;
        }
        int ended = 0;
        for (int k = 0; k < c.voices; ++k)
            ended += together[size_t (k)].active == 0 ? 1 : 0;
        if (c.rate == kRate) // (at higher rates the pieces end before the releases)
            EXPECT_EQ (ended, (c.voices + 1) / 2) << "the released voices end, the others go on";
    }
}

INSTANTIATE_TEST_SUITE_P (Voices, SourcesSideBySide,
                          ::testing::Values (SideBySideCase { 1, 0, "a lone Twang Bass voice" },
                                             SideBySideCase { 2, 0, "two Twang Bass voices in four lanes" },
                                             SideBySideCase { 3, 1, "three voices of mixed waves under modulation" },
                                             SideBySideCase { 6, 1, "six voices of mixed waves in eight lanes" },
                                             SideBySideCase { 8, 0, "eight Twang Bass voices" },
                                             SideBySideCase { 4, 2, "noise waves keep their draws in order" },
                                             SideBySideCase { 3, 2, "noise band limits at 96 kHz in four lanes", 96000.0f },
                                             SideBySideCase { 7, 2, "noise band limits at 192 kHz in eight lanes", 192000.0f },
                                             SideBySideCase { 5, 3, "unison voices" },
                                             SideBySideCase { 2, 3, "unison voices in four lanes" },
                                             SideBySideCase { 7, 4, "an analog filter type runs in the pass" },
                                             SideBySideCase { 8, 5, "random LFOs, a multi stage envelope and retriggers" },
                                             SideBySideCase { 3, 5, "random LFOs in four lanes" },
                                             SideBySideCase { 2, 6, "envelopes no slot takes stand still" },
                                             SideBySideCase { 3, 7, "per sample sources on what each sample reads in four lanes" },
                                             SideBySideCase { 6, 7, "per sample sources on what each sample reads in eight lanes" },
                                             SideBySideCase { 8, 8, "multi stage envelopes sustaining finishing and looping" },
                                             SideBySideCase { 3, 8, "multi stage envelopes in four lanes" }),
                          [] (const ::testing::TestParamInfo<SideBySideCase>& side) { return vorntest::caseName (side.param.why); });

// The voices' multi-stage envelopes, run by the source pass (one voice, or
// several side by side, on each path), against each envelope stepped alone
// sample by sample: through the curved stages, a sustain held across
// calls until each voice's own release, a fall that finishes and stays
// finished, and a loop that goes on, with its source and state after
// every call.
class MsegsInThePass : public ::testing::TestWithParam<int>
{
};

TEST_P (MsegsInThePass, FollowEachEnvelopeSteppedAlone)
{
    const int numVoices = GetParam();
    vorn::Params p = vorn::twangBassPatch();
    p.env[0].r = 2.0f; // released voices sound on
    for (int m = 0; m < 3; ++m)
    {
        auto& e = p.mseg[m];
        e.stages = 3;
        e.start = 0.1f;
        for (int i = 0; i < vorn::kMsegStages; ++i)
        {
            e.level[i] = float ((i * 5 + m + 1) % 7) / 6.0f;
            e.curve[i] = float ((i + m) % 5 - 2) * 0.4f;
        }
    }
    p.mseg[0].sus = 2;
    p.mseg[0].len = 0.012f;
    p.mseg[1].stages = 1;
    p.mseg[1].level[0] = 0.0f;
    p.mseg[1].len = 0.02f;
    p.mseg[2].loop = 1;
    p.mseg[2].len = 0.007f;
    p.matrix[6] = { vorn::kSrcMseg1, vorn::kDstCutoff, 0.5f };
    p.matrix[7] = { vorn::kSrcMseg1 + 1, vorn::kDstPitch, 0.2f };
    p.matrix[8] = { vorn::kSrcMseg1 + 2, vorn::kDstAmp, -0.4f };
    vorn::MsegSettings settings[3];
    for (int m = 0; m < 3; ++m)
        settings[m].set (p.mseg[m], vorn::secondsPerBeat (p.tempo), kRate);

    for (const vorn::InstructionSet path : voicePathsHere())
    {
        SCOPED_TRACE (vorn::nameOf (path));
        auto voices = std::make_unique<vorn::Voice[]> (8);
        vorn::MsegState alone[8][3];
        for (int k = 0; k < numVoices; ++k)
        {
            voices[size_t (k)].start (40 + 3 * k, 0.7f, std::uint64_t (k + 1), p, kRate);
            for (int m = 0; m < 3; ++m)
                alone[k][m] = voices[size_t (k)].mseg[m];
        }
        auto work = std::make_unique<vorn::SourceWork>();
        work->setInstructionSet (path);
        auto chunks = std::make_unique<vorn::VoiceChunk[]> (8);
        constexpr int kPiece = 256;
        bool sawSustain = false, sawFinish = false;
        for (int piece = 0; piece < 16; ++piece)
        {
            for (int k = 0; k < numVoices; ++k)
                if (piece == 6 + 2 * k) // each voice released in its own call, the others held on
                    voices[size_t (k)].release();
            vorn::Voice* pass[8];
            vorn::VoiceChunk* passChunks[8];
            for (int k = 0; k < numVoices; ++k)
            {
                pass[k] = &voices[size_t (k)];
                passChunks[k] = &chunks[size_t (k)];
            }
            vorn::VoiceInputs in;
            vorn::Voice::renderSources (pass, passChunks, numVoices, kPiece, p, kRate, in, *work);
            for (int k = 0; k < numVoices; ++k)
            {
                const vorn::Voice& v = voices[size_t (k)];
                ASSERT_NE (v.active, 0);
                for (int m = 0; m < 3; ++m)
                {
                    SCOPED_TRACE (testing::Message() << "call " << piece << " voice " << k << " envelope " << m);
                    float want = 0.0f;
                    for (int i = 0; i < kPiece; ++i)
                        want = alone[k][m].step (settings[m], 0.0f, v.gate != 0);
                    const vorn::MsegState& a = alone[k][m];
                    const vorn::MsegState& b = v.mseg[m];
                    ASSERT_EQ (bitsOf (v.src[vorn::kSrcMseg1 + m]), bitsOf (want));
                    ASSERT_EQ (b.stage, a.stage);
                    ASSERT_EQ (b.pos, a.pos);
                    ASSERT_EQ (bitsOf (b.value), bitsOf (a.value));
                    ASSERT_EQ (bitsOf (b.from), bitsOf (a.from));
                    ASSERT_EQ (b.sustaining, a.sustaining);
                    ASSERT_EQ (b.finished, a.finished);
                    sawSustain = sawSustain || a.sustaining != 0;
                    sawFinish = sawFinish || a.finished != 0;
                }
            }
        }
        EXPECT_TRUE (sawSustain);
        EXPECT_TRUE (sawFinish);
    }
}

INSTANTIATE_TEST_SUITE_P (Voices, MsegsInThePass, ::testing::Values (1, 3, 8),
                          [] (const ::testing::TestParamInfo<int>& n) { return std::to_string (n.param) + "_voices"; });

// Voices side by side share the patch but not their accent: an accented
// note's filter envelope decays within its shortened time and its gain
// rises to the accent gain, while a plain note beside it keeps the patch's
// decay and unity gain, whichever of the two comes first in the pass and
// however many voices share it.
TEST (Voices, AccentedAndPlainNotesSideBySideKeepTheirOwnEnvelopesAndGain)
{
    vorn::Params p = vorn::twangBassPatch();
    p.acc_amount = 0.5f;
    p.env[vorn::kEnvFilter] = { 0.001f, 3.0f, 0.0f, 0.3f };
    p.env[vorn::kEnvAmp].s = 1.0f; // held notes keep sounding
    const float accentGain = vorn::Voice::accentGainFor (p);
    ASSERT_GT (accentGain, 1.5f);

    struct Layout
    {
        int voices;
        int accentedAt;
    };
    for (const Layout layout : { Layout { 2, 0 }, Layout { 2, 1 }, Layout { 6, 4 }, Layout { 6, 0 } })
    {
        SCOPED_TRACE (testing::Message() << layout.voices << " voices, the accented one at " << layout.accentedAt);
        auto voices = std::make_unique<vorn::Voice[]> (8);
        auto chunks = std::make_unique<vorn::VoiceChunk[]> (8);
        auto work = std::make_unique<vorn::SourceWork>();
        vorn::Voice* v[8];
        vorn::VoiceChunk* c[8];
        for (int k = 0; k < layout.voices; ++k)
        {
            voices[size_t (k)].forcedAccent = k == layout.accentedAt ? 1 : 0;
            voices[size_t (k)].start (40 + k, 0.8f, std::uint64_t (k + 1), p, kRate);
            v[k] = &voices[size_t (k)];
            c[k] = &chunks[size_t (k)];
        }
        // One second: 4.6 time constants of the accented decay (0.545 s), a
        // third of the plain one.
        vorn::VoiceInputs in;
        for (int done = 0; done < int (kRate); done += vorn::kMaxVoiceChunk)
            vorn::Voice::renderSources (v, c, layout.voices, vorn::kMaxVoiceChunk, p, kRate, in, *work);

        for (int k = 0; k < layout.voices; ++k)
        {
            const vorn::Voice& voice = voices[size_t (k)];
            SCOPED_TRACE (testing::Message() << "voice " << k);
            ASSERT_EQ (voice.accented, k == layout.accentedAt ? 1 : 0);
            const float filterEnv = voice.env[vorn::kEnvFilter].level;
            if (k == layout.accentedAt)
            {
                EXPECT_LT (filterEnv, 0.01f);
                EXPECT_NEAR (voice.accentGain, accentGain, 1e-3f);
            }
            else
            {
                EXPECT_NEAR (filterEnv, std::exp (-4.6f / 3.0f), 0.02f);
                EXPECT_EQ (voice.accentGain, 1.0f);
            }
        }
    }
}
