#pragma once

// Runs the distortion page's sweep without a device: its audio callback is
// driven block by block, each block's input being what a memoryless system
// y = x + a2·x² + a3·x³ makes of the previous block's output, plus mains hum
// (50 Hz with its 2nd and 3rd harmonics at 1/2 and 1/3 of its amplitude) of
// the given RMS when humRms > 0. Returns what the page played on output 1.

#include "pages/verify/DistortionPanel.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/UiTestSupport.h"

#include <cmath>
#include <vector>

inline std::vector<float> runDistortionSweep (DistortionPanel& page, float a2, float a3, int maxBlocks = 1000, double humRms = 0.0)
{
    std::vector<float> played;
    FakeAudioDevice device (48000.0, 512);
    page.audioDeviceAboutToStart (&device);
    std::vector<float> o1 (512), o2 (512), in (512, 0.0f);
    float* outs[] = { o1.data(), o2.data() };
    const double humAmplitude = humRms * std::sqrt (2.0 / (1.0 + 1.0 / 4.0 + 1.0 / 9.0));
    const double w = 2.0 * M_PI * 50.0 / 48000.0;
    long long sample = 0;
    for (int b = 0; b < maxBlocks && page.isRunning(); ++b)
    {
        const float* ins[] = { in.data() };
        page.audioDeviceIOCallbackWithContext (ins, 1, outs, 2, 512, {});
        played.insert (played.end(), o1.begin(), o1.end());
        for (size_t i = 0; i < 512; ++i, ++sample)
        {
            const double hum = humAmplitude * (std::sin (w * (double) sample) + 0.5 * std::sin (2.0 * w * (double) sample + 1.0)
                                               + std::sin (3.0 * w * (double) sample + 2.0) / 3.0);
            in[i] = o1[i] + a2 * o1[i] * o1[i] + a3 * o1[i] * o1[i] * o1[i] + (float) hum;
        }
        UiTest::pumpUntil ([] { return false; }, 0);
    }
    return played;
}

/** What the page plays on output 1 once startSweep() has run: silence while
    it records the background, the sweep at the page's level, then silence
    to the end of the recording. */
inline std::vector<float> distortionPlayed (const DistortionPanel& page, float level = 0.25f)
{
    const auto& sweep = page.getSweep().sweep;
    std::vector<float> played ((size_t) page.getRecordLength(), 0.0f);
    const size_t start = played.size() - sweep.size() - (size_t) (0.5 * page.getSweep().sampleRate);
    for (size_t i = 0; i < sweep.size(); ++i)
        played[start + i] = level * sweep[i];
    return played;
}

/** Runs the page's sweep (started before) without a device, the microphone
    recording `input` from the page's first block on (silence after its end). */
inline void runDistortionRecording (DistortionPanel& page, const std::vector<float>& input)
{
    FakeAudioDevice device (48000.0, 512);
    page.audioDeviceAboutToStart (&device);
    std::vector<float> o1 (512), o2 (512), in (512);
    float* outs[] = { o1.data(), o2.data() };
    for (size_t at = 0; at < input.size() + 4096 && page.isRunning(); at += 512)
    {
        for (size_t i = 0; i < 512; ++i)
            in[i] = at + i < input.size() ? input[at + i] : 0.0f;
        const float* ins[] = { in.data() };
        page.audioDeviceIOCallbackWithContext (ins, 1, outs, 2, 512, {});
        UiTest::pumpUntil ([] { return false; }, 0);
    }
}
