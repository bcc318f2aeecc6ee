// Reads the built LV2 bundle through lilv, the library LV2 hosts load
// descriptions with, and checks what a host's generic controls get from it:
// every parameter keeps its range and default, knobs whose mapping bends lean
// the same way as the plug-in's own, values carry their unit, and choices put
// their names at their values.

#include "params/Registry.h"
#include "presets/FactoryPatches.h"
#include "support/RecordingVisitor.h"

#include <lilv/lilv.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr const char* kLv2 = "http://lv2plug.in/ns/lv2core#";
constexpr const char* kPortProps = "http://lv2plug.in/ns/ext/port-props#";
constexpr const char* kUnits = "http://lv2plug.in/ns/extensions/units#";
constexpr const char* kPatchWritable = "http://lv2plug.in/ns/ext/patch#writable";
constexpr const char* kRdfValue = "http://www.w3.org/1999/02/22-rdf-syntax-ns#value";
constexpr const char* kRdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
constexpr const char* kPortGroups = "http://lv2plug.in/ns/ext/port-groups#";

// The bundle and the system's LV2 specifications, loaded once for all tests.
class Description
{
public:
    static Description& get()
    {
        static Description d;
        return d;
    }

    const LilvPlugin* plugin = nullptr;

    std::string subject (const std::string& id) const { return std::string (VORN_LV2_URI) + ":" + id; }

    std::optional<double> number (const std::string& s, const std::string& predicate) const
    {
        std::optional<double> result;
        if (auto* n = get (s, predicate))
        {
            if (lilv_node_is_float (n) || lilv_node_is_int (n))
                result = lilv_node_as_float (n);
            lilv_node_free (n);
        }
        return result;
    }

    bool ask (const std::string& s, const std::string& predicate, const std::string& object) const
    {
        auto* sn = lilv_new_uri (world, s.c_str());
        auto* pn = lilv_new_uri (world, predicate.c_str());
        auto* on = lilv_new_uri (world, object.c_str());
        const bool yes = lilv_world_ask (world, sn, pn, on);
        lilv_node_free (sn), lilv_node_free (pn), lilv_node_free (on);
        return yes;
    }

    std::vector<std::string> uris (const std::string& s, const std::string& predicate) const
    {
        std::vector<std::string> out;
        auto* sn = lilv_new_uri (world, s.c_str());
        auto* pn = lilv_new_uri (world, predicate.c_str());
        if (auto* nodes = lilv_world_find_nodes (world, sn, pn, nullptr))
        {
            LILV_FOREACH (nodes, i, nodes)
            if (lilv_node_is_uri (lilv_nodes_get (nodes, i)))
                out.emplace_back (lilv_node_as_uri (lilv_nodes_get (nodes, i)));
            lilv_nodes_free (nodes);
        }
        lilv_node_free (sn), lilv_node_free (pn);
        return out;
    }

    // Scale points as (value, label), in the order lilv gives them.
    std::map<double, std::string> scalePoints (const std::string& s) const
    {
        std::map<double, std::string> out;
        auto* sn = lilv_new_uri (world, s.c_str());
        auto* pn = lilv_new_uri (world, (std::string (kLv2) + "scalePoint").c_str());
        auto* value = lilv_new_uri (world, kRdfValue);
        auto* label = lilv_new_uri (world, kRdfsLabel);
        if (auto* points = lilv_world_find_nodes (world, sn, pn, nullptr))
        {
            LILV_FOREACH (nodes, i, points)
            {
                const auto* point = lilv_nodes_get (points, i);
                auto* v = lilv_world_get (world, point, value, nullptr);
                auto* l = lilv_world_get (world, point, label, nullptr);
                if (v != nullptr && l != nullptr)
                    out[lilv_node_as_float (v)] = lilv_node_as_string (l);
                lilv_node_free (v), lilv_node_free (l);
            }
            lilv_nodes_free (points);
        }
        lilv_node_free (sn), lilv_node_free (pn), lilv_node_free (value), lilv_node_free (label);
        return out;
    }

