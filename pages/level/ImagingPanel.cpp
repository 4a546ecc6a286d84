#include "pages/level/ImagingPanel.h"

#include "core/AudioEngine.h"
#include "core/BlockPieces.h"
#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <utility>

// Construction, the measurement road (left side, switch, right side), the
// audio callback and the sine preview of a band.

namespace
{
constexpr int idle = 0, measuringLeft = 1, switching = 2, measuringRight = 3, finishing = 4;

juce::String noisyLevelText() { return utf8 ("측정 중 소음이 들어와 레벨이 흔들렸습니다"); }
} // namespace

//==============================================================================
ImagingPanel::ImagingPanel (AudioEngine& e)
    : leftOutputs (utf8 ("왼쪽 출력")), rightOutputs (utf8 ("오른쪽 출력")), engine (e), notice (e, &statusLabel, juce::String()),
      callback (e.deviceManager, *this)
{
    for (int s : { 2, 5, 10, 20, 30, 60 })
        lengthBox.addItem (juce::String (s) + " s", s);
    lengthBox.setSelectedId (5, juce::dontSendNotification);
    for (int n : { 3, 6, 12, 24 })
        smoothingBox.addItem ("1/" + juce::String (n) + utf8 (" 옥타브"), n);
    smoothingBox.setSelectedId (3, juce::dontSendNotification);
    smoothingBox.onChange = [this] { setSmoothing (smoothingBox.getSelectedId()); };
    colourBox.addItem (utf8 ("단색"), 1);
    colourBox.addItem (utf8 ("좌우 색"), 2);
    colourBox.addItem (utf8 ("편차 색"), 3);
    colourBox.setSelectedId (2, juce::dontSendNotification);
    colourBox.onChange = [this] { colourMode = colourBox.getSelectedId() - 1; repaint(); };

    startButton.setButtonText (utf8 ("측정 시작"));
    stylePrimaryButton (startButton);
    startButton.onClick = [this] { startMeasurement(); };
    stopButton.setButtonText (utf8 ("중지"));
    styleStopButton (stopButton);
    stopButton.onClick = [this] {
        endMeasurement();
        statusLabel.setText (utf8 ("중지됨"), juce::dontSendNotification);
    };
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    statusLabel.setFont (juce::Font (15.0f));
    hintLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    hintLabel.setFont (juce::Font (13.0f));
    hintLabel.setJustificationType (juce::Justification::topLeft);

    previewCaption.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    previewCaption.setFont (juce::Font (13.0f));
    listenLeft.setButtonText (utf8 ("왼쪽만"));
    listenRight.setButtonText (utf8 ("오른쪽만"));
    listenBoth.setButtonText (utf8 ("양쪽"));
    stopPreviewButton.setButtonText (utf8 ("정지"));
    styleStopButton (stopPreviewButton);
    listenLeft.onClick = [this] { startPreview (1); };
    listenRight.onClick = [this] { startPreview (2); };
    listenBoth.onClick = [this] { startPreview (3); };
    stopPreviewButton.onClick = [this] { stopPreview(); };
    regionList = std::make_unique<RegionList> (*this);

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &lengthBox, &smoothingBox, &colourBox, &startButton, &stopButton, &statusLabel, &hintLabel, &leftOutputs,
             &rightOutputs, &previewCaption, &listenLeft, &listenRight, &listenBoth, &stopPreviewButton, regionList.get() })
        addAndMakeVisible (c);

    zoom.onZoomX = [this] (float k) { zoomFrequency (k); };
    zoom.onZoomY = [this] (float k) { zoomDeviation (k); };
    zoom.attachTo (*this, ChartZoom::XY);

    hintLabel.setText (utf8 ("마이크는 운전석 헤드레스트, 귀 높이에 두세요. 좌우 스피커에서 거리가 같은 곳이 아니라, 실제로 듣는 자리에서 재야 합니다."),
                       juce::dontSendNotification);
    setSmoothing (3);
    colourMode = 1;
    const auto outputs = OutputToggles::outputsOf (engine.deviceManager);
    leftOutputs.build (outputs, 1);
    rightOutputs.build (outputs, 2);
    notice.onDeviceChange = [this] { followDeviceOutputs(); };
    updatePreviewControls();
    setIdle();
    startTimer (100);
}

ImagingPanel::~ImagingPanel()
{
    stopTimer();
    analysis.abandon();
    previewTargetGain.store (0.0f);
    previewMode.store (0);
    running.store (false);
    playing.store (false);
    capturing.store (false);
    callback.set (false);
}

