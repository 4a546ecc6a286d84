// Controls stay usable at every window size the app allows: in the shell at
// the smallest content size (1100 × 700) and the usual one (1440 × 900), in
// normal and in AUTO mode, the named controls of each page lie inside the
// page area (after scrolling, where the page scrolls) and nothing covers them.
#include <gtest/gtest.h>

#include "tests/support/ControlReach.h"
#include "tests/support/UiTestSupport.h"

#include "core/ChannelCatalogue.h"
#include "guide/AssistantDrawer.h"
#include "guide/AutoStatusBar.h"
#include "pages/level/LRLevelPanel.h"
#include "pages/prepare/ChannelsPanel.h"
#include "pages/response/RTAPanel.h"
#include "pages/timing/DelayCalcPanel.h"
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
    // area, after scrolling where the page scrolls, and covered by nothing.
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
                }
        main->getChannels()->setEnabledChannels ({});
    }
}
