/*
 * Decides whether a step's verdict is worth a thread, and runs it there on a copy of the context
 * whose magnitudes come from the loan.
 */
#include "guide/AutoVerdictJob.h"

#include "guide/AutoJudge.h"

// Adds up the bins of the channels that are not switched off. Two channels of 300000 bins make
// 600000, above the limit of 524288, and go to the thread; a sum equal to the limit does not.
bool AutoVerdictJob::judgedApart (const AutoFlow::Step& step, const AutoFlow::Context& context)
{
    if (step.check != AutoFlow::channelTarget)
        return false;
    size_t values = 0;
    for (const auto& m : context.session.channels)
        if (! m.switchedOff)
            values += magnitudeOf (context, m).size();
    return values > valuesAtOnce;
}

std::optional<AutoFlow::Verdict> AutoVerdictJob::judgeWithLoan (const AutoFlow::Step& step, AutoFlow::Context context,
                                                                const ListLoan& magnitudes)
{
    // The context's pointers into the page are never followed here: each
    // channel gets its magnitude from the loan.
    context.sessionLists.clear();
    auto& channels = context.session.channels;
    // Channel k reads list k of the loan, so a switched-off channel is skipped but still keeps its
    // place in the count.
    for (size_t k = 0; k < channels.size() && k < magnitudes.size(); ++k)
        if (! channels[k].switchedOff && ! magnitudes.copy (k, channels[k].magDb))
            return std::nullopt;
    return AutoFlow::judge (step, context);
}

bool AutoVerdictJob::start (const AutoFlow::Step& step, AutoFlow::Context context, std::shared_ptr<ListLoan> magnitudes,
                            std::function<void (std::optional<AutoFlow::Verdict>)> done)
{
    context.sessionLists.clear();
    if (magnitudes == nullptr)
        return false;
    // The closure holds its own step and context and a share in the loan, so none of them depends
    // on the caller staying alive.
    return job.start ([step, context = std::move (context), magnitudes = std::move (magnitudes)] (const std::atomic<bool>&)
                      { return judgeWithLoan (step, context, *magnitudes); },
                      std::move (done));
}