//==============================================================================
std::vector<int> ImagingPanel::selectedOutputs (bool left) const
{
    return (left ? leftOutputs : rightOutputs).selected();
}

void ImagingPanel::startMeasurement()
{
    if (! notice.micReady())
        return;
    if (selectedOutputs (true).empty() || selectedOutputs (false).empty())
    {
        statusLabel.setText (utf8 ("양쪽 출력 채널을 각각 하나 이상 선택하세요."), juce::dontSendNotification);
        return;
    }
    engine.stopOutput();
    if (auto* device = engine.deviceManager.getCurrentAudioDevice())
        if (device->getCurrentSampleRate() > 0.0)
            sampleRate = device->getCurrentSampleRate();

    const int seconds = juce::jlimit (2, 60, lengthBox.getSelectedId());
    sweep = std::make_shared<const ExpSweep> (makeExpSweep (sampleRate, seconds * 1000, 20.0, 20000.0));
    earlierLeft = std::exchange (leftResult, {});
    earlierRight = std::exchange (rightResult, {});
    // The bands belong to the results: a run stopped part way lists none.
    findRegions();
    regionList->repaint();
    previewTargetGain.store (0.0f);
    previewMode.store (0);
    updatePreviewControls();

    // Added afresh, so the callback is prepared for the current device.
    callback.set (false);
    callback.set (true);

    state = measuringLeft;
    sideRepeated = false;
    startSide (true);
}

void ImagingPanel::startSide (bool left)
{
    running.store (false);
    // Nothing plays now, so the list is written without the lock.
    activeOutputs = selectedOutputs (left);
    captureTarget = (int) sweep->sweep.size() + (int) std::trunc (0.5 * sampleRate);
    {
        std::lock_guard<std::mutex> guard (captureLock);
        capture.clear();
        capture.reserve (sweep->sweep.size() + (size_t) sampleRate);
    }
    playPosition.store (0);
    playing.store (true);
    capturing.store (true);
    inputWatchdog.arm ((double) captureTarget / sampleRate);
    dropoutCheck.begin (engine.deviceManager.getCurrentAudioDevice());
    running.store (true, std::memory_order_release);

    startButton.setEnabled (false);
    stopButton.setEnabled (true);
    statusLabel.setText (left ? utf8 ("왼쪽 측정 중...") : utf8 ("오른쪽 측정 중..."), juce::dontSendNotification);
    updatePreviewControls();
}

void ImagingPanel::finishSide (bool left)
{
    running.store (false);
    // The recording goes to the analysis as it is (the next side records
    // into a buffer of its own).
    std::vector<float> recording;
    {
        std::lock_guard<std::mutex> guard (captureLock);
        recording.swap (capture);
    }
    if (dropoutCheck.droppedSince (engine.deviceManager.getCurrentAudioDevice()))
    {
        // The device lost blocks while this side recorded: the run gives no
        // result (a side of this run finished before goes too).
        refuseRun (DropoutCheck::droppedText());
        return;
    }

    // The side is analysed on the analysis thread (a 60 s side takes
    // seconds) with what the page has now; its result comes back on the
    // message thread (sideAnalysed), taken by the timer or the job's own
    // poll, whichever comes first. The chart says meanwhile that it is being
    // analysed; "중지" or leaving the page leaves it behind.
    ticksAnalysing = 0;
    const bool started = analysis.start ([recording = std::move (recording), sweep = sweep, rate = sampleRate, grid = grid,
                                          n = smoothingN] (const std::atomic<bool>&)
                                         { return analyseRecording (recording, *sweep, rate, grid, n); },
                                         [this, left] (SideResult analysed) { sideAnalysed (left, std::move (analysed)); });
    if (! started)
    {
        refuseRun (utf8 ("분석할 스레드를 만들 수 없습니다 — 다른 프로그램을 닫고 다시 측정하세요."));
        return;
    }
    repaint();
}

