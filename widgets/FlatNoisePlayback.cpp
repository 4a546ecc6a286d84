#include "widgets/FlatNoisePlayback.h"

#include "core/AudioEngine.h"

bool FlatNoisePlayback::start (float gain)
{
    if (playing)
        return true;

    // The switches go off before the output starts, so no block of the noise
    // passes through the live EQ or the crossover preview.
    savedEqEnabled = engine.eqEnabled.exchange (false);
    savedCrossoverEnabled = engine.crossoverEnabled.exchange (false);
    // The gain is the engine's only one and the page that played last left
    // its own there.
    engine.gain.exchange (gain);
    if (! engine.startOutput (1))
    {
        engine.eqEnabled.exchange (savedEqEnabled);
        engine.crossoverEnabled.exchange (savedCrossoverEnabled);
        return false;
    }
    playing = true;
    return true;
}

void FlatNoisePlayback::stop()
{
    if (! playing)
        return;

    playing = false;
    engine.stopOutput();
    engine.eqEnabled.exchange (savedEqEnabled);
    engine.crossoverEnabled.exchange (savedCrossoverEnabled);
}
