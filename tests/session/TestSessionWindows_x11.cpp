// The session page in the main window, the report preview window and a real
// file chooser (runs under Xvfb with a window manager).
#include <gtest/gtest.h>

#include "SessionFixtures.h"
#include "pages/timing/SweepPanel.h"
#include "session/ReportPreview.h"
#include "session/SessionPanel.h"
#include "shell/MainComponent.h"
#include "shell/VYRApplication.h"
#include "widgets/DialogLauncher.h"

#include "tests/support/UiTestSupport.h"

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

using namespace SessionFixtures;

namespace
{
ReportPreview* openPreview()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            if (auto* preview = dynamic_cast<ReportPreview*> (dialog->getContentComponent()))
                return preview;
    return nullptr;
}

// Holds the display's window manager (tests/with_x11.sh names it in
// VYR_TEST_WM_PID) for ms milliseconds from now, as a busy machine leaves it
// without a turn; it runs again after that time or when this object goes,
// whichever comes first. Without that variable it does nothing.
class HeldWindowManager
{
public:
    explicit HeldWindowManager (int ms)
    {
        const auto text = juce::SystemStats::getEnvironmentVariable ("VYR_TEST_WM_PID", {});
        pid = text.getIntValue();
        if (text.isEmpty() || pid <= 0 || ::kill (pid, SIGSTOP) != 0)
        {
            pid = 0;
            return;
        }
        resumer = std::thread ([this, ms]
        {
            std::unique_lock<std::mutex> lock (mutex);
            wake.wait_for (lock, std::chrono::milliseconds (ms), [this] { return leaving; });
            ::kill (pid, SIGCONT);
        });
    }

    ~HeldWindowManager()
    {
        if (! resumer.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock (mutex);
            leaving = true;
        }
        wake.notify_one();
        resumer.join();
    }

    bool isHolding() const noexcept { return pid > 0; }

private:
    pid_t pid = 0;
    std::thread resumer;
    std::mutex mutex;
    std::condition_variable wake;
    bool leaving = false;
};

void wheel (ReportPreview& preview, float dy)
{
    juce::MouseWheelDetails details {};
    details.deltaY = dy;
    preview.mouseWheelMove (UiTest::mouseAt (preview, { 450, 500 }), details);
}
} // namespace

