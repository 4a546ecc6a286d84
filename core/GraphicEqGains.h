#pragma once

#include <array>

/** Gains in dB of the live equaliser's 31 one-third-octave bands, band i at
    eqBandCentres[i]. A band under 0.05 dB in magnitude is bypassed.
    A new set is all 0 dB: create it value-initialised (GraphicEqGains{}),
    since a plain std::array declaration leaves its values undefined. */
using GraphicEqGains = std::array<float, 31>;
