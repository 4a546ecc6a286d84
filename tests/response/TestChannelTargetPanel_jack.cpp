// The per-unit target page against the loop client: output 1 reaches the
// microphone through a +6 dB peak at 1 kHz, output 2 is captured only. A
// measurement stays silent through the cabin-noise phase, then plays pink
// noise on the chip's output alone and scores it live, as the unit's sweep
// scores; a quiet, noisy car is judged too quiet; leaving the page stops the
// noise at once; a run stopped part way puts back the result before it.
#include "core/ChannelCatalogue.h"
#include "core/Utf8.h"
#include "pages/response/ChannelTargetPanel.h"
#include "tests/support/JackLoopFixture.h"
#include "tests/support/StopCase.h"
#include "tests/support/SyntheticUnit.h"
#include "tests/support/AbsolutePeak.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
struct ChannelTargetJack : JackLoopFixture
{
    void SetUp() override
    {
        JackLoopFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ChannelCatalogue::instance().channels = defaultChannels();

        LoopTest::Path car;
        car.filters = unit.filters;
        loop->setPath (0, car);
        LoopTest::Path unheard;
        unheard.muted = true;
        loop->setPath (1, unheard);

        page = std::make_unique<ChannelTargetPanel> (*engine);
        page->setSize (1200, 860);
        page->bandProvider = [] (const juce::String&, ChannelTarget::Band& band)
        {
            band = {};
            band.hpfHz = 100.0f;
            band.lpfHz = 10000.0f;
            return true;
        };
        page->onApplyFixes = [this] (const std::vector<std::pair<float, float>>& pairs) { handed = pairs; };
        page->setTarget ({ 20.0f, 20000.0f }, { 0.0f, 0.0f });
        page->setEnabledChannels ({ "fl_tw" });
        ASSERT_EQ (page->selected, (std::set<juce::String> { "fl_tw" }));
        page->outputBox.setSelectedId (2, juce::sendNotificationSync);   // output 1
        ASSERT_EQ (page->outputMask.load(), 1u);
    }

    void TearDown() override
    {
        page.reset();
        JackLoopFixture::TearDown();
    }

    void play()
    {
        page->playButton.setToggleState (true, juce::dontSendNotification);
        page->playClicked();
        ASSERT_TRUE (page->running.load());
    }

    const ChannelTargetPanel::LiveState& state() { return page->live["fl_tw"]; }

    LoopTest::SyntheticUnit unit { { LoopTest::Biquad::peaking (48000.0, 1000.0, 1.4, 6.0) } };
    std::unique_ptr<ChannelTargetPanel> page;
    std::vector<std::pair<float, float>> handed;
};
} // namespace

TEST_F (ChannelTargetJack, SilenceThenPinkNoiseOnTheChipsOutput)
{
    play();

    // The cabin-noise phase: nothing on either output.
    loop->startCapture (4800);
    ASSERT_TRUE (UiTest::pumpUntil ([this] { return loop->captureDone(); }, 5000));
    EXPECT_TRUE (page->noisePhase.load());
    EXPECT_EQ (absolutePeak (loop->captured (0)), 0.0f);
    EXPECT_EQ (absolutePeak (loop->captured (1)), 0.0f);
    ASSERT_TRUE (UiTest::pumpUntil ([this] { return state().noiseFrames >= 5; }, 10000));
    EXPECT_TRUE (page->statusLabel.getText().startsWith (utf8 ("차 안 소음을 먼저 재고 있습니다. 조용히 해주세요...   ")));
    EXPECT_TRUE (page->statusLabel.getText().endsWith (" dBFS"));

    ASSERT_TRUE (UiTest::pumpUntil ([this] { return ! page->noisePhase.load(); }, 10000));
    EXPECT_GE (state().noiseFrames, ChannelTargetPanel::noiseFramesNeeded);

    // Pink noise on output 1 only.
    UiTest::pump (100);
    loop->startCapture (9600);
    ASSERT_TRUE (UiTest::pumpUntil ([this] { return loop->captureDone(); }, 5000));
    EXPECT_GT (absolutePeak (loop->captured (0)), 0.001f);
    EXPECT_EQ (absolutePeak (loop->captured (1)), 0.0f);

    // From frame 30 the live spectrum is scored.
    ASSERT_TRUE (UiTest::pumpUntil ([this] { return state().frames >= 33; }, 15000));
    EXPECT_TRUE (page->usingLive);
    EXPECT_TRUE (page->infoLabel.getText().startsWith (utf8 ("핑크노이즈 실시간"))) << page->infoLabel.getText();
    ASSERT_TRUE (page->score.valid);
    EXPECT_TRUE (page->gauge->hasValue);
    EXPECT_FALSE (page->tooQuiet);
    EXPECT_GT (page->snrDb, 12.0f);

    // Two seconds on it scores as the same unit's sweep does on the page.
    // The live spectrum is an average over some ten frames of random
    // noise, and its score strays about a point from one read to the next:
    // five reads ten frames apart are compared.
    ChannelTarget::Score live;
    float liveScore = 0.0f;
    for (int read = 0; read < 5; ++read)
    {
        const int frames = 63 + 10 * read;
        ASSERT_TRUE (UiTest::pumpUntil ([this, frames] { return state().frames >= frames; }, 15000));
        live = page->score;
        ASSERT_TRUE (live.valid);
        liveScore += live.score;
    }
    liveScore /= 5.0f;
    {
        ChannelTargetPanel sweptPage (*engine);
        sweptPage.bandProvider = page->bandProvider;
        sweptPage.measuredProvider = [this] { return std::vector<ChannelTargetPanel::Measured> { { "fl_tw", "fl_tw", 0xffffffff, unit.sweepMagnitude(), 48000.0, 40.0f } }; };
        sweptPage.setTarget ({ 20.0f, 20000.0f }, { 0.0f, 0.0f });
        sweptPage.refreshMeasurements();
        ASSERT_TRUE (sweptPage.score.valid);
        ASSERT_FALSE (sweptPage.usingLive);
        EXPECT_LT (sweptPage.score.score, 95.0f);
        EXPECT_NEAR (liveScore, sweptPage.score.score, 3.0f);
        ASSERT_FALSE (sweptPage.score.fixes.empty());
        ASSERT_FALSE (live.fixes.empty());
        EXPECT_EQ (live.fixes[0].hz, sweptPage.score.fixes[0].hz);
        EXPECT_NEAR (live.fixes[0].gainDb, sweptPage.score.fixes[0].gainDb, 1.0f);
    }

    // The hand-over sends the fixes in their order.
    ASSERT_FALSE (page->score.fixes.empty());
    EXPECT_TRUE (page->applyButton.isEnabled());
    page->applyButton.onClick();
    ASSERT_EQ (handed.size(), page->score.fixes.size());
    for (size_t i = 0; i < handed.size(); ++i)
        EXPECT_EQ (handed[i], std::make_pair (page->score.fixes[i].hz, page->score.fixes[i].gainDb));

    // Leaving the page stops the noise at once.
    page->stopActivity();
    EXPECT_FALSE (page->running.load());
    EXPECT_FALSE (page->callback.isAdded());
    EXPECT_FALSE (page->playButton.getToggleState());
    UiTest::pump (50);
    loop->startCapture (4800);
    ASSERT_TRUE (UiTest::pumpUntil ([this] { return loop->captureDone(); }, 5000));
    EXPECT_EQ (absolutePeak (loop->captured (0)), 0.0f);
    EXPECT_TRUE (page->score.valid);   // the live result stays shown
}

