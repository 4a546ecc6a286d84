#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "core/DropoutCheck.h"
#include "pages/verify/ImpedancePanel.h"
#include "tests/support/ChartTestHelpers.h"
#include "tests/support/FakeAudioDevice.h"
#include "widgets/Fonts.h"

#include <cmath>
#include <complex>

namespace
{
// A driver's impedance: Re plus a parallel resonance at fs with quality q.
std::vector<float> driver (const std::vector<float>& f, double re, double peak, double fs, double q)
{
    std::vector<float> z;
    for (auto x : f)
        z.push_back ((float) (re + peak / (1.0 + q * q * std::pow (x / fs - fs / x, 2.0))));
    return z;
}

/** The page's timer looks once the margin after a run's last block has
    passed (DropoutCheck::settleMs: 50 ms at 512 samples). */
void lookWhenSettled (ImpedancePanel& page)
{
    juce::Thread::sleep (60);
    page.timerCallback();
}

std::vector<float> binGrid (double binWidth, double lo, double hi)
{
    std::vector<float> f;
    for (int j = 1; j * binWidth <= hi; ++j)
        if (j * binWidth >= lo)
            f.push_back ((float) (j * binWidth));
    return f;
}
} // namespace

TEST (Impedance, EqualInputsGiveTheResistorAtEveryPoint)
{
    // A full run at 48 kHz: sweep plus 0.3 s on both inputs.
    std::vector<float> a (110400);
    juce::Random r (7);
    for (auto& v : a)
        v = r.nextFloat() - 0.5f;
    const auto curve = ImpedancePanel::computeCurve (a, a, 48000.0, 10.0f);
    ASSERT_EQ (curve.freqs.size(), 109117u);
    EXPECT_GE (curve.freqs.front(), 20.0f);
    EXPECT_LE (curve.freqs.back(), 20000.0f);
    for (size_t i = 0; i < curve.freqs.size(); i += 997)
    {
        EXPECT_NEAR (curve.magnitudes[i], 10.0f, 1e-3f);
        EXPECT_NEAR (curve.phases[i], 0.0f, 1e-3f);
    }

    EXPECT_TRUE (ImpedancePanel::computeCurve ({}, a, 48000.0, 10.0f).freqs.empty());
    EXPECT_EQ (ImpedancePanel::resultText ({}), juce::String (juce::String::fromUTF8 ("Fs: 측정 범위 안에 공진 없음  |  Z_min = - Ohm")));
}

TEST (Impedance, ResonanceSearch)
{
    const auto f = binGrid (48000.0 / 262144.0, 20.0, 20000.0);

    // A woofer resonating at 50 Hz: far below what a window of a hundredth
    // of the points could see.
    auto z = driver (f, 6.0, 30.0, 50.0, 3.0);
    int k = ImpedancePanel::findResonance (f, z);
    ASSERT_GE (k, 0);
    EXPECT_NEAR (f[(size_t) k], 50.0, 0.2);

    // Bass reflex: two humps, the higher one wins.
    auto twin = driver (f, 6.0, 20.0, 35.0, 4.0);
    const auto second = driver (f, 0.0, 30.0, 90.0, 4.0);
    for (size_t i = 0; i < twin.size(); ++i)
        twin[i] += second[i];
    k = ImpedancePanel::findResonance (f, twin);
    ASSERT_GE (k, 0);
    EXPECT_NEAR (f[(size_t) k], 90.0, 1.0);

    // A hump under 1.15 × the smallest value is no resonance.
    z = driver (f, 6.0, 0.8, 200.0, 2.0);
    EXPECT_EQ (ImpedancePanel::findResonance (f, z), -1);

    // Fewer than 16 points, a zero or a NaN: none.
    EXPECT_EQ (ImpedancePanel::findResonance (std::vector<float> (f.begin(), f.begin() + 15), std::vector<float> (z.begin(), z.begin() + 15)), -1);
    auto zero = driver (f, 6.0, 30.0, 50.0, 3.0);
    zero[100] = 0.0f;
    EXPECT_EQ (ImpedancePanel::findResonance (f, zero), -1);

    ImpedancePanel::Curve curve { f, driver (f, 6.0, 30.0, 50.0, 3.0), std::vector<float> (f.size(), 0.0f) };
    EXPECT_TRUE (ImpedancePanel::resultText (curve).startsWith ("Fs = 50."));
    EXPECT_TRUE (ImpedancePanel::resultText (curve).endsWith ("  |  Z_min = 6.0 Ohm"));
}

