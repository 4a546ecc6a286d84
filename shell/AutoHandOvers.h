#pragma once

#include "core/SessionData.h"
#include "guide/AutoContext.h"

#include <juce_core/juce_core.h>

#include <functional>

class AudioEngine;
class AssistantDrawer;
class Pages;

/** AUTO and the assistant: the context their verdicts and rules read, made
    afresh from the device, the levels and the pages for every use, and what
    the assistant asks of the window (a page, or AUTO mode, to open). */
class AutoHandOvers
{
public:
    /** record gives the session as the session page would save it, without
        its measurements' lists. */
    AutoHandOvers (Pages& pages, AudioEngine& engine, std::function<Session::Data()> record);

    /** Wires the assistant: its context, and what its cards open (a page by
        its id, or "auto" for AUTO mode). */
    void wireAssistant (AssistantDrawer& assistant, std::function<void (const juce::String&)> showPage,
                        std::function<void()> startAuto);

    AutoFlow::Context makeContext();

private:
    Pages& pages;
    AudioEngine& engine;
    std::function<Session::Data()> record;

    JUCE_DECLARE_NON_COPYABLE (AutoHandOvers)
};
