/*
 * Pins the exact texts NumberText produces, by comparing them with literal tables and with what
 * juce::String writes for the same value. The tests share no state, and each loop carries on after
 * a mismatch, so one run shows every row that differs.
 */
#include <gtest/gtest.h>

#include "core/Utf8.h"
#include "widgets/NumberText.h"

#include <limits>

TEST (NumberText, GeneralWritesSixSignificantDigitsWithoutTrailingZeros)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // Six digits also set the switch to exponent form: 123456 has exponent 5 and stays plain,
    // 1234567 has exponent 6 and becomes 1.23457e+06, while 0.0001 is the smallest power of ten
    // still written out. Zero and NaN keep their sign.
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
        // 0.1f is really 0.100000001…, and those extra digits must not show.
        EXPECT_EQ (NumberText::general ((float) v), juce::String ((float) v));
    }
}

// The shared texts of verdicts, reports and pages. References: printf's own
// rounding for fixed; the distance from the exact decimal value of the delay
// (python3: Decimal (d) * 343 to the nearest millimetre, ROUND_HALF_UP).
TEST (NumberText, FixedWholeHertzAndDelayDistance)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    for (double v : { 7.78138, -20.0, 0.049, 2.345, -0.25, 1.0e6 / 3.0 })
        for (int d : { 1, 2 })
            EXPECT_EQ (NumberText::fixed (v, d), juce::String (v, d)) << v << " with " << d;
    EXPECT_EQ (NumberText::fixed (7.78138, 1), "7.8");
    EXPECT_EQ (NumberText::fixed (1234.6, 0), "1235");
    EXPECT_EQ (NumberText::fixed (nan, 1), "nan");

    // The exact half 0.5 goes up to 1, where printf's half-to-even rounding would give 0, so fixed
    // (hz, 0) is no substitute.
    const struct { double hz; const char* text; } hertz[] = {
        { 49.5524, "50 Hz" }, { 1234.5, "1235 Hz" }, { 0.5, "1 Hz" }, { 20000.0, "20000 Hz" }, { 31.49, "31 Hz" }, { nan, "nan Hz" },
    };
    for (const auto& c : hertz)
        EXPECT_EQ (NumberText::wholeHertz (c.hz), juce::String (c.text)) << c.hz;

    // Halves round away from zero: 1.5 ms is 514.5 mm, hence 51.5 cm, and -1.5 ms mirrors it.
    // Non-finite delays give a bare dash without a unit.
    const struct { double ms; const char* text; } distances[] = {
        { 0.0, "0.0 cm" },     { 1.0, "34.3 cm" },     { 1.5, "51.5 cm" },   { 11.5, "394.5 cm" },
        { (double) (3.55f - 2.4f), "39.4 cm" },        { 0.0015, "0.1 cm" }, { 0.001, "0.0 cm" },
        { -1.5, "-51.5 cm" },  { nan, "-" },           { inf, "-" },
    };
    for (const auto& c : distances)
        EXPECT_EQ (NumberText::delayDistance (c.ms), juce::String (c.text)) << c.ms;

    EXPECT_EQ (NumberText::worstPercentAt (5.7349, 49.5524), "5.73% @ 50 Hz");
    // NaN fails every ordered comparison, so a plain "<= 0" test would let it through. The
    // frequency is dropped from this text.
    for (double none : { 0.0, -1.0, nan })
        EXPECT_EQ (NumberText::worstPercentAt (none, 49.5), utf8 ("노이즈 이하")) << none;
}
