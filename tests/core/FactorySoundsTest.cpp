// The factory sounds, row by row: the rules every patch follows, descriptions
// that are true of the values, and what each sounds like when played (a held
// key, or a pattern preset's own pattern for two bars at 120 BPM), measured
// against its category. A sound preset is heard once more an octave lower, where
// it must keep its level. Every row but "Init" has a sound of its own: one that
// falls back to the neutral placeholder fails.
//
// Every rendered row prints its measurements; run the binary with
// --gtest_filter='*RendersAsItsCategory*' to see them all. With the
// environment variable VORN_SOUND_WAVS naming a folder, each render is also
// written there as a WAV file.

#include "engine/filters/FilterSection.h"
#include "engine/filters/FilterType.h"
#include "engine/modulation/ModSources.h"
#include "params/ChoiceLists.h"
#include "params/FxDsts.h"
#include "params/Registry.h"
#include "presets/FactoryPatches.h"
#include "presets/FactoryPresets.h"
#include "support/CaseName.h"
#include "support/SoundRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>
#include <string>
#include <vector>

using vorn::factoryPresets;
using vorn::Params;

namespace {

constexpr int kInitRow = 3;
constexpr int kRemovedRow = 10;
constexpr int kRemovedPlaysRow = 74;

// ---- The patch record as parameters ---------------------------------------------------

struct Field
{
    std::string id;
    char kind; // 'f' float, 'c' choice, 'i' integer
    float min, max;
    const void* at;
};

struct FieldLister : vornparams::ParamVisitor
{
    std::vector<Field> fields;
    void flt (const std::string& id, const std::string&, float min, float max, float, vornparams::Unit, float* f) override
    {
        fields.push_back ({ id, 'f', min, max, f });
    }
    void choice (const std::string& id, const std::string&, const vornparams::ChoiceList& list, int* f) override
    {
        fields.push_back ({ id, 'c', 0.0f, float (list.size() - 1), f });
    }
    void integer (const std::string& id, const std::string&, int min, int max, int* f) override
    {
        fields.push_back ({ id, 'i', float (min), float (max), f });
    }
};

std::vector<Field> fieldsOf (Params& p)
{
    FieldLister lister;
    vornparams::visitAll (p, lister);
    return lister.fields;
}

bool sameBits (const void* a, const void* b) { return std::memcmp (a, b, 4) == 0; }

float valueOf (const Field& f)
{
    if (f.kind == 'f')
        return *static_cast<const float*> (f.at);
    return float (*static_cast<const int*> (f.at));
}

// Ids of the parameters that a sound preset leaves alone: steps, sequencer, key.
bool isStepOrSequencer (const std::string& id)
{
    return (id.size() > 1 && id[0] == 's' && std::isdigit ((unsigned char) id[1])) || id.rfind ("seq_", 0) == 0;
}
bool isKey (const std::string& id) { return id == "key_root" || id == "key_scale" || id == "sub_root"; }

// Parameters whose value differs from the record's default, by id.
std::vector<std::string> changedIds (const Params& patch)
{
    Params p = patch, d;
    const auto fp = fieldsOf (p), fd = fieldsOf (d);
    std::vector<std::string> ids;
    for (size_t k = 0; k < fp.size(); ++k)
        if (! sameBits (fp[k].at, fd[k].at))
            ids.push_back (fp[k].id);
    return ids;
}

bool sameRecord (const Params& a, const Params& b) { return std::memcmp (&a, &b, sizeof (Params)) == 0; }

// The placeholder a row starts as: the neutral patch with, for a pattern
// preset, nothing but its given sequencer settings and steps.
bool isPlaceholder (int row)
{
    if (row == kInitRow)
        return false;
    const Params p = factoryPresets()[(size_t) row].make();
    Params placeholder = vorn::initPatch();
    std::copy (std::begin (p.steps), std::end (p.steps), std::begin (placeholder.steps));
    placeholder.seq_on = p.seq_on;
    placeholder.seq_len = p.seq_len;
    placeholder.seq_rate = p.seq_rate;
    placeholder.seq_swing = p.seq_swing;
    placeholder.seq_gate = p.seq_gate;
    placeholder.seq_root = p.seq_root;
    placeholder.seq_scale = p.seq_scale;
    placeholder.seq_chrom = p.seq_chrom;
    placeholder.seq_density = p.seq_density;
    placeholder.seq_keys = p.seq_keys;
    return sameRecord (p, placeholder);
}

// ---- Rows and categories --------------------------------------------------------------

const vorn::FactoryPreset& rowAt (int row) { return factoryPresets()[(size_t) row]; }
std::string categoryOf (int row) { return rowAt (row).category; }
bool isPatternRow (int row) { return categoryOf (row) == "Acid Lines"; }

// Basses and subs are heard at C2, everything else at C3 (60 is C3).
bool playsLow (const std::string& category)
{
    for (const char* c : { "Bass", "Sub", "Wobble", "Reese", "Twang to Sub", "Dance Bass", "Acid" })
        if (category == c)
            return true;
    return false;
}

// Loudness tolerance against "Twang Bass": the percussive and effect categories get more room.
double loudnessTolerance (const std::string& category)
{
    return category == "Drums" || category == "FX" || category == "Pluck" ? 6.0 : 4.0;
}

// Loudness tolerance an octave below the key a sound is heard at, against
// "Twang Bass" at its own key, for every category. A sound whose level was set
// at its one key, with a band-pass left where that key put it, falls far more
// than this an octave away (a whistle whose band stayed behind read 15 dB
// quieter), as does any sound played 10 dB too softly.
constexpr double kOctaveLowerTolerance = 6.0;

std::string testNameOf (int row)
{
    return vorntest::caseName (rowAt (row).name);
}

// ---- Text -----------------------------------------------------------------------------

std::string lower (std::string s)
{
    for (auto& c : s)
        c = char (std::tolower ((unsigned char) c));
    return s;
}

// Whether `phrase` stands in `text` as words of its own (not inside a longer word).
bool hasWords (const std::string& text, const std::string& phrase)
{
    for (size_t at = text.find (phrase); at != std::string::npos; at = text.find (phrase, at + 1))
    {
        const bool startsWord = at == 0 || ! std::isalnum ((unsigned char) text[at - 1]);
        const size_t end = at + phrase.size();
        const bool endsWord = end >= text.size() || ! std::isalnum ((unsigned char) text[end]);
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

bool hasAnyWords (const std::string& text, std::initializer_list<const char*> phrases)
{
    for (const char* p : phrases)
        if (hasWords (text, p))
            return true;
    return false;
}

std::vector<int> span (int from, int to)
{
    std::vector<int> v;
    for (int d = from; d <= to; ++d)
        v.push_back (d);
    return v;
}

std::vector<int> join (std::vector<int> a, const std::vector<int>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// Matrix destinations by what they do.
using namespace vorn; // the source, destination and effect row names
const std::vector<int> kPitchDsts = span (kDstPitch, kDstOscPitch1 + kNumOscs - 1);
const std::vector<int> kOscLevelDsts = span (kDstOscLevel1, kDstOscLevel1 + kNumOscs - 1);
const std::vector<int> kLfoRateDsts = span (kDstLfoRate1, kDstLfoRate1 + kNumLfos - 1);
const std::vector<int> kLfoDepthDsts = span (kDstLfoDepth1, kDstLfoDepth1 + kNumLfos - 1);
const std::vector<int> kMsegSpeedDsts = span (kDstMsegSpeed1, kDstMsegSpeed1 + kNumMsegs - 1);
const std::vector<int> kOscPanDsts = span (kDstOscPan1, kDstOscPan1 + kNumOscs - 1);
constexpr int fx (FxRow row) { return kFirstFxDst + row; }
const std::vector<int> kPhaserDsts = { fx (kFxPhaserRate), fx (kFxPhaserDepth), fx (kFxPhaserFeedback), fx (kFxPhaserMix),
                                       fx (kFxPhaserStereo) };
const std::vector<int> kDelayDsts = span (fx (kFxDelayTime), fx (kFxDelayMix));
const std::vector<int> kReverbDsts = span (fx (kFxReverbSize), fx (kFxReverbMix));

// What a "Mod wheel ..." sentence says the wheel moves, read from its words:
// the first rule whose words appear decides the destinations that can make it
// true and the sign of the amount (0: either). A sentence no rule reads fails
// the test: add a rule for it here.
struct WheelRule
{
    std::vector<const char*> words;
    std::vector<int> dsts;
    int sign;
};

const std::vector<WheelRule>& wheelRules()
{
    static const std::vector<WheelRule> rules {
        { { "resonance" }, { kDstResonance }, 1 },
        { { "drive", "grit" }, { kDstDrive }, 1 },
        { { "delay", "echo", "echoes" }, kDelayDsts, 0 },
        { { "phaser" }, kPhaserDsts, 1 },
        { { "reverb" }, kReverbDsts, 0 },
        { { "chorus" }, { fx (kFxChorusMix), fx (kFxChorusWidth) }, 1 },
        { { "stereo", "spread", "widens", "wider" }, join ({ kDstSpread, fx (kFxChorusWidth) }, kOscPanDsts), 1 },
        { { "speeds", "faster", "quickens", "shortens" }, join (join (kLfoRateDsts, kMsegSpeedDsts), { fx (kFxPhaserRate) }), 1 },
        { { "slows", "slower", "lengthens" }, join (join (kLfoRateDsts, kMsegSpeedDsts), { fx (kFxPhaserRate) }), -1 },
        { { "vibrato", "wobble", "tremolo", "waver", "tide", "gate", "trill", "movement", "deepens", "growl" },
          kLfoDepthDsts,
          1 },
        { { "closes", "darkens" }, { kDstCutoff }, -1 },
        { { "opens", "brightens", "pluck", "bite" }, { kDstCutoff }, 1 },
        { { "cutoff", "filter" }, { kDstCutoff }, 0 },
        { { "breath", "air", "noise", "thickens", "layer", "octave" }, join (kOscLevelDsts, { kDstSubLevel }), 1 },
        { { "pitch", "bend", "detune" }, kPitchDsts, 0 },
        { { "sub" }, { kDstSubLevel }, 1 },
    };
    return rules;
}

// Filter types named in descriptions, and the f_type values (or a test of the
// patch) that make the name true.
// The multimode type counts as the response its morph leans to.
bool is (const Params& p, FilterType t) { return p.f_type == choiceOf (t); }
bool isMultimode (const Params& p, bool bandPass) { return is (p, FilterType::svf12Multimode) && (p.f_bp != 0) == bandPass; }
bool isLowPass (const Params& p)
{
    for (auto t : { FilterType::lp12, FilterType::lp24, FilterType::ladder24, FilterType::diode18, FilterType::ota24,
                    FilterType::cem24, FilterType::scream12 })
        if (is (p, t))
            return true;
    return isMultimode (p, false) && p.f_mode < 0.34f;
}
bool isHighPass (const Params& p) { return is (p, FilterType::hp12) || (isMultimode (p, false) && p.f_mode > 0.66f); }
bool isBandPass (const Params& p) { return is (p, FilterType::bandPass) || isMultimode (p, true); }
bool isNotch (const Params& p)
{
    return is (p, FilterType::notch) || (isMultimode (p, false) && std::abs (p.f_mode - 0.5f) < 0.17f);
}

struct FilterWord
{
    std::vector<const char*> words;
    bool (*holds) (const Params&);
};

const std::vector<FilterWord>& filterWords()
{
    static const std::vector<FilterWord> words {
        { { "ladder" }, [] (const Params& p) { return is (p, FilterType::ladder24); } },
        { { "diode" }, [] (const Params& p) { return is (p, FilterType::diode18); } },
        { { "ota" }, [] (const Params& p) { return is (p, FilterType::ota24); } },
        { { "cem" }, [] (const Params& p) { return is (p, FilterType::cem24); } },
        { { "svf", "multimode" }, [] (const Params& p) { return is (p, FilterType::svf12Multimode); } },
        { { "scream 12" }, [] (const Params& p) { return is (p, FilterType::scream12); } },
        { { "lp 12" }, [] (const Params& p) { return is (p, FilterType::lp12); } },
        { { "lp 24" }, [] (const Params& p) { return is (p, FilterType::lp24); } },
        { { "hp 12" }, [] (const Params& p) { return is (p, FilterType::hp12); } },
        { { "low-pass", "low-passed", "lowpass" }, isLowPass },
        { { "high-pass", "high-passed", "highpass" }, isHighPass },
        { { "band-pass", "band-passed", "bandpass" }, isBandPass },
        { { "notch" }, isNotch },
    };
    return words;
}

// Effects named in descriptions, and their switches.
struct EffectWord
{
    std::vector<const char*> words;
    int Params::*onSwitch;
};

const std::vector<EffectWord>& effectWords()
{
    static const std::vector<EffectWord> words {
        { { "chorus" }, &Params::chorus_on },
        { { "phaser" }, &Params::ph_on },
        { { "delay", "echo", "echoes" }, &Params::dly_on },
        { { "reverb" }, &Params::rev_on },
        { { "distortion", "distorted" }, &Params::dist_on },
    };
    return words;
}

// Times written in a text ("280 ms", "1.5 s"), in seconds.
std::vector<double> timesIn (const std::string& text)
{
    std::vector<double> times;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (! std::isdigit ((unsigned char) text[i]) || (i > 0 && (std::isalnum ((unsigned char) text[i - 1]) || text[i - 1] == '/')))
            continue;
        size_t end = i;
        while (end < text.size() && (std::isdigit ((unsigned char) text[end]) || text[end] == '.'))
            ++end;
        const double value = std::atof (text.substr (i, end - i).c_str());
        const std::string rest = text.substr (end);
        for (const auto& [unit, perSecond] : { std::pair<const char*, double> { " ms", 1000.0 }, { "ms", 1000.0 }, { " seconds", 1.0 }, { " second", 1.0 }, { " s", 1.0 } })
            if (rest.rfind (unit, 0) == 0 && (rest.size() == std::strlen (unit) || ! std::isalnum ((unsigned char) rest[std::strlen (unit)])))
            {
                times.push_back (value / perSecond);
                break;
            }
        i = end;
    }
    return times;
}

// Every time parameter of a patch, in seconds.
std::vector<float> timeValues (const Params& p)
{
    std::vector<float> t;
    for (const auto& e : p.env)
        t.insert (t.end(), { e.a, e.d, e.r });
    for (const auto& l : p.lfo)
        t.push_back (l.fade);
    for (const auto& m : p.mseg)
        t.push_back (m.len);
    t.insert (t.end(), { p.glide, p.slide_time, p.dly_time, p.rev_pre, p.rev_decay, p.comp_attack, p.comp_release, p.pump_attack, p.pump_sc_attack, p.pump_sc_release });
    return t;
}

// A key and scale named in a text ("E Phrygian", "C sharp minor pentatonic"):
// root index and seq_scale index of each.
struct NamedKey
{
    int root;
    int scale;
    std::string text;
};

std::vector<NamedKey> keysIn (const std::string& text)
{
    static const std::pair<const char*, int> scales[] = {
        { "harmonic minor", 6 },
        { "major pentatonic", 7 },
        { "minor pentatonic", 8 },
        { "chromatic", 0 },
        { "major", 1 },
        { "minor", 2 },
        { "dorian", 3 },
        { "phrygian", 4 },
        { "mixolydian", 5 },
        { "blues", 9 },
    };
    static const int naturals[] = { 9, 11, 0, 2, 4, 5, 7 }; // A..G
    std::vector<NamedKey> keys;
    const std::string low = lower (text);
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] < 'A' || text[i] > 'G' || (i > 0 && std::isalnum ((unsigned char) text[i - 1])))
            continue;
        int root = naturals[text[i] - 'A'];
        size_t at = i + 1;
        for (const auto& [mark, shift] : { std::pair<const char*, int> { "#", 1 }, { " sharp", 1 }, { " flat", -1 } })
            if (text.compare (at, std::strlen (mark), mark) == 0)
            {
                root = (root + shift + 12) % 12;
                at += std::strlen (mark);
                break;
            }
        if (at >= text.size() || text[at] != ' ')
            continue;
        ++at;
        for (const auto& [name, index] : scales)
            if (low.compare (at, std::strlen (name), name) == 0
                && (at + std::strlen (name) >= low.size() || ! std::isalnum ((unsigned char) low[at + std::strlen (name)])))
            {
                keys.push_back ({ root, index, text.substr (i, at + std::strlen (name) - i) });
                break;
            }
    }
    return keys;
}

