// The engine driven through its own interface: sequencer notes with accent and
// slide on voice 0, retrigger rules, the accent envelope, the distortion stage,
// the kick curve, counters, sample rates, block-size independence and the
// default bass patch.

#include "presets/FactoryPatches.h"
#include "support/EngineRig.h"
#include "support/FilterTypes.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vorntest;

namespace {

constexpr float kRate = 48000.0f;

double levelDb (const std::vector<float>& x, double from, double length)
{
    return toDb (rmsAt (x, kRate, from, length));
}

// The local period in seconds: the lag (4..25 ms) at which a 5 ms stretch
// from `from` best matches itself (smallest mean squared difference).
double periodAt (const std::vector<float>& x, double sampleRate, double from)
{
    const size_t a = size_t (from * sampleRate), w = size_t (0.005 * sampleRate);
    double best = 1e30;
    size_t bestLag = 0;
    for (size_t lag = size_t (0.004 * sampleRate); lag <= size_t (0.025 * sampleRate); ++lag)
    {
        double d = 0.0, e = 0.0;
        for (size_t i = a; i < a + w; ++i)
        {
            d += double (x[i] - x[i + lag]) * double (x[i] - x[i + lag]);
            e += double (x[i]) * x[i];
        }
        if (d / e < best)
        {
            best = d / e;
            bestLag = lag;
        }
    }
    return double (bestLag) / sampleRate;
}

// Level above 1 kHz relative to the whole, in dB, over a stretch of seconds
// (a fourth-order high-pass run from the start of the signal).
double highBandDb (const std::vector<float>& x, double from, double length)
{
    vorn::SvfCoefs c;
    vorn::setSvfCoefs (c, vorn::svfGain (1000.0f, kRate), 1.41421f);
    vorn::SvfState s1, s2;
    std::vector<float> high (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        high[i] = vorn::svfHighPass (c, s2, vorn::svfHighPass (c, s1, x[i]));
    return toDb (rmsAt (high, kRate, from, length) / rmsAt (x, kRate, from, length));
}

} // namespace

// ---- Sequencer notes ----------------------------------------------------------

TEST (Engine, SequencerNotePlaysVoiceZeroAndEndsTheOthers)
{
    EngineRig rig (linearPatch(), kRate);
    rig.noteOn (1, 64);
    rig.noteOn (2, 67);
    rig.renderSeconds (0.1);
    rig.e().seqNoteOn (60, false, false, rig.p);
    EXPECT_TRUE (rig.voice (0).active);
    EXPECT_EQ (rig.voice (0).note, 60);
    EXPECT_EQ (rig.voice (0).startStamp, rig.e().startCounter);
    for (int k : { 1, 2 })
    {
        EXPECT_EQ (rig.voice (k).gate, 0);
        EXPECT_EQ (rig.voice (k).env[vorn::kEnvAmp].stage, vorn::EnvState::kRelease);
    }
    rig.renderSeconds (0.6);
    EXPECT_FALSE (rig.voice (1).active);
    EXPECT_FALSE (rig.voice (2).active);
    EXPECT_NEAR (zeroCrossingFrequency (rig.left, kRate, size_t (0.4 * kRate)), noteHz (60), 0.05);
}

TEST (Engine, AccentAndVelocityOfSequencerNotes)
{
    struct Case
    {
        float accentAmount, velocityAmount;
        double louderDb;
    };
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0 },
        { 1.0f, 0.0f, 11.25 },
        { 0.5f, 0.0f, 5.625 },
        { 2.0f, 0.0f, 11.25 },                             // the amount counts up to 1
        { -0.5f, 0.0f, 0.0 },                              // below 0: no accent gain
        { 0.0f, 1.0f, 20.0 * std::log10 (127.0 / 100.0) }, // plain notes come at velocity 100
    };
    for (const Case& c : cases)
    {
        auto level = [&c] (bool accent) {
            vorn::Params p = linearPatch();
            p.acc_amount = c.accentAmount;
            p.vel_amount = c.velocityAmount;
            EngineRig rig (p, kRate);
            rig.e().seqNoteOn (57, accent, false, rig.p);
            EXPECT_EQ (rig.voice (0).accented, accent ? 1 : 0);
            EXPECT_EQ (rig.voice (0).forcedAccent, -1);
            rig.renderSeconds (0.4);
            return levelDb (rig.left, 0.2, 0.2);
        };
        EXPECT_NEAR (level (true) - level (false), c.louderDb, 0.05) << c.accentAmount << " " << c.velocityAmount;
    }
}

