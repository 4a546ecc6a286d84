#include "pages/level/ImagingPanel.h"

#include "core/AudioEngine.h"
#include "core/Fft.h"
#include "core/FftOrder.h"
#include "core/ImpulseChecks.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

constexpr int idle = 0, measuringLeft = 1, switching = 2, measuringRight = 3, finishing = 4;

juce::Rectangle<int> cut (juce::Rectangle<int>& r, int fromTop, bool top = true)
{
    const int h = std::min (r.getHeight(), std::max (0, fromTop));
    return top ? r.removeFromTop (h) : r.removeFromBottom (h);
}
} // namespace

//==============================================================================
ImagingPanel::ImagingPanel (AudioEngine& e)
    : leftOutputs (u ("왼쪽 출력")), rightOutputs (u ("오른쪽 출력")), engine (e), callback (e.deviceManager, *this)
{
    for (int s : { 2, 5, 10, 20, 30, 60 })
        lengthBox.addItem (juce::String (s) + " s", s);
    lengthBox.setSelectedId (5, juce::dontSendNotification);
    for (int n : { 3, 6, 12, 24 })
        smoothingBox.addItem ("1/" + juce::String (n) + u (" 옥타브"), n);
    smoothingBox.setSelectedId (3, juce::dontSendNotification);
    smoothingBox.onChange = [this] { setSmoothing (smoothingBox.getSelectedId()); };
    colourBox.addItem (u ("단색"), 1);
    colourBox.addItem (u ("좌우 색"), 2);
    colourBox.addItem (u ("편차 색"), 3);
    colourBox.setSelectedId (2, juce::dontSendNotification);
    colourBox.onChange = [this] { colourMode = colourBox.getSelectedId() - 1; repaint(); };

    startButton.setButtonText (u ("측정 시작"));
    stylePrimaryButton (startButton);
    startButton.onClick = [this] { startMeasurement(); };
    stopButton.setButtonText (u ("중지"));
    styleStopButton (stopButton);
    stopButton.onClick = [this] {
        endMeasurement();
        statusLabel.setText (u ("중지됨"), juce::dontSendNotification);
    };
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (0xffa7b5c4));
    statusLabel.setFont (juce::Font (15.0f));
    hintLabel.setColour (juce::Label::textColourId, juce::Colour (0xff6f8094));
    hintLabel.setFont (juce::Font (13.0f));
    hintLabel.setJustificationType (juce::Justification::topLeft);

    previewCaption.setColour (juce::Label::textColourId, juce::Colour (0xffa7b5c4));
    previewCaption.setFont (juce::Font (13.0f));
    listenLeft.setButtonText (u ("왼쪽만"));
    listenRight.setButtonText (u ("오른쪽만"));
    listenBoth.setButtonText (u ("양쪽"));
    stopPreviewButton.setButtonText (u ("정지"));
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

    hintLabel.setText (u ("마이크는 운전석 헤드레스트, 귀 높이에 두세요. 좌우 스피커에서 거리가 같은 곳이 아니라, 실제로 듣는 자리에서 재야 합니다."),
                       juce::dontSendNotification);
    setSmoothing (3);
    colourMode = 1;
    const int count = OutputToggles::outputCountOf (engine.deviceManager);
    leftOutputs.build (count, 1);
    rightOutputs.build (count, 2);
    updatePreviewControls();
    setIdle();
    startTimer (100);
}

ImagingPanel::~ImagingPanel()
{
    stopTimer();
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
    if (selectedOutputs (true).empty() || selectedOutputs (false).empty())
    {
        statusLabel.setText (u ("양쪽 출력 채널을 각각 하나 이상 선택하세요."), juce::dontSendNotification);
        return;
    }
    engine.stopOutput();
    if (auto* device = engine.deviceManager.getCurrentAudioDevice())
        if (device->getCurrentSampleRate() > 0.0)
            sampleRate = device->getCurrentSampleRate();

    const int seconds = juce::jlimit (2, 60, lengthBox.getSelectedId());
    sweep = makeExpSweep (sampleRate, seconds * 1000, 20.0, 20000.0);
    leftResult = {};
    rightResult = {};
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
    startSide (true);
}

