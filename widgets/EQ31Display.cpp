/*
 * Draws one gain per frequency band as a curve with handles and lets the user change it by drag,
 * wheel, key or typed number. These edits end in setBandGain(), which rounds, limits, stores and
 * reports the value; setGains() and resetGains() change the stored gains without a report.
 * bandAtX(), bandCentreX() and gainToY() tie pixels to bands and gains, for input as well as
 * painting. The selected, edited and dragged bands are remembered between events, a negative index
 * meaning none.
 */
#include "widgets/EQ31Display.h"

#include "core/EngineFilters.h"
#include "core/Utf8.h"
#include "widgets/ChartPixel.h"
#include "widgets/NumberEntry.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int sideMargin = 52;
constexpr int topMargin = 12;

const char* const helpLine = "밴드 클릭 후 숫자 입력 · Enter 다음 밴드 · ↑↓ 0.5 dB (Shift 0.1) · Delete 0 dB";
} // namespace

// From 1000 to below 10000 one decimal is kept, elsewhere the fraction is cut off: 31.5 gives
// "31", 1600 gives "1.6k" and 12500 gives "12k".
juce::String EQ31Display::frequencyLabel (float f)
{
    if (f < 1000.0f)
        return juce::String ((int) f);
    if (f < 10000.0f)
        return juce::String (f / 1000.0f, 1) + "k";
    return juce::String ((int) (f / 1000.0f)) + "k";
}

// At least one band is kept, because paint() reads the first gain and the mappings divide by or
// limit to the count.
EQ31Display::EQ31Display (int numBands, float range)
    : bandCount (std::max (1, numBands)),
      rangeDb (range),
      freqs (eqBandFrequencies (bandCount)),
      gains ((size_t) bandCount, 0.0f)
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setWantsKeyboardFocus (true);

    // Only the length is limited, as in every number field: typed "1e5" is
    // refused on commit rather than filtered down to 15.
    editor.setInputRestrictions (6);
    editor.setJustification (juce::Justification::centred);
    editor.setFont (juce::Font (15.0f, juce::Font::bold));
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (VYRLookAndFeel::controlFace));
    editor.setColour (juce::TextEditor::textColourId, juce::Colour (VYRLookAndFeel::mainText));
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (VYRLookAndFeel::highlight));
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (VYRLookAndFeel::highlight));
    editor.onReturnKey = [this] { endEdit (1); };
    editor.onEscapeKey = [this]
    {
        // Reset before the field is hidden: if hiding it fires onFocusLost, endEdit() finds no
        // edit and the typed text is dropped.
        editingBand = -1;
        editor.setVisible (false);
        repaint();
        grabKeyboardFocus();
    };
    editor.onFocusLost = [this] { endEdit (0); };
    addChildComponent (editor);
}

EQ31Display::~EQ31Display()
{
    // Without its callbacks, an editor that loses the focus during destruction cannot call
    // endEdit() on this object.
    editor.onFocusLost = nullptr;
    editor.onReturnKey = nullptr;
    editor.onEscapeKey = nullptr;
}

//==============================================================================
void EQ31Display::setBandGain (int band, float dB)
{
    // NaN has to be refused here, since limiting would let it through.
    if (band < 0 || band >= bandCount || ! std::isfinite (dB))
        return;

    // Rounding to tenths keeps repeated 0.1 steps from gathering float error. With a range of 15,
    // 3.14 becomes 3.1 and 17.26 becomes 15.
    const float v = juce::jlimit (-rangeDb, rangeDb, (float) (std::round ((double) dB * 10.0) / 10.0));
    // Stored before the callback, so a listener that reads the gains back gets the new value.
    gains[(size_t) band] = v;

    if (onBandChanged)
        onBandChanged (band, v);

    repaint();
}

void EQ31Display::setGains (const std::vector<float>& newGains)
{
    // A list of another length is ignored as a whole, because the gains are indexed by band up to
    // bandCount.
    if ((int) newGains.size() != bandCount)
        return;

    gains = newGains;
    repaint();
}

