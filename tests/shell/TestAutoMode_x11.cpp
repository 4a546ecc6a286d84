// AUTO mode on a real display: the main window walks its steps with the bar,
// the step guide, the step list and the finish message, and keeps its
// progress in "VYR Auto Progress". Screenshots of the screen go to
// VYR_TEST_OUTPUT_DIR/auto_walk.
#include <gtest/gtest.h>

#include "tests/support/FileSizeLimit.h"
#include "tests/support/UiTestSupport.h"

#include "core/Platform.h"
#include "core/ReferenceLevels.h"
#include "core/SessionData.h"
#include "core/SettingsWriter.h"
#include "guide/AutoFlow.h"
#include "guide/AutoGuideContent.h"
#include "guide/AutoStatusBar.h"
#include "guide/AutoStepList.h"
#include "pages/prepare/ChannelsPanel.h"
#include "pages/verify/SoundMeterPanel.h"
#include "shell/MainComponent.h"
#include "shell/StageRail.h"
#include "shell/VYRApplication.h"
#include "widgets/Fonts.h"

namespace
{
// Builds a string from UTF-8 bytes; the Korean literals below need it, because juce::String's
// plain const char* constructor expects ASCII.
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

struct ProgramFonts : ::testing::Environment
{
    // Runs once, after RUN_ALL_TESTS has begun and before the first test, so the fonts are in
    // place before a window is built.
    void SetUp() override { Fonts::installDefault(); }
};
// The variable exists so that the registration runs during static initialisation, ahead of main.
// GoogleTest takes ownership of the environment, so nothing here deletes it.
const auto* const programFonts = ::testing::AddGlobalTestEnvironment (new ProgramFonts);

juce::Component* modal() { return juce::Component::getCurrentlyModalComponent(); }

// Gives null when nothing is modal, when the front modal component is no DialogWindow (an
// AlertWindow, for instance) or when the dialog holds other content. Tests therefore use it both
// to fetch the guide and to wait for it to come or go.
AutoGuideContent* openGuide()
{
    if (auto* dialog = dynamic_cast<juce::DialogWindow*> (modal()))
        return dynamic_cast<AutoGuideContent*> (dialog->getContentComponent());
    return nullptr;
}

// Ends modal components from the front one backwards, with a bound of ten so that dialogs which
// keep opening others cannot hang the test. JUCE delivers the modal callbacks asynchronously, so
// the pump afterwards lets them run before the caller goes on.
void closeDialogs()
{
    for (int i = 0; i < 10 && modal() != nullptr; ++i)
        modal()->exitModalState (0);
    UiTest::pump (50);
}

// triggerClick only posts the click, so the effect has to be awaited by pumping messages until
// `done` holds. A timeout is a non-fatal failure: the test carries on, which is why callers assert
// on the guide they fetch next.
void click (juce::Button& button, std::function<bool()> done)
{
    button.triggerClick();
    EXPECT_TRUE (UiTest::pumpUntil (done, 3000));
}

// Opens the settings afresh on each call, so a check sees what was written to disk and not values
// another instance still holds in memory.
std::unique_ptr<juce::PropertiesFile> progress() { return Platform::openSettings ("VYR Auto Progress"); }

// Stores both strings unchecked, so a test can also plant malformed progress.
void saveProgress (const juce::String& step, const juce::String& states)
{
    auto file = progress();
    file->setValue ("step", step);
    file->setValue ("states", states);
    SettingsWriter::saveIfNeeded (*file);
}

// Spells the states as the progress file does, one id=state per step in step order. Steps beyond
// the end of `states` count as 3, unjudged: { 0, 2 } gives "prep=0;device=2;reflevel=3;..." and {}
// gives 3 throughout.
juce::String allStates (const std::vector<int>& states)
{
    juce::StringArray entries;
    const auto& steps = AutoFlow::steps();
    for (size_t i = 0; i < steps.size(); ++i)
        entries.add (u (steps[i].id) + "=" + juce::String (i < states.size() ? states[i] : 3));
    return entries.joinIntoString (";");
}

void screenshot (const juce::String& name)
{
    // Lets pending layout and painting finish before the screen is captured.
    UiTest::pump (300);
    auto dir = juce::File (VYR_TEST_OUTPUT_DIR).getChildFile ("auto_walk");
    dir.createDirectory();
    juce::ChildProcess shot;
    // A capture tool that does not start is no test failure; the pictures are for people to look
    // at and nothing checks them.
    if (shot.start (juce::StringArray { "import", "-window", "root", dir.getChildFile (name).getFullPathName() }))
        shot.waitForProcessToFinish (10000);
}

// Gives each test a main window of its own that starts from empty progress. AUTO mode is not
// started here, so a test can first plant progress, channels or a session.
struct AutoMode : ::testing::Test
{
    AutoMode()
    {
        // Cleared before the window is built, so that nothing an earlier test saved can be taken
        // up by this one.
        progress()->clear();
        auto file = progress();
        file->clear();
        SettingsWriter::saveIfNeeded (*file);
        window = std::make_unique<VYRApplication::MainWindow> ("VYR - Velmora", false);
        main = window->getMainComponent();
    }

