#pragma once

#include <array>

/** Gains in dB of the live equaliser's 31 one-third-octave bands, band i at
    eqBandCentres[i]. A band under 0.05 dB in magnitude is bypassed. */
using GraphicEqGains = std::array<float, 31>;
