// Build step for the LV2 bundle's dsp.ttl, mending two things JUCE 7.0.5 writes:
// - the scale points of discrete parameters are normalised (k / (n - 1)) while
//   their range is the plain minimum..maximum, so hosts would put every entry
//   name at the wrong value: each point is rewritten to its plain value;
// - the side-chain input's ports look like a main audio input: they are marked
//   lv2:isSideChain so hosts route the track into the instrument only on request.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

static const char* const kMarker = "# scale points hold plain values; the audio input is a side chain";

static bool startsWith (const std::string& s, const std::string& prefix)
{
    return s.compare (0, prefix.size(), prefix) == 0;
}

static std::string trimLeft (const std::string& s)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    return s.substr (i);
}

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

    double minimum = 0.0, maximum = 1.0;
    int changed = 0, sideChainPorts = 0;
    std::ostringstream out;
    out << kMarker << "\n";

    for (auto& line : lines)
    {
        const auto t = trimLeft (line);
        if (startsWith (line, "plug:"))
            minimum = 0.0, maximum = 1.0;
        else if (startsWith (t, "lv2:minimum "))
            minimum = std::stod (t.substr (12));
        else if (startsWith (t, "lv2:maximum "))
            maximum = std::stod (t.substr (12));
        else if (startsWith (t, "rdf:value "))
        {
            const double normalised = std::stod (t.substr (10));
            const double plain = std::round (minimum + normalised * (maximum - minimum));
            const auto indent = line.substr (0, line.size() - t.size());
            char number[32];
            std::snprintf (number, sizeof (number), "%.0f", plain);
            line = indent + "rdf:value " + number + " ;";
            ++changed;
        }
        out << line << "\n";

        if (startsWith (t, "pg:group plug:input_group_"))
        {
            out << line.substr (0, line.size() - t.size()) << "lv2:portProperty lv2:isSideChain ;\n";
            ++sideChainPorts;
        }
    }

    std::ofstream result (argv[1], std::ios::trunc);
    result << out.str();
    if (! result)
    {
        std::cerr << "cannot write " << argv[1] << "\n";
        return 1;
    }
    std::cout << "LV2 description: " << changed << " scale points rewritten, " << sideChainPorts << " side-chain ports\n";
    return 0;
}
