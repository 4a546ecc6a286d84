// The left/right level page on a fake device whose blocks the tests deliver:
// each group remembers its output, the saved line, shown levels, "지우기",
// groups near the car's noise, and PNGs.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "pages/level/LRLevelPanel.h"
#include "tests/support/ChartTestHelpers.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/NoisyCar.h"
#include "tests/support/UiTestSupport.h"
#include "widgets/Fonts.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

struct LRLevelTest : ::testing::Test
{
    LRLevelTest()
    {
        // Four outputs, all switched on, as the blocks below carry.
        EXPECT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager, 4));
        EXPECT_TRUE (FakeAudioDeviceType::activateOutputs (engine.deviceManager, 4));
        page = std::make_unique<LRLevelPanel> (engine);
        page->setBounds (0, 0, 1296, 682);
    }
    ~LRLevelTest() override { page.reset(); }

    // The outputs of four that carry the page's noise in the next block, as
    // "1234", "3" or "".
    juce::String routedOutputs()
    {
        std::vector<std::vector<float>> out (4, std::vector<float> (256, 0.0f));
        float* outs[] = { out[0].data(), out[1].data(), out[2].data(), out[3].data() };
        page->audioDeviceIOCallbackWithContext (nullptr, 0, outs, 4, 256, {});
        juce::String routed;
        for (int k = 0; k < 4; ++k)
            if (std::any_of (out[(size_t) k].begin(), out[(size_t) k].end(), [] (float x) { return x != 0.0f; }))
                routed << (k + 1);
        return routed;
    }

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
    // Every step is checked where the noise goes in the block after it, in
    // the order the user acts: a choice made while nothing plays lasts only
    // until the next play.
    page->audio.prepare (nullptr);
    page->outputBox.setSelectedId (6, juce::sendNotificationSync);
    EXPECT_EQ (routedOutputs(), "");
    page->togglePlay ("fl");
    EXPECT_EQ (routedOutputs(), "1234");
    EXPECT_TRUE (page->micRunning);
    EXPECT_EQ (page->outputBox.getSelectedId(), 1);
    EXPECT_EQ (page->rows[0].playButton->getButtonText(), u ("중지 앞 왼쪽"));

    page->outputBox.setSelectedId (4, juce::sendNotificationSync);   // output 3 while fl plays
    EXPECT_EQ (routedOutputs(), "3");
    EXPECT_EQ (page->rows[0].outputIndex, 2);
    page->rows[0].liveDb = -31.0f;
    page->rows[0].hasReading = true;
    page->save ("fl");
    EXPECT_EQ (page->savedLine (0), u ("저장됨  출력 3"));

    // Another group brings back its own output (all), not the one fl left.
    page->togglePlay ("fr");
    EXPECT_EQ (routedOutputs(), "1234");
    EXPECT_EQ (page->outputBox.getSelectedId(), 1);
    EXPECT_EQ (page->rows[0].playButton->getButtonText(), u ("재생 앞 왼쪽"));
    EXPECT_EQ (page->rows[0].outputIndex, 2);
    page->rows[1].liveDb = -40.0f;
    page->rows[1].hasReading = true;
    page->save ("fr");
    EXPECT_EQ (page->savedLine (1), u ("저장됨  출력 전체"));
    EXPECT_EQ (page->displayedLevel (1), -40.0f);

    page->togglePlay ("fl");
    EXPECT_EQ (routedOutputs(), "3");
    EXPECT_EQ (page->outputBox.getSelectedId(), 4);
    EXPECT_EQ (page->rows[1].outputIndex, -1);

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
    EXPECT_EQ (page->rows[1].valueLabel->getText(), "-40.0 dB");
    page->togglePlay ("fl");
    EXPECT_EQ (routedOutputs(), "");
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

TEST_F (LRLevelTest, AnOutputChosenAfterAStopIsTheStoppedGroupsAtItsNextPlay)
{
    // The box still shows the group stopped by the user: a choice there is
    // that group's, and its next play goes to it (the box jumped back to the
    // output it had). Another group keeps its own.
    page->audio.prepare (nullptr);
    page->togglePlay ("fl");
    page->outputBox.setSelectedId (2, juce::sendNotificationSync);   // output 1 while fl plays
    page->togglePlay ("fl");
    ASSERT_FALSE (page->audio.playing.load());
    page->outputBox.setSelectedId (4, juce::sendNotificationSync);   // output 3, nothing playing
    EXPECT_EQ (page->rows[0].outputIndex, 2);
    page->togglePlay ("fl");
    EXPECT_EQ (page->outputBox.getSelectedId(), 4);
    EXPECT_EQ (routedOutputs(), "3");
    page->togglePlay ("fr");
    EXPECT_EQ (routedOutputs(), "1234");
    EXPECT_EQ (page->rows[0].outputIndex, 2);
    page->stopActivity();
}