    ~AutoMode() override
    {
        // Dialogs go first, while the main component that their callbacks may use still exists.
        closeDialogs();
        window.reset();
        // The reference levels are shared by the whole process, so a calibration set by one test
        // would otherwise carry over into the next.
        ReferenceLevels::instance().micCalibrated = false;
    }

    // Valid only once AUTO mode has been started in this window; before that getAutoBar may be
    // null.
    AutoStatusBar& bar() { return *main->getAutoBar(); }

    // Enters a step and closes the guide it opens.
    void enter (int index)
    {
        main->goToAutoStep (index);
        // A fatal assertion in a helper leaves only the helper; the calling test continues, with
        // the dialogs still as they were.
        ASSERT_NE (openGuide(), nullptr);
        closeDialogs();
    }

    std::unique_ptr<VYRApplication::MainWindow> window;
    // Owned by `window`, so it dangles after window.reset() until it is fetched again from a new
    // window.
    MainComponent* main = nullptr;
};
} // namespace

TEST_F (AutoMode, FreshStartOverwritesTheSavedProgress)
{
    // Progress that differs from a fresh start in both step and states, so the checks below can
    // tell overwriting from resuming.
    saveProgress ("mic_seat", allStates ({ 0, 0, 1, 2, 0, 0, 3, 0, 1 }));

    main->startAutoMode (0);
    ASSERT_TRUE (main->isAutoMode());
    ASSERT_NE (main->getAutoBar(), nullptr);
    EXPECT_TRUE (bar().isVisible());
    // The bar is 56 high with a gap of 8 above it, which together make the 64 that the page
    // regains when AUTO mode is left.
    EXPECT_EQ (bar().getBounds(), juce::Rectangle<int> (main->getPageBounds().getX(), main->getPageBounds().getBottom() + 8,
                                                        main->getPageBounds().getWidth(), 56));
    EXPECT_EQ (main->getAutoStep(), 0);
    EXPECT_EQ (main->getAutoStates(), std::vector<int> (19, 3));
    EXPECT_EQ (bar().stepLabel.getText(), u ("단계 1 / 19  ·  필수"));
    EXPECT_FALSE (bar().prevButton.isEnabled());

    // The first step shows its checklist verdict at once.
    auto* guide = openGuide();
    ASSERT_NE (guide, nullptr);
    EXPECT_EQ (guide->getTopLevelComponent()->getName(), u ("AUTO 모드 안내"));
    // Compares addresses: the guide points into the list that AutoFlow::steps() returns and holds
    // no copy of the step.
    EXPECT_EQ (guide->step, &AutoFlow::steps()[0]);
    EXPECT_TRUE (guide->hasVerdict());
    EXPECT_EQ (guide->primaryButton.getButtonText(), u ("확인했습니다"));
    // Sized for the screen; the window manager's frame may add a few pixels.
    const auto userArea = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_EQ (AutoGuideContent::sizeForUserArea (userArea), juce::Rectangle<int> (0, 0, 1020, 860));
    EXPECT_GE (guide->getWidth(), 1020);
    EXPECT_GE (guide->getHeight(), 860);
    screenshot ("01_fresh_start_prep_guide.png");

    EXPECT_EQ (progress()->getValue ("step"), "prep");
    EXPECT_EQ (progress()->getValue ("states"), allStates ({}));
}