void ImagingPanel::startSide (bool left)
{
    running.store (false);
    // Nothing plays now, so the list is written without the lock.
    activeOutputs = selectedOutputs (left);
    captureTarget = (int) sweep.sweep.size() + (int) std::trunc (0.5 * sampleRate);
    {
        std::lock_guard<std::mutex> guard (captureLock);
        capture.clear();
        capture.reserve (sweep.sweep.size() + (size_t) sampleRate);
    }
    playPosition.store (0);
    playing.store (true);
    capturing.store (true);
    inputWatchdog.arm ((double) captureTarget / sampleRate);
    running.store (true, std::memory_order_release);

    startButton.setEnabled (false);
    stopButton.setEnabled (true);
    statusLabel.setText (left ? u ("왼쪽 측정 중...") : u ("오른쪽 측정 중..."), juce::dontSendNotification);
    updatePreviewControls();
}

void ImagingPanel::finishSide (bool left)
{
    running.store (false);
    std::vector<float> copy;
    {
        std::lock_guard<std::mutex> guard (captureLock);
        copy = capture;
    }
    auto& result = left ? leftResult : rightResult;
    result = analyseSide (copy);
    if (result.noArrival)
    {
        // Nothing came back from this side: no verdict, no bands.
        findRegions();
        endMeasurement();
        statusLabel.setText ((left ? u ("왼쪽") : u ("오른쪽"))
                                 + u (" 출력에서 돌아온 신호가 없습니다 — 라우팅, 앰프, 출력 레벨을 확인하세요."),
                             juce::dontSendNotification);
        regionList->repaint();
    }
    else if (left)
    {
        state = switching;
        switchCountdown = 5;
        statusLabel.setText (u ("전환 중..."), juce::dontSendNotification);
    }
    else
    {
        state = finishing;
        findRegions();
        endMeasurement();
        statusLabel.setText (u ("측정 완료"), juce::dontSendNotification);
        regionList->repaint();
    }
    repaint();
}

void ImagingPanel::setIdle()
{
    running.store (false);
    playing.store (false);
    capturing.store (false);
    state = idle;
    startButton.setEnabled (true);
    stopButton.setEnabled (false);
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
    if ((state == measuringLeft || state == measuringRight) && inputWatchdog.expired())
    {
        // A side already finished keeps its result.
        endMeasurement();
        statusLabel.setText (u ("마이크 입력이 들어오지 않아 측정을 멈췄습니다 — 오디오 장치와 입력 연결을 확인하세요."),
                             juce::dontSendNotification);
        repaint();
        return;
    }

    switch (state)
    {
        case measuringLeft:
            if (! capturing.load())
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
            if (! capturing.load())
                finishSide (false);
            break;
        default:
            break;
    }
}

void ImagingPanel::stopActivity()
{
    stopPreview();
    setIdle();
    callback.set (false);
    updatePreviewControls();
    statusLabel.setText ({}, juce::dontSendNotification);
}

bool ImagingPanel::deviceInterrupted (const juce::String& reason)
{
    return stopForDevice (state != idle || previewMode.load() != 0, &statusLabel, reason);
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
    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            juce::FloatVectorOperations::clear (outputs[c], numSamples);

    const bool run = running.load (std::memory_order_acquire);
    if (run && playing.load())
    {
        int position = playPosition.load();
        const int length = (int) sweep.sweep.size();
        for (int j = 0; j < numSamples && position < length; ++j, ++position)
        {
            const float v = sweep.sweep[(size_t) position] * 0.7f;
            for (int c : activeOutputs)
                if (c < numOutputs && outputs[c] != nullptr)
                    outputs[c][j] = v;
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
                        if (c < numOutputs && outputs[c] != nullptr)
                            outputs[c][i] += s;
                if (mode == 2 || mode == 3)
                    for (int c : previewRightOutputs)
                        if (c < numOutputs && outputs[c] != nullptr)
                            outputs[c][i] += s;
            }
        }
    }

    if (run && capturing.load() && numInputs > 0)
    {
        const float* in = inputs[juce::jlimit (0, numInputs - 1, engine.micInputChannel.load())];
        if (in != nullptr)
        {
            inputWatchdog.blockArrived();
            std::lock_guard<std::mutex> guard (captureLock);
            // Room for the sweep plus a second was reserved: the target is
            // the sweep plus half a second, so this never grows.
            const auto room = capture.capacity() - capture.size();
            capture.insert (capture.end(), in, in + std::min ((size_t) numSamples, room));
            if ((int) capture.size() >= captureTarget && ! playing.load())
                capturing.store (false);
        }
    }
}

