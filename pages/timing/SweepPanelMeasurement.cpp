#include "pages/timing/SweepPanel.h"

#include "core/AudioEngine.h"
#include "core/BlockPieces.h"
#include "core/DropoutCheck.h"
#include "core/ImpulseChecks.h"
#include "core/MicCalibration.h"
#include "core/SweepAnalysis.h"
#include "core/Utf8.h"
#include "pages/timing/CarPlanView.h"
#include "pages/timing/ChannelCards.h"
#include "pages/timing/IRLanes.h"
#include "widgets/DeviceNotice.h"
#include "widgets/NumberText.h"
#include "widgets/OutputChoice.h"

#include <algorithm>
#include <cmath>

// The measurement road: one sweep played and recorded, its analysis, the
// averaging of repeats, the loopback calibration and the progress shown
// while it runs.

namespace
{
int lengthMsFor (int itemId)
{
    switch (itemId)
    {
        case 1: return 500;
        case 3: return 2000;
        case 4: return 4000;
        default: return 1000;
    }
}

int repeatsFor (int itemId)
{
    return itemId == 3 ? 4 : std::max (itemId, 1);
}

/** The advice after a result: the output too low, and the band of most
    noise where its SNR is under 15 dB. */
juce::String levelAndNoiseAdvice (const SweepAnalysis& a)
{
    juce::String advice;
    if (a.tooLow)
        advice << utf8 (" · 출력이 작습니다: 약 +") << NumberText::fixed (a.raiseDb, 1) << utf8 (" dB 올리세요");

    int worst = -1;
    for (int b = 0; b < (int) a.bandSnr.size(); ++b)
        if (a.bandSnr[(size_t) b] < 15.0f && (worst < 0 || a.bandSnr[(size_t) b] < a.bandSnr[(size_t) worst]))
            worst = b;
    if (worst >= 0)
        advice << " · " << juce::String ((int) snrBandCentres()[(size_t) worst]) << utf8 (" Hz 대역 소음 큼 (SNR ")
               << NumberText::fixed (a.bandSnr[(size_t) worst], 1) << utf8 (" dB) — 평균 횟수를 늘리거나 공조·엔진을 끄세요");
    return advice;
}

// A repeat of an average with an event on its sound is measured again at
// most this often before the capture is refused.
constexpr int maxEventRepeats = 2;

// What every sweep of the page runs from and to.
constexpr double sweepStartHz = 20.0, sweepEndHz = 20000.0;

} // namespace

//==============================================================================
// Measurement

void SweepPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // Called when a sweep registers its callback and again whenever the
    // device restarts under it (a JACK server's new buffer size, say): the
    // latencies and the block size are read each time.
    ++deviceStarts;
    if (device == nullptr)
        return;
    // A device that reports no usable rate keeps the last one: every time
    // and frequency of the analysis divides by it.
    if (const double rate = device->getCurrentSampleRate(); std::isfinite (rate) && rate > 0.0)
        sampleRate = rate;
    outputLatency = device->getOutputLatencyInSamples();
    inputLatency = device->getInputLatencyInSamples();
    bufferSize = device->getCurrentBufferSizeSamples();
}

