/*
 * Connects the target curve, the equaliser pages and the crossover through callbacks set once at
 * construction. Data moves in two ways: providers let a page pull the current curve or band when
 * it asks, while the apply and response callbacks push new values out as they arise. The callbacks
 * hold references to the pages, so the pages must outlive any call to them.
 */
#include "shell/CorrectionHandOvers.h"

#include "pages/prepare/TargetPanel.h"
#include "pages/prepare/XoverPanel.h"
#include "pages/response/ChannelTargetPanel.h"
#include "pages/response/EQRecommendPanel.h"
#include "pages/response/LiveEQPanel.h"
#include "pages/response/RTAPanel.h"
#include "pages/response/SPLPanel.h"
#include "pages/verify/ComparePanel.h"
#include "shell/Pages.h"

CorrectionHandOvers::CorrectionHandOvers (Pages& p, std::function<void (const juce::String&)> show)
    : pages (p), showPage (std::move (show))
{
    wireTarget();
    wireEqualiser();
    wireCrossover();
}

void CorrectionHandOvers::wireTarget()
{
    auto& target = *pages.target;
    // Reports false when the target page leaves freqs empty, so a caller can tell that there is no
    // curve to judge against.
    auto targetProvider = [&target] (std::vector<float>& freqs, std::vector<float>& dB)
    {
        target.getTarget (freqs, dB);
        return ! freqs.empty();
    };
    pages.rta->targetProvider = targetProvider;
    pages.compare->targetProvider = targetProvider;
    pages.eqRecommend->targetProvider = targetProvider;

    target.onApply = [this] (const std::vector<float>& freqs, const std::vector<float>& dB)
    {
        pages.eqRecommend->setTarget (freqs, dB);
        pages.rta->setTarget (freqs, dB);
        pages.liveEq->setTarget (freqs, dB);
        pages.spl->targetFreqs = freqs;
        pages.spl->targetDb = dB;
        pages.channelTarget->setTarget (freqs, dB);
    };

    // Until the user applies a curve, every page judges against the one the
    // target page starts with, handed over once as an apply would.
    std::vector<float> freqs, dB;
    target.getTarget (freqs, dB);
    // The callback must already be assigned here, because this call is what delivers the starting
    // curve.
    target.onApply (freqs, dB);
}

void CorrectionHandOvers::wireEqualiser()
{
    auto& liveEq = *pages.liveEq;
    auto& channelTarget = *pages.channelTarget;
    // The per-unit page's fixes go to the units it scored, whatever channel
    // the live EQ shows: the live EQ then shows the first of them.
    channelTarget.onApplyChannelFixes = [this, &liveEq] (const juce::StringArray& channelIds,
                                                         const std::vector<std::pair<float, float>>& pairs)
    {
        // The gains are applied before the page is brought up, so it opens with them in place.
        liveEq.applyFrequencyGains (channelIds, pairs);
        showPage ("liveeq");
    };
    // Fixes without channel ids take the same route as those with them: fixChannels() is asked at
    // the moment of the call, so the ids match the page's state then.
    channelTarget.onApplyFixes = [&channelTarget] (const std::vector<std::pair<float, float>>& pairs)
    {
        channelTarget.onApplyChannelFixes (channelTarget.fixChannels(), pairs);
    };
    // Unlike the per-unit fixes, this applies the 31 band gains without changing the page shown.
    pages.eqRecommend->onApply = [&liveEq] (const juce::StringArray& channelIds, const std::array<float, 31>& gains)
    {
        liveEq.applyGains (channelIds, gains);
    };
}

void CorrectionHandOvers::wireCrossover()
{
    auto& xover = *pages.xover;
    pages.channelTarget->bandProvider = [&xover] (const juce::String& channelId, ChannelTarget::Band& band)
    {
        return xover.getBand (channelId, band);
    };
    xover.onResponse = [this] (const std::vector<float>& freqs, const std::vector<float>& dB)
    {
        pages.liveEq->setCrossoverCurve (freqs, dB);
    };
}