void EQ31Display::resetGains()
{
    std::fill (gains.begin(), gains.end(), 0.0f);
    repaint();
}

juce::String EQ31Display::formattedGain (int band) const
{
    return juce::String (gains[(size_t) band], 1);
}

//==============================================================================
int EQ31Display::bandAtX (float x) const
{
    const float plotWidth = (float) (getWidth() - 2 * sideMargin);
    // With 31 bands and a width of 414 the plot is 310 wide, 10 per band: x = 75 gives 2.3, so
    // band 2. Positions in the side margins end up at the first or last band.
    const float t = (x - (float) sideMargin) / plotWidth * (float) bandCount;
    // Truncation toward zero; a plot without width maps everything to band 0.
    const int band = std::isfinite (t) ? (int) t : 0;
    return juce::jlimit (0, bandCount - 1, band);
}

float EQ31Display::bandCentreX (int band) const
{
    // The half puts the handle mid-column: in that same layout band 2 lies at 77.
    return (float) (getWidth() - 2 * sideMargin) * ((float) band + 0.5f) / (float) bandCount + (float) sideMargin;
}

float EQ31Display::gainToY (float g) const
{
    // For a range of 15 and a height of 324, +15 dB lies at 12, 0 dB at 162 and -15 dB at 312.
    return (rangeDb - g) / (2.0f * rangeDb) * (float) (getHeight() - 2 * topMargin) + (float) topMargin;
}

//==============================================================================
void EQ31Display::beginEdit (int band, const juce::String& text)
{
    band = juce::jlimit (0, bandCount - 1, band);
    selectedBand = band;
    editingBand = band;

    const int w = getWidth();
    const int h = getHeight();
    const int cx = ChartPixel::of (bandCentreX (band));
    const int cy = ChartPixel::of (gainToY (gains[(size_t) band]));
    // The field sits above the handle, held 2 pixels inside the edges. At a width of 414 and a
    // handle at 400 it starts at 348 and ends at 412. The inner maximum keeps it at 2 when the
    // display is smaller than the field.
    editor.setBounds (std::max (2, std::min (std::max (w - 66, 2), cx - 32)),
                      std::max (2, std::min (std::max (h - 34, 2), cy - 42)),
                      64, 32);

    editor.setText (text, false);
    editor.setVisible (true);
    editor.grabKeyboardFocus();
    editor.setCaretPosition (text.length());
    // The band's present gain is selected whole so that typing replaces it; text begun by a key
    // press stays unselected so that typing continues it.
    if (text == formattedGain (band))
        editor.selectAll();

    repaint();
}

// Commits the typed text, then moves on by `advance` bands; 0 only closes the field.
void EQ31Display::endEdit (int advance)
{
    if (editingBand < 0)
        return;

    const int band = editingBand;
    const auto text = editor.getText();
    // Marked as over before the commit and any change of focus, so that a nested call from
    // onFocusLost returns at once.
    editingBand = -1;

    // Text that is not one plain number ("-", "", ".", "1e3", "1.2.3")
    // leaves the gain as it was.
    if (auto gain = NumberEntry::parse (text, -rangeDb, rangeDb))
        setBandGain (band, (float) *gain);

    const int next = band + advance;
    if (advance != 0 && next >= 0 && next < bandCount)
    {
        beginEdit (next, formattedGain (next));
        return;
    }

    editor.setVisible (false);
    // After Return on the last band the display takes the focus, so its keys go on working. When
    // the focus was lost to something else it is not taken back.
    if (advance != 0)
        grabKeyboardFocus();
    repaint();
}

//==============================================================================
void EQ31Display::mouseDown (const juce::MouseEvent& e)
{
    // The open edit is committed first, so that the drag below starts from the gain just typed.
    if (editingBand >= 0)
        endEdit (0);

    grabKeyboardFocus();

    const int band = bandAtX (e.position.x);
    selectedBand = band;
    dragBand = band;
    repaint();
    dragStartY = e.position.y;
    dragStartGain = gains[(size_t) band];
}

