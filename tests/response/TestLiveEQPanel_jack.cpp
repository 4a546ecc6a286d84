// The live-EQ page against a car of one path through the loop client: the
// engine's output 1 reaches the microphone (optionally through a +6 dB peak
// at 1 kHz shaped like one equaliser band), output 2 is silent. A flat target
// is applied.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "core/EngineFilters.h"
#include "core/LiveEqMath.h"
#include "core/SpectrumAnalyser.h"
#include "core/TransferFunctionEngine.h"
#include "pages/response/LiveEQPanel.h"
#include "tests/support/LoopClient.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/WholeCapture.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

constexpr int band1k = 17;

// Mean of a display-grid trace over the grid points within [fromHz, toHz].
float gridMean (const std::vector<float>& values, float fromHz, float toHz)
{
    const auto& grid = liveEqDisplayGrid();
    double sum = 0.0;
    int n = 0;
    for (size_t i = 0; i < grid.size() && i < values.size(); ++i)
        if (grid[i] >= fromHz && grid[i] <= toHz)
        {
            sum += values[i];
            ++n;
        }
    return n > 0 ? (float) (sum / n) : -999.0f;
}

struct LiveEqJack : ::testing::Test
{
    void SetUp() override
    {
        if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
            GTEST_SKIP() << "needs the private JACK server of tests/with_jack.sh";

        ChannelCatalogue::instance().channels = defaultChannels();
        ASSERT_TRUE (loop.isOpen());
        engine = std::make_unique<AudioEngine>();
        engine->initialiseDevice();
        ASSERT_NE (engine->deviceManager.getCurrentAudioDevice(), nullptr);
        ASSERT_GE (loop.connectProgram(), 3);
        LoopTest::Path silent;
        silent.muted = true;
        loop.setPath (1, silent);
        // Let the new connections take effect before anything switches the
        // output on.
        UiTest::pump (300);

        page = std::make_unique<LiveEQPanel> (*engine);
        page->setBounds (0, 0, 1296, 682);
        page->setVisible (true);
        page->setTarget ({ 20.0f, 20000.0f }, { 0.0f, 0.0f });
        page->volumeSlider.setValue (50.0, juce::sendNotificationSync);
    }

    void TearDown() override
    {
        page.reset();
        if (engine != nullptr)
            engine->shutdown();
        engine.reset();
    }

    void peakAt1k()
    {
        LoopTest::Path peak;
        peak.filters = { LoopTest::Biquad::peaking (loop.sampleRate(), 1000.0, equaliserQ, 6.0) };
        loop.setPath (0, peak);
    }

    // Level of the engine's equaliser with the page's gains at f (dB).
    float equaliserDb (float f) const
    {
        const double fs = engine->sampleRate.load();
        const std::complex<double> z = std::polar (1.0, -2.0 * M_PI * f / fs);
        double dB = 0.0;
        for (int b = 0; b < 31; ++b)
        {
            const auto q = designPeaking (eqBandCentres()[(size_t) b], page->gains[(size_t) b], equaliserQ, fs);
            const auto h = ((double) q.b0 + (double) q.b1 * z + (double) q.b2 * z * z) / (1.0 + (double) q.a1 * z + (double) q.a2 * z * z);
            dB += 20.0 * std::log10 (std::abs (h));
        }
        return (float) dB;
    }

    // The cut the equaliser makes at 1 kHz against its level at 200 Hz and 5 kHz.
    float cutAt1k() const
    {
        return equaliserDb (1000.0f) - 0.5f * (equaliserDb (200.0f) + equaliserDb (5000.0f));
    }

