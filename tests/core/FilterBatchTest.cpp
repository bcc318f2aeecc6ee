// The voices' filter sections run side by side (FilterBatch) give, sample
// for sample, what each voice's section gives running on its own: the
// default bass with a full chord, the worst case, and chords whose chains
// keep changing kind (high-quality factors latched at different notes, the
// drive switching on and off under modulation, the type changing while
// notes hold, channels parting, voices ending, options that need the
// ladder's full path). A pack holds its chains' states from run to run:
// whatever else touches a section then must find the states the lanes hold. The baseline's lanes give exactly the same bits;
// the eight-float AVX2 lanes differ by rounding alone, and a pack of sixteen
// chains, two eight-float registers, gives each chain the very bits a pack
// of eight gives it.

#include "engine/dsp/FilterTables.h"
#include "engine/dsp/InstructionSet.h"
#include "engine/filters/FilterBatch.h"
#include "params/ChoiceLists.h"
#include "presets/FactoryPatches.h"
#include "support/EngineRig.h"
#include "support/TestPatches.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vorntest;

namespace {

constexpr float kRate = 48000.0f;
constexpr int kChord[8] = { 0, 7, 12, 16, 19, 24, 28, 31 };

double maxDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    double d = a.size() == b.size() ? 0.0 : 1e30;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        d = std::max (d, double (std::abs (a[i] - b[i])));
    return d;
}

// The vector paths this processor runs: the baseline always, AVX2 where it
// has it.
std::vector<vorn::InstructionSet> pathsHere()
{
    std::vector<vorn::InstructionSet> paths { vorn::InstructionSet::baseline };
    if (VORN_HAS_AVX2_PATH && vorn::processorHasAvx2AndFma())
        paths.push_back (vorn::InstructionSet::avx2);
    return paths;
}

// The eight-float path fuses multiplies and adds, so it rounds differently
// from a section on its own: no sample of the cases here differs by more
// than 1.5e-6 (measured), and a lane that took a wrong coefficient or state
// would differ by far more than this bound (-100 dB of full scale).
constexpr double kFusedRoundingBound = 1.0e-5;

// Renders the same timeline twice, the filter sections side by side and one
// voice at a time, and compares the two outputs; once for each vector path
// of the sections side by side.
void expectSameAsVoicesAlone (const vorn::Params& p, const std::function<void (Timeline&)>& events, size_t length,
                              int blockSize, const char* what)
{
    ScopedFlushDenormals flush;
    EngineRig alone (p, kRate);
    alone.e().batchFilters = false;
    Timeline b;
    events (b);
    b.run (alone, length, blockSize);
    EXPECT_GT (rms (alone.left), 0.01) << what; // something is compared

    for (const vorn::InstructionSet path : pathsHere())
    {
        EngineRig batched (p, kRate);
        batched.e().passes->filters.setInstructionSet (path);
        ASSERT_EQ (batched.e().passes->filters.instructionSet(), path);
        Timeline a;
        events (a);
        a.run (batched, length, blockSize);

        const double left = maxDifference (batched.left, alone.left);
        const double right = maxDifference (batched.right, alone.right);
        EXPECT_TRUE (allFinite (batched.left) && allFinite (batched.right)) << what;
        if (path == vorn::InstructionSet::baseline)
        {
            // The lanes do each chain's arithmetic exactly: not a bit differs.
            EXPECT_EQ (left, 0.0) << what << ", baseline";
            EXPECT_EQ (right, 0.0) << what << ", baseline";
        }
        else
        {
            EXPECT_LT (left, kFusedRoundingBound) << what << ", " << vorn::nameOf (path);
            EXPECT_LT (right, kFusedRoundingBound) << what << ", " << vorn::nameOf (path);
        }
    }
}

} // namespace

TEST (FilterBatch, TwangBassChordMatchesEachVoiceAlone)
{
    expectSameAsVoicesAlone (
        vorn::twangBassPatch(),
        [] (Timeline& t) {
            for (int k = 0; k < 8; ++k)
                t.add (0, [k] (EngineRig& r) { r.noteOn (k, 33 + kChord[k], 0.8f); });
            for (int k = 0; k < 8; ++k)
                t.add (48000, [k] (EngineRig& r) { r.noteOff (k); });
        },
        60000, 512, "Twang Bass");
}

