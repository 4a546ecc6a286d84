#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "pages/verify/OscilloscopePanel.h"
#include "pages/verify/ScopeDisplay.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/UiTestSupport.h"

#include <cmath>

namespace
{
// A click as the user makes it, delivered at once (triggerClick posts it).
using UiTest::click;

struct Scope
{
    AudioEngine engine;
    const bool deviceOpen = FakeAudioDeviceType::openIn (engine.deviceManager);
    OscilloscopePanel page { engine };
    FakeAudioDevice device { 48000.0, 512 };

    Scope()
    {
        page.setBounds (0, 0, 1296, 682);
        page.audioDeviceAboutToStart (&device);
    }

    /** One block of n samples through the callback with the given inputs. */
    void block (const std::vector<float>* in1, const std::vector<float>* in2, int n, std::vector<float>* out = nullptr)
    {
        std::vector<float> o1 ((size_t) n), o2 ((size_t) n);
        float* outs[] = { o1.data(), o2.data() };
        const float* ins[] = { in1 != nullptr ? in1->data() : nullptr, in2 != nullptr ? in2->data() : nullptr };
        const int numInputs = in2 != nullptr ? 2 : (in1 != nullptr ? 1 : 0);
        page.audioDeviceIOCallbackWithContext (ins, numInputs, outs, 2, n, {});
        if (out != nullptr)
            *out = o1;
    }

    /** Generator output: n samples of waveform w. */
    std::vector<float> generate (int w, int n)
    {
        page.waveformBox.setSelectedId (w + 1, juce::sendNotificationSync);
        std::vector<float> out ((size_t) n);
        page.generateBlock (out.data(), n);
        return out;
    }
};

std::vector<float> sine (double f, int start, int n, double amplitude = 0.5)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) (amplitude * std::sin (2.0 * M_PI * f * (start + i) / 48000.0 + 0.3));
    return x;
}
} // namespace

TEST (ScopeGenerator, WaveformsSpanTheirRanges)
{
    Scope s;
    // At 50 Hz a period has 960 samples, so the extremes are met closely.
    s.page.frequency.store (50.0f);
    struct Case { int waveform; float lo, hi; };
    const Case cases[] = { { 0, -0.5f, 0.5f }, { 1, -0.5f, 0.5f }, { 2, -0.5f, 0.5f }, { 3, -0.5f, 0.5f }, { 4, -0.5f, 0.5f } };
    for (const auto& c : cases)
    {
        const auto x = s.generate (c.waveform, 48000);
        const auto [lo, hi] = std::minmax_element (x.begin(), x.end());
        EXPECT_NEAR (*lo, c.lo, 2e-3f) << c.waveform;
        EXPECT_NEAR (*hi, c.hi, 2e-3f) << c.waveform;
    }
    // The drawn waveforms: "산" within about ±0.38, "바다" up to about +0.62
    // in its burst, "화산" down to about −0.55 in its rumble; nothing clips.
    auto range = [&s] (int w) {
        const auto x = s.generate (w, 48000);
        const auto [lo, hi] = std::minmax_element (x.begin(), x.end());
        return std::make_pair (*lo, *hi);
    };
    const auto mountain = range (7), sea = range (8), volcano = range (9);
    EXPECT_LE (std::max (-mountain.first, mountain.second), 0.39f);
    EXPECT_NEAR (sea.second, 0.62f, 0.02f);
    EXPECT_NEAR (volcano.first, -0.55f, 0.02f);
    s.page.frequency.store (1000.0f);

    // Saw up falls across the period, saw down rises (1 kHz at 48 kHz: 48
    // samples per period).
    auto up = s.generate (3, 96);
    auto down = s.generate (4, 96);
    EXPECT_GT (up[10], up[20]);
    EXPECT_LT (down[10], down[20]);

    // Noise ignores frequency; any other index is silence.
    for (int w : { 5, 6 })
    {
        const auto x = s.generate (w, 48000);
        double sum = 0.0;
        for (auto v : x)
            sum += v * v;
        EXPECT_GT (sum / 48000.0, 1e-3) << w;
        EXPECT_LE (*std::max_element (x.begin(), x.end()), 0.5f * 1.0001f) << w;
    }
    s.page.waveform.store (12);
    std::vector<float> none (64, 1.0f);
    s.page.generateBlock (none.data(), 64);
    EXPECT_EQ (*std::max_element (none.begin(), none.end()), 0.0f);
}

