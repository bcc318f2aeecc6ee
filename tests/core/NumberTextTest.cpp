#include "params/NumberText.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

using vornparams::NumberText;

TEST (NumberText, ReadsNumbersAndRefusesWhatIsNotFinite)
{
    using Kind = NumberText::Kind;
    const struct
    {
        const char* text;
        Kind kind;
        double value;
    } cases[] = {
        { "0.5", Kind::number, 0.5 },
        { "  -12.25", Kind::number, -12.25 },
        { "+3", Kind::number, 3.0 },
        { "1e3", Kind::number, 1000.0 },
        { "2.5E-2", Kind::number, 0.025 },
        { "12 Hz", Kind::number, 12.0 },
        { "7.", Kind::number, 7.0 },
        { ".5", Kind::number, 0.5 },
        { "3e", Kind::number, 3.0 },     // an exponent without digits is not one
        { "1e-400", Kind::number, 0.0 }, // below any float: as good as zero
        { "1e-42", Kind::number, 0.0 },  // a float denormal: no parameter holds one
        { "nan", Kind::notFinite, 0.0 },
        { "NaN", Kind::notFinite, 0.0 },
        { "-nan(0x7)", Kind::notFinite, 0.0 },
        { "inf", Kind::notFinite, 0.0 },
        { "-Infinity", Kind::notFinite, 0.0 },
        { "1e999", Kind::notFinite, 0.0 },
        { "1e39", Kind::notFinite, 0.0 }, // finite as a double, infinite as a float
        { "", Kind::none, 0.0 },
        { "   ", Kind::none, 0.0 },
        { "abc", Kind::none, 0.0 },
        { "-", Kind::none, 0.0 },
        { ".", Kind::none, 0.0 },
        { "0x10", Kind::number, 0.0 }, // decimal only: "0", then garbage
    };
    for (const auto& c : cases)
    {
        const auto n = vornparams::readNumberText (c.text);
        EXPECT_EQ (n.kind, c.kind) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ (n.value, c.value) << '"' << c.text << '"';
    }

    const double largest = (double) FLT_MAX;
    EXPECT_EQ (vornparams::readNumberText ("3.4028234e38").kind, NumberText::Kind::number);
    EXPECT_LE (std::abs (vornparams::readNumberText ("3.4028234e38").value), largest);
}

TEST (NumberText, FloatHelpersTreatNonFiniteAsAbsent)
{
    EXPECT_EQ (vornparams::finiteFloat ("0.25"), 0.25f);
    EXPECT_FALSE (vornparams::finiteFloat ("nan").has_value());
    EXPECT_FALSE (vornparams::finiteFloat ("inf").has_value());
    EXPECT_FALSE (vornparams::finiteFloat ("garbage").has_value());

    // The state chunk's rule: text that is no number is 0, only non-finite is absent.
    EXPECT_EQ (vornparams::finiteFloatOrZero ("garbage"), 0.0f);
    EXPECT_EQ (vornparams::finiteFloatOrZero ("-2"), -2.0f);
    EXPECT_FALSE (vornparams::finiteFloatOrZero ("nan").has_value());
    EXPECT_FALSE (vornparams::finiteFloatOrZero ("-inf").has_value());
}