TEST (Impedance, ResonanceOfAFreeAirSubwooferNearTheLowEdge)
{
    // The closed form of a driver near resonance: Re in series with a
    // parallel resonance, Z = Re + Res / (1 + jQ (f/fs − fs/f)), |Z| = 40 Ω
    // at fs. Many free-air subwoofers resonate at 20–25 Hz, where the
    // ±1/3-octave window about the peak runs below the first point (20 Hz).
    const auto f = binGrid (48000.0 / 262144.0, 20.0, 20000.0);
    for (double fs : { 22.0, 24.0, 25.0, 26.0, 30.0 })
    {
        std::vector<float> z;
        for (auto x : f)
            z.push_back ((float) std::abs (6.0 + 34.0 / std::complex<double> (1.0, 3.0 * (x / fs - fs / x))));
        const int k = ImpedancePanel::findResonance (f, z);
        ASSERT_GE (k, 0) << fs;
        EXPECT_LT (std::abs (std::log2 (f[(size_t) k] / fs)), 1.0 / 6.0) << fs << " Hz found at " << f[(size_t) k];
    }

    // A curve that only falls from the first point (a resonance below the
    // data) has no peak at the edge.
    const auto below = driver (f, 6.0, 34.0, 12.0, 3.0);
    EXPECT_EQ (ImpedancePanel::findResonance (f, below), -1);
}

TEST (Impedance, DisplayViewLimitsAndGrid)
{
    ImpedanceDisplay d;
    d.setBounds (0, 0, 800, 400);
    EXPECT_FLOAT_EQ (d.gridStep(), 4.0f);
    d.zMax = 100.0f;
    EXPECT_FLOAT_EQ (d.gridStep(), 12.5f);

    // The impedance labels the chart draws, each right-aligned in its box
    // left of the plot at its level, compared with the expected text drawn
    // there alone (the frequency labels start at 50 Hz, clear of the column).
    const auto background = juce::Colour (0xff09131d), muted = juce::Colour (0xff6f8094);
    const auto font = juce::Font (juce::Font::getDefaultMonospacedFontName(), 8.5f, juce::Font::plain);
    const struct { float zMax; std::vector<const char*> labels; } views[] = {
        { 32.0f, { "0Ω", "4Ω", "8Ω", "12Ω", "16Ω", "20Ω", "24Ω", "28Ω", "32Ω" } },
        { 100.0f, { "0Ω", "12.5Ω", "25Ω", "37.5Ω", "50Ω", "62.5Ω", "75Ω", "87.5Ω", "100Ω" } },
        { 3.0f, { "0.0Ω", "0.5Ω", "1.0Ω", "1.5Ω", "2.0Ω", "2.5Ω", "3.0Ω" } },
    };
    d.setData ({ 20.0f, 20000.0f }, { 5.0f, 5.0f }, {});
    for (const auto& view : views)
    {
        d.fMin = 30.0f;
        d.zMin = 0.0f;
        d.zMax = view.zMax;
        const auto image = ChartTest::render (d);
        const auto plot = d.getPlotArea();
        const float step = view.zMax / (float) (view.labels.size() - 1);
        for (size_t i = 0; i < view.labels.size(); ++i)
        {
            const float y = (float) plot.getBottom() - (float) plot.getHeight() * step * (float) i / view.zMax;
            const auto box = juce::Rectangle<int> (0, (int) y - 7, 48, 14);
            juce::Image expected (juce::Image::ARGB, 48, 14, true, juce::SoftwareImageType());
            {
                juce::Graphics g (expected);
                g.fillAll (background);
                g.setColour (muted);
                g.setFont (font);
                g.drawText (juce::String::fromUTF8 (view.labels[i]), expected.getBounds(), juce::Justification::centredRight);
            }
            const auto drawn = ChartTest::inkBounds (image, box, background, 20);
            const auto wanted = ChartTest::inkBounds (expected, expected.getBounds(), background, 20);
            ASSERT_EQ (drawn.getWidth(), wanted.getWidth()) << view.labels[i] << " at zMax " << view.zMax;
            ASSERT_EQ (drawn.getHeight(), wanted.getHeight()) << view.labels[i];
            int differ = 0;
            for (int yy = 0; yy < wanted.getHeight(); ++yy)
                for (int xx = 0; xx < wanted.getWidth(); ++xx)
                    differ += ChartTest::near (image.getPixelAt (drawn.getX() + xx, drawn.getY() + yy),
                                               expected.getPixelAt (wanted.getX() + xx, wanted.getY() + yy), 24) ? 0 : 1;
            EXPECT_EQ (differ, 0) << view.labels[i] << " at zMax " << view.zMax;
        }
        // Nothing more above the top label.
        EXPECT_TRUE (ChartTest::inkBounds (image, { 0, 0, 48, (int) plot.getY() - 8 }, background, 20).isEmpty());
    }

    d.setData ({ 20.0f, 20000.0f }, { 5.0f, 50.0f }, {});
    EXPECT_FLOAT_EQ (d.zMax, 55.0f);
    for (int i = 0; i < 40; ++i)
    {
        d.zoomX (0.8f);
        d.zoomY (0.8f);
    }
    EXPECT_GE (d.fMax, 1.05f * d.fMin * 0.9999f);
    EXPECT_GE (d.zMax, d.zMin + 1.0f - 1e-4f);
    for (int i = 0; i < 80; ++i)
    {
        d.zoomX (1.25f);
        d.zoomY (1.25f);
    }
    EXPECT_GE (d.fMin, 10.0f);
    EXPECT_LE (d.fMax, 24000.0f);
    EXPECT_LE (d.zMax, 4000.0f);
    EXPECT_GE (d.zMin, 0.0f);
}

