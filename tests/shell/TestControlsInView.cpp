// Controls stay usable at every window size the app allows: in the shell at
// the smallest content size (1100 × 700) and the usual one (1440 × 900), in
// normal and in AUTO mode, the named controls of each page lie inside the
// page area (after scrolling, where the page scrolls) and nothing covers them;
// the views and cards the pages draw show whole, at a size that can be read.
#include <gtest/gtest.h>

#include "tests/support/ControlReach.h"
#include "tests/support/UiTestSupport.h"

#include "core/ChannelCatalogue.h"
#include "guide/AssistantDrawer.h"
#include "guide/AutoStatusBar.h"
#include "pages/level/LRLevelPanel.h"
#include "pages/prepare/ChannelsPanel.h"
#include "pages/response/RTAPanel.h"
#include "pages/response/SPLPanel.h"
#include "pages/timing/CarPlanView.h"
#include "pages/timing/ChannelCards.h"
#include "pages/timing/DelayCalcPanel.h"
#include "pages/timing/DspValuesCard.h"
#include "pages/timing/IRLanes.h"
#include "pages/timing/SweepPanel.h"
#include "pages/verify/AcousticsPanel.h"
#include "pages/verify/DistortionPanel.h"
#include "shell/MainComponent.h"
#include "shell/StageTable.h"
#include "widgets/Motion.h"

namespace
{
struct Size
{
    int width, height;
    bool autoMode;
};

const Size sizes[] = { { 1100, 700, false }, { 1100, 700, true }, { 1440, 900, false }, { 1440, 900, true } };

juce::String describe (const Size& s)
{
    return juce::String (s.width) + " x " + juce::String (s.height) + (s.autoMode ? " AUTO" : "");
}

/** The page shown now, as its class. */
template <typename Page>
Page& pageOf (MainComponent& main)
{
    auto* page = dynamic_cast<Page*> (main.getCurrentPage());
    if (page == nullptr)
        throw std::runtime_error ("another page is shown");
    return *page;
}

struct ControlsInView : ::testing::Test
{
    ControlsInView() { Motion::animationsEnabled = false; }
    ~ControlsInView() override { Motion::animationsEnabled = true; }

    std::unique_ptr<MainComponent> makeMain (const Size& s)
    {
        auto main = std::make_unique<MainComponent>();
        main->setSize (s.width, s.height);
        if (s.autoMode)
            main->startAutoMode (0);
        return main;
    }
};
} // namespace

TEST_F (ControlsInView, AssistantDrawerLeavesTheAutoBarFree)
{
    for (const auto& s : sizes)
    {
        if (! s.autoMode)
            continue;
        auto main = makeMain (s);
        main->getAssistant()->open();
        ASSERT_TRUE (main->getAssistant()->isVisible());

        auto& bar = *main->getAutoBar();
        const auto problems = UiTest::unreachableControls (*main, { { "전체 단계", &bar.stepListButton },
                                                                     { "안내 다시 보기", &bar.guideButton },
                                                                     { "◀ 이전", &bar.prevButton },
                                                                     { "확인하고 다음 ▶", &bar.nextButton },
                                                                     { "AUTO 종료", &bar.quitButton } });
        EXPECT_TRUE (problems.isEmpty()) << describe (s) << ":\n" << problems.joinIntoString ("\n");
        EXPECT_EQ (main->getAssistant()->getBottom(), main->getPageBounds().getBottom()) << describe (s);
    }
}