TEST_F (AutoMode, ResumeReadsTheSavedStates)
{
    struct Case { const char* step; const char* states; int index; std::vector<int> expected; };
    // Case one: the unknown id is dropped and 9 is limited to 3. Case two: empty entries are
    // skipped, " +1x" reads as 1, -4 is limited to 0, "channels" without a value reads as 0, and
    // the later xover entry wins, giving 1. With an empty or unknown step the saved states are
    // discarded too, so "prep=0" still yields 3 everywhere.
    const Case cases[] = {
        { "noise", "prep=0;device=2;bogus=1;reflevel=9", 3, { 0, 2, 3 } },
        { "noise", ";;prep= +1x;device=-4;channels;xover=2;xover=1", 3, { 1, 0, 3, 3, 0, 1 } },
        { "", "prep=0", 0, {} },
        { "nonesuch", "prep=0", 0, {} },
    };
    for (auto& c : cases)
    {
        // The old window is gone before the file is written, so it cannot overwrite the planted
        // progress, and the new one is built only afterwards.
        closeDialogs();
        window.reset();
        saveProgress (c.step, c.states);
        window = std::make_unique<VYRApplication::MainWindow> ("VYR - Velmora", false);
        main = window->getMainComponent();

        main->getStageRail()->onAuto();  // the stage rail's AUTO item resumes
        EXPECT_EQ (main->getAutoStep(), c.index) << c.states;
        auto expected = c.expected;
        expected.resize (19, 3);
        EXPECT_EQ (main->getAutoStates(), expected) << c.states;
        // Resuming also writes the progress back in its tidy form: all steps, in order, without
        // the unknown or repeated entries.
        EXPECT_EQ (progress()->getValue ("states"), allStates (expected));
        EXPECT_EQ (progress()->getValue ("step"), u (AutoFlow::steps()[(size_t) c.index].id));
        ASSERT_NE (openGuide(), nullptr);
        // Only the first step may show a verdict on entering; elsewhere the guide opens without
        // one, even if a state was saved.
        EXPECT_FALSE (openGuide()->hasVerdict() && c.index != 0);
        EXPECT_EQ (bar().getState(), 3);  // grey on entering, whatever was saved
    }
    EXPECT_EQ (main->getCurrentId(), "device");  // "prep" has no page; the last page stays
}

