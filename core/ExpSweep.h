#pragma once

#include "core/ImpulseResponse.h"

#include <vector>

/** An exponential (logarithmic) sine sweep and its inverse filter.

    The sweep has peak amplitude 1 and starts and ends in raised-cosine
    fades (see sweepFadeInSamples), so it begins and ends at 0 without a
    click; whoever plays it
    scales it. The inverse filter is the time-reversed (faded) sweep weighted
    by an envelope that rises by 6 dB per octave and divided by the sweep
    length, so that a sweep convolved with it becomes an impulse at index
    N - 1.

    A sweep that could not be built (non-finite or non-positive sample rate,
    length of 0 ms or less, start frequency of 0 or less, start at or above
    the end, or a length too large to index) has both vectors empty; every
    analysis treats such a sweep as unusable. */
struct ExpSweep
{
    std::vector<float> sweep;          // N samples, peak amplitude 1
    std::vector<float> inverseFilter;  // N samples
    double sampleRate = 48000.0;       // Hz
    double lengthSec = 0.0;            // seconds
    double startHz = 0.0;              // f1
    double endHz = 0.0;                // f2
};

/** Samples of the sweep's raised-cosine fades: the start fade lasts one
    period of the start frequency, the end fade 5 ms; each at most a quarter
    of the sweep, 0 for a sweep that could not be built. */
int sweepFadeInSamples (const ExpSweep& sweep);
int sweepFadeOutSamples (const ExpSweep& sweep);

/** Builds a sweep of lengthMs milliseconds from startHz to endHz at
    sampleRate: N = max(16, (int) (lengthMs / 1000 * sampleRate)) samples,
    starting at phase 0, faded in and out. Unusable arguments give an ExpSweep with empty
    vectors (see above), never NaN samples. */
ExpSweep makeExpSweep (double sampleRate, int lengthMs, double startHz, double endHz);

/** The sweep's companion a quarter period ahead at every instant: the same
    phase law and fades with the cosine in place of the sine (N samples;
    empty for a sweep that could not be built). With the sweep it spans
    every phase of the sweep's fundamental, so that the part of a recording
    that is the sweep can be fitted over a short stretch. */
std::vector<float> sweepQuadrature (const ExpSweep& sweep);

/** Deconvolves a recording of the sweep into an impulse response by linear
    (not circular) convolution with the sweep's inverse filter, in one FFT of
    the smallest power-of-two size M >= n + m - 1. A system without delay
    recorded from the first sweep sample peaks at index N - 1.

    Invalid (empty samples, peak 0) when the recording is shorter than the
    sweep, the inverse filter is empty, the recording holds a non-finite
    sample, or the transform would be larger than 2^30 points. A silent
    recording is valid and all zeros with its peak at index 0. */
ImpulseResponse deconvolveSweep (const std::vector<float>& recording, const ExpSweep& sweep);
