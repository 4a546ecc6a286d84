#pragma once

#include "core/ChannelTarget.h"
#include "core/SessionData.h"

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace AutoFlow
{
/** The snapshot of the measuring state that the step verdicts and the
    assistant read; built afresh for every use (MainComponent::makeAutoContext)
    and passed by const reference. A default Context is what an unset provider
    gives: no device, no reading, nothing enabled, an empty session. */
struct Context
{
    /** A level saved on the level-match page. */
    struct MatchedLevel
    {
        juce::String id, name;
        float levelDb = -120.0f;    // dBFS at the microphone
        bool nearNoise = false;     // does not stand clear of the noise learnt since it was saved
    };

    bool deviceOpen = false;        // the engine's device manager has a current device
    int inputChannels = 0;          // active inputs of that device
    juce::String deviceName;
    double sampleRate = 0.0;        // Hz
    float noiseDb = 0.0f;           // the sound meter's last reading; 0 or less: none
    int noiseWeighting = -1;        // its frequency weighting: 0 Z, 1 A, 2 C; -1 not known
    bool micCalibrated = false;
    float micCalOffset = 0.0f;      // dB SPL at 0 dBFS of the microphone input
    bool micCurveLoaded = false;    // a microphone correction curve is loaded
    float outputRefDBFS = 0.0f;     // below 0 counts as set
    int enabledChannels = 0;        // size of the channels page's enabled set
    int crossoverChannels = 0;      // entries of crossovers
    std::map<juce::String, ChannelTarget::Band> crossovers; // enabled ids with a high- or low-pass
    std::vector<float> targetFreqs; // the target curve (Hz), empty when none
    std::vector<float> targetDb;
    Session::Data session;          // what the session page would save now, without the lists of its
                                    // measurements where sessionLists gives them (below)
    std::vector<MatchedLevel> matchedLevels; // the level-match page's saved rows, in its order
    /** The per-unit target page's live results of units measured alone, by
        channel id: where one is, the page scores that unit from it, not
        from its sweep. */
    std::map<juce::String, ChannelTarget::LiveResult> liveTargetResults;

    /** Where the lists of a session channel are kept: its impulse response
        and its magnitude. */
    struct Lists
    {
        const std::vector<float>* ir = nullptr;
        const std::vector<float>* magDb = nullptr;
    };
    /** One entry per entry of session.channels, in order, when the lists
        of those stay with the time-alignment page: the verdicts and rules
        look at them there rather than at a copy (a large session holds
        hundreds of megabytes). A Context is made on the message thread,
        read there and thrown away before the page's results change; it
        must not be kept beyond that. Empty when the session's channels
        carry their own lists (a Context made by hand, or without a page). */
    std::vector<Lists> sessionLists;
};
} // namespace AutoFlow

/** The magnitude of a channel of the context's session (an element of
    context.session.channels): where sessionLists says it is kept, else the
    measurement's own. */
const std::vector<float>& magnitudeOf (const AutoFlow::Context& context, const ChannelMeasurement& m);

/** The impulse response of a channel of the context's session, found as
    magnitudeOf finds the magnitude. */
const std::vector<float>& impulseOf (const AutoFlow::Context& context, const ChannelMeasurement& m);

/** ChannelMeasurement::bandLevel of a channel of the context's session, of
    its magnitude as magnitudeOf finds it. */
bool bandLevelOf (const AutoFlow::Context& context, const ChannelMeasurement& m, float& out);

/** The unit of the noise reading, with its leading blank: " dB(Z)",
    " dB(A)" or " dB(C)" by the meter's weighting (as the meter reads it),
    " dB SPL" when the weighting is not known. */
juce::String noiseUnit (const AutoFlow::Context& context);

/** Arithmetic mean (summed in double precision). Not for an empty list. */
float meanOf (const std::vector<float>& values);

/** Largest delayMs minus the smallest; 0 for fewer than two measurements. */
float arrivalSpread (const std::vector<ChannelMeasurement>& measurements);

/** The measurements whose channel is switched on on the channels page, in
    order: every verdict and every count judges only these (a switched-off
    channel's result is kept and listed, but judges nothing). Pointers into
    the given list. */
std::vector<const ChannelMeasurement*> switchedOnChannels (const std::vector<ChannelMeasurement>& measurements);

/** Whether a channel's level takes part in a left/right level comparison
    (the AUTO left/right step, the assistant's left/right level rule): its
    channel is switched on, and it is no subwoofer (Assist::isSubChannel). A
    subwoofer's 200 Hz – 4 kHz level lies above its low-pass and says nothing
    of how loud its side plays; the left/right level page, too, keeps the
    subwoofer a group of its own. */
bool inLeftRightLevels (const juce::String& id, bool switchedOn);
