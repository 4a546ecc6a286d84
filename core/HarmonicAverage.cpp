#include "core/HarmonicAverage.h"

#include "core/Fft.h"
#include "core/FftOrder.h"
#include "core/ToneInNoise.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr int highestOrder = 10;

/** The Hann-weighted amplitude at exactly hz of a windowed block (w·x, the
    periodic Hann window of the block's length): a sine of amplitude A there
    gives |c| = A, white noise of variance σ² gives E|c|² = 6σ²/n, four
    times the power it leaves in one bin of the 2/n-scaled spectrum. */
std::complex<double> amplitudeAt (const std::vector<double>& windowed, double hz, double rate)
{
    // Goertzel's recurrence: s_i = x_i + 2 cos(w) s_(i-1) - s_(i-2), then
    // sum x_i e^(-jwi) = e^(-jw(n-1)) (s_(n-1) - e^(-jw) s_(n-2)).
    const auto n = windowed.size();
    if (n == 0)
        return {};
    const double w = twoPi * hz / rate;
    const double c = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double s0 = windowed[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const std::complex<double> y = s1 - std::polar (1.0, -w) * s2;
    return y * std::polar (4.0 / (double) n, -w * (double) (n - 1));
}

/** Scratch of one thread, kept between blocks and averages: a large buffer
    made afresh costs a mapping and a page fault per page each time. */
struct Scratch
{
    std::vector<float> fft;
    std::vector<double> power, windowed;
    std::vector<float> magnitude;
};

Scratch& scratch()
{
    thread_local Scratch s;
    return s;
}

void hannWindowed (const std::vector<float>& x, const std::vector<double>& window, std::vector<double>& out)
{
    out.resize (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        out[i] = window[i] * (double) x[i];
}

/** The noise power per bin at bins lo … hi of an averaged power spectrum,
    from the bins within a third of an octave (at least 40) on either side
    beyond a guard of 6: the median of each side, which the tone's skirt,
    other harmonics or hum in part of them do not move, taken to the middle
    of that side and followed in log power over log frequency to the band
    (road rumble falls steeply with frequency), then divided by the median's
    share of the mean (ln 2 for one block, nearer 1 for an average of many).
    0 where nothing is left around the band. */
double noisePerBin (const std::vector<double>& p, int lo, int hi, double medianShare)
{
    const int last = (int) p.size() - 1;
    constexpr int guard = 6;
    const int span = std::max (40, (int) std::ceil (0.13 * (lo + hi)));

    auto side = [&p, last] (int from, int to, double& middle) {
        from = std::max (from, 1);
        to = std::min (to, last);
        if (from > to)
            return -1.0;
        std::vector<double> v (p.begin() + from, p.begin() + to + 1);
        const auto mid = v.begin() + (long) (v.size() / 2);
        std::nth_element (v.begin(), mid, v.end());
        middle = 0.5 * (from + to);
        return *mid;
    };

    double lowMiddle = 0.0, highMiddle = 0.0;
    const double lower = side (lo - guard - span, lo - guard - 1, lowMiddle);
    const double upper = side (hi + guard + 1, hi + guard + span, highMiddle);
    const double centre = 0.5 * (lo + hi);

    double noise = std::max (lower, upper);
    if (lower > 0.0 && upper > 0.0 && lowMiddle > 0.0 && highMiddle > lowMiddle)
    {
        const double t = (std::log (centre) - std::log (lowMiddle)) / (std::log (highMiddle) - std::log (lowMiddle));
        noise = std::exp (std::log (lower) + t * (std::log (upper) - std::log (lower)));
    }
    return noise > 0.0 && std::isfinite (noise) ? noise / medianShare : 0.0;
}

/** The median of the mean of K exponential powers over their mean. */
double medianShare (double blocks)
{
    if (blocks <= 1.0)
        return std::log (2.0);
    const double c = 1.0 - 1.0 / (9.0 * blocks);
    return c * c * c;
}

juce::String percentText (double percent, int decimals, bool up)
{
    const double scale = std::pow (10.0, decimals);
    const double v = up ? std::ceil (percent * scale - 1e-9) / scale : std::floor (percent * scale + 1e-9) / scale;
    return juce::String (std::max (v, up ? 1.0 / scale : 0.0), decimals);
}

juce::String dbText (double percent)
{
    return juce::String (20.0 * std::log10 (percent / 100.0 + 1e-12), 1) + " dB";
}
} // namespace

// ---------------------------------------------------------------------------

juce::String ThdReading::headline() const
{
    switch (kind)
    {
        case Kind::noTone:
        case Kind::toneTooClose: return "THD = -";
        case Kind::onHum:        return utf8 ("THD = 측정 불가");
        case Kind::bound:        return "THD = " + percentText (highPercent, 3, true) + utf8 ("% 미만");
        case Kind::range:        return "THD = " + percentText (lowPercent, 2, false) + " ~ " + percentText (highPercent, 2, true) + "%";
        case Kind::figure:       break;
    }
    return "THD = " + juce::String (percent, 3) + "%";
}

juce::String ThdReading::reason() const
{
    switch (kind)
    {
        case Kind::noTone:
            return utf8 ("신호가 없습니다 — 출력 연결을 확인하세요");
        case Kind::toneTooClose:
            if (humHz > 0.0)
                return utf8 ("톤이 험(") + juce::String (juce::roundToInt (humHz)) + utf8 (" Hz)에 너무 가깝습니다 — 레벨을 올리세요");
            return utf8 ("톤이 배경 잡음에 너무 가깝습니다 — 레벨을 올리세요");
        case Kind::onHum:
            return juce::String (humOrder) + utf8 ("차 고조파가 험(") + juce::String (juce::roundToInt (humHz))
                   + utf8 (" Hz)과 겹칩니다 — 다른 주파수로 측정하세요");
        case Kind::range:
            return utf8 ("잡음 속 측정 — 평균할수록 좁아집니다");
        case Kind::bound:
        case Kind::figure:
            break;
    }
    return {};
}

juce::String ThdReading::text() const
{
    auto line = headline();
    switch (kind)
    {
        case Kind::noTone:
        case Kind::toneTooClose:
            return line + "  |  " + reason();
        case Kind::figure:
            line << "  |  " << dbText (percent);
            break;
        case Kind::bound:
            line << "  |  " << dbText (highPercent) << utf8 (" 미만");
            break;
        case Kind::range:
        case Kind::onHum:
            line << "  |  " << reason();
            break;
    }
    if (underNoise > 0)
        line << utf8 ("  |  잡음 이하 ") << underNoise << utf8 (kind == Kind::figure ? "개 제외" : "개");
    return line;
}

// ---------------------------------------------------------------------------

HarmonicAverage::HarmonicAverage (double f, double sampleRate, std::vector<float> bg)
    : f1 (f), rate (sampleRate), background (std::move (bg))
{
    for (const float v : background)
        if (! std::isfinite (v))
            backgroundUsable = false;
    if (! background.empty() && backgroundUsable)
        setUp (background.size());
}

int HarmonicAverage::harmonicCount() const
{
    int n = 0;
    for (int h = 2; h <= highestOrder && (double) h * f1 <= rate * 0.5; ++h)
        ++n;
    return n;
}

std::pair<int, int> HarmonicAverage::band (double f) const
{
    const int half = (int) power.size() - 1;
    const auto k = (int) std::round (f / binHz);
    const int w = std::max (2, (int) std::ceil (0.005 * f / binHz));
    return { std::max (1, k - w), std::min (k + w, half) };
}

void HarmonicAverage::spectrum (const std::vector<float>& x, std::vector<double>& p)
{
    Fft fft (fftOrder);
    const int N = fft.getSize();
    auto& fftBuffer = scratch().fft;
    fftBuffer.resize ((size_t) N * 2);
    const auto n = x.size();
    for (size_t i = 0; i < n; ++i)
        fftBuffer[i] = (float) window[i] * x[i];
    std::fill (fftBuffer.begin() + (long) n, fftBuffer.end(), 0.0f);
    fft.performRealOnlyForwardTransform (fftBuffer.data(), true);

    p.resize ((size_t) N / 2 + 1);
    const double scale = 2.0 / (double) n;
    for (size_t k = 0; k < p.size(); ++k)
    {
        const double re = fftBuffer[2 * k] * scale, im = fftBuffer[2 * k + 1] * scale;
        p[k] = re * re + im * im;
    }
}

void HarmonicAverage::setUp (size_t n)
{
    length = n;
    fftOrder = fftOrderFor (n);
    binHz = (double) (float) rate / (double) (1 << fftOrder);
    power.assign (((size_t) 1 << fftOrder) / 2 + 1, 0.0);
    window.resize (n);
    for (size_t i = 0; i < n; ++i)
        window[i] = 0.5 * (1.0 - std::cos (twoPi * (double) i / (double) n));
    turned.assign ((size_t) highestOrder + 1, {});
    lines.assign ((size_t) highestOrder + 1, {});

    if (background.empty())
        return;
    if (background.size() != n)
    {
        backgroundUsable = false;
        return;
    }

    // The hum's partials at the tone and at each harmonic: a steady line in
    // the background that stands out of the noise around it.
    spectrum (background, backgroundPower);
    auto& windowed = scratch().windowed;
    hannWindowed (background, window, windowed);
    for (int h = 1; h <= highestOrder && (double) h * f1 <= rate * 0.5; ++h)
    {
        const double hz = (double) h * f1;
        const auto [lo, hi] = band (hz);
        const double c2 = std::norm (amplitudeAt (windowed, hz, rate));
        const double noise = 4.0 * noisePerBin (backgroundPower, lo, hi, medianShare (1.0));
        if (! (c2 >= clearOfNoise * noise) || ! (c2 > 0.0))
            continue;

        int peak = lo;
        for (int k = lo; k <= hi; ++k)
            if (backgroundPower[(size_t) k] > backgroundPower[(size_t) peak])
                peak = k;
        double where = peak;
        if (peak > 0 && peak + 1 < (int) backgroundPower.size())
        {
            const double a = std::log (backgroundPower[(size_t) peak - 1] + 1e-300), b = std::log (backgroundPower[(size_t) peak] + 1e-300),
                         c = std::log (backgroundPower[(size_t) peak + 1] + 1e-300);
            const double d = a - 2.0 * b + c;
            if (d < 0.0)
                where += juce::jlimit (-0.5, 0.5, 0.5 * (a - c) / d);
        }
        lines[(size_t) h] = { std::sqrt (c2 - noise), where * binHz };
    }
}

void HarmonicAverage::add (const std::vector<float>& block)
{
    if (block.empty() || ! (rate > 0.0) || ! (f1 > 0.0) || ! std::isfinite (f1))
        return;
    for (const float v : block)
        if (! std::isfinite (v))
            return;
    if (length == 0)
        setUp (block.size());
    if (block.size() != length)
        return;

    auto& p = scratch().power;
    spectrum (block, p);
    auto& windowed = scratch().windowed;
    hannWindowed (block, window, windowed);
    const auto c1 = amplitudeAt (windowed, f1, rate);
    const auto toTone = std::abs (c1) > 0.0 ? std::conj (c1) / std::abs (c1) : std::complex<double> (1.0, 0.0);

    // Whether this block alone holds the tone (out of the noise around it and
    // clear of the background): where that changes (the outputs connected
    // or cut) the average starts anew, so that it never mixes the two.
    {
        auto& m = scratch().magnitude;
        m.resize (p.size());
        for (size_t k = 0; k < p.size(); ++k)
            m[k] = (float) std::sqrt (p[k]);
        const auto [lo, hi] = band (f1);
        double here = 0.0, held = 0.0;
        for (int k = lo; k <= hi; ++k)
        {
            here += p[(size_t) k];
            if (! backgroundPower.empty())
                held += backgroundPower[(size_t) k];
        }
        const bool tone = ToneInNoise::aboveNoiseDb (m, lo, hi) >= ToneInNoise::minAboveNoiseDb
                          && (backgroundPower.empty() || here - held >= std::pow (10.0, ToneInNoise::clearOfBackgroundDb / 10.0) * held);
        if (count > 0 && tone != toneInLast)
        {
            weight = fundamentalPower = 0.0;
            count = 0;
            std::fill (power.begin(), power.end(), 0.0);
            std::fill (turned.begin(), turned.end(), std::complex<double>());
        }
        toneInLast = tone;
    }

    const double keep = count >= maxBlocks ? 1.0 - 1.0 / maxBlocks : 1.0;
    weight = weight * keep + 1.0;
    magnitude.resize (power.size());
    for (size_t k = 0; k < power.size(); ++k)
    {
        power[k] = power[k] * keep + p[k];
        magnitude[k] = (float) std::sqrt (power[k]);   // the judgement of the tone takes ratios only
    }
    fundamentalPower = fundamentalPower * keep + std::norm (c1);

    auto turn = toTone;
    for (int h = 2; h <= highestOrder; ++h)
    {
        turn *= toTone;
        const double hz = (double) h * f1;
        if (hz > rate * 0.5)
            break;
        turned[(size_t) h] = turned[(size_t) h] * keep + amplitudeAt (windowed, hz, rate) * turn;
    }
    ++count;
}

ThdReading HarmonicAverage::reading() const
{
    ThdReading r;
    r.kind = ThdReading::Kind::noTone;
    r.blocks = count;
    if (! backgroundUsable || count == 0 || ! (weight > 0.0) || ! (f1 > 0.0) || ! (f1 <= rate * 0.5))
        return r;

    const double K = weight;
    const double share = medianShare (K);
    const auto& sum = power;   // K times the averaged power spectrum

    // The tone: it stands out of the noise around it and clear of what its
    // band held in the background (the car's hum at its frequency).
    const auto [lo, hi] = band (f1);
    double bandPower = 0.0, held = 0.0;
    for (int k = lo; k <= hi; ++k)
    {
        bandPower += sum[(size_t) k] / K;
        if (! backgroundPower.empty())
            held += backgroundPower[(size_t) k];
    }
    const double left = bandPower - held;
    const double aboveDb = ToneInNoise::aboveNoiseDb (magnitude, lo, hi);
    const bool clearOfBackground = backgroundPower.empty()
                                   || (held > 0.0 ? left >= std::pow (10.0, ToneInNoise::clearOfBackgroundDb / 10.0) * held : left > 0.0);

    const double toneNoise = 4.0 * noisePerBin (sum, lo, hi, share) / K;
    const double reference = std::sqrt (std::max (0.0, fundamentalPower / K - toneNoise - std::pow (lines[1].amplitude, 2.0)));

    if (! (reference >= 1e-9) || ! (aboveDb >= ToneInNoise::minAboveNoiseDb) || ! clearOfBackground)
    {
        // Something rises out of the noise and over what the band held
        // without the tone: a tone, but too close to measure against.
        if (! backgroundPower.empty() && aboveDb >= ToneInNoise::minAboveNoiseDb - 10.0 && left >= held && left > 0.0)
        {
            r.kind = ThdReading::Kind::toneTooClose;
            r.humHz = lines[1].amplitude > 0.0 ? lines[1].hz : 0.0;
        }
        return r;
    }

    r.reference = reference;

    if (backgroundPower.empty())
    {
        // No record of the car's noise: each band counts whole, the noise in
        // it included (a figure of THD and noise), against the tone's band.
        const double toneBand = std::sqrt (bandPower);
        if (! (toneBand >= 1e-9))
        {
            r.kind = ThdReading::Kind::noTone;
            return r;
        }
        r.reference = toneBand;
        double total = 0.0;
        for (int h = 2; h < 2 + harmonicCount(); ++h)
        {
            const auto [hlo, hhi] = band ((double) h * f1);
            double p = 0.0;
            for (int k = hlo; k <= hhi; ++k)
                p += sum[(size_t) k] / K;
            total += p;
            ThdReading::Harmonic out;
            out.order = h;
            out.hz = (double) h * f1;
            out.counted = true;
            out.percent = out.highPercent = std::sqrt (p) / toneBand * 100.0;
            r.harmonics.push_back (out);
        }
        r.kind = ThdReading::Kind::figure;
        r.percent = r.lowPercent = r.highPercent = std::sqrt (total) / toneBand * 100.0;
        return r;
    }

    // The harmonics, turned into the tone's phase and averaged.
    double estimate = 0.0, high = 0.0, low = 0.0;
    const int harmonics = harmonicCount();
    struct Limit { int order; double high; double hz; };
    std::vector<Limit> onHum;
    for (int h = 2; h < 2 + harmonics; ++h)
    {
        const double hz = (double) h * f1;
        const auto [hlo, hhi] = band (hz);
        const auto m = turned[(size_t) h] / K;
        const double m2 = std::norm (m);
        const double noise = 4.0 * noisePerBin (sum, hlo, hhi, share) / (K * K);   // in the averaged estimate
        const double line = lines[(size_t) h].amplitude;

        const double a = std::sqrt (std::max (0.0, m2 - noise - line * line));
        const bool clearNoise = m2 >= clearOfNoise * noise;
        const bool clearLine = line <= 0.0 || a * a >= std::pow (10.0, ToneInNoise::clearOfBackgroundDb / 10.0) * line * line;
        const bool counted = clearNoise && clearLine && std::isfinite (a);
        const double sigma = std::sqrt (noise / 2.0);

        ThdReading::Harmonic out;
        out.order = h;
        out.hz = hz;
        out.counted = counted;
        out.humHz = line > 0.0 ? lines[(size_t) h].hz : 0.0;
        double top;
        if (counted)
        {
            estimate += a * a;
            top = a + spread * sigma + line;
            const double bottom = std::max (0.0, a - spread * sigma - line);
            low += bottom * bottom;
            out.percent = a / reference * 100.0;
        }
        else
        {
            top = std::sqrt (m2) + line + std::sqrt (7.0 * noise);
            ++r.underNoise;
            if (line > 0.0 && line * line >= noise)
                onHum.push_back ({ h, top / reference, lines[(size_t) h].hz });
        }
        out.highPercent = top / reference * 100.0;
        high += top * top;
        r.harmonics.push_back (out);
    }

    r.percent = std::sqrt (estimate) / reference * 100.0;
    r.highPercent = std::sqrt (high) / reference * 100.0;
    r.lowPercent = std::sqrt (low) / reference * 100.0;

    // A harmonic on a hum partial matters when it could add to the total
    // more than the figure's own tolerance, or lift a bound past 0.1 %.
    for (const auto& l : onHum)
        if (l.high * 100.0 >= std::max (0.5 * r.percent, 0.1))
        {
            r.kind = ThdReading::Kind::onHum;
            r.humOrder = l.order;
            r.humHz = l.hz;
            return r;
        }

    if (estimate <= 0.0)
        r.kind = ThdReading::Kind::bound;
    else if (r.highPercent <= (1.0 + figureTolerance) * r.percent && r.lowPercent >= (1.0 - figureTolerance) * r.percent)
        r.kind = ThdReading::Kind::figure;
    else if (r.lowPercent > 0.0)
        r.kind = ThdReading::Kind::range;
    else
        r.kind = ThdReading::Kind::bound;
    return r;
}
