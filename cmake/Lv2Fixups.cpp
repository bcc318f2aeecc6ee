// Build step for the LV2 bundle's dsp.ttl, mending what JUCE 7.0.5 writes:
// - the scale points of discrete parameters are normalised (k / (n - 1)) while
//   their range is the plain minimum..maximum, so hosts would put every entry
//   name at the wrong value: each point is rewritten to its plain value;
// - the side-chain input looks like a main audio input: its ports are marked
//   lv2:isSideChain and its group is declared a side chain of the output
//   instead of the plug-in's main input, so hosts route the track into the
//   instrument only on request;
// - every parameter gets a plain linear range, so a host's generic knob for the
//   cutoff spends most of its travel above 5 kHz: parameters whose mapping bends
//   towards the low end get pprop:logarithmic, those whose unit LV2 knows get
//   units:unit, and integers get lv2:integer. All of it comes from the parameter
//   registry, the same one the plug-in is built from.
// Ranges, defaults and parameter URIs stay exactly as JUCE wrote them: stored
// projects and automation refer to them.

#include "params/Params.h"
#include "params/Registry.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kMarker = "# scale points hold plain values; the audio input is a side chain; parameters carry scale and unit";

bool startsWith (const std::string& s, const std::string& prefix)
{
    return s.compare (0, prefix.size(), prefix) == 0;
}

std::string trimLeft (const std::string& s)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    return s.substr (i);
}

std::string trimRight (const std::string& s)
{
    size_t n = s.size();
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t'))
        --n;
    return s.substr (0, n);
}

// LV2's own unit for a registry unit, where the plain value is in that unit.
// Fractions shown as percent (0..1) have none: units:pc means 0..100, and a host
// would print "0.5%" for half. Pans and ratios have no LV2 unit at all.
const char* lv2Unit (vornparams::Unit unit)
{
    switch (unit)
    {
        case vornparams::Unit::hz: return "units:hz";
        case vornparams::Unit::seconds: return "units:s";
        case vornparams::Unit::db: return "units:db";
        case vornparams::Unit::cents: return "units:cent";
        default: return nullptr;
    }
}

// The statements each parameter gains, by parameter id.
class Hints final : public vornparams::ParamVisitor
{
public:
    std::map<std::string, std::vector<std::string>> byId;

    void flt (const std::string& id, const std::string&, float min, float, float skew,
              vornparams::Unit unit, float*) override
    {
        auto& lines = byId[id];
        // A skewed range or the cutoff's exponential segments put more of the
        // knob at the low end; a logarithmic knob is LV2's nearest match, and
        // it needs a range above zero (the log of 0 is undefined, and hosts
        // drop the flag there).
        const bool bends = skew > 0.0f || skew == -1.0f;
        if (bends && min > 0.0f)
            lines.push_back ("lv2:portProperty pprop:logarithmic");
        if (const char* u = lv2Unit (unit))
            lines.push_back (std::string ("units:unit ") + u);
    }

    void choice (const std::string& id, const std::string&, const vornparams::ChoiceList&, int*) override
    {
        byId[id]; // JUCE already marks choices as enumerations
    }