//==============================================================================
ImagingPanel::SideResult ImagingPanel::analyseSide (const std::vector<float>& recording) const
{
    SideResult result;
    if (recording.size() < sweep.sweep.size() || sweep.inverseFilter.empty())
        return result;
    const auto ir = deconvolveSweep (recording, sweep);
    if (! ir.valid || ir.samples.empty())
        return result;
    if (! checkArrival (ir, recording.size(), sweep.inverseFilter.size()).found)
    {
        result.noArrival = true;
        return result;
    }

    result.arrivalMs = (float) ((ir.peakPosition - (double) (std::max<size_t> (sweep.sweep.size(), 1) - 1)) * 1000.0 / sampleRate);
    const int start = std::max (ir.peakIndex - (int) std::trunc (0.005 * sampleRate), 0);
    const int end = std::min (ir.peakIndex + (int) std::trunc (0.3 * sampleRate), (int) ir.samples.size());
    const int length = end - start;
    if (length < 64)
        return result;

    Fft fft (fftOrderFor ((size_t) std::max (length, 2)));
    const int nfft = fft.getSize();
    std::vector<float> buffer ((size_t) nfft * 2, 0.0f);
    const int flat = (int) std::trunc (0.7 * length);
    for (int j = 0; j < length; ++j)
    {
        const float w = j <= flat ? 1.0f : 0.5f * (1.0f + std::cos (juce::MathConstants<float>::pi * (float) (j - flat)
                                                                   / (float) std::max (length - flat, 1)));
        buffer[(size_t) j] = ir.samples[(size_t) (start + j)] * w;
    }
    fft.performRealOnlyForwardTransform (buffer.data());
    result.binHz = sampleRate / nfft;
    result.power.resize ((size_t) nfft / 2);
    for (int k = 0; k < nfft / 2; ++k)
        result.power[(size_t) k] = buffer[(size_t) (2 * k)] * buffer[(size_t) (2 * k)] + buffer[(size_t) (2 * k + 1)] * buffer[(size_t) (2 * k + 1)];
    result.valid = true;
    smoothSide (result);
    return result;
}

void ImagingPanel::smoothSide (SideResult& r) const
{
    r.smoothedDb.assign (grid.size(), std::numeric_limits<float>::quiet_NaN());
    if (! r.valid || r.power.empty() || r.binHz <= 0.0)
        return;
    const double a = std::pow (2.0, 1.0 / (2.0 * smoothingN));
    const int top = (int) r.power.size() - 1;
    for (size_t g = 0; g < grid.size(); ++g)
    {
        const double f = grid[g];
        const int lo = juce::jlimit (1, std::max (1, top), (int) std::ceil (f / a / r.binHz));
        const int hi = juce::jlimit (1, std::max (1, top), (int) std::floor (f * a / r.binHz));
        const int last = std::max (lo, hi);
        double sum = 0.0;
        for (int k = lo; k <= last && k < (int) r.power.size(); ++k)
            sum += r.power[(size_t) k];
        r.smoothedDb[g] = (float) (10.0 * std::log10 (sum / (last - lo + 1) + 1e-20));
    }
}

std::vector<float> ImagingPanel::displayGrid (int n)
{
    std::vector<float> g;
    for (int k = 0;; ++k)
    {
        const float f = 20.0f * std::pow (2.0f, (float) k / (float) n);
        if (f > 20020.0f)
            break;
        g.push_back (f);
    }
    return g;
}

void ImagingPanel::setSmoothing (int n)
{
    smoothingN = std::max (1, n);
    grid = displayGrid (smoothingN);
    smoothSide (leftResult);
    smoothSide (rightResult);
    findRegions();
    regionList->repaint();
    updatePreviewControls();
    repaint();
}

ImagingPanel::Verdict ImagingPanel::verdictFor (const SideResult& left, const SideResult& right, const std::vector<float>& grid)
{
    Verdict v;
    if (! left.valid || ! right.valid)
    {
        v.title = u ("측정 전");
        return v;
    }
    double sum = 0.0;
    int count = 0;
    for (size_t g = 0; g < grid.size() && g < left.smoothedDb.size() && g < right.smoothedDb.size(); ++g)
        if (grid[g] >= 100.0f && grid[g] <= 10000.0f && std::isfinite (left.smoothedDb[g]) && std::isfinite (right.smoothedDb[g]))
        {
            sum += (double) left.smoothedDb[g] - right.smoothedDb[g];
            ++count;
        }
    const float a = count > 0 ? (float) (sum / count) : 0.0f;
    const float dt = left.arrivalMs - right.arrivalMs;
    v.position = juce::jlimit (-1.0f, 1.0f, dt / 0.7f - a / 10.0f);
    if (std::abs (a) <= 1.0f && std::abs (dt) <= 0.05f)
    {
        v.title = u ("중앙 - 대시보드 정중앙에서 들립니다");
        v.colour = 0xff3ddc97;
    }
    else
    {
        v.title = (v.position < 0.0f ? u ("왼쪽") : u ("오른쪽")) + u ("으로 치우쳐 있습니다");
        v.colour = 0xffff9f43;
    }
    v.detail = u ("레벨차 ") + juce::String (a, 2) + " dB (" + (a >= 0.0f ? u ("왼쪽이 큼") : u ("오른쪽이 큼")) + u (")   ·   ")
               + u ("도달차 ") + juce::String (dt, 3) + " ms (" + (dt <= 0.0f ? u ("왼쪽이 빠름") : u ("오른쪽이 빠름")) + ")";
    return v;
}