void SweepPanel::startMeasurement (const juce::String& channelId)
{
    // A finished recording waiting for its analysis must not be overwritten.
    if (running.load() || analysisPending.load())
        return;

    // No device (or one that vanished, which is named, not blamed on the
    // output choice): nothing starts. A device that vanished and is back is
    // opened again first.
    if (! notice.micReady())
    {
        if (sequenceRunning)
        {
            const auto said = notice.getText();
            stopSequence();   // its sentence gives way to the device's
            notice.show (said);
        }
        return;
    }

    // An output the open device does not have, or has switched off, would
    // record plain noise. The sequence passes the channel and goes on.
    if (const auto problem = engine.outputProblem (outputIndex.load()); problem.isNotEmpty())
    {
        if (sequenceRunning && channelId != loopbackChannelId)
            skipInSequence (channelId, problem);
        else
            setStatus (problem);
        return;
    }

    currentChannelId = channelId;
    if (channelId != averagingId)
    {
        accumulator.clear();
        repeatsDone = 0;
        eventRepeats = 0;
        clippedAny = false;
        averagingId = channelId;
    }

    const int lengthMs = lengthMsFor (lengthChoice.getSelectedId());
    auto sweep = makeExpSweep (sampleRate, lengthMs, sweepStartHz, sweepEndHz);
    sweepSamples = std::move (sweep.sweep);
    inverseFilter = std::move (sweep.inverseFilter);

    const auto timing = sweepTiming (sampleRate, lengthMs);
    prerollSamples = timing.prerollSamples;
    recordLength = timing.recordLength;
    recording.assign ((size_t) std::max (recordLength, 0), 0.0f);

    writePos.store (0);
    peak.store (0.0f);
    playPos = 0;
    playing.store (true);
    running.store (true);

    inputWatchdog.arm ((double) recordLength / sampleRate);
    dropoutCheck.begin (engine.deviceManager.getCurrentAudioDevice());
    engine.deviceManager.addAudioCallback (this);
    sweepDeviceStarts = deviceStarts;

    if (channelId != loopbackChannelId)
    {
        carPlan->setMeasuring (channelId);
        channelCards->setMeasuring (channelId);
        irLanes->setProgress (channelId, 0.0f, {});
    }

    progressTicker.restart();

    if (! sequenceRunning)
        setStatus (channelId == loopbackChannelId ? utf8 ("루프백 보정 측정 중...") : utf8 ("측정 중: ") + displayName (channelId));
}

void SweepPanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                   int numOutputs, int numSamples,
                                                   const juce::AudioIODeviceCallbackContext&)
{
    BlockPieces::clearOutputs (outputs, numOutputs, numSamples);

    if (! running.load())
        return;

    if (playing.load())
    {
        const int o = outputIndex.load();
        const int end = prerollSamples + (int) sweepSamples.size();
        for (int i = 0; i < numSamples; ++i)
        {
            if (playPos >= end)
                break;
            if (playPos >= prerollSamples)
            {
                const float v = sweepSamples[(size_t) (playPos - prerollSamples)] * 0.7f;
                if (o < 0)
                {
                    for (int c = 0; c < numOutputs; ++c)
                        if (outputs[c] != nullptr)
                            outputs[c][i] = v;
                }
                else if (auto* out = engine.outputBuffer (outputs, numOutputs, o))
                    out[i] = v;
            }
            ++playPos;
        }
        if (playPos >= end)
            playing.store (false);
    }

    const float* const mic = engine.micInput (inputs, numInputs);
    if (mic == nullptr)
        return;
    inputWatchdog.blockArrived();

    const int pos = writePos.load();
    const int n = std::min (recordLength - pos, numSamples);
    if (n > 0)
    {
        std::copy (mic, mic + n, recording.begin() + pos);
        const auto range = juce::FloatVectorOperations::findMinAndMax (mic, n);
        const float blockPeak = std::max (range.getEnd(), -range.getStart());
        if (blockPeak > peak.load())
            peak.store (blockPeak);
        writePos.store (pos + n);
    }

    if (writePos.load() < recordLength || playing.load())
        return;

    // The recording is complete: hand it to the message thread with the id it
    // belongs to. Until it is analysed, no new sweep may start.
    dropoutCheck.end (sampleRate, numSamples);
    analysisPending.store (true);
    running.store (false);
    engine.deviceManager.removeAudioCallback (this);

    juce::Component::SafePointer<SweepPanel> safe (this);
    juce::MessageManager::callAsync ([safe, id = currentChannelId]
    {
        if (safe != nullptr)
            safe->recordingEnded (id);
    });
}

