#include "pages/verify/ImpedancePanel.h"

#include "core/AudioEngine.h"
#include "core/BlockPieces.h"
#include "core/Fft.h"
#include "core/FftOrder.h"
#include "core/SweepAnalysis.h"
#include "core/Utf8.h"
#include "widgets/NumberEntry.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <deque>

ImpedancePanel::ImpedancePanel (AudioEngine& e)
    : engine (e), display (std::make_unique<ImpedanceDisplay>()), callback (e.deviceManager, *this)
{
    addAndMakeVisible (*display);

    rRefSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    rRefSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    rRefSlider.setRange (1.0, 100.0, 0.1);
    rRefSlider.setValue (10.0, juce::sendNotificationAsync);
    rRefSlider.onValueChange = [this] {
        rRef = (float) rRefSlider.getValue();
        rRefLabel.setText ("R_ref: " + juce::String (rRef, 1) + " Ohm", juce::dontSendNotification);
    };

    rRefLabel.setText ("R_ref: 10.0 Ohm", juce::dontSendNotification);
    rRefLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    NumberEntry::attach (rRefLabel, rRefSlider, 1, nullptr);

    statusLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    resultLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::accent));
    resultLabel.setFont (juce::Font (12.0f, juce::Font::bold));

    stylePrimaryButton (measureButton);
    styleStopButton (stopButton);
    stopButton.setEnabled (false);
    measureButton.onClick = [this] { startMeasurement(); };
    stopButton.onClick = [this] { stopMeasurement(); };

    for (juce::Component* c : std::initializer_list<juce::Component*> { &rRefSlider, &rRefLabel, &statusLabel, &resultLabel,
                                                                         &measureButton, &stopButton })
        addAndMakeVisible (c);
}

ImpedancePanel::~ImpedancePanel()
{
    stopTimer();
    callback.set (false);
}

void ImpedancePanel::resized()
{
    const int W = std::max (0, getWidth() - 12);
    const int H = std::max (0, getHeight() - 12);
    const int s = std::min (H, 76);
    display->setBounds (6, 6, W, H - s);

    const int y = H - s + 8;
    const int rowHeight = std::max (0, std::min (s, 34) - 4);
    int x = 8;
    for (const auto& [c, slot] : std::initializer_list<std::pair<juce::Component*, int>> {
             { &measureButton, 90 }, { &stopButton, 72 }, { &rRefSlider, 130 }, { &rRefLabel, 140 }, { &statusLabel, -1 } })
    {
        const int remaining = std::max (0, 8 + W - x);
        const int width = slot < 0 ? remaining : std::min (slot, remaining);
        c->setBounds (x, y, std::max (0, width - 4), rowHeight);
        x += width;
    }

    const int resultHeight = s - std::min (s, 34) - 4;
    resultLabel.setBounds (8, y + std::min (s, 34), std::max (0, getWidth() - 16), resultHeight < 1 ? 0 : resultHeight);
}

void ImpedancePanel::startMeasurement()
{
    // Whatever this run gives, the curve shown is no longer the latest.
    markCurveEarlier();
    if (! notice.deviceReady())
        return;
    // The speaker and R_ref are inputs 1 and 2 by the device's numbers; one
    // switched off would leave its place to another input.
    if (const auto off = engine.inputProblem ({ 0, 1 }); off.isNotEmpty())
    {
        statusLabel.setText (off, juce::dontSendNotification);
        return;
    }

    // The sweep is built for the rate the device runs at now.
    if (auto* device = engine.deviceManager.getCurrentAudioDevice())
        if (device->getCurrentSampleRate() > 0.0)
            sampleRate.store (device->getCurrentSampleRate());
    const double fs = sampleRate.load();

    const int count = (int) (2.0 * fs);
    const double T = count / fs, L = T / std::log (1000.0);
    sweep.resize ((size_t) count);
    for (int i = 0; i < count; ++i)
        sweep[(size_t) i] = (float) (0.5 * std::sin (2.0 * M_PI * 20.0 * L * (std::exp (i / fs / L) - 1.0)));
    // The same sweep, built for deconvolution: whether an input holds it.
    sweepForCheck = makeExpSweep (fs, 2000, 20.0, 20000.0);

    {
        std::lock_guard<std::mutex> guard (recordingLock);
        recordTarget = count - (int) (-0.3 * fs);
        recordingA.clear();
        recordingB.clear();
        recordingA.reserve ((size_t) recordTarget + 4096);
        recordingB.reserve ((size_t) recordTarget + 4096);
        secondInput.store (false);
    }

    playPosition = 0;
    playing.store (true);
    recording.store (true);

    inputWatchdog.arm ((double) recordTarget / fs);
    dropoutCheck.begin (engine.deviceManager.getCurrentAudioDevice());
    callback.set (true);

    measureButton.setEnabled (false);
    stopButton.setEnabled (true);
    statusLabel.setText (utf8 ("임피던스 측정 중..."), juce::dontSendNotification);
    startTimer (200);
}

void ImpedancePanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device != nullptr && device->getCurrentSampleRate() > 0.0)
        sampleRate.store (device->getCurrentSampleRate());
}

void ImpedancePanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                       float* const* outputs, int numOutputs, int numSamples,
                                                       const juce::AudioIODeviceCallbackContext&)
{
    BlockPieces::clearOutputs (outputs, numOutputs, numSamples);

    if (playing.load())
    {
        const int length = (int) sweep.size();
        for (int i = 0; i < numSamples && playPosition < length; ++i, ++playPosition)
            for (int c = 0; c < numOutputs; ++c)
                if (outputs[c] != nullptr)
                    outputs[c][i] = sweep[(size_t) playPosition];
        if (playPosition >= length)
            playing.store (false);
    }

    if (! recording.load())
        return;

    // Inputs 1 and 2 by the device's numbers, wherever the block has them.
    const float* const measured = engine.inputBuffer (inputs, numInputs, 0);
    const float* const reference = engine.inputBuffer (inputs, numInputs, 1);

    std::lock_guard<std::mutex> guard (recordingLock);
    const bool second = reference != nullptr;
    if (second)
        secondInput.store (true);

    // Never past the capacity reserved at the start: the audio thread does
    // not allocate.
    auto append = [numSamples] (std::vector<float>& to, const float* from) {
        const auto room = to.capacity() - to.size();
        to.insert (to.end(), from, from + std::min ((size_t) numSamples, room));
    };
    if (measured != nullptr)
    {
        inputWatchdog.blockArrived();
        append (recordingA, measured);
    }
    if (second)
        append (recordingB, reference);
    // The run's last block is in; the recording goes on until it is judged.
    if (! playing.load() && recordingA.size() >= (size_t) recordTarget)
        dropoutCheck.end (sampleRate.load(), numSamples);
}

void ImpedancePanel::timerCallback()
{
    if (recording.load() && inputWatchdog.expired())
    {
        discardRecording();
        finishMeasurement();
        notice.show (DeviceNotice::noInputText());
        return;
    }

    size_t recorded = 0;
    {
        std::lock_guard<std::mutex> guard (recordingLock);
        recorded = recordingA.size();
    }
    // Judged once the device's notice of a block lost near the end would
    // have come.
    if (! playing.load() && recorded >= (size_t) recordTarget && dropoutCheck.settled())
        finishMeasurement();
}

void ImpedancePanel::stopActivity()
{
    // Leaving the page ends a run as its stop button does; leaving it idle
    // changes nothing.
    if (recording.load())
        stopMeasurement();
}

void ImpedancePanel::stopMeasurement()
{
    endRun();
    discardRecording();
    display->setData ({}, {}, {});
    curveResult.clear();
    resultLabel.setText ({}, juce::dontSendNotification);
    statusLabel.setText (utf8 ("중지됨"), juce::dontSendNotification);
}

bool ImpedancePanel::deviceInterrupted (const juce::String& reason)
{
    if (! recording.load())
        return false;
    // A recording cut short is no measurement.
    discardRecording();
    finishMeasurement();
    notice.show (reason);
    return true;
}

void ImpedancePanel::discardRecording()
{
    std::lock_guard<std::mutex> guard (recordingLock);
    recordingA.clear();
    recordingB.clear();
}

