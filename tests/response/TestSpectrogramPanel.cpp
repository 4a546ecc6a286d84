// The spectrogram page without a device: row frequencies, the colour stops
// against the decaying reference, scrolling, "지우기", the rate without a
// device, and a PNG.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "pages/response/SpectrogramPanel.h"
#include "tests/support/ChartTestHelpers.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/UiTestSupport.h"
#include "widgets/Fonts.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

struct SpectrogramTest : ::testing::Test
{
    SpectrogramTest() { page = std::make_unique<SpectrogramPanel> (engine); page->setBounds (0, 0, 1296, 682); }
    ~SpectrogramTest() override { page.reset(); }

    juce::Colour newest (int row) { return page->image.getPixelAt (SpectrogramPanel::imageWidth - 1, row); }

    AudioEngine engine;
    std::unique_ptr<SpectrogramPanel> page;
};

// Row of the image whose frequency lands on bin k of an 8193-bin spectrum at 48 kHz.
int rowNear (float hz)
{
    return (int) std::lround (199.0 * (1.0 - std::log (hz / 20.0) / std::log (1000.0)));
}
}

TEST_F (SpectrogramTest, RowsAndColourStops)
{
    EXPECT_NEAR (SpectrogramPanel::spectrogramRowFrequency (0), 20000.0f, 0.01f);
    EXPECT_NEAR (SpectrogramPanel::spectrogramRowFrequency (199), 20.0f, 1e-4f);
    EXPECT_NEAR (SpectrogramPanel::spectrogramRowFrequency (100), 20.0f * std::pow (1000.0f, 99.0f / 199.0f), 0.01f);

    EXPECT_EQ (SpectrogramPanel::spectrogramColour (-0.1f), juce::Colour (0xff040007));
    EXPECT_EQ (SpectrogramPanel::spectrogramColour (0.0f), juce::Colour (0xff040007));
    EXPECT_EQ (SpectrogramPanel::spectrogramColour (0.25f), juce::Colour (0xff51127c));
    EXPECT_EQ (SpectrogramPanel::spectrogramColour (1.0f), juce::Colour (0xfffcfdbf));
    EXPECT_EQ (SpectrogramPanel::spectrogramColour (7.0f), juce::Colour (0xfffcfdbf));
    EXPECT_EQ (SpectrogramPanel::spectrogramColour (std::nanf ("")), juce::Colour (0xff040007));
    // Halfway between stops 1 and 2.
    const auto mid = SpectrogramPanel::spectrogramColour (0.375f);
    EXPECT_NEAR (mid.getRed(), (0x51 + 0xb7) / 2, 1);
}

TEST_F (SpectrogramTest, ColumnsAgainstDecayingReference)
{
    EXPECT_EQ (page->deviceSampleRate(), 48000.0);
    EXPECT_EQ (page->peakDb, -60.0f);

    std::vector<float> s (8193, -100.0f);
    const int loudRow = rowNear (1000.0f);
    const int loudBin = (int) std::lround (SpectrogramPanel::spectrogramRowFrequency (loudRow) / (48000.0 / 16384.0));
    s[(size_t) loudBin] = -20.0f;
    page->pushColumn (s, page->deviceSampleRate());
    EXPECT_EQ (page->peakDb, -20.0f);
    EXPECT_EQ (newest (loudRow), juce::Colour (0xfffcfdbf));      // at the reference: stop 4
    EXPECT_EQ (newest (0), juce::Colour (0xff040007));            // −80 dB below: stop 0

    s[(size_t) loudBin] = -30.0f;
    page->pushColumn (s, 48000.0);
    EXPECT_FLOAT_EQ (page->peakDb, -20.05f);                      // falls by 0.05 dB per tick
    // The older column moved one place to the left.
    EXPECT_EQ (page->image.getPixelAt (SpectrogramPanel::imageWidth - 2, loudRow), juce::Colour (0xfffcfdbf));

    // A bin exactly 70 dB below the reference is stop 0.
    std::vector<float> t (8193, -90.1f);
    t[(size_t) loudBin] = -20.1f;
    page->pushColumn (t, 48000.0);
    EXPECT_FLOAT_EQ (page->peakDb, -20.1f);
    EXPECT_EQ (newest (0), juce::Colour (0xff040007));

    // Digital silence never lowers the reference below −120.
    for (int i = 0; i < 3000; ++i)
        page->pushColumn (std::vector<float> (8193, -300.0f), 48000.0);
    EXPECT_EQ (page->peakDb, -120.0f);
    EXPECT_EQ (newest (50), juce::Colour (0xff040007));

    UiTest::click (page->clearButton);
    EXPECT_EQ (page->peakDb, -60.0f);
    EXPECT_EQ (page->image.getPixelAt (10, 10), juce::Colour (0xff08080a));
    EXPECT_EQ (newest (50), juce::Colour (0xff08080a));
}