void SweepPanel::recordingEnded (const juce::String& channelId)
{
    // Stopped (or left) since the recording ended: nothing to analyse.
    if (! analysisPending.load() || dropoutCheck.isWaiting())
        return;

    // The device's notice of a block lost near the end may still be on its
    // way: the recording is judged once it would have come.
    dropoutCheck.whenSettled ([this, channelId]
    {
        processResult (channelId);
        if (sequenceQueued)
        {
            sequenceQueued = false;
            startSequence();
        }
    });
}

void SweepPanel::clearMeasuringMarks()
{
    // The sweep is over: its progress line no longer says anything true.
    progressLabel.setText ({}, juce::dontSendNotification);
    carPlan->setMeasuring ({});
    channelCards->setMeasuring ({});
    irLanes->setProgress ({}, 0.0f, {});
}

float SweepPanel::sweepProgress() const
{
    if (sweepSamples.empty())
        return 0.0f;
    const float p = (float) (writePos.load() - prerollSamples) / (float) sweepSamples.size();
    return juce::jlimit (0.0f, 1.0f, p);
}

// processResult's steps, in the order it takes them.

std::vector<float> SweepPanel::takeRecording() const
{
    const auto available = (size_t) std::min (std::max (writePos.load(), 0), (int) recording.size());
    return std::vector<float> (recording.begin(), recording.begin() + (std::ptrdiff_t) available);
}

void SweepPanel::recordingIncomplete()
{
    if (sequenceRunning)
    {
        stopSequence();
        setStatus (utf8 ("녹음이 끝까지 되지 않아 연속 측정을 멈췄습니다. 장치 연결을 확인하세요."));
    }
    else
    {
        setStatus (utf8 ("녹음이 끝까지 되지 않았습니다. 장치 연결을 확인하세요."));
    }
}

bool SweepPanel::recordingUsable (const juce::String& channelId, const std::vector<float>& local)
{
    if (local.size() < sweepSamples.size() + (size_t) prerollSamples)
    {
        recordingIncomplete();
        return false;
    }

    // The device restarted while this sweep ran (and the recording ended
    // before the page heard of it): what it recorded and the latencies read
    // for it no longer belong together.
    if (deviceStarts != sweepDeviceStarts)
    {
        stopActivity();
        // The sweep's own sentence goes: once the notice goes, the page
        // reads as stopped, not as measuring.
        setStatus (utf8 ("중지됨"));
        notice.show (AudioEngine::restartedText());
        return false;
    }

    if (dropoutCheck.droppedSince (engine.deviceManager.getCurrentAudioDevice()))
    {
        droppedOut (channelId);
        return false;
    }
    return true;
}

ExpSweep SweepPanel::sweepAsPlayed() const
{
    // The sweep as played, whole: the analysis reads its frequencies along
    // the recording (where an event lies ahead of it).
    ExpSweep sweep;
    sweep.sweep = sweepSamples;
    sweep.inverseFilter = inverseFilter;
    sweep.sampleRate = sampleRate;
    sweep.lengthSec = (double) sweepSamples.size() / sampleRate;
    sweep.startHz = sweepStartHz;
    sweep.endHz = sweepEndHz;
    return sweep;
}

void SweepPanel::measureAgainLater (const juce::String& channelId)
{
    juce::Component::SafePointer<SweepPanel> safe (this);
    juce::Timer::callAfterDelay (350, [safe, id = channelId]
    {
        if (safe != nullptr && safe->averagingId == id)
            safe->startMeasurement (id);
    });
}

