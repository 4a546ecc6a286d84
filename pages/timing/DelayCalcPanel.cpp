/*
 * Turns each channel's distance and the cabin temperature into the delay that lines it up with a
 * chosen reference channel. refreshChannels builds one row per catalogue channel; a slider writes
 * its distance into the row, and compute then derives all delays and rewrites the labels. The CSV
 * text is made from the stored results, not from the labels. Item ids in the reference box are row
 * index plus one, which refreshChannels and compute both rely on, so the box and the rows must be
 * rebuilt together.
 */
#include "pages/timing/DelayCalcPanel.h"

#include "core/ChannelCatalogue.h"
#include "core/Utf8.h"
#include "widgets/NumberEntry.h"
#include "widgets/NumberText.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>
#include <map>

DelayCalcPanel::DelayCalcPanel (AudioEngine& e)
    : engine (e)
{
    temperatureSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    temperatureSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    temperatureSlider.setRange (-20.0, 60.0, 0.5);
    temperatureSlider.setValue (20.0, juce::dontSendNotification);
    temperatureSlider.onValueChange = [this] { temperatureChanged(); };

    temperatureLabel.setText (utf8 ("온도: 20.0 C"), juce::dontSendNotification);
    temperatureLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    NumberEntry::attach (temperatureLabel, temperatureSlider, 1, nullptr);

    speedLabel.setText (utf8 ("음속: 343 m/s"), juce::dontSendNotification);
    speedLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::accent));
    speedLabel.setMinimumHorizontalScale (1.0f);   // wrapped, never squeezed

    referenceBox.onChange = [this] { compute(); };

    computeButton.setButtonText (utf8 ("계산"));
    computeButton.onClick = [this] { compute(); };
    copyButton.setButtonText (utf8 ("복사"));
    copyButton.onClick = [this] { copyToClipboard(); };

    for (auto* c : std::initializer_list<juce::Component*> { &temperatureSlider, &temperatureLabel, &speedLabel,
                                                             &referenceBox, &computeButton, &copyButton })
        addAndMakeVisible (c);

    // The false leaves ownership with this panel: rowList is a member and must not be deleted by
    // the viewport.
    rowsViewport.setViewedComponent (&rowList, false);
    rowsViewport.setScrollBarsShown (true, false);
    rowsViewport.setScrollBarThickness (8);
    addAndMakeVisible (rowsViewport);

    // Comes last because it lays out and computes, which needs the slider range and the viewport
    // set up above.
    refreshChannels();
}

DelayCalcPanel::~DelayCalcPanel()
{
    rowsViewport.setViewedComponent (nullptr, false);
}

// Linear approximation, divided by 1000 for metres per millisecond: 20 degrees give 343.42 m/s, so
// 0.34342. At the slider's lower end of -20 it is still 0.31918, so compute never divides by zero.
float DelayCalcPanel::speedOfSound (float celsius)
{
    return (0.606f * celsius + 331.3f) / 1000.0f;
}

// A field a"b becomes "a""b", so a channel name cannot break the columns or rows of the table.
juce::String DelayCalcPanel::csvField (const juce::String& field)
{
    if (! field.containsAnyOf (",\"\r\n"))
        return field;
    return "\"" + field.replace ("\"", "\"\"") + "\"";
}

juce::StringArray DelayCalcPanel::getRowIds() const
{
    juce::StringArray ids;
    for (auto& r : rows)
        ids.add (r.id);
    return ids;
}

