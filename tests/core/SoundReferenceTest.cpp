// The engine's sound, held against renders recorded from an earlier build.
//
// Each case plays a patch through the note handler and the block renderer as
// the audio callback does (256-sample blocks, MIDI at its sample, the pump at
// the end of each block, denormals flushed) and compares the result with the
// recorded render in tests/data/reference/<case>.f32: 32-bit float, little
// endian, left and right interleaved, 48 kHz. The difference signal's loudest
// 10 ms (both channels' mean power) must stay below the bound, in dB of full
// scale: a rounding-level change passes, a changed curve, a lost sample or a
// click in one place does not.
//
// Speed work that reorders arithmetic is held to this; a change of sound made
// on purpose records the renders again:
//
//   VORN_WRITE_REFERENCES=1 VORN_INSTRUCTION_SET=baseline build/tests/vorn_core_tests --gtest_filter='*SoundReference*'
//
// writes every case's file into the source tree (and skips the comparison).

#include "engine/Engine.h"
#include "engine/dsp/InstructionSet.h"
#include "engine/filters/FilterBatch.h"
#include "engine/filters/FilterType.h"
#include "presets/FactoryPatches.h"
#include "processor/core/BlockRenderer.h"
#include "processor/core/NoteHandler.h"
#include "support/CaseName.h"
#include "support/Signal.h"
#include "support/TestPatches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 256;

// The bound on the difference. The one-lane and four-lane code promise the
// scalar IEEE operations, so they stay far below it; a build that runs the
// eight-float path with fused multiply-adds rounds differently and is held to
// kWideLanesBoundDb instead.
constexpr double kBoundDb = -100.0;
constexpr double kWideLanesBoundDb = -80.0;

// Whether the engine's filter sections run on the eight-float path: the path
// a FilterBatch takes when made, as the engine makes its own.
bool wideLanesInUse()
{
    return std::make_unique<vorn::FilterBatch>()->instructionSet() == vorn::InstructionSet::avx2;
}

double boundDb() { return wideLanesInUse() ? kWideLanesBoundDb : kBoundDb; }

struct Key
{
    double at; // seconds
    int note;
    bool down;
};

struct ReferenceCase
{
    std::string name;
    vorn::Params patch;
    std::vector<Key> keys;
    double seconds;
};

void hold (std::vector<Key>& keys, int note, double from, double to)
{
    keys.push_back ({ from, note, true });
    keys.push_back ({ to, note, false });
}

// The eight notes of a wide chord from A1, held together.
std::vector<Key> chord (double heldSeconds)
{
    std::vector<Key> keys;
    for (const int interval : { 0, 7, 12, 16, 19, 24, 28, 31 })
        hold (keys, 33 + interval, 0.0, heldSeconds);
    return keys;
}

// A bass line of 16ths at 120 BPM; each key is held for `gate` of its step,
// so above 1 the releases overlap the next note.
std::vector<Key> line (double gate, int steps = 8)
{
    constexpr int kNotes[] = { 33, 33, 45, 33, 36, 33, 40, 43, 45, 33, 38, 33 };
    constexpr double kStep = 0.125;
    std::vector<Key> keys;
    for (int s = 0; s < steps; ++s)
        hold (keys, kNotes[s % 12], s * kStep, (s + gate) * kStep);
    return keys;
}

vorn::Params withEffects (vorn::Params p, int reverbType, int delayMode, int phaserStages)
{
    p.chorus_on = p.ph_on = p.dly_on = p.rev_on = p.eq_on = p.comp_on = p.bass_mono = 1;
    p.chorus_1 = 1;
    p.chorus_2 = reverbType % 2;
    p.ph_stages = phaserStages;
    p.dly_mode = delayMode;
    p.dly_duck = 0.5f;
    p.dly_fb = 0.6f;
    p.rev_type = reverbType;
    p.rev_mix = 0.4f;
    p.eq_lo_gain = 3.0f;
    p.eq_mid_gain = -4.0f;
    p.eq_hi_gain = 2.0f;
    p.comp_thresh = -20.0f;
    return p;
}