bool SweepPanel::averageRepeat (const juce::String& channelId, std::vector<float>& local, const ExpSweep& sweep,
                                int repeats, bool& clipped)
{
    if (accumulator.size() != local.size())
    {
        accumulator.assign (local.size(), 0.0f);
        repeatsDone = 0;
        clippedAny = false;
    }
    // A repeat with an event on the loudspeaker's sound is measured
    // again rather than averaged in (twice at most; then the capture is
    // refused as a single one would be).
    if (analyseSweep (local, sweep, prerollSamples, peak.load(), false, nullptr).eventOnSound)
    {
        if (++eventRepeats > maxEventRepeats)
        {
            eventOnSound (channelId);
            return false;
        }
        setStatus (utf8 ("측정 중 충격음이 들어왔습니다 — 평균 측정 ") + juce::String (repeatsDone + 1) + " / "
                   + juce::String (repeats) + utf8 (" 다시 측정 중"));
        measureAgainLater (channelId);
        return false;
    }
    eventRepeats = 0;
    juce::FloatVectorOperations::add (accumulator.data(), local.data(), (int) local.size());
    clippedAny = clippedAny || clipped;
    ++repeatsDone;

    if (repeatsDone < repeats)
    {
        setStatus (utf8 ("평균 측정 ") + juce::String (repeatsDone + 1) + " / " + juce::String (repeats));
        measureAgainLater (channelId);
        return false;
    }

    juce::FloatVectorOperations::multiply (accumulator.data(), 1.0f / (float) repeats, (int) accumulator.size());
    std::swap (local, accumulator);
    clipped = clippedAny;
    accumulator.clear();
    repeatsDone = 0;
    eventRepeats = 0;
    averagingId.clear();
    return true;
}

bool SweepPanel::analysisUsable (const juce::String& channelId, const SweepAnalysis& a)
{
    if (a.eventOnSound)
    {
        eventOnSound (channelId);
        return false;
    }

    if (a.noArrival)
    {
        noSignalFrom (channelId);
        return false;
    }

    if (! a.valid)
    {
        recordingIncomplete();
        return false;
    }
    return true;
}

void SweepPanel::calibrateLoopback (const SweepAnalysis& a, bool clipped, const juce::String& deviceName)
{
    // An overloaded loop gives no latency to trust: the calibration is not
    // made, and one made before stays as it was.
    if (clipped)
    {
        const auto redo = utf8 ("입력 과부하 — 입력 게인을 낮추고 다시 보정하세요");
        loopbackLabel.setText (utf8 ("루프백 보정 안 됨 · ") + redo
                                   + (loopbackCalibrated ? utf8 (" (이전 보정 ") + juce::String (loopbackLatencyMs, 3) + utf8 (" ms 유지)")
                                                         : juce::String()),
                               juce::dontSendNotification);
        setStatus (utf8 ("루프백 보정 실패: ") + redo);
        return;
    }

    loopbackLatencyMs = (float) a.rawArrivalMs;
    loopbackCalibrated = true;
    loopbackSampleRate = sampleRate;
    loopbackBufferSize = bufferSize;
    loopbackDeviceName = deviceName;

    loopbackCalibratedText = utf8 ("루프백 보정됨 · ") + juce::String (loopbackLatencyMs, 3) + " ms";
    loopbackLabel.setText (loopbackCalibratedText, juce::dontSendNotification);
    setStatus (utf8 ("루프백 보정 완료: ") + juce::String (loopbackLatencyMs, 3) + " ms");
    recorrectResults (deviceName);
}

SweepResult SweepPanel::latencyCorrectedResult (const SweepAnalysis& a, bool clipped, const juce::String& deviceName)
{
    SweepResult r;
    r.sampleRate = sampleRate;
    r.ir = a.ir;
    r.polarityPositive = a.polarityPositive;
    r.sharpness = a.sharpness;

    const bool loopbackApplies = loopbackCalibrated && std::abs (loopbackSampleRate - sampleRate) < 0.5
                                 && deviceName == loopbackDeviceName && bufferSize == loopbackBufferSize;
    const double latencyMs = loopbackApplies ? (double) loopbackLatencyMs
                                             : (inputLatency + outputLatency) * 1000.0 / sampleRate;

    // The calibration is kept for the device, rate and block size it was made
    // at; under others the label says which latency this result was corrected
    // with.
    if (loopbackCalibrated)
        loopbackLabel.setText (loopbackApplies ? loopbackCalibratedText
                                               : utf8 ("루프백 보정은 다른 장치 설정(장치·샘플레이트·버퍼 크기)의 값 · 드라이버가 알려준 지연으로 보정 중"),
                               juce::dontSendNotification);

    r.delayMs = (float) (a.rawArrivalMs - latencyMs);
    r.loopbackApplied = loopbackApplies;
    r.correction = { true, (float) latencyMs, loopbackApplies };
    r.measuredHere = true;
    r.deviceName = deviceName;
    r.bufferSize = bufferSize;
    r.snrDb = a.snrDb;
    r.clipped = clipped;
    r.peakMs = a.peakMs;
    r.magDb = a.magDb;
    // Of the averaged recording when repeats were averaged, like the curve.
    if (std::isfinite (a.levelDb))
        r.levelDb = a.levelDb;
    r.phaseDeg = a.phaseDeg;
    return r;
}