TEST (FilterBatch, WorstCaseMatchesEachVoiceAlone)
{
    // Eight stereo voices (unison width): sixteen chains, the ladder four
    // times oversampled with both drives inside its loop.
    expectSameAsVoicesAlone (
        vorntest::worstCasePatch(),
        [] (Timeline& t) {
            for (int k = 0; k < 8; ++k)
                t.add (0, [k] (EngineRig& r) { r.noteOn (k, 33 + kChord[k], 0.8f); });
        },
        12000, 512, "worst case");
}

TEST (FilterBatch, ChainsChangingKindMatchEachVoiceAlone)
{
    vorn::Params p = vorn::twangBassPatch();
    p.f_cutoff = 700.0f;
    p.f_res = 0.6f;
    p.f_drive = 0.3f;
    p.env[0].s = 0.8f;
    p.env[0].r = 0.03f;
    p.matrix[6] = { vorn::kSrcVelocity, vorn::kDstDrive, -0.8f }; // loud notes play without drive
    p.lfo[1].rate = 3.0f;
    p.lfo[1].fade = 0.05f;
    p.matrix[7] = { vorn::kSrcLfo1 + 1, vorn::kDstOscPan1, 0.7f }; // the channels part a while in
    p.lfo[2].rate = 35.0f;
    p.matrix[8] = { vorn::kSrcLfo1 + 2, vorn::kDstDrive, 0.5f }; // the drive crosses 0 on soft notes

    const auto events = [] (Timeline& t) {
        // Starts on different 8-sample grids, each note latching the
        // high-quality factor of its moment, velocities on both sides of
        // the drive's switch.
        for (int k = 0; k < 8; ++k)
        {
            const size_t at = size_t (37 * k + (k * k) % 5);
            t.add (at, [k] (EngineRig& r) { r.p.f_hq = k % 3; });
            t.add (at, [k] (EngineRig& r) { r.noteOn (k, 36 + kChord[k], k % 2 == 0 ? 0.3f : 0.95f); });
        }
        t.add (3001, [] (EngineRig& r) { r.p.f_type = vorn::choiceOf (vorn::FilterType::ota24); }); // while notes hold
        t.add (4500, [] (EngineRig& r) { r.noteOff (3); });                                         // ends within a chunk
        t.add (6003, [] (EngineRig& r) { r.p.f_type = vorn::choiceOf (vorn::FilterType::ladder24); });
        t.add (7000, [] (EngineRig& r) { r.p.f_stage_sat = 0.6f; }); // the ladder's full path, its
        t.add (7000, [] (EngineRig& r) { r.p.f_slope = 1; });        // options gliding there and back
        t.add (7000, [] (EngineRig& r) { r.p.f_input = 9.0f; });
        t.add (7000, [] (EngineRig& r) { r.p.f_bass_comp = 0.8f; });
        t.add (9000, [] (EngineRig& r) { r.p.f_stage_sat = 0.0f; });
        t.add (9000, [] (EngineRig& r) { r.p.f_slope = 2; });
        t.add (9000, [] (EngineRig& r) { r.p.f_input = 0.0f; });
        t.add (9000, [] (EngineRig& r) { r.p.f_bass_comp = 0.0f; });
        t.add (9100, [] (EngineRig& r) { r.noteOn (3, 50, 0.5f); });
        // A note started again on a sounding voice, whose chain a pack
        // holds (its states must start from nothing), and one retriggered,
        // whose chain stays held.
        t.add (10001, [] (EngineRig& r) { r.p.f_hq = 0; }); // as voice 6 latched it
        t.add (10001, [] (EngineRig& r) { r.noteOn (6, 62, 0.9f); });
        t.add (10300, [] (EngineRig& r) { r.e().voices[5].retrigger (0.4f, r.p, r.e().sampleRate); });
        t.add (11000, [] (EngineRig& r) { r.p.f_type = vorn::choiceOf (vorn::FilterType::hp12); });
        t.add (12500, [] (EngineRig& r) { r.p.f_type = vorn::choiceOf (vorn::FilterType::ladder24); });
        t.add (14000, [] (EngineRig& r) { r.noteOff (0); });
    };
    expectSameAsVoicesAlone (p, events, 18000, 256, "mixed kinds, 256-sample blocks");
    expectSameAsVoicesAlone (p, events, 18000, 77, "mixed kinds, 77-sample blocks");
}

