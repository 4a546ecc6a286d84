#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class AudioEngine;
class Pages;

/** The screenshot mode's demonstration: six measured channels with their
    crossovers and a state before correction, a cabin's pink noise through
    the analysers, a computed EQ recommendation and live-EQ gains, and the
    report of that session written as demo-report.pdf. */
class DemoSession
{
public:
    /** Loads the demonstration into the pages (showPage and layout bring up
        the pages that must compute while shown). The engine stops taking
        audio from the device: screenshot mode needs no live input again.
        Returns what failed when the report could not be written; empty
        otherwise. */
    static juce::String load (Pages& pages, AudioEngine& engine, std::function<void (const juce::String&)> showPage,
                              std::function<void()> layout, const juce::File& folder);
};
