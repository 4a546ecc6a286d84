#include <gtest/gtest.h>

#include "tests/session/SessionFixtures.h"
#include "tests/support/ArrivalSignals.h"
#include "tests/support/DistortionRun.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/RoomMeasurement.h"
#include "tests/support/UiTestSupport.h"

#include "core/ChannelCatalogue.h"
#include "core/ChannelTarget.h"
#include "core/EngineFilters.h"
#include "core/MicCalibration.h"
#include "core/Platform.h"
#include "core/ReferenceLevels.h"
#include "core/SessionData.h"
#include "guide/Assist.h"
#include "guide/AssistantDrawer.h"
#include "guide/AutoJudge.h"
#include "guide/AutoFlow.h"
#include "guide/AutoStatusBar.h"
#include "help/ManualPanel.h"
#include "help/MenuInfoPanel.h"
#include "pages/level/ChannelCenterPanel.h"
#include "pages/level/DashPositionPanel.h"
#include "pages/level/ImagingPanel.h"
#include "pages/level/LRLevelPanel.h"
#include "pages/level/LevelMatchPanel.h"
#include "pages/prepare/ChannelsPanel.h"
#include "pages/prepare/DevicePanel.h"
#include "pages/prepare/ReferenceLevelPanel.h"
#include "pages/prepare/TargetPanel.h"
#include "pages/prepare/XoverPanel.h"
#include "pages/response/ChannelTargetPanel.h"
#include "pages/response/EQRecommendPanel.h"
#include "pages/response/LiveEQPanel.h"
#include "pages/response/PinkNoisePanel.h"
#include "pages/response/RTAPanel.h"
#include "pages/response/SPLPanel.h"
#include "pages/response/SpectrogramPanel.h"
#include "pages/timing/ChannelCards.h"
#include "pages/timing/DelayCalcPanel.h"
#include "pages/timing/DspValuesCard.h"
#include "pages/timing/IRLanes.h"
#include "pages/timing/SweepChart.h"
#include "pages/timing/SweepPanel.h"
#include "pages/timing/XoverAlignChart.h"
#include "pages/timing/XoverAlignPanel.h"
#include "pages/verify/AcousticsPanel.h"
#include "pages/verify/ComparePanel.h"
#include "pages/verify/DistortionPanel.h"
#include "pages/verify/ImpedancePanel.h"
#include "pages/verify/OscilloscopePanel.h"
#include "pages/verify/SoundMeterPanel.h"
#include "pages/verify/THDPanel.h"
#include "pages/verify/WaterfallPanel.h"
#include "session/DspSheet.h"
#include "session/HtmlReport.h"
#include "session/MeasurementCsv.h"
#include "session/ReportPages.h"
#include "session/ReportText.h"
#include "session/SessionFile.h"
#include "session/SessionMembers.h"
#include "session/SessionPanel.h"
#include "shell/FlowBar.h"
#include "shell/MainComponent.h"
#include "shell/SessionHandOvers.h"
#include "shell/StageRail.h"
#include "shell/StageTable.h"
#include "shell/StatusBar.h"
#include "shell/TopBar.h"

#include <cmath>
#include <regex>

namespace
{
ChannelMeasurement measurement (const juce::String& id, float delayMs, bool clipped = false)
{
    ChannelMeasurement m;
    m.id = id;
    m.name = id.toUpperCase();
    m.colour = 0xff112233;
    m.ir = { 0.0f, 1.0f, 0.5f, -0.25f };
    m.magDb = { -3.0f, -1.0f, 0.0f, -2.0f, -6.0f };
    m.levelDb = -20.0f;
    m.phaseDeg = { 0.0f, 10.0f, 20.0f, -30.0f, 45.0f };
    m.sampleRate = 48000.0;
    m.delayMs = delayMs;
    m.snrDb = 40.0f;
    m.polarityPositive = delayMs < 3.0f;
    m.clipped = clipped;
    return m;
}

int bandOf (float hz)
{
    const auto& centres = eqBandCentres();
    for (size_t i = 0; i < centres.size(); ++i)
        if (centres[i] == hz)
            return (int) i;
    return -1;
}

/** Loads a session file through the session page, which reads it off the
    message thread, and waits until the page has applied it. */
void loadAndWait (SessionPanel& page, const juce::File& file)
{
    page.loadSessionFrom (file);
    ASSERT_TRUE (UiTest::pumpUntil ([&page] { return ! page.isLoading(); }, 60000));
}

/** Writes data as a session file and loads it through the session page. */
void loadThroughSessionPage (MainComponent& main, const Session::Data& data)
{
    auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vyr-load", ".vyr");
    juce::String error;
    ASSERT_TRUE (writeSessionFile (data, file, error)) << error;
    loadAndWait (*main.getSession(), file);
    file.deleteFile();
}

class MainComponentTest : public ::testing::Test
{
protected:
    void SetUp() override { main = std::make_unique<MainComponent>(); }
    void TearDown() override { main.reset(); }

    std::unique_ptr<MainComponent> main;
};
} // namespace

TEST_F (MainComponentTest, StartsOnTheDevicePageInThePageArea)
{
    EXPECT_EQ (main->getWidth(), 1440);
    EXPECT_EQ (main->getHeight(), 900);
    EXPECT_EQ (main->getCurrentId(), "device");
    ASSERT_NE (main->getCurrentPage(), nullptr);
    EXPECT_EQ (main->getCurrentPage()->getBounds(), juce::Rectangle<int> (122, 142, 1296, 682));
    EXPECT_TRUE (main->getCurrentPage()->isVisible());

    // Exactly one page is visible; every page id has its own page.
    int visible = 0;
    for (auto& stage : stageTable())
        for (auto& group : stage.groups)
            for (auto& page : group.pages)
            {
                auto* c = main->getPage (juce::String::fromUTF8 (page.id));
                ASSERT_NE (c, nullptr) << page.id;
                visible += c->isVisible() ? 1 : 0;
            }
    EXPECT_EQ (visible, 1);

    // Every page id shows its own kind of page: swapping two rows of the
    // page table must not pass.
    auto kind = [this] (const char* id) { return main->getPage (id); };
    const std::vector<std::pair<const char*, bool>> rows = {
        { "device", dynamic_cast<DevicePanel*> (kind ("device")) != nullptr },
        { "channels", dynamic_cast<ChannelsPanel*> (kind ("channels")) != nullptr },
        { "xover", dynamic_cast<XoverPanel*> (kind ("xover")) != nullptr },
        { "target", dynamic_cast<TargetPanel*> (kind ("target")) != nullptr },
        { "reflevel", dynamic_cast<ReferenceLevelPanel*> (kind ("reflevel")) != nullptr },
        { "levelmatch", dynamic_cast<LevelMatchPanel*> (kind ("levelmatch")) != nullptr },
        { "lr_level", dynamic_cast<LRLevelPanel*> (kind ("lr_level")) != nullptr },
        { "imaging", dynamic_cast<ImagingPanel*> (kind ("imaging")) != nullptr },
        { "dashpos", dynamic_cast<DashPositionPanel*> (kind ("dashpos")) != nullptr },
        { "channelcenter", dynamic_cast<ChannelCenterPanel*> (kind ("channelcenter")) != nullptr },
        { "sweep", dynamic_cast<SweepPanel*> (kind ("sweep")) != nullptr },
        { "delay_calc", dynamic_cast<DelayCalcPanel*> (kind ("delay_calc")) != nullptr },
        { "xoveralign", dynamic_cast<XoverAlignPanel*> (kind ("xoveralign")) != nullptr },
        { "rta", dynamic_cast<RTAPanel*> (kind ("rta")) != nullptr },
        { "pinknoise", dynamic_cast<PinkNoisePanel*> (kind ("pinknoise")) != nullptr },
        { "spectrogram", dynamic_cast<SpectrogramPanel*> (kind ("spectrogram")) != nullptr },
        { "eq_recommend", dynamic_cast<EQRecommendPanel*> (kind ("eq_recommend")) != nullptr },
        { "liveeq", dynamic_cast<LiveEQPanel*> (kind ("liveeq")) != nullptr },
        { "spl", dynamic_cast<SPLPanel*> (kind ("spl")) != nullptr },
        { "channel_target", dynamic_cast<ChannelTargetPanel*> (kind ("channel_target")) != nullptr },
        { "compare", dynamic_cast<ComparePanel*> (kind ("compare")) != nullptr },
        { "soundmeter", dynamic_cast<SoundMeterPanel*> (kind ("soundmeter")) != nullptr },
        { "waterfall", dynamic_cast<WaterfallPanel*> (kind ("waterfall")) != nullptr },
        { "distortion", dynamic_cast<DistortionPanel*> (kind ("distortion")) != nullptr },
        { "thd", dynamic_cast<THDPanel*> (kind ("thd")) != nullptr },
        { "acoustics", dynamic_cast<AcousticsPanel*> (kind ("acoustics")) != nullptr },
        { "session", dynamic_cast<SessionPanel*> (kind ("session")) != nullptr },
        { "scope", dynamic_cast<OscilloscopePanel*> (kind ("scope")) != nullptr },
        { "impedance", dynamic_cast<ImpedancePanel*> (kind ("impedance")) != nullptr },
        { "manual", dynamic_cast<ManualPanel*> (kind ("manual")) != nullptr },
    };
    int tableRows = 0;
    for (auto& stage : stageTable())
        for (auto& group : stage.groups)
            tableRows += (int) group.pages.size();
    EXPECT_EQ ((int) rows.size(), tableRows);
    for (const auto& [id, right] : rows)
        EXPECT_TRUE (right) << id;
    EXPECT_EQ (main->getPage ("no-such-page"), nullptr);

    // Without an audio device the status bar says so; the rest works.
    EXPECT_EQ (main->getEngine().deviceManager.getCurrentAudioDevice(), nullptr);
    // The status bar reads the device on its own timer: wait for its text (a
    // busy machine may take a while), with a guard only against a hang.
    UiTest::pumpUntil ([this] { return main->getStatusBar()->getDeviceText().isNotEmpty(); }, 30000);
    EXPECT_EQ (main->getStatusBar()->getDeviceText(), juce::String::fromUTF8 ("오디오 장치 없음"));

    // A component too small for bars gets an empty page area, never a negative one.
    main->setSize (140, 200);
    EXPECT_TRUE (main->getPageBounds().isEmpty());
    EXPECT_GE (main->getPageBounds().getWidth(), 0);
    EXPECT_GE (main->getPageBounds().getHeight(), 0);
}

TEST_F (MainComponentTest, StagesReturnToTheirLastGroupAndPage)
{
    // First visit of stage 3: its first group's first page.
    main->goToStage (3);
    EXPECT_EQ (main->getCurrentId(), "rta");

    // Group tab "EQ" of the current stage: its first page, then the page last shown there.
    main->getTopBar()->onGroup (1);
    EXPECT_EQ (main->getCurrentId(), "eq_recommend");
    main->getTopBar()->onPage (1);
    EXPECT_EQ (main->getCurrentId(), "liveeq");
    main->getTopBar()->onPage (7);  // outside the group: ignored
    EXPECT_EQ (main->getCurrentId(), "liveeq");

    main->getTopBar()->onGroup (0);
    main->showPanel ("spectrogram");
    main->goToStage (0);
    EXPECT_EQ (main->getCurrentId(), "device");

    // Back to stage 3: its last group (RTA) and that group's last page.
    main->getFlowBar()->onStage (3);
    EXPECT_EQ (main->getCurrentId(), "spectrogram");
    main->getTopBar()->onGroup (1);
    EXPECT_EQ (main->getCurrentId(), "liveeq");
    main->goToStage (0);
    main->getStageRail()->onStage (3);
    EXPECT_EQ (main->getCurrentId(), "liveeq");

    // Clicking the current stage, an unknown stage or group does nothing.
    main->goToStage (3);
    main->goToStage (8);
    main->goToStage (-1);
    main->goToGroup (1, 5);
    EXPECT_EQ (main->getCurrentId(), "liveeq");
    EXPECT_EQ (main->getNavMemory().at ("S3"), "1");
    EXPECT_EQ (main->getNavMemory().at ("3:1"), "liveeq");
}

TEST_F (MainComponentTest, LeavingAPageStopsItButShowingItAgainDoesNot)
{
    // A page starts only on a device: the test's own, which runs no audio.
    auto& engine = main->getEngine();
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
    engine.eqEnabled = true;
    engine.crossoverEnabled = false;

    main->showPanel ("reflevel");
    auto* page = main->getReferenceLevel();
    page->startReference();
    ASSERT_TRUE (page->isRunning());
    EXPECT_TRUE (engine.outputEnabled.load());
    EXPECT_FALSE (engine.eqEnabled.load());   // the reference plays flat

    // The page already shown is hidden and shown again, not stopped.
    main->showPanel ("reflevel");
    EXPECT_TRUE (page->isRunning());
    EXPECT_TRUE (page->isVisible());

    main->showPanel ("device");
    EXPECT_FALSE (page->isRunning());
    EXPECT_FALSE (page->isVisible());
    EXPECT_FALSE (engine.outputEnabled.load());
    EXPECT_TRUE (engine.eqEnabled.load());  // restored

    // An id no page carries shows the live-EQ page; the bars show no location.
    main->showPanel ("nowhere");
    EXPECT_EQ (main->getCurrentId(), "nowhere");
    EXPECT_EQ (main->getCurrentPage(), (juce::Component*) main->getLiveEq());
    EXPECT_EQ (main->getTopBar()->getLocation().stage, -1);
    EXPECT_EQ (main->getNavMemory().count ("nowhere"), 0u);
}

