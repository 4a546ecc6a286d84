#pragma once

#include "core/DropoutCheck.h"
#include "core/ExpSweep.h"
#include "core/Utf8.h"
#include "pages/verify/ImpedanceDisplay.h"
#include "widgets/CallbackRegistration.h"
#include "widgets/DeviceNotice.h"
#include "widgets/DeviceToolPage.h"
#include "widgets/InputWatchdog.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class AudioEngine;

/** The page "impedance": a loudspeaker's impedance by the reference-resistor
    method. A 2 s exponential sweep plays on every output; device input 1
    records the voltage across the speaker, device input 2 the voltage across
    R_ref, and |Z| = |A| / |B| · R_ref with the phase of A / B. Either input
    switched off on the device page: no run, and the status names it.

    A run that gives no curve (refused, or without a usable recording)
    leaves the curve before it on the chart marked as the earlier one, and
    its result line too (earlierResultText). */
class ImpedancePanel : public DeviceToolPage
{
public:
    explicit ImpedancePanel (AudioEngine& engine);
    ~ImpedancePanel() override;

    void resized() override;
    void timerCallback() override;
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                           float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void stopActivity() override;
    bool deviceInterrupted (const juce::String& reason) override;

    void startMeasurement();
    /** Ends a run whose recording is complete and computes the curve. */
    void finishMeasurement();
    /** Ends a run early ("중지", or leaving the page while it measures): what
        was recorded is dropped and no figure is shown. */
    void stopMeasurement();

    /** Index of the resonance in |Z|, or −1: the highest point that stands
        above every other point within ±1/3 octave and above both ends of that
        window, at least 1.15 times the smallest |Z|, whose window lies inside
        the data. freqs and magnitudes are index-aligned and ascending. */
    static int findResonance (const std::vector<float>& freqs, const std::vector<float>& magnitudes);

    /** |Z| and phase per bin from 20 Hz to 20 kHz of two recordings of equal
        use (the shorter length counts). Empty when either is empty. */
    struct Curve
    {
        std::vector<float> freqs, magnitudes, phases;
    };
    static Curve computeCurve (const std::vector<float>& a, const std::vector<float>& b, double sampleRate, float rRef);

    /** The result line for a curve. */
    static juce::String resultText (const Curve& curve);

    /** What the status says when input 1 (the measurement) or input 2 (the
        reference) holds no sweep; empty when both hold it. */
    static juce::String silentInputText (bool measured, bool referenced);

    /** The result line of the curve before a run that gave none. */
    static juce::String earlierResultText (const juce::String& result);

    // Controls, visible to tests.
    juce::Slider rRefSlider;
    juce::Label rRefLabel, statusLabel, resultLabel;
    juce::TextButton measureButton { utf8 ("측정") }, stopButton { utf8 ("중지") };

    ImpedanceDisplay& getDisplay() noexcept { return *display; }
    bool isMeasuring() const noexcept { return recording.load(); }
    int getRecordTarget() const noexcept { return recordTarget; }
    size_t getSweepLength() const noexcept { return sweep.size(); }

private:
    /** Stops playing and recording, releases the device and resets the buttons. */
    void endRun();
    void computeImpedance();
    /** Drops what was recorded, so that finishMeasurement() computes no
        curve from a cut recording. */
    void discardRecording();
    /** The curve on the chart, if any, is from before this run: marked so,
        with its result line. */
    void markCurveEarlier();

    AudioEngine& engine;
    DeviceNotice notice { engine, &statusLabel, juce::String() };
    InputWatchdog inputWatchdog;
    DropoutCheck dropoutCheck;        // over the sweep's recording
    std::unique_ptr<ImpedanceDisplay> display;

    std::vector<float> sweep, recordingA, recordingB;
    ExpSweep sweepForCheck;           // the sweep with its inverse filter
    std::mutex recordingLock;
    std::atomic<bool> recording { false }, playing { false }, secondInput { false };
    int playPosition = 0;
    int recordTarget = 0;
    std::atomic<double> sampleRate { 48000.0 };
    float rRef = 10.0f;
    juce::String curveResult;         // the result line of the curve on the chart
    CallbackRegistration callback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImpedancePanel)
};
