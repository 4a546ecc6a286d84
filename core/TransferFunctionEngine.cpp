#include "core/TransferFunctionEngine.h"

#include "core/FftOrder.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{
constexpr std::uint64_t ringMask = (std::uint64_t) TransferFunctionEngine::ringSize - 1;
constexpr double pi = juce::MathConstants<double>::pi;
}

TransferFunctionEngine::TransferFunctionEngine()
{
    referenceRing.reset (new std::atomic<float>[(size_t) ringSize]);
    measuredRing.reset (new std::atomic<float>[(size_t) ringSize]);
    for (size_t i = 0; i < (size_t) ringSize; ++i)
    {
        referenceRing[i].store (0.0f, std::memory_order_relaxed);
        measuredRing[i].store (0.0f, std::memory_order_relaxed);
    }

    // Raised before the thread starts, so a destructor that runs at once still
    // finds the flag to clear.
    threadRun.store (true);
    worker = std::thread ([this] { workerLoop(); });
}

TransferFunctionEngine::~TransferFunctionEngine()
{
    {
        std::lock_guard<std::mutex> lock (wakeLock);
        threadRun.store (false);
    }
    wake.notify_all();
    if (worker.joinable())
        worker.join();
}

std::unique_ptr<TransferFunctionEngine> makeTransferFunctionEngine()
{
    return std::make_unique<TransferFunctionEngine>();
}