ImagingPanel::Verdict ImagingPanel::judgeCentre() const
{
    return verdictFor (leftResult, rightResult, grid);
}

//==============================================================================
std::vector<ImagingPanel::Region> ImagingPanel::findRegionsIn (const SideResult& left, const SideResult& right,
                                                               const std::vector<float>& grid)
{
    std::vector<Region> found;
    if (! left.valid || ! right.valid)
        return found;
    const auto& L = left.smoothedDb;
    const auto& R = right.smoothedDb;
    const size_t n = std::min ({ grid.size(), L.size(), R.size() });
    float maxL = -1e9f, maxR = -1e9f;
    for (size_t k = 0; k < n; ++k)
    {
        if (std::isfinite (L[k]))
            maxL = std::max (maxL, L[k]);
        if (std::isfinite (R[k]))
            maxR = std::max (maxR, R[k]);
    }
    auto qualifies = [&] (size_t k) {
        return std::isfinite (L[k]) && std::isfinite (R[k]) && L[k] > maxL - 25.0f && R[k] > maxR - 25.0f
               && std::abs (L[k] - R[k]) >= 1.5f;
    };
    size_t j = 0;
    while (j < n)
    {
        if (! qualifies (j))
        {
            ++j;
            continue;
        }
        const bool positive = L[j] - R[j] > 0.0f;
        size_t last = j;
        double sum = (double) L[j] - R[j];
        while (last + 1 < n && qualifies (last + 1) && ((L[last + 1] - R[last + 1] > 0.0f) == positive))
        {
            ++last;
            sum += (double) L[last] - R[last];
        }
        const int count = (int) (last - j + 1);
        if (count >= 2 && grid[last] / grid[j] >= std::pow (2.0f, 0.25f) * 0.999f)
            found.push_back ({ grid[j], grid[last], (float) (sum / count), count });
        j = last + 1;
    }
    std::stable_sort (found.begin(), found.end(), [] (const Region& a, const Region& b) {
        return std::abs (a.meanDiffDb) * (float) a.points > std::abs (b.meanDiffDb) * (float) b.points;
    });
    return found;
}

void ImagingPanel::findRegions()
{
    regions = findRegionsIn (leftResult, rightResult, grid);
    selectedRegion = regions.empty() ? -1 : 0;
}

juce::String ImagingPanel::fixAdvice (const Region& r)
{
    const auto amount = juce::String (std::abs (r.meanDiffDb), 1);
    return r.meanDiffDb > 0.0f ? u ("왼쪽을 ") + amount + u (" dB 내리거나 ") + u ("오른쪽을 ") + u ("그만큼 올리세요")
                               : u ("오른쪽을 ") + amount + u (" dB 내리거나 ") + u ("왼쪽을 ") + u ("그만큼 올리세요");
}

juce::String ImagingPanel::formatBandHz (float v)
{
    if (v >= 10000.0f)
        return juce::String (juce::roundToInt (v / 1000.0f)) + "k";
    if (v >= 1000.0f)
        return juce::String (v / 1000.0f, 1) + "k";
    if (v >= 100.0f)
        return juce::String (juce::roundToInt (v));
    return juce::String (v, 1);
}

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
        previewCaption.setText (juce::String (juce::roundToInt (std::sqrt (r.loHz * r.hiHz))) + u (" Hz 사인파로 듣기"),
                                juce::dontSendNotification);
    }
    else
        previewCaption.setText (u ("목록에서 대역을 고르면 그 주파수를 들려줍니다"), juce::dontSendNotification);
}