void EQ31Display::mouseDrag (const juce::MouseEvent& e)
{
    if (dragBand < 0 || getHeight() <= 0)
        return;

    // Measured from the press rather than the last event, so rounding does not add up along the
    // drag. With a range of 15 and a height of 300, 30 pixels upwards add 3 dB.
    setBandGain (dragBand, dragStartGain + (dragStartY - e.position.y) / (float) getHeight() * 2.0f * rangeDb);
    repaint();
}

void EQ31Display::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int band = bandAtX (e.position.x);
    beginEdit (band, formattedGain (band));
}

void EQ31Display::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY == 0.0f)
        return;

    const int band = bandAtX (e.position.x);
    selectedBand = band;
    const float step = e.mods.isShiftDown() ? 0.1f : 0.5f;
    // Only the direction of the wheel counts, not how far it turned.
    setBandGain (band, gains[(size_t) band] + (wheel.deltaY > 0.0f ? step : -step));
}

bool EQ31Display::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        // With nothing selected, either arrow selects the first band.
        if (selectedBand < 0)
            selectedBand = 0;
        else
            selectedBand = juce::jlimit (0, bandCount - 1,
                                         selectedBand + (code == juce::KeyPress::rightKey ? 1 : -1));
        repaint();
        return true;
    }

    // The keys below act on the selected band; without one they are left unhandled.
    if (selectedBand < 0)
        return false;

    if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
    {
        setBandGain (selectedBand, 0.0f);
        return true;
    }

    if (code == juce::KeyPress::returnKey)
    {
        beginEdit (selectedBand, formattedGain (selectedBand));
        return true;
    }

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        const float step = key.getModifiers().isShiftDown() ? 0.1f : 0.5f;
        setBandGain (selectedBand, gains[(size_t) selectedBand] + (code == juce::KeyPress::upKey ? step : -step));
        return true;
    }

    const auto c = key.getTextCharacter();
    if (c != 0 && juce::String ("-+0123456789.").containsChar (c))
    {
        // The typed character becomes the field's first text, in place of the old gain.
        beginEdit (selectedBand, juce::String::charToString (c));
        return true;
    }

    return false;
}

void EQ31Display::resized()
{
    // Opening the edit again with its current text moves the field to the band's new position
    // without losing what was typed.
    if (editingBand >= 0)
        beginEdit (editingBand, editor.getText());
}

