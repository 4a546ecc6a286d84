// The drawn figures: their heights and captions, the curves they compute,
// and every figure rendered at the manual's narrowest and widest widths into
// VYR_TEST_OUTPUT_DIR/figures to be looked at.
#include <gtest/gtest.h>

#include "help/FigurePlot.h"
#include "help/ManualFigure.h"
#include "widgets/Fonts.h"
#include "widgets/VYRLookAndFeel.h"
#include "tests/support/ChartTestHelpers.h"

#include <cmath>

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

struct ManualFigureTest : ::testing::Test
{
    ManualFigureTest() { juce::LookAndFeel::setDefaultLookAndFeel (&lnf); }
    ~ManualFigureTest() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    static juce::Image paint (int figure, int width, int height)
    {
        juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        drawManualFigure (g, figure, { 0, 0, width, height });
        return image;
    }

    VYRLookAndFeel lnf;
};

bool isColour (const juce::Image& image, float x, float y, juce::uint32 argb, int tolerance = 30)
{
    return ChartTest::near (image.getPixelAt ((int) x, (int) y), juce::Colour (argb), tolerance);
}
} // namespace

TEST_F (ManualFigureTest, HeightsAndCaptions)
{
    struct Case { int figure, width, height; };
    const Case cases[] = {
        { 0, 300, 202 }, { 0, 520, 202 }, { 0, 1100, 230 }, { 0, 5000, 230 },
        { 1, 520, 212 }, { 1, 900, 250 },
        { 2, 520, 265 }, { 2, 799, 299 }, { 2, 800, 300 }, { 2, 1100, 300 },
        { 3, 0, 210 }, { 3, 520, 210 }, { 3, 2000, 210 },
        { 4, 520, 242 }, { 4, 1100, 280 },
        { 5, 520, 262 }, { 5, 1100, 300 },
        { 6, 520, 262 }, { 6, 700, 280 },
        { 7, 520, 242 }, { 7, 1100, 280 },
        { -1, 520, 200 }, { 8, 520, 200 },
    };
    for (auto& c : cases)
        EXPECT_EQ (manualFigureHeight (c.figure, c.width), c.height) << c.figure << " at " << c.width;

    EXPECT_EQ (manualFigureCaption (0), u ("그림 1. 측정 신호가 지나가는 경로 -- 이 고리 중 한 곳이라도 끊기면 측정이 되지 않습니다."));
    EXPECT_EQ (manualFigureCaption (4), u ("그림 5. 같은 차량의 보정 전/후 주파수 응답 예시 (주황 점선 = 목표 곡선)."));
    EXPECT_EQ (manualFigureCaption (7), u ("유닛별 확인용 근접 측정: 유닛 정면 30 cm, 축 위."));
    for (int f = 0; f < 7; ++f)
        EXPECT_TRUE (manualFigureCaption (f).startsWith (u ("그림 ") + juce::String (f + 1) + ".")) << f;
    EXPECT_TRUE (manualFigureCaption (-1).isEmpty());
    EXPECT_TRUE (manualFigureCaption (8).isEmpty());
}

TEST_F (ManualFigureTest, OutOfRangePaintsNothing)
{
    for (int figure : { -1, 8, 1000 })
    {
        const auto image = paint (figure, 300, 200);
        EXPECT_EQ (ChartTest::countPixels (image, [] (juce::Colour c) { return c.getAlpha() != 0; }), 0) << figure;
    }
}

TEST_F (ManualFigureTest, ComputedCurves)
{
    // Target: +4 dB up to 100 Hz, falling 4 dB per decade to -4 dB at 10 kHz.
    EXPECT_FLOAT_EQ (figureTargetDb (20.0f), 4.0f);
    EXPECT_FLOAT_EQ (figureTargetDb (100.0f), 4.0f);
    EXPECT_NEAR (figureTargetDb (1000.0f), 0.0f, 1e-5);
    EXPECT_NEAR (figureTargetDb (316.2278f), 2.0f, 1e-4);
    EXPECT_FLOAT_EQ (figureTargetDb (20000.0f), -4.0f);

    float worstAfter = 0.0f, dip220 = 0.0f, bump60 = 0.0f;
    for (int i = 0; i <= 120; ++i)
    {
        const double f = 20.0 * std::pow (1000.0, i / 120.0);
        const float t = figureTargetDb ((float) f);
        worstAfter = std::max (worstAfter, std::abs (figureResponseDb (i, true) - t));
        if (std::abs (std::log10 (f / 220.0)) < 0.02)
            dip220 = figureResponseDb (i, false) - t;
        if (std::abs (std::log10 (f / 60.0)) < 0.02)
            bump60 = figureResponseDb (i, false) - t;
    }
    EXPECT_LE (worstAfter, 1.2f + 1e-5f);
    EXPECT_LT (dip220, -6.5f);   // -9 dB dip with at most 1.8 dB of ripple
    EXPECT_GT (bump60, 4.5f);    // +7 dB bump

    // The plot axes: 20 Hz … 20 kHz over three decades, levels clamped.
    const FigurePlot p { { 10.0f, 20.0f, 300.0f, 90.0f }, 6.0f, -30.0f };
    EXPECT_FLOAT_EQ (p.xForFrequency (20.0f), 10.0f);
    EXPECT_FLOAT_EQ (p.xForFrequency (5.0f), 10.0f);
    EXPECT_NEAR (p.xForFrequency (632.456f), 160.0f, 1e-3);
    EXPECT_FLOAT_EQ (p.xForFrequency (20000.0f), 310.0f);
    EXPECT_FLOAT_EQ (p.yForDb (-6.0f), 50.0f);
    EXPECT_FLOAT_EQ (p.yForDb (40.0f), 20.0f);
    EXPECT_FLOAT_EQ (p.yForDb (-90.0f), 110.0f);
}

