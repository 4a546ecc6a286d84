#include <gtest/gtest.h>

#include "help/UpdateDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

void pumpFor (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
}

UpdateChecker::Info makeInfo()
{
    UpdateChecker::Info info;
    info.newer = true;
    info.version = "2.0.10 ";          // handed back exactly as received
    info.date = "2025-03-01";
    info.title = u ("측정 속도 개선");
    info.page = "";
    info.notes.add (u ("스윕 측정이 빨라졌습니다"));
    return info;
}

juce::DocumentWindow* findUpdateWindow()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* w = dynamic_cast<juce::DocumentWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            if (w->getName() == u ("VYR - 업데이트"))
                return w;
    return nullptr;
}

UpdateDialog* dialogOf (juce::DocumentWindow* w)
{
    return w != nullptr ? dynamic_cast<UpdateDialog*> (w->getContentComponent()) : nullptr;
}

class UpdateWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName ("NanumGothic");
        juce::Typeface::clearTypefaceCache();
    }

    void TearDown() override
    {
        pumpFor (100);
        EXPECT_EQ (findUpdateWindow(), nullptr) << "a test left its update window open";
    }
};
} // namespace

TEST_F (UpdateWindowTest, OpensAFixedSizeWindowWithTheDialog)
{
    UpdateDialog::show (makeInfo(), {});
    pumpFor (200);

    auto* window = findUpdateWindow();
    ASSERT_NE (window, nullptr);
    auto* dialog = dialogOf (window);
    ASSERT_NE (dialog, nullptr);

    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    EXPECT_FALSE (window->isResizable());
    EXPECT_EQ (window->findColour (juce::DocumentWindow::backgroundColourId), juce::Colour (0xff080d14));
    EXPECT_EQ (dialog->getWidth(), 560);
    EXPECT_EQ (dialog->getHeight(), 306);
    EXPECT_EQ (dialog->versionLabel.getText(), u ("2.0.4  →  2.0.10    (2025-03-01)"));

    // Closing through the title bar behaves like "later"; two quick close
    // requests delete the window once.
    window->closeButtonPressed();
    window->closeButtonPressed();
    EXPECT_NE (findUpdateWindow(), nullptr) << "closing is posted, not immediate";
    pumpFor (200);
    EXPECT_EQ (findUpdateWindow(), nullptr);
}

TEST_F (UpdateWindowTest, TheWindowNeverTakesAnotherSize)
{
    // Built at its size before it goes on the desktop: the window manager
    // never gets a window of the framework's least size (128 × 128) to show
    // for a moment. Whether it would show one depends on its timing, so the
    // window opens several times.
    struct Sizes : juce::ComponentListener
    {
        juce::StringArray seen;
        void componentMovedOrResized (juce::Component& c, bool, bool wasResized) override
        {
            if (wasResized)
                seen.add (juce::String (c.getWidth()) + "x" + juce::String (c.getHeight()));
        }
    };

    for (int round = 0; round < 12; ++round)
    {
        UpdateDialog::show (makeInfo(), {});
        auto* window = findUpdateWindow();
        ASSERT_NE (window, nullptr);
        auto* dialog = dialogOf (window);
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (560, 306));

        Sizes sizes;
        window->addComponentListener (&sizes);
        dialog->addComponentListener (&sizes);
        pumpFor (250);
        EXPECT_TRUE (sizes.seen.isEmpty()) << "round " << round << ": " << sizes.seen.joinIntoString (", ");
        EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (560, 306));
        window->removeComponentListener (&sizes);
        dialog->removeComponentListener (&sizes);

        window->closeButtonPressed();
        pumpFor (50);
    }
}

TEST_F (UpdateWindowTest, SkipHandsTheOfferedVersionBackThenCloses)
{
    juce::StringArray skipped;
    UpdateDialog::show (makeInfo(), [&] (juce::String v) { skipped.add (v); });
    pumpFor (100);

    auto* dialog = dialogOf (findUpdateWindow());
    ASSERT_NE (dialog, nullptr);
    dialog->skipButton.onClick();
    dialog->laterButton.onClick();       // a second click before the window has gone
    pumpFor (200);

    EXPECT_EQ (skipped, juce::StringArray ("2.0.10 "));
    EXPECT_EQ (findUpdateWindow(), nullptr);

    // "Later" and the download button with no page only close.
    for (int which = 0; which < 2; ++which)
    {
        UpdateDialog::show (makeInfo(), [&] (juce::String v) { skipped.add (v); });
        pumpFor (100);
        auto* d = dialogOf (findUpdateWindow());
        ASSERT_NE (d, nullptr);
        (which == 0 ? d->laterButton : d->downloadButton).onClick();
        pumpFor (200);
        EXPECT_EQ (findUpdateWindow(), nullptr);
    }
    EXPECT_EQ (skipped.size(), 1);
}

TEST_F (UpdateWindowTest, AWindowStillOpenAtQuitIsDeletedOnce)
{
    UpdateDialog::show (makeInfo(), {});
    pumpFor (100);
    auto* window = findUpdateWindow();
    ASSERT_NE (window, nullptr);

    // A close is already posted when the application shuts down: the
    // shut-down deletes the window and the posted deletion finds nothing.
    window->closeButtonPressed();
    juce::DeletedAtShutdown::deleteAll();
    EXPECT_EQ (findUpdateWindow(), nullptr);
    pumpFor (200);

    // And one that was never closed at all.
    UpdateDialog::show (makeInfo(), {});
    pumpFor (100);
    ASSERT_NE (findUpdateWindow(), nullptr);
    juce::DeletedAtShutdown::deleteAll();
    EXPECT_EQ (findUpdateWindow(), nullptr);
}

