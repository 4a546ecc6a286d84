/*
 * Keeps the pages in step on which channels are switched on, what the catalogue holds and which
 * output each channel uses. The constructor installs the callbacks and passes the current set on
 * once; later updates come when the channels page or the catalogue reports a change. Outputs are
 * not pushed: a page looks one up when it needs it.
 */
#include "shell/ChannelHandOvers.h"

#include "core/ChannelCatalogue.h"
#include "pages/level/LevelMatchPanel.h"
#include "pages/prepare/ChannelsPanel.h"
#include "pages/prepare/XoverPanel.h"
#include "pages/response/ChannelTargetPanel.h"
#include "pages/response/LiveEQPanel.h"
#include "pages/timing/DelayCalcPanel.h"
#include "pages/timing/SweepPanel.h"
#include "shell/Pages.h"

ChannelHandOvers::ChannelHandOvers (Pages& p) : pages (p)
{
    pages.channels->onEnabledChanged = [this] (const std::set<juce::String>& ids)
    {
        passEnabledChannels (ids);
        auto& target = *pages.channelTarget;
        // ids can be the target page's own set; then there is nothing to copy and only the list is
        // rebuilt.
        if (&target.enabledChannels != &ids)
            target.enabledChannels = ids;
        target.rebuildChannels();
    };

    passEnabledChannels (pages.channels->getEnabledChannels());
    wireOutputs();

    ChannelCatalogue::instance().onChanged = [this]
    {
        pages.channels->refreshChannels();
        pages.xover->rebuildChannelButtons();
        pages.sweep->catalogueChanged();
        pages.levelMatch->reloadChannels();
        pages.levelMatch->rebuildChannelList();
        pages.liveEq->refreshChannels();
        pages.delayCalc->refreshChannels();
        pages.channelTarget->refreshMeasurements();
    };
}

ChannelHandOvers::~ChannelHandOvers()
{
    // The callback captures this, so leaving it installed would let a later catalogue change call
    // into a destroyed object.
    ChannelCatalogue::instance().onChanged = nullptr;
}

void ChannelHandOvers::passEnabledChannels (const std::set<juce::String>& ids)
{
    pages.xover->setEnabledChannels (ids);
    pages.levelMatch->setEnabledChannels (ids);
    pages.sweep->setEnabledChannels (ids);
    pages.liveEq->setEnabledChannels (ids);
}

void ChannelHandOvers::wireOutputs()
{
    // One fact: the output a channel's loudspeaker is on, as the
    // time-alignment page's cards hold it (and a session brings it back).
    auto& sweep = *pages.sweep;
    // Looks the map up at each call, so later assignments are seen without rewiring; -1 means the
    // channel has no entry.
    auto assigned = [&sweep] (const juce::String& channelId)
    {
        const auto& outputs = sweep.getOutputAssignments();
        const auto it = outputs.find (channelId);
        return it != outputs.end() ? it->second : -1;
    };
    pages.levelMatch->assignedOutput = assigned;
    pages.channelTarget->assignedOutput = assigned;
}