TEST (Engine, AccentEnvelopeStartsAtTheNextChunkAndFallsFortyDbIn545ms)
{
    EngineRig rig (linearPatch(), kRate);
    rig.e().seqNoteOn (57, true, false, rig.p);
    EXPECT_TRUE (rig.e().accentTrigger);
    EXPECT_EQ (rig.e().accentEnv, 0.0f);
    rig.render (1);
    EXPECT_FALSE (rig.e().accentTrigger);
    EXPECT_NEAR (rig.e().accentEnv, 1.0f, 1e-3f);
    rig.render (size_t (0.545 * kRate) - 1, 100);
    EXPECT_NEAR (rig.e().accentEnv, 0.01f, 2e-4f);

    // An unaccented note does not trigger it.
    EngineRig plain (linearPatch(), kRate);
    plain.e().seqNoteOn (57, false, false, plain.p);
    EXPECT_FALSE (plain.e().accentTrigger);
}

TEST (Engine, AccentedNoteSweepsTheCutoffUp)
{
    // Saw through a low "LP 24": the sweep opens the filter by up to 1.27
    // octaves; the upper harmonics rise against the fundamental.
    auto brightness = [] (bool accent, float amount) {
        vorn::Params p = linearPatch (vorn::kWaveSaw);
        p.f_type = vorn::choiceOf (vorn::FilterType::lp24);
        p.f_cutoff = 300.0f;
        p.acc_amount = amount;
        EngineRig rig (p, kRate);
        rig.e().seqNoteOn (45, accent, false, rig.p); // 110 Hz
        rig.renderSeconds (0.3);
        const size_t a = size_t (0.08 * kRate), b = size_t (0.18 * kRate);
        return toDb (magnitudeAt (rig.left, 880.0, kRate, a, b) / magnitudeAt (rig.left, 110.0, kRate, a, b));
    };
    const double plain = brightness (false, 1.0f);
    EXPECT_GT (brightness (true, 1.0f) - plain, 12.0);        // more than an octave up at 24 dB per octave
    EXPECT_NEAR (brightness (true, 0.0f) - plain, 0.0, 0.01); // amount 0: no sweep
}

TEST (Engine, AccentSourceIsTheEnvelopeForAccentedNotesOnly)
{
    for (bool accent : { false, true })
    {
        vorn::Params p = linearPatch();
        p.matrix[0] = { vorn::kSrcAccent, vorn::kDstCutoff, 1.0f };
        EngineRig rig (p, kRate);
        rig.e().seqNoteOn (57, accent, false, rig.p);
        rig.render (480);
        EXPECT_FLOAT_EQ (rig.voice (0).modDst[vorn::kDstCutoff], accent ? rig.e().accentEnv : 0.0f);
    }
}

// ---- Slide and retrigger ---------------------------------------------------------

TEST (Engine, SlideIntoAHeldNoteGlidesWithoutRetriggering)
{
    vorn::Params p = linearPatch();
    p.env[0] = { 0.001f, 0.1f, 0.3f, 0.1f };
    p.slide_time = 0.1f;
    EngineRig rig (p, kRate);
    rig.e().seqNoteOn (69, false, false, rig.p);
    rig.renderSeconds (0.5);
    const double start = rig.seconds();
    const auto stamp = rig.e().startCounter;
    rig.e().seqNoteOn (81, false, true, rig.p);
    EXPECT_EQ (rig.e().startCounter, stamp + 1);
    EXPECT_EQ (rig.voice (0).startStamp, stamp + 1);
    EXPECT_FALSE (rig.e().accentTrigger);
    rig.renderSeconds (0.5);

    // The envelope stays at its sustain through the slide.
    const double sustain = levelDb (rig.left, 0.4, 0.1);
    for (double t = start; t < start + 0.4; t += 0.05)
        EXPECT_NEAR (levelDb (rig.left, t, 0.01), sustain, 0.6) << t;

    const auto track = pitchTrack (rig.left, kRate);
    for (double frac : { 0.25, 0.5, 1.0 })
    {
        const double expected = 81.0 - 12.0 * std::exp (-4.6 * frac);
        EXPECT_NEAR (69.0 + semitones (pitchAt (track, start + 0.1 * frac), 440.0), expected, 0.15 + 0.1 * (81.0 - expected));
    }
    EXPECT_NEAR (69.0 + semitones (pitchAt (track, start + 0.3), 440.0), 81.0, 0.01);
}

