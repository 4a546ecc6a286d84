#pragma once

// The room-acoustics page's measurement without a device: its pink noise (at
// the default level, 40 %) and what a microphone hears go through a
// TransferFunctionEngine with the page's analysis settings, frame by frame,
// and the engine's published results come back. The first result comes with
// the 20th frame, as on the page; further frames each give one more, with
// the gate after the peak set anew for each (the page's IR lengths).

#include "core/PinkNoiseSource.h"
#include "core/TransferFunctionEngine.h"

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace roomMeasurement
{
/** The page's noise at its default level ((40 / 100)² = 0.16). */
inline std::vector<float> pinkNoise (std::size_t n, juce::int64 seed, double amplitude = 0.16)
{
    PinkNoiseSource source (seed);
    std::vector<float> x (n);
    source.fill (x.data(), (int) n, amplitude);
    return x;
}

/** Samples the engine takes for the first result and `more` results after it
    at frames of 2^order. */
inline std::size_t samplesFor (int order, int more = 0)
{
    const std::size_t n = (std::size_t) 1 << order;
    return n + n / 4 + (std::size_t) (19 + more) * (n / 2);
}

inline bool waitFor (const std::function<bool()>& condition, int timeoutMs = 20000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    return true;
}

/** The results of measuring `microphone` against `reference` at frames of
    2^order: one for each gate (ms after the peak), the first at the 20th
    frame, each further one a frame later. Empty when the engine stalls or
    the signals run out. */
inline std::vector<TransferFunctionSnapshot> measure (const std::vector<float>& reference, const std::vector<float>& microphone,
                                                      int order, const std::vector<float>& gatesMs)
{
    std::vector<TransferFunctionSnapshot> results;
    auto engine = makeTransferFunctionEngine();
    TransferFunctionConfig config;
    config.fftOrder = order;
    config.averaging = 0.92f;
    config.minFrames = 20;
    config.impulsePreMs = 20.0f;
    config.window = 0;
    config.impulsePostMs = gatesMs.empty() ? 150.0f : gatesMs.front();
    engine->setSettings (config);
    engine->enabled = true;

    const std::size_t frame = (std::size_t) 1 << order;
    std::size_t position = 0;
    while (results.size() < gatesMs.size())
    {
        const int before = engine->framesAveraged();
        const std::size_t n = before == 0 ? frame + frame / 4 : frame / 2;
        if (position + n > reference.size() || position + n > microphone.size())
            return {};
        if (before >= 19)
        {
            config.impulsePostMs = gatesMs[results.size()];
            engine->setSettings (config);
        }
        engine->push (reference.data() + position, microphone.data() + position, (int) n);
        position += n;
        if (! waitFor ([&] { return engine->framesAveraged() == before + 1; }))
            return {};
        if (before >= 19)
        {
            if (! waitFor ([&] { return engine->newResult.load(); }))
                return {};
            results.push_back (engine->getSnapshot());
        }
    }
    return results;
}
} // namespace roomMeasurement