TEST_F (ManualFigureTest, EveryFigureRendersAtBothManualWidths)
{
    for (int figure = 0; figure < ManualFigures::count; ++figure)
        for (int width : { 520, 1100 })
        {
            const int height = manualFigureHeight (figure, width);
            // A margin above the figure shows the input-level target label that
            // reaches over the top edge.
            juce::Image image (juce::Image::ARGB, width + 20, height + 30, true, juce::SoftwareImageType());
            {
                juce::Graphics g (image);
                g.fillAll (juce::Colour (0xff07101a));
                drawManualFigure (g, figure, { 10, 20, width, height });
                g.setColour (juce::Colour (0xff6f8094));
                g.setFont (12.5f);
            }
            EXPECT_TRUE (ChartTest::writePng (image, "figures", "figure" + juce::String (figure) + "_" + juce::String (width) + ".png"));

            // The frame's background fills the figure's corners' inside.
            EXPECT_TRUE (isColour (image, 10 + width / 2, 22, 0xff09131d, 12) || figure == 3) << figure;

            // Everything stays inside the figure's area (only the input-level
            // target label reaches 10 px above it), and the drawing inside
            // the frame spans most of the figure.
            const auto area = juce::Rectangle<int> (10, 20, width, height);
            const auto ink = ChartTest::inkBounds (image, image.getBounds(), juce::Colour (0xff07101a), 8);
            EXPECT_TRUE (area.withTop (figure == 3 ? 10 : 20).contains (ink)) << figure << " at " << width << ": " << ink.toString();
            const auto drawing = ChartTest::inkBounds (image, area.reduced (8), juce::Colour (0xff09131d), 24);
            EXPECT_GT (drawing.getWidth(), width * 7 / 10) << figure << " at " << width << ": " << drawing.toString();
            EXPECT_GT (drawing.getHeight(), height / 2) << figure << " at " << width << ": " << drawing.toString();
        }

    // Figure 5 at 520: the amber crossover dot sits at 2.5 kHz, one third down the plot.
    {
        const auto image = paint (5, 520, 262);
        const float x = 20.0f + 480.0f * std::log10 (125.0f) / 3.0f;
        const float y = 20.0f + 152.0f / 3.0f;
        EXPECT_TRUE (isColour (image, x, y, 0xffffb547)) << image.getPixelAt ((int) x, (int) y).toDisplayString (true);
    }
    // Figure 3: the recommended zone is green between -30 and -10 dBFS, the
    // target line amber at -18 dBFS.
    {
        const auto image = paint (3, 520, 210);
        const float W = 480.0f;
        const auto green = juce::Colour (0xff09131d).overlaidWith (juce::Colour (0x4c3ddc97));
        EXPECT_TRUE (ChartTest::near (image.getPixelAt ((int) (20 + 0.55f * W), 24), green, 12));
        EXPECT_TRUE (isColour (image, 20 + 0.7f * W, 50, 0xffffb547));
    }
    // An arrow pointing left has its head at its left end.
    {
        juce::Image image (juce::Image::ARGB, 100, 40, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            drawFigureArrow (g, { 90.0f, 20.0f }, { 10.0f, 20.0f }, juce::Colour (0xffffffff), 1.6f);
        }
        EXPECT_GT (image.getPixelAt (15, 18).getAlpha(), 128);   // head, 2 px above the shaft
        EXPECT_EQ (image.getPixelAt (85, 18).getAlpha(), 0);     // no head at the tail
    }
}

TEST_F (ManualFigureTest, FigureTextsHaveGlyphs)
{
    const juce::Font font = figureFont (12.0f, 0);
    for (int f = 0; f < ManualFigures::count; ++f)
        for (auto c : manualFigureCaption (f))
            EXPECT_TRUE (Fonts::canDraw (font, c)) << "U+" << juce::String::toHexString ((int) c);
    for (auto c : u ("← → · ※ 차량 앞"))
        EXPECT_TRUE (Fonts::canDraw (font, c)) << "U+" << juce::String::toHexString ((int) c);
}
