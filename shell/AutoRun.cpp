#include "shell/AutoRun.h"

#include "core/Platform.h"
#include "core/SettingsWriter.h"
#include "core/Utf8.h"
#include "guide/AutoGuideContent.h"
#include "guide/AutoJudge.h"
#include "guide/AutoStatusBar.h"
#include "guide/AutoStepList.h"
#include "pages/timing/SweepPanel.h"
#include "shell/AutoHandOvers.h"

#include <algorithm>

AutoRun::AutoRun (Window w, AutoHandOvers& h, SweepPanel& s) : window (std::move (w)), handOvers (h), sweep (s)
{
}

AutoRun::~AutoRun()
{
    masterReference.clear();
    autoJudging.abandon();
    autoProgress.reset();
    autoBar.reset();
}

void AutoRun::readProgress (Session::AutoProgress& progress) const
{
    const bool anyJudged = std::any_of (autoStates.begin(), autoStates.end(), [] (int s) { return s != 3; });
    if (! autoMode && ! anyJudged)
        return;

    progress.step = autoStep;
    const auto& steps = AutoFlow::steps();
    for (size_t i = 0; i < steps.size() && i < autoStates.size(); ++i)
        progress.states.push_back ({ utf8 (steps[i].id), autoStates[i] });
}

void AutoRun::putBackProgress (const Session::AutoProgress& progress)
{
    const int n = (int) AutoFlow::steps().size();
    autoStates.assign ((size_t) n, 3);
    for (auto& saved : progress.states)
    {
        const int index = AutoFlow::indexOf (saved.id);
        if (index >= 0)
            autoStates[(size_t) index] = juce::jlimit (0, 3, saved.state);
    }
    autoStep = std::min (progress.step, n - 1);
    saveProgress();

    // In AUTO mode the bar shows the step restored, so that its buttons act
    // on the step they name (as a resume shows it: not judged yet).
    if (autoMode)
        showStepOnBar();
    window.syncNavigation();
}

//==============================================================================
juce::PropertiesFile& AutoRun::progressFile()
{
    // Saved at once by saveProgress through SettingsWriter; nothing is
    // left to a timed save or to the file's destructor.
    if (autoProgress == nullptr)
        autoProgress = Platform::openSettings ("VYR Auto Progress");
    return *autoProgress;
}

void AutoRun::saveProgress()
{
    auto& file = progressFile();
    const auto& steps = AutoFlow::steps();

    juce::StringArray entries;
    for (size_t j = 0; j < steps.size() && j < autoStates.size(); ++j)
        entries.add (utf8 (steps[j].id) + "=" + juce::String (autoStates[j]));

    const int current = juce::jlimit (0, (int) steps.size() - 1, autoStep);
    file.setValue ("step", utf8 (steps[(size_t) current].id));
    file.setValue ("states", entries.joinIntoString (";"));
    progressWritten (SettingsWriter::saveIfNeeded (file));
}

void AutoRun::progressWritten (bool saved)
{
    if (! saved && ! autoProgressUnsaved && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                utf8 (SettingsWriter::notSavedText), {}, {}, &window.parent);
    autoProgressUnsaved = ! saved;
}

namespace
{
// A saved step state: leading blanks, an optional sign, then the digits up
// to the first other character (0 without digits), clamped to 0 … 3.
int savedAutoState (const juce::String& value)
{
    auto rest = value.trimStart();
    const bool negative = rest.startsWithChar ('-');
    if (negative || rest.startsWithChar ('+'))
        rest = rest.substring (1);

    int number = 0;
    for (auto c : rest)
    {
        if (c < '0' || c > '9')
            break;
        number = std::min (number * 10 + (int) (c - '0'), 1000);
    }
    return juce::jlimit (0, 3, negative ? -number : number);
}
} // namespace

void AutoRun::start (int step)
{
    const int n = (int) AutoFlow::steps().size();

    if (autoBar == nullptr)
    {
        autoBar = std::make_unique<AutoStatusBar>();
        autoBar->onPrev = [this] { goToStep (autoStep - 1); };
        autoBar->onNext = [this] { advance(); };
        autoBar->onGuide = [this] { showGuide (false); };
        autoBar->onStepList = [this]
        {
            AutoStepList::show (autoStep, autoStates,
                                [safe = juce::WeakReference<AutoRun> (this)] (int picked)
                                { if (safe != nullptr) safe->goToStep (picked); });
        };
        autoBar->onQuit = [this] { leave(); };
        window.parent.addChildComponent (*autoBar);
    }

    autoBar->setVisible (true);
    autoMode = true;
    autoFinished = false;

    if (step < 0)
    {
        auto& file = progressFile();
        const int saved = AutoFlow::indexOf (file.getValue ("step"));
        autoStates.assign ((size_t) n, 3);
        if (saved >= 0)
        {
            for (auto& piece : juce::StringArray::fromTokens (file.getValue ("states"), ";", {}))
            {
                if (piece.isEmpty())
                    continue;
                const int index = AutoFlow::indexOf (piece.upToFirstOccurrenceOf ("=", false, false));
                if (index < 0)
                    continue;
                const auto value = piece.fromFirstOccurrenceOf ("=", false, false);
                autoStates[(size_t) index] = savedAutoState (value);
            }
            autoStep = saved;
            step = saved;
        }
        else
        {
            autoStep = 0;
            step = 0;
        }
    }
    else
    {
        autoStates.assign ((size_t) n, 3);
    }

    window.layout();
    goToStep (step);
}

void AutoRun::showStepOnBar()
{
    // The current step, not judged yet.
    if (autoBar == nullptr)
        return;
    const auto& steps = AutoFlow::steps();
    const auto& step = steps[(size_t) autoStep];
    autoBar->setStep (autoStep, (int) steps.size(), utf8 (step.title), step.required);
    autoBar->setState (3);
}

