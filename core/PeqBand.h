#pragma once

/** One parametric EQ band of a crossover preview. */
struct PeqBand
{
    float hz = 1000.0f;
    float gainDb = 0.0f;
    float q = 1.0f;
};