const SweepResult& SweepPanel::storeResult (const juce::String& channelId, SweepResult r, const juce::String& deviceName)
{
    // This result's display curves are made: a restored curve of the channel
    // still to draw is left (the one in flight before its values go).
    const bool replacesCurveInFlight = curveInFlight.busy && curveInFlight.id == channelId;
    if (replacesCurveInFlight)
        leaveCurveInFlight();
    pendingCurves.erase (std::remove_if (pendingCurves.begin(), pendingCurves.end(),
                                         [&channelId] (const auto& pending) { return pending.first == channelId; }),
                         pendingCurves.end());

    // Moved in, not copied (over lists that may be lent).
    resultsChanging();
    const auto& stored = results[channelId] = std::move (r);
    ++measuredCount;
    if (replacesCurveInFlight)
        drawPendingCurves (false);   // the other channels' go on
    noSignalIds.erase (channelId);
    if (sequenceRunning)
        measuredIds.insert (channelId);
    newestId = channelId;

    if (! stored.clipped && baseline.count (channelId) == 0)
        baseline[channelId] = { toMeasurement (channelId, stored), true, deviceName, bufferSize };
    return stored;
}

void SweepPanel::showNewResult (const juce::String& channelId)
{
    selectedChannelId = channelId;
    setTracesOf (channelId);
    computeRelativeDelays();
    refreshViews();
    showLoopbackOfResults();
}

void SweepPanel::reportResult (const juce::String& channelId, const SweepResult& stored, const SweepAnalysis& a,
                               bool clipped)
{
    const auto name = displayName (channelId);
    const auto advice = levelAndNoiseAdvice (a);

    // An arrival before the sound could have arrived says that the latency
    // subtracted was too large: no result to align with until a loopback
    // calibration.
    if (clipped)
        setStatus (name + ": " + utf8 ("입력 과부하 — 마이크 게인이나 출력 볼륨을 낮추세요"));
    else if (needsLoopbackCalibration (stored.delayMs))
        setStatus (name + ": " + utf8 ("루프백 보정이 필요합니다") + advice);
    else
        setStatus (name + utf8 (" 완료 (") + delayMsText (stored.delayMs) + " ms)" + advice);

    if (onMeasured)
        onMeasured (stored.ir, stored.sampleRate, stored.displayMagDb, stored.displayPhaseDeg);
}

void SweepPanel::processResult (const juce::String& channelId)
{
    analysisPending.store (false);

    auto local = takeRecording();

    clearMeasuringMarks();

    if (! recordingUsable (channelId, local))
        return;

    bool clipped = isOverloaded (peak.load());
    const int repeats = repeatsFor (averageChoice.getSelectedId());

    const auto sweep = sweepAsPlayed();

    if (repeats > 1 && channelId != loopbackChannelId && ! averageRepeat (channelId, local, sweep, repeats, clipped))
        return;

    const float peakLevel = peak.load();
    const bool isLoopback = channelId == loopbackChannelId;

    const auto a = analyseSweep (local, sweep, prerollSamples, peakLevel, ! isLoopback, &MicCalibration::instance());

    if (! analysisUsable (channelId, a))
        return;

    auto* device = engine.deviceManager.getCurrentAudioDevice();
    const juce::String deviceName = device != nullptr ? device->getName() : juce::String();

    if (isLoopback)
    {
        calibrateLoopback (a, clipped, deviceName);
        return;
    }

    auto r = latencyCorrectedResult (a, clipped, deviceName);
    makeDisplayCurves (r);

    const auto& stored = storeResult (channelId, std::move (r), deviceName);

    showNewResult (channelId);
    reportResult (channelId, stored, a, clipped);

    advanceSequence();
}

