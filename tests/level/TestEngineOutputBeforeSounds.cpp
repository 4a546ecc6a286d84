// The imaging, channel-centre and dashboard-points pages play or measure with
// their own callbacks: each start of a sound or measurement stops the
// engine's live pink noise or music first (it would sum into their signal),
// and nothing of theirs starts it again. A start refused for want of outputs
// leaves the engine alone.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "pages/level/ChannelCenterPanel.h"
#include "pages/level/DashPositionPanel.h"
#include "pages/level/ImagingPanel.h"
#include "tests/support/FakeAudioDevice.h"

#include <functional>

TEST (LevelSounds, StopTheEnginesOutputBeforeTheyStart)
{
    AudioEngine engine;
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager));
    ImagingPanel imaging (engine);
    ChannelCenterPanel centre (engine);
    DashPositionPanel dash (engine);
    dash.setClipForTest (3, juce::AudioBuffer<float> (2, 4800));

    const struct { const char* name; std::function<void()> start; bool stops; } cases[] = {
        { "imaging, no left output", [&] { imaging.leftOutputs.toggle (0)->setToggleState (false, juce::dontSendNotification);
                                           imaging.startMeasurement(); }, false },
        { "imaging measurement", [&] { imaging.leftOutputs.toggle (0)->setToggleState (true, juce::dontSendNotification);
                                       imaging.startMeasurement(); }, true },
        { "centre blend before any row", [&] { centre.startSubBlend(); }, false },
        { "centre row", [&] { centre.startRow (1); }, true },
        { "dashboard sequence", [&] { dash.playSequence(); }, true },
        { "dashboard tone", [&] { dash.stopActivity(); dash.playTone (2); }, true },
        { "dashboard clip", [&] { dash.stopActivity(); dash.playClip (3, false); }, true },
    };
    for (const auto& c : cases)
    {
        engine.outputEnabled = true;
        c.start();
        EXPECT_EQ (engine.outputEnabled.load(), ! c.stops) << c.name;
    }

    // Leaving the pages does not bring the engine's output back.
    imaging.stopActivity();
    centre.stopActivity();
    dash.stopActivity();
    EXPECT_FALSE (engine.outputEnabled.load());
}
