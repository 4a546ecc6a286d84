#include <gtest/gtest.h>

#include "core/PlayedNoiseCheck.h"
#include "tests/support/ArrivalSignals.h"
#include "tests/support/RoomMeasurement.h"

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
