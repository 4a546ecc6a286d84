#include "core/Fft.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <mutex>

namespace
{
    constexpr int maxOrder = 24;

    struct PlanCache
    {
        std::mutex lock;
        std::array<std::shared_ptr<const juce::dsp::FFT>, maxOrder + 1> plans;

        std::shared_ptr<const juce::dsp::FFT> get (int order)
        {
            std::lock_guard<std::mutex> guard (lock);
            auto& p = plans[(size_t) order];
            if (p == nullptr)
                p = std::make_shared<const juce::dsp::FFT> (order);
            return p;
        }
    };

    PlanCache& cache()
    {
        static PlanCache c;
        return c;
    }

    int clampOrder (int order) noexcept
    {
        return order < 0 ? 0 : (order > maxOrder ? maxOrder : order);
    }
}

Fft::Fft (int o)
    : order (clampOrder (o)), size (1 << clampOrder (o)), impl (cache().get (clampOrder (o)))
{
}

void Fft::prepare (int o)
{
    for (int k = 0; k <= clampOrder (o); ++k)
        cache().get (k);
}

void Fft::performRealOnlyForwardTransform (float* data, bool onlyNonNegative) const noexcept
{
    impl->performRealOnlyForwardTransform (data, onlyNonNegative);
}

void Fft::performRealOnlyInverseTransform (float* data) const noexcept
{
    impl->performRealOnlyInverseTransform (data);
}