TEST_F (AutoMode, RequiredStepThatFailsReopensItsGuide)
{
    main->startAutoMode (0);
    closeDialogs();
    enter (1);
    // The precondition for the failure below: with no open device the step's check ends in
    // needsAction.
    ASSERT_EQ (main->getEngine().deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (main->getCurrentId(), "device");
    screenshot ("02_device_step.png");

    click (bar().nextButton, [] { return openGuide() != nullptr; });
    auto* guide = openGuide();
    ASSERT_NE (guide, nullptr);
    EXPECT_EQ (guide->verdict.state, AutoFlow::Verdict::needsAction);
    EXPECT_EQ (guide->primaryButton.getButtonText(), u ("이 화면으로 이동"));
    EXPECT_EQ (guide->secondaryButton.getButtonText(), u ("나중에 (필수 단계)"));
    EXPECT_EQ (main->getAutoStep(), 1);
    EXPECT_EQ (main->getAutoStates()[1], 2);
    EXPECT_EQ (bar().getState(), 2);
    // The verdict is stored and saved before the dialog is answered. "prep" is still 3 although
    // its guide showed a verdict at the start: showing one does not record it, pressing next does.
    EXPECT_TRUE (progress()->getValue ("states").startsWith ("prep=3;device=2;reflevel=3"));
    screenshot ("03_device_verdict_guide.png");

    // Postponed: on to "reflevel", whose guide opens.
    click (guide->secondaryButton, [this] { return main->getAutoStep() == 2 && openGuide() != nullptr; });
    EXPECT_EQ (main->getCurrentId(), "reflevel");
    EXPECT_EQ (openGuide()->step, &AutoFlow::steps()[2]);
    // The bar shows the step just entered, so the 2 of the device step gives way to 3.
    EXPECT_EQ (bar().getState(), 3);

    // Its primary button only closes the guide and shows the page.
    click (openGuide()->primaryButton, [] { return openGuide() == nullptr; });
    EXPECT_EQ (main->getAutoStep(), 2);

    // "◀ 이전" goes back one step.
    click (bar().prevButton, [this] { return main->getAutoStep() == 1; });
    EXPECT_EQ (main->getCurrentId(), "device");
}

TEST_F (AutoMode, OptionalStepThatFailsGoesOn)
{
    ReferenceLevels::instance().micCalibrated = true;
    // A reading of 65 dB SPL; the meter's own timer would replace it with
    // what the (absent) microphone gives.
    main->getSoundMeter()->stopTimer();
    // Set after the timer has stopped; in the other order a tick could still replace the value.
    main->getSoundMeter()->currentLevelDb = 65.0f;
    main->startAutoMode (0);
    closeDialogs();
    enter (3);

    click (bar().nextButton, [] { return openGuide() != nullptr; });
    auto* guide = openGuide();
    ASSERT_NE (guide, nullptr);
    // The same verdict state as for a failed required step, but here the primary button leads
    // onward instead of back to the page.
    EXPECT_EQ (guide->verdict.state, AutoFlow::Verdict::needsAction);
    EXPECT_EQ (guide->primaryButton.getButtonText(), u ("다음 단계로"));
    EXPECT_EQ (guide->secondaryButton.getButtonText(), u ("건너뛰기"));
    EXPECT_EQ (main->getAutoStates()[3], 2);
    screenshot ("04_noise_verdict_continues.png");

    click (guide->primaryButton, [this] { return main->getAutoStep() == 4; });
    EXPECT_EQ (main->getCurrentId(), "channels");
    ASSERT_NE (openGuide(), nullptr);
    EXPECT_EQ (openGuide()->step, &AutoFlow::steps()[4]);
    // Moving on does not soften the result: the step remains recorded as needing action.
    EXPECT_EQ (main->getAutoStates()[3], 2);
}

TEST_F (AutoMode, BackButtonAndStepList)
{
    // With channels enabled, entering "xover" opens its guide and not a prompt to choose channels.
    main->getChannels()->setEnabledChannels ({ "fl_tw", "fr_tw" });
    main->startAutoMode (0);
    closeDialogs();

    main->goToAutoStep (8);
    auto* guide = openGuide();
    ASSERT_NE (guide, nullptr);
    EXPECT_TRUE (guide->backButton.isVisible());
    screenshot ("05_unitcheck_guide.png");
    // The guide's back button jumps to the step this one depends on, from 8 to 5, whereas the
    // bar's previous button moves by one.
    click (guide->backButton, [this] { return main->getAutoStep() == 5 && openGuide() != nullptr; });
    EXPECT_EQ (main->getCurrentId(), "xover");
    closeDialogs();

    // The step list: its title, then a pick moves to the row's step.
    bar().stepListButton.triggerClick();
    ASSERT_TRUE (UiTest::pumpUntil ([] { return modal() != nullptr; }, 3000));
    auto* list = dynamic_cast<juce::DialogWindow*> (modal());
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->getName(), u ("AUTO 모드 — 전체 단계"));
    auto* viewport = dynamic_cast<juce::Viewport*> (list->getContentComponent());
    ASSERT_NE (viewport, nullptr);
    screenshot ("06_step_list.png");

    // The rows are the viewed component's children in step order, so child 10 is the row of step
    // 10.
    auto* row = dynamic_cast<juce::TextButton*> (viewport->getViewedComponent()->getChildComponent (10));
    ASSERT_NE (row, nullptr);
    click (*row, [this] { return main->getAutoStep() == 10 && openGuide() != nullptr; });
    EXPECT_EQ (main->getCurrentId(), "levelmatch");
    EXPECT_EQ (openGuide()->step, &AutoFlow::steps()[10]);

    // "안내 다시 보기" opens the guide again, without a verdict.
    closeDialogs();
    click (bar().guideButton, [] { return openGuide() != nullptr; });
    EXPECT_FALSE (openGuide()->hasVerdict());
}