// ---- What the patch does to its filter --------------------------------------------------

// Octaves the cutoff travels within a held note: the filter envelope's fall
// from its peak to the sustain level, and the matrix slots on the cutoff whose
// sources move by themselves (envelopes, LFOs, multi-stage envelopes).
double cutoffSweepOctaves (const Params& p)
{
    double octaves = std::abs (p.f_env) * 6.0 * (1.0 - p.env[1].s);
    for (const auto& slot : p.matrix)
    {
        if (slot.dst != kDstCutoff || slot.src <= 0)
            continue;
        double range = 0.0;
        if (slot.src >= kSrcLfo1 && slot.src < kSrcLfo1 + kNumLfos)
        {
            const auto& l = p.lfo[slot.src - kSrcLfo1];
            range = (l.uni != 0 ? 1.0 : 2.0) * l.depth;
        }
        else if (slot.src >= kSrcMseg1 && slot.src < kSrcMseg1 + kNumMsegs)
        {
            const auto& m = p.mseg[slot.src - kSrcMseg1];
            float lo = m.start, hi = m.start;
            for (int s = 0; s < std::clamp (m.stages, 1, 16); ++s)
            {
                lo = std::min (lo, m.level[s]);
                hi = std::max (hi, m.level[s]);
            }
            range = double (hi - lo) * (m.bi != 0 ? 2.0 : 1.0);
        }
        else if (slot.src >= kSrcAmpEnv && slot.src <= kSrcEnv2)
            range = 1.0 - p.env[slot.src - kSrcAmpEnv].s; // the envelopes in source order
        octaves += 6.0 * double (slot.amt) * double (slot.amt) * range;
    }
    return octaves;
}

