/*
 * Lets the user pick channels, plays pink noise through their outputs and averages the
 * microphone's spectra for the scoring. The picks are a set of ids, and the key made from that set
 * files the adjustments and live results of a combination. A run first records the cabin without
 * noise, then turns the noise on; the timer moves it from one phase to the next, while the audio
 * callback reads running, noisePhase and outputMask. A change of selection ends a run before the
 * controls are updated.
 */
#include "pages/response/ChannelTargetPanel.h"

#include "core/AudioEngine.h"
#include "core/BlockPieces.h"
#include "core/ChannelCatalogue.h"
#include "core/SpectrumAnalyser.h"
#include "core/Utf8.h"
#include "guide/ChannelDisplayName.h"
#include "widgets/NumberEntry.h"
#include "widgets/OutputChoice.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

// The page's controls, the channel chips and the selection, and the live
// measurement with its audio callback. The scoring is in
// ChannelTargetScore.cpp, the layout and painting in ChannelTargetDisplay.cpp.

namespace
{
/** Exponential average of dB spectra; a new size restarts it. */
void averageInto (std::vector<float>& avg, int& frames, const std::vector<float>& latest)
{
    // A new spectrum counts for a tenth: an average of -40 dB and a reading of -30 dB give -39 dB.
    // With no frames yet the spectrum is copied whole, so the average does not have to climb from
    // a meaningless start.
    if (avg.size() == latest.size() && frames > 0)
    {
        for (size_t i = 0; i < avg.size(); ++i)
            avg[i] = 0.1f * latest[i] + 0.9f * avg[i];
        ++frames;
    }
    else
    {
        avg = latest;
        frames = 1;
    }
}
} // namespace

//==============================================================================
ChannelTargetPanel::ChannelTargetPanel (AudioEngine& e)
    : callback (e.deviceManager, *this), engine (e)
{
    hint.setText (utf8 ("채널을 눌러 고르세요. 두 개 이상 고르면 함께 울려서 잽니다. 고른 뒤 핑크노이즈를 재생하면 "
                        "목표에 얼마나 가까운지 점수로 나옵니다."),
                  juce::dontSendNotification);
    hint.setFont (juce::Font (16.0f));
    hint.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    content.addAndMakeVisible (hint);

    chart = std::make_unique<SpectrumDisplay>();
    chart->setDbRange (-60.0f, 15.0f);
    content.addAndMakeVisible (*chart);
    gauge = std::make_unique<HarmanGaugeComponent>();
    content.addAndMakeVisible (*gauge);

    playButton.setButtonText (utf8 ("핑크노이즈 재생"));
    // The click flips the toggle before onClick runs, so playClicked() reads the state as what the
    // user wants. Code that refuses or ends a run has to set the toggle back itself.
    playButton.setClickingTogglesState (true);
    playButton.onClick = [this] { playClicked(); };
    content.addAndMakeVisible (playButton);

    clearButton.setButtonText (utf8 ("선택 해제"));
    clearButton.onClick = [this] { clearSelection(); };
    content.addAndMakeVisible (clearButton);

    OutputChoice::fill (outputBox);
    outputBox.onChange = [this] { outputChoiceChanged(); };
    content.addAndMakeVisible (outputBox);

    tiltCaption.setText (utf8 ("성향"), juce::dontSendNotification);
    tiltCaption.setFont (juce::Font (12.0f));
    tiltCaption.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    content.addAndMakeVisible (tiltCaption);

    // The ids 1, 2 and 3 stand for a tilt of 0, +1 and -1 dB per octave. The handler below and
    // selectionChanged() both translate them and must agree.
    tiltBox.addItem (utf8 ("기본"), 1);
    tiltBox.addItem (utf8 ("밝게 (+1dB/oct)"), 2);
    tiltBox.addItem (utf8 ("부드럽게 (-1dB/oct)"), 3);
    tiltBox.setSelectedId (1, juce::dontSendNotification);
    tiltBox.onChange = [this]
    {
        // The tilt belongs to the combination of channels, not to the page. With nothing selected
        // there is no combination to store it under.
        if (! selected.empty())
        {
            const int id = tiltBox.getSelectedId();
            adjust[selectionKey()].tilt = id == 2 ? 1.0f : (id == 3 ? -1.0f : 0.0f);
        }
        refreshScore();
    };
    content.addAndMakeVisible (tiltBox);

    levelCaption.setText (utf8 ("레벨"), juce::dontSendNotification);
    levelCaption.setFont (juce::Font (12.0f));
    levelCaption.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    content.addAndMakeVisible (levelCaption);

    levelSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    levelSlider.setRange (-20.0, 20.0, 0.5);
    levelSlider.setValue (0.0, juce::dontSendNotification);
    levelSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 62, 28);
    levelSlider.setTextBoxIsEditable (true);
    levelSlider.setTextValueSuffix (" dB");
    NumberEntry::guardTextBox (levelSlider);
    levelSlider.onValueChange = [this]
    {
        if (! selected.empty())
            adjust[selectionKey()].level = (float) levelSlider.getValue();
        refreshScore();
    };
    content.addAndMakeVisible (levelSlider);

    infoLabel.setFont (juce::Font (12.0f));
    infoLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    content.addAndMakeVisible (infoLabel);
    statusLabel.setFont (juce::Font (16.0f));
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    content.addAndMakeVisible (statusLabel);
    averageLabel.setFont (juce::Font (16.0f, juce::Font::bold));
    averageLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    content.addAndMakeVisible (averageLabel);

    applyButton.setButtonText (utf8 ("이 보정을 Live EQ로"));
    applyButton.onClick = [this] { applyFixes(); };
    applyButton.setEnabled (false);
    content.addAndMakeVisible (applyButton);

    // The viewport does not own the content, which is a member of the page; passing false keeps it
    // from deleting it.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (8);
    addAndMakeVisible (viewport);

    deviceNotice.onChange = [this] { refreshScore(); };
}

