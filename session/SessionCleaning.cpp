#include "session/SessionCleaning.h"

#include <algorithm>

namespace
{
/** A closed range of values that the pages can show. */
struct Range
{
    float low, high;

    // NaN and the infinities lie outside every range.
    bool holds (float v) const { return v >= low && v <= high; }
};

// What a measurement of this system can give. A sweep records 500 ms after
// the sound ends; an arrival before the sound was sent comes from a driver
// that reported more latency than its path has, and is kept as measured (it
// waits for a loopback calibration) unless no device's latency figure could
// give it (two seconds too much); the page limits the signal-to-noise ratio
// to −20 … 120 dB.
constexpr Range delayMs { -2000.0f, 500.0f };
constexpr Range snrDb { -20.0f, 120.0f };

// A channel's level relative to the sweep at its full scale: an input of 24
// bits spans some 144 dB, a microphone correction some tens; 200 dB either
// way holds every recording a device can give.
constexpr Range channelLevelDb { -200.0f, 200.0f };

// The reference-level page's ranges, as the settings are read.
constexpr Range outputRefDbfs { -60.0f, 0.0f };
constexpr Range targetSpl { 50.0f, 110.0f };
constexpr Range inputTargetDbfs { -60.0f, -3.0f };
constexpr Range micCalOffsetDb { -60.0f, 200.0f };

// The live equaliser and the EQ recommendation limit every band to ±12 dB.
constexpr Range eqGainDb { -12.0f, 12.0f };

// Frequencies as far as the distortion chart zooms out; percentages far
// beyond anything the harmonic analysis gives (a harmonic 1000 times the
// fundamental it keeps); worst values are taken only up to 100 %.
constexpr Range frequencyHz { 5.0f, 24000.0f };
constexpr Range percent { 0.0f, 100000.0f };
constexpr Range worstPercent { 0.0f, 100.0f };

// Room acoustics: a minute of decay is no car's; the energy ratios reach about
// ±300 dB at most; definition and speech transmission as defined.
constexpr Range decayMs { 0.0f, 60000.0f };
constexpr Range clarityDb { -400.0f, 400.0f };
constexpr Range definitionPct { 0.0f, 100.0f };
constexpr Range sti { 0.0f, 1.0f };

/** 1 when v is neither its default nor within the range. */
int absurd (float v, Range range, float fallback = 0.0f)
{
    return v != fallback && ! range.holds (v) ? 1 : 0;
}

int absurdIn (const std::vector<float>& values, Range range)
{
    int n = 0;
    for (float v : values)
        n += absurd (v, range);
    return n;
}

/** Replaces absurd values by 0; returns how many. */
int zeroAbsurd (float& v, Range range)
{
    if (absurd (v, range) == 0)
        return 0;
    v = 0.0f;
    return 1;
}

int zeroAbsurdIn (std::vector<float>& values, Range range)
{
    int n = 0;
    for (float& v : values)
        n += zeroAbsurd (v, range);
    return n;
}

/** Drops the measurements holding absurd values; returns how many values.
    An absurd level alone leaves the measurement and makes its level unknown,
    as in a file without it. */
int dropChannels (std::vector<ChannelMeasurement>& channels)
{
    int dropped = 0;
    for (auto& m : channels)
        if (m.levelDb.has_value() && ! channelLevelDb.holds (*m.levelDb))
        {
            m.levelDb.reset();
            ++dropped;
        }

    channels.erase (std::remove_if (channels.begin(), channels.end(), [&] (const ChannelMeasurement& m)
    {
        const int n = absurd (m.delayMs, delayMs) + absurd (m.snrDb, snrDb);
        dropped += n;
        return n > 0;
    }), channels.end());
    return dropped;
}

int countDistortion (const Session::DistortionSummary& d)
{
    return absurdIn (d.freqs, frequencyHz) + absurdIn (d.thdPct, percent) + absurdIn (d.rubBuzzPct, percent)
           + absurd (d.worstThdPct, worstPercent) + absurd (d.worstThdHz, frequencyHz)
           + absurd (d.worstRubPct, worstPercent) + absurd (d.worstRubHz, frequencyHz)
           + absurd (d.noiseFloorPct, percent);
}

int countAcoustics (const AcousticsResult& a)
{
    return absurd (a.edtMs, decayMs) + absurd (a.t20Ms, decayMs) + absurd (a.t30Ms, decayMs)
           + absurd (a.c50Db, clarityDb) + absurd (a.c80Db, clarityDb) + absurd (a.d50Pct, definitionPct)
           + absurd (a.tsMs, decayMs) + absurd (a.sti, sti)
           + absurdIn (a.bandCentres, frequencyHz) + absurdIn (a.bandT20Ms, decayMs);
}
} // namespace

int SessionCleaning::dropAbsurdValues (Session::Data& data)
{
    int dropped = zeroAbsurd (data.outputRefDBFS, outputRefDbfs) + zeroAbsurd (data.targetSPL, targetSpl)
                  + zeroAbsurd (data.inputTargetDBFS, inputTargetDbfs) + zeroAbsurd (data.micCalOffset, micCalOffsetDb);

    dropped += dropChannels (data.channels);
    dropped += dropChannels (data.baseline);

    for (auto& entry : data.corrections.liveEq)
        dropped += zeroAbsurdIn (entry.gains, eqGainDb);
    for (auto& entry : data.corrections.recommend)
        dropped += zeroAbsurdIn (entry.gains, eqGainDb);

    if (data.distortion.valid)
        if (const int n = countDistortion (data.distortion); n > 0)
        {
            data.distortion = {};
            dropped += n;
        }

    if (data.acoustics.valid)
        if (const int n = countAcoustics (data.acoustics); n > 0)
        {
            data.acoustics = {};
            dropped += n;
        }

    return dropped;
}