TEST (FilterBatch, EveryLadderPathMatchesEachVoiceAlone)
{
    // Each high-quality factor with the drive off and on, and the ladder's
    // options away from neutral: both lanes ticks, rings and drive tails.
    for (int hq = 0; hq <= 2; ++hq)
        for (const float drive : { 0.0f, 0.6f })
            for (const bool options : { false, true })
            {
                vorn::Params p = vorn::twangBassPatch();
                p.f_hq = hq;
                p.f_drive = drive;
                if (options)
                {
                    p.f_input = 6.0f;
                    p.f_stage_sat = 0.5f;
                    p.f_bass_comp = 0.7f;
                    p.f_slope = 0;
                    p.f_drift = 0.02f;
                }
                const std::string what = "hq " + std::to_string (hq) + " drive " + std::to_string (drive)
                    + (options ? " with options" : "");
                expectSameAsVoicesAlone (
                    p,
                    [] (Timeline& t) {
                        for (int k = 0; k < 5; ++k)
                            t.add (size_t (3 * k), [k] (EngineRig& r) { r.noteOn (k, 40 + kChord[k], 0.7f); });
                    },
                    6000, 512, what.c_str());
            }
}

TEST (FilterBatch, OneToThreeVoicesMatchEachVoiceAlone)
{
    // A line of one to three voices: their chains fit four lanes, which run
    // as a pack of their own. Mono and stereo voices (unison width parts the
    // channels), each ladder path, voices starting apart and overlapping.
    for (const int voices : { 1, 2, 3 })
        for (int hq = 0; hq <= 2; ++hq)
            for (const bool stereo : { false, true })
            {
                vorn::Params p = vorn::twangBassPatch();
                p.f_hq = hq;
                p.f_drive = 0.4f;
                p.spread = 0.0f;
                p.uni_voices = stereo ? 3 : 1;
                p.uni_width = stereo ? 0.8f : 0.0f;
                if (! stereo)
                    for (auto& o : p.osc)
                        o.pan = 0.0f;
                const std::string what = std::to_string (voices) + " voices, hq " + std::to_string (hq)
                    + (stereo ? ", stereo" : ", mono");
                expectSameAsVoicesAlone (
                    p,
                    [voices] (Timeline& t) {
                        for (int k = 0; k < voices; ++k)
                        {
                            t.add (size_t (1500 * k + 5 * k), [k] (EngineRig& r) { r.noteOn (k, 38 + 5 * k, 0.7f); });
                            t.add (size_t (1500 * k + 2600), [k] (EngineRig& r) { r.noteOff (k); });
                        }
                    },
                    6500, 256, what.c_str());
            }
}

TEST (FilterBatch, LongVoiceRenderCallsRunInPiecesWithTheSameResult)
{
    // A voice rendered on its own takes any length: one call of 1000
    // samples sounds like ten calls of 100.
    ScopedFlushDenormals flush;
    vorn::prepareFilterTables();
    const vorn::Params p = vorn::twangBassPatch();
    vorn::Voice one;
    one.start (45, 0.8f, 1, p, kRate);
    vorn::Voice pieces = one;

    std::vector<float> l1 (1000, 0.0f), r1 (1000, 0.0f), l2 (1000, 0.0f), r2 (1000, 0.0f);
    const vorn::VoiceInputs in;
    one.render (l1.data(), r1.data(), 1000, p, kRate, in);
    for (int k = 0; k < 10; ++k)
        pieces.render (l2.data() + 100 * k, r2.data() + 100 * k, 100, p, kRate, in);

    EXPECT_EQ (l1, l2);
    EXPECT_EQ (r1, r2);
    EXPECT_GT (rms (l1), 0.01);
}