// ---- Drum shapes --------------------------------------------------------------------------

// Rising zero crossings (seconds) of a kick's body: the left channel after
// four one-pole low-passes at 300 Hz, which keep the body and take away most
// of a noise click. A crossing counts only once the body has swung below -5 %
// of its peak since the last one, so the ripple of the first samples does not.
std::vector<double> bodyCrossings (const vorntest::Rendered& r)
{
    std::vector<float> low (r.left);
    const float a = 1.0f - std::exp (-2.0f * float (M_PI) * 300.0f / r.rate);
    for (int pass = 0; pass < 4; ++pass)
    {
        float state = 0.0f;
        for (auto& x : low)
            x = state += (x - state) * a;
    }
    const auto hysteresis = float (0.05 * vorntest::peak (low));
    std::vector<double> crossings;
    bool armed = false;
    for (size_t i = 1; i < low.size(); ++i)
    {
        armed = armed || low[i] < -hysteresis;
        if (armed && low[i - 1] < 0.0f && low[i] >= 0.0f)
        {
            crossings.push_back ((double (i - 1) + double (-low[i - 1]) / double (low[i] - low[i - 1])) / r.rate);
            armed = false;
        }
    }
    return crossings;
}

// Octaves from a kick's first cycle down to its body between 100 and 250 ms.
double kickFallOctaves (const vorntest::Rendered& r)
{
    const auto c = bodyCrossings (r);
    std::vector<double> settled;
    for (double t : c)
        if (t >= 0.1 && t <= 0.25)
            settled.push_back (t);
    if (c.size() < 2 || settled.size() < 2)
        return 0.0;
    const double first = 1.0 / (c[1] - c[0]);
    const double body = double (settled.size() - 1) / (settled.back() - settled.front());
    return std::log2 (first / body);
}