void ImpedancePanel::endRun()
{
    recording.store (false);
    playing.store (false);
    callback.set (false);
    stopTimer();
    measureButton.setEnabled (true);
    stopButton.setEnabled (false);
}

void ImpedancePanel::markCurveEarlier()
{
    if (display->getMagnitudes().empty())
    {
        resultLabel.setText ({}, juce::dontSendNotification);
        return;
    }
    display->setEarlier (true);
    resultLabel.setText (earlierResultText (curveResult), juce::dontSendNotification);
}

juce::String ImpedancePanel::earlierResultText (const juce::String& result)
{
    return utf8 ("이전 측정: ") + result;
}

void ImpedancePanel::finishMeasurement()
{
    endRun();

    // An input switched off while the run went (the device was set up
    // again) gives no figure either.
    if (const auto off = engine.inputProblem ({ 0, 1 }); off.isNotEmpty())
    {
        statusLabel.setText (off, juce::dontSendNotification);
        return;
    }

    std::lock_guard<std::mutex> guard (recordingLock);
    if (recordingA.empty())
    {
        statusLabel.setText (utf8 ("입력 신호가 녹음되지 않았습니다 -- 입력 장치와 채널을 확인하세요"), juce::dontSendNotification);
        return;
    }
    if (dropoutCheck.droppedSince (engine.deviceManager.getCurrentAudioDevice()))
    {
        // A lost block leaves a gap in both recordings: no curve from them
        // (an earlier one stays).
        notice.show (DropoutCheck::droppedText());
        return;
    }
    if (! secondInput.load() || recordingB.empty())
    {
        statusLabel.setText (utf8 ("입력 2채널 필요: CH1 = 스피커, CH2 = R_ref 양단"), juce::dontSendNotification);
        resultLabel.setText (utf8 ("기준 채널이 없어 임피던스를 계산할 수 없습니다"), juce::dontSendNotification);
        return;
    }
    // An input that holds no sweep (a cable not connected) would divide by
    // its noise: no figures from it (an earlier curve stays).
    const bool measured = holdsSweep (recordingA, sweepForCheck, 0);
    const bool referenced = holdsSweep (recordingB, sweepForCheck, 0);
    if (! measured || ! referenced)
    {
        statusLabel.setText (silentInputText (measured, referenced), juce::dontSendNotification);
        return;
    }
    computeImpedance();
}

juce::String ImpedancePanel::silentInputText (bool measured, bool referenced)
{
    if (! measured && ! referenced)
        return utf8 ("두 입력 모두 신호가 없습니다 — 출력과 입력 연결을 확인하세요");
    if (! referenced)
        return utf8 ("기준 입력(CH2)에 신호가 없습니다 — R_ref 양단 연결을 확인하세요");
    if (! measured)
        return utf8 ("측정 입력(CH1)에 신호가 없습니다 — 스피커 양단 연결을 확인하세요");
    return {};
}

ImpedancePanel::Curve ImpedancePanel::computeCurve (const std::vector<float>& a, const std::vector<float>& b,
                                                    double fs, float resistance)
{
    Curve curve;
    // Both recordings whole (the tail after the sweep holds its late
    // arrival), cut to the shorter.
    const size_t n = std::min (a.size(), b.size());
    if (n == 0 || ! (fs > 0.0) || ! std::isfinite (resistance))
        return curve;

    Fft fft (fftOrderFor (2 * n));
    const int size = fft.getSize();
    std::vector<float> xa ((size_t) size * 2, 0.0f), xb ((size_t) size * 2, 0.0f);
    for (size_t i = 0; i < n; ++i)
    {
        xa[i] = std::isfinite (a[i]) ? a[i] : 0.0f;
        xb[i] = std::isfinite (b[i]) ? b[i] : 0.0f;
    }
    fft.performRealOnlyForwardTransform (xa.data());
    fft.performRealOnlyForwardTransform (xb.data());

    const double binWidth = fs / size;
    const int first = std::max (1, (int) std::ceil (20.0 / binWidth - 1e-9));
    const int last = std::min (size / 2, (int) std::floor (20000.0 / binWidth + 1e-9));
    const auto count = (size_t) std::max (0, last - first + 1);
    curve.freqs.reserve (count);
    curve.magnitudes.reserve (count);
    curve.phases.reserve (count);

    for (int j = first; j <= last; ++j)
    {
        const double f = j * binWidth;
        if (f < 20.0 || f > 20000.0)
            continue;
        const double ar = xa[(size_t) (2 * j)], ai = xa[(size_t) (2 * j + 1)];
        const double br = xb[(size_t) (2 * j)], bi = xb[(size_t) (2 * j + 1)];
        const double z = (std::hypot (ar, ai) + 1e-12) / (std::hypot (br, bi) + 1e-12) * resistance;
        const double phase = std::atan2 (br * ai - bi * ar, br * ar + bi * ai) * 180.0 / M_PI;
        curve.freqs.push_back ((float) f);
        curve.magnitudes.push_back ((float) z);
        curve.phases.push_back ((float) phase);
    }
    return curve;
}

