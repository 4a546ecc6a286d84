// Renders the target and RTA pages with realistic data into PNG files under
// VYR_TEST_OUTPUT_DIR/pages, at the shell's page size and at the narrow
// width where the card column shrinks to 300 px, to be looked at by eye.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "core/SpectrumAnalyser.h"
#include "core/Utf8.h"
#include "pages/prepare/TargetPanel.h"
#include "pages/response/RTAPanel.h"
#include "tests/support/FakeAudioDevice.h"
#include "widgets/EQ31Display.h"
#include "widgets/Fonts.h"
#include "widgets/Motion.h"
#include "widgets/PhaseCoherenceStrip.h"
#include "widgets/SpectrumDisplay.h"
#include "widgets/VYRLookAndFeel.h"
#include "tests/support/ChartTestHelpers.h"

#include <cmath>
#include <random>

namespace
{
// A PNG that can't be written fails the test under its file name, but the test goes on to its
// other pictures.
void writePng (const juce::Image& image, const juce::String& name)
{
    EXPECT_TRUE (ChartTest::writePng (image, juce::File (VYR_TEST_OUTPUT_DIR).getChildFile ("pages"), name)) << name;
}

// The tests share the look and feel and one engine. The constructor and destructor also switch two
// process-wide settings, so a page has to be built and destroyed while the fixture is alive.
struct PageRender : ::testing::Test
{
    PageRender()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
        // Switched off so that a picture doesn't catch a half-finished transition. The flag is
        // global, hence the reset in the destructor for the tests that follow.
        Motion::animationsEnabled = false;
    }
    ~PageRender() override
    {
        Motion::animationsEnabled = true;
        // The destructor's body runs before the members are destroyed, so the default is cleared
        // while lnf still exists.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Paints the component and its children into an image without a window. The image starts out
    // transparent, so whatever the page leaves unpainted stays transparent in the PNG.
    juce::Image render (juce::Component& c)
    {
        c.setLookAndFeel (&lnf);
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, true);
        c.setLookAndFeel (nullptr);
        return image;
    }

    // Pink-ish noise through a cabin of a bass hump and a treble shelf, as the
    // microphone would hear it.
    void feedCabin (AudioEngine& engine, float level)
    {
        // The generator and the filters are made anew on each call with the same seed, so two
        // calls push the same samples, differing only by the factor level.
        std::mt19937 rng (11);
        std::normal_distribution<float> white (0.0f, 1.0f);
        juce::IIRFilter pink1, pink2, hump, shelf, dip;
        pink1.setCoefficients (juce::IIRCoefficients::makeLowPass (48000.0, 300.0, 0.5));
        pink2.setCoefficients (juce::IIRCoefficients::makeHighShelf (48000.0, 1000.0, 0.3, 0.3));
        // The last argument is a linear gain, not decibels: 2.5 lifts 120 Hz by about 8 dB, and
        // the 0.35 of the dip below cuts 2 kHz by about 9 dB.
        hump.setCoefficients (juce::IIRCoefficients::makePeakFilter (48000.0, 120.0, 2.0, 2.5));
        shelf.setCoefficients (juce::IIRCoefficients::makeHighShelf (48000.0, 8000.0, 0.7, 0.6));
        dip.setCoefficients (juce::IIRCoefficients::makePeakFilter (48000.0, 2000.0, 12.0, 0.35));
        std::vector<float> block (16384);
        for (auto& x : block)
            x = white (rng) * level;
        // The filters run in series, in place, each on the output of the one before.
        for (auto* f : { &pink2, &hump, &shelf, &dip })
            f->processSamples (block.data(), (int) block.size());
        // The noise goes straight to the analyser, not through the device callback. 16384 samples
        // are about 0.34 s at 48 kHz.
        engine.micAnalyser->push (block.data(), (int) block.size());
    }

    VYRLookAndFeel lnf;
    AudioEngine engine;
};
} // namespace

TEST_F (PageRender, TargetPage)
{
    TargetPanel page (engine);
    for (int width : { 1296, 1100 })
    {
        page.setSize (width, 682);
        // The synchronous notification runs the handlers before the call returns, so the picture
        // shows the new choice. The second width starts with entry 11 still selected from the
        // first, so entry 1 must be chosen again.
        page.curveChoice.setSelectedId (1, juce::sendNotificationSync);
        page.tiltSlider.setValue (-0.5, juce::sendNotificationSync);
        // Calls the handler directly, without a mouse event; a button with no handler would throw
        // here.
        page.applyButton.onClick();
        writePng (render (page), "target-" + juce::String (width) + ".png");

        page.curveChoice.setSelectedId (11, juce::sendNotificationSync);
        page.userEditor->setBandGain (10, 4.0f);
        page.userEditor->setBandGain (24, -3.5f);
        writePng (render (page), "target-user-" + juce::String (width) + ".png");
        EXPECT_GT (page.userEditor->getHeight(), 100);
        EXPECT_GT (page.preview->getHeight(), 300);
    }
}

