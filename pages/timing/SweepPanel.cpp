/*
 * Builds the measurement page, keeps its copy of the channel list, runs the channel card menu and
 * lays everything out. The constructor fills the list, creates the controls and views, hands them
 * to the scroller and then picks the first view; later steps dereference what earlier ones made,
 * so that order matters. Clicks lead to a measurement, guarded by busy(), or change shared state
 * such as the results, enabled ids, output assignments and colours, after which the delays are
 * recomputed or the views refreshed. Layout starts in resized(): fitFor() predicts the height
 * needed, and the layOut functions carve up the same widths and heights, so the two must be
 * changed together. The three card rectangles stored on the way are what paintCards() draws behind
 * the components.
 */
#include "pages/timing/SweepPanel.h"

#include "core/ChannelCatalogue.h"
#include "core/Utf8.h"
#include "pages/timing/CarPlanView.h"
#include "pages/timing/ChannelCards.h"
#include "pages/timing/DspValuesCard.h"
#include "pages/timing/IRLanes.h"
#include "pages/timing/SweepChart.h"
#include "widgets/OutputChoice.h"
#include "widgets/CardBackground.h"
#include "widgets/NumberEntry.h"
#include "widgets/VYRLookAndFeel.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <algorithm>

// The page's construction, its channel list, the channel card menu and the
// layout (the other jobs: see SweepPanel.h).

const juce::String loopbackChannelId ("__loopback_cal__");

//==============================================================================
SweepPanel::SweepPanel (AudioEngine& e)
    : engine (e),
      progressTicker (*this, [this] (double) { return progressStep(); })
{
    // The list has to be loaded first, because the set of enabled ids is filled from it: at
    // construction every catalogue channel is switched on.
    reloadChannels();
    for (auto& c : channelList)
        enabledIds.insert (c.id);

    setUpMeasureChoices();
    setUpLoopback();
    setUpReset();
    setUpStatusLines();
    setUpTableControls();
    setUpChannelViews();
    setUpSequenceButtons();
    setUpViewTabs();
    setUpResultsTable();
    setUpCharts();

    // Every component so far goes into the scroller's content, which
    // paints the cards behind them.
    scroller.paintContent = [this] (juce::Graphics& g) { paintCards (g); };
    // The scroller is added to the page only after it has adopted the children, so it is not among
    // the components moved into its own content.
    scroller.adoptChildrenOf (*this);
    addAndMakeVisible (scroller);

    refreshViews();
    // Needs the lanes, the charts and the DSP card to exist, since it dereferences them to set
    // their visibility.
    setView (1);
    startTimer (500);
}

void SweepPanel::setUpMeasureChoices()
{
    // Item ids start at 1 because a JUCE combo box uses 0 for "nothing selected"; the selected id
    // 2 is therefore the second entry, 1 second.
    lengthChoice.addItemList ({ utf8 ("0.5초"), utf8 ("1초"), utf8 ("2초"), utf8 ("4초") }, 1);
    lengthChoice.setSelectedId (2, juce::dontSendNotification);
    addAndMakeVisible (lengthChoice);

    averageChoice.addItemList ({ utf8 ("평균 1회"), utf8 ("평균 2회"), utf8 ("평균 4회") }, 1);
    averageChoice.setSelectedId (1, juce::dontSendNotification);
    averageChoice.setTooltip (utf8 ("같은 채널을 여러 번 재서 평균합니다. 두 배마다 SNR이 3 dB 좋아집니다 — 차 안이 시끄러울 때 쓰세요."));
    addAndMakeVisible (averageChoice);

    outputChoice.setTooltip (OutputChoice::tooltip());
    outputChoice.addItem (utf8 ("출력: 전체"), 1);
    // Output i gets item id i + 1, as id 1 is taken by "all outputs": output 1 has id 2 and output
    // 8 has id 9. OutputChoice::outputForId() has to be given these ids, not the output numbers.
    for (int i = 1; i <= 8; ++i)
        outputChoice.addItem (utf8 ("출력 ") + juce::String (i), i + 1);
    outputChoice.setSelectedId (1, juce::dontSendNotification);
    outputChoice.onChange = [this]
    {
        outputIndex.store (OutputChoice::outputForId (outputChoice.getSelectedId()));
        ++stateMark;
    };
    addAndMakeVisible (outputChoice);

    smoothingChoice.addItemList ({ "1/48 oct", "1/12 oct", "1/6 oct", "1/3 oct", "1/1 oct", utf8 ("없음") }, 1);
    smoothingChoice.setSelectedId (3, juce::dontSendNotification);
    smoothingChoice.onChange = [this]
    {
        // The fractions stand in the order of the items above, so id 3, the starting choice, gives
        // fractions[2], 1/6 octave. The last entry, "없음", is 0, and an id outside 1 … 6 gives 0 as
        // well. Adding an item means extending the table and the range test together.
        static constexpr float fractions[] { 1.0f / 48.0f, 1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 3.0f, 1.0f, 0.0f };
        const int id = smoothingChoice.getSelectedId();
        smoothingFraction = id >= 1 && id <= 6 ? fractions[id - 1] : 0.0f;
        remakeDisplayCurves (true);
    };
    addAndMakeVisible (smoothingChoice);

    phaseModeChoice.addItemList ({ utf8 ("위상: 도달시간 제거"), utf8 ("위상: 원본") }, 1);
    phaseModeChoice.setSelectedId (1, juce::dontSendNotification);
    phaseModeChoice.setTooltip (utf8 ("도달시간 제거: 유닛이 멀리 있어서 생기는 위상 회전을 빼고, 그 유닛 자체의 위상만 봅니다.\n"
                                   "원본: 잰 그대로. 지연이 있으면 1/지연 Hz마다 한 바퀴씩 돌기 때문에 고역으로 갈수록 촘촘해집니다."));
    phaseModeChoice.onChange = [this] { remakeDisplayCurves (false); };
    addAndMakeVisible (phaseModeChoice);
}

