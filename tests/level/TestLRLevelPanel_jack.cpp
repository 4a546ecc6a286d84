// The left/right level page through the loop client: in a car whose white
// noise the page hears while nothing plays ("앞 왼쪽" on output 1 stands
// 15 dB over it, "앞 오른쪽" on output 2 3 dB over it), and on a device of
// four outputs with output 3 switched off.
#include "pages/level/LRLevelPanel.h"
#include "core/OutputRoute.h"
#include "tests/support/JackLoopFixture.h"
#include "widgets/OutputChoice.h"

#include <cmath>

namespace
{
// The page's pink source high-passed at 1 kHz (RBJ second order, Q 0.7071):
// −38.927 dBFS by a numpy/scipy simulation of its recipe and by integrating
// the filters' responses. Its half-second readings scatter by 0.04 dB.
constexpr double highPassedPinkDbfs = -38.927;

// Waits until the playing group has a reading: a whole half-second window
// of its own sound, which starts half a second after it does.
bool readingOf (LRLevelPanel& page, int row)
{
    return UiTest::pumpUntil ([&] { return page.rows[(size_t) row].hasReading; }, 5000);
}
}

TEST_F (JackLoopFixture, LRLevelGroupsNearTheLoopNoiseAreRefused)
{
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

    LRLevelPanel page (*engine);
    page.setBounds (0, 0, 1296, 682);

    page.toggleMicrophone();
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return page.noiseDb.has_value(); }, 4000));
    UiTest::pump (1500);
    EXPECT_NEAR (*page.noiseDb, noiseDb, 0.3);

    // The mean of six saves, each of a window of its own: 0.14 dB of noise
    // power over the channel alone.
    page.togglePlay ("fl");
    page.outputBox.setSelectedId (2, juce::sendNotificationSync);   // output 1 from now on
    ASSERT_TRUE (readingOf (page, 0));
    double power = 0.0;
    for (int i = 0; i < 6; ++i)
    {
        UiTest::pump (550);
        ASSERT_TRUE (page.save ("fl")) << page.statusLabel.getText();
        power += std::pow (10.0, page.rows[0].savedDb / 10.0);
    }
    EXPECT_NEAR (10.0 * std::log10 (power / 6.0), noiseDb + 15.0, 0.2);

    page.togglePlay ("fr");
    page.outputBox.setSelectedId (3, juce::sendNotificationSync);   // output 2
    ASSERT_TRUE (readingOf (page, 1));
    for (int i = 0; i < 3; ++i)
    {
        UiTest::pump (550);
        EXPECT_TRUE (page.showsNearNoise (1)) << page.rows[1].liveDb;
        EXPECT_FALSE (page.save ("fr")) << page.rows[1].liveDb;
        EXPECT_EQ (page.statusLabel.getText(), LRLevelPanel::nearNoiseText());
    }
    EXPECT_FALSE (page.rows[1].saved);
    EXPECT_TRUE (page.rows[0].saved);

    page.stopActivity();
}

TEST_F (JackCarFixture, LRLevelGroupStoppedOnASwitchedOffOutputTakesTheNextOutputChosen)
{
    // Four outputs, output 3 switched off on the device page.
    ASSERT_NO_FATAL_FAILURE (openCar (4, 2));
    ASSERT_NO_FATAL_FAILURE (switchOn ({ 0, 1 }, { 0, 1, 3 }));
    LRLevelPanel page (*engine);
    page.setBounds (0, 0, 1296, 682);
    const auto choose = [&] (int output) { page.outputBox.setSelectedId (OutputChoice::idForOutput (output), juce::sendNotificationSync); };

    page.togglePlay ("fl");
    ASSERT_TRUE (page.audio.playing.load());
    choose (2);
    EXPECT_FALSE (page.audio.playing.load());
    EXPECT_EQ (page.statusLabel.getText(), OutputRoute::switchedOffText (2));

    // Output 4 is now the group's: the word on output 3 goes (it stayed), and
    // the group plays there (the box went back to output 3 and refused).
    choose (3);
    EXPECT_TRUE (page.statusLabel.getText().isEmpty()) << page.statusLabel.getText();
    EXPECT_EQ (soundingOver (500), "");
    page.togglePlay ("fl");
    EXPECT_TRUE (page.audio.playing.load());
    EXPECT_EQ (page.outputBox.getSelectedId(), OutputChoice::idForOutput (3));
    EXPECT_TRUE (page.statusLabel.getText().isEmpty()) << page.statusLabel.getText();
    EXPECT_EQ (soundingOver (500), "4");

    // A group stopped by the user takes the output chosen after the stop
    // (the box still shows that group) at its next play.
    page.togglePlay ("fl");
    choose (0);
    page.togglePlay ("fl");
    EXPECT_EQ (page.outputBox.getSelectedId(), OutputChoice::idForOutput (0));
    UiTest::pump (100);   // the last block played before the stop has gone by
    EXPECT_EQ (soundingOver (500), "1");
    page.stopActivity();
}
