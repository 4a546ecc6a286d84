// Renders the THD, impedance and oscilloscope pages with realistic data into
// PNG files under VYR_TEST_OUTPUT_DIR/verify, to be looked at by eye.
#include <gtest/gtest.h>

#include "tests/support/ChartTestHelpers.h"

#include "core/AudioEngine.h"
#include "pages/verify/ImpedancePanel.h"
#include "pages/verify/OscilloscopePanel.h"
#include "pages/verify/THDPanel.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/UiTestSupport.h"
#include "widgets/Fonts.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
// The assertion sits in a void helper, so a failed write leaves this function and marks the test
// failed, while the test body carries on with its later checks.
void writePng (const juce::Image& image, const juce::String& name)
{
    ASSERT_TRUE (ChartTest::writePng (image, "verify", name));
}

// Checks character by character with EXPECT, so one run lists all the missing glyphs of a text. It
// also takes texts that the page isn't showing at that moment.
void expectGlyphs (const juce::Font& font, const juce::String& text)
{
    for (auto c : text)
        EXPECT_TRUE (Fonts::canDraw (font, c)) << "no glyph for U+" << juce::String::toHexString ((int) c);
}

// Each page is a local of its test body, so it is gone before the engine, the device and the look
// and feel it uses. The destructor drops the default pointer while lnf still exists; otherwise
// JUCE would keep a dangling one.
struct ToolPagesRender : ::testing::Test
{
    ToolPagesRender() { juce::LookAndFeel::setDefaultLookAndFeel (&lnf); }
    ~ToolPagesRender() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    // Lays the page out and draws it at scale 1, so one image pixel is one component unit and plot
    // rectangles can be used on the image directly.
    juce::Image render (juce::Component& c)
    {
        c.setBounds (0, 0, 1296, 682);
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    }

    VYRLookAndFeel lnf;
    AudioEngine engine;
    FakeAudioDevice device { 48000.0, 512 };
};

using UiTest::click;
} // namespace

TEST_F (ToolPagesRender, THDBarsAndReadout)
{
    THDPanel page (engine);
    writePng (render (page), "thd-empty.png");

    // A loop with a mild second and third harmonic: y = x + 0.05x² + 0.02x³,
    // after half a second of silence on the outputs (the background).
    page.audioDeviceAboutToStart (&device);
    std::vector<float> out1 (512), out2 (512), in (512, 0.0f);
    float* outs[] = { out1.data(), out2.data() };
    // 47 × 512 = 24064 samples, the first whole number of blocks past half a second (24000). The
    // input stays zero, whatever the outputs carry.
    for (int b = 0; b < 47; ++b)
    {
        const float* ins[] = { in.data() };
        page.audioDeviceIOCallbackWithContext (ins, 1, outs, 2, 512, {});
    }
    // Called by hand between the two loops, so that this analysis sees silence and the next one
    // the tone.
    page.timerCallback();
    for (int b = 0; b < 60; ++b)
    {
        // The callback runs before the input is refilled, so the page hears its output one block
        // late. The first of the 60 blocks is still silent; the other 59 give 30208 samples, again
        // more than half a second.
        const float* ins[] = { in.data() };
        page.audioDeviceIOCallbackWithContext (ins, 1, outs, 2, 512, {});
        for (size_t i = 0; i < 512; ++i)
            in[i] = out1[i] + 0.05f * out1[i] * out1[i] * 4.0f + 0.02f * out1[i] * out1[i] * out1[i] * 16.0f;
    }
    page.timerCallback();
    ASSERT_EQ (page.getBars().getProducts().size(), 9u);
    expectGlyphs (page.readoutLabel.getFont(), page.readoutLabel.getText());
    expectGlyphs (juce::Font (13.0f), juce::String (juce::String::fromUTF8 ("시작을 누르면 측정합니다: 고조파상호변조 성분")));
    expectGlyphs (juce::Font (13.0f), juce::String (juce::String::fromUTF8 ("측정 중입니다: 신호가 없습니다 — 출력 연결을 확인하세요")));
    expectGlyphs (page.readoutLabel.getFont(), juce::String (juce::String::fromUTF8 ("  |  잡음 이하 9개 제외")));
    expectGlyphs (juce::Font (7.5f), juce::String (juce::String::fromUTF8 ("잡음 이하")));
    writePng (render (page), "thd-bars.png");
}

