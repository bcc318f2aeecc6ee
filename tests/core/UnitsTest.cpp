/*
 * Checks the conversions between parameter values and their display texts, and the mapping between
 * a knob position and a cutoff frequency. The conversion tests walk tables of input and expected
 * output, one row per rule or edge, and stream the input so that a failing row can be identified.
 * Formatting and parsing are tested apart, since rounding keeps a text from returning its exact
 * value. The locale test changes process-wide state and has to put it back.
 */
#include "params/Units.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

using vornparams::textToValue;
using vornparams::Unit;
using vornparams::valueToText;

// The rows sit on either side of the points where the number of decimals or the unit changes.
// 99.94 Hz keeps one decimal, while 99.95 Hz already reads 100 Hz. Decibels switch from one fixed
// decimal to three significant digits at 9.95, so 9.94 gives +9.9 and 9.95 gives +9.95. Ratios
// switch only at ten, hence 10.0:1 for 9.96 but 10:1 for 10. A unit outside the enum, such as 42,
// is formatted like plain.
TEST (Units, ValueToTextEdges)
{
    const struct
    {
        Unit unit;
        float value;
        const char* text;
    } cases[] = {
        { Unit::hz, 999.4f, "999 Hz" },
        { Unit::hz, 999.5f, "1.00 kHz" },
        { Unit::hz, 99.94f, "99.9 Hz" },
        { Unit::hz, 99.95f, "100 Hz" },
        { Unit::hz, 0.05f, "0.1 Hz" },
        { Unit::hz, 20.0f, "20.0 Hz" },
        { Unit::hz, 440.0f, "440 Hz" },
        { Unit::hz, 20000.0f, "20.00 kHz" },
        { Unit::seconds, 0.0094f, "9.4 ms" },
        { Unit::seconds, 0.0095f, "10 ms" },
        { Unit::seconds, 0.005f, "5.0 ms" },
        { Unit::seconds, 0.9996f, "1000 ms" },
        { Unit::seconds, 0.25f, "250 ms" },
        { Unit::seconds, 1.0f, "1.00 s" },
        { Unit::seconds, 1.5f, "1.50 s" },
        { Unit::seconds, 10.0f, "10.0 s" },
        { Unit::seconds, 12.0f, "12.0 s" },
        { Unit::percent, 0.333f, "33 %" },
        { Unit::percent, 0.5f, "50 %" },
        { Unit::percent, 0.125f, "12 %" },
        { Unit::percent, -1.0f, "-100 %" },
        { Unit::finePercent, 0.333f, "33.30 %" },
        { Unit::finePercent, 0.0123f, "1.23 %" },
        { Unit::cents, -7.0f, "-7.0 c" },
        { Unit::cents, 15.0f, "15.0 c" },
        { Unit::pan, 0.004f, "C" },
        { Unit::pan, -1.0f, "100% L" },
        { Unit::pan, 1.0f, "100% R" },
        { Unit::pan, -0.5f, "50% L" },
        { Unit::pan, 0.25f, "25% R" },
        { Unit::db, 0.049f, "0.0 dB" },
        { Unit::db, -0.05f, "-0.1 dB" },
        { Unit::db, 9.94f, "+9.9 dB" },
        { Unit::db, 9.95f, "+9.95 dB" },
        { Unit::db, 10.25f, "+10.2 dB" }, // three digits at most, ties to even
        { Unit::db, -12.0f, "-12 dB" },
        { Unit::db, 3.0f, "+3.0 dB" },
        { Unit::db, -6.0f, "-6.0 dB" },
        { Unit::db, 12.0f, "+12 dB" },
        { Unit::db, -24.0f, "-24 dB" },
        { Unit::ratio, 9.96f, "10.0:1" },
        { Unit::ratio, 10.0f, "10:1" },
        { Unit::ratio, 12.5f, "12.5:1" },
        { Unit::ratio, 4.0f, "4.0:1" },
        { Unit::ratio, 20.0f, "20:1" },
        // Dragged values above ten: three significant digits, whatever the
        // value's own binary digits, so every readout shows them whole.
        { Unit::db, -16.9625f, "-17 dB" },
        { Unit::db, 14.1f, "+14.1 dB" },
        { Unit::db, 10.008f, "+10 dB" },
        { Unit::db, -47.976f, "-48 dB" },
        { Unit::db, -59.97f, "-60 dB" },
        { Unit::db, 9.996f, "+10 dB" },
        { Unit::db, -17.56f, "-17.6 dB" },
        { Unit::ratio, 12.92f, "12.9:1" },
        { Unit::ratio, 10.0108f, "10:1" },
        { Unit::ratio, 19.96f, "20:1" },
        { Unit::plain, 0.5f, "0.50" },
        { Unit::plain, -1.0f, "-1.00" },
        { Unit (42), 0.5f, "0.50" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (valueToText (c.value, c.unit), c.text) << c.value;
}

// Trailing zeros are dropped after rounding: 9.996 at three digits rounds to 10.0 and prints as
// 10. Leading zeros do not count as digits, so 0.01234 keeps 0.0123.
TEST (Units, SignificantDigits)
{
    using vornparams::formatSignificant;
    const struct
    {
        double value;
        int digits;
        const char* text;
    } cases[] = {
        { -16.9625, 3, "-17" },
        { 12.5, 3, "12.5" },
        { 9.95, 3, "9.95" },
        { 9.996, 3, "10" },
        { 0.01234, 3, "0.0123" },
        { 1234.6, 3, "1235" }, // no exponent: the whole number keeps its digits
        { 100.0, 3, "100" },
        { 0.0, 3, "0" },
        { -0.5, 2, "-0.5" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatSignificant (c.value, c.digits), c.text) << c.value;
}

// Parsing is lenient and ignores case. A k multiplies hertz by 1000 and an m divides seconds by
// 1000. For pan a side letter overrides the sign, so -50% R is 0.5, and L wins when both letters
// appear. Ratios lose their sign, and what follows the colon is not read. There is no exponent
// notation: in 1e3 the letter is skipped and the digits join to 13.
TEST (Units, TextToValue)
{
    const struct
    {
        Unit unit;
        const char* text;
        float value;
    } cases[] = {
        { Unit::hz, "1.5 kHz", 1500.0f },
        { Unit::hz, "1.5k", 1500.0f },
        { Unit::hz, "440 Hz", 440.0f },
        { Unit::hz, "1.5K", 1500.0f },
        { Unit::seconds, "250 ms", 0.25f },
        { Unit::seconds, "250 MS", 0.25f },
        { Unit::seconds, "1.5 s", 1.5f },
        { Unit::seconds, "1.5", 1.5f },
        { Unit::percent, "50 %", 0.5f },
        { Unit::percent, "50", 0.5f },
        { Unit::finePercent, "1.23 %", 0.0123f },
        { Unit::pan, "c", 0.0f },
        { Unit::pan, "  C ", 0.0f },
        { Unit::pan, "-50% R", 0.5f },
        { Unit::pan, "50% L", -0.5f },
        { Unit::pan, "L50", -0.5f },
        { Unit::pan, "-30", -0.3f },
        { Unit::pan, "50 LR", -0.5f },
        { Unit::ratio, "4:1", 4.0f },
        { Unit::ratio, "-3:1", 3.0f },
        { Unit::ratio, "12.5", 12.5f },
        { Unit::db, "+3.0 dB", 3.0f },
        { Unit::db, "-6", -6.0f },
        { Unit::cents, "-7.5 c", -7.5f },
        { Unit::plain, "1e3", 13.0f },
        { Unit::plain, ".5", 0.5f },
        { Unit::plain, "7.", 7.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (textToValue (c.text, c.unit), c.value) << c.text;

    // The units are listed by hand, so a new one is covered only once it is added here.
    for (Unit u : { Unit::plain, Unit::hz, Unit::seconds, Unit::percent, Unit::finePercent, Unit::cents, Unit::pan,
                    Unit::db, Unit::ratio })
    {
        EXPECT_EQ (textToValue ("no digits", u), 0.0f);
        EXPECT_EQ (textToValue ("", u), 0.0f);
        // A negative zero would pass too, as it compares equal to 0.
        EXPECT_EQ (textToValue ("-", u), 0.0f);
    }
}

TEST (Units, TextsDoNotFollowTheProcessLocale)
{
    // A host may switch the C library to a comma locale; texts must not change.
    const char* previous = std::setlocale (LC_NUMERIC, nullptr);
    // A later setlocale call may overwrite the string behind the returned pointer, so the name is
    // copied first.
    const std::string saved = previous != nullptr ? previous : "C";
    // A failed setlocale leaves the locale as it was, so skipping here needs no restore.
    if (std::setlocale (LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale (LC_NUMERIC, "fr_FR.UTF-8") == nullptr)
        GTEST_SKIP() << "no comma locale installed";
    EXPECT_EQ (valueToText (1.5f, Unit::seconds), "1.50 s");
    EXPECT_EQ (valueToText (12.5f, Unit::ratio), "12.5:1");
    // A parser that followed the comma locale would stop at the point and give 1000.
    EXPECT_FLOAT_EQ (textToValue ("1.5 kHz", Unit::hz), 1500.0f);
    // Later tests in this process would otherwise run with the comma locale. The checks above are
    // EXPECTs, so a mismatch still reaches this line.
    std::setlocale (LC_NUMERIC, saved.c_str());
}

// The curve has three exponential segments that meet at 0.1 (80 Hz) and 0.85 (5000 Hz). For
// example, 0.9 lies a third of the way through the last one: 5000 x 4^(1/3) = 7937 Hz.
TEST (Units, CutoffRangeSegments)
{
    using vornparams::cutoffFromNormalised;
    using vornparams::cutoffToNormalised;
    const struct
    {
        // The tolerance is in hertz and allows for expected values rounded to one decimal.
        float position, hz, tolerance;
    } points[] = {
        { 0.0f, 20.0f, 1e-3f },
        { 0.05f, 40.0f, 1e-3f },
        { 0.1f, 80.0f, 1e-3f },
        { 0.25f, 182.9f, 0.1f },
        { 0.5f, 725.9f, 0.1f },
        { 0.75f, 2880.8f, 0.2f },
        { 0.85f, 5000.0f, 0.05f },
        { 0.9f, 7937.0f, 1.0f },
        { 1.0f, 20000.0f, 0.1f },
    };
    for (const auto& pt : points)
    {
        EXPECT_NEAR (cutoffFromNormalised (pt.position), pt.hz, pt.tolerance) << pt.position;
        EXPECT_NEAR (cutoffToNormalised (cutoffFromNormalised (pt.position)), pt.position, 1e-5f);
    }
    // In the middle segment, 0.1 + 0.75 x ln (1000 / 80) / ln (5000 / 80) = 0.5581.
    EXPECT_NEAR (cutoffToNormalised (1000.0f), 0.5581f, 1e-4f);
    EXPECT_NEAR (cutoffToNormalised (440.0f), 0.4092f, 1e-4f);
    // Both directions clamp input beyond the range to its nearer end.
    EXPECT_EQ (cutoffToNormalised (10.0f), 0.0f);
    EXPECT_EQ (cutoffToNormalised (30000.0f), 1.0f);
    EXPECT_EQ (cutoffFromNormalised (-1.0f), 20.0f);
    EXPECT_NEAR (cutoffFromNormalised (2.0f), 20000.0f, 0.1f);
}
