// The spectrogram page through the loop client: the engine's pink noise,
// started from the page, reaches the microphone and adds columns; leaving
// the page stops the noise it started.
#include "pages/response/SpectrogramPanel.h"
#include "tests/support/JackLoopFixture.h"

TEST_F (JackLoopFixture, SpectrogramPinkButtonAddsColumnsAndLeavingStopsIt)
{
    SpectrogramPanel page (*engine);
    page.setBounds (0, 0, 1296, 682);
    EXPECT_EQ (page.deviceSampleRate(), engine->deviceManager.getCurrentAudioDevice()->getCurrentSampleRate());

    page.start();
    UiTest::click (page.pinkButton);
    ASSERT_TRUE (page.pinkPlaying);
    ASSERT_TRUE (engine->outputEnabled.load());
    UiTest::pump (1500);
    EXPECT_GT (page.columnCount, 5);
    // The noise lifted the reference well above the quiet loop.
    EXPECT_GT (page.peakDb, -60.0f);

    page.stopActivity();   // what the shell does when the page is left
    EXPECT_FALSE (page.pinkPlaying);
    EXPECT_FALSE (engine->outputEnabled.load());
    const int columns = page.columnCount;
    UiTest::pump (200);
    EXPECT_EQ (page.columnCount, columns);
}
