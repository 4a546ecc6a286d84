#include "shell/AutoHandOvers.h"

#include "core/AudioEngine.h"
#include "core/MicCalibration.h"
#include "core/ReferenceLevels.h"
#include "guide/AssistantDrawer.h"
#include "pages/level/LevelMatchPanel.h"
#include "pages/prepare/ChannelsPanel.h"
#include "pages/prepare/TargetPanel.h"
#include "pages/prepare/XoverPanel.h"
#include "pages/response/ChannelTargetPanel.h"
#include "pages/timing/SweepPanel.h"
#include "pages/verify/SoundMeterPanel.h"
#include "session/SessionPanel.h"
#include "shell/Pages.h"

AutoHandOvers::AutoHandOvers (Pages& p, AudioEngine& e, std::function<Session::Data()> r)
    : pages (p), engine (e), record (std::move (r))
{
}

void AutoHandOvers::wireAssistant (AssistantDrawer& assistant, std::function<void (const juce::String&)> showPage,
                                   std::function<void()> startAuto)
{
    assistant.contextProvider = [this] { return makeContext(); };
    assistant.onOpenPanel = [showPage = std::move (showPage), startAuto = std::move (startAuto)] (const juce::String& id)
    {
        if (id == "auto")
            startAuto();
        else
            showPage (id);
    };
}

AutoFlow::Context AutoHandOvers::makeContext()
{
    AutoFlow::Context context;

    if (auto* device = engine.activeDevice())
    {
        context.deviceOpen = true;
        context.deviceName = device->getName();
        context.sampleRate = device->getCurrentSampleRate();
        context.inputChannels = device->getActiveInputChannels().countNumberOfSetBits();
    }

    context.noiseDb = pages.soundMeter->currentLevelDb;
    context.noiseWeighting = pages.soundMeter->getWeighting();

    auto& levels = ReferenceLevels::instance();
    context.micCalibrated = levels.micCalibrated.load();
    context.micCalOffset = levels.micCalOffset.load();
    context.outputRefDBFS = levels.outputRefDBFS.load();
    context.micCurveLoaded = MicCalibration::instance().isLoaded();

    const auto enabled = pages.channels->getEnabledChannels();
    context.enabledChannels = (int) enabled.size();
    for (auto& id : enabled)
    {
        ChannelTarget::Band band;
        if (pages.xover->getBand (id, band))
            context.crossovers[id] = band;
    }
    context.crossoverChannels = (int) context.crossovers.size();

    pages.target->getTarget (context.targetFreqs, context.targetDb);

    // The session as the session page would save it, but for the lists of
    // its measurements: the verdicts and rules look at the impulse responses
    // and magnitudes where the time-alignment page keeps them (and at no
    // phase, nor at the baseline's lists), so that a large session is not
    // copied for each verdict or question. The session page's own record:
    // without it, a blank one.
    if (pages.session->sessionProvider)
    {
        context.session = record();
        const auto& results = pages.sweep->getResults();
        context.sessionLists.reserve (context.session.channels.size());
        for (const auto& m : context.session.channels)
        {
            const auto kept = results.find (m.id);
            if (kept != results.end())
                context.sessionLists.push_back ({ &kept->second.ir, &kept->second.magDb });
            else
                context.sessionLists.push_back ({});
        }
    }

    const auto& levelMatch = *pages.levelMatch;
    for (size_t i = 0; i < levelMatch.rows.size(); ++i)
        if (const auto& row = levelMatch.rows[i]; row.saved)
            context.matchedLevels.push_back ({ row.id, row.name, row.savedDb, levelMatch.savedNearNoise ((int) i) });

    context.liveTargetResults = pages.channelTarget->liveResults;

    return context;
}