namespace {

// Voices' sections and chunks for FilterBatch::run directly: a section per
// voice, a ramp-rich input on each channel, settings updates on a grid of
// each voice's own with the cutoff sweeping down. Optionally the drive
// swings across 0 every 16 samples (the soft and hard stages switch on and
// off mid-chunk), and every other voice stops early in each chunk.
struct BatchVoices
{
    std::vector<vorn::FilterSection> sections;
    std::vector<vorn::FilterChunk> chunks;

    BatchVoices (const vorn::Params& p, int voices, int stereoFrom, bool driveSwings = false, bool someEnd = false)
        : sections (size_t (voices)), chunks (size_t (voices))
    {
        for (int k = 0; k < voices; ++k)
        {
            sections[size_t (k)].start (p);
            vorn::FilterChunk& c = chunks[size_t (k)];
            c.count = vorn::FilterChunk::kMaxSamples - (someEnd && k % 2 == 1 ? 29 * k + 3 : 0);
            c.stereoFrom = stereoFrom;
            c.parts = stereoFrom > 0 && stereoFrom < c.count;
            float phase = 0.1f * float (k);
            for (int i = 0; i < c.count; ++i)
            {
                phase += 0.004f * float (k + 2);
                phase -= std::floor (phase);
                c.left[i] = 0.9f * (2.0f * phase - 1.0f);
                c.right[i] = 0.7f * std::sin (6.2831853f * phase + 0.3f * float (k));
            }
            for (int i = (3 * k) % 8; i < c.count; i += 8)
            {
                c.updateAt[c.numUpdates] = std::uint8_t (i);
                vorn::FilterModulation& m = c.updates[c.numUpdates++];
                m.envCutoffOct = vorn::FilterSection::envCutoffOctaves (1.0f - float (i) / float (c.count), p);
                m.note = 40 + 3 * k;
                m.resonanceMod = 0.05f * float (k % 3);
                if (driveSwings)
                    m.driveMod = (i / 16) % 2 == 0 ? 0.4f : -1.0f;
            }
        }
    }

    // Runs voices [from, from + count) through the batch, several times
    // over (the states carried from run to run), and returns every output.
    std::vector<float> run (vorn::FilterBatch& batch, const vorn::Params& p, int from, int count, int runs)
    {
        return runEach (&batch, std::vector<vorn::Params> (size_t (runs), p), from, count);
    }

    // The same with a patch of its own for each run, through the batch or
    // (with none) each section on its own (FilterSection::runChunk).
    std::vector<float> runEach (vorn::FilterBatch* batch, const std::vector<vorn::Params>& perRun, int from, int count)
    {
        std::vector<float> out;
        const std::vector<vorn::FilterChunk> input (chunks.begin() + from, chunks.begin() + from + count);
        std::vector<vorn::FilterChunk> work;
        for (size_t r = 0; r < perRun.size(); ++r)
        {
            const vorn::Params& p = perRun[r];
            work = input;
            if (r > 0)
                for (auto& c : work)
                {
                    c.stereoFrom = 0; // apart since the first run
                    c.parts = false;
                }
            std::vector<vorn::FilterSection*> s;
            std::vector<vorn::FilterChunk*> c;
            for (int k = 0; k < count; ++k)
            {
                s.push_back (&sections[size_t (from + k)]);
                c.push_back (&work[size_t (k)]);
            }
            if (batch != nullptr)
                batch->run (s.data(), c.data(), count, p, kRate);
            else
                for (int k = 0; k < count; ++k)
                    s[size_t (k)]->runChunk (*c[size_t (k)], p, kRate);
            for (const auto& w : work)
            {
                out.insert (out.end(), w.left, w.left + w.count);
                out.insert (out.end(), w.right, w.right + w.count);
            }
        }
        return out;
    }
};

} // namespace

