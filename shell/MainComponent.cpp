/*
 * Builds the main window's content and moves it between pages. buildUI() creates the bars, the
 * pages and the hand-over pieces that connect them, then shows the first page. Clicks on the bars
 * go through goToStage() and goToGroup() to showPanel(), which swaps the visible page and calls
 * syncNavigation() to record the place and refresh the bars. currentId, currentPage and navMemory
 * carry that state between calls, and getPageBounds() is the common basis of the layout. Session
 * and guided-run calls are passed on to the hand-over pieces, so they need buildUI() to have run.
 */
#include "shell/MainComponent.h"

#include "core/AtomicFile.h"
#include "core/ChannelCatalogue.h"
#include "core/MicCalibration.h"
#include "core/ReferenceLevels.h"
#include "core/Utf8.h"
#include "guide/AssistantDrawer.h"
#include "guide/AutoStatusBar.h"
#include "help/MenuHelp.h"
#include "help/MenuInfoPanel.h"
#include "shell/FlowBar.h"
#include "widgets/Motion.h"
#include "widgets/PanelActivity.h"
#include "shell/StageRail.h"
#include "shell/StageTable.h"
#include "shell/StatusBar.h"
#include "shell/TopBar.h"

#include "pages/prepare/ChannelEditDialog.h"
#include "pages/prepare/ChannelsPanel.h"
#include "pages/prepare/ReferenceLevelPanel.h"
#include "pages/response/ChannelTargetPanel.h"
#include "pages/response/LiveEQPanel.h"
#include "pages/response/RTAPanel.h"
#include "pages/timing/SweepPanel.h"
#include "shell/AutoHandOvers.h"
#include "shell/ChannelHandOvers.h"
#include "shell/CorrectionHandOvers.h"
#include "shell/DemoSession.h"
#include "shell/MeasurementHandOvers.h"
#include "shell/SessionHandOvers.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>

namespace
{
constexpr int railWidth = 100;
constexpr int topBarHeight = 80;
constexpr int flowBarHeight = 50;
constexpr int statusBarHeight = 64;
// Height the page area gives up while the guided run is on: the 8 px gap and the 56 px bar that
// resized() places there.
constexpr int autoBarRoom = 64;
} // namespace

//==============================================================================
juce::Component* findButtonByText (juce::Component& root, const juce::String& text)
{
    // A child is tested before its own descendants, and its whole subtree before its next sibling.
    // The root itself is not tested.
    for (auto* child : root.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child))
            if (button->getButtonText() == text)
                return button;

        if (auto* found = findButtonByText (*child, text))
            return found;
    }
    return nullptr;
}

//==============================================================================
MainComponent::MainComponent()
{
    setLookAndFeel (&lookAndFeel);
    juce::String calibrationError;
    const bool calibrationRead = MicCalibration::instance().loadSaved (calibrationError);
    engine.initialiseDevice();
    // Must come before the notice below, which uses the status bar and the pages created here.
    buildUI();
    // A stored calibration file that cannot be read now (a drive not
    // mounted) stays stored for the next start; this run measures without
    // it, and the status bar and the page that manages it say so.
    if (! calibrationRead)
    {
        statusBar->showNotice (utf8 ("마이크 보정 파일을 읽을 수 없습니다: ") + ReferenceLevels::instance().getMicCalPath());
        pages->refLevel->showStoredCalibrationUnread (calibrationError);
    }
    // Started after buildUI() because timerCallback() uses topBar and autoRun without a null
    // check.
    startTimer (500);
    // Triggers the first real layout: buildUI() has already shown a page, but at size zero its
    // bounds were empty.
    setSize (1440, 900);
}

