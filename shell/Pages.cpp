/*
 * Builds the main window's panels around one AudioEngine and keeps a lookup table from id to
 * panel. The public unique_ptr members own the panels, while the table holds plain Component
 * pointers to the same objects for forId and all(). So the table is filled after the last panel is
 * made and emptied before the first one goes. The header only forward-declares the panel classes;
 * creating and deleting them needs the full types included here.
 */
#include "shell/Pages.h"

#include "help/ManualPanel.h"
#include "pages/level/ChannelCenterPanel.h"
#include "pages/level/DashPositionPanel.h"
#include "pages/level/ImagingPanel.h"
#include "pages/level/LRLevelPanel.h"
#include "pages/level/LevelMatchPanel.h"
#include "pages/prepare/ChannelsPanel.h"
#include "pages/prepare/DevicePanel.h"
#include "pages/prepare/ReferenceLevelPanel.h"
#include "pages/prepare/TargetPanel.h"
#include "pages/prepare/XoverPanel.h"
#include "pages/response/ChannelTargetPanel.h"
#include "pages/response/EQRecommendPanel.h"
#include "pages/response/LiveEQPanel.h"
#include "pages/response/PinkNoisePanel.h"
#include "pages/response/RTAPanel.h"
#include "pages/response/SPLPanel.h"
#include "pages/response/SpectrogramPanel.h"
#include "pages/timing/DelayCalcPanel.h"
#include "pages/timing/SweepPanel.h"
#include "pages/timing/XoverAlignPanel.h"
#include "pages/verify/AcousticsPanel.h"
#include "pages/verify/ComparePanel.h"
#include "pages/verify/DistortionPanel.h"
#include "pages/verify/ImpedancePanel.h"
#include "pages/verify/OscilloscopePanel.h"
#include "pages/verify/SoundMeterPanel.h"
#include "pages/verify/THDPanel.h"
#include "pages/verify/WaterfallPanel.h"
#include "session/SessionPanel.h"

Pages::Pages (AudioEngine& engine)
{
    // Creation follows the order of the table below and of the members in the header. A new page
    // needs its place in all of these and in the destructor.
    liveEq = std::make_unique<LiveEQPanel> (engine);
    rta = std::make_unique<RTAPanel> (engine);
    scope = std::make_unique<OscilloscopePanel> (engine);
    sweep = std::make_unique<SweepPanel> (engine);
    levelMatch = std::make_unique<LevelMatchPanel> (engine);
    device = std::make_unique<DevicePanel> (engine);
    refLevel = std::make_unique<ReferenceLevelPanel> (engine);
    session = std::make_unique<SessionPanel>();
    waterfall = std::make_unique<WaterfallPanel> (engine);
    thd = std::make_unique<THDPanel> (engine);
    impedance = std::make_unique<ImpedancePanel> (engine);
    distortion = std::make_unique<DistortionPanel> (engine);
    target = std::make_unique<TargetPanel> (engine);
    xover = std::make_unique<XoverPanel> (engine);
    spl = std::make_unique<SPLPanel> (engine);
    delayCalc = std::make_unique<DelayCalcPanel> (engine);
    eqRecommend = std::make_unique<EQRecommendPanel> (engine);
    channelTarget = std::make_unique<ChannelTargetPanel> (engine);
    pinkNoise = std::make_unique<PinkNoisePanel> (engine);
    lrLevel = std::make_unique<LRLevelPanel> (engine);
    imaging = std::make_unique<ImagingPanel> (engine);
    dashPosition = std::make_unique<DashPositionPanel> (engine);
    channelCenter = std::make_unique<ChannelCenterPanel> (engine);
    spectrogram = std::make_unique<SpectrogramPanel> (engine);
    channels = std::make_unique<ChannelsPanel> (engine);
    soundMeter = std::make_unique<SoundMeterPanel> (engine);
    acoustics = std::make_unique<AcousticsPanel> (engine);
    compare = std::make_unique<ComparePanel>();
    xoverAlign = std::make_unique<XoverAlignPanel>();
    manual = std::make_unique<ManualPanel>();

    // Filled only now because get() on a panel not yet made would store nullptr, and forId would
    // then answer a known id as if it were unknown. The ids are string literals, so keeping bare
    // const char* keys is sound for the life of the program.
    table = {
        { "liveeq", liveEq.get() },         { "rta", rta.get() },
        { "scope", scope.get() },           { "sweep", sweep.get() },
        { "levelmatch", levelMatch.get() }, { "device", device.get() },
        { "reflevel", refLevel.get() },     { "session", session.get() },
        { "waterfall", waterfall.get() },   { "thd", thd.get() },
        { "impedance", impedance.get() },   { "distortion", distortion.get() },
        { "target", target.get() },         { "xover", xover.get() },
        { "spl", spl.get() },               { "delay_calc", delayCalc.get() },
        { "eq_recommend", eqRecommend.get() }, { "channel_target", channelTarget.get() },
        { "pinknoise", pinkNoise.get() },   { "lr_level", lrLevel.get() },
        { "imaging", imaging.get() },       { "dashpos", dashPosition.get() },
        { "channelcenter", channelCenter.get() }, { "spectrogram", spectrogram.get() },
        { "channels", channels.get() },     { "soundmeter", soundMeter.get() },
        { "acoustics", acoustics.get() },   { "compare", compare.get() },
        { "xoveralign", xoverAlign.get() }, { "manual", manual.get() },
    };
}

// Spells out the teardown order instead of leaving it to the member declarations. Each reset()
// also leaves its member null, so code that runs while a later panel is destroyed finds nullptr
// there and not a dangling pointer.
Pages::~Pages()
{
    // The table goes first: its pointers do not own the panels and would dangle after the resets
    // below.
    table.clear();
    manual.reset();
    xoverAlign.reset();
    compare.reset();
    acoustics.reset();
    soundMeter.reset();
    channels.reset();
    spectrogram.reset();
    channelCenter.reset();
    dashPosition.reset();
    imaging.reset();
    lrLevel.reset();
    pinkNoise.reset();
    channelTarget.reset();
    eqRecommend.reset();
    delayCalc.reset();
    spl.reset();
    xover.reset();
    target.reset();
    distortion.reset();
    impedance.reset();
    thd.reset();
    waterfall.reset();
    session.reset();
    refLevel.reset();
    device.reset();
    levelMatch.reset();
    sweep.reset();
    scope.reset();
    rta.reset();
    liveEq.reset();
}

// The returned pointer stays owned by this object and is valid only as long as it lives.
juce::Component* Pages::forId (const juce::String& id) const
{
    // Compares the text, not the pointers, and case counts: "delay_calc" finds its page,
    // "delaycalc" runs through the whole table and gives nullptr. A linear scan is enough for a
    // table this short.
    for (auto& [key, page] : table)
        if (id == key)
            return page;
    return nullptr;
}