TEST_F (LRLevelTest, RendersPage)
{
    const float levels[] = { -31.0f, -33.4f, -40.2f, -39.0f, -35.5f, -25.0f };
    for (int i = 0; i < 6; ++i)
    {
        page->rows[(size_t) i].liveDb = levels[i];
        page->rows[(size_t) i].hasReading = true;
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

    // Each group's bar in its colour from the bar area's left end to the
    // fraction (level + 60) / 60 of its width, on the track's middle row; the
    // saved line in green right under the value.
    auto& list = page->getCardList();
    const int w = list.getWidth();
    const int barX = 24 + std::min (w - 48, 192), barW = w - 24 - (96 + 162) - barX;
    for (int i = 0; i < 6; ++i)
    {
        const auto& row = page->rows[(size_t) i];
        const int middle = LRLevelPanel::cardTop (i) + 8 + 17;
        const auto strip = ChartTest::areaIn (*page, list, { barX - 2, middle, barW + 4, 1 });
        const auto bar = ChartTest::boundsOf (image, juce::Colour (row.colour), strip, 45);
        const float f = (levels[i] + 60.0f) / 60.0f;
        EXPECT_NEAR (bar.getX(), strip.getX() + 2, 2) << row.id;
        EXPECT_NEAR (bar.getRight(), strip.getX() + 2 + (int) std::max (f * (float) barW, 18.0f), 3) << row.id;

        const auto value = ChartTest::areaIn (*page, *row.valueLabel);
        const auto line = ChartTest::boundsOf (image, juce::Colour (0xff3ddc97), value.translated (0, value.getHeight()).withHeight (16), 40);
        ASSERT_FALSE (line.isEmpty()) << row.id;
        EXPECT_GT (line.getRight(), value.getRight() - 6) << row.id;
        EXPECT_GT (line.getWidth(), 50) << row.id;
    }
}

TEST_F (LRLevelTest, AGroupNearTheCarsNoiseIsShownSoAndNotSaved)
{
    // The car's hum and rumble alone, then "앞 왼쪽" 3 dB and "앞 오른쪽"
    // 15 dB over it.
    FakeCar::NoisyCar car;
    const auto tick = [this] { page->timerCallback(); };
    const auto over = [] (double dB)
    {
        return (float) std::pow (10.0, (FakeCar::NoisyCar::noiseDb() + dB - FakeCar::NoisyCar::highPassedPinkDbfs) / 20.0);
    };

    page->toggleMicrophone();
    car.run (*page, 1.5, tick);
    ASSERT_TRUE (page->noiseDb.has_value());
    EXPECT_NEAR (*page->noiseDb, FakeCar::NoisyCar::noiseDb(), 0.3);

    car.gains[0] = over (3.0);
    page->togglePlay ("fl");
    car.run (*page, 1.2, tick);
    EXPECT_TRUE (page->showsNearNoise (0));
    EXPECT_FALSE (page->save ("fl"));
    EXPECT_EQ (page->statusLabel.getText(), LRLevelPanel::nearNoiseText());
    EXPECT_FALSE (page->rows[0].saved);
    EXPECT_TRUE (page->savedLine (0).isEmpty());

    car.gains[0] = over (15.0);
    page->togglePlay ("fr");
    car.run (*page, 1.2, tick);
    EXPECT_FALSE (page->showsNearNoise (1));
    ASSERT_TRUE (page->save ("fr"));
    EXPECT_NEAR (page->rows[1].savedDb, car.signalOnlyDb (24000), 0.2);
    EXPECT_TRUE (page->statusLabel.getText().isEmpty()) << page->statusLabel.getText();
    EXPECT_TRUE (page->showsNearNoise (0));

    Fonts::installDefault();
    VYRLookAndFeel lnf;
    page->setLookAndFeel (&lnf);
    page->resized();
    auto image = page->createComponentSnapshot (page->getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (UiTest::writePng (image, juce::File (VYR_TEST_OUTPUT_DIR), "pages", "lr_level-noise.png"));
    page->setLookAndFeel (nullptr);
    page->stopActivity();
}