TEST (Engine, SlideWithNoSlideTimeJumps)
{
    vorn::Params p = linearPatch();
    p.slide_time = 0.0f;
    EngineRig rig (p, kRate);
    rig.e().seqNoteOn (69, false, false, rig.p);
    rig.renderSeconds (0.2);
    const double start = rig.seconds();
    rig.e().seqNoteOn (81, false, true, rig.p);
    EXPECT_EQ (rig.voice (0).glidePitch, 81.0f);
    rig.renderSeconds (0.1);
    const auto track = pitchTrack (rig.left, kRate, size_t (start * kRate));
    ASSERT_GT (track.size(), 10u);
    EXPECT_NEAR (track[1].hz, 880.0, 0.5); // the first whole cycle after the jump
}

TEST (Engine, RetriggerRules)
{
    // A note that restarts voice 0 brings its envelope back up from where it
    // was; a slide onto a held note does not; a slide onto a releasing note does.
    struct Case
    {
        bool releaseFirst;
        bool slide;
        bool restarts;
    };
    const Case cases[] = { { false, false, true }, { false, true, false }, { true, true, true }, { true, false, true } };
    for (const Case& c : cases)
    {
        vorn::Params p = linearPatch();
        p.env[0] = { 0.001f, 0.1f, 0.3f, 1.0f };
        p.slide_time = 0.05f;
        EngineRig rig (p, kRate);
        rig.e().seqNoteOn (69, false, false, rig.p);
        rig.renderSeconds (0.5);
        if (c.releaseFirst)
        {
            rig.voice (0).release();
            rig.renderSeconds (0.1);
        }
        const double before = levelDb (rig.left, rig.seconds() - 0.01, 0.01);
        rig.e().seqNoteOn (72, false, c.slide, rig.p);
        rig.renderSeconds (0.2);
        const double after = levelDb (rig.left, rig.seconds() - 0.2 + 0.004, 0.004);
        if (c.restarts)
            EXPECT_GT (after - before, 3.0) << c.releaseFirst << c.slide;
        else
            EXPECT_NEAR (after, before, 0.5) << c.releaseFirst << c.slide;
        EXPECT_EQ (rig.voice (0).gate, 1);
        // Crossfaded: no click at the restart. No step is steeper than the
        // highest note's sine at the loudest level around it.
        const size_t at = size_t ((rig.seconds() - 0.2) * kRate);
        const double sineSlope = 2.0 * M_PI * noteHz (72) / kRate;
        EXPECT_LT (largestStep (rig.left, at - 200, at + 400), 1.1 * sineSlope * peak (rig.left, at - 200, at + 400))
            << c.releaseFirst << c.slide;
    }
}

TEST (Engine, StealingASoundingVoiceFadesInAfresh)
{
    EngineRig rig (cleanPatch (vorn::kWaveSaw), kRate);
    rig.noteOn (0, 45);
    rig.renderSeconds (0.2);
    const size_t at = rig.now();
    rig.noteOn (0, 52);
    rig.renderSeconds (0.1);
    // The new note comes in over 3 ms; the old one is cut, which the fade hides.
    EXPECT_LT (std::abs (rig.left[at]), 0.02);
    EXPECT_LT (largestStep (rig.left, at, at + 200), 2.0 * largestStep (rig.left, at + 1000));
}