TEST_F (MainComponentTest, HelpPaneFollowsThePageAndTheHelpButton)
{
    auto* help = main->getMenuInfo();
    ASSERT_NE (help, nullptr);
    EXPECT_FALSE (help->isVisible());

    main->getTopBar()->onHelp();
    EXPECT_TRUE (help->isVisible());
    EXPECT_TRUE (main->getTopBar()->helpShown);
    EXPECT_EQ (help->getX(), 122);
    EXPECT_EQ (help->getY(), 142);
    EXPECT_GE (help->getHeight(), 70);
    EXPECT_LE (help->getHeight(), std::max (70, main->getPageBounds().getHeight() - 40));

    main->getTopBar()->onHelp();
    EXPECT_FALSE (help->isVisible());
    EXPECT_FALSE (main->getTopBar()->helpShown);
}

TEST_F (MainComponentTest, FrequencyGainHandOverUsesTheNearestBandAndClamps)
{
    auto& engine = main->getEngine();
    ASSERT_FALSE (engine.eqEnabled.load());

    struct Case { std::vector<std::pair<float, float>> pairs; int band; float expected; };
    const Case cases[] = {
        { { { 1000.0f, 10.0f }, { 1000.0f, 10.0f }, { 1000.0f, -10.0f } }, bandOf (1000.0f), 2.0f }, // +20 clamps to +12
        { { { 0.0f, 3.0f } }, 0, 3.0f },                                                           // 0 Hz → 20 Hz band
        { { { -50.0f, 4.0f } }, 0, 4.0f },
        { { { 22.0f, 1.0f } }, 0, 1.0f },                                                          // nearer 20 than 25
        { { { 23.0f, 1.0f } }, 1, 1.0f },
        { { { 1100.0f, -30.0f } }, bandOf (1000.0f), -12.0f },
        { { { 30000.0f, 2.0f } }, 30, 2.0f },
    };

    for (auto& c : cases)
    {
        main->showPanel ("channel_target");
        main->getChannelTarget()->onApplyFixes (c.pairs);
        auto* live = main->getLiveEq();
        EXPECT_EQ (main->getCurrentId(), "liveeq");
        for (int b = 0; b < 31; ++b)
            EXPECT_FLOAT_EQ (live->getWorkingGains()[(size_t) b], b == c.band ? c.expected : 0.0f) << "band " << b;
        EXPECT_TRUE (live->isEqOn());
        EXPECT_EQ (live->getEqButtonText(), juce::String::fromUTF8 ("EQ: 켬"));
        EXPECT_TRUE (engine.eqEnabled.load());
    }

    // An empty list zeroes every band and still shows the live EQ.
    main->showPanel ("rta");
    main->getChannelTarget()->onApplyFixes ({});
    EXPECT_EQ (main->getCurrentId(), "liveeq");
    for (auto g : main->getLiveEq()->getWorkingGains())
        EXPECT_EQ (g, 0.0f);
}

TEST_F (MainComponentTest, GainHandOverFillsEveryChannelAndStaysOnTheRecommendation)
{
    main->showPanel ("eq_recommend");
    GraphicEqGains gains {};
    gains[5] = -3.0f;
    gains[20] = 1.5f;

    main->getEqRecommend()->onApply ({ "fl_mw", "fr_mw" }, gains);
    EXPECT_EQ (main->getCurrentId(), "eq_recommend");

    auto* live = main->getLiveEq();
    EXPECT_EQ (live->getCurrentChannel(), "fl_mw");
    EXPECT_EQ (live->getSelectedItemId(), live->getListedChannels().indexOf ("fl_mw") + 2);
    const auto exported = live->exportChannelGains();
    ASSERT_EQ (exported.count ("fl_mw"), 1u);
    ASSERT_EQ (exported.count ("fr_mw"), 1u);
    EXPECT_EQ (exported.at ("fr_mw"), gains);
    EXPECT_EQ (live->editor->gains, std::vector<float> (gains.begin(), gains.end()));
    EXPECT_TRUE (live->isEqOn());

    // An id the selector does not list: "(채널 없음)", still written and switched on.
    main->getEqRecommend()->onApply ({ "no_such" }, gains);
    EXPECT_EQ (live->getCurrentChannel(), "");
    EXPECT_EQ (live->getSelectedItemId(), 1);
    EXPECT_EQ (live->exportChannelGains().count ("no_such"), 1u);
}

TEST_F (MainComponentTest, WiringCarriesTargetsCalibrationResultsAndChannels)
{
    // Target provider: the target page's 301-point curve, from the start.
    std::vector<float> f, d;
    EXPECT_TRUE (main->getRta()->targetProvider (f, d));
    EXPECT_EQ (f.size(), 301u);
    main->getTarget()->curveChoice.setSelectedId (3, juce::sendNotificationSync);   // "평탄"
    EXPECT_TRUE (main->getCompare()->targetProvider (f, d));
    EXPECT_EQ (d, std::vector<float> (301, 0.0f));

    main->getTarget()->onApply ({ 100.0f, 200.0f }, { 1.0f, 2.0f });
    EXPECT_EQ (main->getEqRecommend()->targetFreqs, (std::vector<float> { 100.0f, 200.0f }));
    EXPECT_EQ (main->getRta()->targetCurve, RTAPanel::curveToGrid ({ 100.0f, 200.0f }, { 1.0f, 2.0f }));
    EXPECT_EQ (main->getLiveEq()->targetDb, (std::vector<float> { 1.0f, 2.0f }));
    EXPECT_EQ (main->getSpl()->targetFreqs, (std::vector<float> { 100.0f, 200.0f }));
    EXPECT_EQ (main->getChannelTarget()->targetDb, (std::vector<float> { 1.0f, 2.0f }));

    // The RTA page takes the flag first: a swapped call would read 112.5 as
    // "calibrated" and the flag as an offset of 1 dB.
    main->getReferenceLevel()->onCalibrationChanged (112.5f, true);
    EXPECT_TRUE (main->getRta()->calibrated);
    EXPECT_FLOAT_EQ (main->getRta()->calOffsetDb, 112.5f);
    EXPECT_EQ (main->getRta()->calibrationStatus.getText(), juce::String::fromUTF8 ("보정값 112.5 dB  (dB SPL)"));
    EXPECT_TRUE (main->getSpl()->isCalibrated());
    main->getReferenceLevel()->onCalibrationChanged (112.5f, false);
    EXPECT_FALSE (main->getRta()->calibrated);
    EXPECT_FLOAT_EQ (main->getRta()->calOffsetDb, 0.0f);

    // Providers are empty without results and follow the time-alignment page.
    EXPECT_TRUE (main->getCompare()->afterProvider().empty());
    auto* sweep = main->getSweep();
    sweep->restoreResults ({ measurement ("fl_tw", 1.0f), measurement ("fr_tw", 2.0f) });
    const auto after = main->getCompare()->afterProvider();
    ASSERT_EQ (after.size(), 2u);
    EXPECT_EQ (after[1].id, "fr_tw");
    EXPECT_EQ (after[1].magDb, measurement ("fr_tw", 2.0f).magDb);
    EXPECT_TRUE (main->getCompare()->beforeProvider().empty());
    main->getCompare()->onSetBefore();
    EXPECT_EQ (main->getCompare()->beforeProvider().size(), 2u);

    main->showPanel ("channel_target");
    EXPECT_EQ (main->getChannelTarget()->getMeasurements().size(), 2u);

    // A new sweep result reaches the waterfall, and the recommendation's
    // sources while that page is shown; a hidden one takes them when shown.
    const auto m = measurement ("fl_tw", 1.0f);
    auto* recommend = main->getEqRecommend();
    recommend->measured.clear();
    sweep->onMeasured (m.ir, 44100.0, m.magDb, m.phaseDeg);
    EXPECT_EQ (main->getWaterfall()->getImpulse(), m.ir);
    EXPECT_EQ (main->getWaterfall()->getSampleRate(), 44100.0);
    EXPECT_TRUE (recommend->measured.empty());
    main->showPanel ("eq_recommend");
    EXPECT_EQ (recommend->measured.size(), 2u);
    recommend->measured.clear();
    sweep->onMeasured (m.ir, 44100.0, m.magDb, m.phaseDeg);
    EXPECT_EQ (recommend->measured.size(), 2u);

    // Enabled channels reach the pages that list them; a catalogue change
    // drops a removed id everywhere first.
    main->getChannels()->setEnabledChannels ({ "fl_tw", "fr_tw", "ghost" });
    EXPECT_EQ (main->getChannels()->getEnabledChannels(), (std::set<juce::String> { "fl_tw", "fr_tw" }));
    EXPECT_EQ (main->getSweep()->getEnabledChannels(), (std::set<juce::String> { "fl_tw", "fr_tw" }));
    EXPECT_EQ (main->getChannelTarget()->enabledChannels, (std::set<juce::String> { "fl_tw", "fr_tw" }));
    EXPECT_EQ (main->getXover()->getVisibleChannels(), juce::StringArray ({ "fl_tw", "fr_tw" }));

    auto& catalogue = ChannelCatalogue::instance();
    catalogue.remove ("fr_tw");
    EXPECT_EQ (main->getChannelTarget()->enabledChannels, (std::set<juce::String> { "fl_tw" }));
    EXPECT_EQ (main->getXover()->getVisibleChannels(), juce::StringArray ({ "fl_tw" }));
    EXPECT_FALSE (main->getLiveEq()->getListedChannels().contains ("fr_tw"));

    // The catalogue outlives the main component; its callback must not.
    main.reset();
    EXPECT_FALSE ((bool) catalogue.onChanged);
    catalogue.add ("Extra", "Custom", 5, 3);

    // Later tests start from the default channels again.
    catalogue.channels = defaultChannels();
    catalogue.save();
}

TEST_F (MainComponentTest, EveryPageJudgesAgainstTheTargetPagesCurveFromTheStart)
{
    // Before "곡선 적용" is ever pressed, the pages that score against a
    // target hold the target page's current curve, as after an apply.
    std::vector<float> f, d;
    main->getTarget()->getTarget (f, d);
    ASSERT_EQ (f.size(), 301u);
    auto expectTheTargetPagesCurve = [&]
    {
        EXPECT_EQ (main->getEqRecommend()->targetFreqs, f);
        EXPECT_EQ (main->getRta()->targetCurve, RTAPanel::curveToGrid (f, d));
        EXPECT_EQ (main->getLiveEq()->targetDb, d);
        EXPECT_EQ (main->getSpl()->targetFreqs, f);
        EXPECT_EQ (main->getSpl()->targetDb, d);
        EXPECT_EQ (main->getChannelTarget()->targetDb, d);
    };
    expectTheTargetPagesCurve();

    // A loaded session carries no target: the pages keep the same one.
    Session::Data data;
    data.channels = { measurement ("fl_tw", 1.0f) };
    loadThroughSessionPage (*main, data);
    expectTheTargetPagesCurve();
}

TEST_F (MainComponentTest, EmptySessionCarriesOnlyTheLevels)
{
    const auto data = main->getSession()->sessionProvider();
    EXPECT_TRUE (data.channels.empty());
    EXPECT_TRUE (data.baseline.empty());
    EXPECT_EQ (data.autoProgress.step, -1);
    EXPECT_TRUE (data.autoProgress.states.empty());
    EXPECT_FALSE (data.distortion.valid);
    EXPECT_FALSE (data.acoustics.valid);
    EXPECT_FLOAT_EQ (data.outputRefDBFS, -20.0f);
    EXPECT_FLOAT_EQ (data.targetSPL, 85.0f);
    EXPECT_TRUE (data.title.isEmpty());
    EXPECT_EQ (data.format, 0);
    EXPECT_TRUE (main->getSession()->chartProvider().empty());
}

TEST_F (MainComponentTest, LoadThenSaveKeepsTheLoadedDistortionAndAcoustics)
{
    Session::Data file;
    file.channels = { measurement ("fl_tw", 1.0f) };
    file.distortion.valid = true;
    file.distortion.channelName = juce::String::fromUTF8 ("출력: 2");
    file.distortion.worstThdPct = 1.5f;
    file.acoustics.valid = true;
    file.acoustics.t20Ms = 420.0f;
    file.acoustics.bandCentres = { 125.0f };

    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vyr-load", "");
    folder.createDirectory();
    juce::String error;
    ASSERT_TRUE (writeSessionFile (file, folder.getChildFile ("job.vyr"), error));

    auto* page = main->getSession();
    loadAndWait (*page, folder.getChildFile ("job.vyr"));
    ASSERT_FALSE (main->getDistortion()->lastResult.valid);   // the pages stay unchanged
    ASSERT_FALSE (main->getAcoustics()->lastResult.valid);

    auto saved = page->collectSession();
    EXPECT_TRUE (saved.distortion.valid);
    EXPECT_EQ (saved.distortion.channelName, file.distortion.channelName);
    EXPECT_EQ (saved.distortion.worstThdPct, 1.5f);
    EXPECT_TRUE (saved.acoustics.valid);
    EXPECT_EQ (saved.acoustics.t20Ms, 420.0f);
    EXPECT_EQ (saved.acoustics.bandCentres, file.acoustics.bandCentres);

    // A new valid result of the page replaces the loaded one, also once it is gone again.
    main->getAcoustics()->lastResult.valid = true;
    main->getAcoustics()->lastResult.t20Ms = 300.0f;
    EXPECT_EQ (page->collectSession().acoustics.t20Ms, 300.0f);
    main->getAcoustics()->lastResult.valid = false;
    EXPECT_FALSE (page->collectSession().acoustics.valid);
    EXPECT_TRUE (page->collectSession().distortion.valid);

    // The next load replaces them: a file without them leaves none.
    ASSERT_TRUE (writeSessionFile (Session::Data(), folder.getChildFile ("empty.vyr"), error));
    loadAndWait (*page, folder.getChildFile ("empty.vyr"));
    saved = page->collectSession();
    EXPECT_FALSE (saved.distortion.valid);
    EXPECT_FALSE (saved.acoustics.valid);

    folder.deleteRecursively();
}

