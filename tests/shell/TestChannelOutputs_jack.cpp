// Each channel's output, once fixed on its time-alignment card, is where the
// pages that play one channel at a time play it, through a real audio server:
// the program's device is the test's car with four outputs, each loudspeaker
// heard on the microphone at its own level (0, −6.0, −8.0 and −3.1 dB), and
// the car logs which outputs carry sound. FL Tweeter, FR Tweeter, FL Woofer
// and FR Woofer are fixed on outputs 1 to 4; the left subwoofer has no output
// fixed and plays on every output, as it did before. Level matching's rows
// (and so AUTO's level step) and the per-unit target page play each channel
// on its output and read its own level; a page's own output choice still
// wins.
#include <gtest/gtest.h>

#include "core/ChannelCatalogue.h"
#include "guide/AutoFlow.h"
#include "guide/AutoJudge.h"
#include "pages/level/LevelMatchPanel.h"
#include "pages/prepare/ChannelsPanel.h"
#include "pages/response/ChannelTargetPanel.h"
#include "pages/timing/SweepPanel.h"
#include "shell/MainComponent.h"
#include "widgets/OutputChoice.h"
#include "tests/support/LoopClient.h"
#include "tests/support/PageStarts.h"
#include "tests/support/UiTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

namespace
{
const float carGains[] = { 1.0f, 0.5f, 0.4f, 0.7f };

struct CarWithFourOutputs : ::testing::Test
{
    void SetUp() override
    {
        if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
            GTEST_SKIP() << "needs the private JACK server of tests/with_jack.sh";
        PageStarts::useDefaultSettings();

        car = std::make_unique<LoopTest::LoopClient> (4, 2, "vyr-car");
        ASSERT_TRUE (car->isOpen());
        // Every loudspeaker above 1 kHz, as a midrange or tweeter: the half
        // second readings of the page's pink noise through it scatter by
        // 0.04 dB (0.37 dB over the full band).
        for (int k = 0; k < 4; ++k)
        {
            LoopTest::Path path;
            path.gain = carGains[k];
            path.filters = { LoopTest::Biquad::highPass (car->sampleRate(), 1000.0) };
            car->setPath (k, path);
        }

        main = std::make_unique<MainComponent>();
        auto& devices = main->getEngine().deviceManager;
        auto setup = devices.getAudioDeviceSetup();
        setup.inputDeviceName = setup.outputDeviceName = "vyr-car";
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
        setup.inputChannels.clear();
        setup.inputChannels.setRange (0, 2, true);
        setup.outputChannels.clear();
        setup.outputChannels.setRange (0, 4, true);
        ASSERT_TRUE (devices.setAudioDeviceSetup (setup, true).isEmpty());
        ASSERT_NE (main->getEngine().activeDevice(), nullptr);
        UiTest::pump (300);

        main->getChannels()->setEnabledChannels ({ "fl_tw", "fr_tw", "fl_wf", "fr_wf", "sub_l" });
        // The installer fixes each loudspeaker's output on its card.
        for (auto [id, output] : fixed)
            main->getSweep()->cardMenuResult (id, 101 + output);
    }

    void TearDown() override
    {
        main.reset();
        car.reset();
    }

    /** The outputs (from 1) that carried sound while `playing` ran, with
        nothing playing before; `playing` returns false when it failed. */
    juce::String outputsWhile (const std::function<bool()>& playing)
    {
        UiTest::pump (200);   // what played before is through
        car->startSoundLog();
        const bool played = playing();
        EXPECT_TRUE (played);
        return juce::String (car->outputsWithSound());
    }

    std::unique_ptr<LoopTest::LoopClient> car;
    std::unique_ptr<MainComponent> main;
    const std::map<juce::String, int> fixed { { "fl_tw", 0 }, { "fr_tw", 1 }, { "fl_wf", 2 }, { "fr_wf", 3 } };
};
} // namespace