TEST (Engine, AllNotesOffReleasesEverything)
{
    EngineRig rig (linearPatch(), kRate);
    for (int k = 0; k < 8; ++k)
        rig.noteOn (k, 48 + k);
    rig.renderSeconds (0.05);
    rig.e().allNotesOff();
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (rig.voice (k).gate, 0);
    rig.renderSeconds (0.5);
    EXPECT_EQ (rig.e().activeVoiceCount(), 0);
    EXPECT_EQ (peak (rig.left, size_t (0.3 * kRate)), 0.0);
}

// ---- Distortion -----------------------------------------------------------------

TEST (Engine, DistortionAtMixZeroChangesNothingAndStartsCleanLater)
{
    vorn::Params off = vorn::twangBassPatch();
    vorn::Params zeroMix = off;
    zeroMix.dist_on = 1;
    zeroMix.dist_drive = 0.8f;
    zeroMix.dist_mix = 0.0f;
    EngineRig a (off, kRate), b (zeroMix, kRate);
    a.noteOn (0, 40);
    b.noteOn (0, 40);
    a.renderSeconds (0.3);
    b.renderSeconds (0.3);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (b.e().distMakeUp, -1.0f);

    // Raising the mix later: the make-up starts at its target, no jump in level.
    b.p.dist_mix = 1.0f;
    b.render (64);
    EXPECT_FLOAT_EQ (b.e().distMakeUp, vorn::RatDistortion::makeUp (0.8f, 0.0f));
}

TEST (Engine, DistortionFollowsTheEnvelopeAndAddsHarmonics)
{
    // A decaying note: the distortion sees the sum divided by the loudest
    // envelope, so its character stays while the note fades, and the output
    // follows the envelope instead of being squashed flat.
    auto run = [] (bool on) {
        vorn::Params p = linearPatch();
        p.env[0] = { 0.001f, 0.6f, 0.0f, 0.1f };
        p.dist_on = on ? 1 : 0;
        p.dist_drive = 0.7f;
        p.dist_tone = 0.8f;
        p.dist_mix = 1.0f;
        EngineRig rig (p, kRate);
        rig.noteOn (0, 57); // 220 Hz
        rig.renderSeconds (0.6);
        return rig;
    };
    const EngineRig clean = run (false), driven = run (true);
    auto third = [] (const EngineRig& r, double from) {
        const size_t a = size_t (from * kRate), b = size_t ((from + 0.05) * kRate);
        return toDb (magnitudeAt (r.left, 660.0, kRate, a, b) / magnitudeAt (r.left, 220.0, kRate, a, b));
    };
    EXPECT_LT (third (clean, 0.05), -80.0);
    EXPECT_GT (third (driven, 0.05), -30.0);
    EXPECT_NEAR (third (driven, 0.4), third (driven, 0.05), 1.0);

    const double cleanFall = levelDb (clean.left, 0.05, 0.05) - levelDb (clean.left, 0.4, 0.05);
    const double drivenFall = levelDb (driven.left, 0.05, 0.05) - levelDb (driven.left, 0.4, 0.05);
    EXPECT_GT (cleanFall, 10.0);
    EXPECT_NEAR (drivenFall, cleanFall, 1.0);
    // The make-up keeps the level near the dry level.
    EXPECT_NEAR (levelDb (driven.left, 0.05, 0.05), levelDb (clean.left, 0.05, 0.05), 6.0);
}

// ---- Kick curve and counters ------------------------------------------------------

TEST (Engine, KickCurveIsTakenOnePerSampleAndHeldWhenItRunsOut)
{
    vorn::Params p = linearPatch();
    p.matrix[0] = { vorn::kSrcKick, vorn::kDstCutoff, 1.0f };
    EngineRig rig (p, kRate);
    rig.noteOn (0, 57);
    std::vector<float> curve (100);
    for (size_t i = 0; i < curve.size(); ++i)
        curve[i] = float (i) / 100.0f;
    rig.e().kickCurve = curve.data();
    rig.e().kickRemaining = int (curve.size());
    rig.render (60);
    EXPECT_EQ (rig.e().kickRemaining, 40);
    EXPECT_FLOAT_EQ (rig.voice (0).modDst[vorn::kDstCutoff], 0.59f);
    rig.render (300);
    EXPECT_EQ (rig.e().kickRemaining, 0);
    EXPECT_FLOAT_EQ (rig.e().kickHeld, 0.99f);
    EXPECT_FLOAT_EQ (rig.voice (0).modDst[vorn::kDstCutoff], 0.99f);
}

