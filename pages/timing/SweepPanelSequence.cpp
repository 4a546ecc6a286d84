#include "pages/timing/SweepPanel.h"

#include "core/AudioEngine.h"
#include "core/Utf8.h"
#include "pages/timing/DspValuesCard.h"
#include "pages/timing/IRLanes.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>

// The all-channel sequence: every enabled channel in turn, stopping before a
// channel with no output of its own so that it can be soloed in the car's
// signal processor.

void SweepPanel::advanceSequence()
{
    if (! sequenceRunning)
        return;
    sequenceRetrying = false;
    ++sequenceIndex;
    juce::Component::SafePointer<SweepPanel> safe (this);
    juce::Timer::callAfterDelay (450, [safe]
    {
        if (safe != nullptr && safe->sequenceRunning && ! safe->running.load())
            safe->sequenceStep (false);
    });
}

void SweepPanel::skipInSequence (const juce::String& channelId, const juce::String& problem)
{
    // A repeat of an average cut short starts again when it is measured next.
    averagingId.clear();
    accumulator.clear();
    repeatsDone = 0;
    sequenceRetrying = false;
    skippedIds.emplace_back (channelId, problem);
    setStatus (displayName (channelId) + utf8 (" 건너뜀: ") + problem);
    advanceSequence();
}

void SweepPanel::startSequence()
{
    if (running.load() || sequenceRunning)
        return;

    // Without a device the sequence does not start (and wait for a click
    // before its first channel) only to fail at the first sweep.
    if (! notice.micReady())
        return;

    if (analysisPending.load())
    {
        // A finished recording waits for its analysis, which would count as
        // the sequence's first step: the sequence starts right after it
        // (recordingEnded).
        sequenceQueued = true;
        return;
    }
    sequenceQueued = false;

    // Nor may a single sweep's waiting repeat run into the sequence.
    averagingId.clear();
    accumulator.clear();
    repeatsDone = 0;

    sequenceQueue.clear();
    for (auto& c : channelList)
        if (enabledIds.count (c.id) > 0)
            sequenceQueue.push_back (c.id);

    if (sequenceQueue.empty())
    {
        setStatus (utf8 ("켜진 채널이 없습니다. 채널 구성에서 측정할 채널을 켜세요."));
        return;
    }

    sequenceRunning = true;
    sequenceWaiting = false;
    sequenceRetrying = false;
    droppedIds.clear();
    measuredIds.clear();
    eventIds.clear();
    skippedIds.clear();
    sequenceIndex = 0;
    dspCard->setShown (false);
    irLanes->setMode (false);
    stopButton.setVisible (true);
    resized();
    sequenceStep (false);
}

void SweepPanel::sequenceStep (bool continuing)
{
    if (! sequenceRunning)
        return;

    if (sequenceIndex >= (int) sequenceQueue.size())
    {
        finishSequence();
        return;
    }

    const auto id = sequenceQueue[(size_t) sequenceIndex];
    const auto name = displayName (id);

    // A channel whose output cannot play is passed at once, without a pause
    // for a channel that could not sound anyway. (Without a device there is
    // no such problem: the sweep's start names the device.)
    if (const auto problem = engine.outputProblem (outputFor (id)); problem.isNotEmpty())
    {
        skipInSequence (id, problem);
        return;
    }

    if (continuing || outputAssignments.count (id) > 0 || sequenceQueue.size() < 2)
    {
        sequenceButton.setButtonText (utf8 ("측정 중지"));
        styleStopButton (sequenceButton);
        setStatus (utf8 ("연속 측정 ") + juce::String (sequenceIndex + 1) + " / " + juce::String ((int) sequenceQueue.size())
                   + " : " + name);
        outputIndex.exchange (outputFor (id));
        startMeasurement (id);
        return;
    }

    sequenceWaiting = true;
    sequenceButton.setButtonText (utf8 ("계속 — ") + name);
    stylePrimaryButton (sequenceButton);
    setStatus (utf8 ("DSP에서 ") + name + utf8 ("만 소리 나게 한 뒤 '계속'을 누르세요. 카드를 오른쪽 클릭해 출력 번호를 지정하면 다음부터 멈추지 않습니다."));
}

void SweepPanel::finishSequence()
{
    sequenceRunning = false;
    sequenceWaiting = false;
    sequenceButton.setButtonText (utf8 ("전 채널 연속 측정"));
    stylePrimaryButton (sequenceButton);
    stopButton.setVisible (false);
    refreshViews();

    if (! results.empty())
    {
        dspCard->setShown (true);
        dspCard->setVisible (view == 1);
        irLanes->setMode (true);
    }
    juce::StringArray silent, dropped, struck;
    for (auto& id : sequenceQueue)
    {
        if (measuredIds.count (id) > 0)
            continue;
        if (noSignalIds.count (id) > 0)
            silent.add (displayName (id));
        if (droppedIds.count (id) > 0)
            dropped.add (displayName (id));
        if (eventIds.count (id) > 0)
            struck.add (displayName (id));
    }
    // Channels passed for their output, by reason, in the order they were
    // passed: " 건너뜀: FL Midwoofer, FR Midwoofer (출력 3이 꺼져 있습니다 — …)".
    juce::String skipped;
    std::vector<std::pair<juce::String, juce::StringArray>> byReason;
    for (auto& [id, problem] : skippedIds)
    {
        if (measuredIds.count (id) > 0)
            continue;
        auto it = std::find_if (byReason.begin(), byReason.end(), [&p = problem] (const auto& r) { return r.first == p; });
        if (it == byReason.end())
            it = byReason.insert (byReason.end(), { problem, {} });
        it->second.addIfNotAlreadyThere (displayName (id));
    }
    for (auto& [problem, names] : byReason)
        skipped << utf8 (" 건너뜀: ") << names.joinIntoString (", ") << " (" << problem << ")";

    // Done only when some channel gave a result; otherwise the sentence says
    // that none did, and why.
    setStatus ((measuredIds.empty() ? utf8 ("연속 측정 실패 — 측정된 채널이 없습니다.")
                                    : utf8 ("전 채널 측정 완료 — 오른쪽 아래 DSP 입력값을 확인하세요."))
               + (silent.isEmpty() ? juce::String() : utf8 (" 신호 없음: ") + silent.joinIntoString (", "))
               + (dropped.isEmpty() ? juce::String() : utf8 (" 오디오 끊김(다시 측정하세요): ") + dropped.joinIntoString (", "))
               + (struck.isEmpty() ? juce::String() : utf8 (" 충격음(다시 측정하세요): ") + struck.joinIntoString (", "))
               + skipped);
}

void SweepPanel::stopSequence()
{
    sequenceQueued = false;
    sequenceRetrying = false;
    const bool wasRunning = sequenceRunning;
    sequenceRunning = false;
    sequenceWaiting = false;
    sequenceButton.setButtonText (utf8 ("전 채널 연속 측정"));
    stylePrimaryButton (sequenceButton);
    stopButton.setVisible (false);

    if (wasRunning)
    {
        resized();
        setStatus (utf8 ("연속 측정을 멈췄습니다."));
    }
}

void SweepPanel::sequenceButtonClicked()
{
    if (sequenceWaiting)
    {
        sequenceWaiting = false;
        sequenceStep (true);
    }
    else if (! running.load() && ! sequenceRunning)
        startSequence();
    else
        stopButtonClicked();
}

void SweepPanel::stopButtonClicked()
{
    stopSequence();
    stopMeasurement();
    refreshViews();
}
