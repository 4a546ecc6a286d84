#pragma once

#include "core/SessionData.h"
#include "widgets/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>
#include <vector>

/** The page "session": job data, saving and loading sessions, reports. */
class SessionPanel : public juce::Component,
                     public PanelActivity
{
public:
    SessionPanel();

    /** Assembles a fresh session record from the pages; a blank record is
        used while it is not set. */
    std::function<Session::Data()> sessionProvider;

    /** Called after a session file was read and the job editors were filled. */
    std::function<void (const Session::Data&)> onSessionLoaded;

    /** Captioned page pictures for the reports and the report preview. */
    std::function<std::vector<std::pair<juce::String, juce::Image>>()> chartProvider;

    void paint (juce::Graphics& g) override;
    void stopActivity() override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SessionPanel)
};