MainComponent::~MainComponent()
{
    // First of all, since a tick after the resets below would reach topBar and autoRun through
    // null pointers.
    stopTimer();

    // No page's audio callback may run while the pages are destroyed.
    engine.shutdown();
    // The callback captures this and walks the child components, so it is dropped before they go.
    engine.onInterrupted = nullptr;
    // lookAndFeel is a member and dies before the Component base, which must not still refer to it
    // then.
    setLookAndFeel (nullptr);

    // The hand-overs go before the pages they connect: the catalogue, which
    // outlives this component, loses its change callback with them.
    autoRun.reset();
    // autoRun was built on a reference to this object, so it has to be gone already.
    autoHandOvers.reset();
    sessionHandOvers.reset();
    correctionHandOvers.reset();
    channelHandOvers.reset();
    // Goes after sessionHandOvers, whose onLatestLoaded callback calls into this object.
    measurementHandOvers.reset();

    // Channel editor windows still open are closed before the shut-down.
    ChannelEditDialog::closeAllWindows();

    autoRun.reset();
    menuInfo.reset();
    pages.reset();
    // A plain pointer into pages, which owned the component; cleared so that it does not dangle.
    currentPage = nullptr;
    assistant.reset();
    statusBar.reset();
    flowBar.reset();
    topBar.reset();
    stageRail.reset();
}

//==============================================================================
void MainComponent::buildUI()
{
    // Creates topBar, which gets its assistant callback further down.
    wireNavigation();

    statusBar = std::make_unique<StatusBar> (engine);
    addAndMakeVisible (*statusBar);

    assistant = std::make_unique<AssistantDrawer>();
    addChildComponent (*assistant);

    topBar->onAssistant = [this]
    {
        if (assistant->isOpen())
        {
            assistant->close();
        }
        else
        {
            // The pages are added after the drawer and so lie above it; it has to be raised before
            // it opens. False leaves the keyboard focus where it is.
            assistant->toFront (false);
            assistant->open();
        }
    };

    pages = std::make_unique<Pages> (engine);

    // What the pages hand each other, one piece for each kind of hand-over.
    auto show = [this] (const juce::String& id) { showPanel (id); };
    measurementHandOvers = std::make_unique<MeasurementHandOvers> (*pages);
    correctionHandOvers = std::make_unique<CorrectionHandOvers> (*pages, show);
    // The progress callbacks reach autoRun through this, and it is created only further down. They
    // may therefore be stored here but not called before buildUI() has got that far.
    sessionHandOvers = std::make_unique<SessionHandOvers> (
        *pages,
        SessionHandOvers::AutoProgressAccess {
            [this] (Session::AutoProgress& progress) { autoRun->readProgress (progress); },
            [this] (const Session::AutoProgress& progress) { autoRun->putBackProgress (progress); },
            [this] (StateMark& mark) {
                // Folds the current step and each step's id and state into the mark, so that
                // progress in the guided run counts as a change of the session.
                Session::AutoProgress progress;
                autoRun->readProgress (progress);
                mark.add (progress.step);
                for (auto& state : progress.states)
                    mark.add (state.id).add (state.state);
            } },
        [this] (const juce::String& id, int width, int height) { return capturePanelShot (id, width, height, {}); });
    sessionHandOvers->onLatestLoaded = [this] (const juce::String& id) { measurementHandOvers->passLoadedLatest (id); };
    channelHandOvers = std::make_unique<ChannelHandOvers> (*pages);
    // The context is built from a session without the lists, so no measurement curves are copied
    // for it.
    autoHandOvers = std::make_unique<AutoHandOvers> (*pages, engine, [this] { return assembleSession (false); });
    autoHandOvers->wireAssistant (*assistant, show, [this] { startAutoMode (-1); });
    autoRun = std::make_unique<AutoRun> (AutoRun::Window { *this, show, [this] { syncNavigation(); }, [this] { resized(); } },
                                         *autoHandOvers, *pages->sweep);

    // Navigation that pages ask for.
    pages->rta->onOpenPanel = show;
    pages->manual->panelShotProvider = [this] (const juce::String& pageId, int width, int height,
                                               const juce::StringArray& buttonTexts)
    {
        return capturePanelShot (pageId, width, height, buttonTexts);
    };

    // Added hidden; showPanel() makes one of them visible at a time.
    for (auto& [id, page] : pages->all())
        addChildComponent (page);

    // The device stopped under the pages: each one that played or recorded
    // through it stops and says why, and so does the status bar when a page
    // stopped or the device is gone.
    engine.onInterrupted = [this] (const juce::String& reason)
    {
        bool stopped = false;
        // deviceInterrupted() stands left of the || on purpose: the other way round, the first
        // page that stopped would short-circuit the call for the pages after it.
        for (auto* child : getChildren())
            if (auto* activity = dynamic_cast<PanelActivity*> (child))
                stopped = activity->deviceInterrupted (reason) || stopped;
        if (stopped || engine.activeDevice() == nullptr)
            statusBar->showNotice (reason);
    };

    menuInfo = std::make_unique<MenuInfoPanel>();
    addChildComponent (*menuInfo);

    // Last, because it uses the pages, the hand-overs, the bars and the help pane created above.
    showPanel ("device");
}