TEST_F (CarWithFourOutputs, LevelRowsPlayEachChannelOnItsOwnOutput)
{
    main->showPanel ("levelmatch");
    auto& page = dynamic_cast<LevelMatchPanel&> (*main->getPage ("levelmatch"));
    ASSERT_EQ (page.rows.size(), 5u);

    struct Row { const char* id; const char* outputs; };
    const Row rows[] = { { "fl_tw", "1" }, { "fr_tw", "2" }, { "fl_wf", "3" }, { "fr_wf", "4" }, { "sub_l", "1234" } };
    std::map<juce::String, float> levels;
    for (const auto& row : rows)
    {
        const int i = page.getRowIds().indexOf (row.id);
        ASSERT_GE (i, 0) << row.id;
        const auto outputs = outputsWhile ([&]
        {
            page.togglePlay (row.id);
            if (! UiTest::pumpUntil ([&] { return page.rows[(size_t) i].hasReading; }, 5000))
                return false;
            // Three readings, each of a whole half second, averaged as power.
            double power = 0.0;
            for (int r = 0; r < 3; ++r)
            {
                UiTest::pump (550);
                power += std::pow (10.0, page.rows[(size_t) i].liveDb / 10.0);
            }
            levels[row.id] = (float) (10.0 * std::log10 (power / 3.0));
            page.save (row.id);
            page.togglePlay (row.id);
            return page.rows[(size_t) i].saved;
        });
        EXPECT_EQ (outputs, juce::String (row.outputs)) << row.id;
    }

    // Each loudspeaker reads its own level: the differences are the car's.
    for (auto [id, output] : fixed)
        EXPECT_NEAR (levels[id] - levels["fl_tw"], 20.0f * std::log10 (carGains[output]), 0.3f) << id;

    // AUTO's level step judges those rows: the spread of the four
    // loudspeakers (the subwoofer on every output reads their sum).
    auto& subRow = page.rows[(size_t) page.getRowIds().indexOf ("sub_l")];
    subRow.saved = false;
    const auto context = main->makeAutoContext();
    ASSERT_EQ (context.matchedLevels.size(), 4u);
    const auto verdict = AutoFlow::judge (AutoFlow::steps()[(size_t) AutoFlow::indexOf ("levelmatch")], context);
    EXPECT_EQ (verdict.state, AutoFlow::Verdict::ok) << verdict.summary;
    const auto prefix = juce::String::fromUTF8 ("채널 간 차이 ");
    ASSERT_TRUE (verdict.summary.startsWith (prefix)) << verdict.summary;
    EXPECT_NEAR (verdict.summary.substring (prefix.length()).getFloatValue(), -20.0f * std::log10 (0.4f), 0.3f)
        << verdict.summary;

    // The page's own output choice plays every row there.
    page.outputBox.setSelectedId (OutputChoice::idForOutput (1), juce::sendNotificationSync);
    const auto chosen = outputsWhile ([&]
    {
        page.togglePlay ("fl_tw");
        const bool heard = UiTest::pumpUntil ([&] { return page.rows[0].hasReading; }, 5000);
        page.togglePlay ("fl_tw");
        return heard;
    });
    EXPECT_EQ (chosen, juce::String ("2"));
}

TEST_F (CarWithFourOutputs, PerUnitPagePlaysTheUnitsOnTheirOwnOutputs)
{
    main->showPanel ("channel_target");
    auto& page = *main->getChannelTarget();

    auto measure = [&] (const std::set<juce::String>& units, int ownOutput = -2)
    {
        page.clearSelection();
        for (auto& id : units)
            page.toggleChannel (id);
        if (ownOutput > -2)
            page.outputBox.setSelectedId (OutputChoice::idForOutput (ownOutput), juce::sendNotificationSync);
        return outputsWhile ([&]
        {
            page.playButton.setToggleState (true, juce::dontSendNotification);
            page.playClicked();
            // The cabin first, in silence; then the units' noise.
            const bool playing = page.running.load()
                              && UiTest::pumpUntil ([&] { return ! page.noisePhase.load(); }, 5000);
            UiTest::pump (600);
            page.playButton.setToggleState (false, juce::dontSendNotification);
            page.playClicked();
            return playing;
        });
    };

    struct Case { std::set<juce::String> units; const char* outputs; };
    const Case cases[] = { { { "fl_wf" }, "3" }, { { "fl_tw", "fr_tw" }, "12" }, { { "sub_l" }, "1234" } };
    for (const auto& c : cases)
        EXPECT_EQ (measure (c.units), juce::String (c.outputs)) << ChannelTargetPanel::keyOf (c.units);

    // One unit selected: the box shows the output it plays on.
    page.clearSelection();
    page.toggleChannel ("fl_wf");
    EXPECT_EQ (page.outputBox.getSelectedId(), OutputChoice::idForOutput (2));

    // The unit's own choice on this page wins.
    EXPECT_EQ (measure ({ "fl_wf" }, 0), juce::String ("1"));
}
