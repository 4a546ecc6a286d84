#include "help/UpdateChecker.h"

#include "core/JsonReader.h"
#include "core/TextInput.h"
#include "core/Platform.h"
#include "core/SettingsWriter.h"

#include <climits>
#include <cstring>
#include <mutex>

namespace
{
// Placeholder for the vendor's update service; ".invalid" never resolves, so
// until the real address is filled in (or VYR_LICENSE_SERVER is set) the
// check simply fails silently.
const char* const builtInServerBase = "https://update.vyr.invalid";

const char* const skipKey = "upd_skip";

/** Reads the leading decimal integer of a version part (blanks, sign, digits),
    saturating at the int range instead of wrapping. */
int versionPartValue (const juce::String& part)
{
    auto p = part.getCharPointer();
    while (*p == ' ' || *p == '\t')
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    long long value = 0;
    const long long limit = negative ? -(long long) INT_MIN : (long long) INT_MAX;
    while (*p >= '0' && *p <= '9')
    {
        value = value * 10 + (long long) (*p - '0');
        if (value > limit)
            value = limit;
        ++p;
    }
    return (int) (negative ? -value : value);
}

juce::StringArray versionParts (const juce::String& text)
{
    juce::StringArray parts;
    const auto t = text.trim();
    if (t.isEmpty())
        return parts;

    int start = 0;
    for (;;)
    {
        const int dot = t.indexOfChar (start, '.');
        if (dot < 0)
        {
            parts.add (t.substring (start));
            break;
        }
        parts.add (t.substring (start, dot));
        start = dot + 1;
    }
    return parts;
}

bool startsWithKorean (const juce::String& language)
{
    return language.startsWith ("ko");
}
} // namespace

//==============================================================================
/** What the checker and its job share about the request in flight, so the
    checker can stop it at shut-down and the job touches the checker only
    while it is alive. */
struct UpdateChecker::Request
{
    std::mutex lock;
    bool cancelled = false;
    juce::WebInputStream* stream = nullptr;
};

//==============================================================================
juce::String appVersion()
{
    // The one version of the program, as the application reports it.
    return VYR_VERSION_STRING;
}

juce::String updateServerBase()
{
    auto base = juce::SystemStats::getEnvironmentVariable ("VYR_LICENSE_SERVER", {});
    if (base.isEmpty())
        return builtInServerBase;

    while (base.endsWithChar ('/'))
        base = base.dropLastCharacters (1);
    return base;
}

int compareVersions (const juce::String& a, const juce::String& b)
{
    const auto pa = versionParts (a);
    const auto pb = versionParts (b);
    const int n = juce::jmax (pa.size(), pb.size());

    for (int i = 0; i < n; ++i)
    {
        const int va = i < pa.size() ? versionPartValue (pa[i]) : 0;
        const int vb = i < pb.size() ? versionPartValue (pb[i]) : 0;
        if (va != vb)
            return va < vb ? -1 : 1;
    }
    return 0;
}

bool isKoreanUser()
{
    // JUCE on Linux reports a language name rather than a code, so read the
    // locale environment as the C library does: the first of LC_ALL,
    // LC_MESSAGES and LANG that is set decides the user's language.
    juce::String userLanguage;
    for (auto* name : { "LC_ALL", "LC_MESSAGES", "LANG" })
    {
        userLanguage = juce::SystemStats::getEnvironmentVariable (name, {});
        if (userLanguage.isNotEmpty())
            break;
    }
    if (startsWithKorean (userLanguage))
        return true;

    // The first entry of the display-language preference list.
    const auto display = juce::SystemStats::getEnvironmentVariable ("LANGUAGE", {})
                             .upToFirstOccurrenceOf (":", false, false);
    return startsWithKorean (display);
}

//==============================================================================
UpdateChecker::UpdateChecker()
    : alive (std::make_shared<std::atomic<bool>> (true)),
      request (std::make_shared<Request>())
{
    props = Platform::openSettings ("VYR Updates");
}

UpdateChecker::~UpdateChecker()
{
    {
        // From here on no answer reaches the callback and the job no longer
        // touches this object; a request in flight is stopped rather than
        // left to run into its time-out.
        std::lock_guard<std::mutex> guard (request->lock);
        alive->store (false);
        request->cancelled = true;
        if (request->stream != nullptr)
            request->stream->cancel();
    }

    pool.removeAllJobs (true, shutdownWaitMs);

    if (props != nullptr)
        SettingsWriter::saveIfNeeded (*props);
}

