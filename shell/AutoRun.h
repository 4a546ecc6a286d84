#pragma once

#include "core/SessionData.h"
#include "guide/AutoFlow.h"
#include "guide/AutoVerdictJob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class AutoHandOvers;
class AutoStatusBar;
class SweepPanel;

/** The guided run (AUTO mode): its steps, their states and the step shown,
    the AUTO bar, the step guide and the saved progress. It asks the main
    window for a page, a new layout and the navigation bars brought up to
    date; its verdicts read the context AutoHandOvers makes. */
class AutoRun
{
public:
    /** What the run asks of the main window. */
    struct Window
    {
        juce::Component& parent;   // holds the AUTO bar; message boxes belong to it
        std::function<void (const juce::String&)> showPage;
        std::function<void()> syncNavigation;
        std::function<void()> layout;
    };

    AutoRun (Window window, AutoHandOvers& handOvers, SweepPanel& sweep);
    ~AutoRun();

    /** Enters AUTO mode at step (the saved progress's step when negative). */
    void start (int step);
    void goToStep (int index);
    /** The AUTO bar shows the current step as not judged yet. */
    void showStepOnBar();
    /** Writes the progress at once. A failed write is said once (a warning
        box with the settings' message, where there is a screen) until a
        write succeeds again; the progress stays for this run. */
    void saveProgress();
    juce::PropertiesFile& progressFile();

    /** What a session keeps of the run: read (nothing when no run was made
        or judged), and put back from a loaded record. */
    void readProgress (Session::AutoProgress& progress) const;
    void putBackProgress (const Session::AutoProgress& progress);

    bool isOn() const noexcept { return autoMode; }
    /** A run that went past its last step: AUTO mode is off, but the stage
        progress still shows what the run judged, until AUTO mode starts
        again. */
    bool isFinished() const noexcept { return autoFinished; }
    int getStep() const noexcept { return autoStep; }
    const std::vector<int>& getStates() const noexcept { return autoStates; }
    /** The current step is being judged on its own thread. */
    bool isJudging() const noexcept { return autoJudging.isRunning(); }
    AutoStatusBar* getBar() const noexcept { return autoBar.get(); }

private:
    void advance();
    void showGuide (bool withVerdict);
    void leave();
    /** The current step's verdict to `then`: at once, or for the per-unit
        step over a large session from its own thread, the AUTO bar saying
        "분석 중…" with its step buttons disabled until it comes in. */
    void judgeStep (std::function<void (AutoFlow::Verdict)> then);
    /** What a step's verdict leads to (the bar, the progress, the guide or the next step). */
    void stepJudged (AutoFlow::Verdict verdict);
    /** The guide of the current step. Its callbacks read the current step
        when they run. After a verdict that continues, both main buttons go
        on to the next step and the primary one says so. */
    void openGuide (const AutoFlow::Step& step, AutoFlow::Verdict verdict, bool continues);
    void progressWritten (bool saved);

    Window window;
    AutoHandOvers& handOvers;
    SweepPanel& sweep;

    std::unique_ptr<AutoStatusBar> autoBar;
    AutoVerdictJob autoJudging;
    bool autoMode = false;
    bool autoFinished = false;
    int autoStep = 0;
    std::vector<int> autoStates;
    std::unique_ptr<juce::PropertiesFile> autoProgress;
    bool autoProgressUnsaved = false;   // the last write of the progress failed (and was said)

    JUCE_DECLARE_WEAK_REFERENCEABLE (AutoRun)
    JUCE_DECLARE_NON_COPYABLE (AutoRun)
};
