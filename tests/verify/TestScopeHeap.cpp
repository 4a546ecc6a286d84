// The oscilloscope's refreshes and repaints leave the heap as they found it.
// A file of its own, so that the allocator starts from a fresh process and
// the blocks the page asks for can be counted.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "pages/verify/OscilloscopePanel.h"
#include "pages/verify/ScopeDisplay.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/UiTestSupport.h"

#include <atomic>

#include <malloc.h>

namespace
{
std::atomic<bool> counting { false };
std::atomic<int> largeBlocks { 0 };
constexpr size_t large = 64 * 1024;
} // namespace

void noteAllocation (size_t size) noexcept
{
    if (size >= large && counting.load())
        ++largeBlocks;
}

TEST (ScopeHeap, RepaintsOfANoisyTraceKeepTheHeapSmall)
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

TEST (ScopeHeap, RefreshesReuseTheFrameBuffers)
{
    // Two channels of noise at 200 ms/div with the math trace on: 40 times a
    // second the page takes frames of 96000 samples into a history of four.
    // Once the history is full, a refresh takes no new buffer of that size.
    AudioEngine engine;
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
    OscilloscopePanel page (engine);
    FakeAudioDevice device (48000.0, 512);
    page.setBounds (0, 0, 1296, 682);
    page.audioDeviceAboutToStart (&device);
    page.timeBox.setSelectedId (10, juce::sendNotificationSync);   // 200 ms/div
    UiTest::click (page.mathButton);
    UiTest::click (page.startButton);
    ASSERT_TRUE (page.isRunning());

    juce::Random random (5);
    std::vector<float> in1 (512), in2 (512), out1 (512), out2 (512);
    auto feed = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (size_t i = 0; i < in1.size(); ++i)
            {
                in1[i] = random.nextFloat() - 0.5f;
                in2[i] = random.nextFloat() - 0.5f;
            }
            const float* ins[] = { in1.data(), in2.data() };
            float* outs[] = { out1.data(), out2.data() };
            page.audioDeviceIOCallbackWithContext (ins, 2, outs, 2, 512, {});
        }
    };

    feed (400);
    for (int i = 0; i < 6; ++i)
    {
        page.timerCallback();
        feed (2);
    }
    ASSERT_EQ (page.getLastFrame1().size(), 96000u);
    ASSERT_EQ (page.getDisplay().mathHistory.size(), 4u);

    counting = true;
    for (int i = 0; i < 20; ++i)
    {
        page.timerCallback();
        feed (2);
    }
    counting = false;
    EXPECT_EQ (largeBlocks.load(), 0) << "blocks of 64 KB or more taken by 20 refreshes";
    page.audioDeviceStopped();
}
