/*
 * Lays out, draws and hit-tests the strip of tabs, buttons and status chips. layoutItems is the
 * common source: paint, itemAt and layoutChips each call it again instead of keeping rectangles,
 * so what is drawn and what reacts to the mouse come from the same width, location and badge.
 * Clicks go out through the callbacks and change nothing here; a tab becomes selected when
 * setLocation is called. An item's position in the list is its identity for hovering, so paint and
 * itemAt depend on the same item order.
 */
#include "shell/TopBar.h"

#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

namespace
{
    juce::Font plain (float h) { return juce::Font (h, juce::Font::plain); }
    juce::Font bold (float h)  { return juce::Font (h, juce::Font::bold); }

    // A 1 px stroke is centred on its path, so moving the path in by half a pixel puts the line on
    // whole pixels inside the rectangle.
    juce::Rectangle<float> outlineOf (juce::Rectangle<float> r)
    {
        return { r.getX() + 0.5f, r.getY() + 0.5f,
                 juce::jmax (0.0f, r.getWidth() - 1.0f), juce::jmax (0.0f, r.getHeight() - 1.0f) };
    }

    // Stage −1, the state before the first setLocation, fails here, so such a bar has no items and
    // draws nothing.
    bool validStage (int stage)
    {
        return stage >= 0 && stage < (int) stageTable().size();
    }
}

// Both the button's width and its drawn text come from this string, so a changed label resizes the
// button.
const char* TopBar::assistantLabel()
{
    return "✦ 튜닝 어시스턴트";
}

TopBar::TopBar() = default;

void TopBar::setLocation (PageLocation location)
{
    stage = location.stage;
    group = location.group;
    page = location.page;
    repaint();
}

// A badge appearing or vanishing also moves the limit of the tab row, because layoutItems reserves
// room for one more chip.
void TopBar::setModeBadge (const juce::String& text)
{
    if (text == modeBadge)
        return;

    modeBadge = text;
    repaint();
}

// The name is kept even when calibrated is false, but the chip shows it only when calibrated is
// true.
void TopBar::setMicCalibration (bool calibrated, const juce::String& name)
{
    if (calibrated == micCalibrated && name == micName)
        return;

    micCalibrated = calibrated;
    micName = name;
    repaint();
}

