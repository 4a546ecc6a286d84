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