TEST_F (ChannelTargetJack, QuietNoisyCarIsTooQuiet)
{
    LoopTest::Path quiet;
    quiet.gain = 0.0015f;  // well under 12 dB SNR, whichever band the noise estimate favours
    quiet.noiseRms = 0.002f;
    loop->setPath (0, quiet);

    // The cabin noise must already reach the microphone when the page starts
    // measuring it: the loop client's connection takes effect later on a
    // busy machine.
    int live = 0;
    ASSERT_TRUE (UiTest::pumpUntil ([&]
    {
        if (engine->inputPeak.exchange (0.0f) > 0.001f)
            ++live;
        return live >= 5;
    }, 10000));

    play();
    ASSERT_TRUE (UiTest::pumpUntil ([this] { return state().frames >= 33; }, 20000));
    ASSERT_TRUE (page->usingLive);
    // Where nothing stands clear of the noise there is no score at all.
    ASSERT_TRUE (page->score.valid || page->score.allInNoise);
    EXPECT_LT (page->snrDb, 12.0f);
    EXPECT_TRUE (page->tooQuiet);
    EXPECT_TRUE (page->statusLabel.getText().startsWith (utf8 ("소리가 너무 작습니다 — 소음보다 "))) << page->statusLabel.getText();
    EXPECT_FALSE (page->gauge->hasValue);
    EXPECT_TRUE (page->score.fixes.empty());
    EXPECT_FALSE (page->applyButton.isEnabled());
    page->stopActivity();
}

TEST_F (ChannelTargetJack, ARunStoppedPartWayPutsBackTheResultMeasuredBeforeIt)
{
    // A run scored live, then runs stopped 1.5 s in (the cabin measured, the
    // unit's noise playing, no result of its own yet): by leaving the page,
    // by the device lost under it and by the server restarting the device
    // (another buffer size). The page shown again scores the earlier result,
    // counts it in the unit average and says why it stopped (it showed "--",
    // no average and nothing of the stop).
    play();
    ASSERT_TRUE (UiTest::pumpUntil ([this] { return state().frames >= 45; }, 20000));
    page->playButton.setToggleState (false, juce::dontSendNotification);
    page->playClicked();
    ASSERT_TRUE (page->usingLive);
    ASSERT_TRUE (page->gauge->hasValue);
    const float before = page->score.score;
    const auto average = page->averageLabel.getText();
    ASSERT_TRUE (average.startsWith (juce::String::fromUTF8 ("유닛 평균 "))) << average;

    InterruptionsToPage interruptions (*engine, *loop, *page);
    const auto& told = interruptions.told;

    const StopCase cases[] = {
        { "left", [this] { page->stopActivity(); }, ChannelTargetPanel::stoppedText() },
        { "device lost", [this] { page->deviceInterrupted (AudioEngine::vanishedText ("system")); },
          AudioEngine::vanishedText ("system") },
        { "device restarted", [&] { interruptions.restartTheDevice(); }, AudioEngine::restartedText() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        play();
        UiTest::pump (1500);
        ASSERT_TRUE (page->running.load());
        ASSERT_LT (state().frames, ChannelTargetPanel::liveFrames);
        c.stop();
        UiTest::pump (200);
        page->refreshMeasurements();   // the shell, showing the page again
        EXPECT_FALSE (page->running.load());
        EXPECT_FALSE (page->callback.isAdded());
        EXPECT_TRUE (page->usingLive);
        EXPECT_EQ (page->score.score, before);
        EXPECT_TRUE (page->gauge->hasValue);
        EXPECT_EQ (page->averageLabel.getText(), average);
        EXPECT_EQ (page->statusLabel.getText(), c.said);
    }
    EXPECT_EQ (told, juce::StringArray (AudioEngine::restartedText()));
}
