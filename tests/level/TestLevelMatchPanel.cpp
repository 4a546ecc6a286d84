// The level-matching page without a device: value and difference texts and
// colours, saving and the reference, a rebuild, the empty state, the audio
// callback on synthetic blocks (outputs, blocks longer than the scratch
// buffer), and PNGs with 0, a few and 19 rows.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "pages/level/LevelMatchPanel.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/UiTestSupport.h"
#include "widgets/Fonts.h"
#include "widgets/SpectrumDisplay.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

struct LevelMatchTest : ::testing::Test
{
    LevelMatchTest()
    {
        ChannelCatalogue::instance().channels = defaultChannels();
        page = std::make_unique<LevelMatchPanel> (engine);
        page->setBounds (0, 0, 1296, 682);
    }
    ~LevelMatchTest() override { page.reset(); }

    void setLevels (std::initializer_list<float> live)
    {
        size_t i = 0;
        for (float v : live)
            page->rows.at (i++).liveDb = v;
    }

    juce::String state (int row)
    {
        juce::uint32 c = 0;
        return page->stateText (row, c);
    }

    void render (const char* name)
    {
        Fonts::installDefault();
        VYRLookAndFeel lnf;
        page->setLookAndFeel (&lnf);
        page->resized();
        auto image = page->createComponentSnapshot (page->getLocalBounds(), true, 1.0f);
        EXPECT_TRUE (UiTest::writePng (image, juce::File (VYR_TEST_OUTPUT_DIR), "pages", name));
        page->setLookAndFeel (nullptr);
    }

    AudioEngine engine;
    std::unique_ptr<LevelMatchPanel> page;
};
}

TEST_F (LevelMatchTest, LevelAndDifferenceTexts)
{
    EXPECT_EQ (LevelMatchPanel::levelText (-119.0f), "--");
    EXPECT_EQ (LevelMatchPanel::levelText (-120.0f), "--");
    EXPECT_EQ (LevelMatchPanel::levelText (-118.9f), "-118.9");
    EXPECT_EQ (LevelMatchPanel::levelText (-34.25f), "-34.2");

    const struct { float d; juce::uint32 colour; const char* text; } cases[] = {
        { 0.0f, 0xff3ddc97, "+0.0" }, { 0.49f, 0xff3ddc97, "+0.5" }, { 0.5f, 0xffff9f43, "+0.5" },
        { 2.99f, 0xffff9f43, "+3.0" }, { 3.0f, 0xffff5d6c, "+3.0" }, { -3.0f, 0xffff5d6c, "-3.0" },
        { -0.49f, 0xff3ddc97, "-0.5" },
    };
    for (auto& c : cases)
    {
        EXPECT_EQ (LevelMatchPanel::differenceColour (c.d), c.colour) << c.d;
        EXPECT_EQ (LevelMatchPanel::differenceText (c.d), c.text) << c.d;
    }
}

TEST_F (LevelMatchTest, SavesReferenceAndDifferences)
{
    ASSERT_GE (page->rows.size(), 3u);
    const auto id0 = page->rows[0].id, id1 = page->rows[1].id, id2 = page->rows[2].id;
    setLevels ({ -30.0f, -32.5f, -20.0f });

    // A row never played saves −120 and reads "--" with "저장됨".
    page->rows[3].liveDb = -120.0f;
    page->save (page->rows[3].id);
    EXPECT_EQ (page->rows[3].savedDb, -120.0f);
    EXPECT_EQ (state (3), u ("저장됨"));

    page->save (id1);
    page->save (id2);
    // Reference chosen before it is saved: the saved rows read "저장됨".
    UiTest::click (*page->rows[0].referenceButton);
    EXPECT_EQ (page->referenceRow, 0);
    EXPECT_EQ (state (1), u ("저장됨"));
    EXPECT_EQ (state (0), juce::String());

    page->save (id0);
    juce::uint32 c = 0;
    EXPECT_EQ (page->stateText (1, c), "-2.5");
    EXPECT_EQ (c, 0xffff9f43u);
    EXPECT_EQ (page->stateText (2, c), "+10.0");
    EXPECT_EQ (c, 0xffff5d6cu);
    EXPECT_EQ (state (0), u ("저장됨"));   // the reference never shows a difference
    EXPECT_EQ (state (4), juce::String()); // unsaved rows show nothing

    // Clicking the reference again removes it.
    page->toggleReference (id0);
    EXPECT_EQ (page->referenceRow, -1);
    EXPECT_EQ (state (1), u ("저장됨"));

    page->toggleReference (id0);
    page->clearSaved();
    EXPECT_EQ (page->referenceRow, -1);
    EXPECT_FALSE (page->rows[0].saved);
    EXPECT_FALSE (page->rows[0].referenceButton->getToggleState());
    EXPECT_EQ (page->rows[1].liveDb, -32.5f);   // live levels stay
}