TEST_F (AutoMode, LeavingAndFinishingKeepTheProgress)
{
    main->startAutoMode (0);
    closeDialogs();
    enter (7);
    screenshot ("07_polarity_bar.png");

    // Taken while the bar is showing, to be compared with the height once it is hidden.
    const auto pageHeight = main->getPageBounds().getHeight();
    click (bar().quitButton, [this] { return ! main->isAutoMode(); });
    EXPECT_FALSE (bar().isVisible());
    EXPECT_EQ (main->getPageBounds().getHeight(), pageHeight + 64);
    EXPECT_EQ (progress()->getValue ("step"), "polarity");

    main->getStageRail()->onAuto();
    EXPECT_TRUE (main->isAutoMode());
    EXPECT_TRUE (bar().isVisible());
    EXPECT_EQ (main->getAutoStep(), 7);
    closeDialogs();

    // Past the last step: no guide, the finish message, which names the
    // required steps this run left open rather than saying that everything
    // is done; the progress stays at the last step.
    enter (18);
    click (bar().nextButton, [] { return dynamic_cast<juce::AlertWindow*> (modal()) != nullptr; });
    auto* box = dynamic_cast<juce::AlertWindow*> (modal());
    ASSERT_NE (box, nullptr);
    // Not "완료" while required steps are open.
    EXPECT_EQ (box->getName(), u ("AUTO 모드 종료 · 필수 단계 남음"));
    EXPECT_TRUE (box->getDescription().contains (u ("필수 단계가 남아 있습니다:\n1. "))) << box->getDescription();
    EXPECT_FALSE (box->getDescription().contains (u ("모든 단계를 마쳤습니다")));
    EXPECT_FALSE (main->isAutoMode());
    EXPECT_FALSE (bar().isVisible());
    EXPECT_EQ (main->getAutoStep(), 18);
    // "verify" has no check, so confirming it leaves it unjudged.
    EXPECT_EQ (main->getAutoStates()[18], 3);
    const auto judged = main->getAutoStates();
    EXPECT_EQ (progress()->getValue ("step"), "verify");
    EXPECT_TRUE (progress()->getValue ("states").startsWith ("prep=" + juce::String (judged[0]) + ";device="));
    screenshot ("08_finished.png");
    closeDialogs();

    // A later resume takes up the last step with what was judged.
    main->startAutoMode (-1);
    // Starting with -1 resumes as the stage rail's AUTO item does, where 0 would start over.
    EXPECT_EQ (main->getAutoStep(), 18);
    EXPECT_EQ (main->getAutoStates(), judged);
}

// Progress that cannot be written (a file-size limit, as on a full disk) is
// said as the other settings say it: once, until a write succeeds again.
TEST_F (AutoMode, ProgressThatCannotBeWrittenIsSaidOnce)
{
    // Searches the whole modal stack, since a step guide may lie in front of the message and
    // modal() returns only the front component.
    const auto notSavedShown = []
    {
        auto* manager = juce::ModalComponentManager::getInstance();
        for (int i = 0; i < manager->getNumModalComponents(); ++i)
            if (auto* box = dynamic_cast<juce::AlertWindow*> (manager->getModalComponent (i)))
                if (box->getName() == u (SettingsWriter::notSavedText))
                    return true;
        return false;
    };

    {
        // The limit lasts until the end of this block, so both step changes inside it fail to
        // save.
        FileSizeLimit limit (16);
        main->startAutoMode (0);
        EXPECT_TRUE (UiTest::pumpUntil (notSavedShown, 3000));
        closeDialogs();
        main->goToAutoStep (1);
        // Gives a second message time to appear; without the wait its absence would prove nothing.
        UiTest::pump (300);
        EXPECT_FALSE (notSavedShown());
        closeDialogs();
    }

    // Outside the block the write succeeds, which makes the next failure worth reporting again.
    enter (2);
    EXPECT_EQ (progress()->getValue ("step"), u (AutoFlow::steps()[2].id));
    FileSizeLimit limit (16);
    main->goToAutoStep (3);
    EXPECT_TRUE (UiTest::pumpUntil (notSavedShown, 3000));
}