    LilvWorld* world = nullptr;

private:
    Description()
    {
        // Only the system's specifications and our bundle: no other plug-in a
        // developer has installed takes part.
        ::setenv ("LV2_PATH", "/usr/lib/lv2", 1);
        world = lilv_world_new();
        lilv_world_load_all (world);
        auto* bundle = lilv_new_file_uri (world, nullptr, (std::string (VORN_LV2_BUNDLE) + "/").c_str());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);

        auto* uri = lilv_new_uri (world, VORN_LV2_URI);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        // lilv reads a bundle's manifest first and the plug-in's data (dsp.ttl,
        // where the parameters are) only when asked about the plug-in.
        if (plugin != nullptr)
            lilv_world_load_resource (world, uri);
        lilv_node_free (uri);
    }

    ~Description() { lilv_world_free (world); }

    LilvNode* get (const std::string& s, const std::string& predicate) const
    {
        auto* sn = lilv_new_uri (world, s.c_str());
        auto* pn = lilv_new_uri (world, predicate.c_str());
        auto* n = lilv_world_get (world, sn, pn, nullptr);
        lilv_node_free (sn), lilv_node_free (pn);
        return n;
    }
};

std::vector<RecordedParam> registry()
{
    vorn::Params defaults = vorn::twangBassPatch();
    return walk (defaults);
}

bool isLogarithmic (const std::string& id)
{
    auto& d = Description::get();
    return d.ask (d.subject (id), std::string (kLv2) + "portProperty", std::string (kPortProps) + "logarithmic");
}

std::string unitOf (const std::string& id)
{
    auto& d = Description::get();
    const auto units = d.uris (d.subject (id), std::string (kUnits) + "unit");
    if (units.empty())
        return "";
    const auto& u = units.front();
    return u.rfind (kUnits, 0) == 0 ? u.substr (std::string (kUnits).size()) : u;
}

// The plug-in's own value at knob position p (what a VST3 host's knob gives).
double pluginValue (const RecordedParam& r, double p)
{
    if (r.skew == -1.0f)
        return vornparams::cutoffFromNormalised ((float) p);
    const double shaped = r.skew > 0.0f ? std::pow (p, 1.0 / r.skew) : p;
    return r.min + (r.max - r.min) * shaped;
}

// Where a host's knob sits for value v, linear or logarithmic over min..max.
double hostPosition (const RecordedParam& r, double v, bool logarithmic)
{
    return logarithmic ? std::log (v / r.min) / std::log (double (r.max) / r.min)
                       : (v - r.min) / (double (r.max) - r.min);
}

// Mean distance between the host's knob and the plug-in's over the travel.
double meanKnobError (const RecordedParam& r, bool logarithmic)
{
    double sum = 0.0;
    const int steps = 99;
    for (int k = 1; k <= steps; ++k)
    {
        const double p = k / double (steps + 1);
        sum += std::abs (hostPosition (r, pluginValue (r, p), logarithmic) - p);
    }
    return sum / steps;
}

TEST (Lv2Description, LoadsAsAnInstrumentWithEveryParameterWritable)
{
    auto& d = Description::get();
    ASSERT_NE (d.plugin, nullptr) << "lilv finds no " << VORN_LV2_URI << " in " << VORN_LV2_BUNDLE;
    EXPECT_TRUE (lilv_plugin_verify (d.plugin));
    EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_class_get_uri (lilv_plugin_get_class (d.plugin))),
                  (std::string (kLv2) + "InstrumentPlugin").c_str());

    const auto writable = d.uris (VORN_LV2_URI, kPatchWritable);
    EXPECT_EQ (writable.size(), 581u);
    for (const auto& r : registry())
        EXPECT_NE (std::find (writable.begin(), writable.end(), d.subject (r.id)), writable.end()) << r.id;

    // The audio inputs are the side chain, never a main input.
    auto* audio = lilv_new_uri (d.world, (std::string (kLv2) + "AudioPort").c_str());
    auto* input = lilv_new_uri (d.world, (std::string (kLv2) + "InputPort").c_str());
    auto* sideChain = lilv_new_uri (d.world, (std::string (kLv2) + "isSideChain").c_str());
    int audioInputs = 0;
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (d.plugin); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (d.plugin, i);
        if (lilv_port_is_a (d.plugin, port, audio) && lilv_port_is_a (d.plugin, port, input))
        {
            ++audioInputs;
            EXPECT_TRUE (lilv_port_has_property (d.plugin, port, sideChain)) << "port " << i;
        }
    }
    EXPECT_EQ (audioInputs, 2);
    lilv_node_free (audio), lilv_node_free (input), lilv_node_free (sideChain);

    // Their group is a side chain of the output, and the plug-in names no
    // main input a host would wire a track into.
    const std::string pg = kPortGroups;
    EXPECT_TRUE (d.uris (VORN_LV2_URI, pg + "mainInput").empty());
    EXPECT_EQ (d.uris (VORN_LV2_URI, pg + "mainOutput"), std::vector<std::string> { d.subject ("output_group_1") });
    EXPECT_TRUE (d.ask (d.subject ("input_group_1"), pg + "sideChainOf", d.subject ("output_group_1")));
}

