// The acid presets ("Acid" and "Acid Lines"): each must squelch, a resonant
// low-pass swept down by at least an octave within every note, and play at
// the level of the rest of the table, so browsing does not jump.

#include "presets/FactoryPresets.h"
#include "sequencer/Sequencer.h"
#include "support/NoteRig.h"
#include "support/Signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using vorn::factoryPresets;

constexpr float kRate = 48000.0f;
constexpr int kBlock = 256;
constexpr int kC2 = 36;

struct Rendered
{
    std::vector<float> left, right;
};

// A note as the keyboard plays it: held (two seconds unless given), then released.
Rendered playHeld (const vorn::Params& patch, int note, int velocity, double seconds = 2.0)
{
    vorntest::NoteRig rig (patch, kRate, kBlock);
    rig.noteOn (note, velocity, 0);
    rig.run (seconds);
    rig.noteOff (note, 0);
    rig.run (0.5);
    return { rig.left, rig.right };
}

// A pattern preset playing its own steps for two bars at 120 BPM.
Rendered playPattern (const vorn::Params& patch)
{
    vorntest::NoteRig rig (patch, kRate, kBlock);
    vorn::SeqPattern pattern;
    std::copy (patch.steps, patch.steps + vorn::kSeqSteps, pattern.steps);
    pattern.len = patch.seq_len;
    vorn::SeqSong song;
    song.patterns = &pattern;
    song.count = 1;
    vorn::Sequencer sequencer;
    vorn::SeqEvent events[vorn::kSeqMaxEvents];
    const double bpm = 120.0;
    rig.p.tempo = (float) bpm;
    double ppq = 0.0;
    for (int done = 0; done < int (4.0 * kRate); done += kBlock)
    {
        const int n = sequencer.process (rig.p, song, true, ppq, bpm, kBlock, kRate, 0, events, vorn::HostLoop {});
        rig.seqNotes.assign (events, events + n);
        rig.seqMods.assign (sequencer.modEvents, sequencer.modEvents + sequencer.modCount);
        rig.block (kBlock);
        ppq += kBlock * bpm / (60.0 * kRate);
    }
    return { rig.left, rig.right };
}

// The loudest 400 ms of both channels, RMS in dB.
double loudestWindowDb (const Rendered& r)
{
    const size_t window = size_t (0.4 * kRate), hop = 480;
    double best = 0.0;
    for (size_t a = 0; a + window <= r.left.size(); a += hop)
    {
        double sum = 0.0;
        for (size_t i = a; i < a + window; ++i)
            sum += 0.5 * (double (r.left[i]) * r.left[i] + double (r.right[i]) * r.right[i]);
        best = std::max (best, sum / double (window));
    }
    return vorntest::toDb (std::sqrt (best));
}

// How bright a stretch of signal is: the RMS frequency of its slope's
// spectrum, from the energy of the second difference against the first. The
// slope weights the harmonics over the fundamental, so a sub oscillator or a
// driven low end does not hide the filter's movement.
double brightnessHz (const std::vector<float>& x, double from, double length)
{
    const size_t a = std::max<size_t> (2, size_t (from * kRate)), b = a + size_t (length * kRate);
    double slope = 0.0, curve = 0.0;
    for (size_t i = a; i < b; ++i)
    {
        const double d1 = double (x[i]) - x[i - 1], d0 = double (x[i - 1]) - x[i - 2];
        slope += d1 * d1;
        curve += (d1 - d0) * (d1 - d0);
    }
    return kRate / (2.0 * M_PI) * std::sqrt (curve / std::max (slope, 1e-30));
}

struct AcidRow
{
    size_t index;
    std::string name;
};

std::vector<AcidRow> acidRows()
{
    std::vector<AcidRow> rows;
    const auto& table = factoryPresets();
    for (size_t i = 0; i < table.size(); ++i)
    {
        const std::string category = table[i].category;
        if (category == "Acid" || category == "Acid Lines")
            rows.push_back ({ i, table[i].name });
    }
    return rows;
}

