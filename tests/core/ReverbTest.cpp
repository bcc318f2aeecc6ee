// The reverb: decay time per type, stability at the extremes, type changes
// and the way it forgets its tail when switched off.

#include "engine/effects/Reverb.h"
#include "support/FxKit.h"
#include "support/Signal.h"
#include "support/SoundRender.h"

#include <gtest/gtest.h>

#include <complex>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace vorntest;

namespace {

constexpr float kRate = 48000.0f;

struct ReverbRig
{
    std::unique_ptr<vorn::Reverb> reverb = std::make_unique<vorn::Reverb>();
    vorn::Params p;
    float rate;
    ScopedFlushDenormals flush;

    explicit ReverbRig (int type, float sampleRate = kRate) : rate (sampleRate)
    {
        reverb->prepare (rate);
        p.rev_on = 1;
        p.rev_type = type;
        p.rev_size = 0.5f;
        p.rev_decay = 1.5f;
        p.rev_pre = 0.0f;
        p.rev_damp = 0.0f;
        p.rev_locut = 20.0f;
        p.rev_warp = 0.3f;
        p.rev_mix = 1.0f; // wet only
    }

    void run (Stereo& s, size_t chunk = 256)
    {
        const auto fx = fxValuesOf (p);
        for (size_t pos = 0; pos < s.size(); pos += chunk)
        {
            const int n = int (std::min (chunk, s.size() - pos));
            reverb->process (s.left.data() + pos, s.right.data() + pos, n, p.rev_on, p.rev_type, fx.data());
        }
    }

    void settle()
    {
        Stereo quiet (size_t (rate * 0.3));
        run (quiet);
    }
};

// Decay time from the energy decay curve (backward integration), fitted
// between -5 and -25 dB and extrapolated to 60 dB.
double decayTime (const Stereo& s, double rate)
{
    std::vector<double> edc (s.size());
    double acc = 0.0;
    for (size_t i = s.size(); i-- > 0;)
    {
        acc += double (s.left[i]) * s.left[i] + double (s.right[i]) * s.right[i];
        edc[i] = acc;
    }
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int count = 0;
    for (size_t i = 0; i < s.size(); ++i)
    {
        const double db = 10.0 * std::log10 (edc[i] / edc[0]);
        if (db <= -5.0 && db >= -25.0)
        {
            const double t = double (i) / rate;
            sx += t;
            sy += db;
            sxx += t * t;
            sxy += t * db;
            ++count;
        }
    }
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    return -60.0 / slope;
}

// The decay time of one band of a tail, in seconds: the band's energy in
// frames of 20 ms (each channel's spectrum, summed over the band's bins in
// Hz, so that the band is the same at every rate), integrated backwards and
// fitted between -5 and -25 dB.
double bandDecayTime (const Stereo& s, double rate, double from, double to)
{
    const auto frame = size_t (0.02 * rate);
    size_t n = 1;
    while (n < frame)
        n <<= 1;
    std::vector<double> energy;
    for (size_t at = 0; at + frame <= s.size(); at += frame)
    {
        double e = 0.0;
        for (const auto* channel : { &s.left, &s.right })
        {
            std::vector<std::complex<double>> x (n);
            for (size_t i = 0; i < frame; ++i)
                x[i] = (0.5 - 0.5 * std::cos (2.0 * M_PI * (double (i) + 0.5) / double (frame))) * (*channel)[at + i];
            fft (x);
            for (size_t k = 1; k < n / 2; ++k)
            {
                const double f = double (k) * rate / double (n);
                if (f >= from && f < to)
                    e += std::norm (x[k]);
            }
        }
        energy.push_back (e);
    }
    std::vector<double> edc (energy.size());
    double acc = 0.0;
    for (size_t i = energy.size(); i-- > 0;)
    {
        acc += energy[i];
        edc[i] = acc;
    }
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int count = 0;
    for (size_t i = 0; i < edc.size(); ++i)
    {
        const double db = 10.0 * std::log10 (edc[i] / edc[0]);
        if (db <= -5.0 && db >= -25.0)
        {
            const double t = double (i) * 0.02;
            sx += t;
            sy += db;
            sxx += t * t;
            sxy += t * db;
            ++count;
        }
    }
    return -60.0 / ((count * sxy - sx * sy) / (count * sxx - sx * sx));
}

} // namespace

