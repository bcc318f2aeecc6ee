#pragma once

// Readable, stable names for the cases of parametrized tests, made from the
// case's own text: letters and digits kept, every other run of characters one
// underscore ("A1: stays" -> "A1_stays"), so that ctest -R can pick a case.

#include <cctype>
#include <string>

namespace vorntest {

inline std::string caseName (const std::string& text)
{
    std::string out;
    for (const char c : text)
    {
        if (std::isalnum ((unsigned char) c))
            out += c;
        else if (! out.empty() && out.back() != '_')
            out += '_';
    }
    while (! out.empty() && out.back() == '_')
        out.pop_back();
    return out;
}

} // namespace vorntest
