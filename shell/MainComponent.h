#pragma once

#include "core/AudioEngine.h"
#include "core/SessionData.h"
#include "guide/AutoContext.h"
#include "help/ManualPanel.h"
#include "shell/AutoRun.h"
#include "shell/Pages.h"
#include "widgets/VYRLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class StageRail;
class TopBar;
class FlowBar;
class StatusBar;
class AssistantDrawer;
class MenuInfoPanel;
class AutoStatusBar;

class MeasurementHandOvers;
class ChannelHandOvers;
class CorrectionHandOvers;
class SessionHandOvers;
class AutoHandOvers;

/** The root of the main window (or, in screenshot mode, a window-less
    1440 × 900 component): the look-and-feel, the audio engine, the navigation
    bars, the 30 pages, the help pane, the assistant drawer and the guided
    run. The only place where pages are created, shown and stopped. What
    the pages hand each other is wired by the pieces it composes, one for each
    kind of hand-over: measurements, channels, corrections, sessions and
    reports, AUTO and the assistant. */
class MainComponent : public juce::Component,
                      private juce::Timer
{
public:
    MainComponent();
    ~MainComponent() override;

    /** Switches the page area to the page with this id (the live-EQ page for
        an id no page carries). */
    void showPanel (const juce::String& id);

    /** The page area in component coordinates. */
    juce::Rectangle<int> getPageBounds() const;

    /** Places the help pane over the top of the page area. */
    void layoutMenuInfo();

    /** Sets the help pane's entry for a page id without switching pages. */
    void updateMenuInfo (const juce::String& id);

    // Navigation memory: a stage returns to its last group, a group to its
    // last page.
    void goToStage (int stage);
    void goToGroup (int stage, int group);
    void syncNavigation();

    /** Screenshot mode: renders the pages named by args (every page of the
        stage table when empty) into folder/<token>.png, each through the safe
        write; the token "demo" loads demonstration data and writes its
        report, demo-report.pdf, first. Stops at the first picture or report
        that cannot be written (the old file of that name stays as it was)
        and returns what failed, in Korean; empty when everything was
        written. */
    juce::String writeShots (const juce::File& folder, const juce::StringArray& args);

    /** Renders one page off screen at width × height, with the bounds of the
        buttons carrying the given texts. */
    ManualPanel::PanelShot capturePanelShot (const juce::String& id, int width, int height,
                                             const juce::StringArray& buttonTexts);

    // Sessions are assembled from the pages on demand and applied back to
    // them, part by part (SessionHandOvers). Without the lists (the impulse responses and curves of the
    // channels and of the baseline) when withLists is false: the summary's
    // record and the AUTO context's, which copy no measurement.
    // A record applied is taken over (moved in when handed over).
    Session::Data assembleSession (bool withLists = true);
    void applySession (Session::Data data);
    std::vector<std::pair<juce::String, juce::Image>> reportPictures();
    /** reportPictures in steps (bringing the pictured pages up to date, then
        one picture each), each adding what it makes: run one to a message,
        the window goes on between them. */
    std::vector<std::function<void (std::vector<std::pair<juce::String, juce::Image>>&)>> reportPictureSteps();

    // AUTO mode (AutoRun) and its context (AutoHandOvers).
    void startAutoMode (int step);
    void goToAutoStep (int index);
    void showAutoStepOnBar();
    void saveAutoProgress();
    juce::PropertiesFile& autoProgressFile();
    AutoFlow::Context makeAutoContext();

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Read access for the application and for tests.
    const juce::String& getCurrentId() const noexcept          { return currentId; }
    juce::Component* getCurrentPage() const noexcept           { return currentPage; }
    juce::Component* getPage (const juce::String& id) const    { return panelForId (id); }
    SessionHandOvers& getSessionHandOvers() const noexcept     { return *sessionHandOvers; }
    AudioEngine& getEngine() noexcept                          { return engine; }
    bool isAutoMode() const noexcept                           { return autoRun->isOn(); }
    int getAutoStep() const noexcept                           { return autoRun->getStep(); }
    /** The current step is being judged on its own thread. */
    bool isJudgingAutoStep() const noexcept                    { return autoRun->isJudging(); }
    const std::vector<int>& getAutoStates() const noexcept     { return autoRun->getStates(); }
    const std::map<juce::String, juce::String>& getNavMemory() const noexcept { return navMemory; }

    StageRail* getStageRail() const noexcept        { return stageRail.get(); }
    TopBar* getTopBar() const noexcept              { return topBar.get(); }
    FlowBar* getFlowBar() const noexcept            { return flowBar.get(); }
    StatusBar* getStatusBar() const noexcept        { return statusBar.get(); }
    AssistantDrawer* getAssistant() const noexcept  { return assistant.get(); }
    MenuInfoPanel* getMenuInfo() const noexcept     { return menuInfo.get(); }
    AutoStatusBar* getAutoBar() const noexcept      { return autoRun->getBar(); }

    LiveEQPanel* getLiveEq() const noexcept                 { return pages->liveEq.get(); }
    RTAPanel* getRta() const noexcept                       { return pages->rta.get(); }
    SweepPanel* getSweep() const noexcept                   { return pages->sweep.get(); }
    ReferenceLevelPanel* getReferenceLevel() const noexcept { return pages->refLevel.get(); }
    SessionPanel* getSession() const noexcept               { return pages->session.get(); }
    WaterfallPanel* getWaterfall() const noexcept           { return pages->waterfall.get(); }
    DistortionPanel* getDistortion() const noexcept         { return pages->distortion.get(); }
    TargetPanel* getTarget() const noexcept                 { return pages->target.get(); }
    XoverPanel* getXover() const noexcept                   { return pages->xover.get(); }
    SPLPanel* getSpl() const noexcept                       { return pages->spl.get(); }
    EQRecommendPanel* getEqRecommend() const noexcept       { return pages->eqRecommend.get(); }
    ChannelTargetPanel* getChannelTarget() const noexcept   { return pages->channelTarget.get(); }
    ChannelsPanel* getChannels() const noexcept             { return pages->channels.get(); }
    SoundMeterPanel* getSoundMeter() const noexcept         { return pages->soundMeter.get(); }
    AcousticsPanel* getAcoustics() const noexcept           { return pages->acoustics.get(); }
    ComparePanel* getCompare() const noexcept               { return pages->compare.get(); }
    XoverAlignPanel* getXoverAlign() const noexcept         { return pages->xoverAlign.get(); }
    ManualPanel* getManual() const noexcept                 { return pages->manual.get(); }

    /** The channel prompt's answer: 1 opens "channels", anything else only
        re-synchronises the bars. */
    void onChannelsPromptResult (int result);

private:
    void buildUI();
    void wireNavigation();
    juce::Component* panelForId (const juce::String& id) const;
    void timerCallback() override;

    VYRLookAndFeel lookAndFeel;
    AudioEngine engine;
    std::unique_ptr<StageRail> stageRail;
    std::unique_ptr<TopBar> topBar;
    std::unique_ptr<FlowBar> flowBar;
    std::unique_ptr<StatusBar> statusBar;
    std::unique_ptr<AssistantDrawer> assistant;
    std::map<juce::String, juce::String> navMemory;

    std::unique_ptr<Pages> pages;
    // What the pages hand each other, by what it carries.
    std::unique_ptr<MeasurementHandOvers> measurementHandOvers;
    std::unique_ptr<ChannelHandOvers> channelHandOvers;
    std::unique_ptr<CorrectionHandOvers> correctionHandOvers;
    std::unique_ptr<SessionHandOvers> sessionHandOvers;
    std::unique_ptr<AutoHandOvers> autoHandOvers;
    std::unique_ptr<AutoRun> autoRun;

    juce::Component* currentPage = nullptr;
    juce::String currentId;
    std::unique_ptr<MenuInfoPanel> menuInfo;
    juce::TooltipWindow tooltips { nullptr, 600 };
    bool helpVisible = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};

/** The first button below root whose text is exactly text, depth first. */
juce::Component* findButtonByText (juce::Component& root, const juce::String& text);