TEST (FilterBatch, SixteenChainsGiveEachChainWhatEightGive)
{
    // Eight voices' sixteen chains run as one pack where the path has a
    // pair of registers for them, the same voices four at a time as packs
    // of eight chains. Each half of a pair must do exactly what one
    // register does alone: the same coefficients, states and fused steps,
    // so not a bit may differ. The channels part within the first chunk
    // (a segment of eight chains, then sixteen), or are apart from the
    // start; every ladder path, with the drives and the full tick, and the
    // other types' packs.
    ScopedFlushDenormals flush;
    vorn::prepareFilterTables();
    struct Case
    {
        const char* name;
        int hq;
        float drive;
        bool options;
        int stereoFrom;
        vorn::FilterType type = vorn::FilterType::ladder24;
    };
    using vorn::FilterType;
    const Case cases[] = {
        { "twice the rate, apart", 0, 0.0f, false, 0 },
        { "twice the rate, parting", 0, 0.0f, false, 100 },
        { "twice the rate with both drives, parting", 0, 0.5f, false, 37 },
        { "twice the rate, full tick", 0, 0.3f, true, 0 },
        { "high quality by two with drives", 1, 0.5f, false, 0 },
        { "high quality by four with drives, parting", 2, 0.5f, true, 61 },
        { "diode with drives, parting", 0, 0.5f, false, 37, FilterType::diode18 },
        { "OTA, apart", 0, 0.0f, false, 0, FilterType::ota24 },
        { "CEM-style with drives", 0, 0.5f, false, 0, FilterType::cem24 },
        { "multimode state-variable, parting", 0, 0.0f, false, 100, FilterType::svf12Multimode },
        { "Scream with drives", 0, 0.5f, false, 0, FilterType::scream12 },
        { "LP 24 with drives, parting", 0, 0.5f, false, 61, FilterType::lp24 },
        { "LP 12 with drives", 0, 0.5f, false, 0, FilterType::lp12 },
        { "notch with drives, parting", 0, 0.5f, false, 100, FilterType::notch },
        { "band pass, apart (each on its own)", 0, 0.0f, false, 0, FilterType::bandPass },
    };
    for (const vorn::InstructionSet path : pathsHere())
        for (const Case& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + ", " + vorn::nameOf (path));
            vorn::Params p = vorn::twangBassPatch();
            p.f_type = vorn::choiceOf (c.type);
            p.f_hq = c.hq;
            p.f_drive = c.drive;
            p.f_cutoff = 500.0f;
            p.f_res = 0.7f;
            p.f_env = 0.6f;
            if (c.options)
            {
                p.f_input = 6.0f;
                p.f_stage_sat = 0.5f;
                p.f_bass_comp = 0.7f;
                p.f_slope = 1;
            }
            auto together = std::make_unique<vorn::FilterBatch> (path);
            auto inFours = std::make_unique<vorn::FilterBatch> (path);
            BatchVoices all (p, 8, c.stereoFrom), halves (p, 8, c.stereoFrom);
            const std::vector<float> a = all.run (*together, p, 0, 8, 3);
            const std::vector<float> lo = halves.run (*inFours, p, 0, 4, 3);
            const std::vector<float> hi = halves.run (*inFours, p, 4, 4, 3);

            // The outputs of all eight per run, against the two fours'.
            const size_t perVoice = 2 * vorn::FilterChunk::kMaxSamples;
            // GCC fuses multiplies and adds after inlining, so each half of
            // the pair is fused as one register is and not a bit differs.
            // Clang picks its fused products before inlining, where the
            // pair's operations are calls on its halves: there the halves
            // agree up to rounding.
#if defined(__clang__)
            const double tolerance = path == vorn::InstructionSet::avx2 ? 1.0e-5 : 0.0;
#else
            const double tolerance = 0.0;
#endif
            size_t differing = 0;
            double level = 0.0, largest = 0.0;
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 8; ++k)
                {
                    const std::vector<float>& four = k < 4 ? lo : hi;
                    const size_t at = (size_t (r) * 8 + size_t (k)) * perVoice;
                    const size_t atFour = (size_t (r) * 4 + size_t (k % 4)) * perVoice;
                    for (size_t i = 0; i < perVoice; ++i)
                    {
                        differing += std::abs (double (a[at + i]) - double (four[atFour + i])) <= tolerance ? 0 : 1;
                        largest = std::max (largest, double (std::abs (a[at + i] - four[atFour + i])));
                        level += double (a[at + i]) * a[at + i];
                    }
                }
            EXPECT_EQ (differing, 0u) << "samples differ, by up to " << largest;
            EXPECT_TRUE (allFinite (a));
            EXPECT_GT (level, 1.0); // something is compared
        }
}