void MainComponent::wireNavigation()
{
    stageRail = std::make_unique<StageRail>();
    stageRail->onStage = [this] (int stage) { goToStage (stage); };
    stageRail->onAuto = [this] { startAutoMode (-1); };
    addAndMakeVisible (*stageRail);

    topBar = std::make_unique<TopBar>();
    // The stage is looked up at the time of the click, so the bar's group index refers to the
    // stage of the page then shown.
    topBar->onGroup = [this] (int group) { goToGroup (findPage (currentId).stage, group); };
    topBar->onPage = [this] (int index)
    {
        const auto loc = findPage (currentId);
        // A page outside the stage table has no tabs to choose from; the index is checked against
        // the group's size below.
        if (loc.stage < 0 || index < 0)
            return;
        const auto& tabs = stageTable()[(size_t) loc.stage].groups[(size_t) loc.group].pages;
        if (index >= (int) tabs.size())
            return;
        showPanel (utf8 (tabs[(size_t) index].id));
    };
    topBar->onHelp = [this]
    {
        // helpVisible is the one state behind both the button's look and the pane, so the two
        // change together.
        helpVisible = ! helpVisible;
        topBar->helpShown = helpVisible;
        topBar->repaint();
        if (menuInfo != nullptr)
            menuInfo->setVisible (helpVisible);
    };
    addAndMakeVisible (*topBar);

    flowBar = std::make_unique<FlowBar>();
    flowBar->onStage = [this] (int stage) { goToStage (stage); };
    addAndMakeVisible (*flowBar);
}

juce::Component* MainComponent::panelForId (const juce::String& id) const
{
    return pages != nullptr ? pages->forId (id) : nullptr;
}

