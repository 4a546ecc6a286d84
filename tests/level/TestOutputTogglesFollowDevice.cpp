// The output toggles of the imaging, channel-centre and dashboard-points
// pages follow the outputs the device has open, as the device page changes
// them after the pages were built: a device opened with two of its eight
// outputs, then all eight, then two again.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "pages/level/ChannelCenterPanel.h"
#include "pages/level/DashPositionPanel.h"
#include "pages/level/ImagingPanel.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/UiTestSupport.h"

#include <vector>

namespace
{
struct ThreePages : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager, 8));
        imaging = std::make_unique<ImagingPanel> (engine);
        centre = std::make_unique<ChannelCenterPanel> (engine);
        dash = std::make_unique<DashPositionPanel> (engine);
        sides = { { "imaging left", &imaging->leftOutputs }, { "imaging right", &imaging->rightOutputs },
                  { "centre left", &centre->leftOutputs },   { "centre right", &centre->rightOutputs },
                  { "dash left", &dash->getOutputToggles (true) }, { "dash right", &dash->getOutputToggles (false) } };
    }

    /** The device page makes `count` outputs active; true once every side
        offers that many toggles (within 2 s). */
    bool activate (int count)
    {
        EXPECT_TRUE (FakeAudioDeviceType::activateOutputs (engine.deviceManager, count));
        return UiTest::pumpUntil ([&]
        {
            for (auto& s : sides)
                if (s.toggles->size() != count)
                    return false;
            return (int) centre->subToggles.size() == count;
        });
    }

    static std::vector<int> subOn (const ChannelCenterPanel& page)
    {
        std::vector<int> on;
        for (size_t i = 0; i < page.subToggles.size(); ++i)
            if (page.subToggles[i]->getToggleState())
                on.push_back ((int) i);
        return on;
    }

    struct Side { const char* name; OutputToggles* toggles; };

    AudioEngine engine;
    std::unique_ptr<ImagingPanel> imaging;
    std::unique_ptr<ChannelCenterPanel> centre;
    std::unique_ptr<DashPositionPanel> dash;
    std::vector<Side> sides;
};
} // namespace

TEST_F (ThreePages, TogglesFollowTheOutputsKeepingTheChoicesThatStillExist)
{
    for (auto& s : sides)
        ASSERT_EQ (s.toggles->size(), 2) << s.name;

    ASSERT_TRUE (activate (8));
    for (size_t i = 0; i < sides.size(); ++i)
    {
        auto& t = *sides[i].toggles;
        const bool left = i % 2 == 0;
        EXPECT_EQ (t.selected(), std::vector<int> { left ? 0 : 1 }) << sides[i].name;
        EXPECT_EQ (t.toggle (7)->getButtonText(), juce::String::fromUTF8 ("출력 8")) << sides[i].name;
        // The front speakers on outputs 3 and 4, output 5 besides on the left.
        t.toggle (left ? 0 : 1)->setToggleState (false, juce::dontSendNotification);
        t.toggle (left ? 2 : 3)->setToggleState (true, juce::dontSendNotification);
        if (left)
            t.toggle (4)->setToggleState (true, juce::dontSendNotification);
    }
    centre->subToggles[6]->setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (imaging->selectedOutputs (true), (std::vector<int> { 2, 4 }));
    EXPECT_EQ (centre->outputsOf (false), std::vector<int> { 3 });
    EXPECT_EQ (dash->outputsOf (true), (std::vector<int> { 2, 4 }));
    EXPECT_EQ (centre->subOutputs(), std::vector<int> { 6 });

    // Eight again (a change of something else): the choices stay.
    ASSERT_TRUE (activate (8));
    EXPECT_EQ (imaging->rightOutputs.selected(), std::vector<int> { 3 });

    // Two: the outputs that went take their choices with them.
    ASSERT_TRUE (activate (2));
    for (auto& s : sides)
        EXPECT_TRUE (s.toggles->selected().empty()) << s.name;
    imaging->leftOutputs.toggle (1)->setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (subOn (*centre).empty());

    // Eight once more: what stayed stays, the new ones start off.
    ASSERT_TRUE (activate (8));
    EXPECT_EQ (imaging->leftOutputs.selected(), std::vector<int> { 1 });
    EXPECT_TRUE (imaging->rightOutputs.selected().empty());
    EXPECT_TRUE (subOn (*centre).empty());
}

TEST_F (ThreePages, AMeasurementFinishesOnItsOutputsBeforeTheTogglesFollow)
{
    imaging->startMeasurement();
    centre->startRow (0);
    ASSERT_NE (imaging->getState(), 0);
    ASSERT_NE (centre->getState(), 0);

    EXPECT_TRUE (FakeAudioDeviceType::activateOutputs (engine.deviceManager, 8));
    EXPECT_TRUE (UiTest::pumpUntil ([&] { return dash->getOutputToggles (true).size() == 8; }));
    EXPECT_EQ (imaging->leftOutputs.size(), 2);
    EXPECT_EQ (centre->rightOutputs.size(), 2);
    EXPECT_EQ (centre->subToggles.size(), 2u);

    imaging->stopActivity();
    centre->stopActivity();
    EXPECT_EQ (imaging->leftOutputs.size(), 8);
    EXPECT_EQ (imaging->rightOutputs.selected(), std::vector<int> { 1 });
    EXPECT_EQ (centre->rightOutputs.size(), 8);
    EXPECT_EQ (centre->subToggles.size(), 8u);
}