TEST (FilterBatch, EveryFilterTypeMatchesEachSectionAlone)
{
    // Every filter type's chains in lanes against each section run on its
    // own: drives off, on, or switching on and off within a chunk (the
    // chains change kind mid-segment), settings updates between any two
    // samples, a lone voice mono or with its channels parting mid-chunk,
    // three voices of which one stops early, eight stereo voices (sixteen
    // chains). The second of three chunks switches to another type and the
    // third back, so each type's states are taken up after another's.
    ScopedFlushDenormals flush;
    vorn::prepareFilterTables();
    struct Voices
    {
        const char* name;
        int voices, stereoFrom;
        bool someEnd;
    };
    const Voices voiceCases[] = {
        { "one mono voice", 1, vorn::FilterChunk::kMaxSamples, false },
        { "one voice parting", 1, 101, false },
        { "three voices, one stopping", 3, 37, true },
        { "eight stereo voices", 8, 0, false },
    };
    enum class Drive
    {
        off,
        on,
        switching
    };
    const char* driveNames[] = { "drive off", "drive on", "drive switching" };
    for (const vorn::InstructionSet path : pathsHere())
        for (int type = 0; type < vorn::kNumFilterTypes; ++type)
            for (const Drive drive : { Drive::off, Drive::on, Drive::switching })
                for (const Voices& v : voiceCases)
                {
                    const std::string what = vornparams::filterNames()[size_t (type)] + ", " + driveNames[int (drive)]
                        + ", " + v.name + ", " + vorn::nameOf (path);
                    SCOPED_TRACE (what);
                    vorn::Params p;
                    p.f_type = type;
                    p.f_drive = drive == Drive::on ? 0.5f : (drive == Drive::switching ? 0.3f : 0.0f);
                    p.f_cutoff = 900.0f;
                    p.f_res = 0.75f;
                    p.f_env = 0.5f;
                    p.f_mode = 0.3f;
                    vorn::Params other = p;
                    other.f_type = (type + 4) % vorn::kNumFilterTypes;
                    const std::vector<vorn::Params> perRun { p, other, p };

                    const bool swings = drive == Drive::switching;
                    BatchVoices batched (p, v.voices, v.stereoFrom, swings, v.someEnd);
                    BatchVoices alone (p, v.voices, v.stereoFrom, swings, v.someEnd);
                    auto batch = std::make_unique<vorn::FilterBatch> (path);
                    const std::vector<float> a = batched.runEach (batch.get(), perRun, 0, v.voices);
                    const std::vector<float> b = alone.runEach (nullptr, perRun, 0, v.voices);

                    ASSERT_EQ (a.size(), b.size());
                    EXPECT_TRUE (allFinite (a));
                    EXPECT_GT (rms (b), 0.01); // something is compared
                    const double difference = maxDifference (a, b);
                    // Resonance near its top and the hard drive's gain
                    // magnify the fused path's rounding: up to 1.9e-5 of
                    // the output's peak here (measured; "LP 24" peaks at Q
                    // squared, far above full scale). The bound is -80 dB of
                    // the peak; the baseline, which moves every chain the
                    // same way, must match exactly.
                    double peak = 1.0;
                    for (const float x : b)
                        peak = std::max (peak, double (std::abs (x)));
                    if (path == vorn::InstructionSet::baseline)
                        EXPECT_EQ (difference, 0.0);
                    else
                        EXPECT_LT (difference, 1.0e-4 * peak) << "peak " << peak;
                }
}