    // Pumps until the equaliser cuts the +6 dB peak by 4 to 7 dB and keeps
    // that for six seconds (two steps of the transfer-function path). The equaliser's bands are about an octave wide,
    // so the cut spreads over band 17 and its neighbours; it must be centred
    // on band 17, raise no band above +3 dB and leave the bands from 100 to
    // 500 Hz and from 2 to 10 kHz level with each other (within ±1 dB: the
    // correction works on the shape only, so their common level is free).
    void expectCorrectionWithin (int ms)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + ms * TestTiming::slowdown();
        const auto xrunsBefore = loop.xruns();
        double settledSince = -1.0;
        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            UiTest::pump (100);
            const float cut = cutAt1k();
            const double now = juce::Time::getMillisecondCounterHiRes();
            if (cut >= -7.0f && cut <= -4.0f)
            {
                if (settledSince < 0.0)
                    settledSince = now;
                else if (now - settledSince > 6000.0)
                    break;
            }
            else
            {
                settledSince = -1.0;
            }
        }

        juce::String all;
        for (float g : page->gains)
            all << juce::String (g, 2) << " ";

        // A sanitized build's callback overruns many times a second, and
        // every overrun leaves a misaligned frame in what the correction
        // steps on: there the correction must have cut the peak's band, and
        // how far and how evenly is left to the plain build.
        if (TestTiming::sanitized() && loop.xruns() != xrunsBefore)
        {
            EXPECT_LT (page->gains[band1k], 0.0f) << all;
            return;
        }

        const float cut = cutAt1k();
        EXPECT_GE (cut, -7.0f) << all;
        EXPECT_LE (cut, -4.0f) << all;
        EXPECT_EQ (page->gains[band1k], *std::min_element (page->gains.begin(), page->gains.end())) << all;
        EXPECT_LE (page->gains[band1k], -1.5f) << all;

        std::vector<float> away;
        const auto& centres = eqBandCentres();
        for (int b = 0; b < 31; ++b)
        {
            EXPECT_LE (page->gains[(size_t) b], 3.0f) << all;
            const float c = centres[(size_t) b];
            if ((c >= 100.0f && c <= 500.0f) || (c >= 2000.0f && c <= 10000.0f))
                away.push_back (page->gains[(size_t) b]);
        }
        std::sort (away.begin(), away.end());
        const float median = away[away.size() / 2];
        for (float g : away)
            EXPECT_NEAR (g, median, 1.0f) << all;
    }

    LoopTest::LoopClient loop;
    std::unique_ptr<AudioEngine> engine;
    std::unique_ptr<LiveEQPanel> page;
};
} // namespace

TEST_F (LiveEqJack, PinkNoiseTracesAndAnEqBandReadBackInTheTransferFunction)
{
    page->playClicked();
    ASSERT_TRUE (engine->outputEnabled.load());
    EXPECT_EQ (engine->mode.load(), 1);
    EXPECT_EQ (page->playButton.getButtonText(), u ("중지"));
    // The source's analyser may give its first frame a tick after the
    // microphone's (the gauge needs only the microphone).
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return page->gauge->hasValue && ! page->chart->traces[0].values.empty(); }, 5000));
    EXPECT_EQ (page->chart->traces[0].label, u ("원신호").toStdString());
    EXPECT_EQ (page->chart->traces[1].label, u ("마이크").toStdString());
    EXPECT_EQ (page->chart->traces[0].values.size(), 100u);
    EXPECT_GT (page->lastLevelDb, -50.0f);

    // Band 17 at +6 dB with the EQ on, unsmoothed transfer function.
    page->smoothingBox.setSelectedId (5, juce::sendNotificationSync);
    page->toggleTransferMode();
    EXPECT_EQ (engine->tfUsers, 1);
    GraphicEqGains gains {};
    gains[band1k] = 6.0f;
    page->applyGains ({}, gains);
    ASSERT_TRUE (engine->eqEnabled.load());
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return page->chart->traces[1].label == u ("마이크 (H1)").toStdString(); }, 15000));
    // The averages forget the start. A block the loaded test server lost
    // lies in them as a misaligned frame, which no analyser sees through:
    // the curve is read after three seconds without an overrun. A sanitized
    // build may have none; there the figures are left to the plain build.
    const auto clean = LoopTest::measureWhole (loop, [] { UiTest::pump (3000); return true; });
    ASSERT_TRUE (clean || TestTiming::sanitized()) << clean.message();
    if (clean)
    {
        const auto& h1 = page->chart->traces[1].values;
        const float flat = 0.5f * (gridMean (h1, 150.0f, 300.0f) + gridMean (h1, 4000.0f, 8000.0f));
        EXPECT_NEAR (gridMean (h1, 980.0f, 1020.0f) - flat, 6.0f, 0.5f);
        EXPECT_NEAR (gridMean (h1, 150.0f, 300.0f) - flat, 0.0f, 0.5f);
    }

    page->stopActivity();
    EXPECT_EQ (engine->tfUsers, 0);
    EXPECT_FALSE (engine->outputEnabled.load());
    EXPECT_EQ (page->playButton.getButtonText(), u ("재생"));
    EXPECT_TRUE (engine->eqEnabled.load());   // the EQ stays on after the page stops
}

