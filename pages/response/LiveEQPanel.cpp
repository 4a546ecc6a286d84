/*
 * Builds the page's controls, connects them to the handlers and sets their positions; it also
 * holds the handlers for the view options. Those handlers mostly store a choice in a member or in
 * the chart, and the 33 ms tick or the next paint picks it up from there. Selector ids start at 1
 * and index the two tables below with id - 1, so item order and table order must match. The
 * constructor creates the chart, gauge, strip and editor before it starts the timer, because
 * layout, painting and the tick use them without null checks. The layout depends on the chosen
 * source and on transferMode, so a change of either needs resized() again.
 */
#include "pages/response/LiveEQPanel.h"

#include "core/AudioEngine.h"
#include "core/LiveEqMath.h"
#include "core/ResponseLevels.h"
#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>

// Construction, the view options and the layout.

namespace
{
// Widths in octaves, in the item order of smoothingBox. The final 0 belongs to the item for the
// raw FFT.
constexpr float smoothingTable[] = { 1.0f / 3.0f, 1.0f / 6.0f, 1.0f / 12.0f, 1.0f / 24.0f, 0.0f };
// Milliseconds; entry i has item id i + 1, so id 4 means 60 ms. The largest entry must stay below
// the 400 ms of history the tick keeps in delayQueue, and the clamp in displayDelayChanged() must
// match the number of entries.
constexpr int delayTable[] = { 0, 20, 40, 60, 80, 100, 150, 200, 300 };

// A slot of nominal width taken from what is left of a row: the control sits
// 8 px into the slot with a 4 px gap at its end.
struct RowCursor
{
    // x is where the next slot starts and left is the width still free. Taking from left alone
    // reserves space at the right end, as resized() does for the delay selector.
    int x = 0, left = 0;

    // With 50 px left, a nominal 90 gives a 46 px control and leaves 0. Later slots then get zero
    // width, so controls in a narrow window disappear instead of overlapping.
    juce::Rectangle<int> take (int nominal, int y, int h)
    {
        const int w = std::max (0, std::min (nominal, left));
        auto r = juce::Rectangle<int> (x + 8, y, std::max (0, w - 4), h);
        x += w;
        left -= w;
        return r;
    }
};
} // namespace