TEST (ScopeGenerator, FrequencyLabelVibratoAndPhaseContinuity)
{
    Scope s;
    EXPECT_EQ (s.page.frequencyLabel.getText(), juce::String ("1000 Hz"));
    struct Case { double hz; const char* text; };
    for (const auto c : { Case { 999, "999Hz" }, Case { 1000, "1.0kHz" }, Case { 20000, "20.0kHz" }, Case { 12500, "12.5kHz" } })
    {
        s.page.frequencySlider.setValue (c.hz, juce::sendNotificationSync);
        EXPECT_EQ (s.page.frequencyLabel.getText(), juce::String (c.text));
    }
    EXPECT_NEAR (s.page.frequencySlider.proportionOfLengthToValue (0.5), 1000.0, 1.0);

    // Vibrato at 1 kHz: zero-crossing periods between 995 and 1005 Hz.
    s.page.frequencySlider.setValue (1000.0, juce::sendNotificationSync);
    click (s.page.vibratoButton);
    s.page.vibratoOn.store (true);
    const auto x = s.generate (0, 48000);
    double fmin = 1e9, fmax = 0.0, last = -1.0;
    for (int i = 1; i < (int) x.size(); ++i)
        if (x[(size_t) i - 1] < 0.0f && x[(size_t) i] >= 0.0f)
        {
            const double t = i - 1 + x[(size_t) i - 1] / (x[(size_t) i - 1] - x[(size_t) i]);
            if (last >= 0.0)
            {
                fmin = std::min (fmin, 48000.0 / (t - last));
                fmax = std::max (fmax, 48000.0 / (t - last));
            }
            last = t;
        }
    EXPECT_NEAR (fmin, 995.0, 1.0);
    EXPECT_NEAR (fmax, 1005.0, 1.0);

    // No phase jump when the frequency changes between two blocks.
    s.page.vibratoOn.store (false);
    auto a = s.generate (0, 100);
    s.page.frequency.store (3000.0f);
    auto b = s.generate (0, 2);
    EXPECT_LT (std::abs (b[0] - a[99]), 2.0 * M_PI * 1000.0 / 48000.0 * 0.5 + 1e-3);
}

TEST (ScopeCapture, TriggerWindowsAndModes)
{
    Scope s;
    s.page.timeBox.setSelectedId (3, juce::sendNotificationSync);   // 1 ms/div
    EXPECT_FLOAT_EQ (s.page.getTimePerDivision(), 1.0f);
    click (s.page.startButton);
    EXPECT_TRUE (s.page.isRunning());

    int pos = 0;
    auto feed = [&] (int blocks) {
        for (int b = 0; b < blocks; ++b, pos += 512)
        {
            const auto in = sine (1000.0, pos, 512);
            s.block (&in, nullptr, 512);
        }
    };

    feed (20);
    s.page.timerCallback();
    const auto first = s.page.getLastFrame1();
    ASSERT_EQ (first.size(), 480u);   // ten divisions of 1 ms
    EXPECT_LT (first[0], 0.05f);
    EXPECT_GE (first[0], 0.0f);
    EXPECT_GT (first[1], first[0]);
    EXPECT_TRUE (s.page.readoutLabel.getText().startsWith ("CH1: Vpp="));
    EXPECT_NEAR (s.page.readoutLabel.getText().fromFirstOccurrenceOf ("Vpp=", false, false).getFloatValue(), 1.0f, 0.01f);
    EXPECT_TRUE (s.page.readoutLabel.getText().endsWith ("  1.0ms/div"));
    feed (3);
    s.page.timerCallback();
    for (size_t i = 0; i < first.size(); i += 37)
        EXPECT_NEAR (s.page.getLastFrame1()[i], first[i], 1e-4f) << "the trace stands still";

    // Above the peak: AUTO shows the newest window; NORMAL keeps the last one.
    s.page.triggerSlider.setValue (0.9, juce::sendNotificationSync);
    EXPECT_EQ (s.page.triggerLabel.getText(), juce::String ("T:0.90"));
    EXPECT_FLOAT_EQ (s.page.getDisplay().triggerLevel, 0.9f);
    s.page.triggerModeBox.setSelectedId (2, juce::sendNotificationSync);
    const auto held = s.page.getLastFrame1();
    feed (1);
    s.page.timerCallback();
    EXPECT_EQ (s.page.getLastFrame1(), held);
    s.page.triggerModeBox.setSelectedId (1, juce::sendNotificationSync);
    s.page.timerCallback();
    const std::vector<float> newest (s.page.getLastFrame1());
    EXPECT_NE (newest, held);

    // SINGLE takes one window and freezes until chosen again.
    s.page.triggerSlider.setValue (0.0, juce::sendNotificationSync);
    s.page.triggerModeBox.setSelectedId (3, juce::sendNotificationSync);
    feed (1);
    s.page.timerCallback();
    const auto single = s.page.getLastFrame1();
    feed (1);
    s.page.timerCallback();
    EXPECT_EQ (s.page.getLastFrame1(), single);

    // The wheel over the display sets the page's trigger level.
    s.page.getDisplay().onTriggerLevel (0.25f);
    EXPECT_EQ (s.page.triggerLabel.getText(), juce::String ("T:0.25"));

    // Stop clears the traces and the generator; readout and snapshots stay.
    s.page.takeSnapshot();
    click (s.page.generatorButton);
    EXPECT_TRUE (s.page.isGeneratorOn());
    EXPECT_EQ (s.page.generatorButton.getButtonText(), juce::String (juce::String::fromUTF8 ("발생기: 켬")));
    const auto readout = s.page.readoutLabel.getText();
    click (s.page.startButton);
    EXPECT_FALSE (s.page.isRunning());
    EXPECT_FALSE (s.page.isGeneratorOn());
    EXPECT_FALSE (s.page.isCallbackRegistered());
    EXPECT_EQ (s.page.generatorButton.getButtonText(), juce::String (juce::String::fromUTF8 ("발생기: 끔")));
    EXPECT_TRUE (s.page.getDisplay().history1.empty());
    EXPECT_EQ (s.page.readoutLabel.getText(), readout);
    EXPECT_EQ (s.page.getSnapshots().size(), 1u);
}

