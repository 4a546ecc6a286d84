#include <benchmark/benchmark.h>

#include "session/SessionFile.h"

#include <fstream>
#include <string>

// How long the session reader takes to refuse a crafted file of 16 MiB of
// small values (the tests check that it reads the file once, never parses its
// values and stays within a small multiple of its size in memory; the time
// is the machine's): one case per file, "MiB_per_s" the rate over the file.
// Budget: well under a second each on an idle machine.

namespace
{
struct Hostile
{
    const char* name;
    const char* head;
    const char* item;
    const char* tail;
};

const Hostile hostileFiles[] = {
    { "empty channel objects", "{\"format\":2,\"channels\":[", "{}", "]}" },
    { "empty objects under an unknown name", "{\"format\":2,\"x\":[", "{}", "]}" },
    { "empty arrays in the notes", "{\"format\":2,\"notes\":[", "[]", "]}" },
    { "single digits", "{\"format\":2,\"x\":[", "0", "]}" },
};

juce::File writeHostile (const Hostile& h)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("vyr-bench-hostile", ".vyr");
    constexpr size_t bytes = 16u << 20;
    std::string text = h.head;
    text.reserve (bytes + 16);
    text += h.item;
    while (text.size() < bytes)
        (text += ',') += h.item;
    text += h.tail;
    std::ofstream (file.getFullPathName().toStdString(), std::ios::binary) << text;
    return file;
}
} // namespace

static void BM_RefuseHostileSessionFile (benchmark::State& state)
{
    const auto& hostile = hostileFiles[state.range (0)];
    state.SetLabel (hostile.name);
    const auto file = writeHostile (hostile);

    bool refused = true;
    for (auto _ : state)
    {
        Session::Data d;
        juce::String error;
        refused = refused && ! readSessionFile (d, file, error);
        benchmark::DoNotOptimize (d);
    }

    state.counters["refused"] = refused ? 1.0 : 0.0;
    state.counters["MiB_per_s"] = benchmark::Counter ((double) file.getSize() / (1 << 20) * (double) state.iterations(),
                                                      benchmark::Counter::kIsRate);
    file.deleteFile();
}
BENCHMARK (BM_RefuseHostileSessionFile)->DenseRange (0, 3)->Unit (benchmark::kMillisecond);
