#pragma once

#include "core/AudioEngine.h"
#include "core/SessionData.h"
#include "guide/AutoContext.h"
#include "guide/AutoVerdictJob.h"
#include "help/ManualPanel.h"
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

class LiveEQPanel;
class RTAPanel;
class OscilloscopePanel;
class SweepPanel;
class LevelMatchPanel;
class DevicePanel;
class ReferenceLevelPanel;
class SessionPanel;
class WaterfallPanel;
class THDPanel;
class ImpedancePanel;
class DistortionPanel;
class TargetPanel;
class XoverPanel;
class SPLPanel;
class DelayCalcPanel;
class EQRecommendPanel;
class ChannelTargetPanel;
class PinkNoisePanel;
class LRLevelPanel;
class ImagingPanel;
class DashPositionPanel;
class ChannelCenterPanel;
class SpectrogramPanel;
class ChannelsPanel;
class SoundMeterPanel;
class AcousticsPanel;
class ComparePanel;
class XoverAlignPanel;

/** The root of the main window (or, in screenshot mode, a window-less
    1440 × 900 component): the look-and-feel, the audio engine, the navigation
    bars, the 30 pages with their wiring, the help pane, the assistant drawer
    and the AUTO mode state. The only place where pages are created, shown,
    stopped and connected. */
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
    // them. Without the lists (the impulse responses and curves of the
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

    // AUTO mode.
    void startAutoMode (int step);
    void goToAutoStep (int index);
    /** The AUTO bar shows the current step as not judged yet. */
    void showAutoStepOnBar();
    /** Writes the AUTO progress at once. A failed write is said once (a
        warning box with the settings' message, where there is a screen)
        until a write succeeds again; the progress stays for this run. */
    void saveAutoProgress();
    juce::PropertiesFile& autoProgressFile();
    AutoFlow::Context makeAutoContext();

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Read access for the application and for tests.
    const juce::String& getCurrentId() const noexcept          { return currentId; }
    juce::Component* getCurrentPage() const noexcept           { return currentPage; }
    juce::Component* getPage (const juce::String& id) const    { return panelForId (id); }
    AudioEngine& getEngine() noexcept                          { return engine; }
    bool isAutoMode() const noexcept                           { return autoMode; }
    int getAutoStep() const noexcept                           { return autoStep; }
    /** The current step is being judged on its own thread. */
    bool isJudgingAutoStep() const noexcept { return autoJudging.isRunning(); }
    const std::vector<int>& getAutoStates() const noexcept     { return autoStates; }
    const std::map<juce::String, juce::String>& getNavMemory() const noexcept { return navMemory; }

    StageRail* getStageRail() const noexcept        { return stageRail.get(); }
    TopBar* getTopBar() const noexcept              { return topBar.get(); }
    FlowBar* getFlowBar() const noexcept            { return flowBar.get(); }
    StatusBar* getStatusBar() const noexcept        { return statusBar.get(); }
    AssistantDrawer* getAssistant() const noexcept  { return assistant.get(); }
    MenuInfoPanel* getMenuInfo() const noexcept     { return menuInfo.get(); }
    AutoStatusBar* getAutoBar() const noexcept      { return autoBar.get(); }

    LiveEQPanel* getLiveEq() const noexcept                 { return liveEqPage.get(); }
    RTAPanel* getRta() const noexcept                       { return rtaPage.get(); }
    SweepPanel* getSweep() const noexcept                   { return sweepPage.get(); }
    ReferenceLevelPanel* getReferenceLevel() const noexcept { return refLevelPage.get(); }
    SessionPanel* getSession() const noexcept               { return sessionPage.get(); }
    WaterfallPanel* getWaterfall() const noexcept           { return waterfallPage.get(); }
    DistortionPanel* getDistortion() const noexcept         { return distortionPage.get(); }
    TargetPanel* getTarget() const noexcept                 { return targetPage.get(); }
    XoverPanel* getXover() const noexcept                   { return xoverPage.get(); }
    SPLPanel* getSpl() const noexcept                       { return splPage.get(); }
    EQRecommendPanel* getEqRecommend() const noexcept       { return eqRecommendPage.get(); }
    ChannelTargetPanel* getChannelTarget() const noexcept   { return channelTargetPage.get(); }
    ChannelsPanel* getChannels() const noexcept             { return channelsPage.get(); }
    SoundMeterPanel* getSoundMeter() const noexcept         { return soundMeterPage.get(); }
    AcousticsPanel* getAcoustics() const noexcept           { return acousticsPage.get(); }
    ComparePanel* getCompare() const noexcept               { return comparePage.get(); }
    XoverAlignPanel* getXoverAlign() const noexcept         { return xoverAlignPage.get(); }
    ManualPanel* getManual() const noexcept                 { return manualPage.get(); }

    /** The channel prompt's answer: 1 opens "channels", anything else only
        re-synchronises the bars. */
    void onChannelsPromptResult (int result);

