// Output N is the device's output N, through a real audio server: the
// program's device is a client of the test's own with four outputs, of which
// output 3 is switched off (as on the device page), and the client notes
// which outputs carry sound. Every page that plays on a chosen output plays
// "출력: 4" on output 4 and nothing else; "출력: 3" plays nothing and the page
// says why. The imaging, channel-centre and dashboard pages offer toggles for
// outputs 1, 2 and 4, and their "출력 4" plays on output 4.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "core/OutputRoute.h"
#include "pages/level/ChannelCenterPanel.h"
#include "pages/level/DashPositionPanel.h"
#include "pages/level/ImagingPanel.h"
#include "pages/level/LRLevelPanel.h"
#include "pages/level/LevelMatchPanel.h"
#include "pages/response/ChannelTargetPanel.h"
#include "pages/timing/SweepPanel.h"
#include "pages/verify/DistortionPanel.h"
#include "pages/verify/SoundMeterPanel.h"
#include "widgets/OutputChoice.h"
#include "widgets/PanelActivity.h"

#include "tests/support/JackLoopFixture.h"
#include "tests/support/PageStarts.h"
#include "tests/support/UiTestSupport.h"

#include <cmath>
#include <functional>
#include <memory>

namespace
{
using PageStarts::as;
using Page = juce::Component;

struct FourOutputCar : JackCarFixture
{
    void SetUp() override
    {
        JackCarFixture::SetUp();
        if (IsSkipped())
            return;
        PageStarts::useDefaultSettings();
        // The car: four paths, each output heard on the microphone input;
        // output 3 switched off.
        ASSERT_NO_FATAL_FAILURE (openCar (4, 2));
        ASSERT_NO_FATAL_FAILURE (switchOn ({ 0, 1 }, { 0, 1, 3 }));
        ASSERT_EQ (engine->activeDevice()->getOutputChannelNames().size(), 4);
    }

    /** The outputs of the first quarter second in which anything sounds
        (within `ms`); empty when nothing did. */
    juce::String firstSounding (int ms = 4000)
    {
        for (int waited = 0; waited < ms; waited += 250)
            if (const auto s = soundingOver (250); s.isNotEmpty())
                return s;
        return {};
    }
};

/** A page that plays on the output chosen in a box. */
struct BoxPage
{
    const char* name;
    std::function<std::unique_ptr<Page> (AudioEngine&)> make;
    std::function<void (Page&, int output)> playOn;   // as the user chooses device output `output` (from 0) and starts
    std::function<juce::String (Page&)> status;
};

void choose (juce::ComboBox& box, int output)
{
    box.setSelectedId (OutputChoice::idForOutput (output), juce::sendNotificationSync);
}

std::vector<BoxPage> boxPages()
{
    using PageStarts::make;
    using PageStarts::textOf;
    return {
        { "level matching", make<LevelMatchPanel> ([] (LevelMatchPanel& p) { p.setEnabledChannels ({ "fl_tw" }); }),
          [] (Page& c, int k) { auto& p = as<LevelMatchPanel> (c); choose (p.outputBox, k); p.togglePlay ("fl_tw"); },
          textOf (&LevelMatchPanel::statusLabel) },
        // The output chosen while the group plays.
        { "left/right level", make<LRLevelPanel>(),
          [] (Page& c, int k) { auto& p = as<LRLevelPanel> (c); p.togglePlay ("fl"); choose (p.outputBox, k); },
          textOf (&LRLevelPanel::statusLabel) },
        { "sweep", make<SweepPanel>(),
          [] (Page& c, int k) { auto& p = as<SweepPanel> (c); choose (p.outputChoice, k); p.measureChannel ("fl_tw"); },
          [] (Page& c) { return as<SweepPanel> (c).getStatusText(); } },
        { "distortion", make<DistortionPanel>(),
          [] (Page& c, int k) { auto& p = as<DistortionPanel> (c); choose (p.outputBox, k); p.startSweep(); },
          textOf (&DistortionPanel::statusLabel) },
        { "sound meter generator", make<SoundMeterPanel>(),
          [] (Page& c, int k)
          {
              auto& p = as<SoundMeterPanel> (c);
              choose (p.outputBox, k);
              p.generatorToggle.setToggleState (true, juce::dontSendNotification);
              p.generatorToggle.onClick();
          },
          textOf (&SoundMeterPanel::statusLabel) },
        { "per-unit target",
          make<ChannelTargetPanel> ([] (ChannelTargetPanel& p) { p.setEnabledChannels ({ "fl_mw" }); p.refreshMeasurements(); }),
          [] (Page& c, int k) { auto& p = as<ChannelTargetPanel> (c); choose (p.outputBox, k); UiTest::click (p.playButton); },
          textOf (&ChannelTargetPanel::statusLabel) },
    };
}
} // namespace

