/*
 * Drives the windows of program start on a real desktop: the splash, the choice between manual and
 * AUTO mode, and the main window with its channel prompt. The tests create a window, find it again
 * on the desktop where they hold no pointer to it, send it ticks, clicks or modal results, and
 * check its callbacks and geometry. Several results arrive through the message loop, so the tests
 * have to pump it before they look. Some tests also write a picture to VYR_TEST_OUTPUT_DIR.
 */
#include <gtest/gtest.h>

#include "tests/support/UiTestSupport.h"

#include "guide/ModeSelectDialog.h"
#include "pages/prepare/ChannelsPanel.h"
#include "widgets/Fonts.h"
#include "shell/MainComponent.h"
#include "shell/SplashScreen.h"
#include "shell/VYRApplication.h"

namespace
{
// The application installs its font mapping before the splash opens; so do
// these tests, so that their pictures show the windows as the program does.
struct ProgramFonts : ::testing::Environment
{
    void SetUp() override { Fonts::installDefault(); }
};
// Registered during static initialisation, before the tests run; googletest takes ownership of the
// object and calls its SetUp() ahead of the first test.
const auto* const programFonts = ::testing::AddGlobalTestEnvironment (new ProgramFonts);

// Searches only top-level desktop components and returns the first one of exactly this size, or
// nullptr. Size is the sole criterion, so a window left open by one test could be mistaken for
// that of another.
juce::Component* findWindowOfSize (int w, int h)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i))
            if (c->getWidth() == w && c->getHeight() == h)
                return c;
    return nullptr;
}

// Collects descendants depth first, in child order, which puts the AUTO card at index 0 and the
// manual card at index 1. Only the full card size matches: the shorter cards of a shrunken window
// are not found by this.
std::vector<juce::Component*> cardsOf (juce::Component& window)
{
    std::vector<juce::Component*> cards;
    // A std::function rather than auto, because the lambda calls itself by name.
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (child->getWidth() == 400 && child->getHeight() == 392)
                cards.push_back (child);
            walk (*child);
        }
    };
    walk (window);
    return cards;
}

// Calls the mouse handlers directly, in the order a real click would. The point (100, 100) lies
// well inside a 400 × 392 card.
void click (juce::Component& c)
{
    const auto e = UiTest::mouseAt (c, { 100, 100 });
    c.mouseEnter (e);
    c.mouseDown (e);
    c.mouseUp (e);
}
} // namespace

TEST (SplashScreen, FillsItsBarThenFinishesOnceAndDeletesItself)
{
    int finished = 0;
    auto* splash = new SplashScreen();
    // The splash deletes itself, so the raw pointer dangles afterwards; the SafePointer turns null
    // at that moment and is what the later checks read.
    juce::Component::SafePointer<SplashScreen> safe (splash);
    // The completion must run while the window still exists, so deletion comes after the callback.
    splash->onFinished = [&] { ++finished; EXPECT_NE (safe.getComponent(), nullptr); };

    EXPECT_EQ (splash->getWidth(), 480);
    EXPECT_EQ (splash->getHeight(), 320);
    EXPECT_EQ (splash->getName(), "VYR");
    EXPECT_FALSE (splash->isUsingNativeTitleBar());

    // The bar fills over 80 ticks, so 40 of them give 40 / 80 = 0.5.
    for (int i = 0; i < 40; ++i)
        splash->tick();
    EXPECT_FLOAT_EQ (splash->getProgress(), 0.5f);

    const auto image = splash->createComponentSnapshot (splash->getLocalBounds());
    image.getPixelAt (0, 0);
    juce::File (VYR_TEST_OUTPUT_DIR).getChildFile ("splash.png").deleteFile();
    juce::FileOutputStream out (juce::File (VYR_TEST_OUTPUT_DIR).getChildFile ("splash.png"));
    juce::PNGImageFormat().writeImageToStream (image, out);

    // The bar's fill ends at 80 + 160 px at tick 40.
    EXPECT_NE (image.getPixelAt (230, 285), image.getPixelAt (250, 285));

    for (int i = 40; i < 80; ++i)
        splash->tick();
    EXPECT_FLOAT_EQ (splash->getProgress(), 1.0f);
    // Ticks 81 to 89 hold the full bar without finishing; only tick 90 completes.
    for (int i = 80; i < 89; ++i)
        splash->tick();
    EXPECT_EQ (finished, 0);
    splash->tick();  // tick 90
    EXPECT_EQ (finished, 1);
    EXPECT_EQ (safe.getComponent(), nullptr);
}

TEST (SplashScreen, ClosedByTheWindowSystemEndsWithoutItsCompletion)
{
    int finished = 0, closed = 0;
    auto* splash = new SplashScreen();
    juce::Component::SafePointer<SplashScreen> safe (splash);
    splash->onFinished = [&] { ++finished; };
    splash->onClosed = [&] { ++closed; };
    // Closing deletes the splash within this call and reports through onClosed alone, so a closed
    // splash is not taken for a finished one.
    splash->closeButtonPressed();
    EXPECT_EQ (safe.getComponent(), nullptr);
    EXPECT_EQ (finished, 0);
    EXPECT_EQ (closed, 1);
}

