#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

class AudioEngine;

class LiveEQPanel;
class RTAPanel;
class OscilloscopePanel;
class SweepPanel;
class LevelMatchPanel;
class DevicePanel;
class ReferenceLevelPanel;
class SessionPanel;
class WaterfallPanel;
class THDPanel;
class ImpedancePanel;
class DistortionPanel;
class TargetPanel;
class XoverPanel;
class SPLPanel;
class DelayCalcPanel;
class EQRecommendPanel;
class ChannelTargetPanel;
class PinkNoisePanel;
class LRLevelPanel;
class ImagingPanel;
class DashPositionPanel;
class ChannelCenterPanel;
class SpectrogramPanel;
class ChannelsPanel;
class SoundMeterPanel;
class AcousticsPanel;
class ComparePanel;
class XoverAlignPanel;
class ManualPanel;

/** The 30 pages of the main window, made in page-table order and destroyed
    in the reverse order, each by its id. The pages know nothing of each
    other: what one hands another is wired by the hand-over pieces the main
    window composes (measurements, channels, corrections, sessions and
    reports, AUTO and the assistant). */
class Pages
{
public:
    explicit Pages (AudioEngine& engine);
    ~Pages();

    /** The page with this id; nullptr for an id no page carries. */
    juce::Component* forId (const juce::String& id) const;

    /** Every page with its id, in page-table order. */
    const std::vector<std::pair<const char*, juce::Component*>>& all() const noexcept { return table; }

    std::unique_ptr<LiveEQPanel> liveEq;
    std::unique_ptr<RTAPanel> rta;
    std::unique_ptr<OscilloscopePanel> scope;
    std::unique_ptr<SweepPanel> sweep;
    std::unique_ptr<LevelMatchPanel> levelMatch;
    std::unique_ptr<DevicePanel> device;
    std::unique_ptr<ReferenceLevelPanel> refLevel;
    std::unique_ptr<SessionPanel> session;
    std::unique_ptr<WaterfallPanel> waterfall;
    std::unique_ptr<THDPanel> thd;
    std::unique_ptr<ImpedancePanel> impedance;
    std::unique_ptr<DistortionPanel> distortion;
    std::unique_ptr<TargetPanel> target;
    std::unique_ptr<XoverPanel> xover;
    std::unique_ptr<SPLPanel> spl;
    std::unique_ptr<DelayCalcPanel> delayCalc;
    std::unique_ptr<EQRecommendPanel> eqRecommend;
    std::unique_ptr<ChannelTargetPanel> channelTarget;
    std::unique_ptr<PinkNoisePanel> pinkNoise;
    std::unique_ptr<LRLevelPanel> lrLevel;
    std::unique_ptr<ImagingPanel> imaging;
    std::unique_ptr<DashPositionPanel> dashPosition;
    std::unique_ptr<ChannelCenterPanel> channelCenter;
    std::unique_ptr<SpectrogramPanel> spectrogram;
    std::unique_ptr<ChannelsPanel> channels;
    std::unique_ptr<SoundMeterPanel> soundMeter;
    std::unique_ptr<AcousticsPanel> acoustics;
    std::unique_ptr<ComparePanel> compare;
    std::unique_ptr<XoverAlignPanel> xoverAlign;
    std::unique_ptr<ManualPanel> manual;

private:
    std::vector<std::pair<const char*, juce::Component*>> table;

    JUCE_DECLARE_NON_COPYABLE (Pages)
};