TEST (SessionWindows, SessionPagePreviewAndChooser)
{
    VYRApplication::MainWindow window ("VYR - Velmora", false);
    auto* main = window.getMainComponent();
    ASSERT_NE (main, nullptr);

    auto record = reportRecord();
    for (auto& c : record.channels)
    {
        c.ir = { 0.0f, 1.0f, 0.5f };
        c.magDb = { -3.0f, -1.0f, 0.0f, -2.0f };
        c.phaseDeg = { 0.0f, 10.0f, 20.0f, -30.0f };
    }
    main->getSweep()->restoreResults (record.channels);
    main->showPanel ("session");
    auto* page = main->getSession();
    page->titleEditor.setText (record.title);
    page->vehicleEditor.setText (record.vehicle);
    page->memoEditor.setText (record.notes);
    UiTest::pump (300);

    EXPECT_TRUE (page->isShowing());
    EXPECT_TRUE (page->summaryLabel.getText().contains (utf8 ("· 측정된 채널: 20개")));
    const auto shot = main->createComponentSnapshot (main->getLocalBounds());
    EXPECT_TRUE (UiTest::writePng (shot, juce::File (VYR_TEST_OUTPUT_DIR), "session", "app-session-page.png"));

    // The preview: its own modal window, 900 × 980, on the first page.
    page->showPreview();
    EXPECT_EQ (page->statusLabel.getText(), utf8 ("미리보기 창에서 PDF 또는 HTML로 바로 저장할 수 있습니다."));
    UiTest::pumpUntil ([] { return openPreview() != nullptr && openPreview()->isShowing(); }, 3000);
    auto* preview = openPreview();
    ASSERT_NE (preview, nullptr);
    auto* dialog = preview->findParentComponentOfClass<juce::DialogWindow>();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), utf8 ("리포트 미리보기"));
    EXPECT_TRUE (dialog->isUsingNativeTitleBar());
    EXPECT_TRUE (dialog->isCurrentlyModal());
    // Built at 900 × 980; the window manager may add its frame's few pixels
    // once the native window is placed.
    EXPECT_NEAR (preview->getWidth(), 900, 40);
    EXPECT_NEAR (preview->getHeight(), 980, 40);

    const int n = preview->getPageCount();
    ASSERT_GE (n, 3);
    EXPECT_EQ (preview->pageLabel.getText(), "1 / " + juce::String (n));
    EXPECT_FALSE (preview->previousButton.isEnabled());
    EXPECT_TRUE (preview->nextButton.isEnabled());
    UiTest::pump (200);
    EXPECT_TRUE (UiTest::writePng (dialog->createComponentSnapshot (dialog->getLocalBounds()), juce::File (VYR_TEST_OUTPUT_DIR),
                                   "session", "preview-window-1.png"));

    preview->nextButton.triggerClick();
    UiTest::pumpUntil ([&] { return preview->getCurrentPage() == 1; }, 2000);
    EXPECT_EQ (preview->pageLabel.getText(), "2 / " + juce::String (n));
    for (int i = 0; i < n + 2; ++i)
        wheel (*preview, -0.3f);
    EXPECT_EQ (preview->getCurrentPage(), n - 1);
    EXPECT_FALSE (preview->nextButton.isEnabled());
    EXPECT_TRUE (preview->previousButton.isEnabled());
    UiTest::pump (200);
    EXPECT_TRUE (UiTest::writePng (dialog->createComponentSnapshot (dialog->getLocalBounds()), juce::File (VYR_TEST_OUTPUT_DIR),
                                   "session", "preview-window-last.png"));
    wheel (*preview, 0.3f);
    EXPECT_EQ (preview->getCurrentPage(), n - 2);

    // Escape closes the window, which deletes the preview.
    dialog->exitModalState (0);
    dialog->closeButtonPressed();
    UiTest::pumpUntil ([] { return openPreview() == nullptr; }, 3000);
    EXPECT_EQ (openPreview(), nullptr);

    // A real save chooser, cancelled: no file, the status as it was.
    const auto before = page->statusLabel.getText();
    page->doSave();
    UiTest::pumpUntil ([] { return dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()) != nullptr; },
                       3000);
    auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), utf8 ("측정 세션 저장"));
    UiTest::pump (200);
    EXPECT_TRUE (UiTest::writePng (box->createComponentSnapshot (box->getLocalBounds()), juce::File (VYR_TEST_OUTPUT_DIR),
                                   "session", "save-chooser.png"));
    box->exitModalState (0);
    UiTest::pump (300);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_EQ (page->statusLabel.getText(), before);
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    EXPECT_EQ (home.findChildFiles (juce::File::findFiles, true, "*.vyr").size(), 0);

    // The load chooser, cancelled: the editors stay.
    page->doLoad();
    UiTest::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, 3000);
    ASSERT_NE (juce::Component::getCurrentlyModalComponent(), nullptr);
    juce::Component::getCurrentlyModalComponent()->exitModalState (0);
    UiTest::pump (300);
    EXPECT_EQ (page->titleEditor.getText(), record.title);
    EXPECT_EQ (page->statusLabel.getText(), before);
}

TEST (SessionWindows, DialogsFitTheScreenTheyOpenOn)
{
    // A dialog taller than the screen (1920 x 1080 here): the window, frame
    // included, lies inside the screen's user area and the content gets less
    // than its height (the report preview scales its page into it, the AUTO
    // guide scrolls its body). The window manager is held for 4 s while the
    // dialog opens, as on a busy machine: it frames the window only then, and
    // takes the place asked for as that of its frame, moving the window down
    // by its title bar.
    HeldWindowManager held (4000);
    if (! held.isHolding())
        std::cout << "(no window manager to hold: VYR_TEST_WM_PID is not set)" << std::endl;
    auto tall = std::make_unique<juce::Component>();
    tall->setSize (900, 1500);
    auto* content = tall.get();
    DialogLauncher::launch (std::move (tall), "tall");
    UiTest::pumpUntil ([&] { return content->isShowing(); }, 3000);
    auto* dialog = content->findParentComponentOfClass<juce::DialogWindow>();
    ASSERT_NE (dialog, nullptr);
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (dialog->getScreenBounds());
    ASSERT_NE (display, nullptr);
    const auto frame = [&]
    {
        auto* peer = dialog->getPeer();
        return peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize();
    };
    const auto framed = [&] { return frame() && frame()->getTop() > 0; };
    const auto window = [&] { return framed() ? frame()->addedTo (dialog->getScreenBounds()) : dialog->getScreenBounds(); };
    // The window manager frames the window; the launcher then places it again.
    UiTest::pumpUntil ([&] { return framed() && display->userArea.contains (window()); }, 12000);
    UiTest::pump (500);
    EXPECT_TRUE (framed());
    EXPECT_TRUE (display->userArea.contains (window())) << window().toString() << " on " << display->userArea.toString();
    EXPECT_LT (content->getHeight(), 1500);

    dialog->exitModalState (0);
    dialog->closeButtonPressed();
    UiTest::pump (300);
}
