// The assistant drawer in the program's window (under Xvfb): the top bar's
// button slides it in on the display's refresh, a typed question is answered
// and revealed, and the button slides it out again.
#include <gtest/gtest.h>

#include "tests/support/UiTestSupport.h"

#include "guide/AssistantDrawer.h"
#include "shell/MainComponent.h"
#include "shell/TopBar.h"
#include "shell/VYRApplication.h"
#include "widgets/Fonts.h"

namespace
{
struct ProgramFonts : ::testing::Environment
{
    void SetUp() override { Fonts::installDefault(); }
};
const auto* const programFonts = ::testing::AddGlobalTestEnvironment (new ProgramFonts);

juce::String u8 (const char* s) { return juce::String::fromUTF8 (s); }

void clickAssistantButton (TopBar& bar)
{
    for (const auto& item : bar.layoutItems())
        if (item.kind == TopBar::assistantButton)
        {
            const auto e = UiTest::mouseAt (bar, item.bounds.getCentre());
            bar.mouseDown (e);
            bar.mouseUp (e);
            return;
        }
    FAIL() << "no assistant button";
}
} // namespace

TEST (AssistantDrawerWindow, TopBarButtonOpensAndATypedQuestionIsAnswered)
{
    ASSERT_TRUE (Motion::animationsEnabled.load());

    VYRApplication::MainWindow window ("VYR", false);
    window.toFront (true);
    auto* main = window.getMainComponent();
    ASSERT_NE (main, nullptr);
    UiTest::pumpUntil ([&] { return window.getPeer() != nullptr && window.isShowing(); }, 3000);

    auto* drawer = main->getAssistant();
    ASSERT_NE (drawer, nullptr);
    EXPECT_FALSE (drawer->isVisible());

    clickAssistantButton (*main->getTopBar());
    EXPECT_TRUE (drawer->isOpen());
    EXPECT_TRUE (drawer->isVisible());
    EXPECT_EQ (drawer->getBounds(), juce::Rectangle<int> (main->getWidth() - 416, 142, 392, main->getHeight() - 218));

    // The display's refresh slides it in and reveals the greeting.
    auto& thread = drawer->getThread();
    EXPECT_TRUE (UiTest::pumpUntil ([&] { return drawer->getSlidePosition() == 1.0f; }, 4000));
    EXPECT_TRUE (UiTest::pumpUntil ([&] { return thread.revealed == thread.revealTotal; }, 4000));
    EXPECT_TRUE (drawer->getTransform().isIdentity() || drawer->getTransform().getTranslationX() == 0.0f);
    EXPECT_FLOAT_EQ (drawer->getAlpha(), 1.0f);
    EXPECT_GT (drawer->getPulsePhase(), 0.0f);

    // A typed question, answered from the table.
    auto& editor = drawer->getEditor();
    editor.grabKeyboardFocus();
    editor.insertTextAtCaret (u8 ("베이스가 약해요"));
    ASSERT_NE (window.getPeer(), nullptr);
    window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return thread.messages.size() == 3; }, 2000));
    EXPECT_EQ (thread.messages[1].text, u8 ("베이스가 약해요"));
    EXPECT_TRUE (thread.messages[2].reply.lead.startsWith (u8 ("\u2018저음이 부족해요\u2019")));
    EXPECT_TRUE (editor.getText().isEmpty());
    EXPECT_TRUE (UiTest::pumpUntil ([&] { return thread.revealed == thread.revealTotal; }, 4000));
    for (auto* b : thread.actionButtons)
        EXPECT_TRUE (b->isVisible());

    const auto image = main->createComponentSnapshot (main->getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (UiTest::writePng (image, juce::File (VYR_TEST_OUTPUT_DIR), "guide", "assistant_window.png"));

    // The advice's button opens its page; "auto" resumes AUTO mode; the
    // drawer stays open either way.
    ASSERT_FALSE (thread.actionButtons.isEmpty());
    thread.actionButtons.getLast()->triggerClick();
    EXPECT_TRUE (UiTest::pumpUntil ([&] { return main->getCurrentId() == "levelmatch"; }, 2000));
    EXPECT_FALSE (main->isAutoMode());
    drawer->onOpenPanel ("auto");
    EXPECT_TRUE (main->isAutoMode());
    EXPECT_TRUE (drawer->isOpen());
    EXPECT_TRUE (drawer->isVisible());

    // The button again slides it out and hides it.
    clickAssistantButton (*main->getTopBar());
    EXPECT_FALSE (drawer->isOpen());
    EXPECT_TRUE (UiTest::pumpUntil ([&] { return ! drawer->isVisible(); }, 4000));
    EXPECT_FALSE (drawer->getTicker()->isRunning());
}