TEST_F (LevelMatchTest, PlayStartsMicrophoneAndRebuildEndsPlaybackOnly)
{
    const auto id0 = page->rows[0].id, id1 = page->rows[1].id;
    UiTest::click (*page->rows[0].playButton);
    EXPECT_TRUE (page->micRunning);
    EXPECT_TRUE (page->audio.playing.load());
    EXPECT_EQ (page->audio.playingRow.load(), 0);
    EXPECT_EQ (page->rows[0].playButton->getButtonText(), u ("중지"));
    EXPECT_EQ (page->micButton.getButtonText(), u ("마이크 중지"));

    // Another row switches over in one step.
    page->togglePlay (id1);
    EXPECT_EQ (page->audio.playingRow.load(), 1);
    EXPECT_FALSE (page->rows[0].playButton->getToggleState());
    EXPECT_EQ (page->rows[0].playButton->getButtonText(), u ("재생"));

    // "중지" on the playing row: noise off, microphone on.
    page->togglePlay (id1);
    EXPECT_FALSE (page->audio.playing.load());
    EXPECT_EQ (page->audio.playingRow.load(), -1);
    EXPECT_TRUE (page->micRunning);

    page->togglePlay (id0);
    page->rows[0].liveDb = -30.0f;
    page->save (id0);
    page->toggleReference (id0);
    page->setEnabledChannels ({ id0, id1 });
    EXPECT_EQ (page->rows.size(), 2u);
    EXPECT_FALSE (page->audio.playing.load());
    EXPECT_EQ (page->audio.playingRow.load(), -1);
    EXPECT_EQ (page->referenceRow, -1);
    EXPECT_FALSE (page->rows[0].saved);
    EXPECT_EQ (page->rows[0].liveDb, -120.0f);
    EXPECT_TRUE (page->micRunning);

    page->stopActivity();
    EXPECT_FALSE (page->micRunning);
    EXPECT_EQ (page->micButton.getButtonText(), u ("마이크 시작"));
}

TEST_F (LevelMatchTest, EmptyStateGivesSpectrumAllButTheList)
{
    page->setEnabledChannels ({});
    EXPECT_TRUE (page->rows.empty());
    // 682 − 24 margin − 46 top row − 12 gap = 600; spectrum 600 − 108.
    EXPECT_EQ (page->spectrum->getHeight(), 492);
    EXPECT_EQ (page->spectrum->getBottom(), 682 - 12);
    render ("levelmatch-empty.png");

    page->setEnabledChannels (page->getEnabledChannels());
    EXPECT_TRUE (page->rows.empty());
}

