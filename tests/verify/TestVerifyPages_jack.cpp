// The distortion and room-acoustics pages on a real JACK server (dummy back
// end) with the program's output looped to its input by the test loop client.
#include "core/TransferFunctionEngine.h"
#include "pages/verify/AcousticsPanel.h"
#include "pages/verify/DistortionPanel.h"
#include "tests/support/JackLoopFixture.h"
#include "tests/support/StopCase.h"
#include "tests/support/WholeCapture.h"

#include <cmath>
#include <functional>

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

struct VerifyPagesJack : JackLoopFixture
{
    void SetUp() override
    {
        JackLoopFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        LoopTest::Path off;
        off.muted = true;
        loop->setPath (1, off);
    }

    /** A resonant path (12 dB at 500 Hz): the loop's response has a
        decaying tail. */
    void setResonantPath()
    {
        LoopTest::Path p;
        p.filters = { LoopTest::Biquad::peaking (48000.0, 500.0, 8.0, 12.0) };
        loop->setPath (0, p);
    }
};

/** The room page with 8192-point frames: quick results. */
void giveQuickResults (AcousticsPanel& page)
{
    page.setBounds (0, 0, 1296, 682);
    page.powerBox.setSelectedId (2, juce::sendNotificationSync);
}
} // namespace

TEST_F (VerifyPagesJack, DistortionSweepThroughAKnownNonlinearity)
{
    // y = x + 0.1x² + 0.1x³ at the "-12 dBFS" level (A = 0.25).
    LoopTest::Path p;
    p.square = 0.1f;
    p.cube = 0.1f;
    loop->setPath (0, p);

    DistortionPanel page (*engine);
    page.setBounds (0, 0, 1296, 682);
    page.durationBox.setSelectedId (1, juce::dontSendNotification);
    ASSERT_TRUE (LoopTest::measureWhole (*loop, [&]
    {
        page.startSweep();
        return UiTest::pumpUntil ([&] { return ! page.isRunning(); }, 20000);
    }, [&] { return page.statusLabel.getText(); }));
    ASSERT_TRUE (page.lastResult.valid) << page.statusLabel.getText();
    EXPECT_EQ (page.lastResultChannelName, u ("출력: 전체"));
    EXPECT_TRUE (page.tableLabel.getText().startsWith ("Hz           31      63     125"));

    const double A = 0.25, h2 = 0.1 * A / 2.0 * 100.0, h3 = 0.1 * A * A / 4.0 * 100.0;
    const auto& r = page.lastResult;
    // Every point reads both harmonics (the background is recorded before
    // the sweep).
    int checked = 0;
    for (size_t i = 0; i < r.freqs.size(); ++i)
        if (r.freqs[i] >= 100.0f && r.freqs[i] <= 1500.0f)
        {
            EXPECT_NEAR (r.h2Pct[i], h2, 0.1 * h2) << r.freqs[i];
            EXPECT_NEAR (r.h3Pct[i], h3, 0.1 * h3) << r.freqs[i];
            ++checked;
        }
    EXPECT_GT (checked, 20);

    // Stopped mid-sweep: no new result, the measured one stays.
    const auto measured = r.h2Pct;
    page.startSweep();
    UiTest::pump (200);
    page.startButton.onClick();
    EXPECT_TRUE (page.lastResult.valid);
    EXPECT_EQ (page.lastResult.h2Pct, measured);
    EXPECT_EQ (page.startButton.getButtonText(), u ("스윕 시작"));
}

TEST_F (VerifyPagesJack, AcousticsRunsStopsAndKeepsAResult)
{
    setResonantPath();

    AcousticsPanel page (*engine);
    giveQuickResults (page);
    page.startButton.onClick();
    EXPECT_TRUE (page.isRunning());
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return page.lastResult.valid; }, 30000));
    page.stopActivity();
    EXPECT_FALSE (page.isRunning());
    EXPECT_FALSE (page.getAnalyser().enabled.load());
    EXPECT_EQ (page.startButton.getButtonText(), u ("시작"));
    EXPECT_TRUE (page.lastResult.valid);
    EXPECT_NE (page.valueLabels[3].getText(), juce::String ("C50: --"));
}

TEST_F (VerifyPagesJack, AcousticsOfAPathWithoutReverberation)
{
    // Plain paths, quiet and with noise, have no reverberation at all: the
    // response is an impulse on a floor (which the analyser's frame window
    // shapes into a slow slope). Every result for a few seconds reads "--"
    // for T20 and T30, and EDT "--" or the impulse's own 0.00 s (the floor
    // used to show T20 and T30 of 0.2 to 2.2 s now and then).
    for (float noise : { 0.0f, 0.01f })
        for (int power : { 3, 4 })   // frames of 16384 and 32768 samples: quick results
        {
            SCOPED_TRACE (juce::String (noise) + " " + juce::String (power));
            LoopTest::Path p;
            p.noiseRms = noise;
            loop->setPath (0, p);

            AcousticsPanel page (*engine);
            page.setBounds (0, 0, 1296, 682);
            page.powerBox.setSelectedId (power, juce::sendNotificationSync);
            page.startButton.onClick();
            ASSERT_TRUE (UiTest::pumpUntil ([&] { return page.lastResult.valid; }, 30000));
            juce::StringArray shown;
            UiTest::pumpUntil ([&] {
                for (int i = 0; i < 3; ++i)
                {
                    const auto text = page.valueLabels[i].getText();
                    if (! text.endsWith ("--") && text != "EDT: 0.00 s")
                        shown.addIfNotAlreadyThere (text);
                }
                return false;
            }, 4000);
            page.stopActivity();
            EXPECT_TRUE (shown.isEmpty()) << shown.joinIntoString (", ");
        }
}