// Distances and the reference are saved by channel id before the old rows go, because a channel's
// index may differ in the new catalogue. Channels that are gone lose their distance. All changes
// to the box and the sliders are made without notification, so that compute runs once at the end,
// on complete rows.
void DelayCalcPanel::refreshChannels()
{
    std::map<juce::String, float> remembered;
    for (auto& r : rows)
        remembered[r.id] = r.distanceCm;

    juce::String referenceId;
    // Must be read while the old rows still exist, since the selected id is an index into them
    // plus one. Id 0 means that nothing is selected.
    const int selected = referenceBox.getSelectedId();
    if (selected >= 1 && selected <= (int) rows.size())
        referenceId = rows[(size_t) (selected - 1)].id;

    // The rows own these components; they leave rowList before clear() deletes them.
    for (auto& r : rows)
    {
        rowList.removeChildComponent (r.slider.get());
        rowList.removeChildComponent (r.nameLabel.get());
        rowList.removeChildComponent (r.valueLabel.get());
    }
    rows.clear();
    referenceBox.clear (juce::dontSendNotification);

    // Without a reference to keep, the farthest channel is the reference, so
    // that no delay to add comes out negative.
    int selection = 0;
    float farthest = 0.0f;
    const auto& channels = ChannelCatalogue::instance().channels;
    rows.reserve (channels.size());

    for (size_t i = 0; i < channels.size(); ++i)
    {
        const auto& c = channels[i];
        const int itemId = (int) i + 1;
        referenceBox.addItem (c.name, itemId);
        if (referenceId.isNotEmpty() && c.id == referenceId)
            selection = itemId;

        Row row;
        row.id = c.id;
        row.name = c.name;
        auto found = remembered.find (c.id);
        // New channels start 5 cm apart in catalogue order: the first at 100 cm, the fourth at 115
        // cm.
        row.distanceCm = found != remembered.end() ? found->second : 100.0f + 5.0f * (float) i;
        if (i == 0 || row.distanceCm > farthest)
            farthest = row.distanceCm;

        row.slider = std::make_unique<juce::Slider>();
        row.slider->setSliderStyle (juce::Slider::LinearHorizontal);
        row.slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        row.slider->setRange (0.0, 500.0, 1.0);
        row.slider->setValue (row.distanceCm, juce::dontSendNotification);

        row.nameLabel = std::make_unique<juce::Label>();
        row.nameLabel->setText (c.name, juce::dontSendNotification);
        row.nameLabel->setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));

        row.valueLabel = std::make_unique<juce::Label>();
        row.valueLabel->setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 10.5f, juce::Font::plain)
                                     .withTypefaceStyle ("Regular"));
        row.valueLabel->setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::accent));

        const juce::String id = c.id;
        auto* slider = row.slider.get();
        // The callback finds its row by id instead of keeping a reference, because row is a local
        // that is moved into the vector below. The slider pointer stays valid after the move, as
        // the slider itself lives on the heap.
        slider->onValueChange = [this, id, slider]
        {
            for (auto& r : rows)
                if (r.id == id)
                    r.distanceCm = (float) slider->getValue();
            compute();
        };

        rowList.addAndMakeVisible (row.slider.get());
        rowList.addAndMakeVisible (row.nameLabel.get());
        rowList.addAndMakeVisible (row.valueLabel.get());
        rows.push_back (std::move (row));
    }

    // Reached when no reference was chosen before or its channel is gone. Among equal distances
    // the first row wins: 100, 120, 120 selects item 2. With no channels the selection stays 0.
    if (selection == 0)
        for (size_t i = 0; i < rows.size() && selection == 0; ++i)
            if (rows[i].distanceCm >= farthest)
                selection = (int) i + 1;
    referenceBox.setSelectedId (selection, juce::dontSendNotification);

    // A second pass, because each call takes the label of the following row, which exists only
    // once all rows are built. The last row passes nullptr.
    for (size_t i = 0; i < rows.size(); ++i)
        NumberEntry::attach (*rows[i].valueLabel, *rows[i].slider, 0,
                             i + 1 < rows.size() ? rows[i + 1].valueLabel.get() : nullptr);

    // The new row components have no bounds yet, and the panel's own size has not changed, so the
    // layout is run by hand.
    resized();
    compute();
}

juce::String DelayCalcPanel::speedText (float v) const
{
    return utf8 ("음속: ") + NumberText::general (v * 1000.0f) + " m/s";
}

// A nearer speaker must wait for the sound of the reference, so its delay is the difference in
// distance divided by the speed of sound. With the reference at 150 cm, a row at 100 cm and 20
// degrees, 0.5 m / 0.34342 gives +1.46 ms. Does nothing without rows.
void DelayCalcPanel::compute()
{
    if (rows.empty())
        return;

    const float v = speedOfSound ((float) temperatureSlider.getValue());

    const int selected = referenceBox.getSelectedId();
    // Falls back to the first row when the box has no valid selection.
    const auto& reference = (selected >= 1 && selected <= (int) rows.size()) ? rows[(size_t) (selected - 1)] : rows.front();
    const float dRef = reference.distanceCm;

    float farthest = rows.front().distanceCm;
    for (auto& r : rows)
        farthest = std::max (farthest, r.distanceCm);
    // Any row farther away than the reference gets a negative delay, which triggers the warning
    // below. The 0.01 cm margin ignores rounding differences.
    const bool accepted = farthest <= dRef + 0.01f;

    for (auto& r : rows)
    {
        r.delayMs = (dRef - r.distanceCm) / 100.0f / v;
        const float magnitude = std::abs (r.delayMs);
        // Only the plus sign is added by hand; a negative number brings its own minus.
        r.valueLabel->setText (NumberText::general (r.distanceCm) + utf8 (" cm  |  추가 ") + (r.delayMs >= 0.0f ? "+" : "")
                                   + juce::String (r.delayMs, 2) + " ms",
                               juce::dontSendNotification);
        // The colour follows the size of the delay, not its sign: below 0.5 ms good, below 3 ms
        // caution, from there on alert. The +1.46 ms above shows as caution.
        r.valueLabel->setColour (juce::Label::textColourId,
                                 juce::Colour (magnitude < 0.5f ? VYRLookAndFeel::good : magnitude < 3.0f ? VYRLookAndFeel::caution : VYRLookAndFeel::alert));
    }

    // The warning shares the label with the speed. The delays stay visible, negative ones
    // included.
    auto speed = speedText (v);
    if (! accepted)
        speed << utf8 ("   (가장 먼 채널을 기준으로 고르세요 -- 음수 지연은 넣을 수 없습니다)");
    speedLabel.setText (speed, juce::dontSendNotification);
    repaint();
}

