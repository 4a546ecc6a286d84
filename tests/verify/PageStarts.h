/*
 * Supplies a table with which one test body can drive many different pages through the same steps.
 * A caller takes an entry, builds its page with make, and hands that same component to start,
 * showsRunning and line in turn. The functions take a plain juce::Component and cast it back to
 * the page's own type, so an entry's functions belong together and must not be mixed with
 * another's. The text that line returns can then go to blamesTheDevice, which tells whether the
 * page put the failure down to its device or input.
 */
#pragma once

// Every start of the level, imaging, verification and tool pages that plays
// or records, as the user makes it: how to build the page, the click that
// starts it, whether the page shows that it runs (its state and its button),
// and the line where it says what went wrong with the device.

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "pages/level/ChannelCenterPanel.h"
#include "pages/level/DashPositionPanel.h"
#include "pages/level/ImagingPanel.h"
#include "pages/level/LRLevelPanel.h"
#include "pages/level/LevelMatchPanel.h"
#include "pages/verify/AcousticsPanel.h"
#include "pages/verify/DistortionPanel.h"
#include "pages/verify/ImpedancePanel.h"
#include "pages/verify/OscilloscopePanel.h"
#include "pages/verify/SoundMeterPanel.h"
#include "pages/verify/THDPanel.h"
#include "tests/support/UiTestSupport.h"

#include <functional>
#include <memory>
#include <vector>