void SweepPanel::setUpLoopback()
{
    loopbackButton.setTooltip (utf8 ("출력을 입력에 바로 연결(루프백)한 뒤 누르면 인터페이스 자체의 왕복 지연을 재서 빼 줍니다.\n"
                                  "보정하면 지연값이 실제 소리 이동 시간이 되고, 카드에 거리 추정도 표시됩니다."));
    loopbackButton.onClick = [this]
    {
        // Stricter than the channel clicks, which test busy() alone: a loopback run also waits
        // until no analysis is pending.
        if (busy() || analysisPending.load())
            return;
        // The output is read from the choice again, so the loopback run starts with the one shown
        // there, whatever outputIndex held before.
        outputIndex.store (OutputChoice::outputForId (outputChoice.getSelectedId()));
        currentChannelId = loopbackChannelId;
        startMeasurement (loopbackChannelId);
    };
    addAndMakeVisible (loopbackButton);

    loopbackLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    loopbackLabel.setFont (juce::Font (12.0f));
    loopbackLabel.setText (uncalibratedLoopbackText(), juce::dontSendNotification);
    addAndMakeVisible (loopbackLabel);
}

void SweepPanel::setUpReset()
{
    resetButton.onClick = [this]
    {
        // Results are not cleared under a running measurement or sequence; the click is then
        // ignored.
        if (busy())
            return;
        resultsChanging();
        dropPendingCurves();
        // The results, the baseline and both ids go before the delays are computed and the views
        // refreshed below, so those calls work from the emptied state. The handler itself leaves
        // the enabled channels, the output assignments and the chosen colours as they are.
        results.clear();
        baseline.clear();
        noSignalIds.clear();
        newestId.clear();
        selectedChannelId.clear();
        dspCard->setShown (false);
        irLanes->setMode (false);
        impulseChart->clearTraces();
        magnitudeChart->clearTraces();
        phaseChart->clearTraces();
        computeRelativeDelays();
        refreshViews();
        showLoopbackOfResults();
    };
    addAndMakeVisible (resetButton);
}

void SweepPanel::setUpStatusLines()
{
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    statusLabel.setFont (juce::Font (13.0f));
    addAndMakeVisible (statusLabel);
    progressLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    addAndMakeVisible (progressLabel);
}

void SweepPanel::setUpTableControls()
{
    offsetSlider.setRange (-2000.0, 2000.0, 0.1);
    offsetSlider.setValue (0.0, juce::dontSendNotification);
    offsetSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    offsetSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 60, 20);
    NumberEntry::guardTextBox (offsetSlider);
    // Moving the offset sets the impulse traces anew. The handler is installed after the starting
    // value, which is set without a notification, so nothing is drawn during construction.
    offsetSlider.onValueChange = [this] { setImpulseTraces(); };
    addAndMakeVisible (offsetSlider);
    offsetLabel.setText (utf8 ("기준 오프셋:"), juce::dontSendNotification);
    offsetLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    addAndMakeVisible (offsetLabel);

    offsetAutoButton.onClick = [this]
    {
        // The search below starts from results.begin(), which must not be dereferenced when there
        // are no results.
        if (results.empty())
            return;
        // Takes the smallest delay of all results, hidden ones included. With 3.27, 5.70 and 4.10
        // ms the smallest is 3.27, which the slider's 0.1 step turns into 3.3, so the offset can
        // differ from the delay by up to half a step.
        float smallest = results.begin()->second.delayMs;
        for (auto& [id, r] : results)
            smallest = std::min (smallest, r.delayMs);
        offsetSlider.setValue (smallest, juce::sendNotificationSync);   // the traces follow it
    };
    offsetZeroButton.onClick = [this] { offsetSlider.setValue (0.0, juce::sendNotificationSync); };
    // Copied into both button handlers, since this local is gone by the time they run; it holds
    // nothing but the page pointer.
    auto showAll = [this] (bool shown)
    {
        for (auto& [id, r] : results)
        {
            // The flag in the result and the trace visibility in the three charts are two records
            // of one state and are changed together, here and in cardMenuResult().
            r.shown = shown;
            for (auto* chart : { impulseChart.get(), magnitudeChart.get(), phaseChart.get() })
                chart->setTraceVisible (id, shown);
        }
        refreshViews();
    };
    showAllButton.onClick = [showAll] { showAll (true); };
    hideAllButton.onClick = [showAll] { showAll (false); };
    for (auto* b : { &offsetAutoButton, &offsetZeroButton, &showAllButton, &hideAllButton })
        addAndMakeVisible (b);

    referenceChoice.addItem (utf8 ("자동 (가장 빠른 채널)"), 1);
    referenceChoice.setSelectedId (1, juce::dontSendNotification);
    referenceChoice.onChange = [this]
    {
        // Id 1 is the automatic choice and the channels follow from id 2, so id 4 means
        // referenceIds[2]. An id with no entry in the list falls back to automatic, which is
        // stored as an empty referenceId.
        const int k = referenceChoice.getSelectedId();
        if (k >= 2 && k - 2 < (int) referenceIds.size())
            referenceId = referenceIds[(size_t) (k - 2)];
        else
            referenceId.clear();
        computeRelativeDelays();
    };
    addAndMakeVisible (referenceChoice);

    adviceLabel.setColour (juce::Label::textColourId, juce::Colour (warning));
    adviceLabel.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (adviceLabel);
}