void DelayCalcPanel::temperatureChanged()
{
    const float t = (float) temperatureSlider.getValue();
    temperatureLabel.setText (utf8 ("온도: ") + juce::String (t, 1) + " C", juce::dontSendNotification);
    // compute writes this label again, with the warning if needed, but returns early without rows;
    // setting it here keeps the speed current in that case too.
    speedLabel.setText (speedText (speedOfSound (t)), juce::dontSendNotification);
    compute();
}

// Uses the delays of the last compute, with three decimals where the labels show two. Only the
// name is quoted when needed, as it is the only free text.
juce::String DelayCalcPanel::csvText() const
{
    juce::String csv ("Channel,Distance(cm),DelayToAdd(ms)\n");
    for (auto& r : rows)
        csv << csvField (r.name) << "," << NumberText::general (r.distanceCm) << "," << juce::String (r.delayMs, 3) << "\n";
    return csv;
}

void DelayCalcPanel::copyToClipboard()
{
    juce::SystemClipboard::copyTextToClipboard (csvText());
}

void DelayCalcPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));
    g.setColour (juce::Colour (VYRLookAndFeel::cardBackground));
    g.fillRoundedRectangle (juce::Rectangle<float> (4.0f, 4.0f, (float) getWidth() - 8.0f, (float) getHeight() - 8.0f), 16.0f);
}

// The controls in the top row have fixed widths, 532 px together, and the speed label takes the
// rest. Also called by refreshChannels to place newly built rows.
void DelayCalcPanel::resized()
{
    auto area = getLocalBounds().reduced (8);
    auto top = area.removeFromTop (36);
    computeButton.setBounds (top.removeFromLeft (90).reduced (2));
    copyButton.setBounds (top.removeFromLeft (72).reduced (2));
    temperatureSlider.setBounds (top.removeFromLeft (120).reduced (2));
    temperatureLabel.setBounds (top.removeFromLeft (100).reduced (2));
    referenceBox.setBounds (top.removeFromLeft (150).reduced (2));
    // The speed and, after it, the warning to take the farthest channel as
    // reference: the rest of the row, on up to two lines.
    speedLabel.setBounds (top.reduced (2));

    area.removeFromTop (4);
    rowsViewport.setBounds (area);
    // Also guards the division by the number of rows below.
    if (rows.empty())
        return;

    // The rows share the height, at least 22 px each; when that is more than
    // the page has, they scroll.
    const int n = (int) rows.size();
    // At 300 px, 10 rows get 30 px each and fit. 20 rows would get 15, so they take 22 px and
    // scroll over 440 px.
    const int rowHeight = std::max (22, area.getHeight() / n);
    const bool scrolls = rowHeight * n > area.getHeight();
    // Room for the scroll bar, 8 px plus a 4 px gap, is taken off only when the rows scroll, so
    // that it does not cover the value labels.
    rowList.setSize (std::max (0, area.getWidth() - (scrolls ? rowsViewport.getScrollBarThickness() + 4 : 0)),
                     rowHeight * n);
    auto list = rowList.getLocalBounds();
    for (auto& r : rows)
    {
        auto line = list.removeFromTop (rowHeight);
        r.nameLabel->setBounds (line.removeFromLeft (130).reduced (1));
        r.slider->setBounds (line.removeFromLeft (180).reduced (1));
        r.valueLabel->setBounds (line.reduced (1));
    }
}
