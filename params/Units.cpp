/*
 * Converts parameter values to display text and typed text back to values, and maps the filter
 * cutoff between hertz and the 0 to 1 range. valueToText picks a precision by unit and size and
 * builds on the format functions, which all end in toChars; textToValue filters the text through
 * readNumber and then applies the unit's scale. The conversions use to_chars and from_chars, so
 * the host's locale has no influence. No state is kept apart from constant tables.
 */
#include "Units.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace vornparams {

namespace {

// The dB and ratio texts above ten: three significant digits, so that a
// dragged value ("-17 dB", "12.9:1") reads whole in the editor's value boxes
// and in a host's; the round values stay as they were ("+12 dB", "20:1").
constexpr int kTextDigits = 3;

// A fixed text of a huge value can exceed the 64 characters; to_chars then reports an error and
// the result is "0". On success it writes no terminating zero, so the length comes from
// result.ptr.
std::string toChars (double value, std::chars_format format, int precision)
{
    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, format, precision);
    if (result.ec != std::errc())
        return "0";
    return std::string (buffer, result.ptr);
}

bool containsIgnoringCase (const std::string& text, const char* what)
{
    const auto lower = [] (char c) { return (c >= 'A' && c <= 'Z') ? char (c - 'A' + 'a') : c; };
    const std::string needle (what);
    if (needle.empty() || text.size() < needle.size())
        return needle.empty();
    for (size_t i = 0; i + needle.size() <= text.size(); ++i)
    {
        bool match = true;
        for (size_t j = 0; j < needle.size() && match; ++j)
            match = lower (text[i + j]) == lower (needle[j]);
        if (match)
            return true;
    }
    return false;
}

// Keeps only the characters in `allowed`, then reads an optional minus sign,
// digits, an optional point and digits from the start. Nothing readable is 0.
float readNumber (const std::string& text, const char* allowed)
{
    // Dropping the other characters joins what is left: "1 200 Hz" becomes "1200". A minus counts
    // only as the first kept character, and any later one ends the number.
    std::string kept;
    for (char c : text)
        if (std::char_traits<char>::find (allowed, std::char_traits<char>::length (allowed), c) != nullptr)
            kept += c;

    size_t end = 0;
    if (end < kept.size() && kept[end] == '-')
        ++end;
    size_t digits = 0;
    while (end < kept.size() && kept[end] >= '0' && kept[end] <= '9')
        ++end, ++digits;
    if (end < kept.size() && kept[end] == '.')
    {
        ++end;
        while (end < kept.size() && kept[end] >= '0' && kept[end] <= '9')
            ++end, ++digits;
    }
    // Stops "", "-" and "." here. Past this point there is at least one digit, so kept[0],
    // body.front() and body.back() exist.
    if (digits == 0)
        return 0.0f;

    const bool negative = kept[0] == '-';
    std::string body = kept.substr (negative ? 1 : 0, end - (negative ? 1 : 0));
    // from_chars wants a digit on both sides of the point.
    if (body.front() == '.')
        body.insert (body.begin(), '0');
    if (body.back() == '.')
        body.pop_back();
    double value = 0.0;
    std::from_chars (body.data(), body.data() + body.size(), value);
    return static_cast<float> (negative ? -value : value);
}

std::string trimmed (const std::string& s)
{
    const auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    size_t a = 0, b = s.size();
    while (a < b && isSpace (s[a]))
        ++a;
    while (b > a && isSpace (s[b - 1]))
        --b;
    return s.substr (a, b - a);
}

// Corner points of the cutoff curve: position 0.1 is 80 Hz, 0.85 is 5000 Hz. Both conversion
// functions repeat the inner corners as literals when choosing a segment, so they must change
// together with the tables.
constexpr float kCutoffPos[4] = { 0.0f, 0.1f, 0.85f, 1.0f };
constexpr float kCutoffHz[4] = { 20.0f, 80.0f, 5000.0f, 20000.0f };

} // namespace