//==============================================================================
void MainComponent::showPanel (const juce::String& id)
{
    // With no channel enabled the crossover page is not opened. The prompt is shown instead, and
    // page, currentId and navigation memory stay as they are until it is answered.
    if (id == "xover" && pages != nullptr && pages->channels != nullptr && pages->channels->getEnabledChannels().empty())
    {
        // The box returns at once and answers later, when this component may already be gone.
        juce::Component::SafePointer<MainComponent> safeThis (this);
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon,
                                            utf8 ("채널 선택 필요"),
                                            utf8 ("선택된 채널이 없습니다.\nChannels 화면으로 이동하시겠습니까?"),
                                            utf8 ("확인"), utf8 ("취소"), this,
                                            juce::ModalCallbackFunction::create ([safeThis] (int result)
                                            {
                                                if (safeThis != nullptr)
                                                    safeThis->onChannelsPromptResult (result);
                                            }));
        return;
    }

    // currentId still holds the old page here. Showing the same page again does not stop what it
    // is playing or recording.
    if (currentPage != nullptr && id != currentId)
        if (auto* activity = dynamic_cast<PanelActivity*> (currentPage))
            activity->stopActivity();

    if (currentPage != nullptr)
        currentPage->setVisible (false);

    // Set before the page is looked up, as syncNavigation() below reads it.
    currentId = id;

    if (id == "channel_target" && pages != nullptr && pages->channelTarget != nullptr)
        pages->channelTarget->refreshMeasurements();
    // Curves of a loaded session that were held back while the page was hidden are handed over
    // now, before it becomes visible.
    if (id == "waterfall" && measurementHandOvers != nullptr)
        measurementHandOvers->bringWaterfallUpToDate();

    // An id without a page falls back to the live-EQ page. currentId keeps the requested id even
    // then, and the bars and the help entry go by that id.
    currentPage = panelForId (id);
    if (currentPage == nullptr)
        currentPage = pages->liveEq.get();

    if (currentPage != nullptr)
    {
        currentPage->setVisible (true);
        // resized() lays out only the current page, so a page that was hidden during a resize gets
        // its proper bounds here.
        currentPage->setBounds (getPageBounds());
    }

    syncNavigation();

    if (menuInfo != nullptr)
    {
        updateMenuInfo (id);
        // The drawer raises itself when it opens; this puts the help pane back on top, without
        // taking the focus.
        menuInfo->toFront (false);
    }

    repaint();
}

void MainComponent::onChannelsPromptResult (int result)
{
    // The box reports 1 for OK. On cancel no page has changed, and the bars are set back to the
    // current one.
    if (result == 1)
        showPanel ("channels");
    else
        syncNavigation();
}

void MainComponent::updateMenuInfo (const juce::String& id)
{
    if (menuInfo == nullptr)
        return;

    // An id without a help text shows the id itself as the title over an empty body.
    if (auto* row = findMenuHelp (id))
        menuInfo->setEntry (row->title, row->body);
    else
        menuInfo->setEntry (id, {});
    // The pane's height depends on the text just set.
    layoutMenuInfo();
}

juce::Rectangle<int> MainComponent::getPageBounds() const
{
    const int w = getWidth(), h = getHeight();
    // Each step is clamped at 0, so a very small window gives an empty area and not a negative
    // one. At 1440 × 900 the area starts at (122, 142) and measures 1296 × 682: 1440 − 100 − 44
    // wide and 900 − 130 − 64 − 24 high.
    const int a = std::max (0, w - railWidth);
    const int b = std::max (0, std::max (0, h - (topBarHeight + flowBarHeight)) - statusBarHeight);
    const int c = std::max (0, b - 24);
    juce::Rectangle<int> area (railWidth + 22, topBarHeight + flowBarHeight + 12, std::max (0, a - 44), c);
    // autoRun is null until buildUI() creates it. In the guided run the 682 px above become 618.
    if (autoRun != nullptr && autoRun->isOn())
        area.setHeight (c - std::min (c, autoBarRoom));
    return area;
}

void MainComponent::layoutMenuInfo()
{
    if (menuInfo == nullptr)
        return;

    const auto page = getPageBounds();
    // The body is measured at the pane's width less 32 px, and 60 px are added for the rest of the
    // pane.
    const int t = menuInfo->bodyHeight (std::max (40, page.getWidth() - 32)) + 60;
    // At least 70 px, at most the page height less 40. On a 682 px page a body of 500 gives 560,
    // while a body of 700 would give 760 and is cut to 642.
    const int height = t < 70 ? 70 : std::min (t, std::max (70, page.getHeight() - 40));
    menuInfo->setBounds (railWidth + 22, topBarHeight + flowBarHeight + 12, page.getWidth(), height);
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));

    const float w = (float) getWidth(), h = (float) getHeight();
    // A radial glow centred 80 px above the top edge, with a radius of 0.75 of the height (675 px
    // at 900). It ends in the window colour, so its rim does not show.
    juce::ColourGradient glow (juce::Colour (0xff0f1c2a), 0.72f * w, -80.0f,
                               juce::Colour (VYRLookAndFeel::windowColour), 0.72f * w, 0.75f * h - 80.0f, true);
    g.setGradientFill (glow);
    g.fillRect (juce::Rectangle<float> ((float) railWidth, 0.0f, std::max (0.0f, w - railWidth), h));
}

