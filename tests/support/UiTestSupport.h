#pragma once

// Small helpers shared by the tests of windows and widgets.

#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/support/Slowdown.h"

namespace juce
{
    // JUCE's own message pump step (defined in juce_events); the public
    // runDispatchLoopUntil is not compiled without modal loops.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace UiTest
{
    // Delivers posted messages (async calls, button clicks) for up to ms
    // milliseconds or until `done` holds.
    template <typename Done>
    inline bool pumpFor (Done done, double ms)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + ms;

        while (! done())
        {
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return false;

            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }

        return true;
    }

    // Waits up to ms milliseconds (longer in a sanitized build) for `done`.
    template <typename Done>
    inline bool pumpUntil (Done done, int ms = 2000)
    {
        return pumpFor (done, (double) ms * TestTiming::slowdown());
    }

    inline void pump (int ms)
    {
        pumpFor ([] { return false; }, ms);
    }

    // Writes a rendered image as VYR_TEST_OUTPUT_DIR/<folder>/<name> (PNG);
    // false when the file cannot be written.
    inline bool writePng (const juce::Image& image, const juce::File& outputRoot,
                          const juce::String& folder, const juce::String& name)
    {
        auto dir = outputRoot.getChildFile (folder);
        dir.createDirectory();
        auto file = dir.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        return out.openedOk() && png.writeImageToStream (image, out);
    }

    // A click as the user makes it, without a window: a toggling button
    // flips its state first, then its onClick runs.
    inline void click (juce::Button& b)
    {
        if (b.getClickingTogglesState())
            b.setToggleState (! b.getToggleState(), juce::dontSendNotification);
        if (b.onClick)
            b.onClick();
    }

    // A mouse event at p (component coordinates) for calling mouse handlers directly.
    inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> p)
    {
        const auto pos = p.toFloat();
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, pos, now, 1, false);
    }
}
