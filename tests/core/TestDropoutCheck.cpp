// Whether a capture lost blocks: the device's xrun count at its start and at
// its end, with a change of device counted as a dropout and a device that
// counts nothing never reporting one.
#include <gtest/gtest.h>

#include "core/DropoutCheck.h"
#include "tests/support/FakeAudioDevice.h"

#include <functional>

namespace
{
struct Uncounting : FakeAudioDevice
{
    Uncounting() : FakeAudioDevice (48000.0, 512) {}
    int getXRunCount() const noexcept override { return -1; }
};
} // namespace

TEST (DropoutCheck, CountChangesAndOtherDevices)
{
    FakeAudioDevice a (48000.0, 512), b (48000.0, 512);
    Uncounting u;
    float out[512] {};
    float* outs[] { out };
    struct Silent : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                               const juce::AudioIODeviceCallbackContext&) override {}
        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}
    } callback;
    auto drop = [&] (FakeAudioDevice& d)
    {
        d.dropNextBlock();
        EXPECT_FALSE (d.deliver (callback, nullptr, 0, outs, 1, 512));
    };

    struct Case { const char* what; juce::AudioIODevice* atStart; std::function<void()> during; juce::AudioIODevice* atEnd; bool dropped; };
    const Case cases[] {
        { "blocks delivered", &a, [&] { EXPECT_TRUE (a.deliver (callback, nullptr, 0, outs, 1, 512)); }, &a, false },
        { "a block dropped", &a, [&] { drop (a); }, &a, true },
        { "another device's block dropped", &a, [&] { drop (b); }, &a, false },
        { "another device at the end", &a, [] {}, &b, true },
        { "the device gone at the end", &a, [] {}, nullptr, true },
        { "a device come at the end", nullptr, [] {}, &a, true },
        { "no device throughout", nullptr, [] {}, nullptr, false },
        { "a device that counts nothing", &u, [&] { drop (u); }, &u, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DropoutCheck check;
        check.begin (c.atStart);
        c.during();
        EXPECT_EQ (check.droppedSince (c.atEnd), c.dropped);
    }
    EXPECT_EQ (DropoutCheck::countOf (&a), 1);
    EXPECT_EQ (DropoutCheck::countOf (nullptr), -1);
}