std::string formatFixed (double value, int decimals) { return toChars (value, std::chars_format::fixed, decimals); }
// Decimals are what the digits before the point leave over: 12.94 with three digits has two before
// the point, gets one decimal and reads "12.9". Zero and non-finite values leave first, as their
// logarithm gives no usable digit count.
std::string formatSignificant (double value, int digits)
{
    if (value == 0.0 || ! std::isfinite (value))
        return formatFixed (value, 0);
    const int beforePoint = (int) std::floor (std::log10 (std::abs (value))) + 1;
    auto text = formatFixed (value, std::max (0, digits - beforePoint));
    // Rounding may carry into one more digit (9.996 is "10.00"): the zeros go all the same.
    if (text.find ('.') != std::string::npos)
    {
        // Zeros are stripped only behind a point: "17.0" becomes "17", while "100" keeps its
        // zeros.
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    return text;
}

// A small negative such as -0.4 rounds to negative zero, which would print as "-0"; the comparison
// replaces it with plain zero.
std::string formatInteger (double value)
{
    const double r = std::nearbyint (value); // default rounding mode: ties to even
    return toChars (r == 0.0 ? 0.0 : r, std::chars_format::fixed, 0);
}

std::string valueToText (float v, Unit unit)
{
    switch (unit)
    {
        case Unit::hz:
            // The limits sit where rounding would gain a digit: 999.5 already reads "1.00 kHz",
            // and 99.95 reads "100 Hz" instead of "100.0 Hz".
            if (v >= 999.5f)
                return formatFixed (double (v / 1000.0f), 2) + " kHz";
            if (v < 99.95f)
                return formatFixed (double (v), 1) + " Hz";
            return formatInteger (double (v)) + " Hz";

        case Unit::seconds:
            if (v < 0.0095f)
                return formatFixed (double (v * 1000.0f), 1) + " ms";
            if (v < 1.0f)
                return formatInteger (double (v * 1000.0f)) + " ms";
            if (v < 10.0f)
                return formatFixed (double (v), 2) + " s";
            return formatFixed (double (v), 1) + " s";

        case Unit::percent:
            return formatInteger (double (v * 100.0f)) + " %";

        case Unit::finePercent:
            return formatFixed (double (v * 100.0f), 2) + " %";

        case Unit::cents:
            return formatFixed (double (v), 1) + " c";

        case Unit::pan:
        {
            // Rounding comes before the choice of side, so -0.004 reads "C" and not "0% L".
            const double n = std::nearbyint (double (v * 100.0f));
            if (n == 0.0)
                return "C";
            if (n < 0.0)
                return formatInteger (-n) + "% L";
            return formatInteger (n) + "% R";
        }

        case Unit::db:
        {
            if (std::abs (v) < 0.05f)
                return "0.0 dB";
            // Only the plus is added here; a minus comes with the number.
            const std::string sign = v > 0.0f ? "+" : "";
            const std::string number = std::abs (v) < 9.95f ? formatFixed (double (v), 1) : formatSignificant (double (v), kTextDigits);
            return sign + number + " dB";
        }

        case Unit::ratio:
            if (v < 10.0f)
                return formatFixed (double (v), 1) + ":1";
            return formatSignificant (double (v), kTextDigits) + ":1";

        case Unit::plain:
        default:
            return formatFixed (double (v), 2);
    }
}

// Accepts the texts of valueToText as well as bare numbers, but does not limit the result to a
// parameter's range. Display rounding is not undone.
float textToValue (const std::string& t, Unit unit)
{
    if (unit == Unit::ratio)
    {
        // The part from the colon on is cut first; otherwise the filter would join "4.0:1" into
        // 4.01.
        const auto colon = t.find (':');
        return readNumber (colon == std::string::npos ? t : t.substr (0, colon), "0123456789.");
    }

    const float x = readNumber (t, "0123456789.-");

    switch (unit)
    {
        case Unit::hz: return containsIgnoringCase (t, "k") ? x * 1000.0f : x;
        case Unit::seconds: return containsIgnoringCase (t, "ms") ? x / 1000.0f : x;
        case Unit::percent:
        case Unit::finePercent: return x / 100.0f;
        case Unit::pan:
        {
            const auto s = trimmed (t);
            if (s == "C" || s == "c")
                return 0.0f;
            // A side letter overrides the typed sign: "25% L" and "-25 L" both give -0.25. Without
            // a letter the sign decides.
            if (containsIgnoringCase (t, "L"))
                return -std::abs (x) / 100.0f;
            if (containsIgnoringCase (t, "R"))
                return std::abs (x) / 100.0f;
            return x / 100.0f;
        }
        default: return x;
    }
}

// Interpolates exponentially inside one of three segments, so equal steps are equal frequency
// ratios there. Position 0.475 lies halfway between 0.1 and 0.85 and gives 80 * sqrt(62.5), about
// 632 Hz.
float cutoffFromNormalised (float p)
{
    p = std::clamp (p, 0.0f, 1.0f);
    const int i = p < 0.1f ? 0 : (p < 0.85f ? 1 : 2);
    return kCutoffHz[i] * std::pow (kCutoffHz[i + 1] / kCutoffHz[i], (p - kCutoffPos[i]) / (kCutoffPos[i + 1] - kCutoffPos[i]));
}

// Inverse of cutoffFromNormalised: about 632 Hz returns to 0.475. Clamping first keeps zero and
// negative frequencies away from the logarithm.
float cutoffToNormalised (float f)
{
    f = std::clamp (f, 20.0f, 20000.0f);
    const int i = f < 80.0f ? 0 : (f < 5000.0f ? 1 : 2);
    return kCutoffPos[i] + (kCutoffPos[i + 1] - kCutoffPos[i]) * std::log (f / kCutoffHz[i]) / std::log (kCutoffHz[i + 1] / kCutoffHz[i]);
}

} // namespace vornparams
