#include <gtest/gtest.h>

#include "core/PlayedNoiseCheck.h"
#include "tests/support/ArrivalSignals.h"
#include "tests/support/BandPower.h"
#include "tests/support/Biquad.h"
#include "tests/support/RoomMeasurement.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace arrivalSignals;

namespace
{
/** The page's gates after the peak for its six IR lengths (200 ... 2700 ms)
    at frames of 2^order: each cut to 85 % of the frame less 20 ms. */
std::vector<float> pageGates (int order)
{
    const float longest = (float) ((double) (1 << order) * 1000.0 / rate * 0.85 - 20.0);
    std::vector<float> gates;
    for (float ms : { 200.0f, 500.0f, 1000.0f, 1500.0f, 2000.0f, 2700.0f })
        gates.push_back (std::max (std::min (50.0f, longest), std::min (ms, longest)));
    return gates;
}

/** x with `noise` added at `dB` relative to x's own RMS. */
std::vector<float> withNoise (std::vector<float> x, const std::string& kind, double dB, unsigned seed)
{
    double power = 0.0;
    for (float v : x)
        power += (double) v * v;
    const auto noise = roomNoise (kind, x.size(), seed, std::sqrt (power / (double) x.size()) * std::pow (10.0, dB / 20.0));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += noise[i];
    return x;
}

/** A dry car cabin, 0.3 s: the direct sound 40 samples in, six reflections
    within 6 ms of 0.2 ... 0.7 of it, and a diffuse tail 25 dB under it
    dying away over 70 ms. */
std::vector<double> dryCabin (unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    std::normal_distribution<double> gauss;
    std::vector<double> h ((size_t) (0.3 * rate), 0.0);
    h[40] = 1.0;
    for (int r = 0; r < 6; ++r)
        h[40 + (size_t) (unit (random) * 0.006 * rate)] += (unit (random) < 0.5 ? -1.0 : 1.0) * (0.2 + 0.5 * unit (random));
    for (size_t i = 40 + 24; i < h.size(); ++i)
        h[i] += 0.056 * gauss (random) * std::exp (-6.908 * (double) (i - 40) / rate / 0.07);
    return h;
}

/** A path that starts `latency` samples late. */
std::vector<double> late (const std::vector<double>& h, size_t latency)
{
    std::vector<double> out (latency, 0.0);
    out.insert (out.end(), h.begin(), h.end());
    return out;
}
} // namespace

// A microphone that hears nothing of the page's noise (it goes to an output
// that reaches no loudspeaker): white noise, mains hum or rumble at 5e-4 or
// 5e-3 RMS. 100 recordings at the page's default frame (2^16), each judged at
// the gates of the page's six IR lengths, and 10 at each other frame length,
// at their shortest and longest gate: none is heard.
TEST (PlayedNoiseCheck, NoiseAloneIsNeverHeard)
{
    const char* const kinds[] = { "white", "hum50", "brown" };
    int judged = 0;
    for (int order : { 16, 12, 13, 14, 15, 17 })
    {
        const int count = order == 16 ? 100 : 10;
        auto gates = pageGates (order);
        if (order != 16)
            gates = { gates.front(), gates.back() };
        for (int k = 0; k < count; ++k)
        {
            const auto n = roomMeasurement::samplesFor (order, (int) gates.size());
            const auto seed = (unsigned) (order * 1000 + k);
            const auto results = roomMeasurement::measure (roomMeasurement::pinkNoise (n, seed),
                                                           roomNoise (kinds[k % 3], n, seed, k % 2 == 0 ? 5e-4 : 5e-3), order, gates);
            ASSERT_EQ (results.size(), gates.size());
            for (size_t g = 0; g < results.size(); ++g)
            {
                const auto check = checkPlayedNoise (results[g]);
                EXPECT_FALSE (check.heard) << "2^" << order << ", " << kinds[k % 3] << " " << k << ", gate " << gates[g]
                                           << " ms: coherence " << check.meanCoherence << ", onset " << check.onsetOverNoise;
                ++judged;
            }
        }
    }
    EXPECT_EQ (judged, 100 * 6 + 5 * 10 * 2);
}