TEST_F (ToolPagesRender, ImpedanceCurveWithPhase)
{
    ImpedancePanel page (engine);
    writePng (render (page), "impedance-empty.png");

    // A woofer (Re 6 Ω, resonance 55 Hz) with its voice-coil inductance.
    std::vector<float> f, z, ph;
    // Logarithmic steps of 0.2 %, about 3460 points over the three decades.
    for (double x = 20.0; x <= 20000.0; x *= 1.002)
    {
        const std::complex<double> jw (0.0, 2.0 * M_PI * x);
        const double w0 = 2.0 * M_PI * 55.0;
        // At 55 Hz the bracket cancels and the term is a real 30, so |Z| peaks near 36 Ω. At 20
        // kHz it has all but vanished and the coil's 75 Ω dominates.
        const auto motional = 30.0 / (1.0 + 3.0 * (jw / w0 + w0 / jw));
        const auto zz = 6.0 + jw * 0.0006 + motional;
        f.push_back ((float) x);
        z.push_back ((float) std::abs (zz));
        ph.push_back ((float) (std::arg (zz) * 180.0 / M_PI));
    }
    // The curve and its texts are set directly; no measurement runs.
    page.getDisplay().setData (f, z, ph);
    page.resultLabel.setText (ImpedancePanel::resultText ({ f, z, ph }), juce::dontSendNotification);
    page.statusLabel.setText (juce::String::fromUTF8 ("완료"), juce::dontSendNotification);
    EXPECT_TRUE (page.resultLabel.getText().startsWith ("Fs = 5"));
    const auto image = render (page);
    writePng (image, "impedance-curve.png");

    // |Z| across the plot, at its largest (the voice coil at 20 kHz) 1/1.1 of
    // the view's height up, with the resonance's peak where the data has it;
    // the phase (thin and translucent) across as well.
    auto& display = page.getDisplay();
    const auto plot = ChartTest::areaIn (page, display, display.getPlotArea());
    const auto magnitude = juce::Colour (0xff4fd1ff);
    EXPECT_TRUE (ChartTest::curveAcross (image, magnitude, plot, 0.95f));
    // The phase colour has alpha 0xb2, about 70 %, so the search is for its blend with the dark
    // ground.
    EXPECT_TRUE (ChartTest::curveAcross (image, juce::Colour (0xff09131d).overlaidWith (juce::Colour (0xb2ffd60a)), plot, 0.95f, 40));
    const float zMax = *std::max_element (z.begin(), z.end()) * 1.1f;
    // Three decades fill the width: 200 Hz lies log10(10) / 3, a third of the way across.
    auto xOf = [&] (float hz) { return (float) plot.getX() + (float) plot.getWidth() * std::log10 (hz / 20.0f) / 3.0f; };
    auto yOf = [&] (float ohm) { return (float) plot.getBottom() - (float) plot.getHeight() * ohm / zMax; };
    EXPECT_NEAR ((float) ChartTest::boundsOf (image, magnitude, plot, 12).getY(), yOf (zMax / 1.1f), 3.0f);
    size_t resonance = 0;
    // Stops at 200 Hz because the coil's rise towards 20 kHz would otherwise win. There is no
    // index check: the loop relies on the data reaching beyond 200 Hz.
    for (size_t i = 0; f[i] < 200.0f; ++i)
        resonance = z[i] > z[resonance] ? i : resonance;
    const auto low = plot.withRight ((int) xOf (200.0f));
    const auto peak = ChartTest::boundsOf (image, magnitude, low, 12);
    // The box around the whole low section gives the peak's height but not its place. Cutting the
    // search to the two rows from the peak's top down leaves just the crown, whose centre is the
    // resonance.
    const auto peakTop = ChartTest::boundsOf (image, magnitude, low.withHeight (peak.getY() - plot.getY() + 2), 12);
    EXPECT_NEAR ((float) peakTop.getCentreX(), xOf (f[resonance]), 4.0f);
    EXPECT_NEAR ((float) peak.getY(), yOf (z[resonance]), 3.0f);

    // A run that gave no curve: the same curve, dimmed under its caption.
    display.setEarlier (true);
    expectGlyphs (juce::Font (13.0f, juce::Font::bold), ImpedanceDisplay::earlierCaption());
    const auto earlier = render (page);
    writePng (earlier, "impedance-earlier.png");
    EXPECT_FALSE (ChartTest::curveAcross (earlier, magnitude, plot, 0.5f));
    EXPECT_TRUE (ChartTest::curveAcross (earlier, juce::Colour (0xff09131d).overlaidWith (magnitude.withMultipliedAlpha (0.4f)), plot, 0.95f, 40));
}

TEST_F (ToolPagesRender, ScopeWithPersistenceSnapshotsCursorsAndMath)
{
    OscilloscopePanel page (engine);
    page.setBounds (0, 0, 1296, 682);
    page.audioDeviceAboutToStart (&device);
    click (page.startButton);
    click (page.mathButton);
    click (page.persistenceButton);
    click (page.cursorButton);
    page.timeBox.setSelectedId (3, juce::sendNotificationSync);
    page.triggerSlider.setValue (0.1, juce::sendNotificationSync);

    std::vector<float> a (512), b (512), out1 (512), out2 (512);
    float* outs[] = { out1.data(), out2.data() };
    int pos = 0;
    for (int tick = 0; tick < 6; ++tick)
    {
        // pos runs on across blocks and ticks, so both sines stay continuous in phase.
        for (int k = 0; k < 10; ++k, pos += 512)
        {
            for (int i = 0; i < 512; ++i)
            {
                const double t = (pos + i) / 48000.0;
                // The offset grows by 0.01 a tick, so successive traces don't coincide. The signal
                // still swings from about -0.8 to 0.85 and crosses the trigger level of 0.1 in
                // each period.
                a[(size_t) i] = (float) (0.8 * std::sin (2.0 * M_PI * 1000.0 * t) + 0.01 * tick);
                b[(size_t) i] = (float) (0.4 * std::sin (2.0 * M_PI * 2000.0 * t + 0.5));
            }
            const float* ins[] = { a.data(), b.data() };
            page.audioDeviceIOCallbackWithContext (ins, 2, outs, 2, 512, {});
        }
        page.timerCallback();
        if (tick == 1 || tick == 3)
            page.takeSnapshot();
    }
    ASSERT_EQ (page.getSnapshots().size(), 2u);
    // Four entries after six ticks: a change in how many past frames are kept shows up here.
    ASSERT_EQ (page.getDisplay().history1.size(), 4u);
    writePng (render (page), "scope.png");
}
