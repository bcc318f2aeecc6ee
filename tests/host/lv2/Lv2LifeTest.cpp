// The LV2 in a host's hands, loaded through lilv as hosts load it: activated
// again after it ran, bypassed through its lv2:enabled port while the host's
// transport moves, and fed control input no host should send.

#include "lv2/Lv2Host.h"

#include <lv2/state/state.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using vornlv2host::Instance;
using vornlv2host::Position;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr double kBpm = 120.0;
constexpr double kSixteenth = kRate * 60.0 / kBpm / 4.0; // samples

// Factory rows.
constexpr int kTwangBass = 0, kAcidLine = 4, kRimshot = 87, kFrozenBloom = 105;

vornlv2host::World& world()
{
    static vornlv2host::World w (VORN_LV2_BUNDLE, VORN_LV2_URI);
    return w;
}

std::unique_ptr<Instance> made (int row)
{
    auto plugin = std::make_unique<Instance> (world(), kRate, kBlock);
    if (plugin->created())
        plugin->restorePreset (row);
    return plugin;
}

// Both channels of the last run, appended to `out` as the larger magnitude
// of the two per sample (for the hit checks) or interleaved (for exact
// comparisons).
void appendPeak (const Instance& plugin, std::vector<float>& out)
{
    for (size_t i = 0; i < plugin.out (0).size(); ++i)
        out.push_back (std::max (std::abs (plugin.out (0)[i]), std::abs (plugin.out (plugin.outputs() - 1)[i])));
}

void appendBoth (const Instance& plugin, std::vector<float>& out)
{
    for (size_t i = 0; i < plugin.out (0).size(); ++i)
        for (size_t c = 0; c < plugin.outputs(); ++c)
            out.push_back (plugin.out (c)[i]);
}