// What must be heard: a loudspeaker in a dry cabin, a car cabin with its
// windscreen, a living room and halls of 1.8 and 3 s, 10 ... 40 ms late as
// through a device, with the car's own noise in the microphone (mains hum
// 20 dB under the played noise, white noise 30 dB under it, rumble as loud
// as it), at frames of 2^12 ... 2^17; and a subwoofer alone in the cabin,
// which leaves most of the band to that noise, from frames of 2^14 on
// (shorter ones hold too few of its periods for any response of it). These
// rooms and noises are not the ones the thresholds were chosen on.
TEST (PlayedNoiseCheck, ALoudspeakerInARoomIsHeard)
{
    struct Room { const char* what; std::vector<double> path; int fromOrder; };
    const Room rooms[] {
        { "dry cabin", late (dryCabin (41), 960), 12 },
        { "car cabin", late (cascade (loudspeakerPath ("full"), cabinResponse (42, true)), 1500), 12 },
        { "living room", late (roomResponse (43), 480), 12 },
        { "hall 1.8 s", late (cascade (loudspeakerPath ("full"), hallResponse (44, 1.8)), 1900), 12 },
        { "hall 3 s", late (hallResponse (45, 3.0), 700), 12 },
        { "subwoofer", late (cascade (loudspeakerPath ("sub"), cabinResponse (46, false)), 1200), 14 },
    };
    struct Noise { const char* kind; double dB; };
    const Noise noises[] { { "hum60", -20.0 }, { "white", -30.0 }, { "brown", 0.0 } };
    for (const auto& room : rooms)
        for (int order = room.fromOrder; order <= 17; ++order)
        {
            const auto gates = pageGates (order);
            const std::vector<float> judgedGates { gates.front(), gates.back() };
            const auto n = roomMeasurement::samplesFor (order, 2);
            const auto reference = roomMeasurement::pinkNoise (n, order);
            const auto heard = convolve (reference, room.path);
            for (const auto& noise : noises)
            {
                const auto results = roomMeasurement::measure (reference, withNoise (heard, noise.kind, noise.dB, (unsigned) order), order, judgedGates);
                ASSERT_EQ (results.size(), 2u);
                for (size_t g = 0; g < results.size(); ++g)
                {
                    const auto check = checkPlayedNoise (results[g]);
                    EXPECT_TRUE (check.heard) << room.what << ", 2^" << order << ", " << noise.kind << ", gate " << judgedGates[g]
                                              << " ms: coherence " << check.meanCoherence << ", onset " << check.onsetOverNoise;
                }
            }
        }
}

TEST (PlayedNoiseCheck, EitherRuleIsEnoughAndWhatCannotBeJudgedHoldsNothing)
{
    // A room's response (a peak, then a decay 40 dB under it) with full
    // coherence: heard by both rules.
    TransferFunctionSnapshot s;
    s.valid = true;
    s.coherence.assign (8193, 1.0f);
    s.impulse.assign (4800, 0.0f);
    s.impulse[960] = 1.0f;
    for (size_t i = 961; i < s.impulse.size(); ++i)
        s.impulse[i] = 0.01f * std::exp (-(float) (i - 960) / 500.0f) * (i % 2 == 0 ? 1.0f : -1.0f);
    s.impulsePeak = 960.0f;

    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto atChance = [] (TransferFunctionSnapshot& x) { std::fill (x.coherence.begin(), x.coherence.end(), 0.07f); };
    // Magnitude 0.6745 / 10 after the peak: a spread of 1/10 of it.
    auto noOnset = [] (TransferFunctionSnapshot& x) {
        for (size_t i = 961; i < x.impulse.size(); ++i)
            x.impulse[i] = (i % 2 == 0 ? 1.0f : -1.0f) * 0.06745f;
    };
    // Coherence at chance but in the bins of 60 ... 90 Hz (bin k at k 2.93 Hz).
    auto aBandAt = [] (float c) {
        return [c] (TransferFunctionSnapshot& x) {
            std::fill (x.coherence.begin(), x.coherence.end(), 0.07f);
            for (size_t k = 21; k <= 30; ++k)
                x.coherence[k] = c;
        };
    };
    // 450 samples after the peak, three quarters of them judged: under 10 ms.
    auto shortAfterPeak = [] (TransferFunctionSnapshot& x) { x.impulse.resize (960 + 600); };
    struct Case { const char* what; std::function<void (TransferFunctionSnapshot&)> spoil; bool heard; };
    const Case cases[] {
        { "as it is", [] (auto&) {}, true },
        { "coherence at chance, a clear onset", atChance, true },
        { "full coherence, an onset 10 times over its noise", noOnset, true },
        { "coherence at chance, an onset 10 times over its noise", [&] (auto& x) { atChance (x); noOnset (x); }, false },
        { "full coherence, too little after the peak", shortAfterPeak, true },
        { "coherence at chance, too little after the peak", [&] (auto& x) { atChance (x); shortAfterPeak (x); }, false },
        { "coherence 0.8 in 60 ... 90 Hz alone, no onset", [&] (auto& x) { aBandAt (0.8f) (x); noOnset (x); }, true },
        { "coherence 0.25 in 60 ... 90 Hz alone, no onset", [&] (auto& x) { aBandAt (0.25f) (x); noOnset (x); }, false },
        { "a band's coherence that is no number", [&] (auto& x) { aBandAt (0.8f) (x); x.coherence[25] = std::numeric_limits<float>::quiet_NaN(); }, false },
        { "not valid", [] (auto& x) { x.valid = false; }, false },
        { "no coherence", [] (auto& x) { x.coherence.clear(); }, false },
        { "no impulse", [] (auto& x) { x.impulse.clear(); }, false },
        { "no rate", [] (auto& x) { x.sampleRate = 0.0; }, false },
        { "a coherence that is no number", [nan] (auto& x) { x.coherence[1000] = nan; }, false },
        { "an impulse sample that is no number", [nan] (auto& x) { x.impulse[2000] = nan; }, false },
        { "a peak index that is no number", [nan] (auto& x) { x.impulsePeak = nan; }, false },
    };
    for (const auto& c : cases)
    {
        auto spoiled = s;
        c.spoil (spoiled);
        EXPECT_EQ (checkPlayedNoise (spoiled).heard, c.heard) << c.what;
    }
}