void SweepPanel::recorrectResults (const juce::String& deviceName)
{
    // Results measured here on the calibrated device at its rate take the new
    // latency: their raw arrival is the delay plus the latency they had.
    // Others keep theirs and, unless it is the newest result's, count as
    // measured in another way (see currentDelays). The baseline's
    // measurements are re-corrected by the same rule, so that before and
    // after still compare like with like.
    const DelayCorrection now { true, loopbackLatencyMs, true };
    // A result made under another block size had another latency.
    auto takesNew = [&] (bool measuredHere, const juce::String& device, double rate, int blockSize, const DelayCorrection& c)
    {
        return measuredHere && device == deviceName && std::abs (rate - loopbackSampleRate) < 0.5
            && blockSize == loopbackBufferSize && c.known;
    };

    bool recorrected = false;
    for (auto& [id, r] : results)
    {
        if (! takesNew (r.measuredHere, r.deviceName, r.sampleRate, r.bufferSize, r.correction))
            continue;
        r.delayMs += r.correction.latencyMs - loopbackLatencyMs;
        r.correction = now;
        r.loopbackApplied = true;
        recorrected = true;
    }

    for (auto& [id, entry] : baseline)
    {
        auto& m = entry.measurement;
        if (! takesNew (entry.measuredHere, entry.deviceName, m.sampleRate, entry.bufferSize, m.correction))
            continue;
        m.delayMs += m.correction.latencyMs - loopbackLatencyMs;
        m.correction = now;
        recorrected = true;
    }
    if (recorrected)
        ++stateMark;   // no list changed: the loans stand

    setImpulseTraces();
    computeRelativeDelays();
    refreshViews();
}

std::map<juce::String, DelayToAdd> SweepPanel::currentDelays() const
{
    std::vector<DelayInput> inputs;
    inputs.reserve (results.size());
    for (auto& [id, r] : results)
        inputs.push_back ({ r.delayMs, r.correction, id == newestId, isSwitchedOn (id), r.clipped });

    const auto toAdd = delaysToAdd (inputs);
    std::map<juce::String, DelayToAdd> byId;
    size_t i = 0;
    for (auto& [id, r] : results)
        byId[id] = toAdd[i++];
    return byId;
}

void SweepPanel::noSignalFrom (const juce::String& channelId)
{
    // Nothing came back: the earlier result, the baseline and a loopback
    // calibration stay as they were.
    const auto output = OutputChoice::outputName (outputIndex.load());

    if (channelId == loopbackChannelId)
    {
        setStatus (utf8 ("루프백 보정 실패: ") + output + utf8 ("에서 입력으로 돌아온 신호가 없습니다 — 출력과 입력을 직접 연결했는지 확인하세요."));
        return;
    }

    noSignalIds.insert (channelId);
    setStatus (displayName (channelId) + ": " + output + utf8 ("에서 돌아온 신호가 없습니다 — 라우팅, 앰프, 출력 레벨을 확인하세요."));
    refreshViews();
    advanceSequence();
}

void SweepPanel::droppedOut (const juce::String& channelId)
{
    refuseCapture (channelId, DropoutCheck::droppedText(), droppedIds);
}

void SweepPanel::eventOnSound (const juce::String& channelId)
{
    // One recording cannot tell the loudspeaker's sound under the event from
    // the event's: no delay is read from it.
    refuseCapture (channelId, DeviceNotice::eventText(), eventIds);
}