void MainComponent::resized()
{
    const int w = getWidth(), h = getHeight();

    // The rail stops above the status bar, which runs across the full width.
    if (stageRail != nullptr)  stageRail->setBounds (0, 0, railWidth, h - statusBarHeight);
    if (topBar != nullptr)     topBar->setBounds (railWidth, 0, w - railWidth, topBarHeight);
    if (flowBar != nullptr)    flowBar->setBounds (railWidth, topBarHeight, w - railWidth, flowBarHeight);
    if (statusBar != nullptr)  statusBar->setBounds (0, h - statusBarHeight, w, statusBarHeight);
    // The drawer is as tall as the page area, so in AUTO mode it ends above
    // the AUTO bar and leaves its buttons free.
    const auto page = getPageBounds();
    // 142 is the top of the page area (80 + 50 + 12), and 416 is the drawer's width of 392 plus a
    // 24 px right margin. The top is written out here, so it has to follow a change of the bar
    // heights.
    if (assistant != nullptr)  assistant->setBounds (w - 416, 142, 392, page.getHeight());

    if (currentPage != nullptr)
        currentPage->setBounds (page);

    // Fills the room getPageBounds() left free: at 900 px height the page ends at 760, the bar
    // covers 768 to 824 and the status bar begins at 836.
    if (autoRun != nullptr && autoRun->isOn() && autoRun->getBar() != nullptr)
        autoRun->getBar()->setBounds (page.getX(), page.getBottom() + 8, page.getWidth(), 56);

    layoutMenuInfo();
}

void MainComponent::timerCallback()
{
    auto& calibration = MicCalibration::instance();
    auto name = calibration.getFileName();
    // Cuts the last extension only: "mic.v2.txt" becomes "mic.v2".
    if (name.containsChar ('.'))
        name = name.upToLastOccurrenceOf (".", false, false);
    topBar->setMicCalibration (calibration.isLoaded(), name);

    // Steps count from 0 and the badge from 1, so step 0 of 12 reads "AUTO 1/12".
    if (autoRun->isOn())
        topBar->setModeBadge ("AUTO " + juce::String (autoRun->getStep() + 1) + "/" + juce::String ((int) AutoFlow::steps().size()));
    else
        topBar->setModeBadge ({});
}

//==============================================================================
ManualPanel::PanelShot MainComponent::capturePanelShot (const juce::String& id, int width, int height,
                                                        const juce::StringArray& buttonTexts)
{
    ManualPanel::PanelShot shot;

    auto* page = panelForId (id);
    // The manual is the page that asks for these pictures through panelShotProvider, so it is not
    // pictured itself. For it, an unknown id or an empty size the shot comes back without an
    // image.
    if (page == nullptr || page == pages->manual.get() || width <= 0 || height <= 0)
        return shot;

    // A picture shows every result: curves a restore left to draw later
    // are drawn first.
    if (page == pages->sweep.get())
        pages->sweep->finishPendingCurves();
    if (id == "waterfall")
        measurementHandOvers->bringWaterfallUpToDate();

    const auto oldBounds = page->getBounds();
    const bool wasVisible = page->isVisible();
    // Hidden while it has the picture's size, so that a page now on screen is not seen jumping to
    // it. The snapshot also works on a hidden component.
    page->setVisible (false);
    page->setBounds (0, 0, width, height);

    // At scale 1 one image pixel is one unit of the page, so the button bounds below apply to the
    // image directly.
    shot.image = page->createComponentSnapshot ({ 0, 0, width, height }, false, 1.0f);

    // Read before the old bounds return, as the buttons move with the page's size. A text no
    // button carries gets no entry.
    for (auto& text : buttonTexts)
        if (auto* button = findButtonByText (*page, text))
            shot.buttonBounds[text] = page->getLocalArea (button->getParentComponent(), button->getBounds());

    // Size first, visibility second, so the page reappears only at its old place.
    page->setBounds (oldBounds);
    page->setVisible (wasVisible);
    return shot;
}