void SweepPanel::setUpChannelViews()
{
    irLanes = std::make_unique<IRLanes>();
    irLanes->onModeChanged = [this] (bool) { refreshViews(); };
    addAndMakeVisible (*irLanes);

    carPlan = std::make_unique<CarPlanView>();
    carPlan->onSpeakerClick = [this] (const juce::String& id)
    {
        if (busy())
            return;
        // A channel that already has a result is selected first, so the gauges show its present
        // values; the click then measures it again all the same. A channel without a result goes
        // straight to the measurement.
        if (results.count (id) > 0)
        {
            selectedChannelId = id;
            refreshGauges();
        }
        measureChannel (id);
    };
    addAndMakeVisible (*carPlan);

    channelCards = std::make_unique<ChannelCards>();
    channelCards->onCardClick = [this] (const juce::String& id)
    {
        if (! busy())
            measureChannel (id);
    };
    channelCards->onCardMenu = [this] (const juce::String& id) { showCardMenu (id); };
    // The false keeps ownership with the unique_ptr: the viewport holds only a pointer, which the
    // destructor takes back.
    cardsViewport.setViewedComponent (channelCards.get(), false);
    cardsViewport.setScrollBarsShown (false, true, false, false);
    cardsViewport.setScrollBarThickness (6);
    addAndMakeVisible (cardsViewport);

    snrGauge.setCaption (utf8 ("신호 대 소음"));
    sharpnessGauge.setCaption (utf8 ("피크 선명도 (극성 판정)"));
    addAndMakeVisible (snrGauge);
    addAndMakeVisible (sharpnessGauge);

    dspCard = std::make_unique<DspValuesCard>();
    // The card takes its room from the lanes and can raise the height the page needs, so showing
    // or hiding it calls for a new layout.
    dspCard->onShownChanged = [this] { resized(); };
    addChildComponent (*dspCard);
}

void SweepPanel::setUpSequenceButtons()
{
    stylePrimaryButton (sequenceButton);
    sequenceButton.setTooltip (utf8 ("켜 둔 채널을 순서대로 모두 측정합니다. 출력 번호를 지정한 채널(카드 오른쪽 클릭)은 자동으로 넘어가고, "
                                  "지정하지 않은 채널은 DSP에서 그 채널만 켤 수 있도록 매번 잠깐 멈춥니다."));
    sequenceButton.onClick = [this] { sequenceButtonClicked(); };
    addAndMakeVisible (sequenceButton);
    // Starts hidden. fitFor() and layOutControlsRow() both leave room for this button only while
    // it is visible, so a change of its visibility takes effect on the row at the next resized().
    stopButton.onClick = [this] { stopButtonClicked(); };
    addChildComponent (stopButton);
}

void SweepPanel::setUpViewTabs()
{
    const char* tabTexts[] { "채널별", "임펄스", "주파수·위상", "표" };
    for (int i = 0; i < 4; ++i)
    {
        auto& tab = viewTabs[i];
        tab.setButtonText (utf8 (tabTexts[i]));
        // A click does not flip the tab by itself; it calls setView(), which sets the state of all
        // four tabs from the view number.
        tab.setClickingTogglesState (false);
        tab.setRadioGroupId (4711);
        tab.onClick = [this, i] { setView (i + 1); };
        addAndMakeVisible (tab);
    }
}