ChannelTargetPanel::~ChannelTargetPanel()
{
    // The viewport lets go of the content first. Then the timer and the audio callback are
    // stopped, before the buffers and flags they use are destroyed. The chips go before the group
    // boxes that show them.
    viewport.setViewedComponent (nullptr, false);
    stopTimer();
    running = false;
    callback.set (false);
    chips.clear();
    groupBoxes.clear();
}

//==============================================================================
void ChannelTargetPanel::refreshMeasurements()
{
    // An unchanged mark means the same results as at the last fetch, so the list of chips is
    // rebuilt without copying or analysing the magnitudes again. Without a measuredMark function
    // the results are fetched on each call.
    if (measuredMark != nullptr)
    {
        const auto mark = measuredMark();
        if (fetchedMark == mark)
        {
            rebuildChannels();
            return;
        }
        fetchedMark = mark;
    }
    ++measuredFetches;
    // The old results are moved aside, not dropped, so that analyseMeasurements() can take over
    // the analyses that still fit.
    auto previous = std::move (measured);
    auto previousBands = std::move (measuredBands);
    measured = measuredProvider ? measuredProvider() : std::vector<Measured>();
    analyseMeasurements (std::move (previous), std::move (previousBands));
    rebuildChannels();
}

void ChannelTargetPanel::analyseMeasurements (std::vector<Measured> previous,
                                              std::vector<std::shared_ptr<const MeasuredBands>> previousBands)
{
    // A result the page already analysed (the same id, rate and magnitude)
    // keeps its analysis, and its magnitude the storage the analysis was
    // built over; only new results are analysed.
    measuredBands.assign (measured.size(), nullptr);
    for (size_t i = 0; i < measured.size(); ++i)
    {
        auto& m = measured[i];
        for (size_t j = 0; j < previous.size() && j < previousBands.size(); ++j)
        {
            // The cheap comparisons of id and rate come before the one over the whole magnitude.
            // builtFrom() confirms that the analysis belongs to this very storage.
            auto& old = previous[j];
            if (previousBands[j] != nullptr && old.id == m.id && old.sampleRate == m.sampleRate && old.magDb == m.magDb
                && previousBands[j]->powers.builtFrom (old.magDb))
            {
                // Swapping hands the old storage to the new result. Keeping the freshly fetched
                // vector, equal as it is, would separate the analysis from the data it was built
                // over, and bandsOf() would then reject it.
                std::swap (m.magDb, old.magDb);
                measuredBands[i] = std::move (previousBands[j]);
                break;
            }
        }
        // A result without a magnitude keeps its null entry, so readers of measuredBands must
        // allow for null.
        if (measuredBands[i] != nullptr || m.magDb.empty())
            continue;
        auto bands = std::make_shared<MeasuredBands>();
        bands->powers = SpectrumPowers (m.magDb);
        bands->detected = ChannelTarget::detectUnitBand (m.magDb, m.sampleRate, bands->band, &bands->powers);
        measuredBands[i] = std::move (bands);
        ++measuredAnalyses;
    }
}