TEST_F (MainComponentTest, ANewerDistortionResultReplacesTheLoadedOneForGood)
{
    Session::Data file;
    file.distortion.valid = true;
    file.distortion.channelName = juce::String::fromUTF8 ("출력: 2");
    file.distortion.worstThdPct = 1.5f;
    loadThroughSessionPage (*main, file);
    ASSERT_TRUE (main->getSession()->collectSession().distortion.valid);

    // A new valid result, then a new sweep started and stopped, with no
    // session assembled in between: the page keeps its new result, and the
    // loaded summary does not come back.
    auto* distortion = main->getDistortion();
    ASSERT_TRUE (FakeAudioDeviceType::openIn (main->getEngine().deviceManager));   // the page starts only on a device
    distortion->durationBox.setSelectedId (1, juce::dontSendNotification);
    distortion->startSweep();
    runDistortionSweep (*distortion, 0.1f, 0.1f);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! distortion->isRunning(); }, 5000));
    ASSERT_TRUE (distortion->lastResult.valid);
    const auto measured = distortion->lastResult.worstThdPct;
    ASSERT_NE (measured, 1.5f);
    distortion->startSweep();
    distortion->stopActivity();
    ASSERT_TRUE (distortion->lastResult.valid);

    // Save, PDF, HTML and CSV are all written from this record.
    auto* page = main->getSession();
    const auto saved = page->collectSession();
    EXPECT_TRUE (saved.distortion.valid);
    EXPECT_EQ (saved.distortion.worstThdPct, measured);
    EXPECT_EQ (saved.distortion.channelName, juce::String::fromUTF8 ("출력: 전체"));
}

TEST_F (MainComponentTest, NoiseAloneGivesTheSessionTheReportsAndAutoNoFigure)
{
    // A distortion sweep and a room measurement played into an output that
    // reaches no loudspeaker: the microphone hears only the car's noise. The
    // session, the report pictures and the AUTO context carry neither.
    ASSERT_TRUE (FakeAudioDeviceType::openIn (main->getEngine().deviceManager));
    auto* distortion = main->getDistortion();
    distortion->durationBox.setSelectedId (1, juce::dontSendNotification);
    distortion->startSweep();
    runDistortionRecording (*distortion, arrivalSignals::roomNoise ("hum50", (size_t) distortion->getRecordLength(), 3, 5e-3));
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! distortion->isRunning(); }, 5000));

    const auto n = roomMeasurement::samplesFor (14);
    const auto results = roomMeasurement::measure (roomMeasurement::pinkNoise (n, 4), arrivalSignals::roomNoise ("white", n, 5, 5e-3),
                                                   14, { 200.0f });
    ASSERT_EQ (results.size(), 1u);
    main->getAcoustics()->processSnapshot (results.front());

    const auto saved = main->getSession()->collectSession();
    EXPECT_FALSE (saved.distortion.valid);
    EXPECT_FALSE (saved.acoustics.valid);
    EXPECT_TRUE (main->getSession()->chartProvider().empty());
    const auto context = main->makeAutoContext();
    EXPECT_FALSE (context.session.distortion.valid);
    EXPECT_FALSE (context.session.acoustics.valid);
}

TEST_F (MainComponentTest, TheNoiseVerdictNamesTheMetersWeighting)
{
    // The sound meter reads A-weighted: the noise verdict and the
    // assistant say dB(A), not dB SPL; under C weighting dB(C).
    auto* meter = main->getSoundMeter();
    for (const auto& [id, unit] : { std::pair<int, const char*> { 2, " dB(A)" }, { 3, " dB(C)" } })
    {
        meter->weightingBox.setSelectedId (id, juce::sendNotificationSync);
        meter->currentLevelDb = 45.0f;
        auto context = main->makeAutoContext();
        context.micCalibrated = true;
        const auto verdict = AutoFlow::judge (AutoFlow::steps()[3], context);
        EXPECT_EQ (verdict.summary, juce::String::fromUTF8 ("배경 소음 45.0") + unit + juce::String::fromUTF8 (" — 측정하기 좋은 조건입니다."));
    }
}

TEST_F (MainComponentTest, AKeptDistortionResultIsSavedUnderTheOutputItWasMeasuredOn)
{
    // A result on output 1, then a sweep on output 2, which reaches no
    // loudspeaker here (the microphone hears output 1 only): the page keeps
    // output 1's figures, and the session saves them under output 1's name,
    // whatever the output box shows now.
    auto* distortion = main->getDistortion();
    ASSERT_TRUE (FakeAudioDeviceType::openIn (main->getEngine().deviceManager));
    distortion->durationBox.setSelectedId (1, juce::dontSendNotification);
    distortion->outputBox.setSelectedId (2, juce::sendNotificationSync);   // "출력: 1"
    distortion->startSweep();
    runDistortionSweep (*distortion, 0.1f, 0.1f);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! distortion->isRunning(); }, 5000));
    ASSERT_TRUE (distortion->lastResult.valid);
    const auto measured = distortion->lastResult.worstThdPct;

    distortion->outputBox.setSelectedId (3, juce::sendNotificationSync);   // "출력: 2"
    distortion->startSweep();
    runDistortionSweep (*distortion, 0.1f, 0.1f);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! distortion->isRunning(); }, 5000));

    const auto saved = main->getSession()->collectSession();
    EXPECT_TRUE (saved.distortion.valid);
    EXPECT_EQ (saved.distortion.worstThdPct, measured);
    EXPECT_EQ (saved.distortion.channelName, juce::String::fromUTF8 ("출력: 1"));
}

namespace
{
/** A measurement with a visible impulse and a flat response. */
ChannelMeasurement drawnMeasurement (const juce::String& id, float delayMs)
{
    auto m = measurement (id, delayMs);
    m.ir.assign (2000, 0.0f);
    m.ir[240] = 1.0f;
    m.ir[260] = -0.4f;
    m.magDb.assign (1025, -3.0f);
    m.phaseDeg.assign (1025, 10.0f);
    return m;
}

/** Pixels of a strong colour (curves, traces), as opposed to the grey texts,
    grid and white captions of an empty chart. */
int colourfulPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = bits.getPixelColour (x, y);
            const int hi = std::max ({ c.getRed(), c.getGreen(), c.getBlue() });
            const int lo = std::min ({ c.getRed(), c.getGreen(), c.getBlue() });
            n += hi > 150 && hi - lo > 80 ? 1 : 0;
        }
    return n;
}
} // namespace

TEST_F (MainComponentTest, LoadedSessionSwitchesItsChannelsOnAndTheReportShowsThem)
{
    main->setSize (1440, 900);
    main->getChannels()->setEnabledChannels ({ "ce_tw" });

    Session::Data file;
    file.channels = { drawnMeasurement ("fl_tw", 1.0f), drawnMeasurement ("fr_tw", 2.0f),
                      drawnMeasurement ("fl_mw", 1.5f), drawnMeasurement ("sub_l", 4.0f) };
    file.baseline = { drawnMeasurement ("fr_mw", 1.0f) };
    // Measured after a loopback calibration of 1.5 ms.
    for (auto& m : file.channels)
        m.correction = { true, 1.5f, true };

    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vyr-load", "");
    folder.createDirectory();
    juce::String error;
    ASSERT_TRUE (writeSessionFile (file, folder.getChildFile ("job.vyr"), error));
    loadAndWait (*main->getSession(), folder.getChildFile ("job.vyr"));
    folder.deleteRecursively();

    // The measured channels (current and before correction) are on; the
    // channel that was on stays on.
    const std::set<juce::String> expected { "ce_tw", "fl_mw", "fl_tw", "fr_mw", "fr_tw", "sub_l" };
    EXPECT_EQ (main->getChannels()->getEnabledChannels(), expected);
    EXPECT_EQ (main->getSweep()->getEnabledChannels(), expected);

    // The time page shows the four loaded results.
    int withResult = 0;
    for (auto& lane : main->getSweep()->getIRLanes().getLanes())
        withResult += lane.hasResult ? 1 : 0;
    EXPECT_EQ (withResult, 4);
    EXPECT_EQ (main->getSweep()->getLoopbackText(), juce::String::fromUTF8 ("루프백 보정됨 · 1.500 ms (불러온 세션)"));

    // A report made right away shows them: impulse lanes on the time page,
    // two loaded curves and their sum on the crossover-alignment page.
    const auto pictures = main->reportPictures();
    ASSERT_EQ (pictures.size(), 2u);
    EXPECT_GT (colourfulPixels (pictures[0].second, { 100, 120, 640, 380 }), 2000);
    EXPECT_GT (colourfulPixels (pictures[1].second, { 120, 120, 980, 480 }), 1000);
    for (auto& [caption, image] : pictures)
        UiTest::writePng (image, juce::File (VYR_TEST_OUTPUT_DIR), "loaded-session", caption + ".png");
}

TEST_F (MainComponentTest, AppliedSessionIsClampedAndSavesTheAutoProgress)
{
    Session::Data data;
    data.channels = { measurement ("fl_tw", 1.0f), measurement ("fr_tw", 2.0f, true) };

    Session::ChannelGains longEntry { "fl_tw", std::vector<float> (40, 1.0f) };
    longEntry.gains[30] = 4.0f;
    Session::ChannelGains shortEntry { "fr_tw", std::vector<float> (10, -2.0f) };
    data.corrections.liveEq = { longEntry, shortEntry };
    data.corrections.liveEqOn = true;
    data.corrections.recommend = { { "fl_tw", std::vector<float> (33, 0.5f), 2 }, { "fl_tw", std::vector<float> (3, 1.0f), 4 } };

    data.autoProgress.step = 25;
    data.autoProgress.states = { { "prep", 0 }, { "device", 7 }, { "reflevel", -2 }, { "bogus", 1 } };

    main->showPanel ("thd");
    main->getSession()->onSessionLoaded (Session::Data (data));
    EXPECT_EQ (main->getCurrentId(), "thd");  // the page shown does not change

    // Baseline captured from the loaded results, without the clipped one.
    const auto baseline = main->getSweep()->getBaseline();
    ASSERT_EQ (baseline.size(), 1u);
    EXPECT_EQ (baseline[0].id, "fl_tw");

    const auto gains = main->getLiveEq()->exportChannelGains();
    ASSERT_EQ (gains.size(), 2u);
    EXPECT_EQ (gains.at ("fl_tw")[30], 4.0f);
    EXPECT_EQ (gains.at ("fl_tw")[0], 1.0f);
    EXPECT_EQ (gains.at ("fr_tw")[9], -2.0f);
    EXPECT_EQ (gains.at ("fr_tw")[10], 0.0f);
    EXPECT_TRUE (main->getLiveEq()->isEqOn());
    EXPECT_TRUE (main->getEngine().eqEnabled.load());

    const auto recommend = main->getEqRecommend()->exportRecommendations();
    ASSERT_EQ (recommend.size(), 1u);
    EXPECT_EQ (recommend[0].round, 4);
    ASSERT_EQ (recommend[0].gains.size(), 31u);
    EXPECT_EQ (recommend[0].gains[2], 1.0f);
    EXPECT_EQ (recommend[0].gains[3], 0.0f);

    EXPECT_FALSE (main->isAutoMode());
    EXPECT_EQ (main->getAutoStep(), 18);
    const auto& states = main->getAutoStates();
    ASSERT_EQ (states.size(), AutoFlow::steps().size());
    EXPECT_EQ (states[0], 0);
    EXPECT_EQ (states[1], 3);
    EXPECT_EQ (states[2], 0);
    for (size_t i = 3; i < states.size(); ++i)
        EXPECT_EQ (states[i], 3);

    auto progress = Platform::openSettings ("VYR Auto Progress");
    EXPECT_EQ (progress->getValue ("step"), "verify");
    EXPECT_TRUE (progress->getValue ("states").startsWith ("prep=0;device=3;reflevel=0;noise=3;"));
}