void ImagingPanel::startPreview (int mode)
{
    if (selectedRegion < 0 || selectedRegion >= (int) regions.size() || state != idle)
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

//==============================================================================
ImagingPanel::Layout ImagingPanel::computeLayout (int width, int height)
{
    Layout l;
    auto inner = juce::Rectangle<int> (0, 0, std::max (0, width), std::max (0, height)).reduced (16);
    if (inner.isEmpty())
        inner = { 16, 16, 0, 0 };
    l.controls = cut (inner, 46);
    cut (inner, 16);
    l.outputs = cut (inner, 96);
    cut (inner, 8);
    l.hint = cut (inner, 18);
    cut (inner, 8);
    l.verdictText = cut (inner, 28, false);
    cut (inner, 4, false);
    l.verdictBar = cut (inner, 30, false);
    cut (inner, 8, false);
    l.preview = cut (inner, 46, false);
    cut (inner, 8, false);
    const int listWidth = std::min (inner.getWidth() / 2, 380);
    l.bands = inner.removeFromRight (listWidth);
    inner.removeFromRight (std::min (16, inner.getWidth()));
    l.chart = inner;
    return l;
}

void ImagingPanel::resized()
{
    const auto l = computeLayout (getWidth(), getHeight());
    auto row = l.controls;
    auto take = [&row] (int w, int gap) {
        auto r = row.removeFromLeft (std::min (w, row.getWidth()));
        row.removeFromLeft (std::min (gap, row.getWidth()));
        return r;
    };
    startButton.setBounds (take (130, 8));
    stopButton.setBounds (take (90, 16));
    lengthBox.setBounds (take (86, 8));
    smoothingBox.setBounds (take (128, 8));
    colourBox.setBounds (take (110, 16));
    statusLabel.setBounds (row);
    hintLabel.setBounds (l.hint);

    auto outs = l.outputs.reduced (12);
    if (outs.isEmpty())
        outs = {};
    const int leftWidth = std::min (outs.getWidth() / 2 - 8, outs.getWidth());
    leftOutputs.setBounds (outs.removeFromLeft (std::max (0, leftWidth)));
    outs.removeFromLeft (std::min (16, outs.getWidth()));
    rightOutputs.setBounds (outs);

    regionList->setBounds (l.bands);
    row = l.preview;
    previewCaption.setBounds (take (250, 8));
    listenLeft.setBounds (take (90, 4));
    listenRight.setBounds (take (90, 4));
    listenBoth.setBounds (take (80, 8));
    stopPreviewButton.setBounds (take (70, 0));
    zoom.layoutButtons (l.chart.withTrimmedBottom (std::min (20, l.chart.getHeight())));
}

void ImagingPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
    const auto l = computeLayout (getWidth(), getHeight());
    g.setColour (juce::Colour (0xff0d1925));
    g.fillRoundedRectangle (l.outputs.toFloat(), 12.0f);
    paintDeviationChart (g, l.chart);

    const auto verdict = judgeCentre();
    const auto bar = l.verdictBar;
    g.setColour (juce::Colour (0xff132231));
    g.fillRoundedRectangle (bar.toFloat(), 8.0f);
    const int cx = bar.getX() + bar.getWidth() / 2;
    const float strip = (float) bar.getWidth() * 0.08f;
    g.setColour (juce::Colour (0xff3ddc97).withAlpha (0.18f));
    g.fillRect (juce::Rectangle<float> ((float) cx - strip / 2.0f, (float) bar.getY(), strip, (float) bar.getHeight()));
    g.setFont (12.0f);
    g.setColour (juce::Colour (0xff6f8094));
    g.drawText (u ("좌"), juce::Rectangle<int> (bar.getX() + 6, bar.getY(), 30, bar.getHeight()), juce::Justification::centredLeft);
    g.drawText (u ("우"), juce::Rectangle<int> (bar.getRight() - 36, bar.getY(), 30, bar.getHeight()), juce::Justification::centredRight);
    g.drawText (u ("대시보드 정중앙"), bar, juce::Justification::centred);
    if (leftResult.valid && rightResult.valid)
    {
        g.setColour (juce::Colour (verdict.colour));
        const float x = (float) cx + verdict.position * (float) bar.getWidth() / 2.0f;
        g.fillRoundedRectangle (x - 3.0f, (float) bar.getY() + 3.0f, 6.0f, std::max (0.0f, (float) bar.getHeight() - 6.0f), 3.0f);
    }

    const auto text = judgeCentre();
    auto t = l.verdictText;
    g.setColour (juce::Colour (text.colour));
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    g.drawText (text.title, t.removeFromTop (std::min (t.getHeight(), 16)), juce::Justification::centredLeft, true);
    g.setColour (juce::Colour (0xffa7b5c4));
    g.setFont (12.0f);
    g.drawText (text.detail, t, juce::Justification::centredLeft, true);
}

