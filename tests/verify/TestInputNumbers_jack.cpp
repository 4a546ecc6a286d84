// Input N is the device's input N, through a real audio server: the
// program's device is a client of the test's own with three outputs and three
// inputs, each output heard on one input only at its own level, so what a
// page shows tells which input it read. Inputs are switched off as on the
// device page; the device then hands its callbacks the others, packed. The
// impedance page and the oscilloscope read inputs 1 and 2 by those numbers,
// and an input that is switched off gives no figure and is named.
#include <gtest/gtest.h>

#include "core/InputRoute.h"
#include "pages/verify/ImpedancePanel.h"
#include "pages/verify/OscilloscopePanel.h"

#include "tests/support/JackLoopFixture.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/WholeCapture.h"
#include "tests/support/AbsolutePeak.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Output k heard on input k alone at these gains: a signal played on every
    output arrives at 0.5, 0.1 and 0.3 times its level on inputs 1, 2, 3. */
constexpr float inputGains[] { 0.5f, 0.1f, 0.3f };

struct ThreeInputCar : JackCarFixture
{
    void SetUp() override
    {
        JackCarFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_NO_FATAL_FAILURE (openCar (3, 3));
        for (int k = 0; k < 3; ++k)
        {
            LoopTest::Path p;
            p.gain = inputGains[k];
            p.returns = 1u << k;
            car->setPath (k, p);
        }
        UiTest::pump (200);
    }
};

} // namespace

TEST_F (ThreeInputCar, ImpedanceReadsInputs1And2AndRefusesWhenOneIsSwitchedOff)
{
    // Inputs 1 and 2 on (as the device page allows two): input 1 across the
    // speaker at 0.5, input 2 across R_ref at 0.1, so 50 Ω with 10 Ω.
    ASSERT_NO_FATAL_FAILURE (switchOn ({ 0, 1 }, allOf (3)));
    ImpedancePanel page (*engine);
    ASSERT_TRUE (LoopTest::measureWhole (*car, [&]
    {
        page.startMeasurement();
        return UiTest::pumpUntil ([&] { return ! page.isMeasuring(); }, 15000);
    }, [&] { return page.statusLabel.getText(); }));
    ASSERT_EQ (page.statusLabel.getText(), juce::String::fromUTF8 ("완료"));
    const auto done = page.resultLabel.getText();
    EXPECT_TRUE (done.endsWith ("Z_min = 50.0 Ohm")) << done;
    const auto curve = page.getDisplay().getMagnitudes();
    ASSERT_FALSE (curve.empty());
    EXPECT_FALSE (page.getDisplay().showsEarlier());

    // One of them switched off: the others took its place in the block, so a
    // run read inputs 2 and 3 as the speaker and R_ref ("완료", 3.3 Ω) or
    // inputs 1 and 3 (16.7 Ω). Now no run, the input is named, and the 50 Ω
    // curve stays marked as the earlier one.
    struct Case { std::vector<int> on; int off; };
    for (const auto& c : { Case { { 1, 2 }, 0 }, Case { { 0, 2 }, 1 } })
    {
        SCOPED_TRACE (c.off + 1);
        ASSERT_NO_FATAL_FAILURE (switchOn (c.on, allOf (3)));
        page.startMeasurement();
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! page.isMeasuring(); }, 15000));
        EXPECT_EQ (page.statusLabel.getText(), InputRoute::switchedOffText ({ c.off }));
        EXPECT_EQ (page.getDisplay().getMagnitudes(), curve);
        EXPECT_TRUE (page.getDisplay().showsEarlier());
        EXPECT_EQ (page.resultLabel.getText(), ImpedancePanel::earlierResultText (done));
        EXPECT_TRUE (page.measureButton.isEnabled());
    }
}

TEST_F (ThreeInputCar, ScopeChannelsAreInputs1And2AndASwitchedOffOneShowsNothing)
{
    // The generator's 1 kHz sine at 0.5 on every output: input 1 peaks at
    // 0.25, input 2 at 0.05, input 3 at 0.15. An empty frame is no trace.
    struct Case { std::vector<int> on; float peak1, peak2; juce::String said; };
    const Case cases[] {
        { { 0, 1 }, 0.25f, 0.05f, {} },
        { { 1, 2 }, 0.0f, 0.05f, InputRoute::switchedOffText ({ 0 }) },   // was input 2 as CH1, input 3 as CH2
        { { 0, 2 }, 0.25f, 0.0f, InputRoute::switchedOffText ({ 1 }) },   // was input 3 as CH2
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.said);
        ASSERT_NO_FATAL_FAILURE (switchOn (c.on, allOf (3)));
        OscilloscopePanel page (*engine);
        page.setBounds (0, 0, 1296, 682);
        page.timeBox.setSelectedId (3, juce::sendNotificationSync);   // 1 ms/div: 480 samples
        UiTest::click (page.generatorButton);
        UiTest::click (page.startButton);
        const auto& shown = c.peak1 > 0.0f ? page.getLastFrame1() : page.getLastFrame2();
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return shown.size() == 480 && absolutePeak (shown) > 0.04f; }, 10000));
        UiTest::pump (300);

        const auto one = page.getLastFrame1(), two = page.getLastFrame2();
        EXPECT_EQ (one.empty(), c.peak1 == 0.0f) << one.size();
        EXPECT_EQ (two.empty(), c.peak2 == 0.0f) << two.size();
        EXPECT_NEAR (absolutePeak (one), c.peak1, 0.005f);
        EXPECT_NEAR (absolutePeak (two), c.peak2, 0.005f);

        const auto readout = page.readoutLabel.getText();
        if (c.said.isEmpty())
            EXPECT_EQ (readout.indexOf (juce::String::fromUTF8 ("꺼져")), -1) << readout;
        else
            EXPECT_TRUE (readout.endsWith (c.said)) << readout;
        // Channel 1's figures only from input 1.
        EXPECT_EQ (readout.startsWith ("CH1: Vpp=0.500"), c.peak1 > 0.0f) << readout;
        page.stopActivity();
    }
}
