// The THD of a tone in a car's noise: mains hum (50 Hz with partials at 100
// and 150 Hz) and road rumble (brown noise). Every line the page shows must
// be true of what was played: a figure within its tolerance of the THD that
// was synthesised, a range or a bound that holds it, the hum named where a
// harmonic lies on one of its partials, "too close" only for a tone that
// truly is, and "no signal" only when nothing was played. Never a bare
// 0.000 % or −240 dB.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "core/HarmonicAverage.h"
#include "pages/verify/THDPanel.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/UiTestSupport.h"

#include <array>
#include <cmath>
#include <complex>
#include <map>
#include <random>

namespace
{
juce::String u8 (const char* s) { return juce::String::fromUTF8 (s); }

constexpr double fs = 48000.0;
constexpr int block = 24000;

/** The car: hum of amplitude `hum` at 50 Hz with partials hum/2 at 100 Hz
    and hum/3 at 150 Hz; brown noise (white Gaussian noise through a leaky
    integrator with its corner at 5 Hz: 1/f² above it) scaled to an RMS of
    `rumble` over the record; a floor of white noise at −80 dBFS. */
std::vector<double> carNoise (double hum, double rumble, int samples, unsigned seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> gauss (0.0, 1.0);
    std::vector<double> brown ((size_t) samples);
    const double leak = std::exp (-2.0 * M_PI * 5.0 / fs);
    double y = 0.0, sum = 0.0;
    for (int i = -48000; i < samples; ++i)   // one second to settle
    {
        y = leak * y + gauss (random);
        if (i >= 0)
        {
            brown[(size_t) i] = y;
            sum += y * y;
        }
    }
    const double scale = rumble > 0.0 ? rumble / std::sqrt (sum / samples) : 0.0;

    std::vector<double> x ((size_t) samples);
    std::normal_distribution<double> floorNoise (0.0, 1e-4);
    for (int i = 0; i < samples; ++i)
    {
        const double w = 2.0 * M_PI * 50.0 * i / fs;
        x[(size_t) i] = hum * (std::sin (w) + std::sin (2.0 * w + 0.7) / 2.0 + std::sin (3.0 * w + 1.9) / 3.0)
                        + scale * brown[(size_t) i] + floorNoise (random);
    }
    return x;
}

struct Distortion
{
    const char* what;
    bool played;
    double h2, h3;   // fractions of the tone

    double truthPercent() const { return 100.0 * std::sqrt (h2 * h2 + h3 * h3); }
};

/** The tone of amplitude `amplitude` at f with its 2nd and 3rd harmonics,
    from `from` samples on (silence before: the background). */
std::vector<float> withTone (const std::vector<double>& car, double f, double amplitude, const Distortion& d, int from)
{
    std::vector<float> x (car.size());
    // Each partial as a turning phasor, its imaginary part the sine.
    auto step = [] (double hz) { return std::polar (1.0, 2.0 * M_PI * hz / fs); };
    std::complex<double> p1 = std::polar (1.0, 0.0), p2 = std::polar (1.0, 0.4), p3 = std::polar (1.0, 1.1);
    const auto s1 = step (f), s2 = step (2 * f), s3 = step (3 * f);
    for (size_t i = 0; i < car.size(); ++i)
    {
        double v = car[i];
        if (d.played && (int) i >= from)
            v += amplitude * (p1.imag() + d.h2 * p2.imag() + d.h3 * p3.imag());
        x[i] = (float) v;
        p1 *= s1;
        p2 *= s2;
        p3 *= s3;
        if ((i & 4095) == 4095)
        {
            p1 /= std::abs (p1);
            p2 /= std::abs (p2);
            p3 /= std::abs (p3);
        }
    }
    return x;
}

/** The page's line for the background (the first block, nothing played)
    and then `blocks` blocks with the tone, as the page averages them. */
juce::String measure (const std::vector<float>& x, double f, int blocks)
{
    HarmonicAverage average (f, fs, std::vector<float> (x.begin(), x.begin() + block));
    for (int b = 1; b <= blocks; ++b)
        average.add (std::vector<float> (x.begin() + b * block, x.begin() + (b + 1) * block));
    return THDPanel::readoutText (THDPanel::resultOf (average.reading()), false);
}

/** What a readout line says, read back from its text. */
struct Shown
{
    enum Kind { noTone, tooClose, figure, range, bound, onHum, other } kind = other;
    double value = 0.0, low = 0.0, high = 0.0;
};

Shown readBack (const juce::String& text)
{
    Shown s;
    const auto head = text.upToFirstOccurrenceOf ("  |  ", false, false);
    if (head == "THD = -")
        s.kind = text.contains (u8 ("신호가 없습니다")) ? Shown::noTone : text.contains (u8 ("레벨을 올리세요")) ? Shown::tooClose : Shown::other;
    else if (head == u8 ("THD = 측정 불가"))
        s.kind = Shown::onHum;
    else if (head.startsWith ("THD = ") && head.endsWith (u8 ("% 미만")))
    {
        s.kind = Shown::bound;
        s.high = head.fromFirstOccurrenceOf ("= ", false, false).getDoubleValue();
    }
    else if (head.startsWith ("THD = ") && head.contains (" ~ "))
    {
        s.kind = Shown::range;
        s.low = head.fromFirstOccurrenceOf ("= ", false, false).getDoubleValue();
        s.high = head.fromFirstOccurrenceOf ("~ ", false, false).getDoubleValue();
    }
    else if (head.startsWith ("THD = ") && head.endsWith ("%"))
    {
        s.kind = Shown::figure;
        s.value = head.fromFirstOccurrenceOf ("= ", false, false).getDoubleValue();
    }
    return s;
}

/** The harmonic order of f that falls on a partial of the hum (0: none). */
int orderOnHum (double f)
{
    for (int h = 2; h <= 10; ++h)
        for (const double partial : { 50.0, 100.0, 150.0 })
            if (std::abs (h * f - partial) < 0.5)
                return h;
    return 0;
}

/** Whether the hum has a partial at the tone's own frequency. */
double humAtTone (double f, double hum)
{
    int m = 0;
    for (const double partial : { 50.0, 100.0, 150.0 })
        if (std::abs (f - partial) < 0.5)
            m = (int) std::lround (partial / 50.0);
    return m > 0 ? hum / m : 0.0;
}
} // namespace

