#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** How much a session file may hold, and the check that a file stays within
    it before its JSON is turned into values.

    The framework's JSON reader spends far more memory on a value than the
    value's text takes: an empty object "{}," of three bytes becomes a
    dynamic object, its property list and a variant, some sixty times its
    size. A crafted file of small values would run the program out of memory
    long before the file-size limit stops it. The check therefore walks the
    text once, without building anything, and counts what the reader would
    build: values, members per object, channels per list and samples per
    channel list. A file within these counts costs the reader about twice
    its size, plus the tree of at most maxValues small values. */
namespace SessionLimits
{
/** The largest session the program writes: every channel of the default
    catalogue measured with the longest sweep (4 s) at 96 kHz (the highest
    rate an installer's interface commonly runs at), in both the
    channel list and the baseline. A channel then holds its impulse response
    (5 ms before to 250 ms after the arrival) and two response curves of
    v / 2 + 1 points, v being the deconvolution's transform size, the power
    of two at or above recording + sweep − 1 samples; each list is stored as
    Base64 of 4-byte floats. */
namespace LargestSession
{
    constexpr int channels = 19;
    constexpr int lists = 2;                 // measured channels and baseline
    constexpr long long sampleRate = 96000;
    constexpr long long sweepSamples = 4 * sampleRate;
    constexpr long long recordingSamples = (4 * sampleRate + sampleRate / 2) + (3 * sampleRate / 10);

    constexpr long long powerOfTwoAtLeast (long long n)
    {
        long long p = 1;
        while (p < n)
            p *= 2;
        return p;
    }

    constexpr long long transformSize = powerOfTwoAtLeast (recordingSamples + sweepSamples - 1);
    constexpr long long curvePoints = transformSize / 2 + 1;
    constexpr long long impulseSamples = sampleRate / 200 + sampleRate / 4;

    constexpr long long base64Bytes (long long floats) { return (floats * 4 + 2) / 3 * 4; }

    /** Bytes of one channel's three Base64 lists, plus 1 KiB for its other
        members and the file's layout. */
    constexpr long long channelBytes = base64Bytes (impulseSamples) + 2 * base64Bytes (curvePoints) + 1024;

    /** About 207 MiB. */
    constexpr long long fileBytes = channels * lists * channelBytes;
} // namespace LargestSession

/** The largest session with half as much again for room (channels added to
    the catalogue, corrections, notes), rounded up to whole MiB: 311 MiB. A session
    beyond it is refused by the writer as well, so nothing is saved that
    cannot be read back. */
constexpr juce::int64 maxFileBytes = (LargestSession::fileBytes * 3 / 2 + (1 << 20) - 1) / (1 << 20) * (1 << 20);

/** Channels in the "channels" list, in the "baseline" list, and outputs
    fixed for channels ("assigned" of "sweepOutputs"). */
constexpr int maxChannels = 64;

/** Samples of one channel list ("ir", "magDb" or "phaseDeg"): a response
    curve of the longest sweep at 192 kHz. */
constexpr long long maxSamplesPerList = 1048577;

/** Values in the whole file: each string, number, literal, object, array
    and member name. A real session has a few thousand. They are counted as
    the writer would write what the reader takes, so that a session read
    within the limits is written back within them too: an entry of a list of
    records (channels, live-EQ gains, recommendations, crossover settings
    and their bands) as its record's object with a name and a value per
    member, however little the file spells it with; a record's own members
    as part of their record (the first time each appears); the members the
    writer writes for every session as recordValues, once. */
constexpr int maxValues = 100000;

/** The values every written session holds besides its lists (97 at most:
    the top-level members, the reference levels, the corrections' members,
    the AUTO step, the distortion summary, the acoustics result and the
    time-alignment page's output choice). */
constexpr int recordValues = 128;

/** Members of one object (the framework's reader looks up every member
    name among those before it). */
constexpr int maxMembersPerObject = 256;

/** Characters of the memo ("notes"), far beyond what anyone types: about
    50 pages of text. The memo's editor costs many times its text in memory
    and time, and every page of a PDF report lays the whole memo out again,
    so the editor takes no more and the writer refuses a longer memo. Files
    of earlier versions knew no such limit: the reader cuts their memo here
    rather than refuse the measurements with it. The limit counts the
    user's characters (notesLength): the line breaks the memo's editor puts
    into runs too long for it do not count, so a memo the writer took loads
    whole, however the editor has to break it. */
constexpr int maxNotesCharacters = 100000;

/** The longest run of characters of one kind (characters that are not white
    space, or blanks other than line breaks) that the memo's editor holds:
    it breaks a longer one with a line break after every maxMemoRun
    characters (see MemoInputFilter). */
constexpr int maxMemoRun = 32767;

/** What a memo character is to the memo's editor: a line break (which ends
    every run), another blank, or part of a word. */
enum class MemoRun { lineBreak, blank, word };
MemoRun memoRunKind (juce::juce_wchar c);

/** The memo's length as its limit counts it: every character except a
    "\n" that stands right after maxMemoRun characters of one kind and
    before one more of that kind (where the editor breaks a run too long for
    it, or where it would have to). Such a break adds nothing the user
    typed; counting it would cut a memo of exactly the limit, broken on
    loading, by as many characters as it had breaks. */
int notesLength (const juce::String& notes);

/** The longest start of notes whose notesLength is at most
    maxNotesCharacters: notes itself when it is within the limit. */
juce::String notesWithinLimit (const juce::String& notes);

/** Characters of every other text of a session (title, vehicle, engineer,
    names, ids, file names), far beyond any real one: the framework draws a
    line of a few million characters off its own coordinate range and
    crashes. The job editors take no more. */
constexpr int maxTextCharacters = 10000;

/** Nesting of objects and arrays that the check follows. */
constexpr int maxDepth = 64;

/** What a text holds beyond the limits above. */
struct Excess
{
    /** Beyond a limit other than the memo's: the reader refuses the file. */
    bool refused = false;
    /** When a job text made the refusal: "title", "vehicle" or "engineer". */
    const char* jobText = nullptr;
};

/** Counts the UTF-8 text against the limits. It only counts; whether the
    text is JSON at all is left to the parser. The memo is left to the
    reader, which cuts it (notesWithinLimit), and to the writer, which
    refuses a longer one by name. */
Excess findExcess (const char* text, size_t numBytes);

/** A count of characters as the messages give it: "100,000자". */
juce::String characters (int count);

/** True when the text stays within every limit above but the memo's. */
bool withinLimits (const char* text, size_t numBytes);
} // namespace SessionLimits
