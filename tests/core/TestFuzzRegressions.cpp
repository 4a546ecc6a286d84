// Every input that ever made a reader crash, hang or break a promise under
// the fuzz targets of tests/fuzz/ is kept under tests/fuzz/regressions/<target>/
// (and the seeds under tests/fuzz/seeds/<target>/); each runs here through the
// same target body. A broken promise aborts the test process.
#include <gtest/gtest.h>

#include "tests/fuzz/FuzzTargets.h"

#include <functional>

namespace
{
using Body = std::function<void (const uint8_t*, size_t)>;

void runAll (const char* target, const Body& body)
{
    const juce::File root (VYR_SOURCE_DIR "/tests/fuzz");
    int count = 0;
    for (const auto* kind : { "regressions", "seeds" })
    {
        for (const auto& entry : juce::RangedDirectoryIterator (root.getChildFile (kind).getChildFile (target), false, "*"))
        {
            juce::MemoryBlock data;
            ASSERT_TRUE (entry.getFile().loadFileAsData (data));
            SCOPED_TRACE (entry.getFile().getFullPathName().toStdString());
            body (static_cast<const uint8_t*> (data.getData()), data.getSize());
            ++count;
        }
    }
    EXPECT_GT (count, 0) << target;
}
} // namespace

TEST (FuzzRegressions, Calibration)   { runAll ("calibration", FuzzTargets::calibration); }
TEST (FuzzRegressions, Catalogue)     { runAll ("catalogue", FuzzTargets::catalogue); }
TEST (FuzzRegressions, Settings)      { runAll ("settings", FuzzTargets::settings); }
TEST (FuzzRegressions, Json)          { runAll ("json", FuzzTargets::json); }
TEST (FuzzRegressions, UpdateAnswer)  { runAll ("updateAnswer", FuzzTargets::updateAnswer); }
TEST (FuzzRegressions, Session)       { runAll ("session", FuzzTargets::session); }
