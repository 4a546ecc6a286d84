// The oscilloscope's repaints leave the heap as they found it. A file of its
// own, so that the allocator starts from a fresh process.
#include <gtest/gtest.h>

#include "pages/verify/ScopeDisplay.h"

#include <malloc.h>

TEST (ScopeTraceHeap, RepaintsOfANoisyTraceKeepTheHeapSmall)
{
    // Four frames of full-scale noise at 200 ms/div (96000 samples, every
    // 80th drawn) over the plot of a maximised window, persistence on. As
    // one stroked path each, every repaint built a table of row crossings
    // of tens of megabytes; once the allocator had handed one back, it kept
    // the heap those tables grew to for the rest of the run.
    ScopeDisplay display;
    display.setSize (1216, 646);
    display.persistence = true;
    juce::Random random (3);
    for (int k = 0; k < 4; ++k)
    {
        std::vector<float> frame (96000);
        for (auto& v : frame)
            v = 4.4f * random.nextFloat() - 2.2f;
        display.pushFrames (frame, frame);
    }

    juce::Image image (juce::Image::ARGB, display.getWidth(), display.getHeight(), true);
    const auto heapBytes = [] { const auto info = mallinfo2(); return (double) info.arena + (double) info.hblkhd; };
    const double before = heapBytes();
    if (before <= 0.0)
        GTEST_SKIP() << "the allocator does not report its heap (a sanitizer's)";

    for (int i = 0; i < 12; ++i)
    {
        juce::Graphics g (image);
        display.paintEntireComponent (g, false);
    }
    EXPECT_LT ((heapBytes() - before) / 1.0e6, 4.0) << "MB the heap grew by";
}
