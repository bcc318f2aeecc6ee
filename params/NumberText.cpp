/*
 * Reads a number from the start of a text without depending on the locale. readNumberText() finds
 * the extent of the number by hand, lets std::from_chars convert just that part, and then fits the
 * result to the float range. Text after the number is ignored, so "12 dB" is 12. The two
 * finiteFloat functions differ only in which kinds they turn into no value.
 */
#include "NumberText.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <system_error>

namespace vornparams {

namespace {

bool isBlank (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

char lower (char c) noexcept { return (c >= 'A' && c <= 'Z') ? char (c - 'A' + 'a') : c; }

// Expects `word` in lower case, as only `text` is folded. It tests a prefix, so "Infinity" matches
// "inf".
bool startsWithWord (std::string_view text, std::string_view word) noexcept
{
    if (text.size() < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (lower (text[i]) != word[i])
            return false;
    return true;
}

} // namespace

NumberText readNumberText (std::string_view text) noexcept
{
    size_t i = 0;
    while (i < text.size() && isBlank (text[i]))
        ++i;

    bool negative = false;
    // The sign is consumed here because std::from_chars accepts no leading '+'; a minus is applied
    // at the end.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';

    const auto rest = text.substr (i);
    if (startsWithWord (rest, "nan") || startsWithWord (rest, "inf"))
        return { NumberText::Kind::notFinite, 0.0 };

    // The extent of the number: digits, an optional point and digits, then an
    // exponent only when it has digits of its own ("3e" is 3).
    size_t end = i, digits = 0;
    while (end < text.size() && isDigit (text[end]))
        ++end, ++digits;
    if (end < text.size() && text[end] == '.')
    {
        ++end;
        while (end < text.size() && isDigit (text[end]))
            ++end, ++digits;
    }
    // A lone "." or "-" ends here, while ".5" and "5." each have a digit and go on.
    if (digits == 0)
        return {};

    bool negativeExponent = false;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E'))
    {
        // Looks ahead with its own index; `end` moves only once a digit is found.
        size_t e = end + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-'))
            negativeExponent = text[e++] == '-';
        if (e < text.size() && isDigit (text[e]))
        {
            while (e < text.size() && isDigit (text[e]))
                ++e;
            end = e;
        }
        else
        {
            // "3e-" has set the flag by now, though the exponent is dropped.
            negativeExponent = false;
        }
    }

    double value = 0.0;
    const auto result = std::from_chars (text.data() + i, text.data() + end, value, std::chars_format::general);
    // One error code covers both too large and too small, so the exponent's sign tells them apart:
    // "1e400" is not finite, "1e-400" is zero.
    if (result.ec == std::errc::result_out_of_range)
    {
        if (negativeExponent)
            return { NumberText::Kind::number, 0.0 }; // too small for a double: as good as zero
        return { NumberText::Kind::notFinite, 0.0 };
    }
    if (result.ec != std::errc() || ! std::isfinite (value))
        return { NumberText::Kind::notFinite, 0.0 };

    // Keeps the callers' casts to float finite: "1e39" fits a double but no float.
    if (std::abs (value) > (double) FLT_MAX)
        return { NumberText::Kind::notFinite, 0.0 };
    if (std::abs (value) < (double) FLT_MIN)
        value = 0.0; // below the float range's normal numbers: nothing a parameter could hold

    return { NumberText::Kind::number, negative ? -value : value };
}

std::optional<float> finiteFloat (std::string_view text) noexcept
{
    const auto n = readNumberText (text);
    if (n.kind != NumberText::Kind::number)
        return std::nullopt;
    return (float) n.value;
}

// Refuses only notFinite, whereas finiteFloat() demands the kind number.
std::optional<float> finiteFloatOrZero (std::string_view text) noexcept
{
    const auto n = readNumberText (text);
    if (n.kind == NumberText::Kind::notFinite)
        return std::nullopt;
    return (float) n.value;
}

} // namespace vornparams