TEST (THDInNoise, EveryLineIsTrueOfWhatWasPlayed)
{
    const Distortion distortions[] { { "clean", true, 0.0, 0.0 }, { "1 % H2", true, 0.01, 0.0 },
                                     { "3 % H2 + 1 % H3", true, 0.03, 0.01 }, { "nothing played", false, 0.0, 0.0 } };
    struct Car { double hum, rumble; };
    const Car cars[] { { 0.0, 0.0 }, { 0.02, 0.0 }, { 0.05, 0.0 }, { 0.0, 0.01 }, { 0.0, 0.03 },
                       { 0.0, 0.1 }, { 0.02, 0.01 }, { 0.05, 0.03 }, { 0.05, 0.1 } };
    // The woofer of the report at 0.1; 50 Hz both 14 dB and 28 dB over the
    // hum at its own frequency; 100 Hz on the hum's partial there.
    const std::pair<double, double> tones[] { { 40.0, 0.1 }, { 50.0, 0.1 }, { 50.0, 0.5 }, { 60.0, 0.5 }, { 100.0, 0.1 }, { 1000.0, 0.5 } };
    const int blocks = 24;   // 12 s

    int seed = 0;
    std::map<int, int> seen;
    for (const auto& car : cars)
    {
        const auto noise = carNoise (car.hum, car.rumble, (blocks + 1) * block, (unsigned) ++seed);
        for (const auto& [f, amplitude] : tones)
            for (const auto& d : distortions)
            {
                SCOPED_TRACE (juce::String (f) + " Hz at " + juce::String (amplitude) + ", " + d.what + ", hum " + juce::String (car.hum)
                              + ", rumble " + juce::String (car.rumble));
                const auto text = measure (withTone (noise, f, amplitude, d, block), f, blocks);
                SCOPED_TRACE (text);
                const auto r = readBack (text);
                ++seen[r.kind];

                EXPECT_FALSE (text.contains ("0.000%"));
                EXPECT_FALSE (text.contains ("-240"));
                EXPECT_NE (r.kind, Shown::other);

                if (! d.played)
                {
                    EXPECT_EQ (text, "THD = -  |  " + u8 ("신호가 없습니다 — 출력 연결을 확인하세요"));
                    continue;
                }
                EXPECT_FALSE (text.contains (u8 ("신호가 없습니다")));
                if (r.kind == Shown::noTone)
                    continue;

                // Too close only where the hum at the tone is within 17 dB
                // of it, or in the strongest rumble; and then it says which.
                const double humThere = humAtTone (f, car.hum);
                const bool close = humThere > amplitude / 7.0 || car.rumble >= 0.1;
                if (r.kind == Shown::tooClose)
                {
                    EXPECT_TRUE (close);
                    if (humThere > 0.0)
                    {
                        EXPECT_TRUE (text.contains (u8 ("험(") + juce::String (juce::roundToInt (f)) + " Hz)"));
                    }
                    continue;
                }
                if (humThere > 0.5 * amplitude)
                    ADD_FAILURE() << "measured a tone that stands 6 dB or less over the hum at its frequency";

                const double truth = d.truthPercent();
                switch (r.kind)
                {
                    case Shown::figure:
                        EXPECT_NEAR (r.value, truth, 0.16 * truth + 0.02);
                        break;
                    case Shown::range:
                        EXPECT_LE (r.low, truth);
                        EXPECT_GE (r.high, truth);
                        break;
                    case Shown::bound:
                        EXPECT_GE (r.high, truth);
                        break;
                    case Shown::onHum:
                    {
                        const int order = orderOnHum (f);
                        ASSERT_GT (car.hum, 0.0);
                        ASSERT_GT (order, 0);
                        EXPECT_TRUE (text.contains (juce::String (order) + u8 ("차 고조파가 험(") + juce::String (juce::roundToInt (order * f))
                                                    + u8 (" Hz)과 겹칩니다 — 다른 주파수로 측정하세요")));
                        break;
                    }
                    default:
                        break;
                }

                // Where the noise leaves the harmonics free the line is a
                // figure: in a quiet car, over hum that misses them, and
                // (the woofer among them) in ordinary rumble; a clean tone
                // there is bounded below 0.1 %.
                const bool quiet = car.rumble == 0.0 && (car.hum == 0.0 || (orderOnHum (f) == 0 && humThere == 0.0));
                if (quiet && truth > 0.0)
                {
                    EXPECT_EQ (r.kind, Shown::figure);
                }
                if (quiet && truth == 0.0)
                {
                    EXPECT_EQ (r.kind, Shown::bound);
                    EXPECT_LT (r.high, 0.1);
                }
                if (car.rumble > 0.0 && car.hum == 0.0 && ((car.rumble <= 0.01 && truth >= 1.0) || (car.rumble <= 0.03 && truth >= 3.0)))
                {
                    EXPECT_TRUE (r.kind == Shown::figure || r.kind == Shown::range);
                }
            }
    }
    // Every kind of line was met.
    for (const auto kind : { Shown::noTone, Shown::tooClose, Shown::figure, Shown::bound, Shown::onHum })
        EXPECT_GT (seen[kind], 0) << (int) kind;
}