// Spikes at the start of a hit, within `within` seconds: peaks of the level in
// 2 ms windows that stand at least 10 dB above the quietest window since the
// previous spike (or since the start).
int spikesIn (const vorntest::Rendered& r, double within)
{
    const auto levels = vorntest::levelOverTime (r, 0.002, 0.002);
    int spikes = 0;
    double trough = 0.0;
    for (size_t k = 0; k < levels.size() && double (k) * 0.002 < within; ++k)
    {
        trough = k == 0 ? levels[k] : std::min (trough, levels[k]);
        const bool peak = (k == 0 || levels[k] >= levels[k - 1]) && (k + 1 == levels.size() || levels[k] >= levels[k + 1]);
        if (peak && levels[k] >= trough + 10.0)
        {
            ++spikes;
            trough = levels[k];
        }
    }
    return spikes;
}

// ---- Renders ----------------------------------------------------------------------------

constexpr int kVelocity = 100;

// A row as it is heard: a pattern preset's own pattern, or a sound preset's
// held key, `semitones` away from the key of its category.
vorntest::Rendered renderRow (int row, float modWheel = 0.0f, int semitones = 0)
{
    Params p = rowAt (row).make();
    p.mod_wheel = modWheel;
    if (isPatternRow (row))
        return vorntest::renderPattern (p, 2);
    const std::string category = categoryOf (row);
    const double hold = category == "Pad" ? 3.0 : 2.0;
    return vorntest::renderHeldNote (p, (playsLow (category) ? 48 : 60) + semitones, kVelocity, hold, 0.5);
}

double twangBassLoudness()
{
    static const double db = vorntest::loudestDb (renderRow (0));
    return db;
}

// Start (seconds) of the 10 ms window of a level curve taken every 10 ms.
constexpr double kHop = 0.01;

class FactorySound : public ::testing::TestWithParam<int>
{
protected:
    int row = GetParam();
    std::string name = rowAt (row).name;
    std::string category = categoryOf (row);
};

} // namespace

// ---- The patch rules ----------------------------------------------------------------------

TEST_P (FactorySound, FollowsThePatchRules)
{
    Params p = rowAt (row).make();
    if (row == kInitRow)
    {
        EXPECT_EQ (changedIds (p).size(), 4u) << "Init sets four fields";
        return;
    }

    // Every value is one its parameter can hold.
    for (const auto& f : fieldsOf (p))
    {
        const float v = valueOf (f);
        EXPECT_TRUE (std::isfinite (v) && v >= f.min && v <= f.max) << f.id << " = " << v << " outside " << f.min << ".." << f.max;
    }
    const Params defaults;
    EXPECT_EQ (p.tempo, defaults.tempo);
    EXPECT_EQ (p.mod_wheel, defaults.mod_wheel);
    EXPECT_EQ (p.pitch_bend, defaults.pitch_bend);
    EXPECT_EQ (p.pressure, defaults.pressure);
    EXPECT_EQ (p.cc74, defaults.cc74);

    const auto changed = changedIds (p);
    const bool pattern = isPatternRow (row);
    EXPECT_EQ (p.seq_on == 1, pattern);
    if (pattern)
    {
        EXPECT_GE (changed.size(), 52u);
        EXPECT_LE (changed.size(), 140u);
    }
    else
    {
        EXPECT_GE (changed.size(), 17u);
        EXPECT_LE (changed.size(), 117u);
    }
    for (const auto& id : changed)
    {
        if (pattern)
            EXPECT_TRUE (! isKey (id) && id != "seq_chrom" && id != "seq_density" && id != "seq_keys")
                << id << ": pattern presets keep the key fields and these sequencer settings";
        else
            EXPECT_TRUE (! isKey (id) && ! isStepOrSequencer (id)) << id << ": sound presets keep steps, sequencer and key";
    }

    // Acid squelches: a resonant low-pass that travels at least an octave within a note.
    if (category == "Acid" || category == "Acid Lines")
    {
        EXPECT_TRUE (isLowPass (p)) << "filter type " << vornparams::filterNames()[(size_t) std::clamp (p.f_type, 0, kNumFilterTypes - 1)];
        EXPECT_GE (p.f_res, 0.5f) << "resonance";
        EXPECT_GE (cutoffSweepOctaves (p), 1.0) << "octaves swept by the filter envelope and the matrix";
    }
}

