#pragma once

#include <vector>

// Short synthetic listening tones, one per driver band, for judging where a
// band sits on the dashboard: decaying partials of one fundamental over a
// short noise click, faded in. Mono samples at the given rate.

/** The finished tone normalised to a peak of 0.85: kind 0 midwoofer, 1
    midrange, anything else tweeter. */
std::vector<float> makeListeningTone (int kind, double sampleRate);

/** The recipes, before normalisation. */
std::vector<float> makeMidwooferTone (double sampleRate);
std::vector<float> makeMidrangeTone (double sampleRate);
std::vector<float> makeTweeterTone (double sampleRate);

/** Adds a decaying click (the first difference of seeded white noise) in
    place; samples past the end of the tone are skipped. */
void addNoiseClick (std::vector<float>& tone, double sampleRate, float startSec, float durationSec, float level, int seed);