void SweepPanel::setUpResultsTable()
{
    tableModel = std::make_unique<TableModel>();
    resultsTable.setModel (tableModel.get());
    auto& header = resultsTable.getHeader();
    // The numbers after each title are the column id, the width, and the least and greatest width.
    // The ids 1 … 5 are what JUCE passes to the table model to name a column, so they must stay in
    // step with it.
    header.addColumn (utf8 ("채널"), 1, 120, 50, 200);
    header.addColumn (utf8 ("도달"), 2, 70, 40, 100);
    header.addColumn (utf8 ("기준 대비"), 3, 70, 40, 100);
    header.addColumn ("SNR", 4, 50, 30, 80);
    header.addColumn (utf8 ("극성"), 5, 64, 40, 110);
    resultsTable.setRowHeight (28);
    resultsTable.setColour (juce::ListBox::backgroundColourId, juce::Colour (VYRLookAndFeel::popupBackground));
    header.setColour (juce::TableHeaderComponent::backgroundColourId, juce::Colour (VYRLookAndFeel::controlFace));
    header.setColour (juce::TableHeaderComponent::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    addAndMakeVisible (resultsTable);
}

void SweepPanel::setUpCharts()
{
    // One chart for each mode; the traces of a channel carry the same id in all three, which lets
    // visibility be switched by id in a single loop.
    impulseChart = std::make_unique<SweepChart>();
    impulseChart->setMode (SweepChart::timeMode);
    magnitudeChart = std::make_unique<SweepChart>();
    magnitudeChart->setMode (SweepChart::frequencyMode);
    phaseChart = std::make_unique<SweepChart>();
    phaseChart->setMode (SweepChart::phaseMode);
    for (auto* chart : { impulseChart.get(), magnitudeChart.get(), phaseChart.get() })
        addAndMakeVisible (*chart);
}

SweepPanel::~SweepPanel()
{
    lender.withdrawAll();
    // A display curve being made is left; the curve thread ends once it is.
    leaveCurveInFlight();
    // The thread is ended while the members it may work with still exist, ahead of the rest of the
    // teardown.
    curveThread.reset();
    // An open colour call-out outlives the page: it must not report to it.
    if (auto* selector = dynamic_cast<juce::ColourSelector*> (colourSelector.getComponent()))
        selector->removeChangeListener (this);
    stopMeasurement();
    // The viewport and the table hold plain pointers to the cards and the model, which the page
    // owns. Clearing them here means that the order in which the members are destroyed afterwards
    // does not matter.
    cardsViewport.setViewedComponent (nullptr, false);
    resultsTable.setModel (nullptr);
}

//==============================================================================
juce::uint32 SweepPanel::colourFor (const juce::String& channelId) const
{
    // A colour picked by the user wins over the catalogue's, which wins over the one restored with
    // a channel outside the catalogue. An id known to none of them gets opaque white.
    if (auto it = cardColours.find (channelId); it != cardColours.end())
        return it->second;
    for (auto& c : channelList)
        if (c.id == channelId)
            return c.colour;
    if (auto it = restoredOutsideCatalogue.find (channelId); it != restoredOutsideCatalogue.end())
        return it->second.colour;
    return 0xffffffff;
}

juce::String SweepPanel::displayName (const juce::String& id) const
{
    // The catalogue's name comes first, then a restored name if it is not empty; failing both, the
    // id itself is shown, so an unknown channel still has a label.
    for (auto& c : channelList)
        if (c.id == id)
            return c.name;
    if (auto it = restoredOutsideCatalogue.find (id); it != restoredOutsideCatalogue.end() && it->second.name.isNotEmpty())
        return it->second.name;
    return id;
}

bool SweepPanel::inCatalogue (const juce::String& id) const
{
    return std::any_of (channelList.begin(), channelList.end(), [&id] (const ChannelEntry& c) { return c.id == id; });
}

bool SweepPanel::isSwitchedOn (const juce::String& id) const
{
    // The second set counts only while the catalogue lacks the id. Once a channel of that id joins
    // the catalogue, enabledIds alone decides.
    return enabledIds.count (id) > 0 || (switchedOnOutsideCatalogue.count (id) > 0 && ! inCatalogue (id));
}

bool SweepPanel::busy() const
{
    // The sequence flag covers the pauses between the channels of a sequence, when no single
    // measurement is running.
    return running.load() || sequenceRunning;
}

void SweepPanel::setStatus (const juce::String& text)
{
    // A new sentence takes the place of a device notice.
    notice.clear();
    statusLabel.setText (text, juce::dontSendNotification);
}

void SweepPanel::reloadChannels()
{
    // Rebuilt from scratch, so channels gone from the catalogue disappear here. Ids in enabledIds,
    // cardColours and the results are not touched.
    channelList.clear();
    for (auto& c : ChannelCatalogue::instance().channels)
        channelList.push_back ({ c.id, c.name, c.colour });
}

void SweepPanel::catalogueChanged()
{
    reloadChannels();
    refreshViews();
}

void SweepPanel::setSwitchedOnOutsideCatalogue (const std::set<juce::String>& ids)
{
    // An unchanged set costs no recomputation and no refresh.
    if (ids == switchedOnOutsideCatalogue)
        return;
    switchedOnOutsideCatalogue = ids;
    computeRelativeDelays();
    refreshViews();
}

void SweepPanel::setEnabledChannels (const std::set<juce::String>& ids)
{
    // A caller may change enabledIds in place and pass the member itself; the copy is then
    // skipped, but the delays and views below must still follow. For the same reason there is no
    // early return on equal sets: the old contents would already be lost.
    if (&ids != &enabledIds)
        enabledIds = ids;
    // Only switched-on channels take part in the delays: the table and the
    // advice change with the set, as the cards do.
    computeRelativeDelays();
    refreshViews();
}

//==============================================================================
// Channel card menu

juce::PopupMenu SweepPanel::buildCardMenu (const juce::String& channelId) const
{
    // The item ids are a contract with cardMenuResult(): 1 measures, 2 toggles the traces, 3 opens
    // the colour picker, 100 drops the output assignment and 101 … 108 set one.
    juce::PopupMenu menu;
    menu.addItem (1, utf8 ("이 채널 측정"), ! busy());

    const auto assigned = outputAssignments.find (channelId);
    juce::PopupMenu outputs;
    outputs.addItem (100, utf8 ("상단 출력 설정 따름"), true, assigned == outputAssignments.end());
    // Outputs are stored from 0 but shown from 1: "Out 3" is k = 2 with item id 103, and choosing
    // it stores 103 - 101 = 2. No assignment is expressed by a missing map entry, which ticks the
    // item above.
    for (int k = 0; k < 8; ++k)
        outputs.addItem (101 + k, "Out " + juce::String (k + 1), true,
                         assigned != outputAssignments.end() && assigned->second == k);
    menu.addSubMenu (utf8 ("출력 지정 (연속 측정 자동 진행)"), outputs);

    // A channel without a result has no trace to show or hide, so the item is left out.
    if (auto it = results.find (channelId); it != results.end())
        menu.addItem (2, it->second.shown ? utf8 ("그래프에서 숨기기") : utf8 ("그래프에 표시"));

    menu.addItem (3, utf8 ("그래프 색 바꾸기..."));
    return menu;
}

void SweepPanel::showCardMenu (const juce::String& channelId)
{
    const auto mouse = juce::Desktop::getMousePosition();
    // The menu answers later, when the page may have been deleted; the safe pointer is null then
    // and the answer is dropped. The id is captured as a copy because the caller's reference may
    // not live that long.
    juce::Component::SafePointer<SweepPanel> safe (this);
    buildCardMenu (channelId).showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ mouse.x, mouse.y, 1, 1 }),
                                             [safe, id = channelId] (int result)
                                             {
                                                 if (safe != nullptr)
                                                     safe->cardMenuResult (id, result);
                                             });
}