TEST (Reverb, DecayTimeMatchesTheSettingForEveryType)
{
    for (int type = 0; type < 4; ++type)
        for (float decay : { 0.8f, 2.0f })
        {
            ReverbRig rig (type);
            rig.p.rev_decay = decay;
            rig.settle();
            // A 50 ms burst of noise below about 1.5 kHz: measured where the
            // lines' fractional reads lose next to nothing (they dull the very
            // top a little more on every pass, so broadband tails end sooner).
            const size_t burst = size_t (kRate * 0.05);
            Stereo s (burst + size_t (kRate * decay * 1.2));
            std::mt19937 rng { unsigned (type) };
            std::normal_distribution<float> noise (0.0f, 0.5f);
            const float c = 1.0f - std::exp (-2.0f * float (M_PI) * 1500.0f / kRate);
            float l1 = 0, l2 = 0, r1 = 0, r2 = 0;
            for (size_t i = 0; i < burst; ++i)
            {
                l1 += (noise (rng) - l1) * c;
                l2 += (l1 - l2) * c;
                r1 += (noise (rng) - r1) * c;
                r2 += (r1 - r2) * c;
                s.left[i] = l2;
                s.right[i] = r2;
            }
            rig.run (s);
            EXPECT_TRUE (allFinite (s.left));
            Stereo tail (s.size() - burst);
            std::copy (s.left.begin() + long (burst), s.left.end(), tail.left.begin());
            std::copy (s.right.begin() + long (burst), s.right.end(), tail.right.begin());
            EXPECT_NEAR (decayTime (tail, kRate) / decay, 1.0, 0.06) << "type " << type << ", decay " << decay;
        }
}

TEST (Reverb, DampingShortensTheHighsOnly)
{
    ReverbRig rig (1);
    rig.p.rev_damp = 1.0f;
    rig.p.rev_decay = 2.0f;
    rig.settle();
    Stereo s (size_t (kRate * 2.0));
    s.left[0] = s.right[0] = 1.0f;
    rig.run (s);
    // Energy at 200 Hz and 6 kHz between 0.3 s and 0.6 s: the highs have died.
    const double low = magnitudeAt (s.left, 200.0, kRate, size_t (kRate * 0.3), size_t (kRate * 0.6));
    const double high = magnitudeAt (s.left, 6000.0, kRate, size_t (kRate * 0.3), size_t (kRate * 0.6));
    EXPECT_GT (toDb (low / high), 20.0);
}

// The tail sounds as at 48 kHz at every rate: each band of it, from 1 to
// 16 kHz, dies away in the time it takes at 48 kHz. Two things in the
// lines' loop would otherwise move with the rate: the damping, whose
// frequencies are its coefficient's at one rate only, and the lines'
// fractional reads, whose interpolation dulls the top of every pass more
// the nearer the top lies to the taps' Nyquist frequency. At the multiples
// of 48 kHz both are as at 48 kHz, every band within 4 %. At 44.1 and 88.2
// kHz the reads' taps are 1 / 44100 s apart and dull the top sooner, which
// no damping may make up for inside the loop (it would have to lift the
// highs): there the bands below 4 kHz are held to 4 %, 4 to 8 kHz to 15 %
// (a plate's, the least modulated lines, dies 11 % sooner) and the top
// octave not at all (a plate's 25 % sooner).
struct DampingCase
{
    int type;
    float damping;
    float decay;
};

class ReverbBands : public ::testing::TestWithParam<DampingCase>
{};