private:
    void buildUI();
    // The microphone calibration to the SPL, RTA and sound-meter pages.
    void passCalibration (float offsetDb, bool calibrated);
    // The enabled channels to the crossover, level-matching, time-alignment
    // and live-EQ pages.
    void passEnabledChannels (const std::set<juce::String>& ids);
    juce::Component* panelForId (const juce::String& id) const;
    void timerCallback() override;
    void advanceAutoStep();
    void showAutoGuide (bool withVerdict);
    void leaveAutoMode();
    /** The current step's verdict to `then`: at once, or for the per-unit
        step over a large session from its own thread, the AUTO bar saying
        "분석 중…" with its step buttons disabled until it comes in. */
    void judgeAutoStep (std::function<void (AutoFlow::Verdict)> then);
    /** What a step's verdict leads to (the bar, the progress, the guide or the next step). */
    void autoStepJudged (AutoFlow::Verdict verdict);
    // Returns what failed when the report could not be written; empty otherwise.
    juce::String loadDemonstrationData (juce::StringArray& pages, const juce::File& folder);

    VYRLookAndFeel lookAndFeel;
    AudioEngine engine;
    std::unique_ptr<StageRail> stageRail;
    std::unique_ptr<TopBar> topBar;
    std::unique_ptr<FlowBar> flowBar;
    std::unique_ptr<StatusBar> statusBar;
    std::unique_ptr<AssistantDrawer> assistant;
    std::map<juce::String, juce::String> navMemory;

    std::unique_ptr<LiveEQPanel> liveEqPage;
    std::unique_ptr<RTAPanel> rtaPage;
    std::unique_ptr<OscilloscopePanel> scopePage;
    std::unique_ptr<SweepPanel> sweepPage;
    std::unique_ptr<LevelMatchPanel> levelMatchPage;
    std::unique_ptr<DevicePanel> devicePage;
    std::unique_ptr<ReferenceLevelPanel> refLevelPage;
    std::unique_ptr<SessionPanel> sessionPage;
    // The distortion and room-acoustics results of the last loaded session:
    // saved again while their page holds no valid result of its own. The
    // distortion page's next valid result drops the loaded one for good,
    // even when that result is cleared again by a later sweep.
    Session::DistortionSummary loadedDistortion;
    AcousticsResult loadedAcoustics;
    std::unique_ptr<WaterfallPanel> waterfallPage;
    std::unique_ptr<THDPanel> thdPage;
    std::unique_ptr<ImpedancePanel> impedancePage;
    std::unique_ptr<DistortionPanel> distortionPage;
    std::unique_ptr<TargetPanel> targetPage;
    std::unique_ptr<XoverPanel> xoverPage;
    std::unique_ptr<SPLPanel> splPage;
    std::unique_ptr<DelayCalcPanel> delayCalcPage;
    std::unique_ptr<EQRecommendPanel> eqRecommendPage;
    std::unique_ptr<ChannelTargetPanel> channelTargetPage;
    std::unique_ptr<PinkNoisePanel> pinkNoisePage;
    std::unique_ptr<LRLevelPanel> lrLevelPage;
    std::unique_ptr<ImagingPanel> imagingPage;
    std::unique_ptr<DashPositionPanel> dashPositionPage;
    std::unique_ptr<ChannelCenterPanel> channelCenterPage;
    std::unique_ptr<SpectrogramPanel> spectrogramPage;
    std::unique_ptr<ChannelsPanel> channelsPage;
    std::unique_ptr<SoundMeterPanel> soundMeterPage;
    std::unique_ptr<AcousticsPanel> acousticsPage;
    std::unique_ptr<ComparePanel> comparePage;
    std::unique_ptr<XoverAlignPanel> xoverAlignPage;
    std::unique_ptr<ManualPanel> manualPage;

    juce::Component* currentPage = nullptr;
    juce::String currentId;
    std::unique_ptr<MenuInfoPanel> menuInfo;
    juce::TooltipWindow tooltips { nullptr, 600 };
    std::unique_ptr<AutoStatusBar> autoBar;
    AutoVerdictJob autoJudging;
    bool autoMode = false;
    // A run that went past its last step: AUTO mode is off, but the stage
    // progress still shows what the run judged, until AUTO mode starts again.
    bool autoFinished = false;
    int autoStep = 0;
    std::vector<int> autoStates;
    std::unique_ptr<juce::PropertiesFile> autoProgress;
    bool autoProgressUnsaved = false;   // the last write of the progress failed (and was said)
    void autoProgressWritten (bool saved);
    bool helpVisible = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};

/** The first button below root whose text is exactly text, depth first. */
juce::Component* findButtonByText (juce::Component& root, const juce::String& text);
