#pragma once

#include "core/ExpSweep.h"

#include <vector>

class MicCalibration;

/** The time-alignment measurement of one channel: how long the recording of a
    sweep is, and what a finished recording says about the channel (arrival,
    polarity, signal-to-noise ratio, level, response).

    The recording starts with 0.3 s of silence (the pre-roll), then the sweep,
    then 0.5 s of tail. Everything here is plain maths, free of audio devices
    and windows. */

/** Sample counts of one sweep recording. */
struct SweepTiming
{
    int prerollSamples = 0;   // silence before the sweep
    int recordLength = 0;     // samples to capture: pre-roll, sweep and tail
};

/** Pre-roll int(0.3 fs); recording int((T + 0.5) fs) + int(0.3 fs), T in s. */
SweepTiming sweepTiming (double sampleRate, int lengthMs);

/** A recording peak strictly above 0.891 (-1 dBFS) counts as overload. */
inline bool isOverloaded (float peak) noexcept { return peak > 0.891f; }

/** Whether a recording of `sweep` holds it: its deconvolved response has an
    arrival that stands out of the noise (checkArrival, the rule by which the
    sweep and imaging pages find a channel that never sounded), the
    recording having started `silenceBefore` samples before the sweep; short
    events are taken out first (see sweepEvents::measureArrival), and one
    on the loudspeaker's own sound does not keep a recording that holds the
    sweep from holding it. Silence, a noise floor, hum, rumble or a DC offset hold none. False for a
    recording that cannot be deconvolved (shorter than the sweep, a
    non-finite sample, an unusable sweep). The sweep is taken to run from
    20 Hz to 20 kHz. */
bool holdsSweep (const std::vector<float>& recording, const ExpSweep& sweep, int silenceBefore);

/** What one recording yields. */
struct SweepAnalysis
{
    bool valid = false;             // false: recording shorter than pre-roll + sweep, not analysable, or no arrival
    bool noArrival = false;         // analysable, but nothing in it stands out of the noise (see checkArrival)
    bool eventOnSound = false;      // analysable, but an event lay on the loudspeaker's sound where it moves the arrival
    int transformSize = 0;          // v: the deconvolution's transform size
    int peakIndex = 0;              // w: index of the arrival's peak in h (see checkArrival)
    double rawArrivalMs = 0.0;      // arrival before any latency correction
    float snrDb = 0.0f;             // -20 … 120
    std::vector<float> bandSnr;     // one per snrBandCentres() entry
    bool tooLow = false;            // level advice: raise the output
    float raiseDb = 0.0f;           // by this much (at most 20 dB)

    // Only with the response (see analyseSweep).
    std::vector<float> ir;          // 5 ms before to 250 ms after the peak, peak scaled to ±1
    float peakMs = 0.0f;            // the peak's position inside ir
    bool polarityPositive = true;
    float sharpness = 0.0f;         // 1 - largest opposite lobe / peak
    std::vector<float> magDb;       // v/2 + 1 bins, microphone-corrected, 0 dB at 1 kHz
    float levelDb = 0.0f;           // what that normalisation took away (see analyseSweep)
    std::vector<float> phaseDeg;    // the peak's delay inside ir removed
};

/** Deconvolves a recording of `sweep` (played after `prerollSamples` of
    silence), its short events taken out (see sweepEvents::measureArrival),
    and judges it. A recording in which an event on the loudspeaker's own
    sound may have moved the arrival is no measurement (eventOnSound). `peakLevel` is the recording's largest absolute
    sample, used for the level advice. With `withResponse` false only the
    arrival, signal-to-noise ratios and the level advice are computed. The
    microphone correction is applied when `calibration` is given.

    The response is stored normalised (magDb reads 0 dB at 1 kHz); levelDb
    keeps the level taken away, so that magDb + levelDb is the channel's own
    microphone-corrected response relative to the sweep itself: a recording
    of the sweep at its full scale, through a path of gain 1, reads 0 dB at
    every frequency, whatever the sweep's length or sample rate. */
SweepAnalysis analyseSweep (const std::vector<float>& recording, const ExpSweep& sweep, int prerollSamples,
                            float peakLevel, bool withResponse, const MicCalibration* calibration);
