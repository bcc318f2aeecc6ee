#pragma once

#include <optional>
#include <string_view>

// Numbers read from text that nobody checked: state chunks, preset and card
// files, the clipboard, settings. General number parsers accept "nan" and
// "inf" (and turn "1e999" into infinity), and clamping lets a NaN through, so
// every such text is read here: a value that is not finite never comes back.
// The decimal point is always '.', whatever the host's locale says.

namespace vornparams {

struct NumberText
{
    enum class Kind
    {
        number,    // a finite number
        notFinite, // "nan", "inf", or a number beyond the float range: treat as absent
        none       // no number at the start of the text
    };

    Kind kind = Kind::none;
    double value = 0.0; // 0 unless kind is number
};

// Reads the number at the start of `text`: leading blanks, an optional sign,
// digits with an optional point and exponent. Anything after it is ignored
// ("12 Hz" is 12). Results beyond the float range count as not finite, tiny
// ones become 0, so the value always fits a parameter's float.
NumberText readNumberText (std::string_view text) noexcept;

// The finite value of the text, or nothing for "nan", "inf", huge numbers and
// text without a number.
std::optional<float> finiteFloat (std::string_view text) noexcept;

// The same, except that text without a number reads as 0 (the state chunk's
// rule): only a non-finite value is absent.
std::optional<float> finiteFloatOrZero (std::string_view text) noexcept;

} // namespace vornparams
