// The pink-noise page through the loop client: output 1 reaches the
// microphone, output 2 is muted. The page's own noise must reach the
// engine's microphone analyser while the engine's output stays off.
#include "pages/response/PinkNoisePanel.h"
#include "core/SpectrumAnalyser.h"
#include "tests/support/JackLoopFixture.h"

#include <cmath>

TEST_F (JackLoopFixture, PinkPageNoiseReachesMicrophoneAnalyser)
{
    LoopTest::Path silent;
    silent.muted = true;
    loop->setPath (1, silent);
    UiTest::pump (200);

    PinkNoisePanel page (*engine);
    page.setBounds (0, 0, 1296, 682);
    ASSERT_FALSE (engine->outputEnabled.load());

    std::vector<float> before;
    UiTest::pump (500);
    engine->micAnalyser->getLatest (before);

    page.start();
    UiTest::pump (2000);
    EXPECT_FALSE (engine->outputEnabled.load());
    EXPECT_GT (page.frameCount, 10);
    ASSERT_EQ (page.lastLive.size(), 8193u);

    // Around 1 kHz the live spectrum stands far above what the microphone
    // heard before the page started.
    auto bandMean = [] (const std::vector<float>& s)
    {
        double sum = 0.0;
        int n = 0;
        for (size_t k = 300; k < 400 && k < s.size(); ++k, ++n)
            sum += s[k];
        return n > 0 ? sum / n : -300.0;
    };
    EXPECT_GT (bandMean (page.lastLive), bandMean (before) + 40.0);
    EXPECT_GT (bandMean (page.lastLive), -100.0);

    page.stopActivity();
    EXPECT_TRUE (page.statusLabel.getText().startsWith (juce::String::fromUTF8 ("정지  (")));
}