// ---- Descriptions -------------------------------------------------------------------------

TEST_P (FactorySound, DescriptionIsTrueOfTheValues)
{
    const char* description = rowAt (row).description;
    if (description == nullptr)
        GTEST_SKIP() << name << " has no description";

    const Params p = rowAt (row).make();
    const std::string text = description;
    const std::string low = lower (text);
    const auto bar = text.find (vorn::kDescriptionSeparator);

    // The mod wheel sentence names what a mod wheel slot of the matrix moves.
    if (bar != std::string::npos)
    {
        const std::string wheel = lower (text.substr (bar + std::strlen (vorn::kDescriptionSeparator)));
        const WheelRule* rule = nullptr;
        for (const auto& r : wheelRules())
        {
            for (const char* w : r.words)
                if (hasWords (wheel, w))
                    rule = &r;
            if (rule != nullptr)
                break;
        }
        ASSERT_NE (rule, nullptr) << "no rule reads \"" << wheel << "\": add one to wheelRules()";
        bool found = false;
        for (const auto& slot : p.matrix)
        {
            if (slot.src != kSrcModWheel || std::find (rule->dsts.begin(), rule->dsts.end(), slot.dst) == rule->dsts.end())
                continue;
            if (rule->sign != 0 && (slot.amt > 0.0f ? 1 : -1) != rule->sign)
                continue;
            if (std::abs (slot.amt) < 0.2f)
                continue;
            found = true;

            // A wheel on an LFO's rate or depth, or an envelope's speed, needs that modulator at work.
            int source = 0;
            if (slot.dst >= kDstLfoRate1 && slot.dst < kDstLfoDepth1 + kNumLfos)
                source = kSrcLfo1 + (slot.dst - kDstLfoRate1) % kNumLfos;
            else if (slot.dst >= kDstMsegSpeed1 && slot.dst < kDstMsegSpeed1 + kNumMsegs)
                source = kSrcMseg1 + slot.dst - kDstMsegSpeed1;
            if (source != 0)
            {
                bool used = false;
                for (const auto& other : p.matrix)
                    used = used || (other.src == source && other.dst != 0 && other.amt != 0.0f);
                EXPECT_TRUE (used) << "the wheel moves " << vornparams::srcNames()[(size_t) source]
                                   << ", which modulates nothing";
            }
        }
        EXPECT_TRUE (found) << "\"" << wheel << "\" needs a matrix slot from the mod wheel (|amount| >= 0.2"
                            << (rule->sign > 0 ? ", positive" : rule->sign < 0 ? ", negative"
                                                                               : "")
                            << ") to " << vornparams::dstNames()[(size_t) rule->dsts.front()] << " or its like";
    }

    // Filter types, effects and unison it names are the patch's.
    for (const auto& f : filterWords())
        for (const char* w : f.words)
            if (hasWords (low, w))
                EXPECT_TRUE (f.holds (p)) << "names \"" << w << "\" but the filter is "
                                          << vornparams::filterNames()[(size_t) std::clamp (p.f_type, 0, kNumFilterTypes - 1)];
    for (const auto& e : effectWords())
        for (const char* w : e.words)
            if (hasWords (low, w))
                EXPECT_EQ (p.*(e.onSwitch), 1) << "names \"" << w << "\" but that effect is off";
    if (hasWords (low, "no effects"))
        EXPECT_TRUE (p.chorus_on == 0 && p.ph_on == 0 && p.dly_on == 0 && p.rev_on == 0 && p.dist_on == 0
                     && p.eq_on == 0 && p.comp_on == 0)
            << "says no effects";
    if (hasWords (low, "unison"))
        EXPECT_GE (p.uni_voices, 2) << "names unison";

    // Times it names are times of the patch.
    for (const double t : timesIn (low))
    {
        const auto values = timeValues (p);
        const bool matches = std::any_of (values.begin(), values.end(), [t] (float v) { return std::abs (v - t) <= 0.0005 + 0.005 * t; });
        EXPECT_TRUE (matches) << "names " << t * 1000.0 << " ms, which no time parameter holds";
    }

    // Only pattern presets name a key or scale, and then their own.
    const auto keys = keysIn (text);
    if (isPatternRow (row))
    {
        for (const auto& k : keys)
        {
            EXPECT_EQ (k.root, p.seq_root) << "\"" << k.text << "\"";
            EXPECT_EQ (k.scale, p.seq_scale) << "\"" << k.text << "\"";
        }
    }
    else
    {
        for (const auto& k : keys)
            ADD_FAILURE() << "a sound preset names the key \"" << k.text << "\"";
        EXPECT_FALSE (hasAnyWords (low, { "dorian", "phrygian", "mixolydian", "pentatonic" })) << "a sound preset names a scale";
    }
}

// ---- Rendered -----------------------------------------------------------------------------