void ImagingPanel::sideAnalysed (bool left, SideResult analysed)
{
    auto& result = left ? leftResult : rightResult;
    result = std::move (analysed);
    // Its curve at the smoothing chosen while it was analysed.
    smoothSide (result);
    if (result.eventOnSound || result.levelDisturbed)
    {
        // An event lay on this side's own sound, or a voice moved its level:
        // the side is measured once more; a second time the run ends as for
        // a dropout, the result measured before it kept.
        const bool event = result.eventOnSound;
        const auto what = event ? utf8 ("측정 중 충격음이 들어왔습니다") : noisyLevelText();
        result = {};
        if (! sideRepeated)
        {
            sideRepeated = true;
            startSide (left);
            statusLabel.setText (what + utf8 (" — ") + (left ? utf8 ("왼쪽") : utf8 ("오른쪽")) + utf8 ("을 다시 측정합니다"),
                                 juce::dontSendNotification);
            repaint();
            return;
        }
        refuseRun (event ? DeviceNotice::eventText() : what + utf8 (" — 다시 측정하세요"));
        return;
    }
    sideRepeated = false;
    if (result.noArrival)
    {
        // Nothing came back from this side: no verdict, no bands.
        findRegions();
        endMeasurement();
        statusLabel.setText ((left ? utf8 ("왼쪽") : utf8 ("오른쪽"))
                                 + utf8 (" 출력에서 돌아온 신호가 없습니다 — 라우팅, 앰프, 출력 레벨을 확인하세요."),
                             juce::dontSendNotification);
        regionList->repaint();
    }
    else if (left)
    {
        // The right side starts on the fifth tick after the left one ended,
        // as long as the analysis took less (and on the next one else).
        state = switching;
        switchCountdown = std::max (1, 5 - ticksAnalysing);
        statusLabel.setText (utf8 ("전환 중..."), juce::dontSendNotification);
    }
    else
    {
        state = finishing;
        findRegions();
        endMeasurement();
        statusLabel.setText (utf8 ("측정 완료"), juce::dontSendNotification);
        regionList->repaint();
    }
    repaint();
}

void ImagingPanel::refuseRun (const juce::String& why)
{
    putBackEarlierResults();
    endMeasurement();
    notice.show (why);
}

void ImagingPanel::putBackEarlierResults()
{
    // Verdict and bands come back with the results; their curves follow the
    // smoothing chosen since.
    leftResult = std::move (earlierLeft);
    rightResult = std::move (earlierRight);
    smoothSide (leftResult);
    smoothSide (rightResult);
    findRegions();
    regionList->repaint();
    repaint();
}

void ImagingPanel::setIdle()
{
    analysis.abandon();
    running.store (false);
    playing.store (false);
    capturing.store (false);
    state = idle;
    startButton.setEnabled (true);
    stopButton.setEnabled (false);
    followDeviceOutputs();
}

void ImagingPanel::followDeviceOutputs()
{
    // Both sides of a run go to the outputs chosen when it started.
    if (state != idle)
        return;
    const auto outputs = OutputToggles::activeOutputsOf (engine.deviceManager);
    if (! outputs.empty())
    {
        leftOutputs.resize (outputs);
        rightOutputs.resize (outputs);
    }
}

void ImagingPanel::endMeasurement()
{
    setIdle();
    if (previewMode.load() == 0)
        callback.set (false);
    updatePreviewControls();
}

void ImagingPanel::timerCallback()
{
    if (analysis.isRunning())
    {
        // Nothing is recorded while a side is analysed.
        ++ticksAnalysing;
        analysis.poll();
        return;
    }

    if ((state == measuringLeft || state == measuringRight) && inputWatchdog.expired())
    {
        refuseRun (DeviceNotice::noInputText());
        return;
    }

    // A side is judged once the device's notice of a block lost near its
    // end would have come.
    const bool sideDone = ! capturing.load() && dropoutCheck.settled();
    switch (state)
    {
        case measuringLeft:
            if (sideDone)
                finishSide (true);
            break;
        case switching:
            if (--switchCountdown <= 0)
            {
                state = measuringRight;
                startSide (false);
            }
            break;
        case measuringRight:
            if (sideDone)
                finishSide (false);
            break;
        default:
            break;
    }
}

void ImagingPanel::stopActivity()
{
    // A run left part way (or stopped by the device) gives no result: the
    // one measured before it comes back, and the page says it stopped.
    const bool wasRunning = state != idle;
    stopPreview();
    setIdle();
    callback.set (false);
    if (wasRunning)
        putBackEarlierResults();
    updatePreviewControls();
    notice.clear();
    statusLabel.setText (wasRunning ? utf8 ("중지됨") : juce::String(), juce::dontSendNotification);
}

bool ImagingPanel::deviceInterrupted (const juce::String& reason)
{
    return stopForDevice (state != idle || previewMode.load() != 0, notice, reason);
}

//==============================================================================
void ImagingPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device != nullptr && device->getCurrentSampleRate() > 0.0)
        sampleRate = device->getCurrentSampleRate();
}

void ImagingPanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                     float* const* outputs, int numOutputs, int numSamples,
                                                     const juce::AudioIODeviceCallbackContext&)
{
    BlockPieces::clearOutputs (outputs, numOutputs, numSamples);

    const bool run = running.load (std::memory_order_acquire);
    if (run && playing.load())
    {
        int position = playPosition.load();
        const auto& samples = sweep->sweep;
        const int length = (int) samples.size();
        for (int j = 0; j < numSamples && position < length; ++j, ++position)
        {
            const float v = samples[(size_t) position] * 0.7f;
            for (int c : activeOutputs)
                if (auto* out = engine.outputBuffer (outputs, numOutputs, c))
                    out[j] = v;
        }
        playPosition.store (position);
        if (position >= length)
            playing.store (false);
    }

    const int mode = previewMode.load();
    if (mode != 0 || previewGain > 1e-5f)
    {
        std::unique_lock<std::mutex> lock (outputsLock, std::try_to_lock);
        if (lock.owns_lock())
        {
            const float target = previewTargetGain.load();
            const double hz = previewHz.load();
            const float step = 1.0f / (float) std::max (0.01 * sampleRate, 1.0);
            for (int i = 0; i < numSamples; ++i)
            {
                const float d = target - previewGain;
                previewGain += d < -step ? -step : std::min (step, d);
                const float s = (float) std::sin (previewPhase) * previewGain;
                previewPhase += 2.0 * M_PI * hz / sampleRate;
                if (previewPhase > 2.0 * M_PI)
                    previewPhase -= 2.0 * M_PI;
                if (mode == 1 || mode == 3)
                    for (int c : previewLeftOutputs)
                        if (auto* out = engine.outputBuffer (outputs, numOutputs, c))
                            out[i] += s;
                if (mode == 2 || mode == 3)
                    for (int c : previewRightOutputs)
                        if (auto* out = engine.outputBuffer (outputs, numOutputs, c))
                            out[i] += s;
            }
        }
    }

    if (run && capturing.load() && numInputs > 0)
    {
        const float* in = engine.micInput (inputs, numInputs);
        if (in != nullptr)
        {
            inputWatchdog.blockArrived();
            std::lock_guard<std::mutex> guard (captureLock);
            // Room for the sweep plus a second was reserved: the target is
            // the sweep plus half a second, so this never grows.
            const auto room = capture.capacity() - capture.size();
            capture.insert (capture.end(), in, in + std::min ((size_t) numSamples, room));
            if ((int) capture.size() >= captureTarget && ! playing.load())
            {
                dropoutCheck.end (sampleRate, numSamples);
                capturing.store (false);
            }
        }
    }
}

//==============================================================================
void ImagingPanel::selectRegion (int index)
{
    if (index < 0 || index >= (int) regions.size())
        return;
    selectedRegion = index;
    updatePreviewControls();
    regionList->repaint();
}

void ImagingPanel::updatePreviewControls()
{
    const bool canListen = selectedRegion >= 0 && selectedRegion < (int) regions.size() && state == idle;
    listenLeft.setEnabled (canListen);
    listenRight.setEnabled (canListen);
    listenBoth.setEnabled (canListen);
    stopPreviewButton.setEnabled (previewMode.load() != 0);
    if (canListen)
    {
        const auto& r = regions[(size_t) selectedRegion];
        previewCaption.setText (juce::String (juce::roundToInt (std::sqrt (r.loHz * r.hiHz))) + utf8 (" Hz 사인파로 듣기"),
                                juce::dontSendNotification);
    }
    else
        previewCaption.setText (utf8 ("목록에서 대역을 고르면 그 주파수를 들려줍니다"), juce::dontSendNotification);
}

void ImagingPanel::startPreview (int mode)
{
    if (selectedRegion < 0 || selectedRegion >= (int) regions.size() || state != idle)
        return;
    if (! notice.deviceReady())
        return;
    {
        std::lock_guard<std::mutex> guard (outputsLock);
        previewLeftOutputs = selectedOutputs (true);
        previewRightOutputs = selectedOutputs (false);
    }
    const auto& r = regions[(size_t) selectedRegion];
    previewHz.store (std::sqrt (r.loHz * r.hiHz));
    previewMode.store (mode);
    previewTargetGain.store (0.25f);
    callback.set (true);
    updatePreviewControls();
}

void ImagingPanel::stopPreview()
{
    previewTargetGain.store (0.0f);
    previewMode.store (0);
    updatePreviewControls();
    if (state == idle && previewMode.load() == 0)
        callback.set (false);
}