LiveEQPanel::LiveEQPanel (AudioEngine& e)
    : engine (e)
{
    chart = std::make_unique<SpectrumDisplay>();
    chart->sampleRate = 48000.0;
    chart->setFftSize (16384);
    chart->setDbRange (-90.0f, 15.0f);
    addAndMakeVisible (*chart);

    gauge = std::make_unique<HarmanGaugeComponent>();
    addAndMakeVisible (*gauge);

    strip = std::make_unique<PhaseCoherenceStrip>();
    // Added hidden, because transferMode starts false; toggleTransferMode() shows it.
    addChildComponent (*strip);

    transferButton.setButtonText (utf8 ("전달함수"));
    transferButton.setClickingTogglesState (false);
    transferButton.onClick = [this] { toggleTransferMode(); };
    addAndMakeVisible (transferButton);

    sourceBox.addItem (utf8 ("핑크노이즈"), 1);
    sourceBox.addItem (utf8 ("음원 파일"), 2);
    sourceBox.setSelectedId (1, juce::dontSendNotification);
    sourceBox.onChange = [this] { sourceChanged(); };
    addAndMakeVisible (sourceBox);

    browseButton.onClick = [this] { browseForFile(); };
    addAndMakeVisible (browseButton);

    fileLabel.setText (utf8 ("불러온 파일 없음"), juce::dontSendNotification);
    fileLabel.setFont (juce::Font (10.5f));
    fileLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    addAndMakeVisible (fileLabel);

    volumeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    volumeSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    volumeSlider.setRange (0.0, 100.0, 1.0);
    volumeSlider.onValueChange = [this]
    {
        applyVolume();
        volumeText.setText (volumeLabel (volumeSlider.getValue()), juce::dontSendNotification);
    };
    addAndMakeVisible (volumeSlider);

    volumeText.setFont (juce::Font (10.5f));
    volumeText.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    addAndMakeVisible (volumeText);

    positionSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    positionSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The slider holds a fraction of the file, not seconds, so its range need not change with the
    // file. A step of 0.0001 is 0.03 s in a file of 300 s.
    positionSlider.setRange (0.0, 1.0, 0.0001);
    positionSlider.setValue (0.0, juce::dontSendNotification);
    positionSlider.setColour (juce::Slider::trackColourId, juce::Colour (VYRLookAndFeel::accent));
    positionSlider.onDragStart = [this] { draggingPosition = true; };
    // Reacts only during a drag, so a position set by code does not rewrite the time here.
    // Dragging only previews the time: 0.25 of a 240 s file shows 60 s, and playback stays where
    // it is until the drag ends.
    positionSlider.onValueChange = [this]
    {
        if (! draggingPosition)
            return;
        const double length = engine.fileLengthSec.load();
        timeLabel.setText (formatMinutesSeconds (positionSlider.getValue() * length) + " / " + formatMinutesSeconds (length),
                           juce::dontSendNotification);
    };
    positionSlider.onDragEnd = [this]
    {
        draggingPosition = false;
        const double length = engine.fileLengthSec.load();
        // The seek is posted once, on release. A length of 0 means there is nothing to seek in, so
        // no request is stored.
        if (length > 0.0)
            engine.seekSec.store (std::max (0.0, positionSlider.getValue() * length));
    };
    addChildComponent (positionSlider);

    positionLabel.setText (utf8 ("재생 위치"), juce::dontSendNotification);
    positionLabel.setFont (juce::Font (13.0f, juce::Font::plain));
    positionLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    addChildComponent (positionLabel);

    timeLabel.setText ("0:00 / 0:00", juce::dontSendNotification);
    timeLabel.setFont (juce::Font (12.5f));
    timeLabel.setJustificationType (juce::Justification::centredRight);
    timeLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    addChildComponent (timeLabel);

    delayLabel.setText (utf8 ("그래프 지연"), juce::dontSendNotification);
    delayLabel.setFont (juce::Font (13.0f, juce::Font::plain));
    delayLabel.setJustificationType (juce::Justification::centredRight);
    delayLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    addAndMakeVisible (delayLabel);

    delayBox.addItem (utf8 ("지연 없음"), 1);
    // Starts at 1 because the entry for 0 ms has its own wording and was added above as id 1.
    for (int i = 1; i < (int) std::size (delayTable); ++i)
        delayBox.addItem (juce::String (delayTable[i]) + " ms", i + 1);
    delayBox.setSelectedId (1, juce::dontSendNotification);
    delayBox.setTooltip (utf8 ("마이크 신호는 변환 지연과 소리가 날아오는 시간 때문에 원본보다 늦게 도착합니다.\n"
                               "그만큼 Origin 그래프를 늦춰 그리면 두 곡선이 같은 순간을 가리킵니다.\n"
                               "소리와 측정값은 그대로이고 화면 표시만 늦춰집니다."));
    delayBox.onChange = [this] { displayDelayChanged(); };
    addAndMakeVisible (delayBox);

    const char* smoothingNames[] = { "1/3 Oct", "1/6 Oct", "1/12 Oct", "1/24 Oct", "FFT 원본" };
    for (int i = 0; i < 5; ++i)
        smoothingBox.addItem (utf8 (smoothingNames[i]), i + 1);
    // Id 2 is 1/6 octave, the initial value of smoothingOctaves, so the box and the state agree
    // without a notification. The delay selector does the same with id 1 and 0 ms.
    smoothingBox.setSelectedId (2, juce::dontSendNotification);
    smoothingBox.onChange = [this] { smoothingChanged(); };
    addAndMakeVisible (smoothingBox);

    barsButton.setButtonText (utf8 ("막대"));
    barsButton.onClick = [this] { toggleBars(); };
    addAndMakeVisible (barsButton);

    crossoverButton.setButtonText (utf8 ("크로스오버"));
    crossoverButton.onClick = [this] { toggleCrossover(); };
    addAndMakeVisible (crossoverButton);

    channelBox.onChange = [this] { channelSelected(); };
    addAndMakeVisible (channelBox);
    refreshChannels();

    playButton.setButtonText (utf8 ("재생"));
    styleRunToggle (playButton);
    playButton.setClickingTogglesState (false);
    playButton.onClick = [this] { playClicked(); };
    addAndMakeVisible (playButton);

    // The same 31 bands and 12 dB limit that the stored gains are held to.
    editor = std::make_unique<EQ31Display> (31, 12.0f);
    editor->onBandChanged = [this] (int band, float gainDb) { bandEdited (band, gainDb); };
    addAndMakeVisible (*editor);

    // The caption matches the initial eqOn of false. After a click, showEqState() is what carries
    // the flipped flag onwards.
    eqButton.setButtonText (utf8 ("EQ: 끔"));
    eqButton.onClick = [this]
    {
        eqOn = ! eqOn;
        showEqState();
    };
    addAndMakeVisible (eqButton);

    autoButton.setButtonText (utf8 ("자동 EQ"));
    autoButton.onClick = [this] { toggleAutoEq(); };
    addAndMakeVisible (autoButton);

    resetButton.setButtonText (utf8 ("초기화"));
    resetButton.onClick = [this] { resetGains(); };
    addAndMakeVisible (resetButton);

    // The asynchronous notification lets applyVolume() run from the message loop after
    // construction. The text is set directly below so that it is right before that callback
    // arrives.
    volumeSlider.setValue (gainToVolumePercent (0.064), juce::sendNotificationAsync);
    volumeText.setText (volumeLabel (volumeSlider.getValue()), juce::dontSendNotification);

    // Started last, as a tick dereferences the chart, gauge and strip.
    startTimer (33);
}