//==============================================================================
void MainComponent::goToStage (int stage)
{
    // A click on the stage already shown does nothing and leaves its page open.
    if (stage < 0 || stage >= (int) stageTable().size() || stage == findPage (currentId).stage)
        return;

    int group = 0;
    // Key "S2" holds the last group of stage 2 as text; a stage not visited yet opens its group 0.
    if (auto it = navMemory.find ("S" + juce::String (stage)); it != navMemory.end())
        group = it->second.getIntValue();

    goToGroup (stage, group);
}

void MainComponent::goToGroup (int stage, int group)
{
    const auto& table = stageTable();
    if (stage < 0 || stage >= (int) table.size())
        return;
    const auto& groups = table[(size_t) stage].groups;
    if (group < 0 || group >= (int) groups.size())
        return;

    juce::String pageId;
    // Key "2:1" holds the last page of group 1 in stage 2. Without an entry the group's first page
    // is taken, and an empty group leaves the current page as it is.
    if (auto it = navMemory.find (juce::String (stage) + ":" + juce::String (group)); it != navMemory.end())
        pageId = it->second;
    else if (! groups[(size_t) group].pages.empty())
        pageId = utf8 (groups[(size_t) group].pages.front().id);
    else
        return;

    showPanel (pageId);
}

void MainComponent::syncNavigation()
{
    const auto location = findPage (currentId);
    // One map keeps both kinds of entry: "2:1" leads to a page id, "S2" to a group number. A page
    // outside the stage table leaves the memory untouched.
    if (location.stage >= 0)
    {
        navMemory[juce::String (location.stage) + ":" + juce::String (location.group)] = currentId;
        navMemory["S" + juce::String (location.stage)] = juce::String (location.group);
    }

    if (stageRail != nullptr)
        stageRail->setStage (location.stage);
    if (topBar != nullptr)
        topBar->setLocation (location);

    std::vector<float> fractions (6, 0.0f);
    // Outside a running or finished guided run the fractions stay 0, which empties the cells and
    // clears the done marks.
    if (autoRun != nullptr && (autoRun->isOn() || autoRun->isFinished()))
    {
        int total[6] = {}, done[6] = {};
        const auto& steps = AutoFlow::steps();
        for (size_t i = 0; i < steps.size(); ++i)
        {
            // Each step counts for the stage its page belongs to; steps on pages outside stages 0
            // to 5 are left out.
            const int s = findPage (utf8 (steps[i].pageId)).stage;
            if (s < 0 || s > 5)
                continue;
            ++total[s];
            // A state below 2 counts as done. A step that has no state yet adds to the total
            // alone.
            const auto& states = autoRun->getStates();
            if (i < states.size() && states[i] < 2)
                ++done[s];
        }
        // Two of three steps done give 0.67. A stage without steps stays at 0 and so never counts
        // as complete.
        for (int s = 0; s < 6; ++s)
            fractions[(size_t) s] = total[s] > 0 ? (float) done[s] / (float) total[s] : 0.0f;
    }

    if (flowBar != nullptr)
        flowBar->setProgress (fractions, location.stage);

    if (stageRail != nullptr)
    {
        std::vector<bool> doneStages (6, false);
        // Three of four steps give 0.75 and do not pass; a stage with all its steps done gives 1.
        for (size_t s = 0; s < 6; ++s)
            doneStages[s] = fractions[s] > 0.999f;
        stageRail->setDone (doneStages);
    }
}