// Works from its arguments and the stage table alone. Text widths are measured first, then a fit
// is chosen, then the rectangles are placed. Each reserved chip costs 46 px: with two, the row
// must end 102 px before the assistant button, 92 for the dots and their gaps and 10 for the
// distance to the tabs.
std::vector<TopBar::Item> TopBar::layoutItems (int W, PageLocation loc, int reservedChips)
{
    std::vector<Item> items;

    // A stage outside the table (a page the table does not hold) shows nothing.
    if (! validStage (loc.stage))
        return items;

    const auto& st = stageTable()[(size_t) loc.stage];

    if (st.groups.empty())
        return items;

    // A group of −1 becomes the first and one past the end becomes the last, so the index below is
    // valid; the empty list was turned away above.
    const int g = juce::jlimit (0, (int) st.groups.size() - 1, juce::jmax (loc.group, 0));
    const auto& grp = st.groups[(size_t) g];
    // A group with a single page gets no page tabs, since there is nothing to choose.
    const bool pageRow = grp.pages.size() > 1;

    const int a = (int) bold (15.0f).getStringWidthFloat (utf8 (assistantLabel())) + 40;
    // Both buttons are placed from the right edge: help ends 24 px before it, and the assistant
    // ends 12 px before help.
    const juce::Rectangle<int> help { W - 64, 20, 40, 40 }, assistant { (W - 76) - a, 20, a, 40 };

    // The tab row must end 10 px before the chips, which need at least their
    // dots (chipDotWidth each, 10 px apart) left of the assistant button.
    const float limit = (float) assistant.getX() - 10.0f - (float) reservedChips * (chipDotWidth + 10.0f);

    // Measured once at full size, because rowEnd runs several times over the same texts. pageText
    // stays empty without a page row.
    std::vector<float> groupText, pageText;
    for (auto& gr : st.groups)
        groupText.push_back (plain (15.0f).getStringWidthFloat (utf8 (gr.title)));
    if (pageRow)
        for (auto& pg : grp.pages)
            pageText.push_back (plain (15.0f).getStringWidthFloat (utf8 (pg.label)));

    const float titleWidth = bold (24.0f).getStringWidthFloat (utf8 (grp.title));

    // How the row is laid out, from roomiest to tightest: the title area
    // loses its 150 px minimum, then the tabs their padding, then the texts
    // shrink (drawn with an ellipsis) until the row fits.
    struct Fit { float start, groupPad, pagePad, separator, textScale; };
    // Dry run of the placement loops below, returning the right edge of the last tab; the final
    // subtraction removes the gap after it. With a start of 201, texts of 60 and 80 and a padding
    // of 36, the row ends at 201 + 96 + 3 + 116 = 416. A change to the spacing must be made in
    // both places.
    auto rowEnd = [&] (const Fit& f)
    {
        float x = f.start;
        for (float t : groupText)
            x += t * f.textScale + f.groupPad + 3.0f;
        if (pageRow)
        {
            x += f.separator + 3.0f;
            for (float t : pageText)
                x += t * f.textScale + f.pagePad + 3.0f;
        }
        return x - 3.0f;
    };

    // The title is drawn at x = 24, so 51 leaves 27 px between its end and the first tab. The
    // minimum of 150 lets short titles share one start at 201, so the tabs do not jump between
    // them.
    Fit fit { juce::jmax (titleWidth, 150.0f) + 51.0f, 36.0f, 28.0f, 14.0f, 1.0f };
    const Fit steps[] = { { titleWidth + 51.0f, 36.0f, 28.0f, 14.0f, 1.0f },
                          { titleWidth + 51.0f, 16.0f, 12.0f, 6.0f, 1.0f } };
    // Each step is taken only if the current fit is still too wide, so the loop stays with the
    // roomiest one that fits.
    for (const auto& step : steps)
        if (rowEnd (fit) > limit)
            fit = step;

    // A text scale of 0 leaves just the parts that cannot shrink, and the texts share what
    // remains. With fixed at 400, a limit of 520 and 150 px of text, the scale is 120 / 150 = 0.8.
    // The lower bound of 0 keeps widths from turning negative.
    if (rowEnd (fit) > limit)
    {
        float text = 0.0f;
        for (float t : groupText) text += t;
        for (float t : pageText) text += t;
        const float fixed = rowEnd ({ fit.start, fit.groupPad, fit.pagePad, fit.separator, 0.0f });
        fit.textScale = text > 0.0f ? juce::jlimit (0.0f, 1.0f, (limit - fixed) / text) : 1.0f;
    }

    // x stays a float and is rounded only for the rectangles, so rounding errors do not add up
    // along the row.
    float x = fit.start;
    for (int j = 0; j < (int) st.groups.size(); ++j)
    {
        const float w = groupText[(size_t) j] * fit.textScale + fit.groupPad;
        items.push_back ({ groupTab, j, { juce::roundToInt (x), 23, juce::roundToInt (w), 34 } });
        x += w + 3.0f;
    }

    if (pageRow)
    {
        // The gap between the last group tab and the first page tab is 3 + separator + 3. The
        // trays in paint reach 3 px beyond their tabs, so exactly the separator remains visible
        // between them.
        x += fit.separator + 3.0f;

        for (int k = 0; k < (int) grp.pages.size(); ++k)
        {
            const float w = pageText[(size_t) k] * fit.textScale + fit.pagePad;
            items.push_back ({ pageTab, k, { juce::roundToInt (x), 23, juce::roundToInt (w), 34 } });
            x += w + 3.0f;
        }
    }

    // The buttons come after the tabs, and itemAt takes the first hit, so a tab wins where
    // rectangles overlap.
    items.push_back ({ helpButton, 0, help });
    items.push_back ({ assistantButton, 0, assistant });
    return items;
}

