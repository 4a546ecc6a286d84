#pragma once

// Runs the distortion page's sweep without a device: its audio callback is
// driven block by block, each block's input being what a memoryless system
// y = x + a2·x² + a3·x³ makes of the previous block's output.

#include "pages/verify/DistortionPanel.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/UiTestSupport.h"

#include <vector>

inline void runDistortionSweep (DistortionPanel& page, float a2, float a3, int maxBlocks = 1000)
{
    FakeAudioDevice device (48000.0, 512);
    page.audioDeviceAboutToStart (&device);
    std::vector<float> o1 (512), o2 (512), in (512, 0.0f);
    float* outs[] = { o1.data(), o2.data() };
    for (int b = 0; b < maxBlocks && page.isRunning(); ++b)
    {
        const float* ins[] = { in.data() };
        page.audioDeviceIOCallbackWithContext (ins, 1, outs, 2, 512, {});
        for (size_t i = 0; i < 512; ++i)
            in[i] = o1[i] + a2 * o1[i] * o1[i] + a3 * o1[i] * o1[i] * o1[i];
        UiTest::pumpUntil ([] { return false; }, 0);
    }
}