//==============================================================================
// The page that plays the engine's pink noise through the whole car (the SPL
// page) judges every result of the engine's transfer function, at frames of
// 2^14 and its averaging, from the first (3.7 s after the noise started) on.
// Units and cabins here are this file's own: a unit plays in its band, 6 dB
// over what the cabin brings into that band, and must be heard at the first
// result and at every one after; a cabin with nothing of the noise in it
// must never be.
namespace
{
constexpr double cabinRate = 48000.0;

using Filter = LoopTest::Biquad;

std::vector<float> throughFilters (const std::vector<float>& x, const std::vector<Filter>& filters)
{
    std::vector<double> y (x.begin(), x.end());
    for (const auto& f : filters)
    {
        double state[4] = {};
        for (auto& v : y)
            v = f.process (v, state);
    }
    return std::vector<float> (y.begin(), y.end());
}

std::vector<float> scaledTo (std::vector<double> x, double rms)
{
    double power = 0.0;
    for (double v : x)
        power += v * v;
    const double scale = power > 0.0 ? rms / std::sqrt (power / (double) x.size()) : 0.0;
    std::vector<float> out (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        out[i] = (float) (x[i] * scale);
    return out;
}

/** Mains hum: the mains frequency with its harmonics (the odd ones
    stronger, as a rectifier leaves them), each partial's level wandering
    slowly by some 10 %. */
std::vector<float> mainsHum (size_t n, double mains, double rms, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    const double amplitudes[] = { 1.0, 0.45, 0.6, 0.15, 0.3 };
    std::vector<double> x (n, 0.0);
    for (int h = 0; h < 5; ++h)
    {
        const double phase = 2.0 * M_PI * unit (random), wobbleHz = 0.2 + 0.5 * unit (random), wobblePhase = 2.0 * M_PI * unit (random);
        for (size_t i = 0; i < n; ++i)
        {
            const double t = (double) i / cabinRate;
            x[i] += amplitudes[h] * (1.0 + 0.1 * std::sin (2.0 * M_PI * wobbleHz * t + wobblePhase))
                    * std::sin (2.0 * M_PI * mains * (h + 1) * t + phase);
        }
    }
    return scaledTo (std::move (x), rms);
}

/** Road rumble: Gaussian noise through two low-passes at 45 Hz and the
    body's boom at 32 Hz. */
std::vector<float> roadRumble (size_t n, double rms, unsigned seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> gauss;
    std::vector<float> w (n);
    for (auto& v : w)
        v = (float) gauss (random);
    const auto y = throughFilters (w, { Filter::lowPass (cabinRate, 45.0, 0.9), Filter::lowPass (cabinRate, 45.0, 0.9),
                                        Filter::peaking (cabinRate, 32.0, 2.0, 8.0) });
    return scaledTo (std::vector<double> (y.begin(), y.end()), rms);
}

/** Two people talking in turns: syllables of 0.1 ... 0.35 s with pauses of
    up to 0.8 s, each a pulse train on a gliding pitch (90 ... 240 Hz)
    through three formant resonators and a raised-cosine envelope. */
std::vector<float> talking (size_t n, double rms, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    auto between = [&] (double lo, double hi) { return lo + (hi - lo) * unit (random); };
    std::vector<double> x (n, 0.0);
    size_t at = (size_t) (between (0.0, 0.4) * cabinRate);
    int speaker = 0;
    while (at < n)
    {
        const auto length = (size_t) (between (0.1, 0.35) * cabinRate);
        const double pitch = speaker == 0 ? between (90.0, 140.0) : between (170.0, 240.0);
        const double glide = between (-0.25, 0.25);
        const double formants[] = { between (300.0, 850.0), between (850.0, 2300.0), between (2300.0, 3000.0) };
        std::vector<double> source (length, 0.0);
        double phase = 0.0;
        for (size_t i = 0; i < length; ++i)
        {
            const double f = pitch * (1.0 + glide * (double) i / (double) length);
            phase += f / cabinRate;
            if (phase >= 1.0)
            {
                phase -= 1.0;
                source[i] = 1.0;
            }
        }
        std::vector<double> voiced (length, 0.0);
        for (double formant : formants)
        {
            // Two-pole resonator of 80 Hz bandwidth.
            const double r = std::exp (-M_PI * 80.0 / cabinRate), c = 2.0 * r * std::cos (2.0 * M_PI * formant / cabinRate);
            double y1 = 0.0, y2 = 0.0;
            for (size_t i = 0; i < length; ++i)
            {
                const double y = source[i] + c * y1 - r * r * y2;
                y2 = y1;
                y1 = y;
                voiced[i] += y * (formant < 1000.0 ? 1.0 : 0.5);
            }
        }
        for (size_t i = 0; i < length && at + i < n; ++i)
            x[at + i] += voiced[i] * (0.5 - 0.5 * std::cos (2.0 * M_PI * (double) i / (double) length));
        at += length + (size_t) (between (0.05, 0.8) * cabinRate);
        speaker = 1 - speaker;
    }
    return scaledTo (std::move (x), rms);
}

/** What a car's microphone hears with nothing played: its own hiss (about
    -70 dBFS, white through a one-pole low-pass at 2 kHz) and the parts the
    cabin names. */
struct Cabin
{
    const char* what;
    double humHz, humRms, rumbleRms, voiceRms;
};

std::vector<float> cabinSound (const Cabin& cabin, size_t n, unsigned seed)
{
    std::mt19937 random (seed + 99);
    std::normal_distribution<double> gauss;
    std::vector<double> hiss (n);
    double low = 0.0;
    const double a = std::exp (-2.0 * M_PI * 2000.0 / cabinRate);
    for (auto& v : hiss)
        v = low += (1.0 - a) * (gauss (random) - low);
    auto x = scaledTo (std::move (hiss), 3e-4);
    auto add = [&x] (const std::vector<float>& part) { for (size_t i = 0; i < x.size(); ++i) x[i] += part[i]; };
    if (cabin.humRms > 0.0)
        add (mainsHum (n, cabin.humHz, cabin.humRms, seed + 1));
    if (cabin.rumbleRms > 0.0)
        add (roadRumble (n, cabin.rumbleRms, seed + 2));
    if (cabin.voiceRms > 0.0)
        add (talking (n, cabin.voiceRms, seed + 3));
    return x;
}

/** The SPL page's judgements over a run: the engine's noise (gain 0.0625),
    what the microphone hears, frames of 2^14 averaged as the page has them;
    the first result and `more` after it (one each 171 ms). */
std::vector<PlayedNoiseCheck> splPageJudgements (const std::vector<float>& reference, const std::vector<float>& microphone, int more)
{
    const auto results = roomMeasurement::measure (reference, microphone, 14, std::vector<float> ((size_t) more + 1, 150.0f));
    std::vector<PlayedNoiseCheck> checks;
    for (const auto& r : results)
        checks.push_back (checkPlayedNoise (r));
    return checks;
}

constexpr int laterResults = 48;   // to some 12 s after the noise started
} // namespace

TEST (PlayedNoiseCheck, AUnitHeardInItsOwnBandIsHeardFromTheFirstResultOn)
{
    const double fs = cabinRate;
    struct Unit { const char* what; std::vector<Filter> filters; double lo, hi; };
    const Unit units[] {
        { "subwoofer 60-90 Hz", { Filter::highPass (fs, 60.0), Filter::highPass (fs, 60.0), Filter::lowPass (fs, 90.0), Filter::lowPass (fs, 90.0) }, 60.0, 90.0 },
        { "subwoofer to 80 Hz", { Filter::highPass (fs, 25.0), Filter::lowPass (fs, 80.0, 0.541), Filter::lowPass (fs, 80.0, 1.307) }, 25.0, 80.0 },
        { "tweeter from 3 kHz", { Filter::highPass (fs, 3000.0, 0.541), Filter::highPass (fs, 3000.0, 1.307), Filter::peaking (fs, 9000.0, 1.5, 3.0) }, 3000.0, 16000.0 },
        { "full range", { Filter::highPass (fs, 55.0), Filter::lowPass (fs, 18000.0), Filter::peaking (fs, 180.0, 1.0, 5.0),
                          Filter::peaking (fs, 2500.0, 2.0, -4.0) }, 55.0, 18000.0 },
    };
    const Cabin cabins[] {
        { "hum 50 Hz and rumble", 50.0, 0.015, 0.012, 0.0 },
        { "hum 60 Hz, rumble and voices", 60.0, 0.01, 0.015, 0.02 },
    };
    const size_t n = roomMeasurement::samplesFor (14, laterResults);
    unsigned seed = 300;
    for (const auto& unit : units)
        for (const auto& cabin : cabins)
        {
            ++seed;
            const auto reference = roomMeasurement::pinkNoise (n, seed, 0.0625);
            // The unit 1500 samples late (the device and the air), 6 dB over
            // the cabin in its band.
            std::vector<float> late (1500, 0.0f);
            late.insert (late.end(), reference.begin(), reference.end() - 1500);
            auto played = throughFilters (late, unit.filters);
            const auto car = cabinSound (cabin, n, seed);
            const double gain = std::sqrt (4.0 * bandPower::of (car, unit.lo, unit.hi) / bandPower::of (played, unit.lo, unit.hi));
            for (size_t i = 0; i < n; ++i)
                played[i] = (float) (gain * played[i]) + car[i];

            const auto checks = splPageJudgements (reference, played, laterResults);
            ASSERT_EQ (checks.size(), (size_t) laterResults + 1) << unit.what << ", " << cabin.what;
            int heard = 0;
            float least = 1.0f;
            for (const auto& c : checks)
            {
                heard += c.heard ? 1 : 0;
                least = std::min (least, c.bandCoherence);
            }
            EXPECT_TRUE (checks.front().heard) << unit.what << ", " << cabin.what;
            EXPECT_EQ (heard, (int) checks.size()) << unit.what << ", " << cabin.what << ": least band coherence " << least;
        }
}

TEST (PlayedNoiseCheck, ACabinWithNothingOfTheNoiseIsNeverHeard)
{
    // The noise plays into an output that reaches nothing; the microphone
    // hears the cabin alone (about -35 dBFS, louder than the noise would be).
    const Cabin cabins[] {
        { "hum 50 Hz", 50.0, 0.02, 0.0, 0.0 },
        { "hum 60 Hz", 60.0, 0.02, 0.0, 0.0 },
        { "rumble", 0.0, 0.0, 0.02, 0.0 },
        { "voices", 0.0, 0.0, 0.0, 0.03 },
        { "hum, rumble and loud voices", 50.0, 0.01, 0.012, 0.08 },
    };
    const size_t n = roomMeasurement::samplesFor (14, laterResults);
    for (unsigned seed : { 501u, 502u })
        for (const auto& cabin : cabins)
        {
            const auto checks = splPageJudgements (roomMeasurement::pinkNoise (n, seed, 0.0625), cabinSound (cabin, n, seed), laterResults);
            ASSERT_EQ (checks.size(), (size_t) laterResults + 1) << cabin.what;
            float most = 0.0f;
            int heard = 0;
            for (const auto& c : checks)
            {
                heard += c.heard ? 1 : 0;
                most = std::max (most, c.bandCoherence);
            }
            EXPECT_EQ (heard, 0) << cabin.what << " (" << seed << "): most band coherence " << most;
        }
}
