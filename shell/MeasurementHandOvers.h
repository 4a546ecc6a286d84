#pragma once

#include <juce_core/juce_core.h>

class Pages;

/** Measurements: what the time-alignment page measured, handed to the pages
    that read it (per-unit target, compare, crossover alignment, EQ
    recommendation, waterfall), and the microphone calibration handed to the
    pages that show levels (SPL, RTA, sound meter). Each reader takes the
    lists it needs and no other, when it needs them: a session near the size
    limit holds hundreds of megabytes. */
class MeasurementHandOvers
{
public:
    explicit MeasurementHandOvers (Pages& pages);

    /** The microphone calibration to the SPL, RTA and sound-meter pages. */
    void passCalibration (float offsetDb, bool calibrated);

    /** A loaded session's latest result (the time-alignment page's result
        of that channel): the waterfall takes it as it takes a new
        measurement, when it is shown (at once when it is on screen). A new
        measurement takes its place. */
    void passLoadedLatest (const juce::String& channelId);
    /** Before the waterfall is shown: it takes a loaded result it has not
        taken yet. */
    void bringWaterfallUpToDate();

private:
    void wireResults();
    void wireCalibration();

    Pages& pages;
    juce::String loadedLatest;   // a loaded result the waterfall is still to take

    JUCE_DECLARE_NON_COPYABLE (MeasurementHandOvers)
};
