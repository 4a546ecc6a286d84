#pragma once

#include "widgets/VYRLookAndFeel.h"

#include <juce_core/juce_core.h>

/** What a page writes beside the readings a run left on screen once it
    stopped (by the user, for a device that went, for an input that stopped
    arriving): they stay, greyed, and say when they were measured, so that
    nobody takes them for the car's sound now. */
namespace StoppedReading
{
/** "중지됨 · 14:32:05 측정값": the local time of the last reading. */
juce::String text (juce::Time measuredAt);

/** The colour of a figure that is no longer current (the muted text). */
constexpr juce::uint32 colour = VYRLookAndFeel::mutedText;

/** How opaque a dial or chart of a stopped run is drawn. */
constexpr float alpha = 0.4f;
} // namespace StoppedReading