    void integer (const std::string& id, const std::string&, int, int, int*) override
    {
        byId[id].push_back ("lv2:portProperty lv2:integer");
    }
};

} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " dsp.ttl\n";
        return 2;
    }

    std::ifstream in (argv[1]);
    if (! in)
    {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }

    std::vector<std::string> lines;
    for (std::string line; std::getline (in, line);)
    {
        if (line == kMarker)
            return 0; // already rewritten
        lines.push_back (line);
    }
    in.close();

    vorn::Params record;
    Hints hints;
    vornparams::visitAll (record, hints);

    const std::string subjectPrefix = "plug:";
    std::map<std::string, int> seen;
    std::string currentId;
    int bracketDepth = 0;

    double minimum = 0.0, maximum = 1.0;
    int scalePoints = 0, sideChainPorts = 0, sideChainGroups = 0, logarithmic = 0, units = 0, integers = 0;
    bool inInputGroup = false;
    bool havePrefixes[2] = { false, false };
    std::ostringstream out;
    out << kMarker << "\n";

    for (auto& line : lines)
    {
        const auto t = trimLeft (line);
        const auto indent = line.substr (0, line.size() - t.size());

        if (startsWith (line, "@prefix pprop:"))
            havePrefixes[0] = true;
        else if (startsWith (line, "@prefix units:"))
            havePrefixes[1] = true;

        // The side-chain group is no main input.
        if (startsWith (t, "pg:mainInput plug:input_group_"))
            continue;

        if (startsWith (line, subjectPrefix))
        {
            inInputGroup = startsWith (line, subjectPrefix + "input_group_");
            minimum = 0.0, maximum = 1.0;
            currentId = trimRight (line.substr (subjectPrefix.size()));
            bracketDepth = 0;
            if (hints.byId.count (currentId) != 0)
                ++seen[currentId];
        }
        else if (startsWith (t, "lv2:minimum "))
            minimum = std::stod (t.substr (12));
        else if (startsWith (t, "lv2:maximum "))
            maximum = std::stod (t.substr (12));
        else if (startsWith (t, "rdf:value "))
        {
            const double normalised = std::stod (t.substr (10));
            const double plain = std::round (minimum + normalised * (maximum - minimum));
            char number[32];
            std::snprintf (number, sizeof (number), "%.0f", plain);
            line = indent + "rdf:value " + number + " ;";
            ++scalePoints;
        }

        bool quoted = false;
        for (char c : t)
        {
            if (c == '"')
                quoted = ! quoted;
            else if (! quoted)
                bracketDepth += (c == '[') - (c == ']');
        }

        // The statement that closes a parameter's description: add its hints before the full stop.
        const auto body = trimRight (line);
        const auto found = hints.byId.find (currentId);
        if (found != hints.byId.end() && ! found->second.empty() && bracketDepth == 0
            && ! body.empty() && body.back() == '.' && ! startsWith (line, subjectPrefix))
        {
            out << trimRight (body.substr (0, body.size() - 1)) << " ;\n";
            const auto& extra = found->second;
            for (size_t i = 0; i < extra.size(); ++i)
            {
                out << indent << extra[i] << (i + 1 < extra.size() ? " ;\n" : " .\n");
                logarithmic += extra[i] == "lv2:portProperty pprop:logarithmic";
                units += startsWith (extra[i], "units:unit ");
                integers += extra[i] == "lv2:portProperty lv2:integer";
            }
            currentId.clear();
            continue;
        }
        if (bracketDepth == 0 && ! body.empty() && body.back() == '.')
            currentId.clear();

        out << line << "\n";

        if (inInputGroup && startsWith (t, "a pg:InputGroup"))
        {
            out << indent << "pg:sideChainOf plug:output_group_1 ;\n";
            ++sideChainGroups;
        }

        if (startsWith (t, "pg:group plug:input_group_"))
        {
            out << indent << "lv2:portProperty lv2:isSideChain ;\n";
            ++sideChainPorts;
        }
    }

    // A parameter the registry has but the description lacks (or has twice)
    // means the two have drifted apart: stop the build rather than ship it.
    int problems = 0;
    for (const auto& [id, extra] : hints.byId)
        if (seen[id] != 1)
        {
            std::cerr << "dsp.ttl describes parameter " << id << " " << seen[id] << " times\n";
            ++problems;
        }
    if (! havePrefixes[0] || ! havePrefixes[1])
    {
        std::cerr << "dsp.ttl lacks the pprop: or units: prefix\n";
        ++problems;
    }
    if (problems > 0)
        return 1;

    std::ofstream result (argv[1], std::ios::trunc);
    result << out.str();
    if (! result)
    {
        std::cerr << "cannot write " << argv[1] << "\n";
        return 1;
    }
    std::cout << "LV2 description: " << scalePoints << " scale points rewritten, " << sideChainPorts
              << " side-chain ports in " << sideChainGroups << " group, " << logarithmic << " logarithmic, " << units << " with units, "
              << integers << " integers\n";
    return 0;
}