TEST_P (ReverbBands, DecayAsAt48kHzAtEveryRate)
{
    const DampingCase c = GetParam();
    const double bands[][2] = { { 1000.0, 2000.0 }, { 2000.0, 4000.0 }, { 4000.0, 8000.0 }, { 8000.0, 16000.0 } };
    auto decays = [&c, &bands] (float rate) {
        ReverbRig rig (c.type, rate);
        rig.p.rev_decay = c.decay;
        rig.p.rev_damp = c.damping;
        rig.settle();
        Stereo s (size_t (rate * c.decay * 1.1f));
        s.left[0] = s.right[0] = 1.0f;
        rig.run (s);
        std::vector<double> t;
        for (const auto& band : bands)
            t.push_back (bandDecayTime (s, rate, band[0], band[1]));
        return t;
    };
    const std::vector<double> at48 = decays (48000.0f);
    for (const float rate : { 44100.0f, 88200.0f, 96000.0f, 192000.0f })
    {
        const bool multiple = rate == 96000.0f || rate == 192000.0f;
        const std::vector<double> t = decays (rate);
        for (size_t b = 0; b < std::size (bands); ++b)
        {
            // (A decay under 0.3 s spans too few frames to be measured.)
            if (at48[b] < 0.3 || (! multiple && bands[b][0] >= 8000.0))
                continue;
            const double tolerance = multiple || bands[b][1] <= 4000.0 ? 0.04 : 0.15;
            EXPECT_NEAR (t[b] / at48[b], 1.0, tolerance)
                << bands[b][0] / 1000.0 << "-" << bands[b][1] / 1000.0 << " kHz at " << rate << ": " << t[b]
                << " s against " << at48[b] << " s at 48 kHz";
        }
    }
}

std::string dampingCaseName (const ::testing::TestParamInfo<DampingCase>& param)
{
    static const char* const kTypeNames[] = { "Plate", "Hall", "Room", "Massive" };
    return std::string (kTypeNames[param.param.type]) + "_damping_" + std::to_string (int (param.param.damping * 100.0f + 0.5f));
}

INSTANTIATE_TEST_SUITE_P (Types, ReverbBands,
                          ::testing::Values (DampingCase { 0, 0.4f, 3.0f }, DampingCase { 0, 1.0f, 3.0f },
                                             DampingCase { 1, 0.4f, 2.0f }, DampingCase { 1, 1.0f, 2.0f },
                                             DampingCase { 2, 0.5f, 1.5f }, DampingCase { 3, 0.3f, 4.0f }),
                          dampingCaseName);

TEST (Reverb, StableAtMaximumSettings)
{
    for (int type = 0; type < 4; ++type)
    {
        ReverbRig rig (type);
        rig.p.rev_size = 1.0f;
        rig.p.rev_decay = 60.0f;
        rig.p.rev_damp = 0.0f;
        rig.p.rev_warp = 1.0f;
        rig.p.rev_pre = 0.25f;
        rig.p.rev_locut = 20.0f;
        Stereo s (size_t (kRate * 8.0));
        std::mt19937 rng (type);
        std::normal_distribution<float> noise (0.0f, 0.5f);
        for (size_t i = 0; i < size_t (kRate); ++i)
        {
            s.left[i] = noise (rng);
            s.right[i] = noise (rng);
        }
        rig.run (s);
        ASSERT_TRUE (allFinite (s.left) && allFinite (s.right)) << "type " << type;
        // After the input stops the tail only falls, slowly: 60 s to -60 dB
        // is 1 dB per second (a little more for the broadband top).
        const double early = rms (s.left, size_t (kRate * 2.5), size_t (kRate * 3.5));
        const double late = rms (s.left, size_t (kRate * 6.5), size_t (kRate * 7.5));
        EXPECT_LT (late, early) << "type " << type;
        EXPECT_GT (toDb (late / early), -10.0) << "type " << type;
        EXPECT_LT (peak (s.left), 50.0) << "type " << type;
    }
}

TEST (Reverb, TypeChangeFadesTheTailAndStartsTheNewTypeEmpty)
{
    ReverbRig rig (0);
    rig.p.rev_decay = 5.0f;
    rig.settle();
    Stereo s (size_t (kRate * 0.5));
    for (size_t i = 0; i < 4800; ++i)
        s.left[i] = s.right[i] = 0.5f * std::sin (float (i) * 0.05f);
    rig.run (s);
    ASSERT_GT (rms (s.left, s.size() - 4800), 1e-3) << "a tail rings";

    rig.p.rev_type = 1;
    Stereo t (size_t (kRate * 1.0));
    rig.run (t);
    // Faded out without a click within about 30 ms; the Hall starts empty and,
    // with no input, stays silent.
    EXPECT_LT (largestStep (t.left), largestStep (s.left, s.size() - 4800) * 2.0 + 1e-4);
    EXPECT_EQ (peak (t.left, size_t (kRate * 0.04)), 0.0);
    EXPECT_EQ (rig.reverb->storedType, 1);
}

