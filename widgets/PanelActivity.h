#pragma once

/** Implemented by every page that runs something: a measurement, a test
    signal, playback, a preview or a monitor. The main component stops the page
    being left through it, and nothing else calls it. */
class PanelActivity
{
public:
    virtual ~PanelActivity() = default;

    /** Stops what the page runs, removes the audio callback it registered,
        turns off any engine output it started and resets its start button. */
    virtual void stopActivity() = 0;
};