TEST_F (MainComponentTest, SessionSurvivesAssembleApplyAssemble)
{
    auto* sweep = main->getSweep();
    sweep->restoreResults ({ measurement ("fl_tw", 1.0f), measurement ("fr_mw", 3.5f) });
    sweep->setBaseline ({ measurement ("fl_tw", 1.2f) });

    GraphicEqGains gains {};
    gains[8] = -4.0f;
    main->getEqRecommend()->onApply ({ "fr_mw" }, gains);

    CrossoverSetting xo;
    xo.channel = "fl_tw";
    xo.hpfHz = 2500.0f;
    xo.peqs = { PeqBand { 3000.0f, -2.0f, 2.0f } };
    main->getXover()->importSettings ({ xo });

    main->getEqRecommend()->restoreRecommendations ({ EQRecommendPanel::Recommendation::fromSession ({ "fr_mw", std::vector<float> (31, -1.0f), 3 }) });
    main->getDistortion()->lastResult.valid = true;
    main->getDistortion()->lastResult.freqs = { 100.0f, 200.0f };
    main->getDistortion()->lastResult.thdPct = { 1.0f, 2.0f };
    main->getDistortion()->lastResult.rubBuzzPct = { 0.1f, 0.2f };
    main->getDistortion()->lastResult.worstThdPct = 2.0f;
    main->getDistortion()->lastResultChannelName = juce::String::fromUTF8 ("출력: 3");

    Session::Data withAuto;
    withAuto.autoProgress.step = 4;
    withAuto.autoProgress.states = { { "device", 1 } };
    main->applySession (withAuto);  // sets the AUTO states (and clears the results)
    sweep->restoreResults ({ measurement ("fl_tw", 1.0f), measurement ("fr_mw", 3.5f) });
    sweep->setBaseline ({ measurement ("fl_tw", 1.2f) });
    main->getEqRecommend()->onApply ({ "fr_mw" }, gains);
    main->getXover()->importSettings ({ xo });
    main->getEqRecommend()->restoreRecommendations ({ EQRecommendPanel::Recommendation::fromSession ({ "fr_mw", std::vector<float> (31, -1.0f), 3 }) });

    const auto first = main->assembleSession();
    EXPECT_EQ (first.channels.size(), 2u);
    EXPECT_EQ (first.autoProgress.step, 4);
    EXPECT_TRUE (first.distortion.valid);
    EXPECT_EQ (first.distortion.channelName, juce::String::fromUTF8 ("출력: 3"));

    // Apply to a fresh component, then assemble again.
    main.reset();
    main = std::make_unique<MainComponent>();
    main->applySession (first);
    const auto second = main->assembleSession();

    ASSERT_EQ (second.channels.size(), first.channels.size());
    for (size_t i = 0; i < first.channels.size(); ++i)
    {
        EXPECT_EQ (second.channels[i].id, first.channels[i].id);
        EXPECT_EQ (second.channels[i].ir, first.channels[i].ir);
        EXPECT_EQ (second.channels[i].magDb, first.channels[i].magDb);
        EXPECT_EQ (second.channels[i].phaseDeg, first.channels[i].phaseDeg);
        EXPECT_EQ (second.channels[i].delayMs, first.channels[i].delayMs);
        EXPECT_EQ (second.channels[i].polarityPositive, first.channels[i].polarityPositive);
    }
    ASSERT_EQ (second.baseline.size(), 1u);
    EXPECT_EQ (second.baseline[0].delayMs, 1.2f);

    ASSERT_EQ (second.corrections.liveEq.size(), first.corrections.liveEq.size());
    for (size_t i = 0; i < first.corrections.liveEq.size(); ++i)
    {
        EXPECT_EQ (second.corrections.liveEq[i].channel, first.corrections.liveEq[i].channel);
        EXPECT_EQ (second.corrections.liveEq[i].gains, first.corrections.liveEq[i].gains);
    }
    EXPECT_EQ (second.corrections.liveEqOn, first.corrections.liveEqOn);

    ASSERT_EQ (second.corrections.crossover.size(), 1u);
    EXPECT_EQ (second.corrections.crossover[0].channel, "fl_tw");
    EXPECT_EQ (second.corrections.crossover[0].hpfHz, 2500.0f);
    EXPECT_EQ (second.corrections.crossover[0].hpfSlope, first.corrections.crossover[0].hpfSlope);
    ASSERT_EQ (second.corrections.crossover[0].peqs.size(), 1u);
    EXPECT_EQ (second.corrections.crossover[0].peqs[0].gainDb, -2.0f);

    ASSERT_EQ (second.corrections.recommend.size(), 1u);
    EXPECT_EQ (second.corrections.recommend[0].key, "fr_mw");
    EXPECT_EQ (second.corrections.recommend[0].gains, first.corrections.recommend[0].gains);
    EXPECT_EQ (second.corrections.recommend[0].round, 3);

    EXPECT_EQ (second.autoProgress.step, first.autoProgress.step);
    ASSERT_EQ (second.autoProgress.states.size(), first.autoProgress.states.size());
    for (size_t i = 0; i < first.autoProgress.states.size(); ++i)
    {
        EXPECT_EQ (second.autoProgress.states[i].id, first.autoProgress.states[i].id);
        EXPECT_EQ (second.autoProgress.states[i].state, first.autoProgress.states[i].state);
    }

    // The distortion result stays in the record only: the page is unchanged,
    // and the loaded result is assembled again.
    EXPECT_FALSE (main->getDistortion()->lastResult.valid);
    EXPECT_TRUE (second.distortion.valid);
    EXPECT_EQ (second.distortion.channelName, first.distortion.channelName);
    EXPECT_EQ (second.distortion.thdPct, first.distortion.thdPct);
}

TEST_F (MainComponentTest, EveryReaderOfTheDelaysLeavesOutWhatThePageMarksForANewSweep)
{
    // Both tweeters were corrected with the loop latency, the woofer, measured
    // last, with the driver's figure: the page compares in the woofer's.
    auto tw = measurement ("fl_tw", 5.0f), wf = measurement ("fl_wf", 12.17f), rt = measurement ("fr_tw", 3.5f);
    tw.correction = rt.correction = { true, 32.0f / 3.0f };
    wf.correction = { true, 0.0f };
    wf.newest = true;

    auto check = [this] (const char* what)
    {
        SCOPED_TRACE (what);
        auto* sweep = main->getSweep();
        for (auto& r : sweep->getTableModel().rows)
            EXPECT_EQ (r.relative, r.id == "fl_wf" ? juce::String::fromUTF8 ("기준") : juce::String::fromUTF8 ("재측정")) << r.id;

        const auto align = main->getXoverAlign()->measuredProvider();
        ASSERT_EQ (align.size(), 3u);
        for (auto& m : align)
            EXPECT_EQ (m.needsRemeasure, m.id != "fl_wf") << m.id;

        const auto context = main->makeAutoContext();
        const auto toAdd = delaysToAdd (context.session.channels);
        ASSERT_EQ (toAdd.size(), 3u);
        for (size_t i = 0; i < toAdd.size(); ++i)
            EXPECT_EQ (toAdd[i].hasValue(), context.session.channels[i].id == "fl_wf") << context.session.channels[i].id;
    };

    main->getChannels()->setEnabledChannels ({ "fl_tw", "fl_wf", "fr_tw" });
    main->getSweep()->restoreResults ({ tw, wf, rt });
    check ("restored");

    // A session file keeps the choice.
    loadThroughSessionPage (*main, main->assembleSession());
    check ("saved and loaded");
}

TEST_F (MainComponentTest, ASwitchedOffChannelIsInNoOnesDelays)
{
    auto u = [] (const char* s) { return juce::String::fromUTF8 (s); };

    // FL tweeter 5 ms, FL woofer 3.5 ms, sub left 10 ms; then the sub is
    // switched off on the channels page.
    main->getChannels()->setEnabledChannels ({ "fl_tw", "fl_wf", "sub_l" });
    main->getSweep()->restoreResults ({ measurement ("fl_tw", 5.0f), measurement ("fl_wf", 3.5f), measurement ("sub_l", 10.0f) });
    main->getChannels()->setEnabledChannels ({ "fl_tw", "fl_wf" });

    // The page.
    juce::StringArray cards;
    for (auto& c : main->getSweep()->getChannelCards().getCards())
        cards.add (c.name + " " + c.valueText);
    EXPECT_EQ (cards.joinIntoString ("|"), "FL Tweeter +0.00 ms|FL Woofer +1.50 ms");
    EXPECT_EQ (main->getSweep()->getAdviceText(), juce::String::fromUTF8 ("FL Woofer: DSP 지연 +1.50 ms 추가\n(FL Tweeter: 가장 늦게 도착 — 지연 0 ms 그대로)"));

    // The session's reports: the same values, the sub listed as switched off.
    const auto session = main->assembleSession();
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vyr-delays", "");
    folder.createDirectory();
    juce::String error;
    ASSERT_TRUE (writeMeasurementCsv (session, folder.getChildFile ("t.csv"), error)) << error;
    ASSERT_TRUE (writeHtmlReport (session, folder.getChildFile ("t.html"), {}, error)) << error;
    const auto csv = folder.getChildFile ("t.csv").loadFileAsString();
    const auto html = folder.getChildFile ("t.html").loadFileAsString();
    folder.deleteRecursively();

    EXPECT_TRUE (csv.contains ("\"FL Tweeter\",5.00,0.00,")) << csv;
    EXPECT_TRUE (csv.contains ("\"FL Woofer\",3.50,1.50,")) << csv;
    EXPECT_TRUE (csv.contains (u ("\"Sub Left\",10.00,채널 꺼짐,"))) << csv;
    EXPECT_TRUE (html.contains (u ("<tr><td>FL Tweeter</td><td class=\"num\">5.00 ms</td><td class=\"num\">기준 (0)</td>")));
    EXPECT_TRUE (html.contains ("<tr><td>FL Woofer</td><td class=\"num\">3.50 ms</td><td class=\"num\">+1.50 ms</td>"));
    EXPECT_TRUE (html.contains (u ("<tr><td>Sub Left</td><td class=\"num\">10.00 ms</td><td>채널 꺼짐</td>")));

    juce::StringArray sheetRows;
    for (auto& block : buildDspSheet (session, true))
        if (block.kind == ReportBlock::dataRow)
            sheetRows.add (block.cells[0] + " " + block.cells[1] + " " + block.cells[2]);
    EXPECT_EQ (sheetRows.joinIntoString ("|"), u ("FL Tweeter 0 (기준) 0.0 cm|FL Woofer +1.50 ms 51.5 cm|Sub Left 채널 꺼짐 -"));

    // Nor is its polarity written beside "채널 꺼짐" (nothing is to be set on
    // a channel that does not play); the others' is, in every report.
    const auto sheet = buildDspSheet (session, true);
    const auto toAdd = delaysToAdd (session.channels);
    ASSERT_EQ (session.channels.size(), 3u);
    for (size_t i = 0; i < session.channels.size(); ++i)
    {
        const auto& c = session.channels[i];
        SCOPED_TRACE (c.name);
        const bool off = c.id == "sub_l";
        ASSERT_EQ (c.switchedOff, off);
        const auto csvLine = csv.fromFirstOccurrenceOf ("\"" + c.name + "\",", false, false).upToFirstOccurrenceOf ("\n", false, false);
        const auto htmlRow = html.fromFirstOccurrenceOf ("<tr><td>" + c.name + "</td>", false, false).upToFirstOccurrenceOf ("</tr>", false, false);
        juce::String sheetCell;
        for (auto& block : sheet)
            if (block.kind == ReportBlock::dataRow && block.cells.size() == 5 && block.cells[0] == c.name)
                sheetCell = block.cells[3];
        const juce::String said[] { csvLine.fromLastOccurrenceOf (",", false, false).trim(),
                                    htmlRow.upToLastOccurrenceOf ("</td>", false, false).fromLastOccurrenceOf (">", false, false),
                                    reportChannelCells (c, toAdd[i])[4], sheetCell };
        for (const auto& text : said)
        {
            EXPECT_FALSE (text.isEmpty());
            EXPECT_EQ (text == "-", off) << text;
        }
    }

    // AUTO and the assistant read the same record.
    const auto context = main->makeAutoContext();
    const auto& steps = AutoFlow::steps();
    const auto step = std::find_if (steps.begin(), steps.end(), [] (const AutoFlow::Step& s) { return s.check == AutoFlow::timeAlignment; });
    ASSERT_NE (step, steps.end());
    const auto verdict = AutoFlow::judge (*step, context);
    EXPECT_EQ (verdict.details.joinIntoString (" / "),
               u ("기준(가장 먼 유닛): 프론트 좌측 트위터  —  지연 0 ms 유지 / "
                  "프론트 좌측 우퍼 : DSP 지연 1.50 ms 입력   (거리차 51.5 cm) / "
                  "서브우퍼 좌 : 채널 꺼짐 (지연 계산에서 제외)"));

    const auto items = Assist::evaluate (context);
    const auto reference = std::find_if (items.begin(), items.end(), [] (const Assist::Item& i) { return i.id == "reference_channel"; });
    ASSERT_NE (reference, items.end());
    EXPECT_EQ (reference->evidence.size(), 2u);
    EXPECT_EQ (reference->evidence.back().text, u ("프론트 좌측 우퍼 +1.50 ms"));
    EXPECT_TRUE (std::none_of (items.begin(), items.end(), [] (const Assist::Item& i) { return i.id == "sub_late"; }));
}

namespace
{
/** What every reader of the delays to add says, channel by channel ("|"
    between channels): the page's cards and DSP card, the CSV's and HTML's
    delay columns, the DSP sheet, the PDF's result table, the AUTO timing
    verdict and the assistant's reference finding, all from the record the
    session page would save; and the arrivals of the page's table and the
    PDF's result table. */
struct DelayReaders
{
    juce::String cards, dspCard, csv, html, sheet, pdf, verdict, assistant, tableArrivals, pdfArrivals;