std::vector<ReferenceCase> referenceCases()
{
    std::vector<ReferenceCase> cases;
    const vorn::Params twang = vorn::twangBassPatch();

    cases.push_back ({ "Twang chords", twang, chord (0.7), 1.0 });
    vorn::Params mono = twang;
    mono.voice_mode = 1;
    // Some keys overlap the next one: the mono voice glides into them.
    cases.push_back ({ "Twang mono line", mono, line (1.3, 9), 1.2 });
    cases.push_back ({ "Twang poly line", twang, line (1.6), 1.2 });
    cases.push_back ({ "Worst case", vorntest::worstCasePatch(), chord (0.4), 0.5 });

    for (int t = 0; t < vorn::kNumFilterTypes; ++t)
    {
        vorn::Params p = twang;
        p.f_type = t;
        p.f_cutoff = 400.0f;
        p.f_res = 0.6f;
        p.osc[3].wave = vorn::kWaveNoise; // the noise's generator is part of the sound
        p.osc[3].level = 0.2f;
        std::vector<Key> keys;
        hold (keys, 40, 0.0, 0.2);
        cases.push_back ({ "Filter type " + std::to_string (t), p, keys, 0.25 });
    }

    // Every effect on, the distortion and the pump too, with the reverb tail.
    vorn::Params all = withEffects (twang, 3, 1, 1);
    all.dist_on = 1;
    all.dist_drive = 0.4f;
    all.dist_mix = 0.7f;
    all.pump_on = 1;
    all.pump_rate = 1;
    std::vector<Key> allKeys = line (0.8, 4);
    hold (allKeys, 57, 0.0, 0.4);
    cases.push_back ({ "Every effect on", all, allKeys, 1.3 });
    // The other reverb types, delay modes and phaser lengths.
    for (int reverb = 0; reverb < 3; ++reverb)
    {
        std::vector<Key> keys;
        hold (keys, 45, 0.0, 0.15);
        hold (keys, 52, 0.0, 0.15);
        cases.push_back ({ "Effects reverb type " + std::to_string (reverb),
                           withEffects (twang, reverb, reverb % 2 == 0 ? 0 : 1, 0), keys, 0.6 });
    }
    return cases;
}

const std::vector<ReferenceCase>& cases()
{
    static const std::vector<ReferenceCase> all = referenceCases();
    return all;
}

// Left and right interleaved.
std::vector<float> render (const ReferenceCase& c)
{
    const vorntest::ScopedFlushDenormals flush;
    vorn::Params p = c.patch;
    auto engine = std::make_unique<vorn::Engine>();
    engine->prepare (kRate);
    vorn::NoteHandler notes (*engine, p);
    vorn::BlockRenderer renderer (*engine, notes);

    std::vector<Key> keys = c.keys;
    std::stable_sort (keys.begin(), keys.end(), [] (const Key& a, const Key& b) { return a.at < b.at; });
    const auto total = size_t (c.seconds * kRate + 0.5);
    std::vector<float> left (total), right (total), out;
    out.reserve (2 * total);
    const double beatsPerSample = p.tempo / (60.0 * kRate);
    double ppq = 0.0;
    size_t next = 0;
    for (size_t start = 0; start < total; start += kBlock)
    {
        const int n = int (std::min<size_t> (kBlock, total - start));
        float* l = left.data() + start;
        float* r = right.data() + start;
        notes.followModes (false, vorn::KeyMode::trigger);
        renderer.begin (l, r, nullptr, 0, nullptr, 0, -1);
        for (; next < keys.size() && size_t (keys[next].at * kRate + 0.5) < start + size_t (n); ++next)
        {
            const auto at = size_t (keys[next].at * kRate + 0.5);
            renderer.renderUpTo (int (std::max (at, start) - start), p);
            const std::uint8_t message[] = { std::uint8_t (keys[next].down ? 0x90 : 0x80), std::uint8_t (keys[next].note),
                                             std::uint8_t (keys[next].down ? 100 : 0) };
            notes.handle (message, 3);
        }
        renderer.renderUpTo (n, p);
        engine->applyPump (l, r, n, ppq, beatsPerSample, p, nullptr, 0, nullptr, nullptr, 0);
        ppq += n * beatsPerSample;
    }
    for (size_t i = 0; i < total; ++i)
    {
        out.push_back (left[i]);
        out.push_back (right[i]);
    }
    return out;
}

std::string pathOf (const ReferenceCase& c)
{
    return std::string (VORN_TEST_DATA) + "/reference/" + vorntest::caseName (c.name) + ".f32";
}