std::vector<TopBar::Item> TopBar::layoutItems (int width, PageLocation location)
{
    return layoutItems (width, location, 0);
}

std::vector<TopBar::Item> TopBar::layoutItems() const
{
    // The calibration chip is there in either state, so one place is reserved even without a
    // badge.
    return layoutItems (getWidth(), getLocation(), modeBadge.isNotEmpty() ? 2 : 1);
}

int TopBar::itemAt (juce::Point<int> p) const
{
    const auto items = layoutItems();

    for (int i = 0; i < (int) items.size(); ++i)
        if (items[(size_t) i].bounds.contains (p))
            return i;

    return -1;
}

// Starts from the finished tab row and fills the space between it and the assistant button. Widths
// are settled for all chips first and positions assigned afterwards, because shrinking one chip
// moves those to its left.
std::vector<TopBar::Chip> TopBar::layoutChips() const
{
    std::vector<Chip> chips;
    const auto items = layoutItems();

    // r is the right edge of the next chip to place; tabsEnd is the right edge of the tabs with
    // the 3 px of their tray.
    float r = 0.0f, tabsEnd = 0.0f;
    bool found = false;

    for (auto& it : items)
    {
        if (it.kind == assistantButton)
        {
            r = (float) it.bounds.getX() - 10.0f;
            found = true;
        }
        else if (it.kind == groupTab || it.kind == pageTab)
        {
            tabsEnd = juce::jmax (tabsEnd, (float) it.bounds.getRight() + 3.0f);
        }
    }

    // Without an assistant button the stage has no items, so there is nothing to align the chips
    // to.
    if (! found)
        return chips;

    std::vector<std::pair<juce::String, juce::Colour>> wanted;
    if (modeBadge.isNotEmpty())
        wanted.push_back ({ modeBadge, juce::Colour (VYRLookAndFeel::highlight) });
    if (micCalibrated)
        wanted.push_back ({ micName + utf8 (" 보정 적용"), juce::Colour (VYRLookAndFeel::good) });
    else
        wanted.push_back ({ utf8 ("마이크 보정 없음"), juce::Colour (VYRLookAndFeel::caution) });

    // Chips never cover a tab: where their texts do not fit between the tabs
    // and the assistant button they shrink to their dots (the text becomes
    // the tooltip), the calibration chip first, then the badge; the tab row
    // always leaves room for the dots.
    const auto n = wanted.size();
    // The 40 px around the text are 32 before it, for the dot and its margins, and 8 after it.
    std::vector<float> widths;
    for (auto& [text, dot] : wanted)
        widths.push_back ((float) (int) plain (13.5f).getStringWidthFloat (text) + 40.0f);

    // The first pass tests the full widths, and each later one shrinks one more chip from the end
    // of the list. With two chips, dots = 1 shrinks index 1, the calibration, and dots = 2 shrinks
    // index 0, the badge.
    for (size_t dots = 0; dots <= n; ++dots)
    {
        if (dots > 0)
            widths[n - dots] = chipDotWidth;
        // Finds the left edge of the leftmost chip. With r = 900 and widths of 140 and 160 it is
        // 910 − 150 − 170 = 590, which fits if tabsEnd is at most 583. Those 7 px and the 3
        // already in tabsEnd make the 10 px distance from the tabs.
        float left = r + 10.0f;
        for (float w : widths)
            left -= w + 10.0f;
        if (left >= tabsEnd + 7.0f)
            break;
    }

    for (size_t i = 0; i < n; ++i)
    {
        chips.push_back ({ wanted[i].first, wanted[i].second, { r - widths[i], 22.0f, widths[i], 36.0f } });
        r -= widths[i] + 10.0f;
    }

    return chips;
}

// Looks the chip up under the current mouse position. A chip drawn with its text is skipped, and
// the empty result means no tooltip.
juce::String TopBar::getTooltip()
{
    const auto p = getMouseXYRelative().toFloat();
    for (auto& chip : layoutChips())
        if (chip.bounds.getWidth() <= chipDotWidth && chip.bounds.contains (p))
            return chip.text;
    return {};
}