TEST_P (FactorySound, RendersAsItsCategory)
{
    if (row == kRemovedRow)
        GTEST_SKIP() << "plays row " << kRemovedPlaysRow << "'s patch, measured there";

    const auto r = renderRow (row);
    if (const char* folder = std::getenv ("VORN_SOUND_WAVS"))
        EXPECT_TRUE (vorntest::writeWav (std::string (folder) + "/" + testNameOf (row) + ".wav", r));

    ASSERT_TRUE (vorntest::finite (r));
    const double peak = vorntest::peakOf (r);
    const double loudest = vorntest::loudestDb (r);
    const double versusTwang = loudest - twangBassLoudness();
    // Sound presets an octave lower, measured as at their own key. The pattern
    // presets play the notes written in them (their level is held to the
    // table's by AcidSound.PlaysAtTheTablesLevel), and "Init" is no sound.
    const bool soundPreset = ! isPatternRow (row) && row != kInitRow;
    const auto lower = soundPreset ? renderRow (row, 0.0f, -12) : vorntest::Rendered {};
    const double octaveLowerVersusTwang = soundPreset ? vorntest::loudestDb (lower) - twangBassLoudness() : 0.0;

    const auto levels = vorntest::levelOverTime (r, 0.01, kHop);
    const auto top = std::max_element (levels.begin(), levels.end());
    const double topDb = levels.empty() ? -300.0 : *top;
    const double topTime = double (top - levels.begin()) * kHop;
    // The highest level from `from` seconds on, in dB below the peak window.
    auto highestAfter = [&] (double from) {
        double h = -300.0;
        for (size_t k = size_t (from / kHop + 0.5); k < levels.size(); ++k)
            h = std::max (h, levels[k]);
        return h - topDb;
    };
    // The lowest level between two times, in dB below the peak window.
    auto lowestBetween = [&] (double from, double to) {
        double l = 0.0;
        for (size_t k = size_t (from / kHop + 0.5); k < levels.size() && double (k) * kHop + 0.01 <= to; ++k)
            l = std::min (l, levels[k] - topDb);
        return l;
    };
    // Organs hold: the second half of the held key, up to its release.
    const double heldLow = category == "Keys" ? lowestBetween (r.playedSeconds / 2.0, r.playedSeconds) : 0.0;
    // Leads named as plucks or stabs are played as their names say.
    const bool plucked = category == "Pluck"
        || (category == "Lead" && (name.find ("Pluck") != std::string::npos || name.find ("Stab") != std::string::npos));

    const double subShare = category == "Sub" ? vorntest::shareBelow (r, 150.0, 0.0, r.playedSeconds) : 0.0;
    // Twang to Sub: an attack at least an octave brighter than what follows,
    // and after it a held note that is sub.
    // Kicks: the body's first cycle is at least a third of an octave above where it settles.
    // Claps: three quick spikes before the tail.
    const bool isKick = category == "Drums" && name.find ("Kick") != std::string::npos;
    const bool isClap = category == "Drums" && name.find ("Clap") != std::string::npos;
    const double kickFall = isKick ? kickFallOctaves (r) : 0.0;
    const int clapSpikes = isClap ? spikesIn (r, 0.06) : 0;
    // Pads keep moving once they have swelled, effects from the start: how far
    // their short spectra stray from the average (a steady tone reads near 0).
    const double movement = category == "Pad" ? vorntest::spectralMovementDb (r, 1.5, r.playedSeconds, 0.025)
        : category == "FX"                    ? vorntest::spectralMovementDb (r, 0.1, r.playedSeconds, 0.025)
                                              : 0.0;
    const bool twangToSub = category == "Twang to Sub";
    const double attackOctaves = twangToSub ? std::log2 (vorntest::brightnessHz (r.left, r.rate, 0.002, 0.03)
                                                         / vorntest::brightnessHz (r.left, r.rate, 0.5, 0.5))
                                            : 0.0;
    const double tailShare = twangToSub ? vorntest::shareBelow (r, 150.0, 0.3, r.playedSeconds) : 0.0;
    std::string measured;
    char text[160];
    std::snprintf (text, sizeof (text), "%-26s %-12s loudest 400 ms %6.1f dBFS (%+5.1f dB vs Twang Bass), peak %5.2f",
                   name.c_str(), category.c_str(), loudest, versusTwang, peak);
    measured = text;
    if (soundPreset)
    {
        std::snprintf (text, sizeof (text), ", an octave lower %+5.1f dB", octaveLowerVersusTwang);
        measured += text;
    }
    if (category == "Sub")
        std::snprintf (text, sizeof (text), ", %.0f %% below 150 Hz", subShare * 100.0);
    else if (category == "Drums" && isKick)
        std::snprintf (text, sizeof (text), ", %.1f dB from 1.5 s on, body falls %.1f octaves", highestAfter (1.5),
                       kickFall);
    else if (category == "Drums" && isClap)
        std::snprintf (text, sizeof (text), ", %.1f dB from 1.5 s on, %d spikes", highestAfter (1.5), clapSpikes);
    else if (category == "Drums")
        std::snprintf (text, sizeof (text), ", %.1f dB from 1.5 s on", highestAfter (1.5));
    else if (category == "Pad")
        std::snprintf (text, sizeof (text), ", peak at %.2f s, moves %.1f dB while held", topTime, movement);
    else if (category == "FX")
        std::snprintf (text, sizeof (text), ", moves %.1f dB", movement);
    else if (plucked)
        std::snprintf (text, sizeof (text), ", %.1f dB from 0.8 s on", highestAfter (0.8));
    else if (twangToSub)
        std::snprintf (text, sizeof (text), ", attack %.1f octaves brighter, %.0f %% below 150 Hz from 0.3 s on",
                       attackOctaves, tailShare * 100.0);
    else if (category == "Keys")
        std::snprintf (text, sizeof (text), ", at least %.1f dB while held", heldLow);
    else
        text[0] = 0;
    std::printf ("%s%s\n", measured.c_str(), text);

    EXPECT_LE (peak, 1.0) << "clips";
    EXPECT_GT (loudest, -60.0) << "silent";
    if (soundPreset)
    {
        EXPECT_LE (std::abs (versusTwang), loudnessTolerance (category)) << "loudness against Twang Bass";
        EXPECT_TRUE (vorntest::finite (lower)) << "an octave lower";
        EXPECT_LE (vorntest::peakOf (lower), 1.0) << "clips an octave lower";
        EXPECT_LE (std::abs (octaveLowerVersusTwang), kOctaveLowerTolerance)
            << "loudness an octave lower against Twang Bass";
    }
    if (category == "Sub")
        EXPECT_GE (subShare, 0.8) << "energy below 150 Hz";
    if (category == "Drums")
        EXPECT_LE (highestAfter (1.5), -40.0) << "falls 40 dB within 1.5 s";
    if (isKick)
        EXPECT_GE (kickFall, 0.33) << "the kick's pitch falls";
    if (isClap)
        EXPECT_EQ (clapSpikes, 3) << "three quick spikes";
    if (category == "Pad")
    {
        EXPECT_GT (topTime, 0.15) << "swells to its peak";
        EXPECT_GE (movement, 1.0) << "keeps moving while held";
    }
    if (category == "FX")
        EXPECT_GE (movement, 1.0) << "moves";
    if (plucked)
        EXPECT_LE (highestAfter (0.8), -20.0) << "falls 20 dB within 800 ms";
    if (twangToSub)
    {
        EXPECT_GE (attackOctaves, 1.0) << "the attack is brighter than the held note";
        EXPECT_GE (tailShare, 0.8) << "energy below 150 Hz once the attack is over";
    }
    if (category == "Keys")
        EXPECT_GE (heldLow, -6.0) << "holds its level while the key is down";
}