    bool operator== (const DelayReaders& o) const
    {
        return cards == o.cards && dspCard == o.dspCard && csv == o.csv && html == o.html && sheet == o.sheet
            && pdf == o.pdf && verdict == o.verdict && assistant == o.assistant && tableArrivals == o.tableArrivals
            && pdfArrivals == o.pdfArrivals;
    }
};

std::ostream& operator<< (std::ostream& out, const DelayReaders& r)
{
    return out << "\ncards: " << r.cards << "\nDSP card: " << r.dspCard << "\nCSV: " << r.csv << "\nHTML: " << r.html
               << "\nsheet: " << r.sheet << "\nPDF: " << r.pdf << "\nAUTO: " << r.verdict << "\nassistant: " << r.assistant
               << "\ntable arrivals: " << r.tableArrivals << "\nPDF arrivals: " << r.pdfArrivals;
}

DelayReaders delayReaders (MainComponent& main)
{
    DelayReaders r;
    auto* sweep = main.getSweep();
    juce::StringArray cards, dspCard;
    for (auto& c : sweep->getChannelCards().getCards())
        cards.add (c.name + " " + c.valueText);
    for (auto& row : sweep->getDspCard().getRows())
        dspCard.add (row.channel + " " + row.delay);
    r.cards = cards.joinIntoString ("|");
    r.dspCard = dspCard.joinIntoString ("|");

    const auto session = main.assembleSession();
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vyr-readers", "");
    folder.createDirectory();
    juce::String error;
    EXPECT_TRUE (writeMeasurementCsv (session, folder.getChildFile ("t.csv"), error)) << error;
    EXPECT_TRUE (writeHtmlReport (session, folder.getChildFile ("t.html"), {}, error)) << error;
    const auto csv = juce::StringArray::fromLines (folder.getChildFile ("t.csv").loadFileAsString());
    const auto html = folder.getChildFile ("t.html").loadFileAsString().toStdString();
    folder.deleteRecursively();

    // Arrival and delay to add of each channel line.
    juce::StringArray csvCells, htmlCells, sheetCells, pdfCells;
    for (int i = 1; i < csv.size() && csv[i].isNotEmpty(); ++i)
    {
        const auto fields = juce::StringArray::fromTokens (csv[i], ",", "\"");
        csvCells.add (fields[1] + " " + fields[2]);
    }
    const std::regex row ("<tr><td>[^<]*</td><td class=\"num\">([^<]*)</td>(<td[^>]*>[^<]*)</td>");
    for (std::sregex_iterator it (html.begin(), html.end(), row), end; it != end; ++it)
        htmlCells.add (juce::String::fromUTF8 (((*it)[1].str() + " " + (*it)[2].str()).c_str()));
    for (auto& block : buildDspSheet (session, true))
        if (block.kind == ReportBlock::dataRow && block.cells.size() == 5)
            sheetCells.add (block.cells[1] + " " + block.cells[2]);
    juce::StringArray pdfArrivals, tableArrivals;
    const auto toAdd = delaysToAdd (session.channels);
    for (size_t i = 0; i < toAdd.size(); ++i)
    {
        const auto cells = reportChannelCells (session.channels[i], toAdd[i]);
        pdfArrivals.add (cells[1]);
        pdfCells.add (cells[2]);
    }
    for (auto& row : sweep->getTableModel().rows)
        tableArrivals.add (row.arrival);
    r.pdfArrivals = pdfArrivals.joinIntoString ("|");
    r.tableArrivals = tableArrivals.joinIntoString ("|");
    r.csv = csvCells.joinIntoString ("|");
    r.html = htmlCells.joinIntoString ("|");
    r.sheet = sheetCells.joinIntoString ("|");
    r.pdf = pdfCells.joinIntoString ("|");

    const auto context = main.makeAutoContext();
    const auto& steps = AutoFlow::steps();
    const auto step = std::find_if (steps.begin(), steps.end(), [] (const AutoFlow::Step& s) { return s.check == AutoFlow::timeAlignment; });
    EXPECT_NE (step, steps.end());
    const auto verdict = AutoFlow::judge (*step, context);
    r.verdict = juce::String ((int) verdict.state) + " " + verdict.summary + " / " + verdict.details.joinIntoString (" / ");

    const auto items = Assist::evaluate (context);
    const auto reference = std::find_if (items.begin(), items.end(), [] (const Assist::Item& i) { return i.id == "reference_channel"; });
    if (reference != items.end())
        for (auto& e : reference->evidence)
            r.assistant << e.text << "|";
    return r;
}
} // namespace

TEST_F (MainComponentTest, AReloadedSessionKeepsWhichChannelsWereSwitchedOn)
{
    // Five channels measured, then the sub switched off: the front woofer on
    // the right is the latest.
    main->getChannels()->setEnabledChannels ({ "fl_tw", "fl_wf", "fr_tw", "fr_wf", "sub_l" });
    main->getSweep()->restoreResults ({ measurement ("fl_tw", 1.0f), measurement ("fl_wf", 4.0f), measurement ("fr_tw", 2.13f),
                                        measurement ("fr_wf", 5.5f), measurement ("sub_l", 14.81f) });
    main->getChannels()->setEnabledChannels ({ "fl_tw", "fl_wf", "fr_tw", "fr_wf" });
    const auto before = delayReaders (*main);
    EXPECT_EQ (before.cards, "FL Tweeter +4.50 ms|FL Woofer +1.50 ms|FR Tweeter +3.37 ms|FR Woofer +0.00 ms");
    EXPECT_TRUE (before.csv.endsWith (juce::String::fromUTF8 ("|14.81 채널 꺼짐"))) << before.csv;

    // Saved, started again with all five channels on, loaded.
    const auto saved = main->assembleSession();
    main.reset();
    main = std::make_unique<MainComponent>();
    main->getChannels()->setEnabledChannels ({ "fl_tw", "fl_wf", "fr_tw", "fr_wf", "sub_l" });
    loadThroughSessionPage (*main, saved);

    EXPECT_EQ (main->getChannels()->getEnabledChannels(), (std::set<juce::String> { "fl_tw", "fl_wf", "fr_tw", "fr_wf" }));
    EXPECT_EQ (delayReaders (*main), before);
}

// Each card's output and the time-alignment page's output choice come back
// with a loaded session, in a fresh start: measuring a loaded channel again
// plays on its own output. A file that does not keep them leaves the page's.
TEST_F (MainComponentTest, AReloadedSessionKeepsEachCardsOutputAndTheOutputChoice)
{
    auto* sweep = main->getSweep();
    sweep->restoreResults ({ measurement ("fl_wf", 4.0f), measurement ("fl_tw", 1.0f) });
    sweep->cardMenuResult ("fl_wf", 103);   // Out 3
    sweep->outputChoice.setSelectedId (3, juce::sendNotificationSync);   // "출력 2"
    const auto saved = main->assembleSession();
    EXPECT_TRUE (saved.sweepOutputs.kept);

    main.reset();
    main = std::make_unique<MainComponent>();
    EXPECT_EQ (main->getSweep()->outputFor ("fl_wf"), -1);
    loadThroughSessionPage (*main, saved);
    EXPECT_EQ (main->getSweep()->getOutputAssignments(), (std::map<juce::String, int> { { "fl_wf", 2 } }));
    EXPECT_EQ (main->getSweep()->outputFor ("fl_wf"), 2);
    EXPECT_EQ (main->getSweep()->outputFor ("fl_tw"), 1);

    // Saved by a version that did not keep them: the page's stay.
    auto older = saved;
    older.sweepOutputs = {};
    main->getSweep()->cardMenuResult ("fl_tw", 105);
    loadThroughSessionPage (*main, older);
    EXPECT_EQ (main->getSweep()->getOutputAssignments(), (std::map<juce::String, int> { { "fl_tw", 4 }, { "fl_wf", 2 } }));
    EXPECT_EQ (main->getSweep()->outputChoice.getSelectedId(), 3);
}

TEST_F (MainComponentTest, AnOverloadedResultCountsButIsMarkedInEveryReportAndVerdict)
{
    // The left tweeter (the latest) and the right tweeter overloaded.
    main->getChannels()->setEnabledChannels ({ "fl_tw", "fl_wf", "fr_tw" });
    main->getSweep()->restoreResults ({ measurement ("fl_tw", 5.0f, true), measurement ("fl_wf", 3.0f),
                                        measurement ("fr_tw", 1.0f, true) });
    const auto r = delayReaders (*main);
    auto u = [] (const char* s) { return juce::String::fromUTF8 (s); };

    EXPECT_EQ (r.cards, u ("FL Tweeter 재측정|FL Woofer +2.00 ms|FR Tweeter 재측정"));
    EXPECT_EQ (r.dspCard, u ("FL Tweeter 재측정 필요|FL Woofer +2.00 ms|FR Tweeter 재측정 필요"));
    EXPECT_EQ (r.csv, u ("5.00 재측정 필요|3.00 2.00|1.00 재측정 필요"));
    EXPECT_EQ (r.html, u ("5.00 ms <td class=\"warn\">재측정 필요|3.00 ms <td class=\"num\">+2.00 ms|1.00 ms <td class=\"warn\">재측정 필요"));
    EXPECT_EQ (r.sheet, u ("재측정 필요 -|+2.00 ms 68.6 cm|재측정 필요 -"));
    EXPECT_EQ (r.pdf, u ("재측정 필요|+2.00 ms|재측정 필요"));
    EXPECT_TRUE (r.verdict.contains (u ("기준(가장 먼 유닛): 프론트 좌측 트위터  —  재측정 필요 (입력 과부하)"))) << r.verdict;
    EXPECT_TRUE (r.verdict.contains (u (" / 프론트 좌측 우퍼 : DSP 지연 2.00 ms 입력"))) << r.verdict;
    EXPECT_TRUE (r.verdict.contains (u (" / 프론트 우측 트위터 : 재측정 필요 (입력 과부하)"))) << r.verdict;
    EXPECT_FALSE (r.verdict.startsWith ("0 ")) << r.verdict;
}

TEST_F (MainComponentTest, AnArrivalAtOrBeforeZeroFollowsOneRuleEverywhere)
{
    // Corrected with more latency than the path has: the right tweeter
    // arrives 16.33 ms before the sound was sent and waits for a loopback
    // calibration; the left tweeter at 0 and the left woofer at -1 ms are
    // arrivals like any other (a latency figure is off by less than 1 ms).
    main->getChannels()->setEnabledChannels ({ "fl_tw", "fl_wf", "fr_tw", "fr_wf" });
    main->getSweep()->restoreResults ({ measurement ("fl_tw", 0.0f), measurement ("fl_wf", -1.0f), measurement ("fr_tw", -16.33f),
                                        measurement ("fr_wf", 3.0f) });
    const auto r = delayReaders (*main);
    auto u = [] (const char* s) { return juce::String::fromUTF8 (s); };

    EXPECT_EQ (r.cards, u ("FL Tweeter +3.00 ms|FL Woofer +4.00 ms|FR Tweeter 보정 필요|FR Woofer +0.00 ms"));
    EXPECT_EQ (r.dspCard, u ("FL Tweeter +3.00 ms|FL Woofer +4.00 ms|FR Tweeter 루프백 보정 필요|FR Woofer +0.00 ms"));
    // Nor has it an arrival to show: "--" on the page and in every report.
    EXPECT_EQ (r.tableArrivals, u ("0.00ms|-1.00ms|--|3.00ms"));
    EXPECT_EQ (r.pdfArrivals, u ("0.00 ms|-1.00 ms|--|3.00 ms"));
    EXPECT_EQ (r.csv, u ("0.00 3.00|-1.00 4.00|-- 루프백 보정 필요|3.00 0.00"));
    EXPECT_EQ (r.html, u ("0.00 ms <td class=\"num\">+3.00 ms|-1.00 ms <td class=\"num\">+4.00 ms|"
                          "-- <td class=\"warn\">루프백 보정 필요|3.00 ms <td class=\"num\">기준 (0)"));
    EXPECT_TRUE (r.sheet.startsWith (u ("+3.00 ms 102.9 cm|+4.00 ms 137.2 cm|루프백 보정 필요 -|0 (기준)"))) << r.sheet;
    EXPECT_EQ (r.pdf, u ("+3.00 ms|+4.00 ms|루프백 보정 필요|기준 (0)"));
    EXPECT_TRUE (r.verdict.contains (u ("기준(가장 먼 유닛): 프론트 우측 우퍼  —  지연 0 ms 유지"))) << r.verdict;
    EXPECT_TRUE (r.verdict.contains (u (" / 프론트 좌측 트위터 : DSP 지연 3.00 ms 입력"))) << r.verdict;
    EXPECT_TRUE (r.verdict.contains (u (" / 프론트 좌측 우퍼 : DSP 지연 4.00 ms 입력"))) << r.verdict;
    EXPECT_TRUE (r.verdict.contains (u (" / 프론트 우측 트위터 : 루프백 보정이 필요합니다 (지연 계산에서 제외)"))) << r.verdict;
    EXPECT_EQ (r.assistant, u ("기준 프론트 우측 우퍼 3.00 ms|프론트 좌측 우퍼 +4.00 ms|프론트 좌측 트위터 +3.00 ms|"));

    // The session keeps it as measured: the same after a save and a load.
    loadThroughSessionPage (*main, main->assembleSession());
    EXPECT_EQ (delayReaders (*main), r);
}

TEST_F (MainComponentTest, TheComparePageAsksForANewSweepWhereBeforeAndAfterWereCorrectedDifferently)
{
    // A session made with a 10.667 ms latency; then the tweeter measured
    // again with the driver's figure (its 12.67 ms still holds the loop).
    auto tw = measurement ("fl_tw", 2.0f), wf = measurement ("fr_wf", 6.5f);
    tw.correction = wf.correction = { true, 32.0f / 3.0f };
    Session::Data file;
    file.channels = file.baseline = { tw, wf };
    loadThroughSessionPage (*main, file);

    tw.delayMs = 12.67f;
    tw.correction = { true, 0.0f };
    tw.newest = true;
    main->getSweep()->restoreResults ({ tw, wf });

    auto& compare = *main->getCompare();
    compare.refresh();
    ASSERT_EQ (compare.getRows().size(), 2u);
    EXPECT_EQ (ComparePanel::delayText (compare.getRows()[0]), juce::String::fromUTF8 ("재측정 필요"));
    EXPECT_EQ (ComparePanel::delayText (compare.getRows()[1]), juce::String::fromUTF8 ("6.50 → 6.50 ms"));
}

TEST_F (MainComponentTest, ReportPicturesAndPageShots)
{
    main->getSweep()->restoreResults ({ measurement ("fl_tw", 1.0f) });
    auto pictures = main->getSession()->chartProvider();
    ASSERT_EQ (pictures.size(), 2u);
    EXPECT_EQ (pictures[0].first, "Time Alignment");
    EXPECT_EQ (pictures[1].first, "Crossover Align");
    EXPECT_EQ (pictures[0].second.getWidth(), 1230);
    EXPECT_EQ (pictures[0].second.getHeight(), 700);

    // The crossover alignment page was never shown: its picture is still made
    // from the current results, not from what it held before.
    auto* align = main->getXoverAlign();
    main->getSweep()->restoreResults ({ measurement ("fl_tw", 1.0f), measurement ("fl_mw", 1.2f) });
    pictures = main->getSession()->chartProvider();
    ASSERT_EQ (pictures.size(), 2u);
    EXPECT_EQ (align->getChannelA().getNumItems(), 2);
    EXPECT_EQ (align->getChart().getTraces().size(), 4u);
    EXPECT_FALSE (align->isVisible());

    main->getSweep()->restoreResults ({});
    main->getDistortion()->lastResult.valid = true;
    pictures = main->reportPictures();
    ASSERT_EQ (pictures.size(), 1u);
    EXPECT_EQ (pictures[0].first, "Distortion Sweep");

    // The page shown stays where it is.
    EXPECT_EQ (main->getCurrentPage()->getBounds(), main->getPageBounds());
    EXPECT_TRUE (main->getCurrentPage()->isVisible());

    for (auto shot : { main->capturePanelShot ("manual", 100, 100, { "x" }),
                       main->capturePanelShot ("nowhere", 100, 100, {}),
                       main->capturePanelShot ("rta", 0, 100, {}) })
    {
        EXPECT_FALSE (shot.image.isValid());
        EXPECT_TRUE (shot.buttonBounds.empty());
    }
    auto shot = main->getManual()->panelShotProvider ("sweep", 320, 200, { "no such button" });
    EXPECT_EQ (shot.image.getWidth(), 320);
    EXPECT_TRUE (shot.buttonBounds.empty());
}

