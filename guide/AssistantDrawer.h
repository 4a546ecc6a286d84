#pragma once

#include "guide/AutoContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The slide-in drawer of the tuning assistant. */
class AssistantDrawer : public juce::Component
{
public:
    AssistantDrawer();

    /** Asked for a fresh context each time the drawer opens; a default
        context is used while it is not set. */
    std::function<AutoFlow::Context()> contextProvider;

    /** A reply's action button: a page id, or "auto" for AUTO mode. */
    std::function<void (const juce::String& pageId)> onOpenPanel;

    /** Takes a fresh context, shows the drawer and brings it to the front. */
    void open();

    /** Marks the drawer closed and hides it. */
    void close();

    bool isOpen() const noexcept { return opened; }

    void paint (juce::Graphics& g) override;

private:
    bool opened = false;
    AutoFlow::Context context;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AssistantDrawer)
};