void SweepPanel::cardMenuResult (const juce::String& channelId, int result)
{
    // JUCE reports 0 when the menu is dismissed without a choice: nothing changes and nothing is
    // refreshed.
    if (result == 0)
        return;

    if (result == 1)
    {
        // The menu was built before: the page may have become busy since.
        if (! busy())
            measureChannel (channelId);
    }
    else if (result == 100)
    {
        outputAssignments.erase (channelId);
        ++stateMark;
    }
    else if (result >= 101 && result <= 108)
    {
        outputAssignments[channelId] = result - 101;
        ++stateMark;
    }
    else if (result == 2)
    {
        // Looked up again instead of remembered from when the menu was built, as the result may
        // have been cleared while the menu was open.
        if (auto it = results.find (channelId); it != results.end())
        {
            it->second.shown = ! it->second.shown;
            for (auto* chart : { impulseChart.get(), magnitudeChart.get(), phaseChart.get() })
                chart->setTraceVisible (channelId, it->second.shown);
        }
    }
    else if (result == 3)
        openColourCallout (channelId);

    refreshViews();
}

void SweepPanel::openColourCallout (const juce::String& channelId)
{
    colourTargetId = channelId;
    auto selector = std::make_unique<juce::ColourSelector> (juce::ColourSelector::showColourAtTop
                                                                | juce::ColourSelector::showSliders
                                                                | juce::ColourSelector::showColourspace,
                                                            4, 7);
    // The starting colour is set silently and before the listener is added, so merely opening the
    // picker does not record a colour chosen by the user.
    selector->setCurrentColour (juce::Colour (colourFor (channelId)), juce::dontSendNotification);
    selector->setSize (260, 300);
    selector->addChangeListener (this);
    // Kept before the call-out box takes ownership below; the destructor uses it to find a picker
    // that is still open and unregister from it.
    colourSelector = selector.get();

    const auto mouse = juce::Desktop::getMousePosition();
    juce::CallOutBox::launchAsynchronously (std::move (selector), { mouse.x, mouse.y, 1, 1 }, nullptr);
}

void SweepPanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* selector = dynamic_cast<juce::ColourSelector*> (source);
    if (selector == nullptr || colourTargetId.isEmpty())
        return;
    // The alpha is forced to full, so the stored colour is opaque, like the white that colourFor()
    // falls back on.
    cardColours[colourTargetId] = selector->getCurrentColour().withAlpha ((juce::uint8) 0xff).getARGB();
    setTracesOf (colourTargetId);
    computeRelativeDelays();
}

//==============================================================================
// Layout

void SweepPanel::setView (int newView)
{
    // A number outside 1 … 4 is brought to the nearest view, so exactly one tab is lit after the
    // loop below.
    view = juce::jlimit (1, 4, newView);
    for (int i = 0; i < 4; ++i)
        viewTabs[i].setToggleState (i + 1 == view, juce::dontSendNotification);

    irLanes->setVisible (view == 1);
    impulseChart->setVisible (view == 2);
    magnitudeChart->setVisible (view == 3);
    phaseChart->setVisible (view == 3);
    phaseModeChoice.setVisible (view == 3);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &resultsTable, &referenceChoice, &adviceLabel, &offsetLabel,
                                                                        &offsetSlider, &offsetAutoButton, &offsetZeroButton,
                                                                        &showAllButton, &hideAllButton })
        c->setVisible (view == 4);
    // The card needs both its own shown state and the lanes' view. Leaving the view hides it
    // without changing isShown(), so it comes back on return.
    dspCard->setVisible (view == 1 && dspCard->isShown());
    repaint();
}