TEST_F (ControlsInView, NamedControlsOfEachPage)
{
    struct Page
    {
        const char* id;
        std::function<std::vector<UiTest::NamedControl> (MainComponent&)> controls;
    };
    const Page pages[] = {
        { "lr_level", [] (MainComponent& m)
          {
              auto& page = pageOf<LRLevelPanel> (m);
              std::vector<UiTest::NamedControl> c { { "마이크 시작", &page.micButton }, { "지우기", &page.clearButton },
                                                    { "출력", &page.outputBox } };
              for (auto& row : page.rows)
              {
                  c.push_back ({ row.name + " 재생", row.playButton.get() });
                  c.push_back ({ row.name + " 저장", row.saveButton.get() });
                  c.push_back ({ row.name + " 값", row.valueLabel.get() });
              }
              return c;
          } },
        { "delay_calc", [] (MainComponent& m)
          {
              auto& page = pageOf<DelayCalcPanel> (m);
              std::vector<UiTest::NamedControl> c { { "계산", &page.getComputeButton() }, { "복사", &page.getCopyButton() },
                                                    { "온도", &page.getTemperatureSlider() },
                                                    { "온도 값", &page.getTemperatureLabel() },
                                                    { "기준", &page.getReferenceBox() }, { "음속", &page.getSpeedLabel() } };
              for (auto& row : page.getRows())
              {
                  c.push_back ({ row.name + " 거리", row.slider.get() });
                  c.push_back ({ row.name + " 값", row.valueLabel.get() });
              }
              return c;
          } },
        { "rta", [] (MainComponent& m)
          {
              auto& page = pageOf<RTAPanel> (m);
              return std::vector<UiTest::NamedControl> {
                  { "측정 시작", &page.startButton }, { "모드", &page.modeBox }, { "해상도", &page.smoothing },
                  { "평균", &page.averaging }, { "범위", &page.rangeBox }, { "피크 홀드", &page.peakButton },
                  { "목표 곡선", &page.targetButton }, { "스냅샷 A", &page.snapshotA }, { "스냅샷 B", &page.snapshotB },
                  { "초기화", &page.resetButton }, { "피크 지우기", &page.clearPeaksButton }, { "보정", &page.calibrateButton },
                  { "NC", &page.ncBox } };
          } },
    };

    for (const auto& s : sizes)
    {
        auto main = makeMain (s);
        for (const auto& p : pages)
        {
            main->showPanel (p.id);
            ASSERT_EQ (main->getCurrentId(), p.id);
            const auto problems = UiTest::unreachableControls (*main, p.controls (*main), main->getPageBounds());
            EXPECT_TRUE (problems.isEmpty()) << p.id << " at " << describe (s) << ":\n" << problems.joinIntoString ("\n");
        }
    }
}

TEST_F (ControlsInView, EveryControlOfEveryPage)
{
    // Every button, box, slider and text field of every page, with every
    // channel of the catalogue enabled (the longest lists): inside the page
    // area, after scrolling where the page scrolls, and covered by nothing;
    // and every label's text shown whole.
    std::set<juce::String> everyChannel;
    for (auto& c : defaultChannels())
        everyChannel.insert (c.id);

    for (const auto& s : sizes)
    {
        auto main = makeMain (s);
        main->getChannels()->setEnabledChannels (everyChannel);
        for (auto& stage : stageTable())
            for (auto& group : stage.groups)
                for (auto& p : group.pages)
                {
                    main->showPanel (p.id);
                    auto* page = main->getCurrentPage();
                    ASSERT_NE (page, nullptr);
                    const auto problems = UiTest::unreachableControls (*main, UiTest::controlsOf (*page),
                                                                       main->getPageBounds(), false);
                    EXPECT_TRUE (problems.isEmpty()) << p.id << " at " << describe (s) << ":\n"
                                                     << problems.joinIntoString ("\n");
                    const auto cutTexts = UiTest::cutOffTexts (*main, *page, main->getPageBounds());
                    EXPECT_TRUE (cutTexts.isEmpty()) << p.id << " at " << describe (s) << ":\n"
                                                     << cutTexts.joinIntoString ("\n");
                }
        main->getChannels()->setEnabledChannels ({});
    }
}

namespace
{
ChannelMeasurement measured (const char* id, float delayMs)
{
    ChannelMeasurement m;
    m.id = m.name = id;
    m.sampleRate = 48000.0;
    m.delayMs = delayMs;
    m.snrDb = 40.0f;
    m.ir.assign (600, 0.0f);
    m.ir[240] = 1.0f;
    m.magDb.assign (1025, 0.0f);
    m.phaseDeg.assign (1025, 0.0f);
    return m;
}
} // namespace

