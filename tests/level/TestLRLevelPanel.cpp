// The left/right level page without a device: each group remembers its
// output, the saved line, shown levels, "지우기", and a PNG.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "pages/level/LRLevelPanel.h"
#include "tests/support/UiTestSupport.h"
#include "widgets/Fonts.h"
#include "widgets/VYRLookAndFeel.h"

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

struct LRLevelTest : ::testing::Test
{
    LRLevelTest() { page = std::make_unique<LRLevelPanel> (engine); page->setBounds (0, 0, 1296, 682); }
    ~LRLevelTest() override { page.reset(); }

    AudioEngine engine;
    std::unique_ptr<LRLevelPanel> page;
};
}

TEST_F (LRLevelTest, SixGroupsInOrder)
{
    ASSERT_EQ (page->rows.size(), 6u);
    EXPECT_EQ (page->rows[0].id, "fl");
    EXPECT_EQ (page->rows[5].name, u ("서브우퍼"));
    EXPECT_EQ (page->rows[1].playButton->getButtonText(), u ("재생 앞 오른쪽"));
    EXPECT_EQ (page->rows[0].valueLabel->getText(), "--");
}

TEST_F (LRLevelTest, EachGroupBringsBackItsOutput)
{
    // A choice made while nothing plays lasts only until the next play.
    page->outputBox.setSelectedId (6, juce::sendNotificationSync);
    page->togglePlay ("fl");
    EXPECT_TRUE (page->micRunning);
    EXPECT_EQ (page->audio.outputIndex.load(), -1);
    EXPECT_EQ (page->outputBox.getSelectedId(), 1);
    EXPECT_EQ (page->rows[0].playButton->getButtonText(), u ("중지 앞 왼쪽"));

    page->outputBox.setSelectedId (4, juce::sendNotificationSync);   // output 3 while fl plays
    EXPECT_EQ (page->audio.outputIndex.load(), 2);
    EXPECT_EQ (page->rows[0].outputIndex, 2);
    page->rows[0].liveDb = -31.0f;
    page->save ("fl");
    EXPECT_EQ (page->savedLine (0), u ("저장됨  출력 3"));

    page->togglePlay ("fr");
    EXPECT_EQ (page->audio.outputIndex.load(), -1);
    EXPECT_EQ (page->outputBox.getSelectedId(), 1);
    EXPECT_EQ (page->rows[0].playButton->getButtonText(), u ("재생 앞 왼쪽"));
    page->save ("fr");
    EXPECT_EQ (page->savedLine (1), u ("저장됨  출력 전체"));   // never played long: "--" with 전체
    EXPECT_EQ (page->displayedLevel (1), -120.0f);

    page->togglePlay ("fl");
    EXPECT_EQ (page->audio.outputIndex.load(), 2);
    EXPECT_EQ (page->outputBox.getSelectedId(), 4);

    // The playing group shows its live level even when saved, once the
    // meter has a window of its own sound (the first half second is not used).
    page->audio.prepare (nullptr);
    std::vector<float> tenth (48000, 0.1f), out (tenth.size());
    const float* ins[] = { tenth.data() };
    float* outs[] = { out.data() };
    page->audioDeviceIOCallbackWithContext (ins, 1, outs, 1, (int) tenth.size(), {});
    page->timerCallback();
    EXPECT_NEAR (page->displayedLevel (0), -20.0f, 1e-3f);
    EXPECT_EQ (page->rows[0].valueLabel->getText(), "-20.0 dB");
    EXPECT_EQ (page->rows[1].valueLabel->getText(), "--");
    page->togglePlay ("fl");
    EXPECT_EQ (page->displayedLevel (0), -31.0f);
    EXPECT_EQ (page->displayedLevel (7), -120.0f);

    page->clearLevels();
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (page->displayedLevel (i), -120.0f);
        EXPECT_EQ (page->rows[(size_t) i].valueLabel->getText(), "--");
        EXPECT_TRUE (page->savedLine (i).isEmpty());
    }
    EXPECT_TRUE (page->micRunning);

    page->stopActivity();
    EXPECT_FALSE (page->micRunning);
    EXPECT_EQ (page->micButton.getButtonText(), u ("마이크 시작"));
}

TEST_F (LRLevelTest, RendersPage)
{
    const float levels[] = { -31.0f, -33.4f, -40.2f, -39.0f, -35.5f, -25.0f };
    for (int i = 0; i < 6; ++i)
    {
        page->rows[(size_t) i].liveDb = levels[i];
        page->save (page->rows[(size_t) i].id);
    }
    page->rows[2].outputIndex = 2;
    page->save ("rl");
    page->timerCallback();

    Fonts::installDefault();
    VYRLookAndFeel lnf;
    page->setLookAndFeel (&lnf);
    page->resized();
    auto image = page->createComponentSnapshot (page->getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (UiTest::writePng (image, juce::File (VYR_TEST_OUTPUT_DIR), "pages", "lr_level.png"));
    page->setLookAndFeel (nullptr);
}