TEST_F (LiveEqJack, AutoEqCorrectsAPeakThroughTheTransferFunction)
{
    peakAt1k();
    page->toggleTransferMode();
    page->playClicked();
    page->toggleAutoEq();
    ASSERT_TRUE (engine->eqEnabled.load());
    expectCorrectionWithin (30000);
    page->stopActivity();
    EXPECT_EQ (engine->tfUsers, 0);
}

TEST_F (LiveEqJack, AutoEqCorrectsAPeakThroughTheMicrophone)
{
    peakAt1k();
    UiTest::pump (800);   // a noise floor of the silent car
    EXPECT_GE (page->noiseFrames, 10);
    page->playClicked();
    page->toggleAutoEq();
    expectCorrectionWithin (60000);
    page->stopActivity();
}

TEST_F (LiveEqJack, LeftPageChangesNoGainWhileOthersPlay)
{
    peakAt1k();
    page->toggleTransferMode();
    page->playClicked();
    page->toggleAutoEq();
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return page->gains[band1k] < 0.0f; }, 15000));

    // Another page is shown: this one stops and hides; the reference-level
    // page then plays pink noise with the EQ cleared and holds the transfer
    // function for itself.
    page->stopActivity();
    page->setVisible (false);
    const auto before = page->gains;
    const int framesBefore = page->noiseFrames;
    engine->eqEnabled.store (false);
    engine->acquireTransferFunction();
    ASSERT_TRUE (engine->startOutput (1));
    // Until the other page has taken four results (a loaded server's
    // overruns hold results back: none came in 6 s once).
    int resultsSeen = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + 30000 * TestTiming::slowdown();
    while (resultsSeen <= 3 && juce::Time::getMillisecondCounterHiRes() < end)
    {
        UiTest::pump (50);
        if (engine->transferFunction->newResult.load())
        {
            ++resultsSeen;
            engine->transferFunction->getSnapshot();   // the other page takes its result
        }
    }
    EXPECT_GT (resultsSeen, 3);
    EXPECT_EQ (page->gains, before);
    EXPECT_EQ (engine->eqGains, before);
    engine->stopOutput();
    UiTest::pump (300);
    EXPECT_EQ (page->noiseFrames, framesBefore);   // nor a floor from another page's silence
    engine->releaseTransferFunction();
    EXPECT_EQ (engine->tfUsers, 0);
}

TEST_F (LiveEqJack, TransferClaimSurvivesCyclesAndADeviceRestart)
{
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        page->playClicked();
        page->toggleTransferMode();
        UiTest::pump (100);
        page->playClicked();
        EXPECT_EQ (engine->tfUsers, 0) << cycle;
    }
    ASSERT_TRUE (page->transferMode);

    // The device restarts under a running page: the engine clears its output
    // and the page gives its claim back.
    page->playClicked();
    EXPECT_EQ (engine->tfUsers, 1);
    engine->deviceManager.closeAudioDevice();
    engine->deviceManager.restartLastAudioDevice();
    ASSERT_NE (engine->deviceManager.getCurrentAudioDevice(), nullptr);
    loop.connectProgram();
    UiTest::pump (300);
    EXPECT_FALSE (engine->outputEnabled.load());
    EXPECT_EQ (engine->tfUsers, 0);
    page->playClicked();   // finds the output off and starts again
    EXPECT_TRUE (engine->outputEnabled.load());
    EXPECT_EQ (engine->tfUsers, 1);
    page->stopActivity();
    page->stopActivity();
    EXPECT_EQ (engine->tfUsers, 0);

    // Volume 0 silences the engine exactly.
    page->volumeSlider.setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (engine->gain.load(), 0.0f);
}