int ImpedancePanel::findResonance (const std::vector<float>& freqs, const std::vector<float>& m)
{
    const int count = (int) std::min (freqs.size(), m.size());
    if (count <= 15)
        return -1;
    float smallest = m[0];
    for (int i = 0; i < count; ++i)
    {
        if (! std::isfinite (m[(size_t) i]) || ! std::isfinite (freqs[(size_t) i]))
            return -1;
        smallest = std::min (smallest, m[(size_t) i]);
    }
    if (smallest <= 0.0f)
        return -1;

    // Sliding window of ±1/3 octave about each point; both ends only move
    // up, so a monotonic queue gives each window's largest value in O(n).
    // At the low edge the window is cut at the first point: free-air
    // subwoofers resonate at 20–25 Hz, whose window reaches below 20 Hz. The
    // top of the range is left out as before: there the voice coil's
    // inductance lifts |Z| to the last point, and a cut window would take a
    // wiggle on that rise for a peak.
    const double third = std::pow (2.0, 1.0 / 3.0);
    constexpr int minSide = 3;
    std::deque<int> largest;   // indices, values decreasing
    int lo = 0, hi = -1, best = -1;

    for (int k = 0; k < count; ++k)
    {
        const double f = freqs[(size_t) k];
        if (f * third > freqs[(size_t) count - 1])
            continue;   // the window would run past the top of the data

        while (hi + 1 < count && freqs[(size_t) hi + 1] <= f * third)
        {
            ++hi;
            while (! largest.empty() && m[(size_t) largest.back()] <= m[(size_t) hi])
                largest.pop_back();
            largest.push_back (hi);
        }
        while (freqs[(size_t) lo] < f / third)
            ++lo;
        while (! largest.empty() && largest.front() < lo)
            largest.pop_front();

        if (k - lo < minSide || hi - k < minSide)
            continue;
        const float v = m[(size_t) k];
        if (v > m[(size_t) lo] && v > m[(size_t) hi] && m[(size_t) largest.front()] <= v && v >= 1.15f * smallest
            && (best < 0 || v > m[(size_t) best]))
            best = k;
    }
    return best;
}

juce::String ImpedancePanel::resultText (const Curve& curve)
{
    const int fs = findResonance (curve.freqs, curve.magnitudes);
    const juce::String head = fs >= 0 ? "Fs = " + juce::String (curve.freqs[(size_t) fs], 1) + " Hz"
                                      : juce::String (utf8 ("Fs: 측정 범위 안에 공진 없음"));
    if (curve.magnitudes.empty())
        return head + "  |  Z_min = - Ohm";
    return head + "  |  Z_min = " + juce::String (*std::min_element (curve.magnitudes.begin(), curve.magnitudes.end()), 1) + " Ohm";
}

void ImpedancePanel::computeImpedance()
{
    const auto curve = computeCurve (recordingA, recordingB, sampleRate.load(), rRef);
    display->setData (curve.freqs, curve.magnitudes, curve.phases);
    curveResult = resultText (curve);
    resultLabel.setText (curveResult, juce::dontSendNotification);
    statusLabel.setText (utf8 ("완료"), juce::dontSendNotification);
}