TEST_F (ControlsInView, ViewsAndCardsOfTheTimeAlignmentAndRtaPages)
{
    // Five channels measured by a sequence, the DSP values card out; the RTA
    // page with a note on its largest difference.
    for (const auto& s : sizes)
    {
        auto main = makeMain (s);
        main->getChannels()->setEnabledChannels ({ "fl_tw", "fl_mw", "fr_tw", "fr_mw", "sub_l" });

        main->showPanel ("sweep");
        auto& sweep = pageOf<SweepPanel> (*main);
        sweep.restoreResults ({ measured ("fl_tw", 2.1f), measured ("fl_mw", 2.4f), measured ("fr_tw", 3.3f),
                                measured ("fr_mw", 3.5f), measured ("sub_l", 5.4f) });
        sweep.finishSequence();
        ASSERT_TRUE (sweep.getDspCard().isShown());
        auto& dsp = sweep.getDspCard();
        // The lanes' plot (less 100 px of names and 78 of values) keeps ten
        // time labels apart, each lane at least 16 px high; the car is drawn
        // at least 114 px long (86 px go to its caption and margins).
        std::vector<UiTest::NamedView> views {
            { "impulse lanes", &sweep.getIRLanes(), {}, 100 + 78 + 360, 44 + 26 + 5 * 16 },
            { "DSP values card", &dsp, {}, 280, dsp.preferredHeight() },
            { "car plan", &sweep.getCarPlan(), {}, 200, 200 },
            { "SNR gauge", &sweep.getSnrGauge(), {}, 100, 100 },
            { "sharpness gauge", &sweep.getSharpnessGauge(), {}, 100, 100 } };
        for (int i = 0; i < 5; ++i)
            views.push_back ({ "channel card " + juce::String (i + 1), &sweep.getChannelCards(),
                               sweep.getChannelCards().cardBounds (i).getSmallestIntegerContainer(), 100, 100 });
        const auto sweepProblems = UiTest::hiddenViews (*main, views, main->getPageBounds());
        EXPECT_TRUE (sweepProblems.isEmpty()) << "sweep at " << describe (s) << ":\n" << sweepProblems.joinIntoString ("\n");
        UiTest::writePng (main->createComponentSnapshot (main->getLocalBounds()), juce::File (VYR_TEST_OUTPUT_DIR), "shell",
                          "sweep_" + describe (s).removeCharacters (" ") + ".png");

        main->showPanel ("rta");
        auto& rta = pageOf<RTAPanel> (*main);
        rta.deviation.hasLargest = true;
        rta.deviation.largestFreqHz = 2000.0f;
        rta.deviation.largestDeviationDb = -6.0f;
        rta.deviation.largestWidthOct = 0.1f;
        rta.deviation.deviationLabel = juce::String::fromUTF8 ("EQ보다 위치·위상 확인");
        rta.updateAdvice();
        // The result card holds its title, two tiles, two rows and the note.
        auto& cards = rta.cardsScroller.getContent();
        const auto rtaProblems = UiTest::hiddenViews (*main, {
            { "측정 품질", &cards, rta.qualityCard, 260, 176 },
            { "결과", &cards, rta.resultCard, 260, 36 + 74 + 10 + 52 + 58 },
            { "다음 단계", &cards, rta.nextCard, 260, 156 },
            { "chart", &rta.chart, {}, 300, 100 },
            { "spectrogram", &rta.strip, {}, 300, 100 } }, main->getPageBounds());
        EXPECT_TRUE (rtaProblems.isEmpty()) << "rta at " << describe (s) << ":\n" << rtaProblems.joinIntoString ("\n");
        UiTest::writePng (main->createComponentSnapshot (main->getLocalBounds()), juce::File (VYR_TEST_OUTPUT_DIR), "shell",
                          "rta_" + describe (s).removeCharacters (" ") + ".png");
    }
}