bool writeFloats (const std::string& path, const std::vector<float>& x)
{
    std::FILE* f = std::fopen (path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool written = std::fwrite (x.data(), sizeof (float), x.size(), f) == x.size();
    return std::fclose (f) == 0 && written;
}

std::vector<float> readFloats (const std::string& path)
{
    std::vector<float> x;
    if (std::FILE* f = std::fopen (path.c_str(), "rb"))
    {
        float buffer[4096];
        for (size_t got; (got = std::fread (buffer, sizeof (float), 4096, f)) > 0;)
            x.insert (x.end(), buffer, buffer + got);
        std::fclose (f);
    }
    return x;
}

// The loudest stretch of `window` stereo frames of an interleaved signal, in
// dB of full scale (mean power of both channels).
double loudestDb (const std::vector<float>& x, size_t window = 480)
{
    const size_t frames = x.size() / 2;
    double loudest = 0.0, power = 0.0;
    for (size_t i = 0; i < frames; ++i)
    {
        power += double (x[2 * i]) * x[2 * i] + double (x[2 * i + 1]) * x[2 * i + 1];
        if (i >= window)
            power -= double (x[2 * (i - window)]) * x[2 * (i - window)] + double (x[2 * (i - window) + 1]) * x[2 * (i - window) + 1];
        if (i + 1 >= std::min (window, frames))
            loudest = std::max (loudest, power / double (2 * std::min (window, frames)));
    }
    return 10.0 * std::log10 (std::max (loudest, 1e-30));
}

bool writing()
{
    const char* v = std::getenv ("VORN_WRITE_REFERENCES");
    return v != nullptr && std::string (v) == "1";
}

class SoundReference : public ::testing::TestWithParam<size_t>
{
};

TEST_P (SoundReference, MatchesTheRecordedRender)
{
    const ReferenceCase& c = cases()[GetParam()];
    const std::vector<float> now = render (c);
    ASSERT_TRUE (vorntest::allFinite (now)) << c.name;
    // A case that fell silent would match anything quiet.
    ASSERT_GT (loudestDb (now), -40.0) << c.name;

    if (writing())
    {
        // The renders are the baseline's arithmetic, which the other path is
        // held to within its looser bound.
        ASSERT_FALSE (wideLanesInUse()) << "record the renders with VORN_INSTRUCTION_SET=baseline";
        ASSERT_TRUE (writeFloats (pathOf (c), now)) << "cannot write " << pathOf (c);
        GTEST_SKIP() << "recorded " << pathOf (c);
    }

    const std::vector<float> recorded = readFloats (pathOf (c));
    ASSERT_EQ (recorded.size(), now.size()) << pathOf (c) << " missing or of another length";
    std::vector<float> difference (now.size());
    float peakDifference = 0.0f;
    for (size_t i = 0; i < now.size(); ++i)
    {
        difference[i] = now[i] - recorded[i];
        peakDifference = std::max (peakDifference, std::abs (difference[i]));
    }
    const double differenceDb = loudestDb (difference);
    EXPECT_LT (differenceDb, boundDb()) << c.name << ": loudest 10 ms of the difference " << differenceDb
                                        << " dBFS, peak difference " << peakDifference;
}

INSTANTIATE_TEST_SUITE_P (Cases, SoundReference, ::testing::Range (size_t (0), cases().size()),
                          [] (const ::testing::TestParamInfo<size_t>& param) { return vorntest::caseName (cases()[param.param].name); });

// The same case rendered twice in one process gives the same samples: a
// render depends on nothing but its patch and keys (every random draw comes
// from generators the engine seeds), so the recorded renders can be matched.
TEST (SoundReferenceRenders, AreRepeatable)
{
    for (const size_t k : { size_t (0), size_t (1), cases().size() - 4 })
        EXPECT_EQ (render (cases()[k]), render (cases()[k])) << cases()[k].name;
}

// The measure finds what the bound is for: a single wrong sample of -60 dBFS
// in a render, and a level change of 0.001 dB on a loud signal; rounding
// errors pass.
TEST (SoundReferenceMeasure, FindsSmallLocalFaults)
{
    std::vector<float> zero (2 * 48000, 0.0f);
    zero[2 * 30000 + 1] = 1e-3f;
    EXPECT_GT (loudestDb (zero), kBoundDb);
    std::vector<float> sine (2 * 48000);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = float (0.9 * std::sin (double (i / 2) * 0.05)) * (1.0f - std::pow (10.0f, 0.001f / 20.0f));
    EXPECT_GT (loudestDb (sine), kBoundDb);
    std::vector<float> rounding (2 * 48000);
    for (size_t i = 0; i < rounding.size(); ++i)
        rounding[i] = (i % 3 == 0 ? 1.0f : -1.0f) * 6e-8f;
    EXPECT_LT (loudestDb (rounding), kBoundDb);
}

} // namespace
