/*
 * Runs a session read as a background job: the constructor settles which read function is used,
 * and start gives the runner's job its own copy.
 */
#include "session/SessionLoader.h"

SessionLoader::SessionLoader (Read r) : read (std::move (r))
{
    // Calling an empty std::function throws, so it is replaced here and start can call read
    // without checking it.
    if (read == nullptr)
        read = [] (Session::Data& data, const juce::File& file, juce::String& error, SessionReadNotes* notes,
                   const std::function<bool()>& stopped) { return readSessionFile (data, file, error, notes, stopped); };
}

bool SessionLoader::start (const juce::File& file, std::function<void (Result)> done)
{
    // The read gets the file and the way to read it, nothing of the loader.
    return runner.start<Result> ([file, readFile = read] (const std::atomic<bool>& stop)
                                 {
                                     Result result;
                                     // The callback refers to the job's stop flag, so a read must
                                     // not keep it after returning.
                                     result.ok = readFile (result.data, file, result.error, &result.notes,
                                                           [&stop] { return stop.load(); });
                                     return result;
                                 },
                                 std::move (done));
}
