#include "core/Fft.h"

#include <fftw3.h>

#include <array>
#include <cstdint>
#include <mutex>

// Planning rigour: FFTW_ESTIMATE, on buffers aligned for SIMD (not
// FFTW_UNALIGNED, which keeps FFTW from its vector code paths).
// FFTW_MEASURE was tried: it times candidate algorithms and ran up to 2× faster
// at 2^14–2^20, but planning took 0.5–8 s per size on a loaded machine (more
// than a page's whole analysis, and prepare() plans every size up to its
// order), and the plan it picks depends on those timings, so results would
// differ in the last bits from run to run. Estimated plans take milliseconds
// and are the same on every run.
namespace
{
constexpr int maxOrder = 24;
constexpr unsigned rigour = FFTW_ESTIMATE;

int clampOrder (int order) noexcept
{
    return order < 0 ? 0 : (order > maxOrder ? maxOrder : order);
}
} // namespace

struct Fft::Plans
{
    explicit Plans (int order) : n (1 << order)
    {
        // Real transforms run in place on 2·N floats, as the callers hand them
        // in; complex ones in place or from one buffer to another.
        auto* a = fftwf_alloc_complex ((size_t) n + 1);
        auto* b = fftwf_alloc_complex ((size_t) n + 1);
        auto* real = reinterpret_cast<float*> (a);
        forward = fftwf_plan_dft_r2c_1d (n, real, a, rigour);
        inverse = fftwf_plan_dft_c2r_1d (n, a, real, rigour);
        complexForward = fftwf_plan_dft_1d (n, a, b, FFTW_FORWARD, rigour);
        complexInverse = fftwf_plan_dft_1d (n, a, b, FFTW_BACKWARD, rigour);
        complexForwardInPlace = fftwf_plan_dft_1d (n, a, a, FFTW_FORWARD, rigour);
        complexInverseInPlace = fftwf_plan_dft_1d (n, a, a, FFTW_BACKWARD, rigour);

        // One float off: planned for data of any alignment, a fallback for
        // callers whose buffer does not start on a 16-byte boundary.
        auto* shifted = real + 1;
        auto* shiftedComplex = reinterpret_cast<fftwf_complex*> (shifted);
        auto* shiftedB = reinterpret_cast<fftwf_complex*> (reinterpret_cast<float*> (b) + 1);
        constexpr unsigned anyAlignment = FFTW_ESTIMATE | FFTW_UNALIGNED;
        forwardUnaligned = fftwf_plan_dft_r2c_1d (n, shifted, shiftedComplex, anyAlignment);
        inverseUnaligned = fftwf_plan_dft_c2r_1d (n, shiftedComplex, shifted, anyAlignment);
        complexForwardUnaligned = fftwf_plan_dft_1d (n, shiftedComplex, shiftedB, FFTW_FORWARD, anyAlignment);
        complexInverseUnaligned = fftwf_plan_dft_1d (n, shiftedComplex, shiftedB, FFTW_BACKWARD, anyAlignment);
        complexForwardInPlaceUnaligned = fftwf_plan_dft_1d (n, shiftedComplex, shiftedComplex, FFTW_FORWARD, anyAlignment);
        complexInverseInPlaceUnaligned = fftwf_plan_dft_1d (n, shiftedComplex, shiftedComplex, FFTW_BACKWARD, anyAlignment);
        fftwf_free (a);
        fftwf_free (b);
    }

    ~Plans()
    {
        for (auto p : { forward, inverse, forwardUnaligned, inverseUnaligned,
                        complexForward, complexInverse, complexForwardInPlace, complexInverseInPlace,
                        complexForwardUnaligned, complexInverseUnaligned,
                        complexForwardInPlaceUnaligned, complexInverseInPlaceUnaligned })
            if (p != nullptr)
                fftwf_destroy_plan (p);
    }

    Plans (const Plans&) = delete;
    Plans& operator= (const Plans&) = delete;