TEST_F (SpectrogramTest, StartStopAndPinkButton)
{
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));   // a page starts only on a device
    EXPECT_FALSE (page->stopButton.isEnabled());
    EXPECT_EQ (page->statusLabel.getText(), u ("정지됨"));
    page->start();
    EXPECT_TRUE (page->isRunning());
    EXPECT_FALSE (page->startButton.isEnabled());
    EXPECT_EQ (page->statusLabel.getText(), u ("실행 중"));

    page->togglePink();
    EXPECT_TRUE (page->pinkPlaying);
    EXPECT_EQ (page->pinkButton.getButtonText(), u ("핑크노이즈 정지"));
    page->stopActivity();
    EXPECT_FALSE (page->isRunning());
    EXPECT_FALSE (page->pinkPlaying);
    EXPECT_FALSE (engine.outputEnabled.load());
    EXPECT_EQ (page->pinkButton.getButtonText(), u ("핑크노이즈 재생"));
}

TEST_F (SpectrogramTest, RendersPage)
{
    for (int c = 0; c < 300; ++c)
    {
        std::vector<float> s (8193);
        for (size_t k = 1; k < s.size(); ++k)
            s[k] = -30.0f - 10.0f * std::log10 ((float) k) + (c % 60 < 30 ? 0.0f : -20.0f)
                   + ((k > 300 && k < 360) ? 15.0f : 0.0f);
        s[0] = -100.0f;
        page->pushColumn (s, 48000.0);
    }
    Fonts::installDefault();
    VYRLookAndFeel lnf;
    page->setLookAndFeel (&lnf);
    page->resized();
    auto image = page->createComponentSnapshot (page->getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (UiTest::writePng (image, juce::File (VYR_TEST_OUTPUT_DIR), "pages", "spectrogram.png"));
    page->setLookAndFeel (nullptr);

    // The picture fills the plot (below the two rows, right of the 40 px of
    // frequency labels), newest column on the right: the 180 columns never
    // written stay dark, the +15 dB band near 1 kHz stands out, and the loud
    // half-period ending 30 ticks ago is brighter than the quiet newest one.
    const auto plot = juce::Rectangle<int> (16 + 40, 96, 1296 - 32 - 40, 682 - 16 - 96);
    const float columnWidth = (float) plot.getWidth() / (float) SpectrogramPanel::imageWidth;
    auto xOfColumn = [&] (int column) { return plot.getX() + (int) (((float) column + 0.5f) * columnWidth); };
    auto yOf = [&] (float hz) { return plot.getBottom() - (int) ((float) plot.getHeight() * std::log (hz / 20.0f) / std::log (1000.0f)); };
    auto brightness = [&] (int x, int y) { return image.getPixelAt (x, y).getPerceivedBrightness(); };

    const auto unwritten = plot.withRight (xOfColumn (179)).reduced (2);
    EXPECT_TRUE (ChartTest::inkBounds (image, unwritten, juce::Colour (0xff08080a), 30).isEmpty())
        << ChartTest::inkBounds (image, unwritten, juce::Colour (0xff08080a), 30).toString();
    const int loud = xOfColumn (479 - 45), quiet = xOfColumn (479 - 15);
    EXPECT_GT (brightness (loud, yOf (960.0f)), brightness (loud, yOf (1300.0f)) + 0.1f);
    EXPECT_GT (brightness (quiet, yOf (960.0f)), brightness (quiet, yOf (1300.0f)) + 0.1f);
    EXPECT_GT (brightness (loud, yOf (400.0f)), brightness (quiet, yOf (400.0f)) + 0.1f);
    for (int y : { plot.getY() + 2, plot.getBottom() - 3 })
        EXPECT_FALSE (ChartTest::near (image.getPixelAt (loud, y), juce::Colour (0xff08080a), 30)) << y;
}
