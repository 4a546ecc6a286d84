#include <gtest/gtest.h>

#include "widgets/NumberText.h"

#include <limits>

TEST (NumberText, GeneralWritesSixSignificantDigitsWithoutTrailingZeros)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    const struct
    {
        double value;
        const char* text;
    } cases[] = {
        { 0.0, "0" },           { -0.0, "-0" },           { 1.0, "1" },
        { 0.25, "0.25" },       { 31.5, "31.5" },         { 343.2, "343.2" },
        { 2000.0, "2000" },     { -12.5, "-12.5" },       { 2.0 / 3.0, "0.666667" },
        { 123456.0, "123456" }, { 1234567.0, "1.23457e+06" }, { 1.0e20, "1e+20" },
        { 0.0001, "0.0001" },   { 0.00001234567, "1.23457e-05" }, { -1.0e-300, "-1e-300" },
        { inf, "inf" },         { -inf, "-inf" },         { nan, "nan" },
        { -nan, "-nan" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (NumberText::general (c.value), juce::String (c.text)) << c.text;
}

// Some callers used the framework's plain number text before; both must agree.
TEST (NumberText, GeneralMatchesTheFrameworksDefaultNumberText)
{
    for (double v : { 0.1, 5.0, 12.75, 16.5, 20.0, 1.0e-7, 9.99999e5, 1.0e6, -42.0, 34320.0 })
    {
        EXPECT_EQ (NumberText::general (v), juce::String (v));
        EXPECT_EQ (NumberText::general ((float) v), juce::String ((float) v));
    }
}