TEST (ScopeCapture, WindowLengthsMathAndOneInput)
{
    Scope s;
    // 200 ms/div at 48 kHz: 96000 samples within the 192000 ring.
    s.page.timeBox.setSelectedId (10, juce::sendNotificationSync);
    click (s.page.fasterButton);   // stops at 200 ms/div
    EXPECT_FLOAT_EQ (s.page.getTimePerDivision(), 200.0f);
    click (s.page.startButton);
    for (int b = 0; b < 400; ++b)
    {
        const auto in = sine (50.0, b * 512, 512);
        s.block (&in, nullptr, 512);
    }
    s.page.timerCallback();
    EXPECT_EQ (s.page.getLastFrame1().size(), 96000u);

    // One input and the generator on: channel 2 shows the generated wave, and
    // frames of equal length form a math trace.
    Scope t;
    click (t.page.startButton);
    t.page.timeBox.setSelectedId (1, juce::sendNotificationSync);
    click (t.page.slowerButton);   // stops at 100 us/div
    EXPECT_FLOAT_EQ (t.page.getTimePerDivision(), 0.1f);
    click (t.page.mathButton);
    click (t.page.generatorButton);
    std::vector<float> out;
    for (int b = 0; b < 4; ++b)
    {
        const auto in = sine (1000.0, b * 512, 512);
        t.block (&in, nullptr, 512, &out);
    }
    t.page.timerCallback();
    EXPECT_EQ (t.page.getLastFrame2().size(), t.page.getLastFrame1().size());
    EXPECT_FALSE (t.page.getDisplay().mathHistory.empty());

    // A block longer than the generator block is made in pieces.
    std::vector<float> in (5000, 0.0f), longOut;
    t.block (&in, nullptr, 5000, &longOut);
    EXPECT_GT (*std::max_element (longOut.begin() + 4000, longOut.end()), 0.4f);

    // Unequal frames form no math frame.
    const auto before = t.page.getDisplay().mathHistory.size();
    t.page.getDisplay().pushFrames (std::vector<float> (10, 0.1f), std::vector<float> (9, 0.1f));
    EXPECT_EQ (t.page.getDisplay().mathHistory.size(), before);
}