void UpdateChecker::checkInBackground (std::function<void (Info)> onResult)
{
    if (! onResult)
        return;

    auto* self = this;
    auto flag = alive;
    auto shared = request;

    pool.addJob ([self, flag, shared, onResult]
    {
        auto info = fetchWith (shared.get());

        if (! flag->load())
            return;

        {
            std::lock_guard<std::mutex> guard (shared->lock);
            if (! flag->load())
                return;

            if (info.newer && self->props != nullptr
                && self->props->getValue (skipKey, {}) == info.version)
                info.newer = false;
        }

        juce::MessageManager::callAsync ([flag, onResult, info]
        {
            if (flag->load())
                onResult (info);
        });
    });
}

bool UpdateChecker::skipVersion (const juce::String& version)
{
    if (props == nullptr || version.isEmpty())
        return true;

    props->setValue (skipKey, version);
    return SettingsWriter::saveIfNeeded (*props);
}

UpdateChecker::Info UpdateChecker::fetch()
{
    return fetchWith (nullptr);
}

UpdateChecker::Info UpdateChecker::fetchWith (Request* shared)
{
    const auto base = updateServerBase();
    if (! (base.startsWithIgnoreCase ("http://") || base.startsWithIgnoreCase ("https://")))
        return {};

    juce::WebInputStream stream (juce::URL (base + "/version"), false);
    stream.withConnectionTimeout (connectionTimeoutMs).withNumRedirectsToFollow (5);

    // Make the stream reachable for a shut-down that wants to stop it, and
    // unreachable again before it is destroyed.
    struct Registration
    {
        Request* shared;
        ~Registration()
        {
            if (shared != nullptr)
            {
                std::lock_guard<std::mutex> guard (shared->lock);
                shared->stream = nullptr;
            }
        }
    } registration { nullptr };

    if (shared != nullptr)
    {
        std::lock_guard<std::mutex> guard (shared->lock);
        if (shared->cancelled)
            return {};
        shared->stream = &stream;
        registration.shared = shared;
    }

    if (! stream.connect (nullptr))
        return {};

    // Read at most one byte past the cap: a larger answer is refused without
    // downloading the rest of it.
    juce::MemoryOutputStream body;
    char buffer[8192];
    while (! stream.isExhausted())
    {
        const int n = stream.read (buffer, (int) sizeof (buffer));
        if (n <= 0)
            break;
        body.write (buffer, (size_t) n);
        if (body.getDataSize() > maxAnswerBytes)
            return {};
    }

    return parseAnswerBytes (body.getData(), body.getDataSize(), isKoreanUser());
}

UpdateChecker::Info UpdateChecker::parseAnswerBytes (const void* bytes, size_t numBytes, bool korean)
{
    if (bytes == nullptr || numBytes > maxAnswerBytes)
        return {};

    const auto* data = static_cast<const char*> (bytes);
    // A NUL ends the text; what follows it is not part of any JSON answer.
    const auto size = ::strnlen (data, numBytes);
    if (! TextInput::isValidUtf8 (data, size))
        return {};

    return parseAnswer (juce::String::fromUTF8 (data, (int) size), korean);
}

UpdateChecker::Info UpdateChecker::parseAnswer (const juce::String& body, bool korean)
{
    Info info;

    juce::var answer;
    if (! JsonReader::parse (body, answer, maxAnswerBytes, maxAnswerDepth))
        return info;
    if (answer.getDynamicObject() == nullptr)
        return info;

    if (! (bool) answer.getProperty ("ok", false))
        return info;

    info.version = answer.getProperty ("version", {}).toString();
    info.date = answer.getProperty ("date", {}).toString();
    info.page = answer.getProperty ("page", {}).toString();
    if (info.version.isEmpty())
        return info;

    const juce::Identifier language (korean ? "ko" : "en");
    const juce::Identifier otherLanguage (korean ? "en" : "ko");

    const auto title = answer.getProperty ("title", {});
    if (title.getDynamicObject() != nullptr)
        info.title = title.getProperty (language, {}).toString();

    const auto notes = answer.getProperty ("notes", {});
    if (const auto* list = notes.getArray())
    {
        for (const auto& note : *list)
        {
            if (note.getDynamicObject() == nullptr)
                continue;

            auto text = note.getProperty (language, {}).toString().trim();
            if (text.isEmpty())
                text = note.getProperty (otherLanguage, {}).toString().trim();
            if (text.isNotEmpty())
                info.notes.add (text);
        }
    }

    info.newer = compareVersions (appVersion(), info.version) == -1;
    return info;
}