// A description that promises a mod wheel keeps it: the wheel all the way up
// changes what is heard.
TEST_P (FactorySound, ModWheelChangesTheSound)
{
    const char* description = rowAt (row).description;
    if (description == nullptr || std::strstr (description, vorn::kDescriptionSeparator) == nullptr)
        GTEST_SKIP() << name << " promises nothing for the mod wheel";

    const auto down = renderRow (row), up = renderRow (row, 1.0f);
    double difference = 0.0, level = 0.0;
    for (size_t i = 0; i < down.size(); ++i)
    {
        const double dl = double (up.left[i]) - down.left[i], dr = double (up.right[i]) - down.right[i];
        difference += dl * dl + dr * dr;
        level += double (down.left[i]) * down.left[i] + double (down.right[i]) * down.right[i];
    }
    const double db = 10.0 * std::log10 (std::max (difference, 1e-30) / std::max (level, 1e-30));
    std::printf ("%-26s the wheel changes the sound by %.1f dB of its level\n", name.c_str(), db);
    EXPECT_GT (db, -20.0) << "the mod wheel hardly changes the sound";
}

INSTANTIATE_TEST_SUITE_P (Rows, FactorySound, ::testing::Range (0, vorn::kNumFactoryPresets),
                          [] (const ::testing::TestParamInfo<int>& row) { return testNameOf (row.param); });

// ---- The whole table --------------------------------------------------------------------------

TEST (FactorySoundsTable, RecordsAreDesignedDistinctAndVariationsDiffer)
{
    const auto& rows = factoryPresets();
    for (int i = 0; i < int (rows.size()); ++i)
        EXPECT_FALSE (isPlaceholder (i)) << rows[(size_t) i].name << " plays the neutral placeholder";

    std::vector<Params> made;
    for (const auto& row : rows)
        made.push_back (row.make());
    for (size_t a = 0; a < rows.size(); ++a)
        for (size_t b = a + 1; b < rows.size(); ++b)
        {
            const bool pair = a == kRemovedRow && b == kRemovedPlaysRow;
            EXPECT_EQ (sameRecord (made[a], made[b]), pair) << rows[a].name << " and " << rows[b].name;
        }

    // "... 2" is a variation of the row named without it.
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const std::string n = rows[i].name;
        if (n.size() < 3 || n.compare (n.size() - 2, 2, " 2") != 0)
            continue;
        const auto original = std::find_if (rows.begin(), rows.end(), [&] (const vorn::FactoryPreset& r) { return n.substr (0, n.size() - 2) == r.name; });
        ASSERT_NE (original, rows.end()) << n << " varies no row";
        EXPECT_FALSE (sameRecord (made[i], made[size_t (original - rows.begin())])) << n;
    }
}

// The helpers this file reads descriptions with.
TEST (FactorySoundsTable, ReadsKeysTimesAndWords)
{
    const auto keys = keysIn ("A C sharp Phrygian melody, then E minor pentatonic and an A minor line; A short minor chord");
    ASSERT_EQ (keys.size(), 3u);
    EXPECT_EQ (keys[0].root, 1);
    EXPECT_EQ (keys[0].scale, 4);
    EXPECT_EQ (keys[1].root, 4);
    EXPECT_EQ (keys[1].scale, 8);
    EXPECT_EQ (keys[2].root, 9);
    EXPECT_EQ (keys[2].scale, 2);

    EXPECT_EQ (timesIn ("the filter closes in 280 ms, 1/16 techno, a 1.5 s tail, 3 steps"), (std::vector<double> { 0.28, 1.5 }));
    EXPECT_TRUE (hasWords ("through a band-pass: a crisp", "band-pass"));
    EXPECT_FALSE (hasWords ("a rotating speaker", "ota"));
    EXPECT_TRUE (hasWords ("the ota 24", "ota"));
}

// ---- Acid ---------------------------------------------------------------------------------
// The acid rows must squelch when heard, not only on paper, and the pattern
// presets, browsed like the rest, must not jump in level either; a hard-played
// note of an acid sound is accented and must stay in range too.

namespace {

std::vector<int> acidRows()
{
    std::vector<int> rows;
    for (int i = 0; i < vorn::kNumFactoryPresets; ++i)
        if (categoryOf (i) == "Acid" || categoryOf (i) == "Acid Lines")
            rows.push_back (i);
    return rows;
}

// How bright a stretch of one channel is: the RMS frequency of its slope's
// spectrum, from the energy of the second difference against the first. The
// slope weights the harmonics over the fundamental, so a sub oscillator or a
// driven low end does not hide the filter's movement.
double brightnessHz (const std::vector<float>& x, float rate, double from, double length)
{
    const size_t a = std::max<size_t> (2, size_t (from * rate)), b = std::min (x.size(), a + size_t (length * rate));
    double slope = 0.0, curve = 0.0;
    for (size_t i = a; i < b; ++i)
    {
        const double d1 = double (x[i]) - x[i - 1], d0 = double (x[i - 1]) - x[i - 2];
        slope += d1 * d1;
        curve += (d1 - d0) * (d1 - d0);
    }
    return rate / (2.0 * M_PI) * std::sqrt (curve / std::max (slope, 1e-30));
}

class AcidSound : public ::testing::TestWithParam<int>
{
protected:
    int row = GetParam();
    Params patch = rowAt (row).make();
};

} // namespace