TEST_F (AutoMode, LoadedSessionUpdatesTheProgressWithoutTheBar)
{
    Session::Data data;
    data.autoProgress.step = 10;
    data.autoProgress.states = { { "prep", 0 }, { "device", 1 } };
    main->applySession (data);
    EXPECT_FALSE (main->isAutoMode());
    // Either is right: the bar may not have been created yet, or it exists and is hidden.
    EXPECT_TRUE (main->getAutoBar() == nullptr || ! main->getAutoBar()->isVisible());
    EXPECT_EQ (modal(), nullptr);
    EXPECT_EQ (progress()->getValue ("step"), "levelmatch");

    main->getStageRail()->onAuto();
    EXPECT_EQ (main->getAutoStep(), 10);
    EXPECT_EQ (main->getAutoStates()[0], 0);
    EXPECT_EQ (main->getAutoStates()[1], 1);
}

TEST (AutoDialogs, ButtonsCloseFirstAndEscapeCallsNothing)
{
    const auto& step = AutoFlow::steps()[(size_t) AutoFlow::indexOf ("unitcheck")];

    // A callback runs after its dialog has left the modal state, so it can
    // open the next guide; an empty one only closes.
    juce::String calls;
    // Starts as true, so the check below fails unless the callback ran and found the guide closed.
    bool wasModal = true;
    AutoGuideContent::show (step, 8, 19, {}, [&] { calls << "p"; wasModal = openGuide() != nullptr; }, {}, {});
    ASSERT_NE (openGuide(), nullptr);
    EXPECT_EQ (openGuide()->getTopLevelComponent()->getName(), u ("AUTO 모드 안내"));
    click (openGuide()->primaryButton, [] { return openGuide() == nullptr; });
    EXPECT_EQ (calls, "p");
    EXPECT_FALSE (wasModal);

    for (int button = 0; button < 2; ++button)
    {
        // Only the primary callback is set, so a secondary or back button that called it by
        // mistake would add an "x".
        AutoGuideContent::show (step, 8, 19, {}, [&] { calls << "x"; }, {}, {});
        auto* guide = openGuide();
        ASSERT_NE (guide, nullptr);
        click (button == 0 ? guide->secondaryButton : guide->backButton, [] { return openGuide() == nullptr; });
    }
    EXPECT_EQ (calls, "p");

    // Escape dismisses without a callback.
    AutoGuideContent::show (step, 8, 19, {}, [&] { calls << "e"; }, [&] { calls << "e"; }, [&] { calls << "e"; });
    auto* dialog = dynamic_cast<juce::DialogWindow*> (modal());
    ASSERT_NE (dialog, nullptr);
    // Called through Component, where keyPressed is public; being virtual it still reaches the
    // dialog's own handling, and it needs no keyboard focus.
    static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (UiTest::pumpUntil ([] { return modal() == nullptr; }, 3000));
    EXPECT_EQ (calls, "p");

    // The step list: a pick closes first, then reports; an empty pick only closes.
    int picked = -1;
    bool listOpen = true;
    AutoStepList::show (0, {}, [&] (int i) { picked = i; listOpen = modal() != nullptr; });
    auto* list = dynamic_cast<juce::DialogWindow*> (modal());
    ASSERT_NE (list, nullptr);
    auto* rows = dynamic_cast<juce::Viewport*> (list->getContentComponent())->getViewedComponent();
    click (*dynamic_cast<juce::Button*> (rows->getChildComponent (18)), [&] { return picked >= 0; });
    EXPECT_EQ (picked, 18);
    EXPECT_FALSE (listOpen);

    AutoStepList::show (0, {}, {});
    list = dynamic_cast<juce::DialogWindow*> (modal());
    ASSERT_NE (list, nullptr);
    rows = dynamic_cast<juce::Viewport*> (list->getContentComponent())->getViewedComponent();
    // With no callback to observe, the closing of the list is the only sign that the pick was
    // handled.
    click (*dynamic_cast<juce::Button*> (rows->getChildComponent (0)), [] { return modal() == nullptr; });
}
