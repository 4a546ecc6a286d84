#include "session/BackgroundWriter.h"

bool BackgroundWriter::start (Work work, std::function<void (Outcome)> done)
{
    if (work == nullptr)
        return false;
    return runner.start<Outcome> ([work = std::move (work)] (const std::atomic<bool>&) { return work(); }, std::move (done));
}

bool BackgroundWriter::waitForWrites (int timeoutMs)
{
    return JobRunner::waitForJobs (JobRunner::AtQuit::waited, timeoutMs);
}