TEST (ScopeDisplayLogic, ScalesHistoriesAndCursors)
{
    AudioEngine engine;
    OscilloscopePanel page (engine);
    page.setBounds (0, 0, 1296, 682);
    auto& d = page.getDisplay();

    page.stepScales (-1);
    EXPECT_EQ (page.ch1VoltsBox.getText(), juce::String ("0.20 V"));
    EXPECT_EQ (page.ch2VoltsBox.getText(), juce::String ("0.20 V"));
    EXPECT_FLOAT_EQ (d.mathVoltsPerDiv, 0.2f);
    page.ch1VoltsBox.setSelectedId (6, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (d.mathVoltsPerDiv, 0.2f) << "choosing in the list leaves the math scale";

    for (int i = 0; i < 6; ++i)
        d.pushFrames ({ 0.1f, 0.2f }, { 0.3f, 0.4f });
    EXPECT_EQ (d.history1.size(), 4u);
    d.setPersistence (false);
    EXPECT_TRUE (d.history1.empty());

    d.cursorsOn = true;
    const auto W = (float) d.getPlotArea().getWidth();
    juce::MouseEvent down (juce::Desktop::getInstance().getMainMouseSource(), { 40.0f + 0.5f * W, 50.0f }, {}, 1.0f, 0, 0, 0, 0, &d, &d,
                           juce::Time(), { 40.0f + 0.5f * W, 50.0f }, juce::Time(), 1, false);
    d.mouseDown (down);
    EXPECT_EQ (d.activeCursor, 1) << "a tie goes to B";

    // A tiny display has an empty plot and paints without trouble.
    d.setSize (60, 20);
    EXPECT_TRUE (d.getPlotArea().isEmpty());
    juce::Image img (juce::Image::ARGB, 60, 20, true);
    juce::Graphics g (img);
    d.paintEntireComponent (g, false);
}

// A trace is stroked strip by strip, each strip within its own columns: the
// picture is that of the whole path stroked at once, for a dense noisy trace
// drawn translucent over itself (persistence) as for a sparse sine and the
// frozen snapshots' square ends. A clipped edge loses 1/256 of a pixel's
// coverage in the column at each strip's right end, so a pixel may differ by
// one step per frame drawn over it; a gap or a pixel drawn twice at a seam
// differs by far more.
TEST (ScopeDisplayLogic, StripsDrawTheWholeTrace)
{
    ScopeDisplay d;
    d.setSize (1216, 646);
    juce::Random random (7);
    auto noise = [&random] (size_t n) { std::vector<float> f (n); for (auto& v : f) v = 4.4f * random.nextFloat() - 2.2f; return f; };
    std::vector<float> sine (4800);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 1.5f * std::sin (0.013f * (float) i);

    struct Case { const char* name; std::vector<std::vector<float>> frames; juce::PathStrokeType stroke; };
    const Case cases[] = {
        { "noise, 2400 points", { noise (2399), noise (2399), noise (2399), noise (2399) }, { 2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded } },
        { "noise, 96000 samples", { noise (96000) }, { 1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded } },
        { "sine", { sine }, { 2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded } },
        { "short noise, square ends", { noise (300) }, { 1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Image whole (juce::Image::ARGB, d.getWidth(), d.getHeight(), true);
        juce::Image strips (juce::Image::ARGB, d.getWidth(), d.getHeight(), true);
        juce::Graphics gw (whole), gs (strips);
        for (size_t k = 0; k < c.frames.size(); ++k)
        {
            const auto colour = juce::Colour (0xff4fd1ff).withAlpha ((juce::uint8) (32 * (k + 1)));
            gw.setColour (colour);
            gs.setColour (colour);
            gw.strokePath (d.buildTracePath (c.frames[k], 0.5f, 0.0f), c.stroke);
            d.strokeTrace (gs, d.tracePoints (c.frames[k], 0.5f, 0.0f), c.stroke);
        }

        int worst = 0;
        double sum = 0.0;
        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
            {
                const auto a = whole.getPixelAt (x, y).getPixelARGB(), b = strips.getPixelAt (x, y).getPixelARGB();
                const int diff = std::max ({ std::abs (a.getAlpha() - b.getAlpha()), std::abs (a.getRed() - b.getRed()),
                                             std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
                worst = std::max (worst, diff);
                sum += diff;
            }
        EXPECT_LE (worst, 2 * (int) c.frames.size());
        EXPECT_LT (sum / (whole.getWidth() * whole.getHeight()), 0.1);
    }
}
