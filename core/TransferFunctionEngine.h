#pragma once

#include "core/Fft.h"
#include "core/TransferFunctionSnapshot.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/** The settings of a TransferFunctionEngine as one plain value, for
    TransferFunctionEngine::setSettings() and getSettings(). */
struct TransferFunctionConfig
{
    int fftOrder = 14;              // frame length N = 2^fftOrder (9 … 17)
    float averaging = 0.95f;        // weight of the old averages from the third frame on
    int minFrames = 20;             // frames averaged before the first result
    float impulsePreMs = 5.0f;      // impulse kept before its peak
    float impulsePostMs = 150.0f;   // impulse kept after its peak
    int window = 0;                 // 0 Hann, 1 Hamming, 2 Blackman, 3 rectangular
    double sampleRate = 48000.0;    // Hz
};

/** Settings of a TransferFunctionEngine. The owner may write them at any
    time, also while the worker analyses: one by one through these atomics, or
    as a whole set with TransferFunctionEngine::setSettings(). The worker
    copies them once per frame under the engine's settings lock, so a frame
    never mixes an old and a new set written by setSettings(). */
struct TransferFunctionSettings
{
    std::atomic<int> fftOrder { 14 };           // frame length N = 2^fftOrder (9 … 17)
    std::atomic<float> averaging { 0.95f };     // weight of the old averages from the third frame on
    std::atomic<int> minFrames { 20 };          // frames averaged before the first result
    std::atomic<float> impulsePreMs { 5.0f };   // impulse kept before its peak
    std::atomic<float> impulsePostMs { 150.0f };// impulse kept after its peak
    std::atomic<int> window { 0 };              // 0 Hann, 1 Hamming, 2 Blackman, 3 rectangular
    std::atomic<double> sampleRate { 48000.0 }; // Hz
};

/** Dual-channel transfer-function analyser of a reference signal (what is
    played) and a measured signal (what the microphone hears).

    The audio thread pushes sample pairs without locking; a worker thread owned
    by the instance averages cross and auto spectra over half-overlapping
    frames and publishes magnitude, phase, coherence, group delay, a gated
    impulse response and the delay between the signals. Readers poll newResult
    and copy a snapshot.

    The stream position is a 64-bit sample counter that is never rewound.
    reset() (message thread) marks the current position as the new start and
    bumps a generation number; the worker starts over from that mark when it
    sees the new generation, and a frame analysed across a reset is never
    published. The pushing thread needs no knowledge of resets. */
class TransferFunctionEngine : public TransferFunctionSettings
{
public:
    static constexpr int ringSize = 1 << 18;

    /** Starts the worker thread (idle until enabled). */
    TransferFunctionEngine();
    ~TransferFunctionEngine();

    TransferFunctionEngine (const TransferFunctionEngine&) = delete;
    TransferFunctionEngine& operator= (const TransferFunctionEngine&) = delete;

    /** Audio thread: ignored unless enabled; otherwise appends n pairs and
        wakes the worker. No allocation, no lock. */
    void push (const float* reference, const float* measured, int n) noexcept;

    /** Message thread: forgets the averages, the delay estimate and the
        pending-result flag. The last published snapshot stays available. */
    void reset();

    /** Message thread: a copy of the published results; clears newResult. */
    TransferFunctionSnapshot getSnapshot();

    /** Samples pushed (while enabled) since the last reset. */
    std::uint64_t samplesSinceReset() const noexcept;

    /** Message thread (any thread but the audio thread): writes the whole set
        under the settings lock; the worker takes it with its next frame. A
        page that rewrites its settings on every timer tick calls this. When
        the frame length differs from the one being averaged, the worker
        restarts its averages (no result until minFrames new frames); other
        changes apply from the next frame on without a restart. */
    void setSettings (const TransferFunctionConfig& settings);

    /** The current settings as one consistent set. */
    TransferFunctionConfig getSettings() const;

    /** Frames averaged since the last reset, as counted by the worker. */
    int framesAveraged() const noexcept { return frameCountPublic.load(); }