// A session loaded in AUTO mode restores its AUTO progress, and the AUTO bar
// shows the step restored: its buttons act on the step they name, so no press
// judges or leaves another step than the one shown, and the restored states
// stay, in the record and in the saved progress.
TEST_F (MainComponentTest, AutoProgressLoadedInAutoModeShowsInTheBarAndStays)
{
    main->startAutoMode (0);
    ASSERT_NE (main->getAutoBar(), nullptr);
    const auto& steps = AutoFlow::steps();
    const int restored = AutoFlow::indexOf ("mic_seat");   // no check of its own: "확인하고 다음" goes on at once
    ASSERT_GT (restored, 1);

    Session::Data data;
    data.channels = { measurement ("fl_tw", 1.0f) };
    data.autoProgress.step = restored;
    data.autoProgress.states = { { "prep", 0 }, { "device", 1 }, { "reflevel", 0 }, { "polarity", 2 } };
    loadThroughSessionPage (*main, data);

    auto& bar = *main->getAutoBar();
    EXPECT_TRUE (main->isAutoMode());
    EXPECT_EQ (main->getAutoStep(), restored);
    EXPECT_EQ (bar.stepLabel.getText(), utf8 ("단계 ") + juce::String (restored + 1) + " / " + juce::String ((int) steps.size()));
    EXPECT_EQ (bar.titleLabel.getText(), utf8 (steps[(size_t) restored].title));
    EXPECT_TRUE (bar.prevButton.isEnabled());

    const auto expectRestoredStates = [&]
    {
        const auto& states = main->getAutoStates();
        EXPECT_EQ (states[0], 0);
        EXPECT_EQ (states[1], 1);
        EXPECT_EQ (states[2], 0);
        EXPECT_EQ (states[(size_t) AutoFlow::indexOf ("polarity")], 2);
        auto progress = Platform::openSettings ("VYR Auto Progress");
        EXPECT_TRUE (progress->getValue ("states").startsWith ("prep=0;device=1;reflevel=0;"));
        EXPECT_EQ (main->assembleSession().autoProgress.states.size(), steps.size());
    };
    expectRestoredStates();

    // "◀ 이전" goes to the step before the one restored ...
    bar.prevButton.triggerClick();
    UiTest::pump (50);
    EXPECT_EQ (main->getAutoStep(), restored - 1);
    EXPECT_EQ (bar.stepLabel.getText().upToFirstOccurrenceOf (" / ", false, false), utf8 ("단계 ") + juce::String (restored));
    expectRestoredStates();

    // ... and "확인하고 다음" on the restored step judges that step and goes
    // on from it, the rest of the progress kept.
    main->goToAutoStep (restored);
    bar.nextButton.triggerClick();
    UiTest::pump (50);
    EXPECT_TRUE (main->isAutoMode());
    EXPECT_EQ (main->getAutoStep(), restored + 1);
    expectRestoredStates();
    EXPECT_EQ (Platform::openSettings ("VYR Auto Progress")->getValue ("step"), steps[(size_t) restored + 1].id);
}

// A channel without phase data (a session written by hand or by another tool)
// shows on the time-alignment page; the session page counts it, and a save
// keeps it.
TEST_F (MainComponentTest, AChannelWithoutPhaseIsCountedAndSaved)
{
    auto withoutPhase = measurement ("fl_tw", 1.0f);
    withoutPhase.phaseDeg.clear();
    auto withoutCurves = measurement ("fr_tw", 2.0f);
    withoutCurves.magDb.clear();
    withoutCurves.phaseDeg.clear();
    Session::Data data;
    data.channels = { withoutPhase, withoutCurves, measurement ("sub_l", 3.0f) };
    loadThroughSessionPage (*main, data);

    ASSERT_EQ (main->getSweep()->getResults().size(), 3u);
    EXPECT_EQ (main->getSweep()->getTableModel().rows.size(), 3u);

    auto* session = main->getSession();
    session->setVisible (true);
    EXPECT_TRUE (session->summaryLabel.getText().contains (utf8 ("· 측정된 채널: 3개  (FL Tweeter, FR Tweeter, Sub Left)")))
        << session->summaryLabel.getText();

    const auto record = session->collectSession();
    ASSERT_EQ (record.channels.size(), 3u);
    EXPECT_TRUE (record.channels[0].phaseDeg.empty());
    EXPECT_EQ (record.channels[0].magDb, withoutPhase.magDb);
    EXPECT_EQ (record.channels[1].delayMs, 2.0f);

    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vyr-phase", ".vyr");
    session->saveSessionTo (file, record);
    Session::Data saved;
    juce::String error;
    ASSERT_TRUE (readSessionFile (saved, file, error)) << error;
    ASSERT_EQ (saved.channels.size(), 3u);
    EXPECT_EQ (saved.channels[0].id, "fl_tw");
    EXPECT_EQ (saved.channels[1].id, "fr_tw");
    file.deleteFile();

    // The reports take such a channel as well.
    const auto html = file.withFileExtension ("html");
    EXPECT_TRUE (writeHtmlReport (record, html, {}, error)) << error;
    html.deleteFile();
}

// A loaded session is handed to the pages, not copied: the time-alignment
// page holds the very lists the reader made (a session near the size limit is
// hundreds of megabytes, which every copy held the window for).
TEST_F (MainComponentTest, ALoadedSessionIsHandedOverWithoutACopy)
{
    Session::Data data;
    data.channels = { measurement ("fl_tw", 1.0f), measurement ("fr_tw", 2.0f) };
    data.baseline = { measurement ("fl_tw", 1.5f) };
    const auto* magnitude = data.channels[0].magDb.data();
    const auto* impulse = data.channels[1].ir.data();

    main->getSession()->onSessionLoaded (std::move (data));
    const auto& results = main->getSweep()->getResults();
    EXPECT_EQ (results.at ("fl_tw").magDb.data(), magnitude);
    EXPECT_EQ (results.at ("fr_tw").ir.data(), impulse);
}

TEST_F (MainComponentTest, ThePerUnitPageFetchesTheCurvesOnlyWhenTheResultsMoved)
{
    auto* sweep = main->getSweep();
    auto* target = main->getChannelTarget();
    sweep->restoreResults ({ measurement ("fl_tw", 1.0f), measurement ("fr_tw", 2.0f) });
    const auto original = ChannelCatalogue::instance().find ("fl_tw")->name;

    struct Step
    {
        const char* what;
        std::function<void()> change;
        bool fetches;
    };
    const std::vector<Step> steps = {
        { "first showing", [] {}, true },
        { "shown again", [] {}, false },
        { "shown again after another page", [this] { main->showPanel ("sweep"); }, false },
        { "a result measured", [sweep] { sweep->restoreResults ({ measurement ("fl_tw", 1.5f), measurement ("fr_tw", 2.0f) }); }, true },
        { "shown again after it", [] {}, false },
        { "a channel renamed", [] {
              auto& catalogue = ChannelCatalogue::instance();
              const auto def = *catalogue.find ("fl_tw");
              catalogue.update (def.id, "FL Tweeter (A)", def.group, def.driverType, def.side);
          }, true },
    };
    for (auto& step : steps)
    {
        const int before = target->measuredFetches;
        step.change();
        main->showPanel ("device");
        main->showPanel ("channel_target");
        EXPECT_EQ (target->measuredFetches - before, step.fetches ? 1 : 0) << step.what;
    }

    // The catalogue is the process's: the later tests see its own name.
    auto& catalogue = ChannelCatalogue::instance();
    const auto def = *catalogue.find ("fl_tw");
    catalogue.update (def.id, original, def.group, def.driverType, def.side);
}

TEST_F (MainComponentTest, AutoModeProgressBadgeAndLayout)
{
    main->startAutoMode (0);
    EXPECT_TRUE (main->isAutoMode());
    EXPECT_EQ (main->getAutoStep(), 0);
    EXPECT_EQ (main->getPageBounds(), juce::Rectangle<int> (122, 142, 1296, 618));
    ASSERT_NE (main->getAutoBar(), nullptr);
    EXPECT_EQ (main->getAutoBar()->getBounds(), juce::Rectangle<int> (122, 768, 1296, 56));

    // All steps of stage 0 judged ok or warning: stage 0 is done.
    Session::Data data;
    data.autoProgress.step = 2;
    data.autoProgress.states = { { "device", 0 }, { "reflevel", 1 }, { "channels", 0 }, { "xover", 0 } };
    main->applySession (data);
    EXPECT_TRUE (main->getStageRail()->getDone()[0]);
    EXPECT_FLOAT_EQ (main->getFlowBar()->getProgress (0).target, 1.0f);
    EXPECT_FLOAT_EQ (main->getFlowBar()->getProgress (1).target, 0.0f);

    data.autoProgress.states.back().state = 2;
    main->applySession (data);
    EXPECT_FALSE (main->getStageRail()->getDone()[0]);
    EXPECT_FLOAT_EQ (main->getFlowBar()->getProgress (0).target, 0.75f);

    // Resume reads the saved progress; leaving keeps it.
    main->getAutoBar()->onQuit();
    EXPECT_FALSE (main->isAutoMode());
    EXPECT_EQ (main->getPageBounds().getHeight(), 682);
    EXPECT_FLOAT_EQ (main->getFlowBar()->getProgress (0).target, 0.0f);
    main->getStageRail()->onAuto();
    EXPECT_TRUE (main->isAutoMode());
    EXPECT_EQ (main->getAutoStep(), 2);
    EXPECT_EQ (main->getCurrentId(), "reflevel");
    EXPECT_EQ (main->getAutoStates()[5], 2);

    // Resuming at a step without a page still shows the saved progress.
    data.autoProgress.step = AutoFlow::indexOf ("mic_near");
    ASSERT_TRUE (juce::String (AutoFlow::steps()[(size_t) data.autoProgress.step].pageId).isEmpty());
    main->applySession (data);
    main->getAutoBar()->onQuit();
    EXPECT_FLOAT_EQ (main->getFlowBar()->getProgress (0).target, 0.0f);
    main->getStageRail()->onAuto();
    EXPECT_EQ (main->getAutoStep(), data.autoProgress.step);
    EXPECT_FLOAT_EQ (main->getFlowBar()->getProgress (0).target, 0.75f);

    // The assistant's "auto" resumes too; another id is a page.
    main->getAssistant()->onOpenPanel ("Auto");
    EXPECT_EQ (main->getCurrentId(), "Auto");
    EXPECT_EQ (main->getCurrentPage(), (juce::Component*) main->getLiveEq());
}

TEST_F (MainComponentTest, ScreenshotModeEnablesChannelsAndLoadsTheDemonstration)
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vyr-shots", "");

    // Without a demonstration every catalogue channel is enabled first.
    main->writeShots (folder, { "rta" });
    EXPECT_EQ (main->getChannels()->getEnabledChannels().size(), ChannelCatalogue::instance().channels.size());
    EXPECT_TRUE (folder.getChildFile ("rta.png").existsAsFile());
    main.reset();

    main = std::make_unique<MainComponent>();
    main->writeShots (folder, { "demo", "assistant" });
    EXPECT_EQ (main->getChannels()->getEnabledChannels(),
               (std::set<juce::String> { "fl_tw", "fl_mw", "fr_tw", "fr_mw", "ce_tw", "sub_l" }));
    for (auto name : { "assistant.png", "eq_recommend.png", "compare.png", "demo-report.pdf" })
        EXPECT_TRUE (folder.getChildFile (name).existsAsFile()) << name;
    EXPECT_FALSE (main->getAssistant()->isOpen());  // closed again for the later pictures

    const auto current = main->getSweep()->exportResults();
    const auto baseline = main->getSweep()->getBaseline();
    ASSERT_EQ (current.size(), 6u);
    ASSERT_EQ (baseline.size(), 6u);
    for (auto& m : current)
    {
        EXPECT_EQ (m.ir.size(), 4800u);
        EXPECT_EQ (m.magDb.size(), 8192u);
        EXPECT_EQ (m.phaseDeg.size(), 8192u);
        for (auto p : m.phaseDeg)
            ASSERT_TRUE (p > -360.0f && p < 360.0f);
    }

    // Results are ordered by id: ce_tw, fl_mw, fl_tw, fr_mw, fr_tw, sub_l.
    // The peaking filters differ by 7 − 1.5 dB at 120 Hz on a midwoofer and by
    // 5 − 1 dB at 2500 Hz on a tweeter; the other sections are equal, so the
    // difference at the bins nearest those centres is that of the two peaks
    // (bin width 48000 / 16384 Hz; 120 Hz → bin 41, 2500 Hz → bin 853).
    const auto binOf = [] (double hz) { return (size_t) std::lround (hz * 16384.0 / 48000.0); };
    EXPECT_EQ (current[1].id, "fl_mw");
    EXPECT_NEAR (baseline[1].magDb[binOf (120.0)] - current[1].magDb[binOf (120.0)], 5.5f, 0.15f);
    EXPECT_EQ (current[2].id, "fl_tw");
    EXPECT_NEAR (current[2].magDb[binOf (2500.0)] - baseline[2].magDb[binOf (2500.0)], 4.0f, 0.15f);

    // The direct sound of fl_mw: 2.4 ms → sample 115 at 48 kHz, before the filters.
    EXPECT_EQ (current[1].delayMs, 2.4f);

    // The waterfall holds the second baseline channel; the live EQ the demonstration gains.
    EXPECT_EQ (main->getWaterfall()->getImpulse(), baseline[1].ir);
    const auto gains = main->getLiveEq()->exportChannelGains();
    ASSERT_EQ (gains.size(), 3u);
    EXPECT_EQ (gains.at ("fl_mw")[(size_t) bandOf (125.0f)], -3.5f);
    EXPECT_EQ (gains.at ("fl_tw")[(size_t) bandOf (10000.0f)], 1.5f);
    EXPECT_EQ (gains.at ("fr_mw")[(size_t) bandOf (400.0f)], 1.0f);
    EXPECT_TRUE (main->getLiveEq()->isEqOn());

    const auto crossovers = main->getXover()->exportSettings();
    ASSERT_EQ (crossovers.size(), 6u);
    ChannelTarget::Band band;
    ASSERT_TRUE (main->getXover()->getBand ("sub_l", band));
    EXPECT_EQ (band.hpfHz, 0.0f);
    EXPECT_EQ (band.lpfHz, 70.0f);

    // The analysers hold the demonstration history, fed from this thread only.
    std::vector<float> spectrum;
    EXPECT_TRUE (main->getEngine().micAnalyser->getLatest (spectrum));
    EXPECT_TRUE (main->getEngine().referenceAnalyser->getLatest (spectrum));

    folder.deleteRecursively();
}

