#pragma once

class AudioEngine;

/** The engine's pink noise played flat for a page that measures with it: the
    engine's equaliser and crossover preview go off before the output starts
    and are as they were again when it stops. Message thread only. */
class FlatNoisePlayback
{
public:
    explicit FlatNoisePlayback (AudioEngine& engine) noexcept : engine (engine) {}

    /** Keeps the equaliser and crossover switches and turns both off, sets
        the engine's gain (linear) and starts its pink noise. Nothing when
        already playing. False, with the switches given back, when the
        engine could not start its output (no device): the page then stays
        stopped and shows AudioEngine::missingDeviceText(). */
    [[nodiscard]] bool start (float gain);

    /** Stops the engine's output and gives the switches back. Nothing when
        not playing. */
    void stop();

private:
    AudioEngine& engine;
    bool playing = false;
    bool savedEqEnabled = false, savedCrossoverEnabled = false;
};
