// The level-matching page on a fake device whose blocks the tests deliver:
// value and difference texts and colours, saving and the reference, a save
// that has no reading to store, readings near the car's noise, a rebuild,
// the empty state, the audio callback on synthetic blocks (outputs, blocks
// longer than the scratch buffer), and PNGs with 0, a few and 19 rows.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "pages/level/LRLevelPanel.h"
#include "pages/level/LevelMatchPanel.h"
#include "shell/MainComponent.h"
#include "tests/support/ControlReach.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/NoisyCar.h"
#include "tests/support/UiTestSupport.h"
#include "widgets/Fonts.h"
#include "widgets/SpectrumDisplay.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

// The gain that puts the page's pink noise, as the noisy car's channel
// brings it, dB over the car's noise.
float gainOverNoise (double dB)
{
    return (float) std::pow (10.0, (FakeCar::NoisyCar::noiseDb() + dB - FakeCar::NoisyCar::highPassedPinkDbfs) / 20.0);
}

struct LevelMatchTest : ::testing::Test
{
    LevelMatchTest()
    {
        EXPECT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
        ChannelCatalogue::instance().channels = defaultChannels();
        page = std::make_unique<LevelMatchPanel> (engine);
        page->setBounds (0, 0, 1296, 682);
    }
    ~LevelMatchTest() override { page.reset(); }

    // Readings as if each row had played.
    void setLevels (std::initializer_list<float> live)
    {
        size_t i = 0;
        for (float v : live)
        {
            page->rows.at (i).hasReading = true;
            page->rows.at (i++).liveDb = v;
        }
    }

