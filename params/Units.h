#pragma once

#include <string>

// Display units of float parameters and their value texts. Both directions are
// locale-independent: a host may run with a comma as its decimal separator, and
// a saved text must read back the same everywhere.

namespace vornparams {

enum class Unit : int
{
    plain = 0,
    hz = 1,
    seconds = 2,
    percent = 3,
    finePercent = 4,
    cents = 5,
    pan = 6,
    db = 7,
    ratio = 8
};

std::string valueToText (float value, Unit unit);
float textToValue (const std::string& text, Unit unit);

// The cutoff range: three exponential segments through the knots
// (0, 20 Hz), (0.1, 80 Hz), (0.85, 5 kHz), (1, 20 kHz).
float cutoffFromNormalised (float position);
float cutoffToNormalised (float hz);

// Number forms shared by the value texts and anything else that prints numbers.
std::string formatFixed (double value, int decimals);
// `digits` significant digits, though never fewer than the whole number's own
// and never an exponent, with trailing zeros and a trailing point removed:
// with 3, -16.9625 is "-17", 12.5 "12.5", 9.95 "9.95" and 1234.6 "1235".
std::string formatSignificant (double value, int digits);
std::string formatInteger (double value); // nearest integer, ties to even

} // namespace vornparams