TEST_F (ControlsInView, TheDistortionPageShowsEveryLineOfItsResult)
{
    // A result whose status has all three lines and the Rub&Buzz warning:
    // every line of the status, the summary and the table shows whole (the
    // status used to get 22 px, which cut off the first and last lines and
    // with them the noise floor).
    DistortionResult r;
    r.valid = true;
    for (float f = 41.0f; f <= 20000.0f; f *= 1.06f)
    {
        r.freqs.push_back (f);
        r.thdPct.push_back (1.2f);
        r.h2Pct.push_back (1.0f);
        r.h3Pct.push_back (0.5f);
        r.h4Pct.push_back (0.2f);
        r.h5Pct.push_back (0.1f);
        r.rubBuzzPct.push_back (1.5f);
    }
    r.worstThdPct = 2.04f;
    r.worstThdHz = 49.55f;
    r.worstRubPct = 1.52f;
    r.worstRubHz = 3150.0f;
    r.noiseFloorPct = 0.2f;
    r.ratedFromHz = r.fromHz = 41.0f;
    r.toHz = 20000.0f;

    for (const auto& s : sizes)
    {
        auto main = makeMain (s);
        main->showPanel ("distortion");
        auto& page = pageOf<DistortionPanel> (*main);
        page.lastResult = r;
        page.getChart().setResult (r);
        page.updateSummary();
        ASSERT_TRUE (page.statusLabel.getText().contains (juce::String::fromUTF8 ("측정 노이즈 플로어 0.200%")));
        const auto problems = UiTest::cutOffTexts (*main, page, main->getPageBounds());
        EXPECT_TRUE (problems.isEmpty()) << describe (s) << ":\n" << problems.joinIntoString ("\n");
        EXPECT_GE (page.getChart().getHeight(), 200) << describe (s);
        UiTest::writePng (main->createComponentSnapshot (main->getLocalBounds()), juce::File (VYR_TEST_OUTPUT_DIR), "shell",
                          "distortion_" + describe (s).removeCharacters (" ") + ".png");
    }
}

TEST_F (ControlsInView, TheRoomAcousticsPageShowsItsNoticesWhole)
{
    // What the page says while its microphone hears nothing of the noise,
    // after such a run, and when a dropout restarted its averaging (besides
    // the device's notices) shows whole beside its controls.
    for (const auto& s : sizes)
    {
        auto main = makeMain (s);
        main->showPanel ("acoustics");
        auto& page = pageOf<AcousticsPanel> (*main);
        for (const auto& text : { AcousticsPanel::noiseUnheardText(), AcousticsPanel::averagingRestartedText(),
                                  DeviceNotice::noInputText(), AcousticsPanel::earlierResultText() })
        {
            page.hintLabel.setText (text, juce::dontSendNotification);
            const auto problems = UiTest::cutOffTexts (*main, page, main->getPageBounds());
            EXPECT_TRUE (problems.isEmpty()) << describe (s) << ":\n" << problems.joinIntoString ("\n");
        }
        UiTest::writePng (main->createComponentSnapshot (main->getLocalBounds()), juce::File (VYR_TEST_OUTPUT_DIR), "shell",
                          "acoustics_" + describe (s).removeCharacters (" ") + ".png");
    }
}

TEST_F (ControlsInView, TheSplPageShowsWhyItGivesNoScoreWhole)
{
    // While the page judges whether the microphone hears its noise, and when
    // it does not, the status line says so whole beside the controls.
    for (const auto& s : sizes)
    {
        auto main = makeMain (s);
        main->showPanel ("spl");
        auto& page = pageOf<SPLPanel> (*main);
        for (const auto& text : { SPLPanel::judgingNoiseText(), SPLPanel::noiseUnheardText() })
        {
            page.statusLabel.setText (text, juce::dontSendNotification);
            const auto problems = UiTest::cutOffTexts (*main, page, main->getPageBounds());
            EXPECT_TRUE (problems.isEmpty()) << describe (s) << ":\n" << problems.joinIntoString ("\n");
        }
    }
}