    // Blocks of 512 samples at a constant level to the microphone (the
    // device runs at 48 kHz), then one timer tick.
    void feed (float level, int blocks)
    {
        std::vector<float> o0 (512), o1 (512), in (512, level);
        float* outs[] = { o0.data(), o1.data() };
        const float* ins[] = { in.data() };
        for (int b = 0; b < blocks; ++b)
            page->audioDeviceIOCallbackWithContext (ins, 1, outs, 2, 512, {});
        page->timerCallback();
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
    setLevels ({ -30.0f });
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

TEST_F (LevelMatchTest, ASaveWithoutAReadingIsRefused)
{
    // A save stores what the meter read of the row while it played; a row
    // that does not play and has no such reading keeps what it had, and the
    // status line says why.
    const auto id0 = page->rows[0].id, id1 = page->rows[1].id, id2 = page->rows[2].id;
    const auto refused = LevelMatchPanel::saveRefusedText();

    // Row 0 the reference at −6.02 dBFS, row 1 saved at −26.02 dBFS.
    page->togglePlay (id0);
    feed (0.5f, 100);
    ASSERT_TRUE (page->save (id0));
    page->toggleReference (id0);
    page->togglePlay (id1);
    feed (0.05f, 100);
    ASSERT_TRUE (page->save (id1));
    ASSERT_EQ (state (1), "-20.0");

    struct Case { const char* what; std::function<void()> before; int row; const char* keeps; };
    const Case cases[] = {
        { "a row that never played", [] {}, 2, "" },
        { "the same row stopped 0.3 s after it started again",
          [&] { page->togglePlay (id1); page->togglePlay (id1); feed (0.5f, 28); page->togglePlay (id1); }, 1, "-20.0" },
        { "a row left for another while the meter still held the last one",
          [&] { page->togglePlay (id0); feed (0.05f, 28); page->togglePlay (id1); }, 0, "저장됨" },
        { "a reading of silence", [&] { page->togglePlay (id2); feed (0.0f, 100); }, 2, "" },
    };
    for (const auto& c : cases)
    {
        c.before();
        auto& row = page->rows[(size_t) c.row];
        const float savedBefore = row.savedDb;
        page->save (row.id);
        EXPECT_EQ (page->statusLabel.getText(), refused) << c.what;
        EXPECT_EQ (row.savedDb, savedBefore) << c.what;
        EXPECT_EQ (state (c.row), u (c.keeps)) << c.what;
    }

    // A reading taken: the save goes through and the refusal goes.
    feed (0.25f, 100);
    EXPECT_TRUE (page->save (id2));
    EXPECT_EQ (state (2), "-6.0");
    EXPECT_TRUE (page->statusLabel.getText().isEmpty());
}

TEST_F (LevelMatchTest, ASaveBeforeThePlayingRowsReadingWaitsForIt)
{
    // The playing row's level counts once the meter has a whole half-second
    // window of its sound. "저장" pressed before waits for that reading and
    // says so; the timer then saves it. The row stopping first drops it,
    // with a word; another output only makes it wait for that output's
    // window; "지우기" takes it back.
    const auto id0 = page->rows[0].id, id1 = page->rows[1].id;
    const auto waiting = LevelMatchPanel::saveWaitingText();
    const auto dropped = LevelMatchPanel::saveDroppedText (page->rows[1].name);

    page->togglePlay (id0);
    EXPECT_FALSE (page->save (id0));
    EXPECT_EQ (page->statusLabel.getText(), waiting);
    EXPECT_EQ (page->getWaitingSave(), id0);
    feed (0.05f, 93);                                  // 47616 samples: not a whole window yet
    EXPECT_FALSE (page->rows[0].saved);
    EXPECT_LE (page->rows[0].liveDb, -119.0f);
    feed (0.05f, 1);
    ASSERT_TRUE (page->rows[0].saved);
    EXPECT_NEAR (page->rows[0].savedDb, -26.02f, 0.01f);
    // The word that the save waits goes; no noise was learnt, as it says.
    EXPECT_EQ (page->statusLabel.getText(), LevelMatchPanel::savedWithoutNoiseText());
    EXPECT_TRUE (page->getWaitingSave().isEmpty());

    // Another output while the save waits: saved from a whole window of the
    // new output's sound, nothing of the old one in it.
    page->togglePlay (id1);
    feed (0.5f, 60);
    page->save (id1);
    page->outputBox.setSelectedId (3, juce::sendNotificationSync);
    feed (0.05f, 93);
    EXPECT_FALSE (page->rows[1].saved);
    feed (0.05f, 1);
    ASSERT_TRUE (page->rows[1].saved);
    EXPECT_NEAR (page->rows[1].savedDb, -26.02f, 0.01f);
    page->clearSaved();

    struct Case { const char* what; std::function<void()> then; juce::String status; };
    const Case cases[] = {
        { "another row played", [&] { page->togglePlay (id0); }, dropped },
        { "the row stopped", [&] { page->togglePlay (id1); }, dropped },
        { "the microphone stopped", [&] { page->toggleMicrophone(); }, dropped },
        { "the channels changed", [&] { page->setEnabledChannels (page->getEnabledChannels()); }, dropped },
        { "지우기", [&] { page->clearButton.onClick(); }, {} },
    };
    for (const auto& c : cases)
    {
        page->stopActivity();
        page->togglePlay (id1);
        feed (0.05f, 30);
        EXPECT_FALSE (page->save (id1)) << c.what;
        c.then();
        EXPECT_EQ (page->statusLabel.getText(), c.status) << c.what;
        EXPECT_TRUE (page->getWaitingSave().isEmpty()) << c.what;
        feed (0.05f, 200);
        EXPECT_FALSE (page->rows[1].saved) << c.what;
    }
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

TEST_F (LevelMatchTest, ReadingsNearTheCarsNoiseAreNotSaved)
{
    // The microphone hears the car's hum and rumble (about −34 dBFS) while
    // nothing plays, then a channel 15 dB and 3 dB over it. 15 dB over the
    // noise the reading holds 10·log10(1 + 10^−1.5) = 0.14 dB of noise power.
    FakeCar::NoisyCar car;
    const auto tick = [this] { page->timerCallback(); };
    const auto id0 = page->rows[0].id, id1 = page->rows[1].id;
    const auto nearNoise = LevelMatchPanel::nearNoiseText();

    page->toggleMicrophone();
    ASSERT_TRUE (page->micRunning);
    car.run (*page, 1.5, tick);
    ASSERT_TRUE (page->noiseDb.has_value());
    EXPECT_NEAR (*page->noiseDb, FakeCar::NoisyCar::noiseDb(), 0.3);
    EXPECT_TRUE (page->noiseLabel.getText().contains (juce::String (*page->noiseDb, 1) + " dBFS")) << page->noiseLabel.getText();

    car.gains[0] = gainOverNoise (15.0);
    page->togglePlay (id0);
    car.run (*page, 1.2, tick);
    EXPECT_FALSE (page->showsNearNoise (0));
    ASSERT_TRUE (page->save (id0)) << page->statusLabel.getText();
    EXPECT_NEAR (page->rows[0].savedDb, car.signalOnlyDb (24000), 0.2);
    const float earlier = page->rows[0].savedDb;

    // After the row stops, what is still on its way is no noise.
    page->togglePlay (id0);
    car.run (*page, 1.0, tick);
    EXPECT_NEAR (*page->noiseDb, FakeCar::NoisyCar::noiseDb(), 0.3);

    // The same channel 3 dB over the noise: shown so, refused with that
    // text, and the row keeps its earlier level.
    car.gains[0] = gainOverNoise (3.0);
    page->togglePlay (id0);
    car.run (*page, 1.2, tick);
    EXPECT_TRUE (page->showsNearNoise (0));
    EXPECT_FALSE (page->save (id0));
    EXPECT_EQ (page->statusLabel.getText(), nearNoise);
    EXPECT_EQ (page->rows[0].savedDb, earlier);

    // A row never saved: refused, and still shown near the noise once it stopped.
    page->togglePlay (id1);
    car.run (*page, 1.2, tick);
    EXPECT_FALSE (page->save (id1));
    EXPECT_FALSE (page->rows[1].saved);
    page->togglePlay (id1);
    EXPECT_TRUE (page->showsNearNoise (1));
    EXPECT_FALSE (page->showsNearNoise (0));   // back to its saved level
    render ("levelmatch-noise.png");

    // Louder again: the refusal goes with the save.
    car.gains[0] = gainOverNoise (15.0);
    page->togglePlay (id1);
    car.run (*page, 1.2, tick);
    EXPECT_TRUE (page->save (id1));
    EXPECT_TRUE (page->statusLabel.getText().isEmpty()) << page->statusLabel.getText();
}

namespace
{
// A quiet car: its noise at −53 dBFS, a reference row 20 dB over it and
// three rows 6.02, 3.10 and 1.94 dB below the reference (14 to 18 dB over
// the noise, which then adds 0.17 dB at most). The installer plays each row
// and presses "저장" once: right as the row starts in the first round, at a
// random moment up to 1.5 s later in the others. Every level a row shows,
// and the level it saves, lies within 0.3 dB of what the channel alone
// brought to the microphone over the half second the reading stands for.
template <typename Page>
void installerSavesEachRowOnceInAQuietCar (Page& page)
{
    FakeCar::NoisyCar car;
    car.setNoiseDb (-53.0);
    const double belowReference[] = { 0.0, 6.02, 3.10, 1.94 };
    std::mt19937 random { 7 };
    std::uniform_real_distribution<double> moment { 0.0, 1.5 };

    int row = -1;
    std::vector<std::pair<float, double>> shown;   // the row's reading at each tick, and the channel alone
    const auto tick = [&]
    {
        page.timerCallback();
        const auto& r = page.rows[(size_t) row];
        if (r.hasReading)
            shown.emplace_back (r.liveDb, car.signalOnlyDb (24000));
    };

    page.toggleMicrophone();
    car.run (page, 1.5, [&] { page.timerCallback(); });
    ASSERT_TRUE (page.noiseDb.has_value());
    EXPECT_NEAR (*page.noiseDb, -53.0, 0.5);

    for (int round = 0; round < 6; ++round)
    {
        page.clearButton.onClick();
        for (row = 0; row < 4; ++row)
        {
            const double nominal = -33.0 - belowReference[row];
            car.gains[0] = (float) std::pow (10.0, (nominal - FakeCar::NoisyCar::highPassedPinkDbfs) / 20.0);
            const auto& r = page.rows[(size_t) row];
            const auto what = page.getName() + " round " + juce::String (round) + " row " + juce::String (row);
            shown.clear();
            page.togglePlay (r.id);
            const double pressed = round == 0 ? 0.0 : moment (random);
            car.run (page, pressed, tick);
            page.save (r.id);
            car.run (page, 2.0 - pressed, tick);

            ASSERT_FALSE (shown.empty()) << what;
            for (auto [reading, alone] : shown)
                ASSERT_NEAR (reading, alone, 0.3) << what << " shows a reading";
            ASSERT_TRUE (r.saved) << what << " pressed after " << pressed << " s: " << page.statusLabel.getText();
            const auto taken = std::find_if (shown.begin(), shown.end(), [&] (auto& s) { return s.first == r.savedDb; });
            ASSERT_NE (taken, shown.end()) << what << ": saved " << r.savedDb << ", never shown";
            EXPECT_NEAR (r.savedDb, taken->second, 0.3) << what << " pressed after " << pressed << " s";
            EXPECT_NEAR (r.savedDb, nominal, 0.4) << what;
        }
    }
    page.stopActivity();
}
} // namespace

TEST_F (LevelMatchTest, EveryRowSavedOnceInAQuietCarLiesNearItsTruth)
{
    page->setName ("levelmatch");
    installerSavesEachRowOnceInAQuietCar (*page);

    LRLevelPanel lr (engine);
    lr.setName ("lr_level");
    installerSavesEachRowOnceInAQuietCar (lr);
}

TEST_F (LevelMatchTest, WithoutALearntNoiseSavesAsBeforeAndSaysSoOnce)
{
    FakeCar::NoisyCar car;
    const auto tick = [this] { page->timerCallback(); };
    const auto id0 = page->rows[0].id, id1 = page->rows[1].id, id2 = page->rows[2].id;

    // The engine's own output on (another page's sound) is not the car's noise.
    engine.outputEnabled = true;
    page->toggleMicrophone();
    car.run (*page, 1.5, tick);
    EXPECT_FALSE (page->noiseDb.has_value());
    engine.outputEnabled = false;
    page->toggleMicrophone();

    // "재생" with the microphone off: the row plays from the first block,
    // nothing quiet was heard. A reading 3 dB over the noise saves as before.
    car.gains[0] = gainOverNoise (3.0);
    page->togglePlay (id0);
    car.run (*page, 1.2, tick);
    EXPECT_FALSE (page->noiseDb.has_value());
    EXPECT_FALSE (page->showsNearNoise (0));
    ASSERT_TRUE (page->save (id0));
    EXPECT_NEAR (page->rows[0].savedDb, page->rows[0].liveDb, 0.0f);
    EXPECT_EQ (page->statusLabel.getText(), LevelMatchPanel::savedWithoutNoiseText());

    EXPECT_FALSE (page->save (id2));   // never played
    page->togglePlay (id1);
    car.run (*page, 1.2, tick);
    ASSERT_TRUE (page->save (id1));
    EXPECT_TRUE (page->statusLabel.getText().isEmpty()) << "said twice";
}

TEST_F (LevelMatchTest, ARowSavedBeforeTheNoiseWasLearntIsJudgedOnceItIs)
{
    // "재생" with the microphone off plays from the first block: the row is
    // saved 1.1 dB over a noise not learnt yet. Once the page has heard the
    // car alone, that save no longer reads as one: it says it stands near the
    // noise, and no difference is taken to it or from it.
    FakeCar::NoisyCar car;
    const auto tick = [this] { page->timerCallback(); };
    const auto id0 = page->rows[0].id, id1 = page->rows[1].id;

    car.gains[0] = gainOverNoise (1.1);
    page->togglePlay (id0);
    car.run (*page, 1.2, tick);
    ASSERT_FALSE (page->noiseDb.has_value());
    ASSERT_TRUE (page->save (id0));
    EXPECT_EQ (state (0), u ("저장됨"));
    EXPECT_FALSE (page->savedNearNoise (0));

    page->togglePlay (id0);
    car.run (*page, 1.5, tick);
    ASSERT_TRUE (page->noiseDb.has_value());
    EXPECT_TRUE (page->savedNearNoise (0));
    juce::uint32 colour = 0;
    EXPECT_EQ (page->stateText (0, colour), LevelMatchPanel::savedNearNoiseText());
    EXPECT_EQ (colour, VYRLookAndFeel::caution);

    // A row saved clear of the noise: as before. Against the row near the
    // noise as reference it shows no difference.
    car.gains[0] = gainOverNoise (15.0);
    page->togglePlay (id1);
    car.run (*page, 1.2, tick);
    ASSERT_TRUE (page->save (id1));
    page->togglePlay (id1);
    EXPECT_FALSE (page->savedNearNoise (1));
    page->toggleReference (id0);
    EXPECT_EQ (state (0), LevelMatchPanel::savedNearNoiseText());
    EXPECT_EQ (state (1), u ("저장됨"));
    page->toggleReference (id1);
    EXPECT_EQ (state (0), LevelMatchPanel::savedNearNoiseText());
    EXPECT_EQ (state (1), u ("저장됨"));
    render ("levelmatch-saved-near-noise.png");

    // Saved again, louder: a good save.
    page->togglePlay (id0);
    car.run (*page, 1.2, tick);
    ASSERT_TRUE (page->save (id0));
    page->togglePlay (id0);
    EXPECT_FALSE (page->savedNearNoise (0));
    EXPECT_TRUE (state (0).startsWith ("+") || state (0).startsWith ("-")) << state (0);
}

TEST (LevelPagesAtTheSmallestWindow, NoiseTextsShowWhole)
{
    // Both level pages in the smallest main window (1100 × 700), in normal
    // and in AUTO mode (whose bar leaves the page less height): the noise
    // line, the status line and a row's near-noise text show all their words.
    const auto fitsTwoLines = [] (const juce::String& text, juce::Font font, int width)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (font, text, 0.0f, 0.0f, (float) width, 2.0f * font.getHeight() + 4.0f,
                              juce::Justification::centredLeft, 2, 0.85f);
        juce::String drawn;
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            drawn << juce::String::charToString (glyphs.getGlyph (i).getCharacter());
        return drawn.removeCharacters (" ") == text.removeCharacters (" ");
    };

    for (bool autoMode : { false, true })
    {
        MainComponent main;
        main.setSize (1100, 700);
        if (autoMode)
            main.startAutoMode (0);
        const auto mode = juce::String (autoMode ? "AUTO " : "");

        const auto check = [&] (auto& page, int barWidth)
        {
            const auto what = mode + page.getName();
            juce::StringArray lines;
            page.noiseDb = -34.12f;
            lines.add (page.noiseLineText());
            page.noiseDb.reset();
            lines.add (page.noiseLineText());
            page.micRunning = true;
            lines.add (page.noiseLineText());
            page.micRunning = false;
            for (auto& line : lines)
            {
                page.noiseLabel.setText (line, juce::dontSendNotification);
                EXPECT_TRUE (UiTest::showsWholeText (page.noiseLabel)) << what << ": " << line;
                EXPECT_EQ (UiTest::whyUnreachable (main, &page.noiseLabel, main.getPageBounds()), juce::String()) << what;
            }
            const auto longestName = std::max_element (page.rows.begin(), page.rows.end(), [] (auto& a, auto& b)
                                                       { return a.name.length() < b.name.length(); })->name;
            for (auto& text : { page.nearNoiseText(), page.savedWithoutNoiseText(), page.saveRefusedText(),
                                page.saveWaitingText(), page.saveDroppedText (longestName) })
            {
                page.statusLabel.setText (text, juce::dontSendNotification);
                EXPECT_TRUE (UiTest::showsWholeText (page.statusLabel)) << what << ": " << text;
            }
            page.statusLabel.setText ({}, juce::dontSendNotification);
            EXPECT_TRUE (fitsTwoLines (page.nearNoiseText(), juce::Font (13.0f, juce::Font::bold), barWidth)) << what << " " << barWidth;
        };

        main.showPanel ("levelmatch");
        auto& match = dynamic_cast<LevelMatchPanel&> (*main.getCurrentPage());
        check (match, LevelMatchPanel::rowLayout (match.listContent->getWidth()).bar.getWidth());

        main.showPanel ("lr_level");
        auto& lr = dynamic_cast<LRLevelPanel&> (*main.getCurrentPage());
        const int w = lr.getCardList().getWidth();
        check (lr, w - 24 - (96 + 162) - (24 + std::min (w - 48, 192)));
    }
}
