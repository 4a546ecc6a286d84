// The level-matching page through the loop client: output 1 reaches the
// microphone at unity gain, output 2 at half gain (−6.02 dB); and a car whose
// white noise the page hears while nothing plays, with one channel 15 dB
// and one 3 dB over it.
#include "core/ChannelCatalogue.h"
#include "pages/level/LevelMatchPanel.h"
#include "tests/support/JackLoopFixture.h"
#include "tests/support/WholeCapture.h"

#include <cmath>

namespace
{
// RMS of the page pink source (white 2·u − 1 through the pink filter,
// × 0.11 × 0.1), from a 200 s simulation of the recipe in numpy/scipy.
constexpr float pinkSourceDbfs = -34.24f;

// Mean of several non-overlapping half-second readings of the playing row,
// averaged as power: one reading of pink noise scatters by about 0.37 dB. A
// reading across a dropped cycle (a gap of silence) is taken again.
float meanRowLevel (const LoopTest::LoopClient& loop, LevelMatchPanel& page, int row, int readings = 8)
{
    double power = 0.0;
    for (int i = 0; i < readings; ++i)
    {
        EXPECT_TRUE (LoopTest::measureWhole (loop, [] { UiTest::pump (550); return true; }));
        power += std::pow (10.0, page.rows[(size_t) row].liveDb / 10.0);
    }
    return (float) (10.0 * std::log10 (power / readings));
}

// Waits until the playing row has a reading: a whole half-second window of
// its own sound, which starts half a second after the row does.
bool readingOf (LevelMatchPanel& page, int row)
{
    return UiTest::pumpUntil ([&] { return page.rows[(size_t) row].hasReading; }, 5000);
}

// The pink source high-passed at 1 kHz (RBJ second order, Q 0.7071), as a
// midrange/tweeter path: by the same numpy/scipy simulation, and by
// integrating the filters' responses, −38.927 dBFS. Its half-second readings
// scatter by 0.04 dB where the full band's scatter by 0.37 dB.
constexpr double highPassedPinkDbfs = -38.927;
}

TEST_F (JackLoopFixture, LevelMatchRowsReadPinkSourceAndGainDifference)
{
    LoopTest::Path half;
    half.gain = 0.5f;
    loop->setPath (1, half);
    UiTest::pump (200);

    ChannelCatalogue::instance().channels = defaultChannels();
    LevelMatchPanel page (*engine);
    page.setBounds (0, 0, 1296, 682);
    ASSERT_GE (page.rows.size(), 2u);

    page.outputBox.setSelectedId (2, juce::sendNotificationSync);   // output 1
    page.togglePlay (page.rows[0].id);
    ASSERT_TRUE (page.micRunning);
    ASSERT_TRUE (readingOf (page, 0));
    const float level0 = meanRowLevel (*loop, page, 0);
    EXPECT_NEAR (level0, pinkSourceDbfs, 0.7f);
    page.save (page.rows[0].id);

    page.outputBox.setSelectedId (3, juce::sendNotificationSync);   // output 2
    page.togglePlay (page.rows[1].id);
    ASSERT_TRUE (readingOf (page, 1));
    const float level1 = meanRowLevel (*loop, page, 1);
    EXPECT_NEAR (level1 - level0, 20.0f * std::log10 (0.5f), 0.5f);
    page.save (page.rows[1].id);

    page.toggleReference (page.rows[0].id);
    juce::uint32 colour = 0;
    const auto diff = page.stateText (1, colour);
    EXPECT_TRUE (diff.startsWith ("-")) << diff;
    EXPECT_EQ (colour, 0xffff5d6cu);   // about −6 dB: red

    // Output 3 does not exist on this two-output server: nothing plays.
    page.outputBox.setSelectedId (4, juce::sendNotificationSync);
    page.togglePlay (page.rows[2].id);
    UiTest::pump (1000);
    EXPECT_LT (page.rows[2].liveDb, -100.0f);

    page.stopActivity();
}

TEST_F (JackLoopFixture, LevelMatchRowsNearTheLoopNoiseAreRefused)
{
    // White noise at −50 dBFS from path 1 (heard whether or not anything
    // plays); output 1 brings a channel 15 dB over it, output 2 one 3 dB over it.
    const double noiseDb = -50.0;
    const auto gainFor = [] (double dB) { return (float) std::pow (10.0, (dB - highPassedPinkDbfs) / 20.0); };
    LoopTest::Path loud, quiet;
    loud.filters = quiet.filters = { LoopTest::Biquad::highPass (loop->sampleRate(), 1000.0) };
    loud.gain = gainFor (noiseDb + 15.0);
    loud.noiseRms = (float) std::pow (10.0, noiseDb / 20.0);
    quiet.gain = gainFor (noiseDb + 3.0);
    loop->setPath (0, loud);
    loop->setPath (1, quiet);
    UiTest::pump (200);

    ChannelCatalogue::instance().channels = defaultChannels();
    LevelMatchPanel page (*engine);
    page.setBounds (0, 0, 1296, 682);
    ASSERT_GE (page.rows.size(), 2u);

    page.toggleMicrophone();
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return page.noiseDb.has_value(); }, 4000));
    UiTest::pump (1500);   // the noise window fills
    EXPECT_NEAR (*page.noiseDb, noiseDb, 0.3);

    // 15 dB over: every save goes through, 0.14 dB of noise power above the
    // channel alone (the mean of six saves, each of a window of its own).
    page.outputBox.setSelectedId (2, juce::sendNotificationSync);   // output 1
    page.togglePlay (page.rows[0].id);
    ASSERT_TRUE (readingOf (page, 0));
    double power = 0.0;
    for (int i = 0; i < 6; ++i)
    {
        UiTest::pump (550);
        ASSERT_TRUE (page.save (page.rows[0].id)) << page.statusLabel.getText();
        power += std::pow (10.0, page.rows[0].savedDb / 10.0);
    }
    EXPECT_NEAR (10.0 * std::log10 (power / 6.0), noiseDb + 15.0, 0.2);

    // 3 dB over: shown near the noise, refused with the text, never saved.
    page.outputBox.setSelectedId (3, juce::sendNotificationSync);   // output 2
    page.togglePlay (page.rows[1].id);
    ASSERT_TRUE (readingOf (page, 1));
    for (int i = 0; i < 3; ++i)
    {
        UiTest::pump (550);
        EXPECT_TRUE (page.showsNearNoise (1)) << page.rows[1].liveDb;
        EXPECT_FALSE (page.save (page.rows[1].id)) << page.rows[1].liveDb;
        EXPECT_EQ (page.statusLabel.getText(), LevelMatchPanel::nearNoiseText());
    }
    EXPECT_FALSE (page.rows[1].saved);

    page.stopActivity();
}