//==============================================================================
juce::Colour ImagingPanel::deviationColour (float m) const
{
    if (colourMode == 1)
        return juce::Colour (m >= 0.0f ? 0xff4fd1ff : 0xffffb547);
    if (colourMode == 2)
        return juce::Colour (std::abs (m) < 1.0f ? 0xff3ddc97 : (std::abs (m) < 3.0f ? 0xffff9f43 : 0xffff5d6c));
    return juce::Colour (0xff1592c8);
}

std::vector<int> ImagingPanel::levelGrid (float s)
{
    std::vector<int> lines;
    const int step = s > 12.0f ? 6 : 3;
    for (int i = -(int) s; i <= (int) s; ++i)
        if (i % step == 0 && (float) std::abs (i) <= s - 0.5f)
            lines.push_back (i);
    return lines;
}

void ImagingPanel::zoomFrequency (float k)
{
    const float c = (std::log10 (viewLowHz) + std::log10 (viewHighHz)) / 2.0f;
    const float h = (std::log10 (viewHighHz) - std::log10 (viewLowHz)) / 2.0f * k;
    const float low = std::pow (10.0f, std::max (c - h, 1.0f));
    const float high = std::pow (10.0f, std::min (c + h, std::log10 (24000.0f)));
    // Never narrower than 5 %: the log mapping stays finite.
    if (high >= 1.05f * low)
    {
        viewLowHz = low;
        viewHighHz = high;
    }
    else
    {
        const float centre = std::pow (10.0f, c);
        viewLowHz = centre / std::sqrt (1.05f);
        viewHighHz = centre * std::sqrt (1.05f);
    }
    repaint();
}

void ImagingPanel::zoomDeviation (float k)
{
    deviationSpan = juce::jlimit (1.0f, 48.0f, deviationSpan * k);
    repaint();
}