TEST_F (MainComponentTest, CrossoverPageOpensWithAChannelAndItsPreviewEndsWhenLeft)
{
    ASSERT_TRUE (FakeAudioDeviceType::openIn (main->getEngine().deviceManager));   // the preview starts only on a device
    main->getChannels()->setEnabledChannels ({ "fl_tw", "fl_mw" });
    main->showPanel ("xover");
    ASSERT_EQ (main->getCurrentId(), "xover");
    auto* xover = main->getXover();
    EXPECT_EQ (xover->getSelectedChannel(), "fl_tw");

    CrossoverSetting s;
    s.channel = "fl_mw";
    s.hpfHz = 80.0f;
    xover->importSettings ({ s });
    xover->startPreview();
    EXPECT_TRUE (main->getEngine().crossoverEnabled.load());

    main->showPanel ("channels");
    EXPECT_FALSE (xover->isPreviewOn());
    EXPECT_FALSE (main->getEngine().crossoverEnabled.load());
    EXPECT_FALSE (main->getEngine().outputEnabled.load());

    // The guided mode takes the band of an enabled filtered channel.
    const auto context = main->makeAutoContext();
    EXPECT_EQ (context.crossovers.count ("fl_mw"), 1u);

    main->getChannels()->setEnabledChannels ({});
}

// A load asks before it replaces what changed while its file was read: the
// session page's mark moves with every change of what a load puts back, on
// whichever page it is kept, and with nothing that a load leaves alone.
TEST_F (MainComponentTest, TheLoadsMarkMovesWithEveryPartALoadPutsBack)
{
    main->getChannels()->setEnabledChannels ({ "fl_tw", "fl_wf" });
    main->getSweep()->restoreResults ({ measurement ("fl_tw", 1.0f), measurement ("fl_wf", 4.0f) });
    auto mark = [this] { return main->getSession()->measurementsMark(); };

    GraphicEqGains oneDb {};
    oneDb[10] = 1.0f;
    EQRecommendPanel::Recommendation recommendation;
    recommendation.key = "fl_tw";
    recommendation.gains[4] = -2.0f;
    CrossoverSetting crossover;
    crossover.channel = "fl_tw";
    crossover.hpfHz = 2500.0f;

    const std::pair<const char*, std::function<void()>> changes[] = {
        { "results measured", [&] { main->getSweep()->restoreResults ({ measurement ("fl_tw", 1.5f), measurement ("fl_wf", 4.0f) }); } },
        { "the state before correction set", [&] { main->getCompare()->onSetBefore(); } },
        { "a channel switched off", [&] { main->getChannels()->setEnabledChannels ({ "fl_tw" }); } },
        { "a card's output", [&] { main->getSweep()->cardMenuResult ("fl_wf", 103); } },
        { "the output choice", [&] { main->getSweep()->outputChoice.setSelectedId (3, juce::sendNotificationSync); } },
        { "live EQ gains", [&] { main->getLiveEq()->applyGains ({ "fl_tw" }, oneDb); } },
        { "live EQ switched", [&] { main->getLiveEq()->restoreChannelGains ({ { "fl_tw", oneDb } }, ! main->getLiveEq()->isEqOn()); } },
        { "a recommendation", [&] { main->getEqRecommend()->restoreRecommendations ({ recommendation }); } },
        { "a crossover", [&] { main->getXover()->importSettings ({ crossover }); } },
        { "AUTO started", [&] { main->startAutoMode (0); } },
        { "an AUTO step", [&] { main->goToAutoStep (2); } },
    };
    for (auto& [what, change] : changes)
    {
        SCOPED_TRACE (what);
        const auto before = mark();
        change();
        EXPECT_NE (mark(), before);
    }

    // What a load does not replace leaves it: pages shown, records and
    // pictures made, contexts asked for.
    const std::pair<const char*, std::function<void()>> unchanged[] = {
        { "a page shown", [&] { main->showPanel ("rta"); } },
        { "a session assembled", [&] { main->assembleSession(); } },
        { "report pictures", [&] { main->reportPictures(); } },
        { "an AUTO context", [&] { main->makeAutoContext(); } },
        { "the sweep page shown", [&] { main->showPanel ("sweep"); } },
    };
    for (auto& [what, change] : unchanged)
    {
        SCOPED_TRACE (what);
        const auto before = mark();
        change();
        EXPECT_EQ (mark(), before);
    }
}

namespace
{
using SessionMembers::Kind;
using SessionMembers::Role;

/** The role the description goes into below a member (Role::other for a
    plain value, or an object or list it does not describe). */
Role describedRoleOf (const SessionMembers::Member& member)
{
    if (member.kind == Kind::object && SessionMembers::membersOf (member.role).size() > 0)
        return member.role;
    if (member.kind == Kind::list && SessionMembers::membersOf (SessionMembers::entryOf (member.role)).size() > 0)
        return SessionMembers::entryOf (member.role);
    return Role::other;
}

juce::String jsonOf (const juce::var& value)
{
    return juce::JSON::toString (value, true);
}

juce::var writtenJson (const Session::Data& data)
{
    SessionFixtures::ScratchDir dir;
    juce::String error;
    EXPECT_TRUE (writeSessionFile (data, dir.file ("record.vyr"), error)) << error;
    return juce::JSON::parse (dir.file ("record.vyr"));
}

/** The members the writer sets itself, and the session page's own (its job
    editors and the version): the pages hand over none of them. */
bool writersOrSessionPages (const juce::String& path)
{
    static const juce::StringArray own { "session.format", "session.createdAt", "session.app", "session.title",
                                         "session.vehicle", "session.engineer", "session.notes" };
    return own.contains (path);
}

/** Two session files, compared member by member by walking the description
    of the file's members (into every object and every entry of every list
    it describes); the time of writing aside. */
void expectSameMembers (const juce::var& want, const juce::var& got, Role role, const juce::String& where)
{
    for (const auto& member : SessionMembers::membersOf (role))
    {
        const juce::Identifier id (member.name);
        const auto path = where + "." + member.name;
        if (path == "session.createdAt")
            continue;
        const auto w = want.getProperty (id, {});
        const auto g = got.getProperty (id, {});
        const auto inner = describedRoleOf (member);
        if (inner != Role::other && member.kind == Kind::object && w.isObject() && g.isObject())
        {
            expectSameMembers (w, g, inner, path);
        }
        else if (inner != Role::other && member.kind == Kind::list && w.isArray() && g.isArray())
        {
            EXPECT_EQ (g.size(), w.size()) << path;
            for (int i = 0; i < std::min (w.size(), g.size()); ++i)
                expectSameMembers (w[i], g[i], inner, path + "[" + juce::String (i) + "]");
        }
        else
        {
            EXPECT_EQ (jsonOf (g), jsonOf (w)) << path;
        }
    }
}

/** The test's file sets every member the description reaches: each is
    written (in some entry of each list) and, where a record at its defaults
    writes it too, holds another value. */
void expectEveryMemberSet (const juce::var& file, const juce::var& defaults, Role role, const juce::String& where)
{
    for (const auto& member : SessionMembers::membersOf (role))
    {
        const juce::Identifier id (member.name);
        const auto path = where + "." + member.name;
        if (path == "session.format" || path == "session.createdAt")
            continue;   // the writer's
        const auto inner = describedRoleOf (member);
        const auto value = file.getProperty (id, {});
        EXPECT_TRUE (file.hasProperty (id)) << path << " is not written";
        if (defaults.hasProperty (id))
        {
            EXPECT_NE (jsonOf (value), jsonOf (defaults.getProperty (id, {}))) << path << " is left at its default";
        }
        if (inner != Role::other && member.kind == Kind::object)
            expectEveryMemberSet (value, defaults.getProperty (id, {}), inner, path);
        if (inner != Role::other && member.kind == Kind::list)
            for (const auto& entryMember : SessionMembers::membersOf (inner))
            {
                bool somewhere = false;
                for (int i = 0; i < value.size(); ++i)
                    somewhere = somewhere || value[i].hasProperty (entryMember.name);
                EXPECT_TRUE (somewhere) << path << "[]." << entryMember.name << " is in no entry";
            }
    }
}

/** The members (paths) where `alone`, a record holding one part, differs
    from a blank record; each must say what the file says. */
void expectPartSaysTheFile (const juce::var& alone, const juce::var& blank, const juce::var& file, Role role,
                            const juce::String& where, const char* part, std::set<juce::String>& given)
{
    for (const auto& member : SessionMembers::membersOf (role))
    {
        const juce::Identifier id (member.name);
        const auto a = alone.getProperty (id, {});
        const auto b = blank.getProperty (id, {});
        if (jsonOf (a) == jsonOf (b))
            continue;
        const auto path = where + "." + member.name;
        if (path == "session.createdAt")
            continue;   // the time of writing
        const auto inner = describedRoleOf (member);
        if (inner != Role::other && member.kind == Kind::object && b.isObject())
        {
            expectPartSaysTheFile (a, b, file.getProperty (id, {}), inner, path, part, given);
            continue;
        }
        given.insert (path);
        EXPECT_EQ (jsonOf (a), jsonOf (file.getProperty (id, {}))) << "part \"" << part << "\" says another " << path;
    }
}

/** The paths expectPartSaysTheFile would give for the file itself. */
void differingPaths (const juce::var& file, const juce::var& blank, Role role, const juce::String& where, juce::StringArray& paths)
{
    for (const auto& member : SessionMembers::membersOf (role))
    {
        const juce::Identifier id (member.name);
        const auto f = file.getProperty (id, {});
        const auto b = blank.getProperty (id, {});
        if (jsonOf (f) == jsonOf (b))
            continue;
        const auto path = where + "." + member.name;
        const auto inner = describedRoleOf (member);
        if (inner != Role::other && member.kind == Kind::object && b.isObject())
            differingPaths (f, b, inner, path, paths);
        else
            paths.add (path);
    }
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    const juce::Image::BitmapData x (a, juce::Image::BitmapData::readOnly), y (b, juce::Image::BitmapData::readOnly);
    for (int row = 0; row < a.getHeight(); ++row)
        for (int col = 0; col < a.getWidth(); ++col)
            if (x.getPixelColour (col, row) != y.getPixelColour (col, row))
                return false;
    return true;
}

/** A fresh start: another home folder, and the process-wide levels and
    microphone calibration as a new run finds them; put back when it ends. */
struct FreshStart
{
    FreshStart() : savedHome (juce::SystemStats::getEnvironmentVariable ("HOME", {})) { begin(); }
    ~FreshStart()
    {
        setenv ("HOME", savedHome.toRawUTF8(), 1);
        resetProcessState();
    }

    void begin()
    {
        home = std::make_unique<SessionFixtures::ScratchDir>();
        setenv ("HOME", home->dir.getFullPathName().toRawUTF8(), 1);
        resetProcessState();
    }

    static void resetProcessState()
    {
        ReferenceLevels::instance().resetToDefaults();
        MicCalibration::instance().clear();
    }

