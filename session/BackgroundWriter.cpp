#include "session/BackgroundWriter.h"

#include <algorithm>
#include <mutex>

struct BackgroundWriter::Entry
{
    Pending state;   // guarded by the registry's lock
};

namespace
{
/** The writes being prepared or written, of every writer. Never destroyed:
    a write's thread may end after the statics of the program. */
struct Registry
{
    std::mutex lock;
    std::vector<std::shared_ptr<void>> writes;

    static Registry& get()
    {
        static auto* registry = new Registry();
        return *registry;
    }
};

template <typename EntryType>
void add (const std::shared_ptr<EntryType>& entry)
{
    auto& registry = Registry::get();
    std::lock_guard<std::mutex> guard (registry.lock);
    registry.writes.push_back (entry);
}

template <typename EntryType, typename Change>
void finish (const std::shared_ptr<EntryType>& entry, Change&& change)
{
    auto& registry = Registry::get();
    std::lock_guard<std::mutex> guard (registry.lock);
    change (entry->state);
    entry->state.ended = true;
    auto& writes = registry.writes;
    writes.erase (std::remove (writes.begin(), writes.end(), std::static_pointer_cast<void> (entry)), writes.end());
}
} // namespace

BackgroundWriter::~BackgroundWriter()
{
    dropPreparation();
}

void BackgroundWriter::prepare (const juce::File& file)
{
    dropPreparation();
    preparing = std::make_shared<Entry>();
    preparing->state.file = file;
    add (preparing);
}

void BackgroundWriter::dropPreparation()
{
    if (auto entry = std::exchange (preparing, nullptr))
        finish (entry, [] (Pending&) {});   // nothing written, nothing lost
}

bool BackgroundWriter::start (Work work, std::function<void (Outcome)> done, const juce::File& file)
{
    if (work == nullptr || runner.isRunning())
        return false;

    auto entry = std::exchange (preparing, nullptr);
    const bool wasPrepared = entry != nullptr;
    if (! wasPrepared)
    {
        entry = std::make_shared<Entry>();
        entry->state.file = file;
        add (entry);
    }
    else if (file != juce::File())
    {
        std::lock_guard<std::mutex> guard (Registry::get().lock);
        entry->state.file = file;
    }

    // The outcome is noted on the writer's thread, where the work ends, so
    // that the quit knows it even when nobody is left to hand it to.
    const bool started = runner.start<Outcome> ([work = std::move (work), entry] (const std::atomic<bool>&) {
        auto outcome = work();
        finish (entry, [&outcome] (Pending& p) {
            p.ok = outcome.ok;
            p.error = outcome.error;
        });
        return outcome;
    }, std::move (done));

    if (! started)
        finish (entry, [] (Pending& p) { p.error = {}; });   // nothing written, nothing lost
    return started;
}

std::vector<BackgroundWriter::PendingRef> BackgroundWriter::pendingWrites()
{
    auto& registry = Registry::get();
    std::lock_guard<std::mutex> guard (registry.lock);
    return { registry.writes.begin(), registry.writes.end() };
}

BackgroundWriter::Pending BackgroundWriter::stateOf (const PendingRef& write)
{
    if (write == nullptr)
        return {};
    std::lock_guard<std::mutex> guard (Registry::get().lock);
    return static_cast<const Entry*> (write.get())->state;
}

bool BackgroundWriter::waitForWrites (int timeoutMs)
{
    return JobRunner::waitForJobs (JobRunner::AtQuit::waited, timeoutMs);
}