// Stored projects and automation hold plain values over these ranges.
TEST (Lv2Description, EveryParameterKeepsItsRangeAndDefault)
{
    auto& d = Description::get();
    ASSERT_NE (d.plugin, nullptr);
    const auto params = registry();
    for (size_t i = 0; i < params.size(); ++i)
    {
        const auto& r = params[i];
        const auto s = d.subject (r.id);
        const auto min = d.number (s, std::string (kLv2) + "minimum");
        const auto max = d.number (s, std::string (kLv2) + "maximum");
        const auto def = d.number (s, std::string (kLv2) + "default");
        ASSERT_TRUE (min && max && def) << r.id;
        EXPECT_FLOAT_EQ ((float) *min, r.min) << r.id;
        EXPECT_FLOAT_EQ ((float) *max, r.max) << r.id;
        // The description prints defaults to a few digits.
        const double expected = r.kind == "float" ? r.floatValue : r.intValue;
        EXPECT_NEAR (*def, expected, 1e-3 * std::max (1.0, std::abs (expected))) << r.id;
    }
}

TEST (Lv2Description, ChoicesNameTheirPlainValues)
{
    auto& d = Description::get();
    ASSERT_NE (d.plugin, nullptr);
    for (const auto& r : registry())
    {
        if (r.kind != "choice")
            continue;
        const auto points = d.scalePoints (d.subject (r.id));
        ASSERT_EQ (points.size(), r.choices->size()) << r.id;
        for (size_t k = 0; k < r.choices->size(); ++k)
        {
            const auto found = points.find (double (k));
            ASSERT_NE (found, points.end()) << r.id << " has no point at " << k;
            EXPECT_EQ (found->second, (*r.choices)[k]) << r.id;
        }
        EXPECT_TRUE (d.ask (d.subject (r.id), std::string (kLv2) + "portProperty", std::string (kLv2) + "enumeration")) << r.id;
        EXPECT_FALSE (isLogarithmic (r.id)) << r.id;
    }
}

// A knob whose plug-in mapping bends towards the low end is logarithmic for
// hosts wherever a log knob tracks the plug-in's better than a straight one;
// a straight range stays straight. The log of 0 is undefined, so ranges that
// start at 0 cannot be logarithmic.
TEST (Lv2Description, KnobsLeanLikeThePlugInsOwn)
{
    auto& d = Description::get();
    ASSERT_NE (d.plugin, nullptr);
    int logarithmic = 0;
    for (const auto& r : registry())
    {
        if (r.kind == "integer")
        {
            EXPECT_TRUE (d.ask (d.subject (r.id), std::string (kLv2) + "portProperty", std::string (kLv2) + "integer")) << r.id;
            EXPECT_FALSE (isLogarithmic (r.id)) << r.id;
            continue;
        }
        if (r.kind != "float")
            continue;

        const bool marked = isLogarithmic (r.id);
        const double linearError = meanKnobError (r, false);
        if (r.min <= 0.0f)
        {
            EXPECT_FALSE (marked) << r.id << " starts at " << r.min;
            continue;
        }
        const double logError = meanKnobError (r, true);
        if (marked)
        {
            ++logarithmic;
            EXPECT_LT (logError, linearError) << r.id;
        }
        else
        {
            EXPECT_LE (linearError, logError) << r.id << ": a log knob would follow the plug-in better";
        }
    }
    EXPECT_GT (logarithmic, 0);
}