namespace PageStarts
{
// The Korean literals are UTF-8, while juce::String's plain const char* constructor expects ASCII;
// without this conversion the button and status comparisons would not match.
inline juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

// The signatures name only juce::Component, which lets entries for unrelated page classes sit in
// one vector. The component passed to start, showsRunning and line has to come from the make of
// the same entry.
struct Start
{
    const char* name;
    std::function<std::unique_ptr<juce::Component> (AudioEngine&)> make;
    std::function<void (juce::Component&)> start;
    // The entries join several signs with "or", so true means at least one sign of running is
    // left, and false means that the state and the button checked there are both at rest.
    std::function<bool (juce::Component&)> showsRunning;
    std::function<juce::String (juce::Component&)> line;
    bool stopsOnRestart = true;   // the sound meter keeps running on a device that restarted
    double silentStopSeconds = 0.0;   // a capture without input stops after this (0: not looked at here)
};

// The cast is to a reference, so a component of another class throws std::bad_cast instead of
// being used as the wrong page.
template <typename Page>
Page& as (juce::Component& c) { return dynamic_cast<Page&> (c); }

// Serves the pages that need no preparation. Page cannot be deduced from an argument, so the table
// names it: plain<THDPanel>() returns a function that builds a new THDPanel on the engine it is
// given.
template <typename Page>
std::function<std::unique_ptr<juce::Component> (AudioEngine&)> plain()
{
    return [] (AudioEngine& e)
    {
        auto page = std::make_unique<Page> (e);
        // A new component has zero size; setting the bounds makes the page lay out its children
        // before anything is clicked.
        page->setBounds (0, 0, 1296, 682);
        // Ownership passes to the caller as a base pointer; juce::Component has a virtual
        // destructor, so deleting through it destroys the whole page.
        return std::unique_ptr<juce::Component> (std::move (page));
    };
}

/** An imaging page with a deviating band selected, ready to play it. */
inline std::unique_ptr<juce::Component> imagingWithABand (AudioEngine& e)
{
    auto page = std::make_unique<ImagingPanel> (e);
    page->setBounds (0, 0, 1296, 682);
    const auto& grid = page->getGrid();
    ImagingPanel::SideResult left, right;
    left.valid = right.valid = true;
    // Both sides start flat at the same level and with one value per grid point, so the difference
    // between them is 0 dB until the loop below raises part of the left.
    left.smoothedDb.assign (grid.size(), -20.0f);
    right.smoothedDb.assign (grid.size(), -20.0f);
    // Grid points from 1199 to 2520, both ends included, get -14 on the left against -20 on the
    // right. That is a 6 dB difference in one unbroken stretch and none elsewhere, which gives
    // findRegions a single band to find.
    for (size_t k = 0; k < grid.size(); ++k)
        if (grid[k] >= 1199.0f && grid[k] <= 2520.0f)
            left.smoothedDb[k] = -14.0f;
    page->setResultsForTest (left, right);
    // The order matters: the regions are computed from the results just set, and index 0 can be
    // selected only once a region has been found.
    page->findRegions();
    page->selectRegion (0);
    return page;
}

/** A channel-centre page whose woofer row has a result and whose first
    subwoofer output is on, ready for the blend. */
inline std::unique_ptr<juce::Component> centreReadyToBlend (AudioEngine& e)
{
    auto page = std::make_unique<ChannelCenterPanel> (e);
    page->setBounds (0, 0, 1296, 682);
    // Written straight into the row, so the blend can be tried without running a measurement
    // first.
    page->rowResults[3] = { 1.0f, 0.1f, true };
    // No notification is sent, so the toggle changes without running its listeners; the blend
    // button's click stays the first action on the page.
    page->subToggles[0]->setToggleState (true, juce::dontSendNotification);
    return page;
}

// Builds a new vector on each call, so a caller may change its copy freely. Entries that end after
// line take the defaults of Start: they stop on a restart, and their silent stop is not looked at.
inline std::vector<Start> table()
{
    using UiTest::click;
    // Most starts are one click. The dashboard's sequence clicks button 5 and then button 3, and
    // the sound meter is clicked only if it is not already running from its construction, so the
    // entry works whichever way construction went.
    return {
        { "level matching: 마이크 시작", plain<LevelMatchPanel>(),
          [] (juce::Component& c) { click (as<LevelMatchPanel> (c).micButton); },
          [] (juce::Component& c) { auto& p = as<LevelMatchPanel> (c);
                                    // The button is compared with its resting text, so a page that
                                    // cleared micRunning but left the button pressed or relabelled
                                    // still counts as running. Changing the label on the page
                                    // means changing it here too.
                                    return p.micRunning || p.micButton.getToggleState() || p.micButton.getButtonText() != u ("마이크 시작"); },
          [] (juce::Component& c) { return as<LevelMatchPanel> (c).statusLabel.getText(); }, true, 1.0 },
        { "level matching: a row's 재생", plain<LevelMatchPanel>(),
          [] (juce::Component& c) { click (*as<LevelMatchPanel> (c).rows.at (0).playButton); },
          [] (juce::Component& c) { auto& p = as<LevelMatchPanel> (c); auto& b = *p.rows.at (0).playButton;
                                    // A row's start is checked for microphone and playback alike:
                                    // either one left on counts as running, even if the row's
                                    // button is back at rest.
                                    return p.micRunning || p.audio.playing.load() || b.getToggleState() || b.getButtonText() != u ("재생"); },
          [] (juce::Component& c) { return as<LevelMatchPanel> (c).statusLabel.getText(); }, true, 1.0 },
        { "left/right level: 마이크 시작", plain<LRLevelPanel>(),
          [] (juce::Component& c) { click (as<LRLevelPanel> (c).micButton); },
          [] (juce::Component& c) { auto& p = as<LRLevelPanel> (c);
                                    return p.micRunning || p.micButton.getToggleState() || p.micButton.getButtonText() != u ("마이크 시작"); },
          [] (juce::Component& c) { return as<LRLevelPanel> (c).statusLabel.getText(); }, true, 1.0 },
        { "left/right level: 재생 앞 왼쪽", plain<LRLevelPanel>(),
          [] (juce::Component& c) { click (*as<LRLevelPanel> (c).rows.at (0).playButton); },
          [] (juce::Component& c) { auto& p = as<LRLevelPanel> (c); auto& b = *p.rows.at (0).playButton;
                                    // The resting text here includes the position's name. Compared
                                    // with "재생" alone, as on the level matching page, it would
                                    // differ even at rest and the page would seem to run forever.
                                    return p.micRunning || p.audio.playing.load() || b.getToggleState() || b.getButtonText() != u ("재생 앞 왼쪽"); },
          [] (juce::Component& c) { return as<LRLevelPanel> (c).statusLabel.getText(); }, true, 1.0 },
        { "imaging: 측정 시작", plain<ImagingPanel>(),
          [] (juce::Component& c) { click (as<ImagingPanel> (c).startButton); },
          [] (juce::Component& c) { auto& p = as<ImagingPanel> (c);
                                    // This start button is judged by whether it is enabled, not by
                                    // its text: a page that went back to state 0 but left the
                                    // button disabled could not be started again, and counts as
                                    // running.
                                    return p.getState() != 0 || ! p.startButton.isEnabled() || p.isCallbackRegistered(); },
          [] (juce::Component& c) { return as<ImagingPanel> (c).statusLabel.getText(); } },
        { "imaging: a band's 왼쪽만", imagingWithABand,
          [] (juce::Component& c) { click (as<ImagingPanel> (c).listenLeft); },
          [] (juce::Component& c) { auto& p = as<ImagingPanel> (c);
                                    // Here the sign is on another button than the one clicked: an
                                    // enabled stop button means the preview is still shown as
                                    // playing.
                                    return p.getPreviewMode() != 0 || p.stopPreviewButton.isEnabled() || p.isCallbackRegistered(); },
          [] (juce::Component& c) { return as<ImagingPanel> (c).statusLabel.getText(); } },
        { "channel centre: a row's 재생", plain<ChannelCenterPanel>(),
          [] (juce::Component& c) { click (as<ChannelCenterPanel> (c).rowButtons[1]); },
          [] (juce::Component& c) { auto& p = as<ChannelCenterPanel> (c); return p.getState() != 0 || p.isCallbackRegistered(); },
          [] (juce::Component& c) { return as<ChannelCenterPanel> (c).rowStatus[1]; } },
        { "channel centre: the blend's 재생", centreReadyToBlend,
          [] (juce::Component& c) { click (as<ChannelCenterPanel> (c).blendButton); },
          [] (juce::Component& c) { auto& p = as<ChannelCenterPanel> (c); return p.getState() != 0 || p.isCallbackRegistered(); },
          [] (juce::Component& c) { return as<ChannelCenterPanel> (c).blendStatus; } },
        { "dashboard points: 미드우퍼 재생", plain<DashPositionPanel>(),
          [] (juce::Component& c) { click (as<DashPositionPanel> (c).getButton (0)); },
          [] (juce::Component& c) { auto& p = as<DashPositionPanel> (c); return p.isPlaying() || p.isCallbackRegistered(); },
          [] (juce::Component& c) { return as<DashPositionPanel> (c).getStatusText(); } },
        { "dashboard points: 리얼사운드 순차 재생", plain<DashPositionPanel>(),
          [] (juce::Component& c) { auto& p = as<DashPositionPanel> (c); click (p.getButton (5)); click (p.getButton (3)); },
          [] (juce::Component& c) { auto& p = as<DashPositionPanel> (c); return p.isPlaying() || p.isCallbackRegistered(); },
          [] (juce::Component& c) { return as<DashPositionPanel> (c).getStatusText(); } },
        { "sound meter: 시작 (and its start at construction)", plain<SoundMeterPanel>(),
          [] (juce::Component& c) { auto& p = as<SoundMeterPanel> (c); if (! p.isRunning()) click (p.startButton); },
          [] (juce::Component& c) { auto& p = as<SoundMeterPanel> (c); return p.isRunning() || p.startButton.getButtonText() != u ("시작"); },
          [] (juce::Component& c) { return as<SoundMeterPanel> (c).statusLabel.getText(); }, false, 1.0 },
        { "oscilloscope: 시작", plain<OscilloscopePanel>(),
          [] (juce::Component& c) { click (as<OscilloscopePanel> (c).startButton); },
          [] (juce::Component& c) { auto& p = as<OscilloscopePanel> (c);
                                    return p.isRunning() || p.startButton.getToggleState() || p.startButton.getButtonText() != u ("시작")
                                           || p.isCallbackRegistered(); },
          [] (juce::Component& c) { return as<OscilloscopePanel> (c).readoutLabel.getText(); }, true, 1.0 },
        { "oscilloscope: 발생기", plain<OscilloscopePanel>(),
          [] (juce::Component& c) { click (as<OscilloscopePanel> (c).generatorButton); },
          [] (juce::Component& c) { auto& p = as<OscilloscopePanel> (c);
                                    // The button's text carries the generator's state, so any text
                                    // but the one for "off" counts as on.
                                    return p.isGeneratorOn() || p.generatorButton.getToggleState()
                                           || p.generatorButton.getButtonText() != u ("발생기: 끔") || p.isCallbackRegistered(); },
          [] (juce::Component& c) { return as<OscilloscopePanel> (c).readoutLabel.getText(); } },
        { "THD: 시작", plain<THDPanel>(),
          [] (juce::Component& c) { click (as<THDPanel> (c).startButton); },
          [] (juce::Component& c) { auto& p = as<THDPanel> (c);
                                    return p.isRunning() || p.startButton.getToggleState() || p.startButton.getButtonText() != u ("시작"); },
          [] (juce::Component& c) { return as<THDPanel> (c).readoutLabel.getText(); }, true, 1.0 },
        { "impedance: 측정", plain<ImpedancePanel>(),
          [] (juce::Component& c) { click (as<ImpedancePanel> (c).measureButton); },
          [] (juce::Component& c) { auto& p = as<ImpedancePanel> (c); return p.isMeasuring() || ! p.measureButton.isEnabled(); },
          [] (juce::Component& c) { return as<ImpedancePanel> (c).statusLabel.getText(); }, true, 2.3 + 2.0 },
        { "distortion: 스윕 시작", plain<DistortionPanel>(),
          [] (juce::Component& c) { click (as<DistortionPanel> (c).startButton); },
          [] (juce::Component& c) { auto& p = as<DistortionPanel> (c);
                                    // The entry closes with 2.5 + 2.0, so a sweep without input is
                                    // given 4.5 seconds to stop, against 1.0 for the level pages.
                                    return p.isRunning() || p.startButton.getToggleState() || p.startButton.getButtonText() != u ("스윕 시작"); },
          [] (juce::Component& c) { return as<DistortionPanel> (c).statusLabel.getText(); }, true, 2.5 + 2.0 },
        { "room acoustics: 시작", plain<AcousticsPanel>(),
          [] (juce::Component& c) { click (as<AcousticsPanel> (c).startButton); },
          [] (juce::Component& c) { auto& p = as<AcousticsPanel> (c);
                                    // The resting text is the same "시작" as on the THD page, but
                                    // this page reports through its hintLabel.
                                    return p.isRunning() || p.startButton.getToggleState() || p.startButton.getButtonText() != u ("시작"); },
          [] (juce::Component& c) { return as<AcousticsPanel> (c).hintLabel.getText(); }, true, 1.0 },
    };
}

/** The words a page uses when its device is missing, went or gives no input. */
inline bool blamesTheDevice (const juce::String& line)
{
    // One of the three phrases anywhere in the line is enough, so the wording around them may
    // vary; an empty line gives false.
    return line.contains (u ("오디오 장치")) || line.contains (u ("마이크 입력이 들어오지 않아"))
           || line.contains (u ("입력 없음"));
}
} // namespace PageStarts