void TopBar::mouseMove (const juce::MouseEvent& e)
{
    const int i = itemAt (e.getPosition());
    setMouseCursor (i < 0 ? juce::MouseCursor::NormalCursor : juce::MouseCursor::PointingHandCursor);

    // Mouse moves come in quick succession; repainting only when the item changes avoids redrawing
    // the bar for each one.
    if (i != hoverItem)
    {
        hoverItem = i;
        repaint();
    }
}

void TopBar::mouseExit (const juce::MouseEvent&)
{
    if (hoverItem != -1)
    {
        hoverItem = -1;
        repaint();
    }
}

void TopBar::mouseDown (const juce::MouseEvent& e)
{
    const int i = itemAt (e.getPosition());

    if (i < 0)
        return;

    // The item is a copy, so a callback may call setLocation and change the layout without
    // affecting this click. Nothing changes between itemAt and this second layout, so the index
    // still fits.
    const auto item = layoutItems()[(size_t) i];

    switch (item.kind)
    {
        // Each callback is tested first, because calling an empty std::function throws.
        case groupTab:        if (onGroup) onGroup (item.index); break;
        case pageTab:         if (onPage) onPage (item.index); break;
        case assistantButton: if (onAssistant) onAssistant(); break;
        case helpButton:      if (onHelp) onHelp(); break;
        default: break;
    }
}

