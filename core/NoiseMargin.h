#pragma once

#include <optional>

/*  Whether a microphone level reading stands clear of the noise the
    microphone hears without the test signal (the car's engine, fans, mains
    hum). A broadband reading holds the power of both: a channel 10 dB over
    the noise reads 0.41 dB high, one 3 dB over it 1.76 dB high, and below
    that the reading tells more about the noise than about the channel.
    Pure function; any thread. */

/** How far a reading must stand over the noise to be taken as the level of
    what plays. */
constexpr double clearOfNoiseDb = 10.0;

enum class NoiseStanding
{
    noiseUnknown,   // no noise level to judge against
    nearNoise,      // less than clearOfNoiseDb over the noise, or no number
    clearOfNoise    // clearOfNoiseDb or more over the noise
};

/** readingDb against noiseDb, both RMS levels in dBFS. Without a noise level,
    or with one that is not a finite number, the answer is noiseUnknown; a
    reading that is not a number never stands clear. */
NoiseStanding standingOverNoise (float readingDb, std::optional<float> noiseDb) noexcept;