LiveEQPanel::~LiveEQPanel()
{
    // Ends the ticks while the members still exist; the Timer base is destroyed only after them.
    stopTimer();
}

//==============================================================================
// View options

void LiveEQPanel::toggleTransferMode()
{
    transferMode = ! transferMode;
    transferButton.setToggleState (transferMode, juce::dontSendNotification);
    strip->setVisible (transferMode);
    // While the page's own playback runs, the claim follows the view at once. Without playback,
    // switching the view on claims nothing here.
    if (engine.outputEnabled.load() && playing)
    {
        if (transferMode)
            claimTransferFunction();
        else
            releaseTransferFunction();
    }
    else if (! transferMode)
    {
        // Also reached when no claim may be held, so releaseTransferFunction() has to tolerate a
        // call without one.
        releaseTransferFunction();
    }
    // The strip takes its height from the chart's block, so both need new bounds.
    resized();
}

void LiveEQPanel::toggleCrossover()
{
    showCrossover = ! showCrossover;
    crossoverButton.setToggleState (showCrossover, juce::dontSendNotification);
    // With no curve stored, the button still lights up and trace 2 stays clear;
    // setCrossoverCurve() draws the curve as soon as one arrives.
    if (showCrossover && ! crossoverFreqs.empty())
        showCrossoverTrace();
    else
        chart->clearTrace (2);
}

void LiveEQPanel::toggleBars()
{
    // The chart holds the only copy of this flag. Writing the field does not redraw anything,
    // hence the explicit repaint.
    chart->barMode = ! chart->barMode;
    chart->repaint();
    barsButton.setToggleState (chart->barMode, juce::dontSendNotification);
}

void LiveEQPanel::smoothingChanged()
{
    // getSelectedId() returns 0 when nothing is selected, which would index the table at -1; the
    // clamp turns that into the first entry.
    const int id = std::clamp (smoothingBox.getSelectedId(), 1, 5);
    smoothingOctaves = smoothingTable[id - 1];
}

void LiveEQPanel::displayDelayChanged()
{
    const int id = std::clamp (delayBox.getSelectedId(), 1, 9);
    displayDelayMs = delayTable[id - 1];
    // The new delay starts with an empty history. Until an entry is old enough, about 300 ms for
    // the longest setting, the tick finds none and draws the current spectrum.
    delayQueue.clear();
}

//==============================================================================
// Layout

void LiveEQPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));
    // Painted beneath the children, so the panel shows as a 6 px border around the editor. The
    // outline is inset by half its 1 px width to stay within the filled area.
    const auto panel = editor->getBounds().toFloat().expanded (6.0f);
    g.setColour (juce::Colour (VYRLookAndFeel::popupBackground));
    g.fillRoundedRectangle (panel, 16.0f);
    g.setColour (juce::Colour (VYRLookAndFeel::outline).withAlpha ((juce::uint8) 0x99));
    g.drawRoundedRectangle (panel.reduced (0.5f), 16.0f, 1.0f);
}

void LiveEQPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    // A 6 px margin on each side: 1000 x 700 gives 988 x 688. Below 13 px in either direction both
    // sizes become 0, so nothing further down works with a negative size.
    const int cw = (W < 13 || H < 13) ? 0 : W - 12;
    const int ch = (W < 13 || H < 13) ? 0 : H - 12;

    // Top row: the play button keeps the right 112 px.
    const int rowH = std::max (0, std::min (ch, 40) - 4);
    playButton.setBounds (W - 106, 2, 100, 36);
    RowCursor row { 0, std::max (0, cw - 112) };
    sourceBox.setBounds (row.take (130, 8, rowH));
    browseButton.setBounds (row.take (28, 8, rowH));
    volumeSlider.setBounds (row.take (120, 8, rowH));
    volumeText.setBounds (row.take (88, 8, rowH));
    {
        // Right-aligned against the play button's space, the selector rightmost.
        const int right = std::max (0, cw - 112);
        // Both widths come off row.left without moving row.x, so the slots taken afterwards fill
        // the gap up to the label. With cw = 988, right is 876, the selector starts at 772 and the
        // label at 684.
        const int selectorW = std::max (0, std::min (112, row.left));
        row.left -= selectorW;
        const int labelW = std::max (0, std::min (88, row.left));
        row.left -= labelW;
        delayBox.setBounds (right - selectorW + 8, 8, std::max (0, selectorW - 4), rowH);
        delayLabel.setBounds (right - selectorW - labelW + 8, 8, std::max (0, labelW - 4), rowH);
    }
    smoothingBox.setBounds (row.take (90, 8, rowH));
    barsButton.setBounds (row.take (60, 8, rowH));
    crossoverButton.setBounds (row.take (60, 8, rowH));
    transferButton.setBounds (row.take (90, 8, rowH));
    fileLabel.setBounds (row.x + 8, 8, std::max (0, row.left - 4), rowH);
    // The file label gets what the fixed slots leave over, which is cw - 978 in a wide window. It
    // therefore appears only from a page width of 1100 px.
    fileLabel.setVisible (row.left >= 110);

    // Below the top row.
    int left = ch;
    // From here y and left move together, and a block takes at most what is left, so heights reach
    // 0 in a low window but never go negative. With ch = 688 the top row and gap lead to y = 50
    // and left = 644.
    int y = 6;
    const int top = std::min (left, 40);
    y += top;
    left -= top;
    const int gap = std::min (left, 4);
    y += gap;
    left -= gap;

    // Id 2 is the music file, which needs a transport row of 26 px in a 32 px slot. Only bounds
    // are set here, not visibility.
    if (sourceBox.getSelectedId() == 2)
    {
        const int h = std::min (left, 26);
        positionLabel.setBounds (8, y, 68, h);
        timeLabel.setBounds (cw + 8 - 110, y, 106, h);
        positionSlider.setBounds (80, y, std::max (0, cw - 186), h);
        const int used = std::min (left, 32);
        y += used;
        left -= used;
    }

    // The chart block gets 45 % of the remaining height: 289 of 644 px.
    const int block = (int) (0.45 * left);
    int chartH = block;
    if (transferMode)
    {
        // The strip sits at the foot of the block with 4 px above it, so 289 px split into a chart
        // of 195 and a strip of 90. In a block of 90 px or less the strip takes everything and the
        // chart gets 0.
        const int s = std::min (block, 90);
        strip->setBounds (6, y + block - s, cw, s);
        chartH = std::max (0, block - s - std::min (4, block - s));
    }
    chart->setBounds (6, y, cw, chartH);

    // On a low chart the gauge shrinks so that it stays clear of the chart's
    // zoom buttons at the foot of the plot.
    const int side = std::min (std::clamp ((2 * std::min (chartH, cw)) / 5, 110, 190), std::max (0, chartH - 70));
    // The side is two fifths of the smaller chart dimension, held to 110 to 190 px and then cut to
    // chartH - 70. A chart height of 289 gives 115, 195 gives 110 and 150 gives only 80.
    gauge->setBounds (W - 6 - side - 10, y + 10, side, side);

    y += block;
    left -= block;
    const int above = std::min (left, 6);
    const int buttonY = y + above + 2;
    const int buttonH = std::max (0, std::min (left - 6, 34) - 4);
    RowCursor buttons { 0, cw };
    eqButton.setBounds (buttons.take (88, buttonY, buttonH));
    autoButton.setBounds (buttons.take (96, buttonY, buttonH));
    resetButton.setBounds (buttons.take (76, buttonY, buttonH));
    // The selector stays at 136 px once 140 px are free, and otherwise shrinks with the row.
    channelBox.setBounds (buttons.x + 8, buttonY, buttons.left >= 140 ? 136 : std::max (0, buttons.left - 4), buttonH);

    // Uses the full 42 px of the button row even where the buttons were squeezed. The height runs
    // to the bottom margin: with y = 339 and ch = 688 the editor starts at 381 and is 313 px high.
    const int editorY = y + 6 + 34 + 2;
    editor->setBounds (6, editorY, cw, std::max (0, 6 + ch - editorY));
}
