#pragma once

#include <memory>

namespace juce { namespace dsp { class FFT; } }

/** The one FFT facility of the program. Same packing and scaling as
    juce::dsp::FFT (real-only forward transform into interleaved complex
    pairs, inverse scaled by 1/N), so code written against one reads the same
    with the other. Plans are made once per size and shared by every Fft of
    that size; an Fft object itself is cheap to make and copy.

    Making an Fft of a size that has no plan yet plans it, which can take
    milliseconds: call prepare() for every size the audio thread will use
    before the audio starts. perform calls never plan, allocate or lock. */
class Fft
{
public:
    /** 2^order points; order 0 … 24. */
    explicit Fft (int order);

    /** Plans every size up to and including `order` that is not planned yet.
        Message thread or a worker; never the audio thread. */
    static void prepare (int order);

    int getSize() const noexcept { return size; }
    int getOrder() const noexcept { return order; }

    /** data holds 2·N floats; the first N are the real input. Afterwards the
        first N + 1 complex pairs (or all N when onlyNonNegative is false)
        hold the spectrum. */
    void performRealOnlyForwardTransform (float* data, bool onlyNonNegative = false) const noexcept;

    /** data holds 2·N floats of interleaved complex pairs (the non-negative
        half is enough); afterwards the first N floats are the real signal,
        scaled by 1/N. */
    void performRealOnlyInverseTransform (float* data) const noexcept;

private:
    int order = 0, size = 1;
    std::shared_ptr<const juce::dsp::FFT> impl;
};