    juce::String savedHome;
    std::unique_ptr<SessionFixtures::ScratchDir> home;
};

/** A session of another installation with every part set: levels and
    calibration as measured there, four channels of which two this
    catalogue lacks (all switched on), baseline, corrections, AUTO progress,
    outputs, distortion, room and job texts. Lists in the order the pages
    give them (ascending channel id). */
Session::Data everyPartSet()
{
    auto u = [] (const char* s) { return juce::String::fromUTF8 (s); };
    Session::Data d;
    d.app = "2.0.4";
    d.title = u ("도어 미드 교체 후");
    d.vehicle = u ("쏘렌토 MQ4");
    d.engineer = u ("이서연");
    d.notes = u ("운전석 기준\n도어 미드는 다른 장비의 채널 목록");
    d.outputRefDBFS = -14.0f;
    d.targetSPL = 92.0f;
    d.inputTargetDBFS = -12.0f;
    d.micCalOffset = 114.0f;
    d.micCalibrated = true;
    d.micCalFile = "mic-7001.txt";

    const auto& catalogue = ChannelCatalogue::instance();
    auto channel = [&] (const char* id, const char* name, float delayMs, float snrDb) {
        auto m = measurement (id, delayMs);
        if (auto* def = catalogue.find (id))
        {
            m.name = def->name;      // this installation names and colours its own channels
            m.colour = def->colour;
        }
        else
        {
            m.name = u (name);
            m.colour = 0xff8844cc;
        }
        m.snrDb = snrDb;
        m.correction = { true, 32.0f / 3.0f, true };
        m.levelDb = -17.5f;
        return m;
    };
    d.channels = { channel ("door_l_mid", "좌 도어 미드", 2.0f, 38.0f), channel ("door_r_mid", "우 도어 미드", 4.25f, 36.5f),
                   channel ("fl_tw", "", 5.0f, 41.0f), channel ("fr_tw", "", 3.5f, 43.0f) };
    d.channels[1].polarityCertain = false;
    d.channels[1].sampleRate = 96000.0;
    d.channels[3].newest = true;
    d.baseline = { channel ("door_l_mid", "좌 도어 미드", 2.5f, 37.0f), channel ("fl_tw", "", 5.5f, 40.0f) };
    d.baseline[1].newest = true;

    auto gains = [] (float a, float b) {
        std::vector<float> g (31, 0.0f);
        g[8] = a;
        g[20] = b;
        return g;
    };
    d.corrections.liveEq = { { "door_l_mid", gains (-3.5f, 2.0f) }, { "fl_tw", gains (1.5f, -6.0f) } };
    d.corrections.liveEqOn = true;
    d.corrections.recommend = { { "fl_tw", gains (-2.5f, 1.0f), 2 } };
    CrossoverSetting door, tweeter;
    door.channel = "door_l_mid";
    door.hpfHz = 80.0f;
    door.hpfSlope = 18;
    door.hpfType = 1;
    door.lpfHz = 3000.0f;
    door.lpfSlope = 12;
    door.lpfType = 2;
    door.peqs = { { 250.0f, -3.0f, 1.4f } };
    tweeter.channel = "fl_tw";
    tweeter.hpfHz = 2500.0f;
    tweeter.peqs = { { 3000.0f, -2.0f, 2.0f }, { 8000.0f, 1.5f, 0.7f } };
    d.corrections.crossover = { door, tweeter };

    const auto& steps = AutoFlow::steps();
    d.autoProgress.step = 5;
    for (size_t i = 0; i < steps.size(); ++i)
        d.autoProgress.states.push_back ({ steps[i].id, (int) (i % 4) });

    d.sweepOutputs.kept = true;
    d.sweepOutputs.choice = 2;
    d.sweepOutputs.assignments = { { "fl_tw", 1 }, { "door_l_mid", 4 } };   // the catalogue's first

    auto& s = d.distortion;
    s.valid = true;
    s.channelName = u ("출력: 2");
    s.freqs = { 100.0f, 1000.0f, 5000.0f };
    s.thdPct = { 1.5f, 0.5f, 0.25f };
    s.rubBuzzPct = { 0.125f, 0.0625f, 0.03125f };
    s.worstThdPct = 1.5f;
    s.worstThdHz = 100.0f;
    s.worstRubPct = 0.125f;
    s.worstRubHz = 100.0f;
    s.noiseFloorPct = 0.01f;

    auto& a = d.acoustics;
    a.valid = true;
    a.edtMs = 380.0f;
    a.t20Ms = 420.0f;
    a.t30Ms = 440.0f;
    a.c50Db = -1.5f;
    a.c80Db = 2.5f;
    a.d50Pct = 41.0f;
    a.tsMs = 35.0f;
    a.sti = 0.625f;
    a.bandCentres = { 125.0f, 250.0f, 500.0f };
    a.bandT20Ms = { 450.0f, 430.0f, 410.0f };
    return d;
}
} // namespace

TEST_F (MainComponentTest, ASessionWithEveryPartComesBackWholeFromALoadAndASave)
{
    // Saved by another installation.
    const auto record = everyPartSet();
    for (auto* id : { "door_l_mid", "door_r_mid" })
        ASSERT_EQ (ChannelCatalogue::instance().find (id), nullptr) << id;
    SessionFixtures::ScratchDir dir;
    juce::String error;
    ASSERT_TRUE (writeSessionFile (record, dir.file ("first.vyr"), error)) << error;
    const auto first = juce::JSON::parse (dir.file ("first.vyr"));
    expectEveryMemberSet (first, writtenJson (Session::Data()), Role::root, "session");

    // A fresh start whose distortion and room pages measured a car of their own.
    main.reset();
    FreshStart fresh;
    main = std::make_unique<MainComponent>();
    auto* distortion = main->getDistortion();
    ASSERT_TRUE (FakeAudioDeviceType::openIn (main->getEngine().deviceManager));
    distortion->durationBox.setSelectedId (1, juce::dontSendNotification);
    distortion->startSweep();
    runDistortionSweep (*distortion, 0.1f, 0.1f);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! distortion->isRunning(); }, 5000));
    ASSERT_TRUE (distortion->lastResult.valid);
    ASSERT_NE (distortion->lastResult.worstThdPct, record.distortion.worstThdPct);
    auto& room = main->getAcoustics()->lastResult;
    room.valid = true;
    room.t20Ms = 300.0f;
    room.bandCentres = { 1000.0f };
    room.bandT20Ms = { 290.0f };

    // Loaded, and saved again.
    auto* page = main->getSession();
    loadAndWait (*page, dir.file ("first.vyr"));
    page->saveSessionTo (dir.file ("second.vyr"), page->collectSession());
    ASSERT_TRUE (dir.file ("second.vyr").existsAsFile()) << page->statusLabel.getText();
    const auto second = juce::JSON::parse (dir.file ("second.vyr"));

    // The same session, member by member.
    expectSameMembers (first, second, Role::root, "session");

    // Each part the pages hand over, read alone, says what the file says;
    // with the session page's and the writer's own members they give all
    // of the file.
    const auto blank = writtenJson (Session::Data());
    std::set<juce::String> given;
    for (auto& part : main->getSessionHandOvers().parts())
    {
        Session::Data alone;
        part.read (alone, true);
        expectPartSaysTheFile (writtenJson (alone), blank, first, Role::root, "session", part.name, given);
    }
    juce::StringArray inFile;
    differingPaths (first, blank, Role::root, "session", inFile);
    for (auto& path : inFile)
        EXPECT_TRUE (given.count (path) > 0 || writersOrSessionPages (path)) << path << " comes from no part";

    // The loaded session's summary and reports say what its file says: its
    // calibration, and the delays of every channel, those of the channels
    // this catalogue lacks too.
    EXPECT_TRUE (page->summaryLabel.getText().contains (juce::String::fromUTF8 ("마이크 보정 114.0 dB"))) << page->summaryLabel.getText();
    Session::Data asRead;
    ASSERT_TRUE (readSessionFile (asRead, dir.file ("first.vyr"), error)) << error;
    auto reported = page->collectFor (SessionPanel::Flow::html).record;
    reported.createdAt = asRead.createdAt;
    ASSERT_TRUE (writeHtmlReport (reported, dir.file ("loaded.html"), {}, error)) << error;
    ASSERT_TRUE (writeHtmlReport (asRead, dir.file ("file.html"), {}, error)) << error;
    const auto html = dir.file ("loaded.html").loadFileAsString();
    EXPECT_EQ (html, dir.file ("file.html").loadFileAsString());
    EXPECT_TRUE (html.contains (juce::String::fromUTF8 ("114.0 dB 오프셋 / mic-7001.txt")));
    EXPECT_FALSE (html.contains (juce::String::fromUTF8 ("채널 꺼짐")));
    // The PDF's pages: painted alike.
    const auto loadedPages = renderReportImages (reported, {});
    const auto filePages = renderReportImages (asRead, {});
    ASSERT_EQ (loadedPages.size(), filePages.size());
    for (size_t i = 0; i < filePages.size(); ++i)
        EXPECT_TRUE (samePixels (loadedPages[i], filePages[i])) << "PDF page " << i + 1;

    // The pictures show no result of the car measured before the load.
    for (auto& [caption, picture] : main->reportPictures())
        EXPECT_TRUE (caption != "Distortion Sweep" && caption != "Room Acoustics") << caption;

    // The time-alignment page shows all four.
    juce::StringArray cards;
    for (auto& c : main->getSweep()->getChannelCards().getCards())
        cards.add (c.name);
    for (auto& c : record.channels)
        EXPECT_TRUE (cards.contains (c.name)) << c.name << " not among " << cards.joinIntoString ("|");
}

TEST_F (MainComponentTest, ALoadedSessionKeepsItsLevelsAndCalibrationUntilTheyAreSetAgain)
{
    // A load leaves what the program uses as it is; the record (save,
    // summary, reports) keeps the file's levels and calibration, each until
    // the user sets it again.
    Session::Data file;
    file.outputRefDBFS = -14.0f;
    file.targetSPL = 92.0f;
    file.inputTargetDBFS = -12.0f;
    file.micCalOffset = 114.0f;
    file.micCalibrated = true;
    file.micCalFile = "mic-7001.txt";

    SessionFixtures::ScratchDir dir;
    const auto curve = dir.file ("other-mic.txt");
    ASSERT_TRUE (curve.replaceWithText ("20 0.5\n1000 0\n20000 -1.0\n"));

    struct Case
    {
        const char* what;
        std::function<void()> change;
        bool levelsLive, calibrationLive;
    };
    const Case cases[] = {
        { "nothing set", [] {}, false, false },
        { "the target level set", [] { ReferenceLevels::instance().targetSPL = 88.0f; }, true, false },
        { "the microphone calibrated", [] {
              ReferenceLevels::instance().micCalOffset = 120.5f;
              ReferenceLevels::instance().micCalibrated = true;
          }, false, true },
        { "a calibration file loaded", [&curve] {
              juce::String error;
              EXPECT_TRUE (MicCalibration::instance().loadFile (curve, error)) << error;
          }, false, true },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        main.reset();
        FreshStart fresh;
        main = std::make_unique<MainComponent>();
        loadThroughSessionPage (*main, file);

        auto& levels = ReferenceLevels::instance();
        EXPECT_EQ (levels.targetSPL.load(), 85.0f);   // in use: as they were
        EXPECT_FALSE (levels.micCalibrated.load());

        c.change();
        const auto record = main->getSession()->collectSession();
        if (c.levelsLive)
        {
            EXPECT_EQ (record.outputRefDBFS, levels.outputRefDBFS.load());
            EXPECT_EQ (record.targetSPL, 88.0f);
            EXPECT_EQ (record.inputTargetDBFS, levels.inputTargetDBFS.load());
        }
        else
        {
            EXPECT_EQ (record.outputRefDBFS, -14.0f);
            EXPECT_EQ (record.targetSPL, 92.0f);
            EXPECT_EQ (record.inputTargetDBFS, -12.0f);
        }
        if (c.calibrationLive)
        {
            EXPECT_EQ (record.micCalOffset, levels.micCalOffset.load());
            EXPECT_EQ (record.micCalibrated, levels.micCalibrated.load());
            EXPECT_EQ (record.micCalFile, MicCalibration::instance().getFileName());
        }
        else
        {
            EXPECT_EQ (record.micCalOffset, 114.0f);
            EXPECT_TRUE (record.micCalibrated);
            EXPECT_EQ (record.micCalFile, "mic-7001.txt");
        }

        // Once set again, the live state counts for good: also when it is
        // put back as it was at the load.
        FreshStart::resetProcessState();
        const auto later = main->getSession()->collectSession();
        EXPECT_EQ (later.targetSPL, c.levelsLive ? 85.0f : 92.0f);
        EXPECT_EQ (later.micCalibrated, ! c.calibrationLive);
        main.reset();
    }
}

TEST_F (MainComponentTest, TheWaterfallShowsTheLoadedSessionsLatestResult)
{
    // The loaded result measured last (marked newest, else the last in the
    // file that holds an impulse response) reaches the waterfall as a new
    // measurement does: when the page is shown, at once when it is on
    // screen; a measurement after the load takes its place.
    const std::vector<float> measuredLater { 0.0f, 0.25f, 1.0f, -0.5f, 0.125f };
    struct Case
    {
        const char* what;
        int newest;
        bool onScreen, measuredAfter;
        int shown;   // -1: the later measurement
    };
    const Case cases[] = {
        { "marked newest", 0, false, false, 0 },
        { "none marked", -1, false, false, 1 },
        { "on screen", 1, true, false, 1 },
        { "measured after the load", 0, false, true, -1 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        main.reset();
        main = std::make_unique<MainComponent>();
        Session::Data data;
        data.channels = { measurement ("fl_tw", 1.0f), measurement ("fr_tw", 2.0f), measurement ("sub_l", 3.0f) };
        data.channels[0].ir = { 0.0f, 1.0f, -0.25f };
        data.channels[1].ir = { 0.5f, -1.0f, 0.25f, 0.125f };
        data.channels[2].ir.clear();   // none to show
        if (c.newest >= 0)
            data.channels[(size_t) c.newest].newest = true;
        if (c.onScreen)
            main->showPanel ("waterfall");

        loadThroughSessionPage (*main, data);
        auto* waterfall = main->getWaterfall();
        if (c.onScreen)
        {
            EXPECT_EQ (waterfall->getImpulse(), data.channels[1].ir);
        }
        if (c.measuredAfter)
            main->getSweep()->onMeasured (measuredLater, 48000.0, { -1.0f, 0.0f }, { 0.0f, 5.0f });
        main->showPanel ("waterfall");

        const auto& expected = c.shown < 0 ? measuredLater : data.channels[(size_t) c.shown].ir;
        EXPECT_EQ (waterfall->getImpulse(), expected);
        if (c.shown >= 0)
        {
            EXPECT_EQ (waterfall->getMagnitude(), data.channels[(size_t) c.shown].magDb);
            EXPECT_EQ (waterfall->getPhase(), data.channels[(size_t) c.shown].phaseDeg);
        }
        EXPECT_FALSE (waterfall->infoLabel.getText().contains (juce::String::fromUTF8 ("임펄스 데이터가 없습니다")));
    }
}
