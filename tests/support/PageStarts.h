/*
 * Puts very different pages behind one uniform row of closures, so that a test can loop over
 * table() and treat them alike. The path is: useDefaultSettings() first, since the pages read
 * shared settings, then a row's make with an engine, its start on the page that came back, and
 * after that showsRunning and line as often as needed. The closures take a plain component and
 * cast it back to the panel type they were written for. The functions after the table judge the
 * Korean texts a page shows: runningTexts() collects those that still claim a run,
 * blamesTheDevice() recognises a device message.
 */
#pragma once

// Every start of a page that plays or records, as the user makes it: how to
// build the page, the click that starts it, whether the page shows that it
// runs (its state and its button), the line where it says what went wrong
// with the device, and how it treats a device that restarts and an input
// that never comes.

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "core/ReferenceLevels.h"
#include "core/Utf8.h"
#include "pages/level/ChannelCenterPanel.h"
#include "pages/level/DashPositionPanel.h"
#include "pages/level/ImagingPanel.h"
#include "pages/level/LRLevelPanel.h"
#include "pages/level/LevelMatchPanel.h"
#include "pages/prepare/DevicePanel.h"
#include "pages/prepare/ReferenceLevelPanel.h"
#include "pages/prepare/XoverPanel.h"
#include "pages/response/ChannelTargetPanel.h"
#include "pages/response/LiveEQPanel.h"
#include "pages/response/PinkNoisePanel.h"
#include "pages/response/RTAPanel.h"
#include "pages/response/SPLPanel.h"
#include "pages/response/SpectrogramPanel.h"
#include "pages/timing/ChannelCards.h"
#include "pages/timing/SweepPanel.h"
#include "pages/verify/AcousticsPanel.h"
#include "pages/verify/DistortionPanel.h"
#include "pages/verify/ImpedancePanel.h"
#include "pages/verify/OscilloscopePanel.h"
#include "pages/verify/SoundMeterPanel.h"
#include "pages/verify/THDPanel.h"
#include "widgets/DeviceNotice.h"
#include "tests/support/UiTestSupport.h"

#include <functional>
#include <memory>
#include <vector>

namespace PageStarts
{
using Page = juce::Component;

// One row of the table. The page handed to start, showsRunning and line has to come from the same
// row's make, because these closures cast it to that row's panel type. The rows fill the fields by
// position, so a new field belongs at the end with a default, or every row has to be changed with
// it.
struct Start
{
    const char* name;
    // Builds a new page on each call and leaves it to the caller to own, so one row can serve
    // several tests without state passing between them through the page.
    std::function<std::unique_ptr<Page> (AudioEngine&)> make;
    std::function<void (Page&)> start;
    // The rows join the page's inner state and what the user sees with "or": one sign left over is
    // enough for true. So false means that the flags, the button and whatever else the row looks
    // at have all gone back to idle, which is what a test of a clean stop needs.
    std::function<bool (Page&)> showsRunning;
    std::function<juce::String (Page&)> line;
    // Where a recording of fixed length comes first, the rows write this as a sum: the single
    // sweep gives 1.8 + 2.0 = 3.8 s, the impedance page 2.3 + 2.0 = 4.3 s. Nothing derives these
    // from the pages, so a changed recording length has to be carried over by hand.
    double silentStopSeconds = 0.0;   // a capture without input stops after this (0: it only plays, or not looked at here)
    bool stopsOnRestart = true;       // false: keeps running on a device that restarted (it is prepared again)
    juce::String prefix {};           // put before the device texts on line
    juce::String noInputText {};      // what line says once no input came; empty: DeviceNotice::noInputText()