TEST_F (VerifyPagesJack, NothingFromAnOutputThatReachesNoLoudspeaker)
{
    // What comes back of the program's output is only noise (5e-3 RMS), as
    // from an output with no loudspeaker on it: a distortion sweep gives no
    // result and says so, and a room measurement shows no figure, says that
    // the microphone hears nothing of its noise and keeps no result.
    LoopTest::Path noiseOnly;
    noiseOnly.gain = 0.0f;
    noiseOnly.noiseRms = 0.005f;
    loop->setPath (0, noiseOnly);

    DistortionPanel distortion (*engine);
    distortion.setBounds (0, 0, 1296, 682);
    distortion.durationBox.setSelectedId (1, juce::dontSendNotification);
    ASSERT_TRUE (LoopTest::measureWhole (*loop, [&]
    {
        distortion.startSweep();
        return UiTest::pumpUntil ([&] { return ! distortion.isRunning(); }, 20000);
    }, [&] { return distortion.statusLabel.getText(); }));
    EXPECT_EQ (distortion.statusLabel.getText(), DistortionPanel::noSweepText (-1));
    EXPECT_FALSE (distortion.lastResult.valid);

    AcousticsPanel acoustics (*engine);
    giveQuickResults (acoustics);
    acoustics.startButton.onClick();
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return acoustics.hintLabel.getText() == AcousticsPanel::noiseUnheardText(); }, 30000));
    UiTest::pump (2000);   // a dozen results more
    acoustics.stopActivity();
    EXPECT_FALSE (acoustics.lastResult.valid);
    for (auto& label : acoustics.valueLabels)
        EXPECT_TRUE (label.getText().endsWith (": --")) << label.getText();
}

TEST_F (VerifyPagesJack, ARoomMeasurementAcrossADroppedCycleStartsItsAveragingAgain)
{
    // The resonant path of the test above; once the page shows figures, the
    // loop client stalls for 60 ms and the server drops a cycle. The page
    // says so and averages from the gap on: no frame before it goes into
    // the next result, which comes 20 frames later.
    setResonantPath();

    AcousticsPanel page (*engine);
    giveQuickResults (page);
    page.startButton.onClick();
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return page.lastResult.valid; }, 30000));
    auto* device = engine->deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    const int xrunsBefore = device->getXRunCount();

    // The frames averaged since the restart are at most those its samples
    // hold (the first after n + n/4 samples, then one per n/2): none from
    // before the gap, however late the window notices it.
    auto& analyser = page.getAnalyser();
    const auto framesIn = [n = (std::uint64_t) 1 << analyser.getSettings().fftOrder] (std::uint64_t samples)
    {
        return samples < n + n / 4 ? 0 : 1 + (int) ((samples - n - n / 4) / (n / 2));
    };
    loop->stallNextCycle (60);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return page.hintLabel.getText() == AcousticsPanel::averagingRestartedText(); }, 5000));
    EXPECT_GT (device->getXRunCount(), xrunsBefore);
    const int averaged = analyser.framesAveraged();
    EXPECT_LE (averaged, framesIn (analyser.samplesSinceReset())) << averaged << " frames";
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return page.hintLabel.getText() != AcousticsPanel::averagingRestartedText(); }, 30000));
    EXPECT_GE (analyser.framesAveraged(), 20);
    EXPECT_GE (framesIn (analyser.samplesSinceReset()), 20);
    EXPECT_TRUE (page.lastResult.valid);
    page.stopActivity();
}

TEST_F (VerifyPagesJack, ARoomRunStoppedAfterADropoutKeepsItsResultAndSaysItStopped)
{
    // The resonant path; once the page shows figures a dropped cycle starts
    // its averaging again, and before the next result the run stops: by
    // leaving the page, by the device lost under it and by the server
    // restarting the device (another buffer size). The figures before the
    // gap stay, the button reads "시작", and the page says it stopped, or
    // why (it went on saying that it averages again from the gap).
    setResonantPath();

    AcousticsPanel page (*engine);
    giveQuickResults (page);

    InterruptionsToPage interruptions (*engine, *loop, page);
    const auto& told = interruptions.told;

    const StopCase cases[] = {
        { "left", [&] { page.stopActivity(); }, AcousticsPanel::stoppedText() },
        { "device lost", [&] { page.deviceInterrupted (AudioEngine::vanishedText ("system")); },
          AudioEngine::vanishedText ("system") },
        { "device restarted", [&] { interruptions.restartTheDevice(); }, AudioEngine::restartedText() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        page.startButton.onClick();
        ASSERT_TRUE (page.isRunning());
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return page.lastResult.valid && page.getAnalyser().framesAveraged() >= 20; }, 30000));
        loop->stallNextCycle (60);
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return page.hintLabel.getText() == AcousticsPanel::averagingRestartedText(); }, 5000));
        const auto kept = page.lastResult;
        juce::StringArray values;
        for (auto& label : page.valueLabels)
            values.add (label.getText());
        c.stop();
        UiTest::pump (200);
        EXPECT_FALSE (page.isRunning());
        EXPECT_EQ (page.startButton.getButtonText(), u ("시작"));
        EXPECT_EQ (page.hintLabel.getText(), c.said);
        EXPECT_TRUE (page.lastResult.valid);
        EXPECT_EQ (page.lastResult.c50Db, kept.c50Db);
        EXPECT_EQ (page.lastResult.t20Ms, kept.t20Ms);
        for (size_t i = 0; i < page.valueLabels.size(); ++i)
            EXPECT_EQ (page.valueLabels[i].getText(), values[(int) i]);
    }
    EXPECT_EQ (told, juce::StringArray (AudioEngine::restartedText()));
}
