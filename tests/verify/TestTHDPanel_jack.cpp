// The THD page on a real JACK server in a car with mains hum (50 Hz with its
// 2nd and 3rd harmonics over a faint floor, the loop client's cabin): with
// the tone set to the hum's frequency and nothing of it reaching the
// microphone it gives no figure (it read a THD of the hum itself); the tone
// played through a clean loop over the same hum reads the loop's THD, not
// the hum's harmonics (it read 2 %), and a loop with a 1 % second harmonic
// reads 1 % at 60 Hz, where the hum leaves that harmonic free.
#include "pages/verify/THDPanel.h"
#include "tests/support/JackLoopFixture.h"

#include <cmath>
#include <random>

namespace
{
std::function<float()> mainsHum()
{
    return [sample = 0LL, random = std::mt19937 (5), floor = std::normal_distribution<double> (0.0, 1e-4)]() mutable
    {
        const double t = (double) sample++ / 48000.0, w = 2.0 * M_PI * 50.0 * t;
        return (float) (0.02 * std::sin (w) + 0.008 * std::sin (2.0 * w + 0.5) + 0.006 * std::sin (3.0 * w + 1.0) + floor (random));
    };
}
} // namespace

TEST_F (JackLoopFixture, ThdOfTheHumAloneIsNoFigure)
{
    LoopTest::Path off;
    off.muted = true;
    loop->setPath (1, off);

    LoopTest::Path bent;
    bent.square = 2.0f * 0.01f / 0.5f;   // H2 = square·A²/2 = 1 % of A = 0.5

    struct Case { const char* what; bool reaches; double f; LoopTest::Path path; double thd; };
    for (const auto& c : { Case { "nothing played reaches the microphone", false, 50.0, off, 0.0 },
                           Case { "the tone through the loop", true, 50.0, {}, 0.0 },
                           Case { "a 60 Hz tone through a loop with 1 % H2", true, 60.0, bent, 1.0 } })
    {
        SCOPED_TRACE (c.what);
        loop->setCabin (mainsHum());
        loop->setPath (0, c.path);
        UiTest::pump (200);

        THDPanel page (*engine);
        page.setBounds (0, 0, 1296, 682);
        page.firstSlider.setValue (c.f, juce::sendNotificationSync);
        page.levelBox.setSelectedId (1, juce::sendNotificationSync);   // -6 dBFS: 28 dB over the hum
        UiTest::click (page.startButton);
        ASSERT_TRUE (page.isRunning());

        if (c.reaches)
        {
            EXPECT_TRUE (UiTest::pumpUntil ([&] { return ! page.getBars().getProducts().empty(); }, 10000));
            EXPECT_TRUE (page.readoutLabel.getText().startsWith ("THD = ")) << page.readoutLabel.getText();
            EXPECT_FALSE (page.readoutLabel.getText().startsWith ("THD = -")) << page.readoutLabel.getText();

            // Two more analyses, of blocks that hold the tone throughout.
            UiTest::pump (1200);
            EXPECT_NEAR (page.getBars().getTotalPercent(), c.thd, c.thd > 0.0 ? 0.15 : 0.1) << page.readoutLabel.getText();
        }
        else
        {
            // Six analyses after the background.
            juce::StringArray shown;
            UiTest::pumpUntil ([&] {
                if (! page.getBars().getProducts().empty() || (page.readoutLabel.getText().isNotEmpty()
                                                               && ! page.readoutLabel.getText().startsWith ("THD = -")))
                    shown.addIfNotAlreadyThere (page.readoutLabel.getText());
                return false;
            }, 4000);
            EXPECT_TRUE (shown.isEmpty()) << shown.joinIntoString (", ");
            EXPECT_TRUE (page.readoutLabel.getText().startsWith ("THD = -")) << page.readoutLabel.getText();
        }
        page.stopActivity();
    }
    loop->setCabin ({});
}