    std::atomic<bool> newResult { false };   // a result was published since the last getSnapshot
    std::atomic<bool> enabled { false };     // push accepts data and the worker analyses

private:
    void workerLoop();
    /** Analyses one frame of n pairs and publishes the result once enough
        frames are averaged: the steps below, in this order. */
    void processFrame (const float* reference, const float* measured, int n);
    /** The lag taken off the reference (estimated once per reset), 0 … n/2. */
    int alignmentShift (const float* reference, const float* measured, int n);
    /** The windowed frames, the reference shifted by `shift`, into the
        spectra bufX and bufY. */
    void transformFrames (const float* reference, const float* measured, int n, int shift);
    /** Adds the frame's cross and auto spectra to the averages (h + 1 bins);
        a new frame length starts them over. */
    void averageSpectra (int h);
    /** Counts the frame; true once enough are averaged to publish. */
    bool countFrame();
    /** Magnitude, phase and coherence from the averages, and into bufImpulse
        the spectrum of the impulse (weighted by the coherence squared). */
    void transferAndCoherence (TransferFunctionSnapshot& result, int h);
    /** The group delay from the central difference of the phase. */
    static void groupDelay (TransferFunctionSnapshot& result, int h, double fs);
    struct ImpulsePeak
    {
        int index = 0;         // the sample of largest magnitude
        double refined = 0.0;  // between samples, by a parabola through it and its neighbours
    };
    /** The impulse response (bufImpulse, normalised to its peak) and its peak. */
    ImpulsePeak impulsePeak (int n);
    /** The impulse gated and faded around its peak p into the result, which
        it normalises; where the peak lies in the gate. */
    int gateImpulse (TransferFunctionSnapshot& result, int p, int n) const;
    /** The delay and peak times, and the result marked valid. */
    void placeArrival (TransferFunctionSnapshot& result, ImpulsePeak peak, int peakInGate, int shift, int n) const;
    /** Publishes the result, unless a reset arrived while it was made. */
    void publish (TransferFunctionSnapshot result);
    int estimateDelay (const float* reference, const float* measured, int n);
    void prepareBuffers (int order, int windowType);
    TransferFunctionConfig readSettings() const;

    // Written by the audio thread, read by the worker while the writer goes
    // on: every sample is a relaxed atomic, so a frame the writer laps while
    // it is copied is torn but never undefined, and the worker drops it.
    std::unique_ptr<std::atomic<float>[]> referenceRing, measuredRing;
    std::atomic<std::uint64_t> writeIndex { 0 };   // samples pushed in total
    std::atomic<std::uint64_t> resetMark { 0 };    // writeIndex at the latest reset
    std::atomic<std::uint64_t> resetGeneration { 0 };

    // Guards whole-set writes and the worker's per-frame copy of the settings.
    mutable std::mutex settingsLock;

    // Worker-only state.
    TransferFunctionConfig frameSettings;   // the settings of the frame being analysed
    std::uint64_t workerGeneration = 0;
    std::uint64_t readIndex = 0;
    std::vector<double> crossRe, crossIm, autoReference, autoMeasured;
    int frameCount = 0;
    int referenceDelay = -1;
    int preparedOrder = -1, preparedWindow = -1;
    std::unique_ptr<Fft> frameFft, delayFft;
    std::vector<float> frameReference, frameMeasured, windowValues;
    std::vector<float> bufX, bufY, bufImpulse, delayX, delayY;
    std::atomic<int> frameCountPublic { 0 };

    // Published results, guarded by resultLock.
    std::mutex resultLock;
    TransferFunctionSnapshot published;

    std::atomic<bool> threadRun { false };
    std::atomic<bool> dataReady { false };
    std::mutex wakeLock;
    std::condition_variable wake;
    std::thread worker;
};

/** A new engine with the default settings and its worker running. */
std::unique_ptr<TransferFunctionEngine> makeTransferFunctionEngine();