TEST (ImpedancePage, FailuresAndACompleteRunWithSyntheticBlocks)
{
    AudioEngine engine;
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
    ImpedancePanel page (engine);

    // Leaving before anything was measured says nothing.
    page.stopActivity();
    EXPECT_TRUE (page.statusLabel.getText().isEmpty()) << page.statusLabel.getText();
    EXPECT_TRUE (page.resultLabel.getText().isEmpty());

    // One input only.
    FakeAudioDevice device (48000.0, 512);
    page.startMeasurement();
    page.audioDeviceAboutToStart (&device);
    EXPECT_EQ (page.getSweepLength(), 96000u);
    EXPECT_EQ (page.getRecordTarget(), 110400);
    std::vector<float> out1 (512), out2 (512), in (512, 0.0f);
    float* outs[] = { out1.data(), out2.data() };
    {
        const float* ins[] = { in.data() };
        page.audioDeviceIOCallbackWithContext (ins, 1, outs, 2, 512, {});
    }
    page.finishMeasurement();
    EXPECT_EQ (page.statusLabel.getText(), juce::String (juce::String::fromUTF8 ("입력 2채널 필요: CH1 = 스피커, CH2 = R_ref 양단")));
    EXPECT_EQ (page.resultLabel.getText(), juce::String (juce::String::fromUTF8 ("기준 채널이 없어 임피던스를 계산할 수 없습니다")));

    // Both inputs carry the sweep (input 1 at twice the level): 20 Ω flat.
    page.startMeasurement();
    float peak = 0.0f;
    for (int b = 0; b < 240; ++b)
    {
        std::vector<float> a (512), c (512);
        for (int i = 0; i < 512; ++i)
        {
            a[(size_t) i] = 2.0f * out1[(size_t) i];
            c[(size_t) i] = out1[(size_t) i];
        }
        const float* ins[] = { a.data(), c.data() };
        page.audioDeviceIOCallbackWithContext (ins, 2, outs, 2, 512, {});
        for (auto v : out1)
            peak = std::max (peak, std::abs (v));
    }
    EXPECT_NEAR (peak, 0.5f, 1e-3f);
    EXPECT_EQ (out1, out2);
    lookWhenSettled (page);
    EXPECT_FALSE (page.isMeasuring());
    EXPECT_EQ (page.statusLabel.getText(), juce::String (juce::String::fromUTF8 ("완료")));
    const auto& mags = page.getDisplay().getMagnitudes();
    ASSERT_FALSE (mags.empty());
    for (size_t i = 0; i < mags.size(); i += 1001)
        EXPECT_NEAR (mags[i], 20.0f, 0.01f);
    EXPECT_TRUE (page.measureButton.isEnabled());
    EXPECT_FALSE (page.stopButton.isEnabled());
}