TEST (ModeSelectDialog, OnlyTheFirstClickCountsAndTheWindowIsGoneFirst)
{
    std::vector<bool> choices;
    bool windowGoneFirst = false;
    // The callback captures locals by reference and runs later from the message loop, so the test
    // must pump until it has run before those locals go out of scope.
    ModeSelectDialog::show ([&] (bool autoMode)
    {
        choices.push_back (autoMode);
        // Looks for the window from inside the callback: finding none shows that it left the
        // desktop before the choice was delivered.
        windowGoneFirst = findWindowOfSize (900, 620) == nullptr;
    });

    auto* window = findWindowOfSize (900, 620);
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isVisible());

    auto snapshot = window->createComponentSnapshot (window->getLocalBounds());
    juce::FileOutputStream out (juce::File (VYR_TEST_OUTPUT_DIR).getChildFile ("mode_choice.png"));
    // A JUCE FileOutputStream opens an existing file at its end, so without the rewind and
    // truncate a picture from an earlier run would stay in front of the new one.
    out.setPosition (0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream (snapshot, out);

    const auto cards = cardsOf (*window);
    ASSERT_EQ (cards.size(), 2u);
    EXPECT_EQ (cards[0]->getBounds(), juce::Rectangle<int> (40, 176, 400, 392));
    EXPECT_EQ (cards[1]->getBounds(), juce::Rectangle<int> (460, 176, 400, 392));

    // Manual first, then AUTO before the posted choice ran: one choice only.
    click (*cards[1]);
    // Both cards must still exist here, as the first click has only posted its choice.
    click (*cards[0]);
    EXPECT_TRUE (choices.empty());  // posted, not yet run

    UiTest::pumpUntil ([&] { return ! choices.empty(); }, 2000);
    // Pumps on after the first choice, so that a wrongly posted second one would arrive and be
    // counted.
    UiTest::pump (100);
    ASSERT_EQ (choices.size(), 1u);
    EXPECT_FALSE (choices[0]);
    EXPECT_TRUE (windowGoneFirst);
}

TEST (ModeSelectDialog, AutoCardChoosesAuto)
{
    std::vector<bool> choices;
    ModeSelectDialog::show ([&] (bool autoMode) { choices.push_back (autoMode); });
    auto* window = findWindowOfSize (900, 620);
    ASSERT_NE (window, nullptr);
    click (*cardsOf (*window)[0]);
    UiTest::pumpUntil ([&] { return ! choices.empty(); }, 2000);
    ASSERT_EQ (choices.size(), 1u);
    EXPECT_TRUE (choices[0]);
}

// On a screen smaller than the mode window (a 1024 × 600 car computer) the
// window shrinks to the display's user area and stays on it; centred alone
// its top was 10 px above the screen.
TEST (ModeSelectDialog, StaysOnTheUserAreaOfASmallScreen)
{
    // The window is centred, limited to the area, and follows its origin. For 1920 × 1080: (1920 -
    // 900) / 2 = 510 and (1080 - 620) / 2 = 230. For the second screen: 1920 + (1280 - 900) / 2 =
    // 2110.
    const struct { juce::Rectangle<int> area, expected; } cases[] = {
        { { 0, 0, 1920, 1080 }, { 510, 230, 900, 620 } },
        { { 0, 0, 1024, 600 }, { 62, 0, 900, 600 } },
        { { 0, 40, 1024, 560 }, { 62, 40, 900, 560 } },     // a panel along the top
        { { 0, 0, 800, 480 }, { 0, 0, 800, 480 } },
        { { 1920, 0, 1280, 1024 }, { 2110, 202, 900, 620 } },   // a second screen to the right
    };
    for (const auto& c : cases)
        EXPECT_EQ (ModeSelectDialog::placement (c.area), c.expected) << c.area.toString() << ": "
                                                                       << ModeSelectDialog::placement (c.area).toString();

    // The window itself, with the primary display known as 1024 × 600.
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    // Keeps the true display list. It is put back right after show() and before the first ASSERT,
    // so that a failure, which leaves the test at once, cannot pass the pretended screen on to
    // later tests.
    const auto real = displays.displays;
    for (auto& d : displays.displays)
        if (d.isMain)
            d.totalArea = d.userArea = { 0, 0, 1024, 600 };

    ModeSelectDialog::show ({});
    auto* window = findWindowOfSize (900, 600);
    displays.displays = real;
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (62, 0, 900, 600)) << window->getBounds().toString();

    // Its cards take the height that is left; the footer stays inside.
    const auto cards = [&]
    {
        // Takes every grandchild of the window, since cardsOf() looks for a height of 392 and
        // these cards are shorter. The count of two below guards against other components slipping
        // in.
        std::vector<juce::Component*> found;
        for (auto* child : window->getChildren())
            for (auto* card : child->getChildren())
                found.push_back (card);
        return found;
    }();
    ASSERT_EQ (cards.size(), 2u);
    // The cards' height is the window's less 228: 620 - 228 = 392 normally, 600 - 228 = 372 here.
    EXPECT_EQ (cards[0]->getBounds(), juce::Rectangle<int> (40, 176, 400, 600 - 228)) << cards[0]->getBounds().toString();
    auto snapshot = window->createComponentSnapshot (window->getLocalBounds());
    juce::File (VYR_TEST_OUTPUT_DIR).getChildFile ("mode_choice_1024x600.png").deleteFile();
    juce::FileOutputStream out (juce::File (VYR_TEST_OUTPUT_DIR).getChildFile ("mode_choice_1024x600.png"));
    juce::PNGImageFormat().writeImageToStream (snapshot, out);
    // No card was clicked, so nothing else has closed this window; it has to go before another
    // test searches the desktop by size.
    delete window;
}