TEST_F (LiveEqJack, MusicFilesLoadPlayAndSeek)
{
    auto dir = juce::File::createTempFile ("liveeq-music");
    ASSERT_TRUE (dir.createDirectory());
    const auto wav = dir.getChildFile ("tone.wav");
    auto run = [] (const juce::String& command) { return std::system (command.toRawUTF8()) == 0; };
    ASSERT_TRUE (run ("sox -q -n -r 48000 -c 2 -b 16 '" + wav.getFullPathName() + "' synth 6 sine 440 sine 660 gain -6"))
        << "sox is needed (scripts/install-deps.sh)";
    ASSERT_TRUE (run ("flac -s -f -o '" + dir.getChildFile ("tone.flac").getFullPathName() + "' '" + wav.getFullPathName() + "'"));
    ASSERT_TRUE (run ("oggenc -Q -o '" + dir.getChildFile ("tone.ogg").getFullPathName() + "' '" + wav.getFullPathName() + "'"));
    ASSERT_TRUE (run ("lame --quiet '" + wav.getFullPathName() + "' '" + dir.getChildFile ("tone.mp3").getFullPathName() + "'"));

    for (auto name : { "tone.wav", "tone.flac", "tone.ogg", "tone.mp3" })
    {
        page->handleChosenFile (dir.getChildFile (name));
        EXPECT_EQ (page->fileLabel.getText(), juce::String (name));
        EXPECT_EQ (page->sourceBox.getSelectedId(), 2);
        EXPECT_TRUE (page->positionSlider.isVisible());
        EXPECT_TRUE (engine->outputEnabled.load()) << name;
        EXPECT_EQ (engine->mode.load(), 2);
        EXPECT_NEAR (engine->fileLengthSec.load(), 6.0, 0.1) << name;
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return engine->positionSec.load() > 0.3 && page->lastLevelDb > -50.0f; }, 5000)) << name;
        EXPECT_TRUE (page->timeLabel.getText().endsWith (" / 0:06")) << name;
    }

    // A drag shows its time at once and seeks only on release.
    page->positionSlider.onDragStart();
    page->positionSlider.setValue (0.75, juce::sendNotificationSync);
    EXPECT_EQ (page->timeLabel.getText(), "0:04 / 0:06");
    UiTest::pump (100);
    EXPECT_EQ (page->positionSlider.getValue(), 0.75);   // the refresh leaves a dragged slider alone
    EXPECT_EQ (engine->seekSec.load(), -1.0);
    page->positionSlider.onDragEnd();
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return engine->positionSec.load() > 4.4 && engine->positionSec.load() < 5.5; }, 2000));

    // An unreadable file: red message with its name, the loaded one stays.
    const auto bad = dir.getChildFile ("broken.mp3");
    bad.replaceWithText ("not audio");
    page->handleChosenFile (bad);
    EXPECT_EQ (page->fileLabel.getText(), u ("불러오기 실패: broken.mp3"));
    EXPECT_EQ (page->fileLabel.findColour (juce::Label::textColourId), juce::Colour (0xffff5d6c));
    EXPECT_EQ (engine->loadedFileName, "tone.mp3");
    EXPECT_TRUE (engine->outputEnabled.load());
    UiTest::pump (200);   // the transport refresh leaves the message up
    EXPECT_EQ (page->fileLabel.getText(), u ("불러오기 실패: broken.mp3"));

    // Cancelling a later browse keeps "음원 파일".
    page->handleChosenFile (juce::File());
    EXPECT_EQ (page->sourceBox.getSelectedId(), 2);

    // Stopping keeps the position; the next start continues from there.
    page->stopActivity();
    const double stoppedAt = engine->positionSec.load();
    page->playClicked();
    EXPECT_EQ (engine->mode.load(), 2);
    UiTest::pump (200);
    EXPECT_GE (engine->positionSec.load(), stoppedAt);
    page->stopActivity();
    dir.deleteRecursively();
}