TEST (ImpedancePage, AStoppedRunShowsNoFigures)
{
    AudioEngine engine;
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
    ImpedancePanel page (engine);
    std::vector<float> out1 (512), out2 (512);
    float* outs[] = { out1.data(), out2.data() };
    // Input 1 at twice the sweep, input 2 the sweep: 20 Ω once complete.
    auto play = [&] (int blocks) {
        for (int b = 0; b < blocks; ++b)
        {
            std::vector<float> a (512), c (512);
            for (int i = 0; i < 512; ++i)
            {
                a[(size_t) i] = 2.0f * out1[(size_t) i];
                c[(size_t) i] = out1[(size_t) i];
            }
            const float* ins[] = { a.data(), c.data() };
            page.audioDeviceIOCallbackWithContext (ins, 2, outs, 2, 512, {});
        }
    };

    // A complete run, then one stopped after 1.5 s ("중지") and one left
    // after 0.25 s: neither computes from its cut recording (they used to
    // read "완료" with Z_min = 0.0 or a resonance at 12 kHz).
    page.startMeasurement();
    play (240);
    lookWhenSettled (page);
    ASSERT_EQ (page.statusLabel.getText(), juce::String (juce::String::fromUTF8 ("완료")));
    ASSERT_FALSE (page.getDisplay().getMagnitudes().empty());
    const auto done = page.resultLabel.getText();

    // Leaving after a finished run keeps what it showed.
    page.stopActivity();
    EXPECT_EQ (page.statusLabel.getText(), juce::String (juce::String::fromUTF8 ("완료")));
    EXPECT_EQ (page.resultLabel.getText(), done);

    struct Case { int blocks; bool byLeaving; };
    for (const auto c : { Case { 141, false }, Case { 24, true } })
    {
        SCOPED_TRACE (c.blocks);
        page.startMeasurement();
        play (c.blocks);
        if (c.byLeaving)
            page.stopActivity();
        else
            page.stopButton.onClick();
        EXPECT_FALSE (page.isMeasuring());
        EXPECT_EQ (page.statusLabel.getText(), juce::String (juce::String::fromUTF8 ("중지됨")));
        EXPECT_TRUE (page.resultLabel.getText().isEmpty()) << page.resultLabel.getText();
        EXPECT_TRUE (page.getDisplay().getMagnitudes().empty());
        EXPECT_TRUE (page.measureButton.isEnabled());
        EXPECT_FALSE (page.stopButton.isEnabled());
    }
}

TEST (ImpedancePage, ARunDuringWhichTheDeviceLostABlockShowsNoNewFigures)
{
    AudioEngine engine;
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
    auto* device = dynamic_cast<FakeAudioDevice*> (engine.deviceManager.getCurrentAudioDevice());
    ASSERT_NE (device, nullptr);
    ImpedancePanel page (engine);
    std::vector<float> out1 (512), out2 (512);
    float* outs[] = { out1.data(), out2.data() };
    // Input 1 at `ratio` times the sweep, input 2 the sweep: 10·ratio Ω.
    // `blocks` blocks, of which the device loses block dropAt (and counts it
    // `countAfter` blocks later), then the timer looks at once; after that
    // the device runs on in real time, the timer looking after each block.
    auto run = [&] (float ratio, int blocks, int dropAt, int countAfter) {
        page.startMeasurement();
        auto deliver = [&] (int b) {
            std::vector<float> a (512), c (512);
            for (int i = 0; i < 512; ++i)
            {
                a[(size_t) i] = ratio * out1[(size_t) i];
                c[(size_t) i] = out1[(size_t) i];
            }
            const float* ins[] = { a.data(), c.data() };
            BlockRun { device, dropAt, countAfter }.deliver (page, b, ins, 2, outs, 2, 512);
        };
        for (int b = 0; b < blocks; ++b)
            deliver (b);
        page.timerCallback();
        for (int b = blocks; b < blocks + 100 && page.isMeasuring(); ++b)
        {
            juce::Thread::sleep (10);
            deliver (b);
            page.timerCallback();
        }
    };

    run (2.0f, 240, -1, 0);
    ASSERT_EQ (page.statusLabel.getText(), juce::String (juce::String::fromUTF8 ("완료")));
    const auto done = page.resultLabel.getText();

    // The next run loses a block: it says so and the 20 Ω curve stays. The
    // block before the last of a run (110400 samples: 216 blocks) lost, and
    // told only two blocks later, is a lost block too.
    struct Case { int blocks, dropAt, countAfter; };
    for (const auto c : { Case { 240, 100, 0 }, Case { 217, 215, 2 } })
    {
        SCOPED_TRACE (c.dropAt);
        run (3.0f, c.blocks, c.dropAt, c.countAfter);
        EXPECT_FALSE (page.isMeasuring());
        EXPECT_EQ (page.statusLabel.getText(), DropoutCheck::droppedText());
        EXPECT_EQ (page.resultLabel.getText(), ImpedancePanel::earlierResultText (done));
        EXPECT_TRUE (page.getDisplay().showsEarlier());
        const auto& mags = page.getDisplay().getMagnitudes();
        ASSERT_FALSE (mags.empty());
        EXPECT_NEAR (mags[mags.size() / 2], 20.0f, 0.01f);
    }
}