std::string rowTestName (const testing::TestParamInfo<AcidRow>& info)
{
    std::string s = info.param.name;
    std::replace_if (s.begin(), s.end(), [] (char c) { return ! std::isalnum ((unsigned char) c); }, '_');
    return s;
}

void PrintTo (const AcidRow& row, std::ostream* os) { *os << row.name; }

class AcidPreset : public testing::TestWithParam<AcidRow>
{
protected:
    vorn::Params patch() const { return factoryPresets()[GetParam().index].make(); }
};

// Twang Bass's held C2, the level every preset is browsed against.
double referenceDb (int velocity)
{
    static const double soft = loudestWindowDb (playHeld (factoryPresets()[0].make(), kC2, 100));
    static const double hard = loudestWindowDb (playHeld (factoryPresets()[0].make(), kC2, 127));
    return velocity >= 127 ? hard : soft;
}

bool isLowPass (int type)
{
    // LP 12, LP 24, Ladder 24, Diode 18, OTA 24, CEM-Style 24, Scream 12.
    return type == 0 || type == 1 || (type >= 5 && type <= 8) || type == 10;
}

} // namespace

TEST_P (AcidPreset, SweepsAResonantLowPassByAnOctaveWithinANote)
{
    const auto p = patch();
    EXPECT_TRUE (isLowPass (p.f_type)) << "filter type " << p.f_type;
    EXPECT_GE (p.f_res, 0.5f);

    // The filter envelope falls from its peak to its sustain within a held
    // note; an envelope in the matrix may sweep the cutoff as well.
    double octaves = 6.0 * std::abs (p.f_env) * (1.0 - p.env[1].s);
    for (const auto& slot : p.matrix)
    {
        const bool envelope = slot.src == 10 || slot.src == 11 || slot.src == 12;
        const float amount = slot.amt * std::abs (slot.amt);
        if (envelope && slot.dst == 19)
            octaves += 6.0 * std::abs (amount) * (slot.src == 10 ? 1.0 - p.env[1].s : 1.0 - p.env[slot.src - 9].s);
    }
    EXPECT_GE (octaves, 1.0);
}

TEST_P (AcidPreset, HeldNoteDarkensByAnOctave)
{
    // A pattern preset's sound played by hand, with its sequencer off.
    auto p = patch();
    p.seq_on = 0;
    const auto r = playHeld (p, kC2, 100, 0.5);
    const double early = brightnessHz (r.left, 0.004, 0.012), late = brightnessHz (r.left, 0.4, 0.03);
    EXPECT_GT (std::log2 (early / late), 1.0) << early << " Hz, then " << late << " Hz";
}

TEST_P (AcidPreset, PlaysCleanlyAtTheTablesLevel)
{
    const auto p = patch();
    if (p.seq_on != 0)
    {
        const auto r = playPattern (p);
        ASSERT_TRUE (vorntest::allFinite (r.left) && vorntest::allFinite (r.right));
        EXPECT_LE (std::max (vorntest::peak (r.left), vorntest::peak (r.right)), 1.0);
        EXPECT_NEAR (loudestWindowDb (r), referenceDb (100), 4.0);
        return;
    }
    // Played softly and hard enough to be accented.
    for (const int note : { kC2, kC2 + 12 })
        for (const int velocity : { 100, 127 })
        {
            SCOPED_TRACE ("note " + std::to_string (note) + ", velocity " + std::to_string (velocity));
            const auto r = playHeld (p, note, velocity);
            ASSERT_TRUE (vorntest::allFinite (r.left) && vorntest::allFinite (r.right));
            EXPECT_LE (std::max (vorntest::peak (r.left), vorntest::peak (r.right)), 1.0);
            EXPECT_NEAR (loudestWindowDb (r), referenceDb (velocity), 4.0);
        }
}

INSTANTIATE_TEST_SUITE_P (FactorySounds, AcidPreset, testing::ValuesIn (acidRows()), rowTestName);
