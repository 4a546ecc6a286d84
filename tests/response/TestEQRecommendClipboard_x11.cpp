// "복사" on the EQ recommendation page writes the CSV table to the X11
// clipboard; the page reads it back before it reports success.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "pages/response/EQRecommendPanel.h"
#include "tests/support/UiTestSupport.h"

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }
}

TEST (EqRecommendClipboard, CopiesTheTableAndChecksIt)
{
    AudioEngine engine;
    EQRecommendPanel page (engine);

    // Without a result nothing is copied.
    juce::SystemClipboard::copyTextToClipboard ("before");
    page.copyTable();
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "before");
    EXPECT_TRUE (page.statusLabel.getText().isEmpty());

    page.hasResult = true;
    page.result.gains[17] = -4.5f;
    page.copyTable();
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "Freq(Hz),Gain(dB),Q\n1000,-4.5,1.41\n");
    EXPECT_EQ (page.statusLabel.getText(), u ("표를 클립보드에 복사했습니다"));
}