TEST_P (AcidSound, HeldNoteDarkensByAnOctave)
{
    // A pattern preset's sound as a key plays it, with its sequencer off.
    Params p = patch;
    p.seq_on = 0;
    const auto r = vorntest::renderHeldNote (p, 48, kVelocity, 0.5, 0.0);
    const double early = brightnessHz (r.left, r.rate, 0.004, 0.012), late = brightnessHz (r.left, r.rate, 0.4, 0.03);
    EXPECT_GT (std::log2 (early / late), 1.0) << early << " Hz at the start, " << late << " Hz after 400 ms";
}

TEST_P (AcidSound, PlaysAtTheTablesLevel)
{
    if (isPatternRow (row))
    {
        const auto r = renderRow (row);
        EXPECT_NEAR (vorntest::loudestDb (r), twangBassLoudness(), 4.0) << "the pattern against Twang Bass's held C2";
        return;
    }
    // Accented by velocity: louder and brighter, still in range.
    static const double twangHard = vorntest::loudestDb (vorntest::renderHeldNote (rowAt (0).make(), 48, 127, 2.0, 0.5));
    const auto r = vorntest::renderHeldNote (patch, 48, 127, 2.0, 0.5);
    EXPECT_LE (vorntest::peakOf (r), 1.0);
    EXPECT_NEAR (vorntest::loudestDb (r), twangHard, 4.0) << "played at velocity 127, against Twang Bass's";
}

INSTANTIATE_TEST_SUITE_P (Rows, AcidSound, ::testing::ValuesIn (acidRows()),
                          [] (const ::testing::TestParamInfo<int>& row) { return testNameOf (row.param); });

// ---- Every sound at every sample rate ---------------------------------------------------
// A factory sound is as loud at every common sample rate (44.1, 48, 96 and
// 192 kHz) while its key is held and in its tail: what it is made of is set
// in rate-free terms (seconds, hertz, the noise's level per hertz, each band
// of the reverb's tail) and its random values are drawn as time goes by,
// not per sample. Heard as a held key of 1 s at the row's key (a pattern
// preset's sound with its sequencer off), the whole sound with its effects:
// the held level from 0.5 to 1 s (over the first half second for a sound
// that has ended or all but ended by then, 30 dB down) and the tail from 0.1
// to 0.6 s after the note-off, where it still sounds (above -60 dBFS). (A
// release of a few milliseconds is no tail: what it lets through depends on
// where the wave stands at the note-off, and the filter path's latency,
// fixed in samples, moves that with the rate.) A sound whose sub goes
// partly or wholly around a filter path that takes time (an oversampled
// filter, the drive stages) is heard at A1 to A4: the share around the
// filter waits as long as the path at every rate, so it meets the filtered
// share, and the oscillators, the same way.

namespace {

bool subGoesAroundTheFilter (const Params& p)
{
    vorn::FilterSection path;
    path.start (p);
    return p.sub_level > 0.0f && p.sub_direct > 0.0f && path.latencyHalves (p, vorn::FilterModulation {}) > 0;
}

std::vector<int> allRows()
{
    std::vector<int> rows;
    for (int i = 0; i < vorn::kNumFactoryPresets; ++i)
        rows.push_back (i);
    return rows;
}

double levelDb (const vorntest::Rendered& r, double from, double to)
{
    double power = 0.0;
    const auto a = size_t (from * r.rate), b = std::min (r.size(), size_t (to * r.rate));
    for (size_t i = a; i < b; ++i)
        power += double (r.left[i]) * r.left[i] + double (r.right[i]) * r.right[i];
    return 10.0 * std::log10 (std::max (power / double (2 * (b - a)), 1e-30));
}

constexpr double kHold = 1.0, kTail = 0.6;

class AtEveryRate : public ::testing::TestWithParam<int>
{};

} // namespace

TEST_P (AtEveryRate, KeepsItsLevelHeldAndInItsTail)
{
    Params p = rowAt (GetParam()).make();
    p.seq_on = 0;
    const std::vector<int> keys = subGoesAroundTheFilter (p) ? std::vector<int> { 33, 45, 57, 69 }
                                                             : std::vector<int> { playsLow (categoryOf (GetParam())) ? 48 : 60 };
    for (const int key : keys)
    {
        std::vector<vorntest::Rendered> renders;
        for (const float rate : { 48000.0f, 44100.0f, 96000.0f, 192000.0f })
            renders.push_back (vorntest::renderHeldNote (p, key, kVelocity, kHold, kTail, rate));
        const double early = levelDb (renders[0], 0.0, 0.5), late = levelDb (renders[0], 0.5, kHold);
        const bool ended = late < -60.0 || late < early - 30.0;
        const bool tail = levelDb (renders[0], kHold + 0.1, kHold + kTail) > -60.0;
        std::string levels;
        double heldLow = 1e9, heldHigh = -1e9, tailLow = 1e9, tailHigh = -1e9;
        for (const auto& r : renders)
        {
            const double held = ended ? levelDb (r, 0.0, 0.5) : levelDb (r, 0.5, kHold);
            const double after = levelDb (r, kHold + 0.1, kHold + kTail);
            heldLow = std::min (heldLow, held);
            heldHigh = std::max (heldHigh, held);
            tailLow = std::min (tailLow, after);
            tailHigh = std::max (tailHigh, after);
            levels += " " + std::to_string (held) + " / " + std::to_string (after) + " dB at " + std::to_string (int (r.rate));
        }
        EXPECT_LE (heldHigh - heldLow, 1.0) << "key " << key << ", held / tail:" << levels;
        if (tail)
            EXPECT_LE (tailHigh - tailLow, 1.0) << "key " << key << ", held / tail:" << levels;
    }
}

INSTANTIATE_TEST_SUITE_P (Rows, AtEveryRate, ::testing::ValuesIn (allRows()),
                          [] (const ::testing::TestParamInfo<int>& row) { return testNameOf (row.param); });