    // Leaves out prefix. The loopback row's own text already begins with "루프백: ", the same words
    // as its prefix, so putting prefix before this result would show them twice.
    juce::String noInput() const { return noInputText.isNotEmpty() ? noInputText : DeviceNotice::noInputText(); }
};

/** The settings the pages read, as a fresh installation has them. */
inline void useDefaultSettings()
{
    // These objects are shared by the whole process, so values set by an earlier test would
    // otherwise still be there. Call this before make, as a page may read them while it is being
    // built.
    ChannelCatalogue::instance().channels = defaultChannels();
    ReferenceLevels::instance().resetToDefaults();
    // Comes after the reset, so that the microphone is on input 0 whatever the reset leaves there.
    ReferenceLevels::instance().micInputChannel = 0;
}

// The cast is to a reference, so a page of the wrong type throws std::bad_cast at once instead of
// giving a null pointer to trip over later.
template <typename P>
P& as (Page& c) { return dynamic_cast<P&> (c); }

/** Builds a P at the size of the main window's page area, then prepares it. */
template <typename P>
std::function<std::unique_ptr<Page> (AudioEngine&)> make (std::function<void (P&)> prepare = {})
{
    // prepare is captured by value because the returned function lives on in the table long after
    // make() has returned.
    return [prepare] (AudioEngine& e) -> std::unique_ptr<Page>
    {
        // Held as a P until the return, so that prepare gets the concrete type; the return then
        // converts it to a pointer to the base.
        auto page = std::make_unique<P> (e);
        // Before prepare, because setBounds() lays the page out at once: prepare then works on a
        // page that already has its final size.
        page->setBounds (0, 0, 1296, 682);
        // Rows without a preparation pass an empty function, and calling an empty std::function
        // would throw.
        if (prepare != nullptr)
            prepare (*page);
        return page;
    };
}

/** The user's click on one of P's buttons. */
template <typename P, typename B>
std::function<void (Page&)> clickOn (B P::* button)
{
    // The pointer to member names the button without needing a page: it is applied to the page
    // given at the time of the click. B is deduced, so this takes text buttons, toggles and other
    // button classes alike.
    return [button] (Page& c) { UiTest::click (as<P> (c).*button); };
}

/** The text of one of P's labels. */
template <typename P>
std::function<juce::String (Page&)> textOf (juce::Label P::* label)
{
    // Reads the label anew on each call, so a test sees the text of that moment. It fits
    // juce::Label members only; rows whose page keeps its message in a string or behind a getter
    // bring a lambda of their own.
    return [label] (Page& c) { return (as<P> (c).*label).getText(); };
}

/** An imaging page with a deviating band selected, ready to play it. */
inline void selectABand (ImagingPanel& page)
{
    // Both sides get one value per grid entry, so that index k means the same frequency left and
    // right.
    const auto& grid = page.getGrid();
    ImagingPanel::SideResult left, right;
    left.valid = right.valid = true;
    left.smoothedDb.assign (grid.size(), -20.0f);
    right.smoothedDb.assign (grid.size(), -20.0f);
    // Inside 1199 to 2520 Hz the left side is at -14 dB against -20 dB on the right, a difference
    // of 6 dB; everywhere else the two are equal. That makes a single deviating stretch.
    for (size_t k = 0; k < grid.size(); ++k)
        if (grid[k] >= 1199.0f && grid[k] <= 2520.0f)
            left.smoothedDb[k] = -14.0f;
    // The order matters: the regions are found from the results just set, and selecting index 0
    // needs a region to have been found.
    page.setResultsForTest (left, right);
    page.findRegions();
    page.selectRegion (0);
}

/** A channel-centre page whose woofer row has a result and whose first
    subwoofer output is on, ready for the blend. */
inline void readyToBlend (ChannelCenterPanel& page)
{
    page.rowResults[3] = { 1.0f, 0.1f, true };
    // Without a notification the button's listeners and onClick do not run, so only the toggle
    // state itself changes here.
    page.subToggles[0]->setToggleState (true, juce::dontSendNotification);
}

// Builds the whole table afresh on each call; no page exists until a row's make is called. The
// closures that use says capture by copy, because they outlive this function and a reference to
// the local lambda would dangle. The sound meter's start clicks only if the page is not running
// yet: it may have started itself at construction, and a click would then stop it.
inline std::vector<Start> table()
{
    using UiTest::click;
    const auto loopbackNoInput = utf8 ("루프백: 입력이 들어오지 않아 모니터를 멈췄습니다 — 오디오 장치와 입력 연결을 확인하세요.");
    // An exact comparison with the caption, used in two ways. A plain says() looks for the running
    // caption and turns false if that wording changes; a negated one looks for the idle caption,
    // so any other wording counts as running. When a button is renamed, its rows here have to
    // follow.
    auto says = [] (juce::Button& b, const char* text) { return b.getButtonText() == utf8 (text); };

    return {
        // Preparation.
        { "device: loopback monitor",
          make<DevicePanel> ([] (DevicePanel& p) { p.setLoopbackEnabled (true); }),
          clickOn (&DevicePanel::loopbackButton),
          [=] (Page& c) { auto& p = as<DevicePanel> (c);
                          return p.isMonitoring() || p.loopbackButton.getToggleState() || says (p.loopbackButton, "모니터 중지"); },
          textOf (&DevicePanel::loopbackReadout), 1.0, false, utf8 ("루프백: "), loopbackNoInput },
        { "reference level: reference", make<ReferenceLevelPanel>(), clickOn (&ReferenceLevelPanel::referenceButton),
          [=] (Page& c) { auto& p = as<ReferenceLevelPanel> (c);
                          // Runs the page's timer step by hand, so that the answer does not depend
                          // on the message loop having delivered a tick. For this row, asking
                          // whether the page runs therefore also moves the page on.
                          p.timerCallback();
                          return p.isRunning() || p.referenceButton.getToggleState() || says (p.referenceButton, "중지")
                                 || p.referenceStatus.getText().contains (utf8 ("재생 중")); },
          textOf (&ReferenceLevelPanel::statusLine), 1.0 },
        { "reference level: microphone monitor", make<ReferenceLevelPanel>(), clickOn (&ReferenceLevelPanel::monitorButton),
          [=] (Page& c) { auto& p = as<ReferenceLevelPanel> (c);
                          return p.isMonitorRunning() || p.isAudioActive() || p.monitorButton.getToggleState()
                                 || says (p.monitorButton, "마이크 모니터 중지"); },
          textOf (&ReferenceLevelPanel::statusLine), 1.0 },
        { "crossover preview", make<XoverPanel>(),
          [] (Page& c) { as<XoverPanel> (c).previewButton.onClick(); },
          [=] (Page& c) { auto& p = as<XoverPanel> (c);
                          return p.isPreviewOn() || p.previewButton.getToggleState() || says (p.previewButton, "미리듣기 중지"); },
          textOf (&XoverPanel::previewStatus) },

        // Response.
        { "rta", make<RTAPanel>(), clickOn (&RTAPanel::startButton),
          [=] (Page& c) { auto& p = as<RTAPanel> (c);
                          // A timer still ticking counts as running, even when the page's own flag
                          // and its button are already back to idle.
                          return p.isRunning() || p.isTimerRunning() || p.startButton.getToggleState() || says (p.startButton, "측정 중지"); },
          [] (Page& c) { return as<RTAPanel> (c).advice.adviceText; }, 1.0 },
        { "rta: transfer function",
          make<RTAPanel> ([] (RTAPanel& p) { p.modeBox.setSelectedId (2, juce::sendNotificationSync); }),
          clickOn (&RTAPanel::startButton),
          [=] (Page& c) { auto& p = as<RTAPanel> (c);
                          // The same signs as in the row before, plus the engine's: this mode
                          // reads as stopped only once tfUsers is 0 again.
                          return p.isRunning() || p.isTimerRunning() || p.startButton.getToggleState() || says (p.startButton, "측정 중지")
                                 || p.engine.tfUsers != 0; },
          [] (Page& c) { return as<RTAPanel> (c).advice.adviceText; }, 1.0 },
        { "pink noise", make<PinkNoisePanel>(), clickOn (&PinkNoisePanel::startButton),
          [=] (Page& c) { auto& p = as<PinkNoisePanel> (c);
                          return p.isRunning() || p.isTimerRunning() || p.startButton.getToggleState() || says (p.startButton, "중지")
                                 || p.statusLabel.getText().startsWith (utf8 ("측정 중")); },
          textOf (&PinkNoisePanel::statusLabel), 1.0 },
        { "spectrogram", make<SpectrogramPanel>(), clickOn (&SpectrogramPanel::startButton),
          [] (Page& c) { auto& p = as<SpectrogramPanel> (c);
                         // This page has separate start and stop buttons, so idle means that start
                         // is enabled and stop is disabled; either one being otherwise counts as
                         // running.
                         return p.isRunning() || ! p.startButton.isEnabled() || p.stopButton.isEnabled()
                                || p.statusLabel.getText() == utf8 ("실행 중"); },
          textOf (&SpectrogramPanel::statusLabel), 1.0 },
        { "spectrogram: pink noise", make<SpectrogramPanel>(), clickOn (&SpectrogramPanel::pinkButton),
          [=] (Page& c) { auto& p = as<SpectrogramPanel> (c); return p.pinkPlaying || says (p.pinkButton, "핑크노이즈 정지"); },
          textOf (&SpectrogramPanel::statusLabel) },
        { "spl", make<SPLPanel>(), clickOn (&SPLPanel::startButton),
          [=] (Page& c) { auto& p = as<SPLPanel> (c);
                          return p.isRunning() || p.isTimerRunning() || p.startButton.getToggleState() || says (p.startButton, "중지"); },
          textOf (&SPLPanel::statusLabel), 1.0 },
        { "per-unit target",
          make<ChannelTargetPanel> ([] (ChannelTargetPanel& p)
          {
              p.setEnabledChannels ({ "fl_mw" });   // the one chip, selected
              p.refreshMeasurements();
          }),
          clickOn (&ChannelTargetPanel::playButton),
          [] (Page& c) { auto& p = as<ChannelTargetPanel> (c); return p.running.load() || p.callback.isAdded() || p.playButton.getToggleState(); },
          textOf (&ChannelTargetPanel::statusLabel), 1.0 },
        { "live EQ: pink noise",
          make<LiveEQPanel> ([] (LiveEQPanel& p) { p.sourceBox.setSelectedId (1, juce::sendNotificationSync); }),
          clickOn (&LiveEQPanel::playButton),
          [=] (Page& c) { auto& p = as<LiveEQPanel> (c);
                          return p.playing || p.playButton.getToggleState() || says (p.playButton, "중지")
                                 || p.chooser != nullptr; },   // a file chooser offered for a missing device
          textOf (&LiveEQPanel::fileLabel) },

        // Time alignment. A 1 s sweep records 1.8 s.
        { "sweep: a channel card", make<SweepPanel>(),
          [] (Page& c) { as<SweepPanel> (c).getChannelCards().onCardClick ("fl_tw"); },
          [] (Page& c) { auto& p = as<SweepPanel> (c);
                         // The status is matched by its beginning only, since the text after the
                         // colon may vary.
                         return p.isRunning() || p.getChannelCards().getMeasuringId().isNotEmpty()
                                || p.getStatusText().startsWith (utf8 ("측정 중:")); },
          [] (Page& c) { return as<SweepPanel> (c).getStatusText(); }, 1.8 + 2.0 },
        { "sweep: 루프백 보정", make<SweepPanel>(),
          [] (Page& c) { UiTest::click (as<SweepPanel> (c).loopbackButton); },
          [] (Page& c) { auto& p = as<SweepPanel> (c);
                         return p.isRunning() || p.getStatusText() == utf8 ("루프백 보정 측정 중..."); },
          [] (Page& c) { return as<SweepPanel> (c).getStatusText(); }, 1.8 + 2.0 },
        { "sweep: 전 채널 연속 측정", make<SweepPanel>(),
          [] (Page& c) { UiTest::click (as<SweepPanel> (c).getSequenceButton()); },
          [=] (Page& c) { auto& p = as<SweepPanel> (c); auto& b = p.getSequenceButton();
                          return p.isSequenceRunning() || p.isRunning() || ! says (b, "전 채널 연속 측정"); },
          [] (Page& c) { return as<SweepPanel> (c).getStatusText(); } },

        // Levels and imaging.
        { "level matching: 마이크 시작", make<LevelMatchPanel>(), clickOn (&LevelMatchPanel::micButton),
          [=] (Page& c) { auto& p = as<LevelMatchPanel> (c);
                          return p.micRunning || p.micButton.getToggleState() || ! says (p.micButton, "마이크 시작"); },
          textOf (&LevelMatchPanel::statusLabel), 1.0 },
        { "level matching: a row's 재생", make<LevelMatchPanel>(),
          [] (Page& c) { click (*as<LevelMatchPanel> (c).rows.at (0).playButton); },
          [=] (Page& c) { auto& p = as<LevelMatchPanel> (c); auto& b = *p.rows.at (0).playButton;
                          // at() throws if the page built no rows, where an index would read past
                          // the end. The microphone counts as well as the playback, so a row that
                          // stopped its sound but left the microphone on still shows as running.
                          return p.micRunning || p.audio.playing.load() || b.getToggleState() || ! says (b, "재생"); },
          textOf (&LevelMatchPanel::statusLabel), 1.0 },
        { "left/right level: 마이크 시작", make<LRLevelPanel>(), clickOn (&LRLevelPanel::micButton),
          [=] (Page& c) { auto& p = as<LRLevelPanel> (c);
                          return p.micRunning || p.micButton.getToggleState() || ! says (p.micButton, "마이크 시작"); },
          textOf (&LRLevelPanel::statusLabel), 1.0 },
        { "left/right level: 재생 앞 왼쪽", make<LRLevelPanel>(),
          [] (Page& c) { click (*as<LRLevelPanel> (c).rows.at (0).playButton); },
          [=] (Page& c) { auto& p = as<LRLevelPanel> (c); auto& b = *p.rows.at (0).playButton;
                          return p.micRunning || p.audio.playing.load() || b.getToggleState() || ! says (b, "재생 앞 왼쪽"); },
          textOf (&LRLevelPanel::statusLabel), 1.0 },
        { "imaging: 측정 시작", make<ImagingPanel>(), clickOn (&ImagingPanel::startButton),
          [] (Page& c) { auto& p = as<ImagingPanel> (c); return p.getState() != 0 || ! p.startButton.isEnabled() || p.isCallbackRegistered(); },
          textOf (&ImagingPanel::statusLabel) },
        { "imaging: a band's 왼쪽만", make<ImagingPanel> (selectABand), clickOn (&ImagingPanel::listenLeft),
          [] (Page& c) { auto& p = as<ImagingPanel> (c);
                         return p.getPreviewMode() != 0 || p.stopPreviewButton.isEnabled() || p.isCallbackRegistered(); },
          textOf (&ImagingPanel::statusLabel) },
        { "channel centre: a row's 재생", make<ChannelCenterPanel>(),
          [] (Page& c) { click (as<ChannelCenterPanel> (c).rowButtons[1]); },
          [] (Page& c) { auto& p = as<ChannelCenterPanel> (c); return p.getState() != 0 || p.isCallbackRegistered(); },
          [] (Page& c) { return as<ChannelCenterPanel> (c).rowStatus[1]; } },
        { "channel centre: the blend's 재생", make<ChannelCenterPanel> (readyToBlend), clickOn (&ChannelCenterPanel::blendButton),
          [] (Page& c) { auto& p = as<ChannelCenterPanel> (c); return p.getState() != 0 || p.isCallbackRegistered(); },
          [] (Page& c) { return as<ChannelCenterPanel> (c).blendStatus; } },
        { "dashboard points: 미드우퍼 재생", make<DashPositionPanel>(),
          [] (Page& c) { click (as<DashPositionPanel> (c).getButton (0)); },
          [] (Page& c) { auto& p = as<DashPositionPanel> (c); return p.isPlaying() || p.isCallbackRegistered(); },
          [] (Page& c) { return as<DashPositionPanel> (c).getStatusText(); } },
        { "dashboard points: 리얼사운드 순차 재생",
          make<DashPositionPanel> ([] (DashPositionPanel& p)
          {
              for (int k = 0; k < 5; ++k)   // short clips, decoded at once
                  p.setClipForTest (k, juce::AudioBuffer<float> (2, 240000));
          }),
          [] (Page& c) { auto& p = as<DashPositionPanel> (c); click (p.getButton (5)); click (p.getButton (3)); },
          [] (Page& c) { auto& p = as<DashPositionPanel> (c); return p.isPlaying() || p.isCallbackRegistered(); },
          [] (Page& c) { return as<DashPositionPanel> (c).getStatusText(); } },

        // Verification and tools.
        { "sound meter: 시작 (and its start at construction)", make<SoundMeterPanel>(),
          [] (Page& c) { auto& p = as<SoundMeterPanel> (c); if (! p.isRunning()) click (p.startButton); },
          [=] (Page& c) { auto& p = as<SoundMeterPanel> (c); return p.isRunning() || ! says (p.startButton, "시작"); },
          textOf (&SoundMeterPanel::statusLabel), 1.0, false },
        { "oscilloscope: 시작", make<OscilloscopePanel>(), clickOn (&OscilloscopePanel::startButton),
          [=] (Page& c) { auto& p = as<OscilloscopePanel> (c);
                          return p.isRunning() || p.startButton.getToggleState() || ! says (p.startButton, "시작") || p.isCallbackRegistered(); },
          textOf (&OscilloscopePanel::readoutLabel), 1.0 },
        { "oscilloscope: 발생기", make<OscilloscopePanel>(), clickOn (&OscilloscopePanel::generatorButton),
          [=] (Page& c) { auto& p = as<OscilloscopePanel> (c);
                          // The generator has its own flag and caption, but a callback still
                          // registered for any reason also counts, so this row is idle only when
                          // the page has let go of the audio device callback.
                          return p.isGeneratorOn() || p.generatorButton.getToggleState() || ! says (p.generatorButton, "발생기: 끔")
                                 || p.isCallbackRegistered(); },
          textOf (&OscilloscopePanel::readoutLabel) },
        { "THD: 시작", make<THDPanel>(), clickOn (&THDPanel::startButton),
          [=] (Page& c) { auto& p = as<THDPanel> (c);
                          return p.isRunning() || p.startButton.getToggleState() || ! says (p.startButton, "시작"); },
          textOf (&THDPanel::readoutLabel), 1.0 },
        { "impedance: 측정", make<ImpedancePanel>(), clickOn (&ImpedancePanel::measureButton),
          [] (Page& c) { auto& p = as<ImpedancePanel> (c); return p.isMeasuring() || ! p.measureButton.isEnabled(); },
          textOf (&ImpedancePanel::statusLabel), 2.3 + 2.0 },
        { "distortion: 스윕 시작", make<DistortionPanel>(), clickOn (&DistortionPanel::startButton),
          [=] (Page& c) { auto& p = as<DistortionPanel> (c);
                          return p.isRunning() || p.startButton.getToggleState() || ! says (p.startButton, "스윕 시작"); },
          textOf (&DistortionPanel::statusLabel), 2.5 + 2.0 },
        { "room acoustics: 시작", make<AcousticsPanel>(), clickOn (&AcousticsPanel::startButton),
          [=] (Page& c) { auto& p = as<AcousticsPanel> (c);
                          return p.isRunning() || p.startButton.getToggleState() || ! says (p.startButton, "시작"); },
          textOf (&AcousticsPanel::hintLabel), 1.0 },
    };
}

/** Words that say a run goes on ("측정 중...", "재생 중", "소음을 재고 있습니다");
    a stop button's caption ("측정 중지") says nothing of the kind. */
inline bool readsAsRunning (const juce::String& text)
{
    for (const char* words : { "측정 중", "재생 중", "실행 중", "보정 중", "녹음 중", "재는 중", "재고 있습니다" })
    {
        const auto w = utf8 (words);
        // Looks at each place where the words occur, because a caption may come before a real
        // message. "측정 중지" matches at 0, the text after its four characters is "지", and the search
        // goes on from 1 and finds nothing: not running. "측정 중..." is followed by a full stop and
        // counts. Words at the very end count too, as [0] of an empty string is the terminating
        // zero. Spaces before the next character are skipped.
        for (int at = text.indexOf (w); at >= 0; at = text.indexOf (at + 1, w))
            if (text.substring (at + w.length()).trimStart() [0] != (juce::juce_wchar) 0xc9c0)   // 지
                return true;
    }
    return false;
}

/** What a page shows that says a run goes on: its line and the text of
    every label it shows. */
inline juce::StringArray runningTexts (const Start& row, Page& page)
{
    juce::StringArray found;
    // Asked separately because line is not always a label: some rows return a string the page
    // keeps for itself, which the walk below would not meet.
    if (readsAsRunning (row.line (page)))
        found.add (row.line (page));
    // A std::function rather than auto, so that the lambda can call itself by name.
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
    {
        // A hidden component hides its children too, so the whole branch is skipped. This holds
        // for the page itself: a juce component starts invisible, so unless something has made the
        // page visible no label is looked at and only its line counts. isVisible() is the
        // component's own flag and does not need a window on the screen.
        if (! c.isVisible())
            return;
        // The line is often one of these labels, so a text already found is not listed twice.
        if (auto* label = dynamic_cast<juce::Label*> (&c); label != nullptr && readsAsRunning (label->getText()))
            found.addIfNotAlreadyThere (label->getText());
        for (auto* child : c.getChildren())
            walk (*child);
    };
    walk (page);
    return found;
}

/** The words a page uses when its device is missing, went or gives no input. */
inline bool blamesTheDevice (const juce::String& line)
{
    // Searches anywhere in the line, so a prefix before the message does no harm: the loopback
    // text "루프백: 입력이 들어오지 않아 ..." counts through its later "오디오 장치". An empty line gives false.
    return line.contains (utf8 ("오디오 장치")) || line.contains (utf8 ("마이크 입력이 들어오지 않아"))
           || line.contains (utf8 ("입력 없음"));
}
} // namespace PageStarts