namespace
{
// The page's rows and blocks, in pixels.
constexpr int topRowHeight = 44;
// Adds up to 410. The terms are the widths and gaps that layOutTabsAndStatus() takes from the row,
// from right to left, and must change with them.
constexpr int tabsWidth = 76 + 8 + 72 + 2 + 104 + 2 + 72 + 2 + 72;   // "초기화" and the four view tabs
constexpr int cardsHeight = 150;
constexpr int gaugesHeight = 150;
// The car plan's least height: its car drawn about 130 px long.
constexpr int planMinHeight = 220;
// Each impulse lane at least this high, plus the lanes' title band (44) and
// time axis (26) and the view's inner margins (16).
constexpr int laneMinHeight = 16;
constexpr int lanesFrameHeight = 44 + 26 + 16;
// The lanes' plot (their width less 100 px of names and 78 px of values)
// keeps its time labels apart at this width.
constexpr int minLanePlotWidth = 360;
// The status lines share the tabs' row when that leaves them this much.
constexpr int statusBesideTabsWidth = 300;

// A third of the width, held between 300 and 390, but not more than there is: 1000 gives 333, 1500
// gives 390 and 250 gives 250.
int columnWidth (int w) { return std::min (w, juce::jlimit (300, 390, w / 3)); }
} // namespace

bool SweepPanel::dspCardBesideLanes (int innerWidth)
{
    // The card is 300 wide with a gap of 12, and 178 go to the lanes' names and values. The card
    // therefore fits beside the lanes from an inner width of 850: 850 - 312 - 178 = 360.
    return innerWidth - (300 + 12) - (100 + 78) >= minLanePlotWidth;
}

SweepPanel::Fit SweepPanel::fitFor (int width, int availableHeight) const
{
    // The width layOutControlsRow() uses up, gaps included: 816, or 896 with the stop button. The
    // tabs need 410 more, so they move to their own row below a width of 1226, or 1306 with the
    // stop button.
    const int controls = 196 + 8 + (stopButton.isVisible() ? 72 + 8 : 0) + 168 + 8 + 96 + 4 + 108 + 4 + 108 + 4 + 104 + 8;
    const bool tabsOwnRow = width - controls < tabsWidth;
    const bool statusBesideTabs = tabsOwnRow && width - tabsWidth - 8 >= statusBesideTabsWidth;
    // Without the stop button, a width of 1300 gives 44 + 24 + 4 = 72. At 1000 the tabs have their
    // own row with the status beside them, 44 + 44 + 4 = 92. At 700 the status needs a row too,
    // which makes 116.
    const int head = topRowHeight + (tabsOwnRow ? 4 + 40 : 0) + (statusBesideTabs ? 0 : 4 + 20) + 4;

    // The impulse lanes' view asks for room for every lane and for the
    // whole DSP values card, beside the lanes or under them.
    int mainNeed = 0;
    if (view == 1)
    {
        // Ten lanes need 86 + 160 = 246; up to eight stay at the car plan's least height of 220,
        // as 86 + 128 is only 214.
        const int lanes = std::max (planMinHeight, lanesFrameHeight + laneMinHeight * (int) irLanes->getLanes().size());
        mainNeed = lanes;
        if (dspCard->isShown())
        {
            // The width resized() will arrive at for the inner area: the page less the right
            // column, the gap of 12 and a margin of 12 on both sides. If the two differed, the
            // height would be reckoned for another placement of the card than the one laid out.
            const int innerWidth = width - columnWidth (width) - 12 - 24;
            mainNeed = dspCardBesideLanes (innerWidth) ? std::max (lanes, dspCard->preferredHeight() + 76)
                                                       : lanes + 12 + dspCard->preferredHeight();
        }
    }

    const int tail = 12 + cardsHeight;
    const int normal = head + std::max (planMinHeight + 12 + gaugesHeight, mainNeed) + tail;
    const int compact = head + std::max (planMinHeight, mainNeed) + tail;

    // Short of height the gauges go to the bottom row, beside the channel
    // cards, where that spares height.
    Fit fit;
    // With a head of 72 and no extra need from the lanes, normal is 72 + 382 + 162 = 616 and
    // compact is 454, so at 500 available the gauges move down. Where the lanes need 382 or more,
    // both heights are equal and the gauges stay, since moving them would gain nothing.
    fit.gaugesInBottomRow = normal > availableHeight && compact < normal;
    fit.height = fit.gaugesInBottomRow ? compact : normal;
    return fit;
}

void SweepPanel::resized()
{
    // Laid out in the scroller's content: the page's own size while it
    // fits, else as high as the layout needs (and narrower by the scroll bar).
    const auto bounds = getLocalBounds();
    auto fit = fitFor (bounds.getWidth(), bounds.getHeight());
    // Too high for the page means a scroll bar, which narrows the content. The narrower width can
    // push the tabs or the DSP card into another arrangement, so the fit is worked out again for
    // it.
    if (fit.height > bounds.getHeight())
        fit = fitFor (VerticalScroller::contentWidth (bounds, fit.height), bounds.getHeight());
    const auto content = scroller.place (bounds, fit.height);
    const int W = content.getWidth(), H = content.getHeight();
    auto area = content;

    auto top = area.removeFromTop (std::min (H, topRowHeight));
    const auto row = layOutControlsRow (top);
    layOutTabsAndStatus (area, row, W);

    area.removeFromTop (4);
    const int D = columnWidth (W);
    // Must come before layOutPlanAndGauges(): it takes the bottom row off the area, and when the
    // gauges sit in that row it is the step that sets gaugeArea.
    layOutCardsRow (area, D, fit.gaugesInBottomRow);

    auto middle = area;
    const int d = middle.getHeight();
    layOutPlanAndGauges (middle, D, fit.gaugesInBottomRow);

    middle.removeFromRight (12);
    mainArea = middle;
    const auto inner = mainArea.reduced (12, 8);

    // The contents of all four views are placed on every layout, hidden ones too, so their bounds
    // are ready when a tab is switched.
    layOutLanesAndDspCard (inner, d);
    impulseChart->setBounds (inner);
    layOutFrequencyView (inner);
    layOutTableView (inner);
}

