// Every page start that plays or records, through a real audio server (the
// private JACK server, outputs looped back to the inputs): the page starts,
// and a second later it still runs (or has finished) without blaming the
// device: the checks that keep a page from starting without a device, and
// the watchdogs that stop a capture without input, leave a working one alone.
#include "tests/support/JackLoopFixture.h"
#include "tests/support/PageStarts.h"

TEST_F (JackLoopFixture, EveryPageStartsThroughTheServer)
{
    using namespace PageStarts;
    useDefaultSettings();
    for (const auto& row : table())
    {
        SCOPED_TRACE (row.name);
        auto page = row.make (*engine);
        row.start (*page);
        EXPECT_TRUE (row.showsRunning (*page));
        EXPECT_FALSE (blamesTheDevice (row.line (*page))) << row.line (*page);

        UiTest::pump (1200);
        EXPECT_FALSE (blamesTheDevice (row.line (*page))) << row.line (*page);

        // Stopped as the shell stops a page that is left: nothing of it
        // still reads as running.
        dynamic_cast<PanelActivity&> (*page).stopActivity();
        EXPECT_FALSE (row.showsRunning (*page));
        EXPECT_TRUE (runningTexts (row, *page).isEmpty()) << runningTexts (row, *page).joinIntoString (" | ");
        page.reset();
    }
}
