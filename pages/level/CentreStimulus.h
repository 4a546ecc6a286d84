#pragma once

#include <vector>

/** The channel-centre burst: 0.6 s of seeded white noise at 0.85 with a
    4 ms raised-cosine fade-in and a 20 ms fade-out; the same samples for
    every call at one rate. */
std::vector<float> makeCentreStimulus (double sampleRate);