void SweepPanel::refuseCapture (const juce::String& channelId, const juce::String& text, std::set<juce::String>& marked)
{
    // Nothing of the recording is kept, not even as one of the repeats of an
    // average, which starts again. The earlier result, the baseline and a
    // loopback calibration stay as they were.
    averagingId.clear();
    accumulator.clear();
    repeatsDone = 0;
    eventRepeats = 0;
    clippedAny = false;

    if (! sequenceRunning || channelId == loopbackChannelId)
    {
        notice.show (text);
        return;
    }

    // In a sequence the channel is measured once more at once (it is the one
    // sounding now); a second refusal marks it and the sequence goes on.
    if (! sequenceRetrying)
    {
        notice.show (text);
        sequenceRetrying = true;
        juce::Component::SafePointer<SweepPanel> safe (this);
        juce::Timer::callAfterDelay (450, [safe]
        {
            if (safe != nullptr && safe->sequenceRunning && safe->sequenceRetrying && ! safe->running.load())
                safe->sequenceStep (true);
        });
        return;
    }

    marked.insert (channelId);
    notice.show (text);
    advanceSequence();
}

void SweepPanel::stopMeasurement()
{
    // A finished recording not judged yet counts as running: it is dropped,
    // and neither analysed nor refused. So does a repeat waiting for its turn.
    const bool wasRunning = running.load() || analysisPending.load() || repeatsDone > 0;
    dropoutCheck.cancel();
    analysisPending.store (false);
    averagingId.clear();
    accumulator.clear();
    repeatsDone = 0;

    running.store (false);
    playing.store (false);
    // Removing waits for a callback in progress, so playPos is ours afterwards.
    engine.deviceManager.removeAudioCallback (this);
    playPos = 0;

    clearMeasuringMarks();
    if (wasRunning)
        setStatus (utf8 ("중지됨"));
}

void SweepPanel::stopActivity()
{
    stopSequence();
    stopMeasurement();
}

bool SweepPanel::deviceInterrupted (const juce::String& reason)
{
    // A repeat waiting for its turn counts as running, and so does a finished
    // recording not judged yet: the device's count of lost blocks no longer
    // says whether it came through whole.
    return stopForDevice (running.load() || analysisPending.load() || sequenceRunning || repeatsDone > 0, notice, reason);
}

void SweepPanel::measureChannel (const juce::String& channelId)
{
    outputIndex.exchange (outputFor (channelId));
    startMeasurement (channelId);
}

int SweepPanel::outputFor (const juce::String& channelId) const
{
    if (auto it = outputAssignments.find (channelId); it != outputAssignments.end())
        return it->second;
    return OutputChoice::outputForId (outputChoice.getSelectedId());
}

void SweepPanel::timerCallback()
{
    if (! running.load())
        return;

    if (inputWatchdog.expired())
    {
        // No device, no microphone input, or a capture that stopped: the
        // results so far stay.
        stopSequence();
        stopMeasurement();
        notice.show (DeviceNotice::noInputText());
        refreshViews();
        return;
    }
    progressLabel.setText (currentChannelId == loopbackChannelId ? utf8 ("루프백 보정 중 (출력을 입력에 직접 연결)")
                                                                 : utf8 ("측정 중: ") + displayName (currentChannelId),
                           juce::dontSendNotification);
}

juce::String SweepPanel::sweepFrequencyText (float progress)
{
    if (! (progress > 0.0f))
        return utf8 ("준비");
    const double f = 20.0 * std::pow (1000.0, (double) std::min (progress, 1.0f));
    return f < 1000.0 ? juce::String ((int) f) + " Hz" : juce::String (f / 1000.0, 1) + " kHz";
}

bool SweepPanel::progressStep()
{
    if (! running.load())
        return false;

    const float p = sweepProgress();
    if (currentChannelId == loopbackChannelId)
        return true;

    irLanes->setProgress (currentChannelId, p, displayName (currentChannelId) + utf8 (" 스윕 ") + sweepFrequencyText (p));
    channelCards->setProgress (p);
    return true;
}