TEST (Engine, PrepareGivesEveryVoiceItsOwnRandomSequence)
{
    auto engine = std::make_unique<vorn::Engine>();
    for (const auto& v : engine->voices)
        EXPECT_EQ (v.rng, 22222u);
    engine->prepare (kRate);
    const vorn::Params p = cleanPatch();
    for (int k = 0; k < vorn::Engine::kNumVoices; ++k)
    {
        EXPECT_EQ (engine->voices[k].rng, 1234u + 7919u * unsigned (k));
        engine->voices[k].start (60, 1.0f, 1, p, kRate);
    }
    for (int k = 1; k < vorn::Engine::kNumVoices; ++k)
        EXPECT_NE (engine->voices[k].src[vorn::kSrcRandom], engine->voices[0].src[vorn::kSrcRandom]);

    // Prepare again keeps the start stamps counting.
    engine->startCounter = 77;
    engine->prepare (96000.0f);
    EXPECT_EQ (engine->startCounter, 77u);
    EXPECT_EQ (engine->activeVoiceCount(), 0);
}

// ---- Sample rates and block sizes ----------------------------------------------------

TEST (Engine, PlaysInTuneAtEverySampleRate)
{
    for (float rate : { 44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f })
    {
        vorn::Params p = vorn::twangBassPatch();
        p.matrix[0] = {}; // no pitch twang
        p.drift = 0.0f;
        p.osc[1].level = 0.0f;
        p.f_res = 0.0f;
        p.sub_level = 0.0f;
        p.env[0].s = 1.0f;
        EngineRig rig (p, rate);
        rig.noteOn (0, 45);
        rig.render (size_t (0.8 * rate), 1024);
        EXPECT_TRUE (allFinite (rig.left)) << rate;
        // Osc 1 sits 6 cents flat.
        EXPECT_NEAR (1200.0 * std::log2 (zeroCrossingFrequency (rig.left, rate, size_t (0.3 * rate)) / 110.0), -6.0, 1.0) << rate;
    }
}

TEST (Engine, BlockBoundariesAreInvisibleInTheOutput)
{
    // Twang Bass through the distortion: key notes, sequencer notes with
    // accents and slides, releases, all at fixed sample positions, rendered in
    // blocks of 1, 64 and 4096 samples (each block split at its events).
    vorn::Params p = vorn::twangBassPatch();
    p.dist_on = 1;
    p.dist_drive = 0.5f;
    p.dist_mix = 0.6f;
    p.acc_amount = 0.8f;
    p.mod_wheel = 0.4f; // the LFO's wobble on the cutoff
    const size_t length = size_t (1.2 * kRate);

    auto run = [&] (int blockSize) {
        vorntest::ScopedFlushDenormals flush;
        EngineRig rig (p, kRate);
        Timeline t;
        t.add (100, [] (EngineRig& r) { r.noteOn (1, 40, 0.9f); });
        t.add (777, [] (EngineRig& r) { r.e().seqNoteOn (33, true, false, r.p); });
        t.add (9001, [] (EngineRig& r) { r.e().seqNoteOn (45, false, true, r.p); });
        t.add (15000, [] (EngineRig& r) { r.noteOn (2, 52, 0.5f); });
        t.add (20011, [] (EngineRig& r) { r.e().seqNoteOn (36, true, false, r.p); });
        t.add (26000, [] (EngineRig& r) { r.voice (0).release(); });
        t.add (30017, [] (EngineRig& r) { r.e().seqNoteOn (38, false, true, r.p); });
        t.add (41000, [] (EngineRig& r) { r.e().allNotesOff(); });
        t.run (rig, length, blockSize);
        return rig;
    };
    const EngineRig big = run (4096);
    ASSERT_EQ (big.left.size(), length);
    EXPECT_GT (peak (big.left), 0.05);
    for (int blockSize : { 1, 64 })
    {
        const EngineRig small = run (blockSize);
        double worst = 0.0;
        for (size_t i = 0; i < length; ++i)
            worst = std::max ({ worst, double (std::abs (small.left[i] - big.left[i])),
                                double (std::abs (small.right[i] - big.right[i])) });
        EXPECT_LT (worst, 1e-6) << blockSize;
    }
}

