#pragma once

#include "core/ListLoan.h"
#include "guide/AutoContext.h"
#include "guide/AutoFlow.h"
#include "widgets/BackgroundJob.h"

#include <functional>
#include <memory>
#include <optional>

/** AUTO's verdict of a step that scores every unit's curve (the per-unit
    target step: a second for tens of units of half a million bins), judged
    on a thread of its own so that the window goes on meanwhile. The context
    goes with it; the magnitudes its session's channels would be read from
    where the time-alignment page keeps them are lent to it (ListLoan) and
    copied there, one at a time. */
class AutoVerdictJob
{
public:
    /** Whether the step is judged here with this context rather than on the
        message thread: the per-unit target check of more than a few values. */
    static bool judgedApart (const AutoFlow::Step& step, const AutoFlow::Context& context);

    /** The step's verdict with the magnitudes of the context's session
        channels taken from the loan (its order is theirs) rather than from
        where the context points: what the thread runs. Nothing when the
        loan was withdrawn meanwhile (the lists changed: judge again). */
    static std::optional<AutoFlow::Verdict> judgeWithLoan (const AutoFlow::Step& step, AutoFlow::Context context,
                                                           const ListLoan& magnitudes);

    /** Starts judging, after leaving a judgement in progress behind; done
        gets what judgeWithLoan gave, on the message thread. False when the
        system gives no thread. */
    bool start (const AutoFlow::Step& step, AutoFlow::Context context, std::shared_ptr<ListLoan> magnitudes,
                std::function<void (std::optional<AutoFlow::Verdict>)> done);

    bool isRunning() const noexcept { return job.isRunning(); }
    /** Leaves a judgement in progress behind: done is not called. */
    void abandon() { job.abandon(); }

    /** Values (magnitude bins of the units scored) up to which a step is
        judged on the message thread. */
    static constexpr size_t valuesAtOnce = 1u << 19;

private:
    BackgroundJob<std::optional<AutoFlow::Verdict>> job;
};