TEST_F (PageRender, RtaPageModes)
{
    // The page starts on the test's device; its callback sees each frame arrive.
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
    // This block stays silent: it stands for the device's input, while the spectrum comes from
    // feedCabin.
    std::vector<float> block (512);
    const float* inputs[] = { block.data() };

    for (int width : { 1296, 1100 })
    {
        // A new page for each width, so that no snapshot, peak or mode carries over; the engine is
        // shared by both.
        RTAPanel page (engine);
        page.setSize (width, 682);
        EXPECT_EQ (page.qualityCard.getWidth(), width == 1100 ? 300 : 360);
        writePng (render (page), "rta-empty-" + juce::String (width) + ".png");

        // A running measurement, calibrated, with target, averages, a
        // snapshot, peak hold and the NC overlay.
        std::vector<float> freqs, target;
        TargetPanel targetPage (engine);
        targetPage.getTarget (freqs, target);
        // Adding a constant moves the curve up and keeps its shape.
        for (auto& v : target)
            v += 70.0f;
        page.setTarget (freqs, target);
        page.setCalibration (true, 118.0f);
        page.ncBox.setSelectedId (8, juce::sendNotificationSync);   // NC-45
        page.averaging.setSelectedIndex (1, true);
        page.togglePeakHold();
        page.startMeasurement();
        for (int i = 0; i < 20; ++i)
        {
            // Frame 3 has a fifth of the amplitude, about 14 dB less, so the levels are not the
            // same throughout the run.
            feedCabin (engine, i == 3 ? 0.002f : 0.01f);
            page.audioDeviceIOCallbackWithContext (inputs, 1, nullptr, 0, (int) block.size(), {});
            page.timerCallback();
            if (i == 6)
                page.takeSnapshot (0);
        }
        page.updateAdvice();
        writePng (render (page), "rta-running-" + juce::String (width) + ".png");
        // The device goes: what the run read stays, grey and dated.
        page.deviceInterrupted (utf8 ("오디오 장치가 사라졌습니다."));
        writePng (render (page), "rta-stopped-" + juce::String (width) + ".png");
        page.stopActivity();

        // Transfer-function mode with a plausible loop.
        page.setCalibration (false, 0.0f);   // back to "-90 ~ +15 dB"
        page.modeBox.setSelectedId (2, juce::sendNotificationSync);
        std::vector<float> magnitude (8193), phase (8193), coherence (8193);
        for (size_t k = 0; k < magnitude.size(); ++k)
        {
            // Bins are about 2.93 Hz apart, from 0 to 24 kHz. Bin 0 is raised to 1 Hz because the
            // logarithms below need a positive frequency.
            const double f = std::max (1.0, k * 24000.0 / 8192.0);
            // A bump of +3 dB at 90 Hz, down to about 1.1 dB an octave away, and a narrower dip of
            // -2 dB at 3 kHz.
            magnitude[k] = (float) (3.0 * std::exp (-std::pow (std::log2 (f / 90.0), 2)) - 2.0 * std::exp (-std::pow (std::log2 (f / 3000.0) * 3, 2)));
            // A straight phase line wrapped into -180 up to, but not including, 180 degrees: 6000
            // Hz gives 216, which becomes -144.
            phase[k] = (float) (std::fmod (f * 0.036 + 180.0, 360.0) - 180.0);
            // Low coherence below 40 Hz, then 0.97 with a dip to 0.87 at the 3 kHz notch.
            coherence[k] = (float) (f < 40 ? 0.5 : 0.97 - 0.1 * std::exp (-std::pow (std::log2 (f / 3000.0) * 3, 2)));
        }
        page.transferChart->setTrace (0, magnitude, 0xff4fd1ff, "H1 Magnitude", true, false);
        // The run has been stopped, so the bins are filled by hand before the snapshot is taken.
        page.spectrumBins = magnitude;
        page.takeSnapshot (1);
        page.phaseStrip->setData (phase, coherence, 48000.0);
        writePng (render (page), "rta-transfer-" + juce::String (width) + ".png");
        // The transfer chart takes the place of the hidden RTA chart at the same width.
        EXPECT_FALSE (page.chart.isVisible());
        EXPECT_EQ (page.transferChart->getWidth(), page.chart.getWidth());
    }

    // The symbols of the texts have glyphs in the fonts they are drawn with.
    for (auto c : utf8 ("−→·–"))
        EXPECT_TRUE (Fonts::canDraw (juce::Font (13.0f), c)) << juce::String::toHexString ((int) c);
    // Checked separately because a glyph found in one font may be missing from another.
    for (auto c : utf8 ("0123456789k-dBFS"))
        EXPECT_TRUE (Fonts::canDraw (juce::Font (juce::Font::getDefaultMonospacedFontName(), 11.0f, 0), c));
}