void TopBar::paint (juce::Graphics& g)
{
    if (! validStage (stage) || stageTable()[(size_t) stage].groups.empty())
        return;

    const auto& st = stageTable()[(size_t) stage];
    // The same clamp as in layoutItems, so the title and the page labels belong to the group whose
    // tabs were laid out.
    const int gi = juce::jlimit (0, (int) st.groups.size() - 1, juce::jmax (group, 0));

    g.setColour (juce::Colour (VYRLookAndFeel::secondaryText));
    g.setFont (plain (13.0f));
    g.drawText (utf8 (st.title), juce::Rectangle<int> (24, 12, 300, 18), juce::Justification::topLeft, true);

    g.setColour (juce::Colour (VYRLookAndFeel::mainText));
    g.setFont (bold (24.0f));
    g.drawText (utf8 (st.groups[(size_t) gi].title), juce::Rectangle<int> (24, 32, 420, 32),
                juce::Justification::topLeft, true);

    const auto items = layoutItems();

    // Trays behind the group tabs and behind the page tabs.
    for (int kind : { (int) groupTab, (int) pageTab })
    {
        // The union of all tabs of one kind, gaps included, makes one tray. Without page tabs
        // there is nothing to join and no second tray is drawn.
        juce::Rectangle<int> tray;
        bool any = false;

        for (auto& it : items)
            if (it.kind == kind)
            {
                tray = any ? tray.getUnion (it.bounds) : it.bounds;
                any = true;
            }

        if (! any)
            continue;

        const auto r = tray.expanded (3).toFloat();
        g.setColour (juce::Colour (VYRLookAndFeel::cardBackground));
        g.fillRoundedRectangle (r, 12.0f);
        g.setColour (juce::Colour (VYRLookAndFeel::outline));
        g.drawRoundedRectangle (outlineOf (r), 12.0f, 1.0f);
    }

    for (int i = 0; i < (int) items.size(); ++i)
    {
        const auto& it = items[(size_t) i];
        const auto r = it.bounds.toFloat();
        const bool hovered = i == hoverItem;

        if (it.kind == groupTab || it.kind == pageTab)
        {
            const bool isGroup = it.kind == groupTab;
            // Compares with the stored group, not with gi: for group −1 the title shows the first
            // group while no tab is marked.
            const bool selected = it.index == (isGroup ? group : page);
            const auto text = isGroup ? utf8 (st.groups[(size_t) it.index].title)
                                      : utf8 (st.groups[(size_t) gi].pages[(size_t) it.index].label);

            if (selected)
            {
                g.setColour (juce::Colour (isGroup ? 0x294fd1ffu : 0x1f4fd1ffu));
                g.fillRoundedRectangle (r, 9.0f);
                g.setColour (juce::Colour (isGroup ? 0xd94fd1ffu : 0x734fd1ffu));
                g.drawRoundedRectangle (outlineOf (r), 9.0f, 1.2f);
                g.setColour (juce::Colour (VYRLookAndFeel::mainText));
            }
            else
            {
                if (hovered)
                {
                    g.setColour (juce::Colour (0x0fecf1f6));
                    g.fillRoundedRectangle (r, 9.0f);
                }

                g.setColour (juce::Colour (VYRLookAndFeel::secondaryText));
            }

            // Tab widths were measured in the plain font, so the wider bold text of the selected
            // tab uses some of the padding.
            g.setFont (selected ? bold (15.0f) : plain (15.0f));
            g.drawText (text, it.bounds, juce::Justification::centred, true);
        }
        else if (it.kind == assistantButton)
        {
            g.setGradientFill (juce::ColourGradient (juce::Colour (hovered ? 0x9e8c6bffu : 0x7a8c6bffu), r.getX(), r.getY(),
                                                     juce::Colour (hovered ? 0xb23b2a8cu : 0x8c3b2a8cu), r.getRight(), r.getBottom(),
                                                     false));
            g.fillRoundedRectangle (r, 10.0f);
            g.setColour (juce::Colour (0xd98c6bff));
            g.drawRoundedRectangle (outlineOf (r), 10.0f, 1.2f);
            g.setColour (juce::Colour (0xfff1ebff));
            g.setFont (bold (15.0f));
            g.drawText (utf8 (assistantLabel()), it.bounds, juce::Justification::centred, false);
        }
        else if (it.kind == helpButton)
        {
            // An open help pane decides the colour before hovering does, so the button keeps its
            // accent under the mouse.
            g.setColour (juce::Colour (helpShown ? VYRLookAndFeel::accent : hovered ? VYRLookAndFeel::sliderTrack : VYRLookAndFeel::cardBackground));
            g.fillEllipse (r);
            g.setColour (juce::Colour (VYRLookAndFeel::outline));
            g.drawEllipse (outlineOf (r), 1.0f);
            g.setColour (juce::Colour (helpShown ? VYRLookAndFeel::mainText : VYRLookAndFeel::secondaryText));
            g.setFont (bold (17.0f));
            g.drawText ("?", it.bounds, juce::Justification::centred, false);
        }
    }

    for (auto& chip : layoutChips())
    {
        const auto& b = chip.bounds;
        g.setColour (juce::Colour (VYRLookAndFeel::cardBackground));
        g.fillRoundedRectangle (b, 18.0f);
        g.setColour (juce::Colour (VYRLookAndFeel::outline));
        g.drawRoundedRectangle (b.getX() + 0.5f, 22.5f, juce::jmax (b.getWidth() - 1.0f, 0.0f), 35.0f, 18.0f, 1.0f);
        g.setColour (chip.dot);
        // A dot chip has its dot in the middle and no text; the continue skips the text drawing
        // below.
        if (b.getWidth() <= chipDotWidth)
        {
            g.fillEllipse (b.getCentreX() - 5.0f, 35.0f, 10.0f, 10.0f);
            continue;
        }
        g.fillEllipse (b.getX() + 14.0f, 35.0f, 10.0f, 10.0f);
        g.setColour (juce::Colour (0xd9ecf1f6));
        g.setFont (plain (13.5f));
        // The text starts 32 px in, which matches the 40 px that layoutChips added to its width.
        g.drawText (chip.text,
                    juce::Rectangle<int> (juce::roundToInt (b.getX() + 32.0f), 22,
                                          juce::roundToInt (juce::jmax (b.getWidth() - 32.0f, 0.0f)), 36),
                    juce::Justification::centredLeft, true);
    }
}
