// The THD page on a real JACK server in a car with mains hum (50 Hz with its
// 2nd and 3rd harmonics over a faint floor, the loop client's cabin): with
// the tone set to the hum's frequency and nothing of it reaching the
// microphone it gives no figure (it read a THD of the hum itself); the tone
// played through the loop over the same hum reads one.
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

    struct Case { const char* what; bool reaches; };
    for (const auto& c : { Case { "nothing played reaches the microphone", false }, Case { "the tone through the loop", true } })
    {
        SCOPED_TRACE (c.what);
        loop->setCabin (mainsHum());
        loop->setPath (0, c.reaches ? LoopTest::Path {} : off);
        UiTest::pump (200);

        THDPanel page (*engine);
        page.setBounds (0, 0, 1296, 682);
        page.firstSlider.setValue (50.0, juce::sendNotificationSync);
        page.levelBox.setSelectedId (1, juce::sendNotificationSync);   // -6 dBFS: 28 dB over the hum
        UiTest::click (page.startButton);
        ASSERT_TRUE (page.isRunning());

        if (c.reaches)
        {
            EXPECT_TRUE (UiTest::pumpUntil ([&] { return ! page.getBars().getProducts().empty(); }, 10000));
            EXPECT_TRUE (page.readoutLabel.getText().startsWith ("THD = ")) << page.readoutLabel.getText();
            EXPECT_FALSE (page.readoutLabel.getText().startsWith ("THD = -")) << page.readoutLabel.getText();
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