//==============================================================================
void TransferFunctionEngine::push (const float* reference, const float* measured, int n) noexcept
{
    if (! enabled.load (std::memory_order_acquire) || reference == nullptr || measured == nullptr || n <= 0)
        return;

    const auto w = writeIndex.load (std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
    {
        const auto index = (size_t) ((w + (std::uint64_t) i) & ringMask);
        referenceRing[index].store (reference[i], std::memory_order_relaxed);
        measuredRing[index].store (measured[i], std::memory_order_relaxed);
    }

    writeIndex.store (w + (std::uint64_t) n, std::memory_order_release);
    dataReady.store (true, std::memory_order_release);
    wake.notify_one();
}

void TransferFunctionEngine::reset()
{
    std::lock_guard<std::mutex> lock (resultLock);
    resetMark.store (writeIndex.load (std::memory_order_acquire), std::memory_order_release);
    resetGeneration.fetch_add (1, std::memory_order_acq_rel);
    newResult.store (false);
    frameCountPublic.store (0);
}

void TransferFunctionEngine::setSettings (const TransferFunctionConfig& c)
{
    std::lock_guard<std::mutex> lock (settingsLock);
    fftOrder.store (c.fftOrder);
    averaging.store (c.averaging);
    minFrames.store (c.minFrames);
    impulsePreMs.store (c.impulsePreMs);
    impulsePostMs.store (c.impulsePostMs);
    window.store (c.window);
    sampleRate.store (c.sampleRate);
}

TransferFunctionConfig TransferFunctionEngine::getSettings() const
{
    return readSettings();
}

TransferFunctionConfig TransferFunctionEngine::readSettings() const
{
    std::lock_guard<std::mutex> lock (settingsLock);
    TransferFunctionConfig c;
    c.fftOrder = fftOrder.load();
    c.averaging = averaging.load();
    c.minFrames = minFrames.load();
    c.impulsePreMs = impulsePreMs.load();
    c.impulsePostMs = impulsePostMs.load();
    c.window = window.load();
    c.sampleRate = sampleRate.load();
    return c;
}

std::uint64_t TransferFunctionEngine::samplesSinceReset() const noexcept
{
    const auto w = writeIndex.load();
    const auto mark = resetMark.load();
    return w >= mark ? w - mark : 0;
}

TransferFunctionSnapshot TransferFunctionEngine::getSnapshot()
{
    std::lock_guard<std::mutex> lock (resultLock);
    newResult.store (false);
    return published;
}

//==============================================================================
void TransferFunctionEngine::workerLoop()
{
    while (threadRun.load())
    {
        {
            std::unique_lock<std::mutex> lock (wakeLock);
            wake.wait_for (lock, std::chrono::milliseconds (100),
                           [this] { return dataReady.load() || ! threadRun.load(); });
        }

        if (! threadRun.load())
            break;

        // A reset starts over from the stream position it marked.
        const auto generation = resetGeneration.load (std::memory_order_acquire);
        if (generation != workerGeneration)
        {
            workerGeneration = generation;
            readIndex = resetMark.load (std::memory_order_acquire);
            crossRe.clear(); crossIm.clear(); autoReference.clear(); autoMeasured.clear();
            frameCount = 0;
            frameCountPublic.store (0);
            referenceDelay = -1;
        }

        // The flag is taken before the enabled test: data left pending when
        // the engine was disabled would otherwise keep the wait from ever
        // blocking and the worker would spin.
        if (! dataReady.exchange (false))
            continue;
        if (! enabled.load())
            continue;

        // One consistent copy of the settings for this frame.
        frameSettings = readSettings();
        const int order = juce::jlimit (9, 17, frameSettings.fftOrder);
        const int n = 1 << order;
        prepareBuffers (order, frameSettings.window);

        const auto w = writeIndex.load (std::memory_order_acquire);
        if (w < readIndex || w - readIndex < (std::uint64_t) (n + n / 4))
            continue;

        for (int i = 0; i < n; ++i)
        {
            const auto index = (size_t) ((w - (std::uint64_t) n + (std::uint64_t) i) & ringMask);
            frameReference[(size_t) i] = referenceRing[index].load (std::memory_order_relaxed);
            frameMeasured[(size_t) i] = measuredRing[index].load (std::memory_order_relaxed);
        }

        // A writer that came round to the frame's start while it was copied
        // has torn it: the next pass takes a newer one.
        if (writeIndex.load (std::memory_order_acquire) - (w - (std::uint64_t) n) > (std::uint64_t) ringSize)
            continue;

        // With the test above: one frame per n/2 new samples (50 % overlap);
        // the first frame after a reset needs n + n/4 samples.
        readIndex = w - (std::uint64_t) n + (std::uint64_t) (n / 4);
        processFrame (frameReference.data(), frameMeasured.data(), n);
    }
}

void TransferFunctionEngine::prepareBuffers (int order, int windowType)
{
    const int n = 1 << order;

    if (order != preparedOrder)
    {
        frameFft = std::make_unique<Fft> (order);
        const int m = std::min (4096, n);
        delayFft = std::make_unique<Fft> (fftOrderFor ((std::size_t) m));

        frameReference.assign ((size_t) n, 0.0f);
        frameMeasured.assign ((size_t) n, 0.0f);
        bufX.assign ((size_t) n * 2, 0.0f);
        bufY.assign ((size_t) n * 2, 0.0f);
        bufImpulse.assign ((size_t) n * 2, 0.0f);
        delayX.assign ((size_t) m * 2, 0.0f);
        delayY.assign ((size_t) m * 2, 0.0f);
        preparedOrder = order;
        preparedWindow = -1;
    }

    if (windowType != preparedWindow)
    {
        windowValues.resize ((size_t) n);
        for (int j = 0; j < n; ++j)
        {
            const double t = 2.0 * pi * j / n;
            double v;
            switch (windowType)
            {
                case 0:  v = (1.0 - std::cos (t)) * 0.5; break;
                case 1:  v = 0.54 - 0.46 * std::cos (t); break;
                case 2:  v = 0.42 - 0.5 * std::cos (t) + 0.08 * std::cos (2.0 * t); break;
                default: v = 1.0; break;
            }
            windowValues[(size_t) j] = (float) v;
        }
        preparedWindow = windowType;
    }
}

int TransferFunctionEngine::estimateDelay (const float* reference, const float* measured, int n)
{
    // Generalised cross-correlation with phase transform over the first M
    // samples: the whitened cross spectrum turns into a sharp peak at the lag
    // by which the measured signal trails the reference.
    const int m = std::min (4096, n);
    if (m < 512)
        return 0;

    std::fill (delayX.begin(), delayX.end(), 0.0f);
    std::fill (delayY.begin(), delayY.end(), 0.0f);
    for (int j = 0; j < m; ++j)
    {
        const float w = (float) ((1.0 - std::cos (2.0 * pi * j / m)) * 0.5);
        delayX[(size_t) j] = reference[j] * w;
        delayY[(size_t) j] = measured[j] * w;
    }

    delayFft->performRealOnlyForwardTransform (delayX.data(), true);
    delayFft->performRealOnlyForwardTransform (delayY.data(), true);

    for (int k = 0; k <= m / 2; ++k)
    {
        const double xr = delayX[(size_t) (2 * k)], xi = delayX[(size_t) (2 * k + 1)];
        const double yr = delayY[(size_t) (2 * k)], yi = delayY[(size_t) (2 * k + 1)];
        const double gr = xr * yr + xi * yi;   // conj(X)·Y
        const double gi = xr * yi - xi * yr;
        const double norm = std::sqrt (xr * xr + xi * xi) * std::sqrt (yr * yr + yi * yi) + 1e-15;
        delayX[(size_t) (2 * k)] = (float) (gr / norm);
        delayX[(size_t) (2 * k + 1)] = (float) (gi / norm);
    }
    std::fill (delayX.begin() + (m / 2 + 1) * 2, delayX.end(), 0.0f);
    delayFft->performRealOnlyInverseTransform (delayX.data());

    const int searchLength = std::min ((int) (0.3 * frameSettings.sampleRate), m / 2);
    if (searchLength < 1)
        return 0;

    // The largest magnitude, the first one on a tie: an inverted path gives a
    // negative peak at the true lag, which a search for the largest signed
    // value would miss in favour of some side lobe. The sign is the path's
    // polarity; it shows in the phase of H, so only the lag is kept.
    int best = 0;
    for (int lag = 1; lag < searchLength; ++lag)
        if (std::abs (delayX[(size_t) lag]) > std::abs (delayX[(size_t) best]))
            best = lag;
    return best;
}

void TransferFunctionEngine::processFrame (const float* reference, const float* measured, int n)
{
    const int h = n / 2;
    const int shift = alignmentShift (reference, measured, n);
    transformFrames (reference, measured, n, shift);
    averageSpectra (h);
    if (! countFrame())
        return;

    TransferFunctionSnapshot result;
    transferAndCoherence (result, h);
    groupDelay (result, h, frameSettings.sampleRate);
    const auto peak = impulsePeak (n);
    const int peakInGate = gateImpulse (result, peak.index, n);
    placeArrival (result, peak, peakInGate, shift, n);
    publish (std::move (result));
}

int TransferFunctionEngine::alignmentShift (const float* reference, const float* measured, int n)
{
    // 1. Remove the delay between the signals, estimated once per reset.
    if (referenceDelay < 0)
        referenceDelay = estimateDelay (reference, measured, n);
    return juce::jlimit (0, n / 2, referenceDelay);
}

void TransferFunctionEngine::transformFrames (const float* reference, const float* measured, int n, int shift)
{
    // 2–3. Windowed, shifted frames and their spectra.
    std::fill (bufX.begin(), bufX.end(), 0.0f);
    std::fill (bufY.begin(), bufY.end(), 0.0f);
    for (int j = shift; j < n; ++j)
        bufX[(size_t) j] = windowValues[(size_t) j] * reference[j - shift];
    for (int j = 0; j < n; ++j)
        bufY[(size_t) j] = windowValues[(size_t) j] * measured[j];
    frameFft->performRealOnlyForwardTransform (bufX.data(), true);
    frameFft->performRealOnlyForwardTransform (bufY.data(), true);
}

void TransferFunctionEngine::averageSpectra (int h)
{
    // 4. Exponential averaging of cross and auto spectra; a new frame length
    // restarts the averages.
    double a;
    if ((int) crossRe.size() != h + 1)
    {
        crossRe.assign ((size_t) h + 1, 0.0);
        crossIm.assign ((size_t) h + 1, 0.0);
        autoReference.assign ((size_t) h + 1, 0.0);
        autoMeasured.assign ((size_t) h + 1, 0.0);
        frameCount = 0;
        a = 1.0;
    }
    else
    {
        a = frameCount < 2 ? 1.0 / (frameCount + 1) : 1.0 - (double) frameSettings.averaging;
    }

    for (int k = 0; k <= h; ++k)
    {
        const double xr = bufX[(size_t) (2 * k)], xi = bufX[(size_t) (2 * k + 1)];
        const double yr = bufY[(size_t) (2 * k)], yi = bufY[(size_t) (2 * k + 1)];
        const auto K = (size_t) k;
        crossRe[K] = (1.0 - a) * crossRe[K] + a * (xr * yr + xi * yi);
        crossIm[K] = (1.0 - a) * crossIm[K] + a * (xr * yi - xi * yr);
        autoReference[K] = (1.0 - a) * autoReference[K] + a * (xr * xr + xi * xi);
        autoMeasured[K] = (1.0 - a) * autoMeasured[K] + a * (yr * yr + yi * yi);
    }
}

bool TransferFunctionEngine::countFrame()
{
    // 5. Nothing is published before enough frames are averaged.
    ++frameCount;
    frameCountPublic.store (frameCount);
    return frameCount >= frameSettings.minFrames;
}

void TransferFunctionEngine::transferAndCoherence (TransferFunctionSnapshot& result, int h)
{
    // 6. Transfer function, coherence and the impulse spectrum.
    result.magnitudeDb.resize ((size_t) h + 1);
    result.phaseDeg.resize ((size_t) h + 1);
    result.coherence.resize ((size_t) h + 1);
    result.groupDelayMs.assign ((size_t) h + 1, 0.0f);
    std::fill (bufImpulse.begin(), bufImpulse.end(), 0.0f);

    for (int k = 0; k <= h; ++k)
    {
        const auto K = (size_t) k;
        const double u = autoReference[K] + 1e-20;
        const float hr = (float) (crossRe[K] / u);
        const float hi = (float) (crossIm[K] / u);
        result.phaseDeg[K] = (float) (std::atan2 (hi, hr) * 180.0 / pi);
        const double coh = (crossRe[K] * crossRe[K] + crossIm[K] * crossIm[K])
                           / (autoReference[K] * autoMeasured[K] + 1e-20);
        const float c = (float) juce::jlimit (0.0, 1.0, coh);
        result.coherence[K] = c;
        result.magnitudeDb[K] = 20.0f * std::log10 (std::sqrt (hr * hr + hi * hi) + 1e-10f);
        bufImpulse[2 * K] = c * c * hr;
        bufImpulse[2 * K + 1] = c * c * hi;
    }
}

void TransferFunctionEngine::groupDelay (TransferFunctionSnapshot& result, int h, double fs)
{
    // 7. Group delay from the central phase difference.
    const double df = (fs / 2.0) / std::max (h, 1);
    for (int k = 1; k < h; ++k)
    {
        double d = (double) result.phaseDeg[(size_t) k + 1] - (double) result.phaseDeg[(size_t) k - 1];
        while (d > 180.0) d -= 360.0;
        while (d < -180.0) d += 360.0;
        result.groupDelayMs[(size_t) k] = (float) (-(d * pi / 180.0) / (4.0 * pi * df) * 1000.0);
    }
    if (h >= 2)
    {
        result.groupDelayMs[0] = result.groupDelayMs[1];
        result.groupDelayMs[(size_t) h] = result.groupDelayMs[(size_t) h - 1];
    }
}

TransferFunctionEngine::ImpulsePeak TransferFunctionEngine::impulsePeak (int n)
{
    // 8. Impulse response and its peak.
    frameFft->performRealOnlyInverseTransform (bufImpulse.data());
    float* imp = bufImpulse.data();
    int p = 0;
    float largest = 0.0f;
    for (int i = 0; i < n; ++i)
        if (std::abs (imp[i]) > largest)
        {
            largest = std::abs (imp[i]);
            p = i;
        }
    if (largest > 0.0f)
        juce::FloatVectorOperations::multiply (imp, 1.0f / largest, n);

    double q = p;
    if (p > 0 && p < n - 1)
    {
        const double A = std::abs (imp[p - 1]), B = std::abs (imp[p + 1]);
        const double C = A - 2.0 * std::abs (imp[p]) + B;
        if (std::abs (C) > 1e-12)
            q = p + 0.5 * (A - B) / C;
    }
    return { p, q };
}

int TransferFunctionEngine::gateImpulse (TransferFunctionSnapshot& result, int p, int n) const
{
    // 9. Gate around the peak. The fades stop short of the peak so the direct
    // sound survives even when the peak sits at the start (or end) of the frame.
    const double fs = frameSettings.sampleRate;
    const float* imp = bufImpulse.data();
    const int pre = (int) (frameSettings.impulsePreMs * fs / 1000.0);
    const int post = (int) (frameSettings.impulsePostMs * fs / 1000.0);
    const int start = std::max (0, p - pre);
    const int end = std::min (p + post, n);
    const int length = std::max (0, end - start);
    const int peakInGate = p - start;

    result.impulse.assign (imp + start, imp + start + length);
    const int fadeIn = std::min (length / 8, peakInGate);
    for (int i = 0; i < fadeIn; ++i)
        result.impulse[(size_t) i] *= (float) ((1.0 - std::cos (i * pi / fadeIn)) * 0.5);
    const int fadeOut = std::min (std::min (length / 4, post / 4), length - 1 - peakInGate);
    for (int i = 0; i < fadeOut; ++i)
        result.impulse[(size_t) (length - fadeOut + i)] *= (float) ((1.0 + std::cos (i * pi / fadeOut)) * 0.5);

    float gateLargest = 0.0f;
    for (float v : result.impulse)
        gateLargest = std::max (gateLargest, std::abs (v));
    if (gateLargest > 0.0f)
        for (auto& v : result.impulse)
            v /= gateLargest;
    return peakInGate;
}

void TransferFunctionEngine::placeArrival (TransferFunctionSnapshot& result, ImpulsePeak peak, int peakInGate, int shift,
                                           int n) const
{
    // 10. The arrival. The impulse is circular: a peak in the upper half of
    // the frame lies before the reference shift (a negative lag), not a frame
    // length later.
    const double fs = frameSettings.sampleRate;
    const int h = n / 2;
    const int p = peak.index;
    const int lag = p > h ? p - n : p;
    const double refinedLag = p > h ? peak.refined - n : peak.refined;
    result.delayMs = (float) ((lag + shift) * 1000.0 / fs);
    result.peakMs = (float) (refinedLag * 1000.0 / fs);
    result.impulsePeak = (float) peakInGate;
    result.sampleRate = fs;
    result.valid = true;
}

void TransferFunctionEngine::publish (TransferFunctionSnapshot result)
{
    // Published unless a reset arrived while this frame was analysed.
    std::lock_guard<std::mutex> lock (resultLock);
    if (resetGeneration.load() != workerGeneration)
        return;
    published = std::move (result);
    newResult.store (true);
}