TEST_F (LevelMatchTest, CallbackPlaysOnChosenOutputsInPieces)
{
    juce::AudioIODeviceCallbackContext ctx {};
    const int n = 3000;   // longer than the 1024-sample scratch buffer
    std::vector<float> o0 (n, 1.0f), o1 (n, 1.0f), o2 (n, 1.0f), in (n, 0.5f);
    float* outs[] = { o0.data(), o1.data(), o2.data() };
    const float* ins[] = { in.data() };
    page->audioDeviceAboutToStart (nullptr);

    // Not playing: silence out, the microphone still meters.
    page->audioDeviceIOCallbackWithContext (ins, 1, outs, 3, n, ctx);
    EXPECT_EQ (juce::FloatVectorOperations::findMaximum (o0.data(), n), 0.0f);
    EXPECT_NEAR (page->audio.levelDb(), -6.02f, 0.01f);

    page->audio.playingRow = 0;
    page->audio.playing = true;
    page->audioDeviceIOCallbackWithContext (ins, 1, outs, 3, n, ctx);
    EXPECT_EQ (page->audio.scratch.size(), 1024u);
    EXPECT_GT (std::abs (o0[n - 1]), 0.0f);
    EXPECT_EQ (std::vector<float> (o0), std::vector<float> (o2));
    // The pieces continue one noise: no repeated block.
    EXPECT_NE (o0[0], o0[1024]);

    page->outputBox.setSelectedId (3, juce::sendNotificationSync);   // output 2
    EXPECT_EQ (page->audio.outputIndex.load(), 1);
    page->audioDeviceIOCallbackWithContext (ins, 1, outs, 3, n, ctx);
    EXPECT_EQ (juce::FloatVectorOperations::findMaximum (o0.data(), n), 0.0f);
    EXPECT_GT (juce::FloatVectorOperations::findMaximum (o1.data(), n), 0.0f);

    page->outputBox.setSelectedId (5, juce::sendNotificationSync);   // output 4 of 3: nowhere
    page->audioDeviceIOCallbackWithContext (ins, 1, outs, 3, n, ctx);
    for (auto* o : outs)
        EXPECT_EQ (juce::FloatVectorOperations::findMaximum (o, n), 0.0f);
    page->audio.playing = false;
}

TEST_F (LevelMatchTest, AnotherRowReadsNothingOfThePreviousOne)
{
    // The meter is a 0.5 s window: right after a switch it would still hold
    // the previous row's sound, and a quick save would store a mix of two
    // channels. The new row reads nothing until a clean window exists.
    FakeAudioDevice device (48000.0, 512);
    page->audioDeviceAboutToStart (&device);
    std::vector<float> o0 (512), o1 (512), in (512);
    float* outs[] = { o0.data(), o1.data() };
    auto feed = [&] (float level, int blocks)
    {
        std::fill (in.begin(), in.end(), level);
        const float* ins[] = { in.data() };
        for (int b = 0; b < blocks; ++b)
            page->audioDeviceIOCallbackWithContext (ins, 1, outs, 2, 512, {});
        page->timerCallback();
    };

    const auto id0 = page->rows[0].id, id1 = page->rows[1].id;
    page->togglePlay (id0);
    feed (0.5f, 100);                                  // about 1.1 s at −6.02 dBFS
    EXPECT_NEAR (page->rows[0].liveDb, -6.02f, 0.01f);

    page->togglePlay (id1);
    EXPECT_LE (page->rows[1].liveDb, -119.0f);
    feed (0.05f, 28);                                  // 0.3 s of the new row at −26.02 dBFS
    page->save (id1);
    EXPECT_LE (page->rows[1].savedDb, -119.0f) << "a mix of both rows was saved";
    EXPECT_NEAR (page->rows[0].liveDb, -6.02f, 0.01f);  // the previous row keeps its reading

    feed (0.05f, 72);                                  // past the ignored first window
    EXPECT_NEAR (page->rows[1].liveDb, -26.02f, 0.01f);
    page->save (id1);
    EXPECT_NEAR (page->rows[1].savedDb, -26.02f, 0.01f);

    // Playing the same row again starts afresh as well.
    page->togglePlay (id1);
    page->togglePlay (id1);
    feed (0.5f, 10);
    EXPECT_LE (page->rows[1].liveDb, -119.0f);
}

TEST_F (LevelMatchTest, RendersRows)
{
    setLevels ({ -30.0f, -32.5f, -20.0f, -118.9f, -45.0f });
    page->save (page->rows[0].id);
    page->save (page->rows[1].id);
    page->save (page->rows[2].id);
    page->toggleReference (page->rows[0].id);
    page->audio.playingRow = 4;
    page->audio.playing = true;
    render ("levelmatch.png");
    page->audio.playing = false;

    auto many = defaultChannels();
    while (many.size() < 19)
    {
        auto c = many.back();
        c.id += "_x";
        many.push_back (c);
    }
    many.resize (19);
    ChannelCatalogue::instance().channels = many;
    page->reloadChannels();
    std::set<juce::String> all;
    for (auto& c : many)
        all.insert (c.id);
    page->setEnabledChannels (all);
    EXPECT_EQ (page->rows.size(), 19u);
    EXPECT_EQ (page->listContent->getHeight(), 19 * 56);
    render ("levelmatch-19.png");
    ChannelCatalogue::instance().channels = defaultChannels();
}