//==============================================================================
Session::Data MainComponent::assembleSession (bool withLists)
{
    return sessionHandOvers->assemble (withLists);
}

void MainComponent::applySession (Session::Data data)
{
    // The record is moved on, so a caller that moves it in has no curves copied on this path.
    sessionHandOvers->apply (std::move (data));
}

std::vector<std::pair<juce::String, juce::Image>> MainComponent::reportPictures()
{
    return sessionHandOvers->reportPictures();
}

std::vector<std::function<void (std::vector<std::pair<juce::String, juce::Image>>&)>> MainComponent::reportPictureSteps()
{
    return sessionHandOvers->reportPictureSteps();
}

// These calls use autoRun and autoHandOvers unchecked, so they are valid from the end of buildUI()
// until the destructor resets the two.
void MainComponent::startAutoMode (int step)        { autoRun->start (step); }
void MainComponent::goToAutoStep (int index)        { autoRun->goToStep (index); }
void MainComponent::showAutoStepOnBar()             { autoRun->showStepOnBar(); }
void MainComponent::saveAutoProgress()              { autoRun->saveProgress(); }
juce::PropertiesFile& MainComponent::autoProgressFile() { return autoRun->progressFile(); }
AutoFlow::Context MainComponent::makeAutoContext()  { return autoHandOvers->makeContext(); }

juce::String MainComponent::writeShots (const juce::File& folder, const juce::StringArray& args)
{
    if (! folder.createDirectory())
        return utf8 ("스크린샷 폴더를 만들 수 없습니다: ") + folder.getFullPathName();

    juce::StringArray shots (args);
    if (shots.isEmpty())
        for (auto& stage : stageTable())
            for (auto& group : stage.groups)
                for (auto& page : group.pages)
                    shots.add (utf8 (page.id));

    // Each picture is taken directly after its page is shown, with no time for an animation to
    // run. The switch is not turned back on here.
    Motion::animationsEnabled = false;

    if (shots.contains ("demo"))
    {
        // "demo" names no page, so it leaves the list, and the two pages added below are pictured
        // in its place. A list of "demo" alone thus writes eq_recommend.png and compare.png.
        shots.removeString ("demo");
        const auto failure = DemoSession::load (*pages, engine, [this] (const juce::String& id) { showPanel (id); },
                                                [this] { resized(); }, folder);
        if (failure.isNotEmpty())
            return failure;
        shots.add ("eq_recommend");
        shots.add ("compare");
    }

    // With no channel enabled, showPanel ("xover") would open its prompt and leave the previous
    // page in the picture.
    if (pages->channels->getEnabledChannels().empty())
    {
        std::set<juce::String> all;
        for (auto& channel : ChannelCatalogue::instance().channels)
            all.insert (channel.id);
        pages->channels->setEnabledChannels (all);
    }

    for (auto& token : shots)
    {
        // "assistant" is no page either: it stands for the sweep page with the drawer open, saved
        // as assistant.png.
        const bool withAssistant = token == "assistant";
        showPanel (withAssistant ? juce::String ("sweep") : token);
        resized();

        if (withAssistant)
        {
            assistant->toFront (false);
            assistant->open();
        }
        else if (assistant->isOpen())
        {
            // A drawer left open by an earlier picture would cover part of this one.
            assistant->close();
        }

        // Takes the whole component, bars included, unlike capturePanelShot(), which renders a
        // page alone.
        const auto image = createComponentSnapshot (getLocalBounds(), true, 1.0f);

        const auto file = folder.getChildFile (token + ".png");
        // The PNG is encoded in memory first, so the file is touched only once the complete
        // picture exists.
        juce::MemoryOutputStream png;
        if (! juce::PNGImageFormat().writeImageToStream (image, png)
            || ! AtomicFile::write (file, png.getData(), png.getDataSize()))
            return AtomicFile::failureText (file, utf8 ("스크린샷을 저장하지 못했습니다: ") + file.getFullPathName());
    }
    return {};
}