const ChannelTargetPanel::MeasuredBands* ChannelTargetPanel::bandsOf (const Measured& m) const
{
    // Found by address, so m has to be an element of measured itself; a copy with equal contents
    // gives nullptr. So does a result whose magnitude has changed since its analysis.
    for (size_t i = 0; i < measured.size() && i < measuredBands.size(); ++i)
        if (&measured[i] == &m)
            return measuredBands[i] != nullptr && measuredBands[i]->powers.builtFrom (m.magDb) ? measuredBands[i].get()
                                                                                              : nullptr;
    return nullptr;
}

void ChannelTargetPanel::setTarget (const std::vector<float>& freqs, const std::vector<float>& dB)
{
    targetFreqs = freqs;
    targetDb = dB;
    refreshScore();
}

void ChannelTargetPanel::setEnabledChannels (const std::set<juce::String>& ids)
{
    enabledChannels = ids;
    rebuildChannels();
}

void ChannelTargetPanel::rebuildChannels()
{
    // The entries are about to be rebuilt, so the outputs picked on this page are saved by id and
    // given back through outputOf(). A channel missing from the new list loses its pick.
    std::map<juce::String, int> outputs;
    for (auto& e : entries)
        outputs[e.id] = e.outputChannel;
    entries.clear();

    // Enabled and measured channels together: with a and b enabled and b and c measured, the list
    // holds a, b and c, and c is marked as switched off.
    std::set<juce::String> allowed = enabledChannels;
    for (auto& m : measured)
        allowed.insert (m.id);
    // Drops selected channels that are no longer listed. erase() returns the next position, since
    // the erased iterator cannot be advanced.
    for (auto it = selected.begin(); it != selected.end();)
        it = allowed.count (*it) ? std::next (it) : selected.erase (it);

    // The chips sit inside the group boxes, so they are deleted before their parents.
    chips.clear();
    groupBoxes.clear();
    groupsHeight = 0;

    auto outputOf = [&outputs] (const juce::String& id)
    {
        auto it = outputs.find (id);
        return it != outputs.end() ? it->second : -1;
    };
    auto addChip = [this] (ChannelGroupBox& box, ChipEntry entry, const juce::String& bandLabel)
    {
        // A measured channel the channels page has switched off is listed
        // with its result, marked, and left out of the unit average.
        entry.switchedOff = enabledChannels.count (entry.id) == 0;
        entries.push_back (entry);
        const auto shown = entry.switchedOff ? entry.name + utf8 (" (꺼짐)") : entry.name;
        auto* chip = chips.add (new ChannelBtn (entry.id, shown, juce::Colour (entry.colour), bandLabel));
        chip->on = selected.count (entry.id) > 0;
        chip->onToggle = [this] (const juce::String& id, bool) { toggleChannel (id); };
        box.addButton (chip);
    };

    auto& catalogue = ChannelCatalogue::instance();
    std::set<juce::String> listed;
    for (auto& group : catalogue.groups())
    {
        std::vector<const ChannelDef*> members;
        for (auto& def : group.channels)
            if (allowed.count (def.id))
                members.push_back (&def);
        for (auto& def : group.channels)
            listed.insert (def.id);
        if (members.empty())
            continue;

        auto* box = groupBoxes.add (new ChannelGroupBox (group.group));
        content.addAndMakeVisible (box);
        for (auto* def : members)
            addChip (*box, { def->id, def->name, def->colour, outputOf (def->id) }, def->bandLabel);
        // All boxes share the height of the tallest one. Three channels ask for at least 44 * 3 +
        // 36 = 168 px.
        groupsHeight = std::max ({ groupsHeight, box->preferredHeight(), 44 * (int) members.size() + 36 });
    }

    std::vector<juce::String> others;
    // Ids the catalogue does not know still get a chip, in a group of their own after the known
    // ones.
    for (auto& id : allowed)
        if (catalogue.find (id) == nullptr)
            others.push_back (id);
    if (! others.empty())
    {
        auto* box = groupBoxes.add (new ChannelGroupBox (utf8 ("기타")));
        content.addAndMakeVisible (box);
        for (auto& id : others)
        {
            juce::uint32 colour = VYRLookAndFeel::highlight;
            for (auto& m : measured)
                if (m.id == id)
                    colour = m.colour;
            addChip (*box, { id, channelDisplayName (id, id), colour, outputOf (id) }, {});
        }
        groupsHeight = std::max ({ groupsHeight, box->preferredHeight(), 44 * (int) others.size() + 36 });
    }

    // Keeps the page from opening with nothing selected. After clearSelection() the selection
    // stays empty until the next rebuild.
    if (selected.empty() && ! entries.empty())
        selected.insert (entries.front().id);

    // Needs the finished entries and chips for the outputs and highlights, and it ends a run in
    // progress. resized() follows because groupsHeight and the boxes are new.
    selectionChanged();
    resized();
}