TEST (ImpedancePage, AnInputWithoutTheSweepGivesNoFigures)
{
    // A run with both inputs carrying the sweep gives 20 Ω; then one input
    // (or both) records silence, a noise floor or mains hum instead, as an
    // unconnected cable does: the page names the silent input and the 20 Ω
    // curve stays, marked as the earlier one (with a silent reference it read
    // Z_min = 201,483,141,120 Ω).
    AudioEngine engine;
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
    ImpedancePanel page (engine);
    std::vector<float> out1 (512), out2 (512);
    float* outs[] = { out1.data(), out2.data() };
    juce::Random random (5);
    long long sample = 0;
    enum Input { sweepTimes1, sweepTimes2, silence, noiseFloor, hum };
    auto signal = [&] (Input kind, float played) {
        switch (kind)
        {
            case sweepTimes1: return played;
            case sweepTimes2: return 2.0f * played;
            case silence: return 0.0f;
            case noiseFloor: return 1e-4f * (random.nextFloat() - 0.5f);
            case hum: return 0.003f * (float) std::sin (2.0 * M_PI * 50.0 * (double) sample / 48000.0);
        }
        return 0.0f;
    };
    auto run = [&] (Input one, Input two) {
        page.startMeasurement();
        for (int b = 0; b < 240; ++b)
        {
            std::vector<float> a (512), c (512);
            for (int i = 0; i < 512; ++i, ++sample)
            {
                a[(size_t) i] = signal (one, out1[(size_t) i]);
                c[(size_t) i] = signal (two, out1[(size_t) i]);
            }
            const float* ins[] = { a.data(), c.data() };
            page.audioDeviceIOCallbackWithContext (ins, 2, outs, 2, 512, {});
        }
        lookWhenSettled (page);
    };

    run (sweepTimes2, sweepTimes1);
    ASSERT_EQ (page.statusLabel.getText(), juce::String (juce::String::fromUTF8 ("완료")));
    const auto done = page.resultLabel.getText();

    const auto reference = juce::String::fromUTF8 ("기준 입력(CH2)에 신호가 없습니다 — R_ref 양단 연결을 확인하세요");
    const auto measurement = juce::String::fromUTF8 ("측정 입력(CH1)에 신호가 없습니다 — 스피커 양단 연결을 확인하세요");
    const auto neither = juce::String::fromUTF8 ("두 입력 모두 신호가 없습니다 — 출력과 입력 연결을 확인하세요");
    struct Case { Input one, two; juce::String status; };
    const Case cases[] { { sweepTimes2, silence, reference }, { sweepTimes2, noiseFloor, reference }, { sweepTimes2, hum, reference },
                         { noiseFloor, sweepTimes1, measurement }, { silence, hum, neither } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.status + " " + juce::String ((int) c.one) + "/" + juce::String ((int) c.two));
        run (c.one, c.two);
        EXPECT_FALSE (page.isMeasuring());
        EXPECT_EQ (page.statusLabel.getText(), c.status);
        EXPECT_EQ (page.resultLabel.getText(), ImpedancePanel::earlierResultText (done));
        EXPECT_TRUE (page.getDisplay().showsEarlier());
        const auto& mags = page.getDisplay().getMagnitudes();
        ASSERT_FALSE (mags.empty());
        EXPECT_NEAR (mags[mags.size() / 2], 20.0f, 0.01f);
    }

    // The next run that gives a curve shows it as the latest.
    run (sweepTimes2, sweepTimes1);
    EXPECT_EQ (page.statusLabel.getText(), juce::String (juce::String::fromUTF8 ("완료")));
    EXPECT_EQ (page.resultLabel.getText(), done);
    EXPECT_FALSE (page.getDisplay().showsEarlier());
}

TEST (Impedance, OhmSignIsDrawnAsOhms)
{
    // The axis reads "4Ω", not "4O" (which reads as 40), and the sign is a
    // glyph of the chart's face or its fallback, not a box.
    Fonts::installDefault();
    const auto font = juce::Font (juce::Font::getDefaultMonospacedFontName(), 8.5f, juce::Font::plain);
    EXPECT_EQ (ImpedanceDisplay::axisLabel (4.0f, 4.0f), juce::String::fromUTF8 ("4Ω"));
    EXPECT_EQ (ImpedanceDisplay::axisLabel (2.5f, 0.5f), juce::String::fromUTF8 ("2.5Ω"));
    ASSERT_EQ (ImpedanceDisplay::ohmSign().length(), 1);
    EXPECT_TRUE (Fonts::canDraw (font, ImpedanceDisplay::ohmSign()[0]));
    EXPECT_TRUE (Fonts::canDraw (juce::Font (15.0f), ImpedanceDisplay::ohmSign()[0]));
}