struct KnobCase
{
    const char* id;
    bool logarithmic;
    const char* unit; // local name in the units vocabulary, "" for none
};

void PrintTo (const KnobCase& c, std::ostream* os) { *os << c.id; }

class Lv2ParameterHints : public ::testing::TestWithParam<KnobCase>
{};

TEST_P (Lv2ParameterHints, ScaleAndUnit)
{
    ASSERT_NE (Description::get().plugin, nullptr);
    const auto& c = GetParam();
    EXPECT_EQ (isLogarithmic (c.id), c.logarithmic);
    EXPECT_EQ (unitOf (c.id), c.unit);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, Lv2ParameterHints,
    ::testing::Values (
        KnobCase { "f_cutoff", true, "hz" }, // three exponential segments
        KnobCase { "ae_a", true, "s" },      // skewed time from 1 ms
        KnobCase { "eq_mid_freq", true, "hz" },
        KnobCase { "comp_ratio", true, "" }, // LV2 has no unit for a ratio
        KnobCase { "l1_fade", false, "s" },  // skewed, but from 0 s
        KnobCase { "eq_lo_gain", false, "db" },
        KnobCase { "o1_cents", false, "cent" },
        KnobCase { "master", false, "" }, // a fraction shown as percent: units:pc would mean 0..100
        KnobCase { "o1_pan", false, "" },
        KnobCase { "f_type", false, "" },
        KnobCase { "o1_semi", false, "" }),
    [] (const ::testing::TestParamInfo<KnobCase>& knob) { return std::string (knob.param.id); });

// Where the plug-in shows Hz, seconds, dB or cents, hosts show the same unit;
// fractions shown as percent get none (units:pc would mean 0..100).
TEST (Lv2Description, UnitsFollowThePlugInsTexts)
{
    auto& d = Description::get();
    ASSERT_NE (d.plugin, nullptr);
    const std::map<vornparams::Unit, std::string> lv2Units {
        { vornparams::Unit::hz, "hz" }, { vornparams::Unit::seconds, "s" }, { vornparams::Unit::db, "db" }, { vornparams::Unit::cents, "cent" }
    };
    int withUnit = 0;
    for (const auto& r : registry())
    {
        if (r.kind != "float")
            continue;
        const auto expected = lv2Units.find (r.unit);
        EXPECT_EQ (unitOf (r.id), expected == lv2Units.end() ? "" : expected->second) << r.id;
        withUnit += expected != lv2Units.end();
    }
    EXPECT_GT (withUnit, 0);
}

} // namespace

// Hosts list a plug-in's LV2 presets (Ardour's preset menu): the 172 factory
// presets, each naming its program.
TEST (Lv2Description, TheFactoryPresetsAreItsPresets)
{
    auto& d = Description::get();
    ASSERT_NE (d.plugin, nullptr);
    auto* presetClass = lilv_new_uri (d.world, "http://lv2plug.in/ns/ext/presets#Preset");
    auto* labelPredicate = lilv_new_uri (d.world, kRdfsLabel);
    std::vector<std::string> labels;
    if (auto* presets = lilv_plugin_get_related (d.plugin, presetClass))
    {
        LILV_FOREACH (nodes, i, presets)
        {
            const auto* preset = lilv_nodes_get (presets, i);
            if (auto* label = lilv_world_get (d.world, preset, labelPredicate, nullptr))
            {
                labels.emplace_back (lilv_node_as_string (label));
                lilv_node_free (label);
            }
        }
        lilv_nodes_free (presets);
    }
    lilv_node_free (presetClass), lilv_node_free (labelPredicate);

    EXPECT_EQ (labels.size(), 172u);
    for (const char* name : { "Twang Bass", "Init", "Pattern 001", "Pattern 034", "Removed (Dorez Wah)", "Dark Growl" })
        EXPECT_NE (std::find (labels.begin(), labels.end(), name), labels.end()) << name;
}