void ImagingPanel::paintDeviationChart (juce::Graphics& g, juce::Rectangle<int> area)
{
    auto plot = area.withTrimmedBottom (std::min (area.getHeight(), 20)).toFloat();
    const float S = deviationSpan;
    auto x = [&] (float f) {
        return plot.getX() + (std::log10 (std::max (f, 1.0f)) - std::log10 (viewLowHz)) / (std::log10 (viewHighHz) - std::log10 (viewLowHz)) * plot.getWidth();
    };
    auto y = [&] (float v) { return plot.getY() + plot.getHeight() - (S + v) / (2.0f * S) * plot.getHeight(); };

    g.setColour (juce::Colour (0xff09131d));
    g.fillRoundedRectangle (area.toFloat(), 12.0f);
    g.setColour (juce::Colour (0xffff9f43).withAlpha (0.06f));
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (plot.getX(), y (3.0f), plot.getRight(), y (-3.0f)));
    g.setColour (juce::Colour (0xff3ddc97).withAlpha (0.09f));
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (plot.getX(), y (1.0f), plot.getRight(), y (-1.0f)));

    g.setColour (juce::Colour (0xff253a4f).withAlpha (0.5f));
    for (float f : { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f })
        if (f >= viewLowHz && f <= viewHighHz)
            g.fillRect ((float) (int) x (f), plot.getY(), 1.0f, plot.getHeight());
    g.setFont (12.0f);
    g.setColour (juce::Colour (0xff6f8094));
    const std::pair<float, const char*> labels[] = { { 20.0f, "20" }, { 100.0f, "100" }, { 1000.0f, "1k" }, { 10000.0f, "10k" }, { 20000.0f, "20k" } };
    for (const auto& [f, text] : labels)
        if (f >= viewLowHz && f <= viewHighHz)
            g.drawText (text, juce::Rectangle<float> (x (f) - 20.0f, plot.getBottom() + 2.0f, 40.0f, 14.0f), juce::Justification::centred);

    for (int i : levelGrid (S))
    {
        const float yi = (float) (int) y ((float) i);
        g.setColour (juce::Colour (0xff253a4f).withAlpha (0.35f));
        g.fillRect (plot.getX(), yi, plot.getWidth(), 1.0f);
        g.setColour (juce::Colour (0xff6f8094));
        g.drawText (juce::String (i), juce::Rectangle<float> (plot.getX() + 4.0f, yi - 8.0f, 34.0f, 16.0f), juce::Justification::centredLeft);
    }
    g.setColour (juce::Colour (0xffa7b5c4));
    g.fillRect (plot.getX(), (float) (int) y (0.0f), plot.getWidth(), 1.0f);

    if (! (leftResult.valid && rightResult.valid))
    {
        g.setColour (juce::Colour (0xff6f8094));
        g.setFont (15.0f);
        g.drawText (u ("좌우 출력을 고르고 [측정 시작]을 누르세요."),
                    juce::Rectangle<float> (plot.getX(), plot.getY(), plot.getWidth(), plot.getHeight() - (float) (int) (plot.getHeight() / 2.0f)),
                    juce::Justification::centred);
        return;
    }

    struct ChartPoint { float x, y, diffDb, hz; int index; };
    std::vector<ChartPoint> points;
    for (size_t j = 0; j < grid.size() && j < leftResult.smoothedDb.size() && j < rightResult.smoothedDb.size(); ++j)
    {
        const float l = leftResult.smoothedDb[j], r = rightResult.smoothedDb[j], f = grid[j];
        if (! std::isfinite (l) || ! std::isfinite (r) || f < viewLowHz || f > viewHighHz)
            continue;
        const float d = l - r;
        points.push_back ({ x (f), juce::jlimit (plot.getY(), plot.getBottom(), y (d)), d, f, (int) j });
    }

    if (colourMode == 0)
    {
        juce::Path path;
        for (size_t i = 0; i < points.size(); ++i)
            i == 0 ? path.startNewSubPath (points[i].x, points[i].y) : path.lineTo (points[i].x, points[i].y);
        g.setColour (juce::Colour (0xff1592c8));
        g.strokePath (path, juce::PathStrokeType (2.0f));
    }
    else
    {
        const float zero = y (0.0f);
        for (size_t i = 0; i + 1 < points.size(); ++i)
        {
            const auto& p = points[i];
            const auto& q = points[i + 1];
            const auto c = deviationColour ((p.diffDb + q.diffDb) / 2.0f);
            juce::Path quad;
            quad.startNewSubPath (p.x, zero);
            quad.lineTo (p.x, p.y);
            quad.lineTo (q.x, q.y);
            quad.lineTo (q.x, zero);
            quad.closeSubPath();
            g.setColour (c.withAlpha ((juce::uint8) 76));
            g.fillPath (quad);
            g.setColour (c);
            g.drawLine (p.x, p.y, q.x, q.y, 1.6f);
        }
    }

    g.setColour (juce::Colour (0xff6f8094));
    g.setFont (12.0f);
    g.drawText (u ("위 = 왼쪽이 큼"), juce::Rectangle<float> (plot.getX() + 50.0f, plot.getY() + 4.0f, 200.0f, 14.0f), juce::Justification::left);
    g.drawText (u ("아래 = 오른쪽이 큼"), juce::Rectangle<float> (plot.getX() + 50.0f, plot.getBottom() - 32.0f, 200.0f, 14.0f), juce::Justification::left);

    const juce::Point<int> hover ((int) hoverPosition.x, (int) hoverPosition.y);
    if (hovering && ! points.empty() && plot.toNearestInt().contains (hover))
    {
        const ChartPoint* best = &points[0];
        for (const auto& p : points)
            if (std::abs (p.x - hoverPosition.x) < std::abs (best->x - hoverPosition.x))
                best = &p;
        const auto& p = *best;
        g.setColour (juce::Colour (0x996f8094));
        g.fillRect ((float) (int) p.x, plot.getY(), 1.0f, plot.getHeight());
        const auto dot = juce::Colour (p.diffDb >= 0.0f ? 0xff4fd1ff : 0xffffb547);
        g.setColour (dot);
        g.fillEllipse (p.x - 3.5f, p.y - 3.5f, 7.0f, 7.0f);
        g.setColour (juce::Colour (0xff07101a));
        g.drawEllipse (p.x - 3.5f, p.y - 3.5f, 7.0f, 7.0f, 1.2f);
        float bx = p.x + 10.0f, by = p.y - 58.0f;
        if (p.x + 128.0f > plot.getRight())
            bx = p.x - 128.0f;
        if (by < plot.getY())
            by = p.y + 10.0f;
        g.setColour (juce::Colour (0xf50d1925));
        g.fillRoundedRectangle (bx, by, 118.0f, 50.0f, 6.0f);
        g.setColour (juce::Colour (0xff253a4f));
        g.drawRoundedRectangle (bx, by, 118.0f, 50.0f, 6.0f, 1.0f);
        g.setFont (juce::Font (12.0f, juce::Font::bold));
        g.setColour (juce::Colour (0xffecf1f6));
        const juce::String hz = p.hz < 1000.0f ? juce::String (juce::roundToInt (p.hz)) + " Hz"
                                               : (p.hz < 10000.0f ? juce::String (p.hz / 1000.0f, 1) : juce::String (juce::roundToInt (p.hz / 1000.0f))) + " kHz";
        g.drawText (hz, juce::Rectangle<float> (bx + 8.0f, by + 4.0f, 102.0f, 16.0f), juce::Justification::left);
        g.setColour (dot);
        g.drawText ((p.diffDb >= 0.0f ? "+" : "") + juce::String (p.diffDb, 2) + " dB",
                    juce::Rectangle<float> (bx + 8.0f, by + 20.0f, 102.0f, 14.0f), juce::Justification::left);
        g.setColour (juce::Colour (0xff6f8094));
        g.drawText (juce::String (leftResult.smoothedDb[(size_t) p.index], 1) + " / " + juce::String (rightResult.smoothedDb[(size_t) p.index], 1) + " dB",
                    juce::Rectangle<float> (bx + 8.0f, by + 34.0f, 102.0f, 14.0f), juce::Justification::left);
    }
}

