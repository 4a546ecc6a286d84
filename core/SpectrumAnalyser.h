#pragma once

#include "core/Fft.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

/** Ring-buffered FFT level analyser.

    The audio thread pushes blocks; once the ring holds N samples every push
    computes a new spectrum of N/2 + 1 levels in dB (bin k at k · fs / N Hz,
    Hann-windowed, 20·log10(|X| · windowGain / (N/2)) with windowGain =
    1 / sqrt(2 · mean(w²)); a full-scale sine centred on a bin reads about
    −4.8 dB, not 0 dB) and publishes it through three slots: the writer
    fills its own slot and swaps it with the shared middle one in one atomic
    exchange; a reader swaps its own slot with the middle one when that holds
    a newer spectrum and copies its own slot. So the writer never writes the
    slot a reader is copying, however often it publishes meanwhile, and
    neither side waits for the other. Readers take a lock among themselves
    only (never touched by the audio thread).

    reset() may be called on the message thread while the audio thread
    pushes: it only raises a request that the next push consumes, so the audio
    thread never waits and the ring is never cleared under its feet. From the
    moment reset() returns, getLatest() reports nothing until a spectrum made
    only of samples pushed after the reset has been published. */
class SpectrumAnalyser
{
public:
    /** size is rounded up to a power of two N (1000 → 1024); smoothing is
        the weight of the previous spectrum (0 = none). */
    SpectrumAnalyser (int size, float smoothing);

    SpectrumAnalyser (const SpectrumAnalyser&) = delete;
    SpectrumAnalyser& operator= (const SpectrumAnalyser&) = delete;

    /** Audio thread (or a single other writer). Keeps the last min(count, N)
        samples; publishes a spectrum whenever the ring is full. No allocation,
        no lock. */
    void push (const float* samples, int count) noexcept;

    /** Forgets the ring and the published spectrum (message thread). */
    void reset() noexcept;

    /** False when nothing was published since the last reset (out is left
        as it is); otherwise out becomes the latest spectrum (N/2 + 1 values
        in dB) and the result is true. */
    bool getLatest (std::vector<float>& out) const;

    int getFftSize() const noexcept { return fftSize; }
    int getNumBins() const noexcept { return fftSize / 2 + 1; }

private:
    void analyse (bool smoothWithPrevious) noexcept;

    int fftSize = 0;
    float smoothing = 0.0f;

    std::vector<float> ring;
    int writePos = 0;
    int filled = 0;

    std::vector<float> hannWindow;
    float windowGain = 1.0f;
    std::unique_ptr<Fft> fft;
    std::vector<float> fftBuffer;

    // The hand-over: writeSlot belongs to the writer, readSlot to the
    // readers, middle (a slot index, plus freshBit while it holds a spectrum
    // no reader has taken yet) is shared. lastSpectrum is the writer's own
    // copy of what it published last, the previous spectrum for smoothing.
    static constexpr int freshBit = 4, slotMask = 3;
    std::vector<float> spectrumDb[3];
    std::vector<float> lastSpectrum;
    int writeSlot = 0;
    mutable std::atomic<int> middle { 1 };
    mutable int readSlot = 2;
    mutable std::mutex readerLock;

    // Reset hand-over: reset() bumps resetGeneration; the writer notices the
    // change at its next push and clears its ring. publishedGeneration holds
    // (writer generation + 1) of the latest published spectrum, 0 for none, so
    // "has data" means publishedGeneration == resetGeneration + 1.
    std::atomic<std::uint64_t> resetGeneration { 0 };
    std::atomic<std::uint64_t> publishedGeneration { 0 };
    std::uint64_t writerGeneration = 0;
};
