// Renders the imaging page (each colour mode, a band selected, the hover
// readout) and the channel-centre view with results into PNG files under
// VYR_TEST_OUTPUT_DIR/level, to be looked at.
#include <gtest/gtest.h>

#include "tests/support/ChartTestHelpers.h"

#include "core/AudioEngine.h"
#include "pages/level/ChannelCenterPanel.h"
#include "pages/level/ImagingPanel.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>

namespace
{
void writePng (const juce::Image& image, const juce::String& name)
{
    ASSERT_TRUE (ChartTest::writePng (image, "level", name));
}

struct LevelRender : ::testing::Test
{
    LevelRender() { juce::LookAndFeel::setDefaultLookAndFeel (&lnf); }
    ~LevelRender() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    VYRLookAndFeel lnf;
    AudioEngine engine;
};
} // namespace

TEST_F (LevelRender, ImagingInEachColourMode)
{
    ImagingPanel page (engine);
    page.setBounds (0, 0, 1296, 682);
    writePng (page.createComponentSnapshot (page.getLocalBounds()), "imaging-empty.png");

    const auto& grid = page.getGrid();
    ImagingPanel::SideResult left, right;
    left.valid = right.valid = true;
    left.arrivalMs = 3.1f;
    right.arrivalMs = 3.5f;
    for (float f : grid)
    {
        left.smoothedDb.push_back (-20.0f + 3.0f * std::exp (-std::pow (std::log2 (f / 1500.0f), 2.0f) * 4.0f) + std::sin (f * 0.002f));
        right.smoothedDb.push_back (-20.5f - 4.0f * std::exp (-std::pow (std::log2 (f / 250.0f), 2.0f) * 6.0f));
    }
    page.setResultsForTest (left, right);
    page.findRegions();
    page.updatePreviewControls();
    ASSERT_FALSE (page.getRegions().empty());
    for (int mode : { 1, 2, 3 })
    {
        page.colourBox.setSelectedId (mode, juce::sendNotificationSync);
        writePng (page.createComponentSnapshot (page.getLocalBounds()), "imaging-colour" + juce::String (mode) + ".png");
    }
    const auto chart = ImagingPanel::computeLayout (1296, 682).chart;
    page.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), chart.getCentre().toFloat(), {}, 1.0f,
                                      0, 0, 0, 0, &page, &page, juce::Time(), chart.getCentre().toFloat(), juce::Time(), 1, false));
    writePng (page.createComponentSnapshot (page.getLocalBounds()), "imaging-hover.png");
}

TEST_F (LevelRender, ChannelCentreWithResults)
{
    ChannelCenterPanel page (engine);
    page.setBounds (0, 0, 1100, 1044);
    page.rowResults[0] = { 0.4f, 0.05f, true };
    page.rowResults[1] = { -1.5f, 0.2f, true };
    page.rowResults[2] = { 2.0f, -0.1f, true };
    page.rowStatus[3] = juce::String::fromUTF8 ("측정 실패 -- 다시 시도하세요");
    page.blendResult = { -3.1f, 0.0f, true };
    auto& holder = page.getHolder();
    writePng (holder.createComponentSnapshot (holder.getLocalBounds()), "channelcenter.png");
}
