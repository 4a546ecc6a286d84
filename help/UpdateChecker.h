#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

/** The once-per-run question to the update server whether a newer version
    than the running one exists. The request runs on a worker of the
    checker's own thread pool; the answer reaches the message thread through
    a callback. Every failure is silent: the callback then gets an Info whose
    newer flag is false.

    A version the user chose to skip is kept under "upd_skip" in the settings
    file "VYR Updates" and is not offered again. */
class UpdateChecker
{
public:
    /** What the server offers. */
    struct Info
    {
        bool newer = false;          ///< valid answer, greater than the running version, not skipped
        juce::String version;        ///< the offered version, as received
        juce::String date;           ///< release date, as received
        juce::String title;          ///< release headline in the user's language
        juce::String page;           ///< download page address
        juce::StringArray notes;     ///< release notes in answer order
    };

    UpdateChecker();

    /** Drops any late answer, stops the request in flight and waits at most
        2000 ms for its job, then saves the settings. */
    ~UpdateChecker();

    /** Starts the one background request; onResult is called on the message
        thread with the answer, and only while this checker still exists.
        An empty onResult does nothing. */
    void checkInBackground (std::function<void (Info)> onResult);

    /** The blocking request and parsing (worker thread). */
    static Info fetch();

    /** Turns an answer body into an Info for a Korean or other user. Bodies
        over maxAnswerBytes or nested deeper than maxAnswerDepth, and anything
        that is not a JSON object with "ok" true, give newer false. */
    static Info parseAnswer (const juce::String& body, bool korean);

    /** parseAnswer of the bytes as received: text up to the first NUL, which
        must be valid UTF-8. */
    static Info parseAnswerBytes (const void* data, size_t numBytes, bool korean);

    /** Remembers a version the user does not want offered again. False when
        the settings file could not be written (the skip then holds for this
        run only); the caller says so. */
    bool skipVersion (const juce::String& version);

    static constexpr size_t maxAnswerBytes = 64 * 1024;
    static constexpr int maxAnswerDepth = 32;
    static constexpr int connectionTimeoutMs = 6000;
    static constexpr int shutdownWaitMs = 2000;

private:
    struct Request;
    static Info fetchWith (Request* request);

    std::unique_ptr<juce::PropertiesFile> props;
    juce::ThreadPool pool;
    std::shared_ptr<std::atomic<bool>> alive;
    std::shared_ptr<Request> request;

    JUCE_DECLARE_NON_COPYABLE (UpdateChecker)
};

/** The update server's base address: VYR_LICENSE_SERVER without its trailing
    slashes when that is set and not empty, else the built-in address. */
juce::String updateServerBase();

/** Compares dotted versions part by part as integers (missing parts are 0):
    -1 when a is older than b, 0 when equal, 1 when newer. */
int compareVersions (const juce::String& a, const juce::String& b);

/** Whether the user's language is Korean, from the locale environment. */
bool isKoreanUser();

/** The running version, "2.0.4". */
juce::String appVersion();