void AutoRun::goToStep (int index)
{
    // A verdict being judged belongs to the step being left.
    autoJudging.abandon();
    if (autoBar != nullptr)
        autoBar->setJudging (false);
    const auto& steps = AutoFlow::steps();
    const int n = (int) steps.size();

    if (index >= n)
    {
        // Finished past the last step: what the run judged stays, in the
        // stage progress and in the saved progress, which a resume takes up
        // again at the last step.
        autoStep = n - 1;
        saveProgress();
        autoFinished = true;
        leave();

        // The message needs a screen; a headless run only finishes.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon,
                                                    AutoFlow::finishTitle (autoStates), AutoFlow::finishMessage (autoStates), {}, &window.parent);
        return;
    }

    const int c = juce::jlimit (0, n - 1, index);
    autoStep = c;
    const auto& step = steps[(size_t) c];

    showStepOnBar();

    // A step with a page re-synchronises the bars through the page switch;
    // one without a page must do it here, or the progress of a resumed run
    // stays hidden until the next page change.
    const auto pageId = utf8 (step.pageId);
    if (pageId.isNotEmpty())
        window.showPage (pageId);
    else
        window.syncNavigation();

    saveProgress();
    showGuide (step.check == AutoFlow::preStart);
}

// The guide of the current step. Its callbacks read the current step when
// they run. After a verdict that continues, both main buttons go on to the
// next step and the primary one says so.
void AutoRun::openGuide (const AutoFlow::Step& step, AutoFlow::Verdict verdict, bool continues)
{
    juce::WeakReference<AutoRun> safe (this);
    auto next = [safe]
    {
        if (safe != nullptr)
            safe->goToStep (safe->getStep() + 1);
    };
    std::function<void()> primary = next;
    if (! continues)
        primary = [safe, pageId = utf8 (step.pageId)]
        {
            if (safe != nullptr && pageId.isNotEmpty())
                safe->window.showPage (pageId);
        };
    auto back = [safe, backId = utf8 (step.backStep != nullptr ? step.backStep : "")]
    {
        const int i = AutoFlow::indexOf (backId);
        if (safe != nullptr && i >= 0)
            safe->goToStep (i);
    };

    AutoGuideContent::show (step, autoStep, (int) AutoFlow::steps().size(), std::move (verdict),
                            std::move (primary), next, back,
                            continues ? utf8 ("다음 단계로") : juce::String());
}

void AutoRun::judgeStep (std::function<void (AutoFlow::Verdict)> then)
{
    const auto& steps = AutoFlow::steps();
    if (autoStep < 0 || autoStep >= (int) steps.size() || autoJudging.isRunning())
        return;

    const auto& step = steps[(size_t) autoStep];
    auto context = handOvers.makeContext();
    if (! AutoVerdictJob::judgedApart (step, context))
    {
        then (AutoFlow::judge (step, context));
        return;
    }

    // The magnitudes are lent to the judgement, not copied here.
    auto magnitudes = sweep.lendMagnitudes (context.session.channels, false);
    const int judged = autoStep;
    const bool started = autoJudging.start (step, std::move (context), std::move (magnitudes),
                                            [this, judged, then] (std::optional<AutoFlow::Verdict> verdict)
    {
        if (autoBar != nullptr)
            autoBar->setJudging (false);
        if (! autoMode || autoStep != judged)
            return;
        if (verdict.has_value())
            then (std::move (*verdict));
        else
            judgeStep (then);   // the results changed meanwhile: judged again
    });
    if (! started)
    {
        // No thread to be had: judged here, as it always could be.
        then (AutoFlow::judge (step, handOvers.makeContext()));
        return;
    }
    if (autoBar != nullptr)
        autoBar->setJudging (true);
}

void AutoRun::advance()
{
    judgeStep ([this] (AutoFlow::Verdict verdict) { stepJudged (std::move (verdict)); });
}

void AutoRun::stepJudged (AutoFlow::Verdict verdict)
{
    const auto& steps = AutoFlow::steps();
    if (autoStep < 0 || autoStep >= (int) steps.size())
        return;
    const auto& step = steps[(size_t) autoStep];

    // A verdict that judges nothing (a step without a check, or nothing
    // measured for it yet) leaves the state the step had: a state loaded
    // with a session or judged before is not lost by moving on.
    if (autoBar != nullptr)
        autoBar->setState (verdict.state);
    if (autoStep < (int) autoStates.size() && verdict.state != AutoFlow::Verdict::notJudged)
        autoStates[(size_t) autoStep] = verdict.state;
    saveProgress();
    window.syncNavigation();

    if (verdict.state == AutoFlow::Verdict::needsAction && step.required)
        openGuide (step, std::move (verdict), false);
    else if (verdict.state == AutoFlow::Verdict::notJudged)
        goToStep (autoStep + 1);
    else
        openGuide (step, std::move (verdict), true);
}

void AutoRun::showGuide (bool withVerdict)
{
    const auto& steps = AutoFlow::steps();
    if (autoStep < 0 || autoStep >= (int) steps.size())
        return;

    const auto& step = steps[(size_t) autoStep];
    if (withVerdict)
    {
        judgeStep ([this] (AutoFlow::Verdict verdict)
        {
            openGuide (AutoFlow::steps()[(size_t) autoStep], std::move (verdict), false);
        });
        return;
    }
    openGuide (step, {}, false);
}

void AutoRun::leave()
{
    // A verdict being judged is for a step no longer shown.
    autoJudging.abandon();
    if (autoBar != nullptr)
        autoBar->setJudging (false);
    autoMode = false;
    if (autoBar != nullptr)
        autoBar->setVisible (false);
    window.layout();
    window.syncNavigation();
}

