// The preparation and response pages that play or record, each started as
// the user starts it while no audio device runs and none can be opened (the
// state of a plain test process): the page stays in its start state and
// names the missing device. Once a device appears the notice goes; started
// on it, the page runs, and a page that records stops by itself and says so
// when no input block arrives for a second (the test device delivers none).
// A new start takes that notice away.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "core/ReferenceLevels.h"
#include "core/Utf8.h"
#include "pages/prepare/DevicePanel.h"
#include "pages/prepare/ReferenceLevelPanel.h"
#include "pages/prepare/XoverPanel.h"
#include "pages/response/ChannelTargetPanel.h"
#include "pages/response/LiveEQPanel.h"
#include "pages/response/PinkNoisePanel.h"
#include "pages/response/RTAPanel.h"
#include "pages/response/SPLPanel.h"
#include "pages/response/SpectrogramPanel.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/UiTestSupport.h"

#include <functional>
#include <memory>

namespace
{
/** One page and how the user starts it. `runs` is true when anything on the
    page says that it runs, plays or measures; `notice` is where the page
    says why it does not. */
struct Row
{
    const char* name;
    // Builds the page on the given engine, sized and prepared, ready for `start`. The test owns
    // the result, and the page must be destroyed before that engine.
    std::function<std::unique_ptr<juce::Component> (AudioEngine&)> make;
    std::function<void (juce::Component&)> start;
    // The conditions are joined by "or", so a false result demands that every sign of running is
    // gone, while a true one proves only that at least one is present.
    std::function<bool (juce::Component&)> runs;
    // Read before the first start as well, so it must give the page's idle text when there is
    // nothing to report.
    std::function<juce::String (juce::Component&)> notice;
    // Empty where the page shows the engine's text as it stands. The loopback monitor's readout
    // begins with its own label, so that row sets it.
    juce::String missingPrefix;   // put before the engine's missing-device text
    juce::String noInputText;     // what a recording page says when its input stays away; empty: plays only
};

// The cast is to a reference, so a row whose lambdas name a different page than its `make` throws
// std::bad_cast instead of reading the wrong object.
template <typename Page>
Page& as (juce::Component& c) { return dynamic_cast<Page&> (c); }

// Returns a factory rather than a page, because each row needs a page on an engine that does not
// exist yet when the table is built. `prepare` is captured by copy, since the factory is called
// long after this function has returned.
template <typename Page>
std::function<std::unique_ptr<juce::Component> (AudioEngine&)> make (std::function<void (Page&)> prepare = {})
{
    return [prepare] (AudioEngine& e) -> std::unique_ptr<juce::Component>
    {
        auto page = std::make_unique<Page> (e);
        page->setSize (1296, 682);
        // make<Page>() passes an empty function, and calling an empty std::function would throw.
        // The preparation runs after the page has its size and before the test reads the idle
        // notice, so what it changes on the page counts as the start state.
        if (prepare != nullptr)
            prepare (*page);
        return page;
    };
}

// The last two values of a row decide how far the test goes: `{}, noInput` is a page that records
// and must stop itself, `{}, {}` one that only plays and skips that stage.
std::vector<Row> rows()
{
    const auto noInput = utf8 ("마이크 입력이 들어오지 않아 측정을 멈췄습니다 — 오디오 장치와 입력 연결을 확인하세요.");
    const auto loopbackNoInput = utf8 ("루프백: 입력이 들어오지 않아 모니터를 멈췄습니다 — 오디오 장치와 입력 연결을 확인하세요.");
    // The `runs` lambdas that use this copy it through [=]. A reference would dangle, as they are
    // called after rows() has returned.
    auto buttonText = [] (juce::Button& b) { return b.getButtonText(); };

    return {
        { "device: loopback monitor",
          make<DevicePanel> ([] (DevicePanel& p) { p.setLoopbackEnabled (true); }),
          [] (juce::Component& c) { UiTest::click (as<DevicePanel> (c).loopbackButton); },
          [=] (juce::Component& c) { auto& p = as<DevicePanel> (c);
                                     return p.isMonitoring() || p.loopbackButton.getToggleState()
                                            || buttonText (p.loopbackButton) == utf8 ("모니터 중지"); },
          [] (juce::Component& c) { return as<DevicePanel> (c).loopbackReadout.getText(); },
          utf8 ("루프백: "), loopbackNoInput },

        { "reference level: reference",
          make<ReferenceLevelPanel>(),
          [] (juce::Component& c) { UiTest::click (as<ReferenceLevelPanel> (c).referenceButton); },
          [=] (juce::Component& c) { auto& p = as<ReferenceLevelPanel> (c);
                                     // Runs the page's timer step by hand, so that the state read
                                     // next does not depend on when the message loop last ran it.
                                     // This check therefore acts on the page as well as reading
                                     // it.
                                     p.timerCallback();
                                     return p.isRunning() || p.referenceButton.getToggleState()
                                            || buttonText (p.referenceButton) == utf8 ("중지")
                                            || p.referenceStatus.getText().contains (utf8 ("재생 중")); },
          [] (juce::Component& c) { return as<ReferenceLevelPanel> (c).statusLine.getText(); },
          {}, noInput },

        { "reference level: microphone monitor",
          make<ReferenceLevelPanel>(),
          [] (juce::Component& c) { UiTest::click (as<ReferenceLevelPanel> (c).monitorButton); },
          [=] (juce::Component& c) { auto& p = as<ReferenceLevelPanel> (c);
                                     return p.isMonitorRunning() || p.isAudioActive() || p.monitorButton.getToggleState()
                                            || buttonText (p.monitorButton) == utf8 ("마이크 모니터 중지"); },
          [] (juce::Component& c) { return as<ReferenceLevelPanel> (c).statusLine.getText(); },
          {}, noInput },

        { "crossover preview",
          make<XoverPanel>(),
          [] (juce::Component& c) { as<XoverPanel> (c).previewButton.onClick(); },
          [=] (juce::Component& c) { auto& p = as<XoverPanel> (c);
                                     return p.isPreviewOn() || p.previewButton.getToggleState()
                                            || buttonText (p.previewButton) == utf8 ("미리듣기 중지"); },
          [] (juce::Component& c) { return as<XoverPanel> (c).previewStatus.getText(); },
          {}, {} },

        { "rta",
          make<RTAPanel>(),
          [] (juce::Component& c) { UiTest::click (as<RTAPanel> (c).startButton); },
          [=] (juce::Component& c) { auto& p = as<RTAPanel> (c);
                                     return p.isRunning() || p.isTimerRunning() || p.startButton.getToggleState()
                                            || buttonText (p.startButton) == utf8 ("측정 중지"); },
          [] (juce::Component& c) { return as<RTAPanel> (c).advice.adviceText; },
          {}, noInput },

        { "rta: transfer function",
          make<RTAPanel> ([] (RTAPanel& p) { p.modeBox.setSelectedId (2, juce::sendNotificationSync); }),
          [] (juce::Component& c) { UiTest::click (as<RTAPanel> (c).startButton); },
          [=] (juce::Component& c) { auto& p = as<RTAPanel> (c);
                                     // The engine's own count is part of the check: a page that
                                     // looks stopped but still holds its use of the transfer
                                     // function counts as running.
                                     return p.isRunning() || p.isTimerRunning() || p.startButton.getToggleState()
                                            || buttonText (p.startButton) == utf8 ("측정 중지")
                                            || p.engine.tfUsers != 0; },
          [] (juce::Component& c) { return as<RTAPanel> (c).advice.adviceText; },
          {}, noInput },

        { "pink noise",
          make<PinkNoisePanel>(),
          [] (juce::Component& c) { UiTest::click (as<PinkNoisePanel> (c).startButton); },
          [=] (juce::Component& c) { auto& p = as<PinkNoisePanel> (c);
                                     return p.isRunning() || p.isTimerRunning() || p.startButton.getToggleState()
                                            || buttonText (p.startButton) == utf8 ("중지")
                                            || p.statusLabel.getText().startsWith (utf8 ("측정 중")); },
          [] (juce::Component& c) { return as<PinkNoisePanel> (c).statusLabel.getText(); },
          {}, noInput },

        { "spectrogram",
          make<SpectrogramPanel>(),
          [] (juce::Component& c) { UiTest::click (as<SpectrogramPanel> (c).startButton); },
          [=] (juce::Component& c) { auto& p = as<SpectrogramPanel> (c);
                                     // This page has separate start and stop buttons, so their
                                     // enabled states show that it runs, where other rows look at
                                     // a toggle state.
                                     return p.isRunning() || ! p.startButton.isEnabled() || p.stopButton.isEnabled()
                                            || p.statusLabel.getText() == utf8 ("실행 중"); },
          [] (juce::Component& c) { return as<SpectrogramPanel> (c).statusLabel.getText(); },
          {}, noInput },

        { "spectrogram: pink noise",
          make<SpectrogramPanel>(),
          [] (juce::Component& c) { UiTest::click (as<SpectrogramPanel> (c).pinkButton); },
          [=] (juce::Component& c) { auto& p = as<SpectrogramPanel> (c);
                                     // Looks at the noise alone. The page's analysis has its own
                                     // row above, with its own button and its own stop on missing
                                     // input.
                                     return p.pinkPlaying || buttonText (p.pinkButton) == utf8 ("핑크노이즈 정지"); },
          [] (juce::Component& c) { return as<SpectrogramPanel> (c).statusLabel.getText(); },
          {}, {} },

        { "spl",
          make<SPLPanel>(),
          [] (juce::Component& c) { UiTest::click (as<SPLPanel> (c).startButton); },
          [=] (juce::Component& c) { auto& p = as<SPLPanel> (c);
                                     return p.isRunning() || p.isTimerRunning() || p.startButton.getToggleState()
                                            || buttonText (p.startButton) == utf8 ("중지"); },
          [] (juce::Component& c) { return as<SPLPanel> (c).statusLabel.getText(); },
          {}, noInput },

        { "per-unit target",
          make<ChannelTargetPanel> ([] (ChannelTargetPanel& p)
          {
              p.setEnabledChannels ({ "fl_mw" });   // the one chip, selected
              p.refreshMeasurements();
          }),
          [] (juce::Component& c) { UiTest::click (as<ChannelTargetPanel> (c).playButton); },
          [] (juce::Component& c) { auto& p = as<ChannelTargetPanel> (c);
                                    // A callback that is still added counts as running, even when
                                    // the flag and the button say stopped.
                                    return p.running.load() || p.callback.isAdded() || p.playButton.getToggleState(); },
          [] (juce::Component& c) { return as<ChannelTargetPanel> (c).statusLabel.getText(); },
          {}, noInput },

        { "live EQ: pink noise",
          make<LiveEQPanel> ([] (LiveEQPanel& p) { p.sourceBox.setSelectedId (1, juce::sendNotificationSync); }),
          [] (juce::Component& c) { UiTest::click (as<LiveEQPanel> (c).playButton); },
          [=] (juce::Component& c) { auto& p = as<LiveEQPanel> (c);
                                     return p.playing || p.playButton.getToggleState() || buttonText (p.playButton) == utf8 ("중지")
                                            || p.chooser != nullptr; },   // a file chooser offered for a missing device
          [] (juce::Component& c) { return as<LiveEQPanel> (c).fileLabel.getText(); },
          {}, {} },
    };
}

struct StartsWithoutDevice : ::testing::Test
{
    // The catalogue and the reference levels are shared by the whole process, so values left by
    // earlier tests are replaced before any page is built.
    void SetUp() override
    {
        ChannelCatalogue::instance().channels = defaultChannels();
        ReferenceLevels::instance().resetToDefaults();
        // Set after the reset, so that channel 0 holds whatever the reset writes.
        ReferenceLevels::instance().micInputChannel = 0;
    }
};
} // namespace