void ChannelTargetPanel::toggleChannel (const juce::String& id)
{
    // erase() returns how many ids it removed, so 0 means the channel was not selected and is
    // added now.
    if (! selected.erase (id))
        selected.insert (id);
    selectionChanged();
}

void ChannelTargetPanel::clearSelection()
{
    selected.clear();
    selectionChanged();
}

juce::String ChannelTargetPanel::selectionKey() const
{
    return keyOf (selected);
}

juce::String ChannelTargetPanel::keyOf (const std::set<juce::String>& ids)
{
    // The set is sorted, so the order of clicking does not matter: b then a gives the same "a+b"
    // as a then b.
    juce::StringArray joined;
    for (auto& id : ids)
        joined.add (id);
    return joined.joinIntoString ("+");
}

juce::String ChannelTargetPanel::selectionLabel() const
{
    juce::StringArray names;
    // Names come in list order and without the switched-off mark. Three selected channels read as
    // the first two names and "외 1개".
    for (auto& e : entries)
        if (selected.count (e.id))
            names.add (e.name);
    if (names.isEmpty())
        return {};
    if (names.size() == 1)
        return names[0];
    auto label = names[0] + " + " + names[1];
    if (names.size() > 2)
        label << utf8 (" 외 ") << (names.size() - 2) << utf8 ("개");
    return label;
}

int ChannelTargetPanel::chipOutput (const juce::String& id) const
{
    for (auto& e : entries)
        if (e.id == id)
            return e.outputChannel;
    return -1;
}

int ChannelTargetPanel::unitOutput (const juce::String& id) const
{
    // The output picked on this page wins over the one assigned elsewhere. An assigned output
    // counts only from 0 to 31, the range of the mask's bits; -1 means neither is set.
    if (const int own = chipOutput (id); own >= 0)
        return own;
    if (assignedOutput)
        if (const int fixed = assignedOutput (id); fixed >= 0 && fixed < 32)
            return fixed;
    return -1;
}

juce::uint32 ChannelTargetPanel::computeOutputMask() const
{
    // One bit per output, so outputs 0 and 2 give 5, and two units on the same output share a bit.
    // The limit of 31 keeps the shift within the 32 bits. If no selected unit has an output, the
    // noise goes to allOutputs.
    juce::uint32 mask = 0;
    for (auto& e : entries)
        if (selected.count (e.id))
            if (const int out = unitOutput (e.id); out >= 0)
                mask |= 1u << std::min (out, 31);
    return mask == 0 ? allOutputs : mask;
}

void ChannelTargetPanel::updateOutputChoice()
{
    // One box can stand for the output of a single unit. For several it is disabled and shows how
    // many of them have an output.
    outputBox.setEnabled (selected.size() == 1);
    if (selected.size() == 1)
    {
        const int out = unitOutput (*selected.begin());
        outputBox.setSelectedId (OutputChoice::idForOutput (out), juce::dontSendNotification);
    }
    else if (selected.size() > 1)
    {
        int count = 0;
        for (auto& e : entries)
            if (selected.count (e.id) && unitOutput (e.id) >= 0)
                ++count;
        // Id 0 clears the choice so that the box can show free text. Neither call notifies,
        // otherwise outputChoiceChanged() would run for a change the user did not make.
        outputBox.setSelectedId (0, juce::dontSendNotification);
        outputBox.setText (count == 0 ? utf8 ("출력: 전체") : utf8 ("출력 ") + juce::String (count) + utf8 ("개"),
                           juce::dontSendNotification);
    }
}