TEST (MainComponentPrompt, CrossoverWithoutChannelsAsksFirst)
{
    MainComponent main;
    // Starts from a known page, so that a refused switch shows as an unchanged id.
    main.showPanel ("rta");
    ASSERT_TRUE (main.getChannels()->getEnabledChannels().empty());

    main.showPanel ("xover");
    EXPECT_EQ (main.getCurrentId(), "rta");
    auto* modal = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (modal, nullptr);
    auto* alert = dynamic_cast<juce::AlertWindow*> (modal);
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), juce::String::fromUTF8 ("채널 선택 필요"));

    // "확인" goes to the channels page.
    modal->exitModalState (1);
    // The modal result is delivered through the message loop, not inside exitModalState(), hence
    // the wait.
    UiTest::pumpUntil ([&] { return main.getCurrentId() == "channels"; }, 2000);
    EXPECT_EQ (main.getCurrentId(), "channels");

    // Cancel only re-synchronises.
    main.showPanel ("xover");
    modal = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (modal, nullptr);
    modal->exitModalState (0);
    // Cancelling changes nothing that could be waited for, so a fixed pump gives a wrong page
    // switch time to appear.
    UiTest::pump (200);
    EXPECT_EQ (main.getCurrentId(), "channels");

    // With a channel enabled it switches normally.
    main.getChannels()->setEnabledChannels ({ "fl_tw" });
    main.showPanel ("xover");
    EXPECT_EQ (main.getCurrentId(), "xover");
}

TEST (MainWindow, OpensWithTheDevicePageAtItsFirstSize)
{
    // Width is held between 1100 and 1440 and height between 700 and 900. The minimum wins over
    // the screen: an area of 1024 × 560 still gives 1100 × 700.
    EXPECT_EQ (VYRApplication::firstWindowSize ({ 0, 0, 1280, 984 }), juce::Rectangle<int> (0, 0, 1240, 900));
    EXPECT_EQ (VYRApplication::firstWindowSize ({ 0, 0, 3840, 2120 }), juce::Rectangle<int> (0, 0, 1440, 900));
    EXPECT_EQ (VYRApplication::firstWindowSize ({ 0, 0, 1024, 560 }), juce::Rectangle<int> (0, 0, 1100, 700));

    VYRApplication::MainWindow window ("VYR - Velmora", false);
    EXPECT_EQ (window.getName(), "VYR - Velmora");
    EXPECT_TRUE (window.isUsingNativeTitleBar());
    auto* main = window.getMainComponent();
    ASSERT_NE (main, nullptr);
    EXPECT_EQ (main->getWidth(), 1440);
    EXPECT_EQ (main->getHeight(), 900);
    EXPECT_EQ (main->getCurrentId(), "device");
    EXPECT_FALSE (main->isAutoMode());

    // The size limits hold for the content, whatever frame the window
    // system puts around it (they counted the frame: 1098 × 675 was possible).
    UiTest::pumpUntil ([&] { return window.getPeer() != nullptr && (bool) window.getPeer()->getFrameSizeIfPresent(); }, 2000);
    UiTest::pump (200);
    window.setBoundsConstrained ({ 0, 0, 300, 200 });
    UiTest::pump (200);
    EXPECT_EQ (main->getWidth(), 1100);
    EXPECT_EQ (main->getHeight(), 700);
    // Above the minimum the requested width is kept exactly, even one pixel under the first size.
    window.setBoundsConstrained ({ 0, 0, 1439, 899 });
    EXPECT_EQ (main->getWidth(), 1439);

    VYRApplication::MainWindow autoWindow ("VYR - Velmora", true);
    // AUTO mode starts after the constructor has returned, so it is awaited rather than checked at
    // once.
    UiTest::pumpUntil ([&] { return autoWindow.getMainComponent()->isAutoMode(); }, 2000);
    EXPECT_TRUE (autoWindow.getMainComponent()->isAutoMode());
    EXPECT_EQ (autoWindow.getMainComponent()->getAutoStep(), 0);

    auto* autoMain = autoWindow.getMainComponent();
    const auto image = autoMain->createComponentSnapshot (autoMain->getLocalBounds());
    auto file = juce::File (VYR_TEST_OUTPUT_DIR).getChildFile ("main_auto.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}
