#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

/** The one FFT facility of the program. Same packing and scaling as
    juce::dsp::FFT (real-only forward transform into interleaved complex
    pairs, inverse scaled by 1/N), so code written against one reads the same
    with the other. It runs on FFTW (single precision). Plans are made once
    per size, shared by every Fft of that size and kept for the life of the
    program; an Fft object itself is cheap to make and copy.

    Making an Fft of a size that has no plan yet plans it, which can take
    milliseconds (see Fft.cpp for the planning rigour): call prepare() for
    every size the audio thread will use before the audio starts. perform
    calls never plan, allocate or lock, and may run on several threads at once.

    Buffers aligned to 16 bytes (std::vector<float> storage, Fft::Buffer) take
    the vector code paths; any other buffer works through a slower plan made
    for unaligned data. Fft::Buffer (64-byte aligned) is the fastest for large
    transforms. */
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
        first N/2 + 1 complex pairs (or all N when onlyNonNegative is false)
        hold the spectrum. */
    void performRealOnlyForwardTransform (float* data, bool onlyNonNegative = false) const noexcept;

    /** data holds 2·N floats of interleaved complex pairs (the non-negative
        half is enough); afterwards the first N floats are the real signal,
        scaled by 1/N. */
    void performRealOnlyInverseTransform (float* data) const noexcept;

    /** Complex transform of N points from input to output (the same buffer
        or two); the inverse is scaled by 1/N. */
    void perform (const std::complex<float>* input, std::complex<float>* output, bool inverse) const noexcept;

    /** Allocator of storage aligned to 64 bytes (a cache line, and what the
        widest vector code likes); Fft::Buffer is a vector of floats using it,
        the buffer to give the large transforms. */
    template <typename T>
    struct AlignedAllocator
    {
        using value_type = T;
        static constexpr std::size_t alignment = 64;

        AlignedAllocator() noexcept = default;
        template <typename U>
        AlignedAllocator (const AlignedAllocator<U>&) noexcept {}

        T* allocate (std::size_t n) { return static_cast<T*> (::operator new (n * sizeof (T), std::align_val_t (alignment))); }
        void deallocate (T* p, std::size_t) noexcept { ::operator delete (p, std::align_val_t (alignment)); }

        template <typename U>
        bool operator== (const AlignedAllocator<U>&) const noexcept { return true; }
        template <typename U>
        bool operator!= (const AlignedAllocator<U>&) const noexcept { return false; }
    };

    using Buffer = std::vector<float, AlignedAllocator<float>>;

    struct Plans;

private:
    int order = 0, size = 1;
    std::shared_ptr<const Plans> plans;
};