juce::Rectangle<int> SweepPanel::layOutControlsRow (juce::Rectangle<int> row)
{
    sequenceButton.setBounds (row.removeFromLeft (196));
    row.removeFromLeft (8);
    if (stopButton.isVisible())
    {
        stopButton.setBounds (row.removeFromLeft (72));
        row.removeFromLeft (8);
    }
    loopbackButton.setBounds (row.removeFromLeft (168));
    row.removeFromLeft (8);
    lengthChoice.setBounds (row.removeFromLeft (96));
    row.removeFromLeft (4);
    averageChoice.setBounds (row.removeFromLeft (108));
    row.removeFromLeft (4);
    outputChoice.setBounds (row.removeFromLeft (108));
    row.removeFromLeft (4);
    smoothingChoice.setBounds (row.removeFromLeft (104));
    row.removeFromLeft (8);

    return row;
}

void SweepPanel::layOutTabsAndStatus (juce::Rectangle<int>& area, juce::Rectangle<int> row, int W)
{
    // The view tabs and "초기화" keep their widths: where the row has no room
    // left for them they take a row of their own, right-aligned, below it,
    // and the status lines take that row's left part when it is wide enough.
    juce::Rectangle<int> statusBox;
    // The same test as tabsOwnRow in fitFor(), made on what the controls left over. The row is
    // then replaced by the right part of a new one, so the code below places the tabs in either
    // case.
    if (row.getWidth() < tabsWidth)
    {
        area.removeFromTop (4);
        auto tabsRow = area.removeFromTop (std::min (area.getHeight(), 40));
        row = tabsRow.removeFromRight (std::min (W, tabsWidth));
        if (tabsRow.getWidth() - 8 >= statusBesideTabsWidth)
            statusBox = tabsRow.withTrimmedRight (8);
    }

    // Taken from the right edge inwards, which is why the tabs appear in reverse order: reset ends
    // up outermost and the first tab leftmost.
    resetButton.setBounds (row.removeFromRight (76));
    row.removeFromRight (8);
    viewTabs[3].setBounds (row.removeFromRight (72));
    row.removeFromRight (2);
    viewTabs[2].setBounds (row.removeFromRight (104));
    row.removeFromRight (2);
    viewTabs[1].setBounds (row.removeFromRight (72));
    row.removeFromRight (2);
    viewTabs[0].setBounds (row.removeFromRight (72));

    // An empty box means there was no room beside the tabs, or the tabs did not need a row of
    // their own; the status lines then get a row across the page.
    if (! statusBox.isEmpty())
    {
        statusLabel.setBounds (statusBox.removeFromTop (20));
        loopbackLabel.setBounds (statusBox.removeFromLeft (statusBox.getWidth() * 2 / 3));
        progressLabel.setBounds (statusBox);
    }
    else
    {
        area.removeFromTop (4);
        auto status = area.removeFromTop (20);
        // Half the width goes to the status, two thirds of the rest to the loopback text and what
        // remains to the progress: at 700 these are 350, 233 and 117.
        statusLabel.setBounds (status.removeFromLeft (W / 2));
        loopbackLabel.setBounds (status.removeFromLeft (status.getWidth() * 2 / 3));
        progressLabel.setBounds (status);
    }
}

void SweepPanel::layOutCardsRow (juce::Rectangle<int>& area, int D, bool gaugesInBottomRow)
{
    auto bottom = area.removeFromBottom (std::min (area.getHeight(), cardsHeight));
    area.removeFromBottom (12);
    if (gaugesInBottomRow)
    {
        // Takes the width of the right column, so the gauges line up with the car plan above them.
        gaugeArea = bottom.removeFromRight (D);
        bottom.removeFromRight (std::min (12, bottom.getWidth()));
    }
    cardsViewport.setBounds (bottom);
    {
        const int vw = cardsViewport.getWidth();
        const int cw = channelCards->minimumWidth (vw);
        // When the cards are wider than the viewport a horizontal scroll bar appears; 8 pixels are
        // kept free for its 6, so a row 150 high leaves 142 for the cards.
        const int ch = cardsViewport.getHeight() - (cw > vw ? 8 : 0);
        channelCards->setSize (cw, std::max (0, ch));
    }
}