TEST (Reverb, SwitchedOffAndOnAgainStartsFromSilence)
{
    ReverbRig rig (3);
    rig.p.rev_decay = 20.0f;
    rig.settle();
    Stereo s (size_t (kRate * 0.5));
    for (size_t i = 0; i < 4800; ++i)
        s.left[i] = s.right[i] = 0.5f * std::sin (float (i) * 0.05f);
    rig.run (s);
    ASSERT_GT (rms (s.left, s.size() - 4800), 1e-3);

    rig.p.rev_on = 0;
    Stereo gap (size_t (kRate * 0.3));
    rig.run (gap);
    EXPECT_LT (rms (gap.left, gap.size() - 256), 1e-6) << "faded out";
    rig.p.rev_on = 1;
    Stereo after (size_t (kRate * 2.0));
    rig.run (after);
    EXPECT_EQ (peak (after.left), 0.0);
    EXPECT_EQ (peak (after.right), 0.0);

    // And it reverberates again from there.
    Stereo again (size_t (kRate * 0.5));
    again.left[0] = again.right[0] = 1.0f;
    rig.run (again);
    EXPECT_GT (rms (again.left, 2400), 1e-3);
}

TEST (Reverb, BufferSizesFollowTheRate)
{
    vorn::Reverb r;
    r.prepare (48000.0f);
    EXPECT_EQ (r.largest(), 16384u);
    EXPECT_EQ (r.allPassLength(), 1024u);
    EXPECT_EQ (r.diffusers[0].size(), 512u);
    r.prepare (192000.0f);
    EXPECT_EQ (r.largest(), 65536u);

    // The longest Massive line with full size and modulation fits at 192 kHz.
    ReverbRig rig (3, 192000.0f);
    rig.p.rev_size = 1.0f;
    rig.p.rev_warp = 1.0f;
    Stereo s (192000);
    s.left[100] = s.right[100] = 1.0f;
    rig.run (s);
    EXPECT_TRUE (allFinite (s.left));
}

// The lines run four samples at a time and the rest of a block one at a
// time: the two ways give the same samples, bit for bit, for every type, in
// blocks of odd sizes (both ways in each block), also where the reads' taps
// lie 2 and 4 samples apart (96 and 192 kHz).
TEST (Reverb, LinesFourAtATimeEqualOneAtATime)
{
    for (const float rate : { 48000.0f, 96000.0f, 192000.0f })
        for (int type = 0; type < vorn::Reverb::kNumTypes; ++type)
        {
            std::mt19937 rng { 5 };
            std::normal_distribution<float> noise (0.0f, 0.3f);
            Stereo input (size_t (rate * 0.4f));
            for (size_t i = 0; i < size_t (rate * 0.1f); ++i)
            {
                input.left[i] = noise (rng);
                input.right[i] = noise (rng);
            }
            Stereo out[2] = { input, input };
            for (int way = 0; way < 2; ++way)
            {
                ReverbRig rig (type, rate);
                rig.reverb->fourAtATime = way == 0;
                const auto fx = fxValuesOf (rig.p);
                const size_t sizes[] = { 1, 3, 70, 7, 64, 5, 130, 2 };
                Stereo& s = out[way];
                for (size_t pos = 0, k = 0; pos < s.size(); ++k)
                {
                    const int n = int (std::min (sizes[k % 8], s.size() - pos));
                    rig.reverb->process (s.left.data() + pos, s.right.data() + pos, n, 1, type, fx.data());
                    pos += size_t (n);
                }
            }
            ASSERT_GT (rms (out[0].left, size_t (rate * 0.1f), out[0].size()), 1e-3) << "type " << type << " at " << rate;
            size_t differ = 0;
            for (size_t i = 0; i < input.size(); ++i)
                differ += (out[0].left[i] != out[1].left[i] || out[0].right[i] != out[1].right[i]) ? 1 : 0;
            EXPECT_EQ (differ, 0u) << "type " << type << " at " << rate;
        }
}

TEST (Reverb, UnpreparedPassesThrough)
{
    vorn::Reverb r;
    vorn::Params p;
    p.rev_on = 1;
    const auto fx = fxValuesOf (p);
    float l[3] = { 1, 2, 3 }, rr[3] = { 3, 2, 1 };
    r.process (l, rr, 3, 1, 1, fx.data());
    EXPECT_EQ (l[1], 2.0f);
    EXPECT_EQ (rr[0], 3.0f);
}