    int n;
    fftwf_plan forward = nullptr, inverse = nullptr, forwardUnaligned = nullptr, inverseUnaligned = nullptr;
    fftwf_plan complexForward = nullptr, complexInverse = nullptr, complexForwardInPlace = nullptr, complexInverseInPlace = nullptr;
    fftwf_plan complexForwardUnaligned = nullptr, complexInverseUnaligned = nullptr;
    fftwf_plan complexForwardInPlaceUnaligned = nullptr, complexInverseInPlaceUnaligned = nullptr;
};

namespace
{
// FFTW's planner is not thread-safe: every plan is made and destroyed under
// this one lock. Executing plans needs no lock.
struct PlanCache
{
    std::mutex lock;
    std::array<std::shared_ptr<const Fft::Plans>, maxOrder + 1> plans;

    std::shared_ptr<const Fft::Plans> get (int order)
    {
        std::lock_guard<std::mutex> guard (lock);
        auto& p = plans[(size_t) order];
        if (p == nullptr)
            p = std::make_shared<const Fft::Plans> (order);
        return p;
    }
};

PlanCache& cache()
{
    // Never destroyed: plans stay valid for objects that outlive static
    // destruction (analysers of other static objects).
    static auto* c = new PlanCache();
    return *c;
}

bool isAligned (const void* data) noexcept
{
    return fftwf_alignment_of (static_cast<float*> (const_cast<void*> (data))) == 0;
}
} // namespace

Fft::Fft (int o)
    : order (clampOrder (o)), size (1 << clampOrder (o)), plans (cache().get (clampOrder (o)))
{
}

void Fft::prepare (int o)
{
    for (int k = 0; k <= clampOrder (o); ++k)
        cache().get (k);
}

void Fft::performRealOnlyForwardTransform (float* data, bool onlyNonNegative) const noexcept
{
    if (order == 0 || data == nullptr)
        return;

    auto* out = reinterpret_cast<fftwf_complex*> (data);
    fftwf_execute_dft_r2c (isAligned (data) ? plans->forward : plans->forwardUnaligned, data, out);

    // The negative frequencies mirror the positive ones.
    if (! onlyNonNegative)
        for (int i = size / 2 + 1; i < size; ++i)
        {
            data[2 * i] = data[2 * (size - i)];
            data[2 * i + 1] = -data[2 * (size - i) + 1];
        }
}

void Fft::performRealOnlyInverseTransform (float* data) const noexcept
{
    if (order == 0 || data == nullptr)
        return;

    auto* in = reinterpret_cast<fftwf_complex*> (data);
    fftwf_execute_dft_c2r (isAligned (data) ? plans->inverse : plans->inverseUnaligned, in, data);

    const float scale = 1.0f / (float) size;
    for (int i = 0; i < size; ++i)
        data[i] *= scale;
}

void Fft::perform (const std::complex<float>* input, std::complex<float>* output, bool inverseTransform) const noexcept
{
    if (input == nullptr || output == nullptr)
        return;

    // std::complex<float> and fftwf_complex share their layout.
    auto* in = reinterpret_cast<fftwf_complex*> (const_cast<std::complex<float>*> (input));
    auto* out = reinterpret_cast<fftwf_complex*> (output);
    const bool aligned = isAligned (input) && isAligned (output);
    const auto& p = *plans;
    fftwf_plan plan;
    if (input == output)
        plan = inverseTransform ? (aligned ? p.complexInverseInPlace : p.complexInverseInPlaceUnaligned)
                                : (aligned ? p.complexForwardInPlace : p.complexForwardInPlaceUnaligned);
    else
        plan = inverseTransform ? (aligned ? p.complexInverse : p.complexInverseUnaligned)
                                : (aligned ? p.complexForward : p.complexForwardUnaligned);
    fftwf_execute_dft (plan, in, out);

    if (inverseTransform)
    {
        const float scale = 1.0f / (float) size;
        for (int i = 0; i < size; ++i)
            output[i] *= scale;
    }
}
