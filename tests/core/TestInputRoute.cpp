/*
 * Checks that one zero-based input number leads to the right buffer of an audio block and to the
 * one-based Korean texts. The block is packed, so finding a buffer needs the mask of inputs that
 * are on, while the texts need just the number, the device or its channel names.
 */
#include <gtest/gtest.h>

#include "core/InputRoute.h"
#include "tests/support/FakeAudioDevice.h"

TEST (InputRoute, AnInputIsFoundByItsNumberAmongTheSwitchedOnOnes)
{
    // Inputs 2 and 3 on (input 1 off): the block holds input 2, then input 3.
    float a[4] {}, b[4] {};
    const float* block[] { a, b };
    const std::uint64_t on = 0b110;
    EXPECT_EQ (InputRoute::bufferOf (block, 2, 0, on), nullptr);
    // The position in the block is the count of set bits below the input's own: none below bit 1
    // gives a, one below bit 2 gives b.
    EXPECT_EQ (InputRoute::bufferOf (block, 2, 1, on), a);
    EXPECT_EQ (InputRoute::bufferOf (block, 2, 2, on), b);
    EXPECT_EQ (InputRoute::bufferOf (block, 1, 2, on), nullptr);   // not in a shorter block
    EXPECT_EQ (InputRoute::bufferOf (block, 2, -1, on), nullptr);
    EXPECT_EQ (InputRoute::bufferOf (block, 2, 1, InputRoute::allInputs), b);
}

TEST (InputRoute, TheSentenceNamesTheInputsWithTheParticleTheLastNumberTakes)
{
    // The particle follows the Korean reading of the last number: 이 after a final consonant (1 일,
    // 3 삼, 10 십), 가 after a vowel (2 이, 4 사).
    const struct { std::vector<int> inputs; const char* text; } cases[] {
        { { 0 }, "입력 1이 꺼져 있습니다 — 장치 페이지에서 켜세요." },
        { { 1 }, "입력 2가 꺼져 있습니다 — 장치 페이지에서 켜세요." },
        { { 0, 1 }, "입력 1, 2가 꺼져 있습니다 — 장치 페이지에서 켜세요." },
        { { 1, 2 }, "입력 2, 3이 꺼져 있습니다 — 장치 페이지에서 켜세요." },
        { { 3 }, "입력 4가 꺼져 있습니다 — 장치 페이지에서 켜세요." },
        { { 9 }, "입력 10이 꺼져 있습니다 — 장치 페이지에서 켜세요." },
    };
    for (const auto& c : cases)
        EXPECT_EQ (InputRoute::switchedOffText (c.inputs), juce::String::fromUTF8 (c.text));
}

TEST (InputRoute, ARecordedInputIsNamedWhenOffOrMissingAndOtherwiseAsTheDevicePageDoes)
{
    // Inputs 1 and 2, both on.
    FakeAudioDevice device (48000.0, 512);
    // Input 64 lies one past the last bit of a 64-bit mask.
    const struct { int input; const char* problem; } cases[] {
        { 0, "" }, { 1, "" },
        { 2, "장치에 입력 3번이 없습니다 — 장치 페이지에서 입력을 확인하세요." },
        { 63, "장치에 입력 64번이 없습니다 — 장치 페이지에서 입력을 확인하세요." },
        { 64, "장치에 입력 65번이 없습니다 — 장치 페이지에서 입력을 확인하세요." },
    };
    for (const auto& c : cases)
        EXPECT_EQ (InputRoute::recordingProblem (c.input, &device), juce::String::fromUTF8 (c.problem)) << c.input;
    // With no device there is nothing to compare against, so no problem is reported.
    EXPECT_EQ (InputRoute::recordingProblem (5, nullptr), juce::String());

    EXPECT_EQ (InputRoute::entryText (2, { "capture_1", "capture_2", "capture_3" }), "3: capture_3");
    // A generic driver name gives way to the Korean wording; an input without a name shows its
    // number alone.
    EXPECT_EQ (InputRoute::entryText (3, { "a", "b", "c", "Input channel 4" }), juce::String::fromUTF8 ("4: 입력 4"));
    EXPECT_EQ (InputRoute::entryText (6, { "a" }), "7");
}