// The woofer of the report: 40 Hz at 0.1 with 3 % H2 and 1 % H3 (THD 3.16 %)
// in road rumble of RMS 0.01 and 0.03 reads 3.2 ± 0.5 % once the page has
// averaged half a minute (it read 0.000 %).
TEST (THDInNoise, AWooferInRumbleReadsItsDistortion)
{
    const Distortion woofer { "woofer", true, 0.03, 0.01 };
    const int blocks = 60;
    for (const double rumble : { 0.001, 0.01, 0.03 })
        for (const unsigned seed : { 101u, 102u })
        {
            SCOPED_TRACE (juce::String (rumble) + ", seed " + juce::String (seed));
            const auto x = withTone (carNoise (0.0, rumble, (blocks + 1) * block, seed), 40.0, 0.1, woofer, block);
            const auto text = measure (x, 40.0, blocks);
            const auto r = readBack (text);
            EXPECT_EQ (r.kind, Shown::figure) << text;
            EXPECT_NEAR (r.value, 3.2, 0.5) << text;
        }
}

// Through the page: the woofer in rumble of RMS 0.01, the figure from the
// page's own averaging; a clean 1 kHz tone in a quiet car shows a bound, not
// "0.000%  |  -240.0 dB".
TEST (THDInNoise, ThePageAveragesAndBounds)
{
    AudioEngine engine;
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));

    struct Case { double f, h2, h3, rumble; const char* starts; };
    for (const auto& c : { Case { 40.0, 0.03, 0.01, 0.01, "THD = 3." }, Case { 1000.0, 0.0, 0.0, 0.0, "THD = 0.0" } })
    {
        SCOPED_TRACE (c.f);
        THDPanel page (engine);
        page.levelBox.setSelectedId (1, juce::sendNotificationSync);   // 0.5 at the outputs
        page.firstSlider.setValue (c.f, juce::sendNotificationSync);
        UiTest::click (page.startButton);
        ASSERT_TRUE (page.isRunning());

        // The microphone hears the first output one block late at 0.1, bent
        // to the harmonics (Chebyshev terms of the played sine), over the
        // rumble.
        const double seconds = 30.5;
        const auto noise = carNoise (0.0, c.rumble, (int) (seconds * fs) + 512, 7);
        std::vector<float> in (512), o0 (512), o1 (512), late (512, 0.0f);
        const float* ins[] = { in.data() };
        float* outs[] = { o0.data(), o1.data() };
        int sinceTick = 0;
        for (int b = 0; b < (int) (seconds * fs / 512); ++b)
        {
            for (int i = 0; i < 512; ++i)
            {
                const double s = late[(size_t) i] / 0.5;   // the played sine, as cos of its phase shifted
                const double t2 = 2.0 * s * s - 1.0, t3 = 4.0 * s * s * s - 3.0 * s;
                in[(size_t) i] = (float) (0.1 * (s - c.h2 * t2 + c.h3 * t3) + noise[(size_t) (b * 512 + i)]);
            }
            page.audioDeviceIOCallbackWithContext (ins, 1, outs, 2, 512, {});
            late = o0;
            if ((sinceTick += 512) >= 24000)
            {
                sinceTick -= 24000;
                page.timerCallback();
                const auto text = page.readoutLabel.getText();
                EXPECT_FALSE (text.contains ("0.000%")) << text;
                EXPECT_FALSE (text.contains ("-240")) << text;
                EXPECT_FALSE (text.contains (u8 ("신호가 없습니다")) && b * 512 > 24000 + 1024) << text;
            }
        }
        const auto text = page.readoutLabel.getText();
        EXPECT_TRUE (text.startsWith (c.starts)) << text;
        EXPECT_EQ (text.contains (u8 ("미만")), c.h2 == 0.0) << text;
        page.stopActivity();
    }
}