void ChannelTargetPanel::selectionChanged()
{
    // The selection has already changed here, which is why stopPartWay() works with runKey, the
    // key of the combination the run was started for.
    if (running)
        stopPartWay();

    // Looked up with find(), so that merely selecting a combination does not create an entry for
    // it. An unknown one shows the default adjustment.
    const auto found = adjust.find (selectionKey());
    const TargetAdjust adj = found != adjust.end() ? found->second : TargetAdjust {};
    // Set without notification, otherwise the handlers would store the values again and rescore
    // before the rest is up to date.
    tiltBox.setSelectedId (adj.tilt > 0.5f ? 2 : (adj.tilt < -0.5f ? 3 : 1), juce::dontSendNotification);
    levelSlider.setValue (adj.level, juce::dontSendNotification);

    for (auto* chip : chips)
    {
        chip->on = selected.count (chip->id) > 0;
        chip->repaint();
    }

    updateOutputChoice();
    outputMask = computeOutputMask();
    refreshScore();
}

void ChannelTargetPanel::outputChoiceChanged()
{
    if (selected.size() != 1)
        return;
    const int id = outputBox.getSelectedId();
    for (auto& e : entries)
        if (e.id == *selected.begin())
            e.outputChannel = OutputChoice::outputForId (id);
    // "출력: 전체" on a unit whose output is fixed elsewhere leaves it there:
    // the box says so.
    updateOutputChoice();
    // A run goes on through this change: the audio callback picks up the new mask at its next
    // block.
    outputMask = computeOutputMask();
}

//==============================================================================
void ChannelTargetPanel::playClicked()
{
    if (playButton.getToggleState())
    {
        if (selected.empty())
            playButton.setToggleState (false, juce::dontSendNotification);
        else
            startMeasurement();
    }
    else
    {
        stopMeasurement();
    }
}

void ChannelTargetPanel::startMeasurement()
{
    // Without a device the page would listen to a silence that never ends.
    if (! deviceNotice.micReady())
    {
        playButton.setToggleState (false, juce::dontSendNotification);
        return;
    }
    // A chosen output the device does not have, or has switched off, would
    // leave its unit silent: nothing starts, and the status line says why.
    for (auto& e : entries)
        if (const auto problem = selected.count (e.id) > 0 ? engine.outputProblem (unitOutput (e.id)) : juce::String();
            problem.isNotEmpty())
        {
            playButton.setToggleState (false, juce::dontSendNotification);
            deviceNotice.show (problem);
            refreshScore();
            return;
        }
    // Armed before the callback is added, because blocks may arrive on the audio thread as soon as
    // it is. Until running is set, the callback leaves the outputs silent.
    inputWatchdog.armStream();
    callback.set (true);
    // The combination's earlier live result comes back if this run stops
    // before it has one of its own.
    runKey = selectionKey();
    const auto earlier = live.find (runKey);
    // The earlier result is copied before its entry is emptied for the new run.
    earlierLive = earlier != live.end() ? std::optional<LiveState> (earlier->second) : std::nullopt;
    stoppedKey.clear();
    live[runKey] = LiveState {};
    outputMask = computeOutputMask();
    // Set before running, so that a block which sees the run also sees the quiet phase and plays
    // no noise into the cabin's recording.
    noisePhase = true;
    running = true;
    // The microphone's analysis starts again, so that the cabin is recorded
    // from what is heard from now on: the last analysis still holds up to a
    // third of a second of what played before (a run just stopped).
    forgetMicrophone();
    playButton.setToggleState (true, juce::dontSendNotification);
    // About 30 ticks a second.
    startTimer (33);
}

void ChannelTargetPanel::stopMeasurement()
{
    // Cleared first, so that a block still arriving before the callback is removed carries no more
    // noise.
    running = false;
    noisePhase = true;
    playButton.setToggleState (false, juce::dontSendNotification);
    callback.set (false);
    stopTimer();
    // The saved result is gone after this, so stopPartWay() has to put it back before it calls
    // this method.
    earlierLive.reset();
    refreshScore();
}

void ChannelTargetPanel::stopPartWay()
{
    if (running)
    {
        const auto it = live.find (runKey);
        // A run with fewer than liveFrames averaged spectra is too short to keep: the earlier
        // result returns, or the entry disappears if there was none. A longer run keeps its own
        // result.
        if (it != live.end() && it->second.frames < liveFrames)
        {
            if (earlierLive.has_value())
                it->second = std::move (*earlierLive);
            else
                live.erase (it);
        }
        stoppedKey = runKey;
    }
    stopMeasurement();
}

juce::String ChannelTargetPanel::stoppedText()
{
    return utf8 ("중지됨");
}

void ChannelTargetPanel::stopActivity()
{
    if (running || callback.isAdded())
        stopPartWay();
}

