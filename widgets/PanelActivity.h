#pragma once

#include "widgets/DeviceNotice.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Implemented by every page that runs something: a measurement, a test
    signal, playback, a preview or a monitor. The main component stops the page
    being left through it, and tells every page when the audio device stops
    under them; nothing else calls it. */
class PanelActivity
{
public:
    virtual ~PanelActivity() = default;

    /** Stops what the page runs, removes the audio callback it registered,
        turns off any engine output it started and resets its start button. */
    virtual void stopActivity() = 0;

    /** The audio device stopped under the page for a reason the user did not
        choose (it vanished, failed or was restarted; reason says which, in
        one sentence). A page that was playing or recording through it stops
        as stopActivity() does, shows reason in its status line (a page
        without one leaves that to the shell's status bar) and returns true; a
        page that runs nothing on the device changes nothing and returns
        false. */
    virtual bool deviceInterrupted (const juce::String& reason) { juce::ignoreUnused (reason); return false; }

protected:
    /** What a page's deviceInterrupted does when it has nothing else to do:
        when running, stops as stopActivity() does and shows reason in status
        (if it has one). Returns running. */
    bool stopForDevice (bool running, juce::Label* status, const juce::String& reason)
    {
        if (! running)
            return false;
        stopActivity();
        if (status != nullptr)
            status->setText (reason, juce::dontSendNotification);
        return true;
    }

    /** The same for a page that shows reason through its device notice. */
    bool stopForDevice (bool running, DeviceNotice& notice, const juce::String& reason)
    {
        if (! running)
            return false;
        stopActivity();
        notice.show (reason);
        return true;
    }
};