//==============================================================================
void EQ31Display::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    // Above 40 bands the handles shrink, every second frequency is labelled, and the gain labels
    // and help line are left out.
    const bool compact = bandCount > 40;
    const float zeroY = gainToY (0.0f);

    g.fillAll (juce::Colour (VYRLookAndFeel::plotBackground));

    g.setColour (juce::Colour (0x40ffffff));
    g.fillRect (0, ChartPixel::of (zeroY), w, 1);

    g.setFont (juce::Font (8.5f));
    for (float gridGain : { -rangeDb / 2.0f, -rangeDb, rangeDb / 2.0f, rangeDb })
    {
        const int y = ChartPixel::of (gainToY (gridGain));
        g.setColour (juce::Colour (0x18ffffff));
        g.fillRect (0, y, w, 1);
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.drawText (juce::String ((int) gridGain) + "dB", juce::Rectangle<int> (2, y - 8, 30, 16),
                    juce::Justification::centredLeft, true);
    }

    g.setColour (juce::Colour (0x0dffffff));
    for (int i = 0; i < bandCount; ++i)
        g.fillRect (ChartPixel::of (bandCentreX (i)), 0, 1, h);

    // The curve: cubic segments that leave and enter every handle level.
    juce::Path curve;
    curve.startNewSubPath (bandCentreX (0), gainToY (gains[0]));
    for (int i = 1; i < bandCount; ++i)
    {
        const float px = bandCentreX (i - 1), py = gainToY (gains[(size_t) i - 1]);
        const float x = bandCentreX (i), y = gainToY (gains[(size_t) i]);
        // Both control points share the middle x, one at each handle's height, so the curve cannot
        // overshoot the two gains between them.
        const float m = (px + x) / 2.0f;
        curve.cubicTo (m, py, m, y, x, y);
    }

    juce::Path area (curve);
    // Closed along the 0 dB line, so boosts are filled down to it and cuts up to it.
    area.lineTo (bandCentreX (bandCount - 1), zeroY);
    area.lineTo (bandCentreX (0), zeroY);
    area.closeSubPath();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x401592c8), 0.0f, 0.0f,
                                             juce::Colour (0x0d1592c8), 0.0f, (float) h, false));
    g.fillPath (area);
    g.setColour (juce::Colour (VYRLookAndFeel::accent));
    g.strokePath (curve, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const float r = compact ? 3.5f : 5.0f;
    const float columnWidth = (float) (w - 2 * sideMargin) / (float) bandCount;

    for (int i = 0; i < bandCount; ++i)
    {
        const float x = bandCentreX (i);
        const float gain = gains[(size_t) i];
        const float y = gainToY (gain);

        if (i == selectedBand)
        {
            g.setColour (juce::Colour (0x1a4fd1ff));
            g.fillRect (juce::Rectangle<float> (x - columnWidth / 2.0f, 0.0f, columnWidth, (float) h));
            g.setColour (juce::Colour (VYRLookAndFeel::highlight));
            g.drawEllipse (x - (r + 3.0f), y - (r + 3.0f), 2.0f * (r + 3.0f), 2.0f * (r + 3.0f), 1.5f);
        }

        g.setColour (juce::Colour (VYRLookAndFeel::accent));
        g.fillEllipse (x - r, y - r, 2.0f * r, 2.0f * r);
        g.setColour (juce::Colour (VYRLookAndFeel::plotBackground));
        // A smaller disc in the background colour turns the handle into a ring.
        g.fillEllipse (x - 0.6f * r, y - 0.6f * r, 1.2f * r, 1.2f * r);

        if (! compact || i % 2 == 0)
        {
            g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
            g.setFont (juce::Font (compact ? 9.0f : 10.5f));
            g.drawText (frequencyLabel (freqs[(size_t) i]), juce::Rectangle<int> (ChartPixel::of (x) - 18, h - 15, 36, 13),
                        juce::Justification::centred, true);
        }

        // Gains below 0.05 dB in size would read as zero, so they are labelled only on the
        // selected band. The edited band has the text field there instead.
        if (! compact && (std::abs (gain) >= 0.05f || i == selectedBand) && i != editingBand)
        {
            // The label goes above the handle, but below it near the top: with a range of 15, for
            // gains over 9 dB.
            const int labelY = gain > 0.6f * rangeDb ? ChartPixel::of (y) + 8 : ChartPixel::of (y) - 22;
            if (i == selectedBand)
            {
                g.setColour (juce::Colour (VYRLookAndFeel::mainText));
                g.setFont (juce::Font (13.0f, juce::Font::bold));
            }
            else
            {
                g.setColour (juce::Colour (gain > 0.0f ? VYRLookAndFeel::good : VYRLookAndFeel::alert));
                g.setFont (juce::Font (10.5f));
            }
            g.drawText (juce::String (gain, 1), juce::Rectangle<int> (ChartPixel::of (x) - 20, labelY, 40, 15),
                        juce::Justification::centred, true);
        }
    }

    if (! compact)
    {
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.setFont (juce::Font (11.0f));
        g.drawText (utf8 (helpLine), juce::Rectangle<int> (10, 4, std::max (w - 20, 0), std::min (std::max (h - 8, 0), 16)),
                    juce::Justification::topRight, true);
    }

    // Drawn last, so the grid, fill and selection do not cover the border.
    g.setColour (juce::Colour (VYRLookAndFeel::frame));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h), 1.0f);
}
