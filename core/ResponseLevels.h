#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/*  Level helpers of the response pages that play a signal through the engine
    (live EQ, SPL, pink noise): the volume slider's square-law taper and its
    label, and the level alignment of one dB spectrum to another. No state;
    message thread. */

/** Output level in dB of a volume slider at percent (0 … 100, clamped):
    20 · log10((percent / 100)²), never below −100 (0 % gives −100). */
float volumePercentToDb (double percent);

/** The volume label: "<n>%  <dB with one decimal> dB", or "<n>%  mute" when
    the level is −99 dB or lower; n is the percentage truncated to an integer. */
juce::String volumeLabel (double percent);

/** Slider position (0 … 100) for a linear gain: the inverse of the taper of
    volumePercentToDb. Negative gains give 0, gains of 1 or more give 100. */
double gainToVolumePercent (double gain);

/** The engine's linear gain for a slider level in dB: 10^(dB / 20), exactly 0
    at −100 dB and below. */
float volumeDbToGain (float dB);

/** Shifts curve (dB on the bin grid 0 … fs/2 of curveRate) by one constant so
    that the mean of its 1/3-octave band averages at 25 points from 200 Hz to
    5 kHz equals that of reference. Nothing happens when either has fewer than
    8 values or either rate is not positive. */
void alignCurveLevel (std::vector<float>& curve, double curveRate,
                      const std::vector<float>& reference, double referenceRate);