double rms (const std::vector<float>& x, long from, long to)
{
    from = std::clamp<long> (from, 0, (long) x.size());
    to = std::clamp<long> (to, from, (long) x.size());
    double sum = 0.0;
    for (long i = from; i < to; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return to > from ? std::sqrt (sum / (double) (to - from)) : 0.0;
}

// The 16ths of the grid from sample `from` to the end that have no hit: a
// hit is a rise to a clear level within its first 10 ms, well above what
// sounded just before.
std::vector<long> missedSixteenths (const std::vector<float>& x, long from)
{
    constexpr long kHit = 480, kLead = 1024;
    std::vector<long> missed;
    for (long k = (long) std::ceil ((double) from / kSixteenth);; ++k)
    {
        const long at = std::lround ((double) k * kSixteenth);
        if (at + kHit > (long) x.size())
            break;
        const double hit = rms (x, at, at + kHit), lead = rms (x, at - kLead, at - 64);
        if (hit < 0.02 || hit < 2.0 * lead)
            missed.push_back (k);
    }
    return missed;
}

double peakOf (const std::vector<float>& x, long from, long to)
{
    double peak = 0.0;
    for (long i = std::max (0L, from); i < std::min ((long) x.size(), to); ++i)
        peak = std::max (peak, (double) std::abs (x[(size_t) i]));
    return peak;
}

// ---------------------------------------------------------------------------
// Activated again after it ran, an instance plays as a fresh one does.

struct Sound
{
    const char* name;
    int row;
    bool sequencer; // the sound's own sequencer plays, else chords
};

// Two seconds with the host starting at beat 0 (as Ardour reports it): the
// sound's pattern, or chords held and released.
std::vector<float> phrase (Instance& plugin, const Sound& sound)
{
    std::vector<float> out;
    const int blocks = (int) (2.0 * kRate / kBlock);
    for (int b = 0; b < blocks; ++b)
    {
        if (b == 0)
            plugin.position (0, vornlv2host::ardourPosition (0.0, kBpm, kRate, true));
        if (b == 0 && sound.sequencer)
            plugin.parameter (0, "seq_on", 1.0f);
        if (! sound.sequencer)
        {
            const std::uint8_t chord[] = { 45, 52, 57, 64 };
            for (auto note : chord)
            {
                if (b == 2 || b == 100)
                    plugin.midi (17, 0x90, note, 100);
                if (b == 70 || b == 160)
                    plugin.midi (300, 0x80, note, 0);
            }
        }
        plugin.run (kBlock);
        appendBoth (plugin, out);
    }
    return out;
}

void PrintTo (const Sound& s, std::ostream* os)
{
    *os << s.name;
}

class Lv2Reactivation : public ::testing::TestWithParam<Sound>
{
};

TEST_P (Lv2Reactivation, PlaysAsAFreshInstanceAfterADeactivate)
{
    const auto& sound = GetParam();
    auto used = made (sound.row), fresh = made (sound.row);
    ASSERT_TRUE (used->created() && fresh->created());

    used->activate();
    const auto first = phrase (*used, sound);
    used->deactivate();
    used->activate();
    const auto again = phrase (*used, sound);

    fresh->activate();
    const auto expected = phrase (*fresh, sound);

    ASSERT_GT (peakOf (expected, 0, (long) expected.size()), 0.01) << "the phrase is silent";
    EXPECT_EQ (first, expected) << "two fresh instances differ";

    // How far below the signal the second pass strays, for the message.
    double error = 0.0, signal = 0.0;
    long differing = 0;
    for (size_t i = 0; i < again.size(); ++i)
    {
        const double d = (double) again[i] - expected[i];
        error += d * d;
        signal += (double) expected[i] * expected[i];
        differing += again[i] != expected[i] ? 1 : 0;
    }
    EXPECT_EQ (differing, 0) << "activated again, " << differing << " samples differ from a fresh instance's, "
                             << 10.0 * std::log10 (std::max (error, 1e-30) / signal) << " dB below the signal";
}

INSTANTIATE_TEST_SUITE_P (Sounds, Lv2Reactivation,
                          ::testing::Values (Sound { "TwangBassDrift", kTwangBass, false },
                                             Sound { "FrozenBloomReverb", kFrozenBloom, false },
                                             Sound { "AcidLineSequencer", kAcidLine, true }),
                          [] (const auto& c) { return std::string (c.param.name); });

// ---------------------------------------------------------------------------
// While the host bypasses the plug-in (its lv2:enabled port at 0) it is
// silent, but follows the host's time: a host tells a start or a stop only
// once, so enabled again the plug-in's sequencer plays on the host's grid at
// once, or stays stopped.

// A drum sound whose sequencer hits every 16th, switched on as a host's
// generic control would.
std::unique_ptr<Instance> rimshotSequence()
{
    auto plugin = made (kRimshot);
    if (plugin->created())
    {
        plugin->activate();
        plugin->parameter (0, "seq_on", 1.0f);
    }
    return plugin;
}

TEST (Lv2Bypass, AStartWhileBypassedPlaysOnTheGridOnceEnabled)
{
    auto plugin = rimshotSequence();
    ASSERT_TRUE (plugin->created());
    std::vector<float> heard;
    plugin->setEnabled (false);
    const int enableAt = 101; // mid-16th: 51712 samples, 8.6 sixteenths
    for (int b = 0; b < 200; ++b)
    {
        if (b == 4)
            plugin->position (100, vornlv2host::ardourPosition (0.0, kBpm, kRate, true));
        if (b == enableAt)
            plugin->setEnabled (true);
        plugin->run (kBlock);
        appendPeak (*plugin, heard);
    }
    // The start was at sample 2148; beat 0 falls there.
    const long start = 4 * kBlock + 100, enabled = (long) enableAt * kBlock;
    EXPECT_LT (peakOf (heard, 0, enabled), 1.0e-6) << "heard while bypassed";
    std::vector<float> played (heard.begin() + start, heard.end());
    const auto missed = missedSixteenths (played, enabled - start);
    EXPECT_TRUE (missed.empty()) << missed.size() << " of the 16ths after the enable have no hit, the first "
                                 << (missed.empty() ? -1 : missed.front());
}

TEST (Lv2Bypass, AStopWhileBypassedStaysStoppedOnceEnabled)
{
    auto plugin = rimshotSequence();
    ASSERT_TRUE (plugin->created());
    std::vector<float> heard;
    for (int b = 0; b < 200; ++b)
    {
        if (b == 0)
            plugin->position (0, vornlv2host::ardourPosition (0.0, kBpm, kRate, true));
        if (b == 60)
            plugin->setEnabled (false);
        if (b == 80)
            plugin->position (0, vornlv2host::ardourPosition (80.0 * kBlock / kRate * kBpm / 60.0, kBpm, kRate, false));
        if (b == 100)
            plugin->setEnabled (true);
        plugin->run (kBlock);
        appendPeak (*plugin, heard);
    }
    EXPECT_TRUE (missedSixteenths (std::vector<float> (heard.begin(), heard.begin() + 60 * kBlock), 0).empty())
        << "no pattern before the bypass";
    // What rang before the bypass fades on (60 dB down by now); no hit comes.
    EXPECT_LT (peakOf (heard, 100 * kBlock, (long) heard.size()), 0.005) << "the sequencer played on with the host stopped";
}

// ---------------------------------------------------------------------------
// The host is told (state:StateChanged on the notify port) only of what it
// cannot see: not while nothing changes, nor of its own restores and
// parameter changes.

int stateChangedWithin (Instance& plugin, int ms, void (*host) (Instance&, int block) = nullptr)
{
    int told = 0;
    for (int b = 0; b < ms / 10; ++b)
    {
        if (host != nullptr)
            host (plugin, b);
        plugin.run (kBlock);
        for (const auto& uri : plugin.notified())
            told += uri == LV2_STATE__StateChanged ? 1 : 0;
        // The plug-in's timer runs in real time on its own thread.
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return told;
}

TEST (Lv2StateNotice, NoneWhileNothingChangesNorForTheHostsOwnChanges)
{
    auto plugin = made (kAcidLine);
    ASSERT_TRUE (plugin->created());
    plugin->activate();
    EXPECT_EQ (stateChangedWithin (*plugin, 600), 0) << "while nothing changes";

    EXPECT_EQ (stateChangedWithin (*plugin, 600,
                                   [] (Instance& p, int b) {
                                       p.parameter (0, "f_cutoff", 200.0f + 50.0f * (float) b);
                                       p.parameter (0, "seq_on", (float) (b % 2));
                                   }),
               0)
        << "the host's own parameter changes";

    plugin->restorePreset (kFrozenBloom);
    EXPECT_EQ (stateChangedWithin (*plugin, 600), 0) << "a preset the host restored";
}

// ---------------------------------------------------------------------------
// Control input no host should send: sizes that run past the sequence the
// host gave, and positions beyond any playable timeline. Each run returns in
// about a block's time with finite output, and the next good report puts the
// sequencer back on the grid. Under AddressSanitizer a read past the input's
// end fails the run.

struct BadInput
{
    const char* name;
    void (*feed) (Instance&, vornlv2host::Urids&);
};

// A sequence of one event of `type` whose body claims `claimed` bytes while
// `real` follow it, in a buffer that ends right after them.
std::vector<std::uint8_t> sequenceOfOne (vornlv2host::Urids& u, LV2_URID type, uint32_t claimed,
                                         const std::vector<std::uint8_t>& real)
{
    std::vector<std::uint8_t> bytes (sizeof (LV2_Atom_Sequence) + sizeof (LV2_Atom_Event) + real.size());
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (bytes.data());
    seq->atom.type = u.map (LV2_ATOM__Sequence);
    seq->atom.size = (uint32_t) (sizeof (LV2_Atom_Sequence_Body) + sizeof (LV2_Atom_Event) + real.size());
    auto* ev = reinterpret_cast<LV2_Atom_Event*> (seq + 1);
    ev->time.frames = 0;
    ev->body.type = type;
    ev->body.size = claimed;
    std::memcpy (ev + 1, real.data(), real.size());
    return bytes;
}

// One property of a time:Position object: its key, its atom type (Float or
// Double) and value, and the size its value claims.
struct Property
{
    const char* key;
    const char* type;
    double value;
    uint32_t claimed = 8;
};

// A time:Position object's body with these properties.
std::vector<std::uint8_t> positionWith (vornlv2host::Urids& u, std::initializer_list<Property> properties)
{
    std::vector<std::uint8_t> body (sizeof (LV2_Atom_Object_Body), 0);
    reinterpret_cast<LV2_Atom_Object_Body*> (body.data())->otype = u.map (LV2_TIME__Position);
    for (const auto& p : properties)
    {
        const size_t at = body.size();
        body.resize (at + sizeof (LV2_Atom_Property_Body) + 8, 0);
        auto* property = reinterpret_cast<LV2_Atom_Property_Body*> (body.data() + at);
        property->key = u.map (p.key);
        property->value.type = u.map (p.type);
        property->value.size = p.claimed;
        if (std::strcmp (p.type, LV2_ATOM__Double) == 0)
            std::memcpy (property + 1, &p.value, sizeof (double));
        else
        {
            const float f = (float) p.value;
            std::memcpy (property + 1, &f, sizeof (float));
        }
    }
    return body;
}

Position playingAt (double bpm)
{
    auto p = vornlv2host::ardourPosition (0.0, kBpm, kRate, true);
    p.bpm = (float) bpm;
    return p;
}

const BadInput kBadInputs[] = {
    { "EventRunsPastTheSequence",
      [] (Instance& plugin, vornlv2host::Urids& u) {
          const auto bytes = sequenceOfOne (u, u.map (LV2_MIDI__MidiEvent), 1u << 30, { 0x90, 60, 100 });
          plugin.rawInput (bytes.data(), bytes.size());
      } },
    { "EventHeaderCutByTheSequencesEnd",
      [] (Instance& plugin, vornlv2host::Urids& u) {
          // The sequence ends halfway into its event's header.
          auto bytes = sequenceOfOne (u, u.map (LV2_MIDI__MidiEvent), 3, { 0x90, 60, 100 });
          bytes.resize (sizeof (LV2_Atom_Sequence) + 8);
          reinterpret_cast<LV2_Atom*> (bytes.data())->size = (uint32_t) (sizeof (LV2_Atom_Sequence_Body) + 8);
          plugin.rawInput (bytes.data(), bytes.size());
      } },
    { "PositionRunsPastTheSequence",
      [] (Instance& plugin, vornlv2host::Urids& u) {
          // The event claims more than the sequence holds.
          const auto body = positionWith (u, { { LV2_TIME__speed, LV2_ATOM__Float, 1.0, 4 } });
          const auto bytes = sequenceOfOne (u, u.map (LV2_ATOM__Object), 4096, body);
          plugin.rawInput (bytes.data(), bytes.size());
      } },
    { "PositionPropertyRunsPastItsObject",
      [] (Instance& plugin, vornlv2host::Urids& u) {
          const auto body = positionWith (u, { { LV2_TIME__speed, LV2_ATOM__Float, 1.0, 4 }, { LV2_TIME__beatsPerMinute, LV2_ATOM__Float, 140.0, 1u << 20 } });
          const auto bytes = sequenceOfOne (u, u.map (LV2_ATOM__Object), (uint32_t) body.size(), body);
          plugin.rawInput (bytes.data(), bytes.size());
      } },
    { "ObjectTooShortForItsHeader",
      [] (Instance& plugin, vornlv2host::Urids& u) {
          const auto bytes = sequenceOfOne (u, u.map (LV2_ATOM__Object), 4, { 1, 0, 0, 0, 0, 0, 0, 0 });
          plugin.rawInput (bytes.data(), bytes.size());
      } },
    { "PatchSetRunsPastItsObject",
      [] (Instance& plugin, vornlv2host::Urids& u) {
          std::vector<std::uint8_t> body (sizeof (LV2_Atom_Object_Body) + sizeof (LV2_Atom_Property_Body), 0);
          auto* object = reinterpret_cast<LV2_Atom_Object_Body*> (body.data());
          object->otype = u.map (LV2_PATCH__Set);
          auto* property = reinterpret_cast<LV2_Atom_Property_Body*> (object + 1);
          property->key = u.map (LV2_PATCH__value);
          property->value.type = u.map (LV2_ATOM__Float);
          property->value.size = 64;
          const auto bytes = sequenceOfOne (u, u.map (LV2_ATOM__Object), (uint32_t) body.size(), body);
          plugin.rawInput (bytes.data(), bytes.size());
      } },
    { "NotASequence",
      [] (Instance& plugin, vornlv2host::Urids& u) {
          auto bytes = sequenceOfOne (u, u.map (LV2_MIDI__MidiEvent), 3, { 0x90, 60, 100 });
          reinterpret_cast<LV2_Atom*> (bytes.data())->type = u.map (LV2_ATOM__Chunk);
          plugin.rawInput (bytes.data(), bytes.size());
      } },
    { "TempoOf1e12", [] (Instance& plugin, vornlv2host::Urids&) { plugin.position (0, playingAt (1.0e12)); } },
    { "TempoOf1e300WithinTheBlock",
      [] (Instance& plugin, vornlv2host::Urids& u) {
          // A double tempo, which a float cannot carry, in a report at sample 256.
          auto body = positionWith (u, { { LV2_TIME__speed, LV2_ATOM__Float, 1.0, 4 }, { LV2_TIME__beatsPerMinute, LV2_ATOM__Double, 1.0e300 } });
          auto bytes = sequenceOfOne (u, u.map (LV2_ATOM__Object), (uint32_t) body.size(), body);
          reinterpret_cast<LV2_Atom_Event*> (bytes.data() + sizeof (LV2_Atom_Sequence))->time.frames = 256;
          plugin.position (0, playingAt (kBpm));
          plugin.run (kBlock);
          plugin.rawInput (bytes.data(), bytes.size());
      } },
    { "TinyTempo", [] (Instance& plugin, vornlv2host::Urids&) { plugin.position (0, playingAt (1.0e-30)); } },
    { "NegativeTempo", [] (Instance& plugin, vornlv2host::Urids&) { plugin.position (0, playingAt (-120.0)); } },
    { "HugeBeat",
      [] (Instance& plugin, vornlv2host::Urids&) {
          Position p;
          p.speed = 1.0f, p.beat = 1.0e300, p.bpm = (float) kBpm;
          plugin.position (0, p);
      } },
    { "HugeBarAndBeat",
      [] (Instance& plugin, vornlv2host::Urids&) {
          auto p = playingAt (kBpm);
          p.bar = std::numeric_limits<std::int64_t>::max();
          p.barBeat = 1.0e30f;
          plugin.position (0, p);
      } },
    { "HugeSpeed",
      [] (Instance& plugin, vornlv2host::Urids&) {
          auto p = playingAt (kBpm);
          p.speed = 1.0e30f;
          plugin.position (0, p);
      } },
    { "TinyMeter",
      [] (Instance& plugin, vornlv2host::Urids&) {
          auto p = playingAt (kBpm);
          p.beatsPerBar = 1.0e-30f, p.beatUnit = 1;
          p.bar = 1000000;
          plugin.position (0, p);
      } },
    { "FramesOutOfTheBlock",
      [] (Instance& plugin, vornlv2host::Urids&) {
          plugin.position (-100000, playingAt (kBpm));
          plugin.midi (1 << 30, 0x90, 60, 100);
      } },
};

void PrintTo (const BadInput& b, std::ostream* os)
{
    *os << b.name;
}

class Lv2BadInput : public ::testing::TestWithParam<BadInput>
{
};

TEST_P (Lv2BadInput, ReturnsAtOnceAndFindsTheGridAgain)
{
    auto plugin = rimshotSequence();
    ASSERT_TRUE (plugin->created());
    plugin->run (kBlock);

    const auto began = std::chrono::steady_clock::now();
    GetParam().feed (*plugin, world().urids);
    for (int b = 0; b < 4; ++b)
    {
        plugin->run (kBlock);
        for (size_t c = 0; c < plugin->outputs(); ++c)
            for (float x : plugin->out (c))
                ASSERT_TRUE (std::isfinite (x)) << "block " << b;
    }
    // Generous: a block lasts 10.7 ms; this only catches a run that walks
    // the timeline step by step.
    const auto took = std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();
    EXPECT_LT (took, 2.0) << "five blocks took " << took << " s";

    // A good report: the host starts at beat 0; the pattern hits every 16th from there.
    std::vector<float> heard;
    plugin->position (0, vornlv2host::ardourPosition (0.0, kBpm, kRate, true));
    for (int b = 0; b < 80; ++b)
    {
        plugin->run (kBlock);
        appendPeak (*plugin, heard);
    }
    const auto missed = missedSixteenths (heard, 0);
    EXPECT_TRUE (missed.empty()) << missed.size() << " 16ths without a hit after a good report, the first "
                                 << (missed.empty() ? -1 : missed.front());
}

INSTANTIATE_TEST_SUITE_P (Cases, Lv2BadInput, ::testing::ValuesIn (kBadInputs),
                          [] (const auto& c) { return std::string (c.param.name); });

} // namespace