bool ChannelTargetPanel::deviceInterrupted (const juce::String& reason)
{
    // Returns false when there was nothing to stop, so the caller can tell whether this page was
    // affected.
    if (! running && ! callback.isAdded())
        return false;
    // Stopped first, so that the reason is shown last and the refresh after stopping does not come
    // after it.
    stopPartWay();
    deviceNotice.show (reason);
    return true;
}

void ChannelTargetPanel::forgetMicrophone()
{
    // Safe while the audio thread pushes: the analyser takes the request at
    // its next block and publishes nothing older.
    if (engine.micAnalyser != nullptr)
        engine.micAnalyser->reset();
}

void ChannelTargetPanel::timerCallback()
{
    // No input block arrived in time, so the run ends with a message instead of waiting on.
    if (running && inputWatchdog.expired())
    {
        stopPartWay();
        deviceNotice.show (DeviceNotice::noInputText());
        return;
    }

    if (! running || selected.empty() || engine.micAnalyser == nullptr || ! engine.micAnalyser->getLatest (spectrum)
        || spectrum.empty())
        return;

    // The same entry as runKey, because a change of selection ends the run before another tick can
    // come.
    auto& state = live[selectionKey()];
    state.sampleRate = sampleRate.load();

    if (! noisePhase)
    {
        // The average takes in each new spectrum, but the score is worked out after every third
        // one, at most about ten times a second.
        averageInto (state.spectrum, state.frames, spectrum);
        if (state.frames % 3 == 0)
            refreshScore();
        return;
    }

    averageInto (state.noise, state.noiseFrames, spectrum);
    // Clearing noisePhase is what lets the audio callback start the pink noise. The microphone is
    // then forgotten, so that the quiet cabin does not count towards the unit's spectrum.
    if (state.noiseFrames >= noiseFramesNeeded)
    {
        // The unit's average, likewise, holds only analyses of its noise.
        noisePhase = false;
        forgetMicrophone();
    }
    // The level is shown after every fifth spectrum, which keeps the number readable.
    if (state.noiseFrames % 5 == 0)
    {
        const float level = meanBandLevel (state.noise, state.sampleRate, 100.0f, 10000.0f, 13);
        statusLabel.setText (utf8 ("차 안 소음을 먼저 재고 있습니다. 조용히 해주세요...   ") + juce::String (level, 1)
                                 + " dBFS",
                             juce::dontSendNotification);
        repaint();
    }
}

//==============================================================================
void ChannelTargetPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // 48000 Hz stands in when the device is missing or reports no rate, so that later frequency
    // calculations do not work with 0.
    sampleRate = device != nullptr && device->getCurrentSampleRate() > 0.0 ? device->getCurrentSampleRate() : 48000.0;

    // The largest block the device may deliver, so the callback never grows it.
    int largest = 2048;
    if (device != nullptr)
    {
        largest = std::max (largest, device->getCurrentBufferSizeSamples());
        for (auto size : device->getAvailableBufferSizes())
            largest = std::max (largest, size);
    }
    // Allocated here, since allocating in the audio callback could make it miss its deadline.
    noiseBlock.assign ((size_t) largest, 0.0f);
}

void ChannelTargetPanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                          int numOutputs, int numSamples,
                                                          const juce::AudioIODeviceCallbackContext&)
{
    // Cleared before the early return below, so that the quiet phase and the outputs outside the
    // mask carry silence instead of leftover data.
    BlockPieces::clearOutputs (outputs, numOutputs, numSamples);

    // The engine analyses the microphone; the page only notes that it arrives.
    if (engine.micInput (inputs, numInputs) != nullptr)
        inputWatchdog.blockArrived();

    if (! running.load() || noisePhase.load() || noiseBlock.empty())
        return;

    // Read once, so that a new output choice takes effect between blocks and not in the middle of
    // one.
    const juce::uint32 mask = outputMask.load();
    const int piece = (int) noiseBlock.size();
    // A block larger than the buffer is played in pieces: 5000 samples with a buffer of 2048
    // become 2048, 2048 and 904.
    for (int start = 0; start < numSamples; start += piece)
    {
        const int n = std::min (piece, numSamples - start);
        // Filled once per piece and copied to the chosen outputs, so that the units play the same
        // signal together. Filling it per output would give them different noise.
        pink.fill (noiseBlock.data(), n);
        for (int k = 0; k < 32; ++k)
            if ((mask & (1u << k)) != 0)
                if (auto* out = engine.outputBuffer (outputs, numOutputs, k))
                    juce::FloatVectorOperations::copy (out + start, noiseBlock.data(), n);
    }
}