// ---- Robustness ---------------------------------------------------------------------

TEST (Engine, NoNaNOrDenormalsAcrossFiltersAndExtremes)
{
    vorntest::ScopedFlushDenormals flush;
    for (const vorn::FilterType type : vorntest::kAllFilterTypes)
    {
        vorn::Params p = vorn::twangBassPatch();
        p.f_type = vorn::choiceOf (type);
        p.f_res = 1.0f;
        p.f_drive = 1.0f;
        p.f_cutoff = 40.0f;
        p.f_env = 1.0f;
        p.f_hq = type == vorn::FilterType::ladder24 ? 2 : 0;
        p.uni_voices = 8;
        p.spread = 1.0f;
        p.dist_on = 1;
        p.dist_drive = 1.0f;
        p.dist_mix = 1.0f;
        p.acc_amount = 1.0f;
        EngineRig rig (p, kRate);
        for (int k = 0; k < 8; ++k)
            rig.noteOn (k, 24 + 11 * k, 1.0f);
        rig.e().seqNoteOn (100, true, false, rig.p);
        rig.renderSeconds (0.5);
        rig.e().allNotesOff();
        rig.renderSeconds (1.5);
        EXPECT_TRUE (allFinite (rig.left) && allFinite (rig.right)) << type;
        EXPECT_FALSE (hasDenormals (rig.left) || hasDenormals (rig.right)) << type;
        EXPECT_EQ (rig.e().activeVoiceCount(), 0) << type;
        EXPECT_LT (peak (rig.left, size_t (1.9 * kRate)), 1e-3) << type; // silent once released
    }
}

TEST (Engine, AccentEnvelopeSettlesOnZeroRatherThanDenormals)
{
    // Without flushing denormals (a thread that does not set the flag).
    EngineRig rig (linearPatch(), kRate);
    rig.e().seqNoteOn (57, true, false, rig.p);
    rig.e().allNotesOff();
    rig.renderSeconds (15.0, 4096);
    EXPECT_EQ (rig.e().accentEnv, 0.0f);
    EXPECT_EQ (rig.e().accentSweep, 0.0f);
}

// ---- The default bass ------------------------------------------------------------------

TEST (Engine, TwangBassTwangsDownInPitchAsTheFilterSnaps)
{
    vorntest::ScopedFlushDenormals flush;
    vorn::Params p = vorn::twangBassPatch();
    p.drift = 0.0f;
    EngineRig rig (p, kRate);
    rig.noteOn (0, 45, 0.8f); // A2: saws at 110 Hz over a sub at 55 Hz
    rig.renderSeconds (0.6);
    ASSERT_TRUE (allFinite (rig.left));

    // Pitch: the whole sound repeats every period of its sub. Right after the
    // onset that period is clearly shorter (the twang, several semitones up);
    // later it is the note's.
    const double early = periodAt (rig.left, kRate, 0.004); // just after the fade-in
    const double late = periodAt (rig.left, kRate, 0.3);
    EXPECT_NEAR (late, 1.0 / 55.0, 0.0002);
    EXPECT_GT (semitones (1.0 / early, 1.0 / late), 2.0);

    // The filter snaps shut: the share above 1 kHz falls steeply after the attack.
    const double attack = highBandDb (rig.left, 0.003, 0.02);
    const double body = highBandDb (rig.left, 0.3, 0.2);
    EXPECT_GT (attack - body, 10.0);
    // Warm: little top end once it has closed, and a solid level.
    EXPECT_LT (body, -25.0);
    EXPECT_GT (rms (rig.left, size_t (0.3 * kRate)), 0.05);
}