TEST (FilterBatch, SectionsTouchedOutsideTheBatchMatchEachSectionAlone)
{
    // A pack keeps its chains' states in its lanes from one run to the
    // next. Whatever touches a section in between (running on its own,
    // another batch, a run it sits out, a note start, a copy, the batch's
    // path chosen again or the batch's end) must see the states the lanes
    // hold, or none after a note start, as if the section had run alone all
    // along. Each case does the same to sections run alone and compares.
    ScopedFlushDenormals flush;
    vorn::prepareFilterTables();
    constexpr int kVoices = 4;
    struct Run
    {
        int batch; // 0 or 1: which batch runs it; -1 the sections alone
        int from = 0, count = kVoices;
    };
    struct World
    {
        BatchVoices v;
        std::unique_ptr<vorn::FilterBatch> batches[2];
    };
    struct Case
    {
        const char* name;
        std::vector<Run> runs;
        std::function<void (World&, const vorn::Params&)> beforeSecondRun = [] (World&, const vorn::Params&) {};
    };
    const Case cases[] = {
        { "a run on their own in between", { { 0 }, { -1 }, { 0 } } },
        { "two batches taking turns", { { 0 }, { 1 }, { 0 }, { 1 } } },
        { "half the voices sitting out a run", { { 0 }, { 0, 0, 2 }, { 0 }, { 0, 2, 2 }, { 0 } } },
        { "a note started again on a held voice",
          { { 0 }, { 0 }, { 0 } },
          [] (World& w, const vorn::Params& p) { w.v.sections[1].start (p); } },
        { "a held section copied over another",
          { { 0 }, { 0 }, { 0 } },
          [] (World& w, const vorn::Params&) { w.v.sections[0] = w.v.sections[2]; } },
        { "held sections copied, the copies running on",
          { { 0 }, { 0 }, { 0 } },
          [] (World& w, const vorn::Params&) {
              std::vector<vorn::FilterSection> copies (w.v.sections);
              w.v.sections.swap (copies); // the held originals end here
          } },
        { "new sections in place of held ones",
          { { 0 }, { 0 }, { 0 } },
          [] (World& w, const vorn::Params& p) {
              std::vector<vorn::FilterSection> fresh (static_cast<size_t> (kVoices));
              for (auto& s : fresh)
                  s.start (p);
              w.v.sections.swap (fresh);
          } },
        { "the batch's path chosen again",
          { { 0 }, { 0 }, { 0 } },
          [] (World& w, const vorn::Params&) {
              if (w.batches[0] != nullptr)
                  w.batches[0]->setInstructionSet (w.batches[0]->instructionSet());
          } },
        { "the batch ending, the sections running on alone",
          { { 0 }, { -1 }, { -1 } },
          [] (World& w, const vorn::Params&) { w.batches[0].reset(); } },
    };
    for (const vorn::InstructionSet path : pathsHere())
        for (const bool stereo : { false, true })
            for (const Case& c : cases)
            {
                SCOPED_TRACE (std::string (c.name) + (stereo ? ", stereo" : ", mono") + ", " + vorn::nameOf (path));
                vorn::Params p = vorn::twangBassPatch();
                p.f_drive = 0.4f;
                p.f_res = 0.7f;
                const int stereoFrom = stereo ? 0 : vorn::FilterChunk::kMaxSamples;
                World batched { BatchVoices (p, kVoices, stereoFrom), {} };
                World alone { BatchVoices (p, kVoices, stereoFrom), {} };
                for (auto& b : batched.batches)
                    b = std::make_unique<vorn::FilterBatch> (path);

                std::vector<float> a, b;
                for (size_t r = 0; r < c.runs.size(); ++r)
                {
                    if (r == 1)
                    {
                        c.beforeSecondRun (batched, p);
                        c.beforeSecondRun (alone, p);
                    }
                    const Run& run = c.runs[r];
                    vorn::FilterBatch* batch = run.batch < 0 ? nullptr : batched.batches[run.batch].get();
                    const std::vector<float> x = batched.v.runEach (batch, { p }, run.from, run.count);
                    const std::vector<float> y = alone.v.runEach (nullptr, { p }, run.from, run.count);
                    a.insert (a.end(), x.begin(), x.end());
                    b.insert (b.end(), y.begin(), y.end());
                }

                ASSERT_EQ (a.size(), b.size());
                EXPECT_TRUE (allFinite (a));
                EXPECT_GT (rms (b), 0.01); // something is compared
                double peak = 1.0;
                for (const float x : b)
                    peak = std::max (peak, double (std::abs (x)));
                const double difference = maxDifference (a, b);
                if (path == vorn::InstructionSet::baseline)
                    EXPECT_EQ (difference, 0.0);
                else
                    EXPECT_LT (difference, kFusedRoundingBound * peak) << "peak " << peak;
            }
}