void SweepPanel::layOutPlanAndGauges (juce::Rectangle<int>& middle, int D, bool gaugesInBottomRow)
{
    const int d = middle.getHeight();
    auto column = middle.removeFromRight (D);
    if (! gaugesInBottomRow)
    {
        // In the other case gaugeArea already holds its place in the bottom row and the car plan
        // gets the whole column.
        gaugeArea = column.removeFromBottom (std::min (d, gaugesHeight));
        column.removeFromBottom (12);
    }
    planArea = column;
    carPlan->setBounds (planArea);

    {
        // Two gauges side by side, centred in the area: a column of 300 gives 138 each, one of 390
        // reaches the limit of 150. The 26 pixels above them hold the caption that paintCards()
        // draws.
        const int gw = std::min ((D - 24) / 2, 150);
        const int gh = std::max (0, gaugeArea.getHeight() - 34);
        const int x0 = gaugeArea.getCentreX() - gw;
        snrGauge.setBounds (x0, gaugeArea.getY() + 26, std::max (gw, 0), gh);
        sharpnessGauge.setBounds (x0 + gw, gaugeArea.getY() + 26, std::max (gw, 0), gh);
    }
}

void SweepPanel::layOutLanesAndDspCard (juce::Rectangle<int> inner, int d)
{
    // While the DSP values card is out it sits at the lower right, in a
    // column the lanes leave free, so it covers no trace, peak or value;
    // where that column would leave the lanes too narrow to read, it
    // sits under them.
    const bool shown = dspCard->isShown();
    if (dspCardBesideLanes (inner.getWidth()))
    {
        const int w = std::max (0, std::min (mainArea.getWidth() - 224, 300));
        const int h = std::max (0, std::min (d - 76, dspCard->preferredHeight()));
        // Raised by 26, the height of the lanes' time axis, so the card's lower edge stays above
        // the axis band. Its bounds are set even while it is hidden; only the lanes' bounds depend
        // on whether it is shown.
        dspCard->setBounds (inner.getRight() - w, inner.getBottom() - 26 - h, w, h);
        irLanes->setBounds (shown ? inner.withTrimmedRight (std::min (inner.getWidth(), w + 12)) : inner);
    }
    else
    {
        // Under the lanes, the card takes its height and a gap of 12 from them, the same sum that
        // fitFor() adds to the height needed.
        const int w = std::min (inner.getWidth(), 300);
        const int h = std::max (0, std::min (inner.getHeight(), dspCard->preferredHeight()));
        dspCard->setBounds (inner.getRight() - w, inner.getBottom() - h, w, h);
        irLanes->setBounds (shown ? inner.withTrimmedBottom (std::min (inner.getHeight(), h + 12)) : inner);
    }
}

void SweepPanel::layOutFrequencyView (juce::Rectangle<int> inner)
{
    auto r = inner;
    phaseModeChoice.setBounds (r.getRight() - std::min (r.getWidth(), 180), r.getY(),
                               std::min (r.getWidth(), 180), std::min (r.getHeight(), 30));
    r.removeFromTop (std::min (r.getHeight(), 30));
    r.removeFromTop (4);
    // The two charts share what is left below the phase choice: of 400 pixels, 198 go to each with
    // a gap of 4. The lower limit keeps a very short page from giving a negative height.
    magnitudeChart->setBounds (r.removeFromTop (std::max (0, (r.getHeight() - 4) / 2)));
    r.removeFromTop (4);
    phaseChart->setBounds (r);
}

void SweepPanel::layOutTableView (juce::Rectangle<int> inner)
{
    auto r = inner;
    auto controls = r.removeFromTop (std::min (r.getHeight(), 32));
    offsetLabel.setBounds (controls.removeFromLeft (96));
    offsetSlider.setBounds (controls.removeFromLeft (220));
    controls.removeFromLeft (2);
    offsetAutoButton.setBounds (controls.removeFromLeft (60));
    controls.removeFromLeft (4);
    offsetZeroButton.setBounds (controls.removeFromLeft (40));
    controls.removeFromLeft (14);
    referenceChoice.setBounds (controls.removeFromLeft (200));
    controls.removeFromLeft (14);
    showAllButton.setBounds (controls.removeFromLeft (76));
    controls.removeFromLeft (4);
    hideAllButton.setBounds (controls.removeFromLeft (76));

    r.removeFromTop (8);
    // The advice takes a third of the inner width, at most 320, and the table gets the rest: at
    // 900 the advice is 300 wide.
    adviceLabel.setBounds (r.removeFromRight (std::min (inner.getWidth() / 3, 320)));
    r.removeFromRight (8);
    resultsTable.setBounds (r);
}

void SweepPanel::paintCards (juce::Graphics& g)
{
    // The rectangles are those stored by the last layout; before the first one, or on a page with
    // no room, they are empty and no card is drawn.
    for (auto r : { mainArea, planArea, gaugeArea })
        if (r.getWidth() > 0 && r.getHeight() > 0)
            drawCardBackground (g, r.toFloat(), 16.0f);

    if (! gaugeArea.isEmpty())
    {
        juce::String caption = utf8 ("측정 품질");
        // The channel's name is added to the caption only if the selected id is in the catalogue
        // and its name is not empty; otherwise the plain caption stands.
        if (selectedChannelId.isNotEmpty())
            for (auto& c : channelList)
                if (c.id == selectedChannelId)
                {
                    if (c.name.isNotEmpty())
                        caption << " · " << c.name;
                    break;
                }
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.setFont (juce::Font (12.0f, juce::Font::bold));
        g.drawText (caption, juce::Rectangle<int> (gaugeArea.getX() + 16, gaugeArea.getY() + 8, gaugeArea.getWidth() - 32,
                                                   std::min (gaugeArea.getHeight() - 16, 16)),
                    juce::Justification::centredLeft, true);
    }
}