void ImagingPanel::mouseMove (const juce::MouseEvent& e)
{
    const auto chart = computeLayout (getWidth(), getHeight()).chart;
    hovering = chart.contains (e.getPosition());
    hoverPosition = e.position;
    repaint (chart);
}

void ImagingPanel::mouseExit (const juce::MouseEvent&)
{
    if (hovering)
    {
        hovering = false;
        repaint (computeLayout (getWidth(), getHeight()).chart);
    }
}

//==============================================================================
ImagingPanel::RegionList::RegionList (ImagingPanel& o) : owner (o) {}

void ImagingPanel::RegionList::paint (juce::Graphics& g)
{
    const int W = std::max (getWidth() - 24, 0), H = std::max (getHeight() - 24, 0);
    g.setColour (juce::Colour (0xff0d1925));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);
    g.setColour (juce::Colour (0xffecf1f6));
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText (u ("치우친 대역"), juce::Rectangle<int> (12, 12, W, std::min (H, 20)), juce::Justification::left);
    int y = 12 + std::min (H, 24);
    int left = H - std::min (H, 24);

    const auto& regions = owner.regions;
    if (regions.empty())
    {
        g.setColour (juce::Colour (0xff6f8094));
        g.setFont (13.0f);
        g.drawFittedText (owner.leftResult.valid && owner.rightResult.valid ? u ("1.5 dB 넘게 치우친 대역이 없습니다.") : u ("측정하면 여기에 표시됩니다."),
                          juce::Rectangle<int> (12, y, W, left), juce::Justification::topLeft, 3);
        return;
    }
    for (size_t i = 0; i < regions.size() && left >= 38; ++i, y += 38, left -= 38)
    {
        const auto& r = regions[i];
        if ((int) i == owner.selectedRegion)
        {
            g.setColour (juce::Colour (0x291592c8));
            g.fillRoundedRectangle (12.0f, (float) y, (float) W, 38.0f, 8.0f);
        }
        g.setColour (juce::Colour (r.meanDiffDb > 0.0f ? 0xff4fd1ff : 0xffffb547));
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        g.drawText (formatBandHz (r.loHz) + " - " + formatBandHz (r.hiHz), juce::Rectangle<int> (20, y + 2, std::max (W - 16, 0), 16),
                    juce::Justification::left);
        g.setColour (juce::Colour (0xffa7b5c4));
        g.setFont (12.0f);
        g.drawText ((r.meanDiffDb > 0.0f ? u ("왼쪽이 ") : u ("오른쪽이 ")) + juce::String (std::abs (r.meanDiffDb), 1) + u (" dB 큼  ·  ") + fixAdvice (r),
                    juce::Rectangle<int> (20, y + 18, std::max (W - 16, 0), 18), juce::Justification::topLeft);
    }
}

void ImagingPanel::RegionList::mouseDown (const juce::MouseEvent& e)
{
    const int H = std::max (getHeight() - 24, 0);
    const int top = 12 + std::min (H, 24);
    const int rows = (H - std::min (H, 24)) / 38;
    const double position = (e.position.y - (float) top) / 38.0;
    if (position < 0.0)
        return;
    const int row = (int) std::floor (position);
    if (row < (int) owner.regions.size() && row < rows)
        owner.selectRegion (row);
}