TEST_F (StartsWithoutDevice, EveryPageStaysStoppedNamesTheDeviceAndRunsOnceOneIsThere)
{
    for (const auto& row : rows())
    {
        SCOPED_TRACE (row.name);
        // A new engine for each row: the test device opened further down would otherwise still be
        // there when the next row checks for a missing one.
        AudioEngine engine;
        engine.initialiseDevice();
        // The missing-device stage means nothing on a machine where a device did open. GTEST_SKIP
        // returns from the test body, so the remaining rows are left out too.
        if (engine.activeDevice() != nullptr)
            GTEST_SKIP() << "an audio device is open: " << engine.activeDevice()->getName();

        {
            auto page = row.make (engine);
            // Idle texts differ from page to page, so the text is remembered here and compared
            // again once the device is there.
            const auto before = row.notice (*page);

            // No device: the start state, the missing device named, nothing played.
            row.start (*page);
            EXPECT_FALSE (row.runs (*page));
            // For the loopback row this is "루프백: " followed by the engine's text, for the others
            // the engine's text alone.
            EXPECT_EQ (row.notice (*page), row.missingPrefix + engine.missingDeviceText());
            EXPECT_FALSE (engine.outputEnabled.load());
            // Lets the message loop run, so that a start completed later by a timer or a posted
            // message is caught as well.
            UiTest::pump (50);
            EXPECT_FALSE (row.runs (*page));

            // A device appears: the notice goes, the page shows what it did before.
            ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
            // Waits up to 2 s with the message loop running, as the page need not react within the
            // call that opens the device. On failure the text still shown is printed.
            EXPECT_TRUE (UiTest::pumpUntil ([&] { return row.notice (*page) == before; }, 2000)) << row.notice (*page);

            // Started on it, the page runs.
            row.start (*page);
            // Checked straight after the click, without pumping: a recording page gets no input
            // here and would stop itself after about a second.
            EXPECT_TRUE (row.runs (*page));

            // Skipped for the crossover preview, the spectrogram's pink noise and the live EQ,
            // which have no text for missing input.
            if (row.noInputText.isNotEmpty())
            {
                // No block ever arrives: stopped within about a second, saying so.
                EXPECT_TRUE (UiTest::pumpUntil ([&] { return ! row.runs (*page); }, 3000));
                EXPECT_EQ (row.notice (*page), row.noInputText);
                // Stopping for want of input must also silence the output, for a page that plays
                // while it records.
                EXPECT_FALSE (engine.outputEnabled.load());

                // A new start takes the notice away.
                row.start (*page);
                EXPECT_TRUE (row.runs (*page));
                // Also read before the message loop runs again, so the second wait for input
                // cannot have ended and brought the same text back.
                EXPECT_NE (row.notice (*page), row.noInputText);
            }

            // Pages are held as plain components, so the cast asks whether this one can be stopped
            // this way. If it cannot, the check below still requires that it is not running.
            if (auto* activity = dynamic_cast<PanelActivity*> (page.get()))
                activity->stopActivity();
            EXPECT_FALSE (row.runs (*page));
        }
        // Comes after the inner block on purpose: the page was built on this engine and has to be
        // gone before the engine shuts down.
        engine.shutdown();
    }
}