TEST_F (FourOutputCar, AChosenOutputPlaysOnThatOutputAndASwitchedOffOneOnNone)
{
    for (const auto& row : boxPages())
    {
        SCOPED_TRACE (row.name);
        {
            // Output 4: heard on output 4 alone.
            auto page = row.make (*engine);
            row.playOn (*page, 3);
            EXPECT_EQ (firstSounding(), "4");
            EXPECT_EQ (row.status (*page).indexOf (OutputRoute::switchedOffText (3)), -1) << row.status (*page);
            dynamic_cast<PanelActivity&> (*page).stopActivity();
        }
        UiTest::pump (200);
        {
            // Output 3, switched off: nothing anywhere, and the page says why.
            auto page = row.make (*engine);
            row.playOn (*page, 2);
            EXPECT_EQ (row.status (*page), OutputRoute::switchedOffText (2));
            EXPECT_EQ (soundingOver (1000), "");
            dynamic_cast<PanelActivity&> (*page).stopActivity();
        }
    }
}

TEST_F (FourOutputCar, OutputTogglesNameTheDevicesOutputsAndPlayOnThem)
{
    auto imaging = std::make_unique<ImagingPanel> (*engine);
    auto centre = std::make_unique<ChannelCenterPanel> (*engine);
    auto dash = std::make_unique<DashPositionPanel> (*engine);
    std::vector<OutputToggles*> sides { &imaging->leftOutputs, &imaging->rightOutputs, &centre->leftOutputs,
                                        &centre->rightOutputs, &dash->getOutputToggles (true), &dash->getOutputToggles (false) };

    // One toggle per switched-on output, named after it; only "출력 4" on.
    for (auto* side : sides)
    {
        juce::StringArray names;
        for (int i = 0; i < side->size(); ++i)
        {
            names.add (side->toggle (i)->getButtonText());
            side->toggle (i)->setToggleState (i == 2, juce::dontSendNotification);
        }
        EXPECT_EQ (names.joinIntoString ("|"), juce::String::fromUTF8 ("출력 1|출력 2|출력 4"));
        EXPECT_EQ (side->selected(), std::vector<int> { 3 });
    }
    ASSERT_EQ (centre->subToggles.size(), 3u);
    EXPECT_EQ (centre->subToggles[2]->getButtonText(), juce::String::fromUTF8 ("출력 4"));

    const std::pair<const char*, std::function<void()>> starts[] {
        { "imaging", [&] { imaging->startMeasurement(); } },
        { "channel centre", [&] { centre->startRow (0); } },
        { "dashboard points", [&] { dash->playTone (0); } },
    };
    for (const auto& [name, start] : starts)
    {
        SCOPED_TRACE (name);
        start();
        EXPECT_EQ (firstSounding(), "4");
        for (auto* page : { (Page*) imaging.get(), (Page*) centre.get(), (Page*) dash.get() })
            dynamic_cast<PanelActivity&> (*page).stopActivity();
        UiTest::pump (200);
    }
}
