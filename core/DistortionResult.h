#pragma once

#include <vector>

/** Harmonic distortion of a loudspeaker over frequency, from one sweep.
    All seven curves have one entry per analysed point; percentages are of
    the fundamental. */
struct DistortionResult
{
    bool valid = false;               // more than 4 analysed points
    std::vector<float> freqs;         // fundamental frequencies, Hz, ascending (1/12-octave grid with gaps)
    std::vector<float> thdPct;        // from harmonics 2 ... 5
    std::vector<float> h2Pct;
    std::vector<float> h3Pct;
    std::vector<float> h4Pct;
    std::vector<float> h5Pct;
    std::vector<float> rubBuzzPct;    // root-sum-square of harmonics 6 ... 10
    float worstThdPct = 0.0f;         // largest THD (<= 100) among rated points; 0 when none
    float worstThdHz = 0.0f;
    float worstRubPct = 0.0f;         // the same for Rub&Buzz
    float worstRubHz = 0.0f;
    float noiseFloorPct = 0.0f;       // mean noise relative to the fundamental; 0 without a noise segment
    float fromHz = 0.0f;              // first analysed frequency
    float toHz = 0.0f;                // last analysed frequency
    float ratedFromHz = 0.0f;         // first frequency whose fundamental is within 10 dB of its maximum
    bool unusable = false;            // 4 points or fewer survived
};

/** Whether a distortion figure (a point's THD or Rub&Buzz, or a worst value)
    stands above the recording's noise. analyseHarmonics gives 0 where every
    harmonic it sums lay in the noise: such a 0 is no measured figure, and
    the pages, reports and exports show it as under the noise, never as
    "no distortion". */
inline bool distortionAboveNoise (double percent)
{
    return percent > 0.0;
}
