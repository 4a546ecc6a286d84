// The SPL page through the loop client: output 1 reaches the microphone at
// unity gain, output 2 is muted. At 25 % volume the microphone reads the
// engine's pink noise at gain 0.0625, and the spectrum scores high against
// an applied flat target.
#include "pages/response/SPLPanel.h"
#include "tests/support/JackLoopFixture.h"
#include "tests/support/WholeCapture.h"

#include <cmath>

TEST_F (JackLoopFixture, SPLPageReadsEnginePinkNoiseLevelAndScores)
{
    LoopTest::Path silent;
    silent.muted = true;
    loop->setPath (1, silent);
    UiTest::pump (200);

    SPLPanel page (*engine);
    page.setBounds (0, 0, 1296, 682);
    page.setTarget ({ 20.0f, 20000.0f }, { 0.0f, 0.0f });
    ASSERT_NEAR (engine->gain.load(), 0.0625f, 1e-6f);

    page.start();
    ASSERT_TRUE (engine->outputEnabled.load());
    UiTest::pump (1200);

    // One second of pink noise scatters by about 0.26 dB: average the
    // readings of six windows that do not overlap, as power. A window with
    // a dropped cycle holds a gap of silence: it is read again.
    double power = 0.0;
    for (int i = 0; i < 6; ++i)
    {
        ASSERT_TRUE (LoopTest::measureWhole (*loop, [] { UiTest::pump (1050); return true; }));
        power += std::pow (10.0, page.micDbfs / 10.0);
    }
    const float measured = (float) (10.0 * std::log10 (power / 6.0));
    // What the page reads over many windows is the noise's long-term level;
    // centred on the reference, the readings' own scatter (about 0.12 dB
    // over six windows) left the tolerance little room.
    const float expected = LoopTest::pinkNoiseLongTermDb + 20.0f * std::log10 (0.0625f);
    EXPECT_NEAR (measured, expected, 0.3f);
    EXPECT_TRUE (page.readoutLabel.getText().startsWith ("SPL: "));
    EXPECT_GE (page.score, 85.0f);

    page.stopActivity();
    EXPECT_FALSE (engine->outputEnabled.load());
}
