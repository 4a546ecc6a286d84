/*
 * Parses bracketed help text into typed blocks and shows chapters of such blocks beside a
 * clickable contents column. A chapter choice asks for page pictures, then measures the chapter
 * with renderContent and a null Graphics to size the scrolled content; painting runs the same
 * routine with a real one. Both passes must therefore visit blocks in the same order and advance y
 * and the layout counter alike, whether or not a block is drawn. Text layouts, page pictures and
 * scaled pictures are cached between passes. The picture provider has to be set before the first
 * resize with a width, because the opening chapter's pictures are requested there.
 */
#include "help/ManualPanel.h"

#include "help/ManualFigure.h"

#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>

namespace
{
const juce::Colour panelOutline (VYRLookAndFeel::frame);
const juce::Colour amber (VYRLookAndFeel::notice);

// Left edge of the text column. The width used in renderContent subtracts 44, twice this value, so
// the right margin matches.
constexpr int left = 22;

// The outline is inset by half a pixel so its 1 px stroke falls inside the filled area. The jmax
// calls keep a panel narrower than 1 px from getting a negative size.
void drawPanel (juce::Graphics& g, juce::Rectangle<float> r)
{
    g.setColour (juce::Colour (VYRLookAndFeel::popupBackground));
    g.fillRoundedRectangle (r, 16.0f);
    g.setColour (panelOutline);
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f),
                            juce::jmax (0.0f, r.getHeight() - 1.0f), 16.0f, 1.0f);
}

/** True when a block spanning top … bottom reaches into what is being
    painted; a paint draws only the blocks inside its clip. */
bool shows (const juce::Graphics* g, int top, int bottom)
{
    // Measuring passes have no Graphics, so each drawing branch guarded by this test is skipped
    // and g is not dereferenced there.
    if (g == nullptr)
        return false;
    const auto clip = g->getClipBounds();
    // Allows one pixel of slack at both ends. With a clip of 100 to 200, a block ending at 100 or
    // starting at 200 still counts, while one ending at 99 or starting at 201 does not.
    return bottom + 1 > clip.getY() && top - 1 < clip.getBottom();
}

void drawLayout (juce::Graphics& g, const juce::TextLayout& layout, float x, float y)
{
    layout.draw (g, { x, y, layout.getWidth(), layout.getHeight() });
}

/** A section line opens a bracketed title: it begins with "[" and its first
    "]" ends the line or is followed by a blank. "[시작]을 누르면 …" is prose. */
bool isSectionLine (const juce::String& t)
{
    if (! t.startsWithChar ('['))
        return false;

    const int close = t.indexOfChar (']');
    if (close < 0)
        return false;

    // A "]" at the very end passes on the length test, so the character after it is read only when
    // there is one.
    return close + 1 >= t.length() || juce::CharacterFunctions::isWhitespace (t[close + 1]);
}
} // namespace

//==============================================================================
std::vector<ManualPanel::Block> parseManualMarkup (const juce::String& source)
{
    // At most one of buffer and pending holds anything at a time: adding a list item first flushes
    // the paragraph, and adding prose first flushes the list. That keeps the blocks in source
    // order.
    std::vector<ManualPanel::Block> blocks;
    juce::String buffer;
    juce::StringArray pending;
    // Stays set across blank lines until the next section line, so a tip of several paragraphs
    // becomes several note blocks.
    bool inTip = false;

    const auto flushList = [&]
    {
        if (pending.isEmpty())
            return;
        ManualPanel::Block b;
        b.kind = ManualPanel::list;
        b.items = pending;
        blocks.push_back (std::move (b));
        pending.clear();
    };

    // Picks note or paragraph from inTip at the moment of flushing, so it has to run before inTip
    // changes. The buffer is emptied even when it held nothing but blanks.
    const auto flushParagraph = [&]
    {
        const auto trimmed = buffer.trim();
        buffer.clear();
        if (trimmed.isEmpty())
            return;
        ManualPanel::Block b;
        b.kind = inTip ? ManualPanel::note : ManualPanel::paragraph;
        b.text = trimmed;
        blocks.push_back (std::move (b));
    };

    const auto lines = juce::StringArray::fromLines (source);
    const auto tipMarker = utf8 ("[팁]");

    for (const auto& line : lines)
    {
        const auto t = line.trim();

        if (t.isEmpty())
        {
            // A blank line ends a list as well as a paragraph. Numbered lines after it start a new
            // list block, whose badges count from 1 again.
            flushList();
            flushParagraph();
        }
        else if (isSectionLine (t))
        {
            flushList();
            // Text gathered so far belongs to the previous section and must be flushed under the
            // old inTip value. After the next line it would take the new section's kind.
            flushParagraph();
            inTip = t.startsWith (tipMarker);

            const int close = t.indexOfChar (']');
            // A tip gets no subheading, since renderContent draws a label of its own above the
            // text of a note.
            if (! inTip)
            {
                ManualPanel::Block b;
                b.kind = ManualPanel::subheading;
                b.text = t.substring (1, close).trim();
                blocks.push_back (std::move (b));
            }

            // Text after the bracket on the same line opens the section's first paragraph: "[A]
            // one" followed by "two" gives the subheading "A" and the paragraph "one\ntwo".
            buffer = t.substring (close + 1).trim();
        }
        else if (! inTip && t.length() >= 3 && juce::CharacterFunctions::isDigit (t[0]) && t[1] == ')')
        {
            flushParagraph();
            // The typed digit is dropped. Badges are numbered by position when drawn, so a list
            // written "2) a", "3) b" shows 1 and 2.
            pending.add (t.substring (2).trim());
        }
        else
        {
            flushList();
            // Source line breaks inside a paragraph are kept as "\n" and not joined with a blank.
            buffer = buffer.isEmpty() ? t : buffer + "\n" + t;
        }
    }

    flushList();
    flushParagraph();
    return blocks;
}

juce::TextLayout makeManualTextLayout (const juce::String& s, float size, juce::Colour colour, int width, bool bold)
{
    juce::AttributedString as;
    as.append (s, juce::Font (size, bold ? juce::Font::bold : juce::Font::plain), colour);
    as.setLineSpacing (5.5f);
    as.setJustification (juce::Justification::left);
    as.setWordWrap (juce::AttributedString::byWord);

    juce::TextLayout layout;
    // The width never goes below 40, whatever the caller passes, and the height limit is so large
    // that it does not cut the text; callers read the real height from the result.
    layout.createLayout (as, (float) juce::jmax (width, 40), 1.0e7f);
    return layout;
}

// The digits' font height equals the radius, so a badge of radius 11 is 22 px across with 11 px
// text. The rim is stroked on the edge of the circle and reaches 0.7 px beyond it.
void drawNumberBadge (juce::Graphics& g, juce::Point<float> centre, int number, juce::Colour colour, float radius)
{
    const juce::Rectangle<float> circle (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
    g.setColour (colour);
    g.fillEllipse (circle);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xe6));
    g.drawEllipse (circle, 1.4f);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (radius, juce::Font::bold));
    g.drawText (juce::String (number),
                juce::Rectangle<int> (juce::roundToInt (circle.getX()), juce::roundToInt (circle.getY()),
                                      juce::roundToInt (circle.getWidth()), juce::roundToInt (circle.getHeight())),
                juce::Justification::centred, true);
}

//==============================================================================
void ManualPanel::Content::paint (juce::Graphics& g)
{
    // getWidth() is the width layoutContent measured with, so lines wrap here exactly as they did
    // when the height was computed.
    if (owner != nullptr)
        owner->renderContent (&g, getWidth());
}

ManualPanel::ManualPanel()
{
    content.owner = this;
    // Must come before the loop below, which makes one contents button per chapter and ties button
    // i to chapter i.
    buildChapters();

    for (int i = 0; i < (int) chapters.size(); ++i)
    {
        auto* b = tocButtons.add (new juce::TextButton (chapters[(size_t) i].title));
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
        b->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x381592c8));
        b->setColour (juce::TextButton::textColourOffId, juce::Colour (VYRLookAndFeel::secondaryText));
        b->setColour (juce::TextButton::textColourOnId, juce::Colour (VYRLookAndFeel::mainText));
        b->setToggleable (true);
        // A click must not flip the button by itself: selectChapter sets the states, and a second
        // click on the current chapter would otherwise switch its highlight off.
        b->setClickingTogglesState (false);
        b->onClick = [this, i] { selectChapter (i); };
        tocList.addAndMakeVisible (b);
    }

    // Matches the initial selectedChapter of 0. selectChapter is not called here; the first
    // pictures are requested later, from resized.
    if (! tocButtons.isEmpty())
        tocButtons.getFirst()->setToggleState (true, juce::dontSendNotification);

    // The false argument leaves ownership with this object, since the viewed components are plain
    // members and must not be deleted by the viewport.
    tocViewport.setViewedComponent (&tocList, false);
    tocViewport.setScrollBarsShown (true, false);
    tocViewport.setScrollBarThickness (10);
    addAndMakeVisible (tocViewport);

    contentViewport.setViewedComponent (&content, false);
    contentViewport.setScrollBarsShown (true, false);
    contentViewport.setScrollBarThickness (12);
    addAndMakeVisible (contentViewport);

    for (auto* v : { &tocViewport, &contentViewport })
    {
        v->setColour (juce::ScrollBar::thumbColourId, juce::Colour (VYRLookAndFeel::mutedText));
        v->setColour (juce::ScrollBar::trackColourId, juce::Colour (VYRLookAndFeel::controlFace));
    }
}

ManualPanel::~ManualPanel()
{
    // The viewports hold no ownership; let go of their views before the
    // members go away.
    contentViewport.setViewedComponent (nullptr, false);
    tocViewport.setViewedComponent (nullptr, false);
}

void ManualPanel::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    // The contents column takes 258 px, or the whole width when the page is narrower. At a width
    // of 1000 the left panel spans x 4 to 254 and the right one 262 to 996, leaving 8 px between
    // them.
    const int L = contentsColumnWidth();

    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));
    drawPanel (g, juce::Rectangle<int> (4, 4, juce::jmax (0, L - 8), juce::jmax (0, H - 8)).toFloat());

    g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.drawText (utf8 ("목차"), juce::Rectangle<int> (18, 12, L - 36, 18), juce::Justification::centredLeft, true);

    drawPanel (g, juce::Rectangle<int> (L + 4, 4, juce::jmax (0, W - L - 8), juce::jmax (0, H - 8)).toFloat());
}

void ManualPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int L = contentsColumnWidth();
    const int h = juce::jmax (0, H - 8);
    // Height of the strip that holds the contents title. At a height of 600, h is 592 and the
    // button list runs from y 40 to 596, the lower edge of the panel drawn in paint.
    const int t = juce::jmin (h, 36);

    tocViewport.setBounds (12, 4 + t, L <= 8 ? 0 : juce::jmax (0, L - 24), juce::jmax (0, h - t));

    const int n = tocButtons.size();
    // The 10 px taken off the width are the thickness of the scroll bar. Rows are 34 px apart with
    // 32 px buttons, and 8 px are added after the last, so 10 chapters give 348.
    tocList.setSize (juce::jmax (50, tocViewport.getWidth() - 10), 34 * n + 8);
    for (int i = 0; i < n; ++i)
        tocButtons[i]->setBounds (0, 34 * i, tocList.getWidth(), 32);

    contentViewport.setBounds (L + 10, 10, juce::jmax (0, W - L - 20), juce::jmax (0, H - 20));

    // Runs once, at the first resize with a real width. If no provider is set by then the request
    // does nothing and is not repeated here; later requests come from selectChapter.
    if (! picturesRequested && W > 0 && ! chapters.empty())
    {
        // Set before the call, so a resize that arrives while the provider is working does not
        // start the same request again.
        picturesRequested = true;
        requestPanelShots (chapters[(size_t) juce::jlimit (0, (int) chapters.size() - 1, selectedChapter)]);
    }

    layoutContent();
}

void ManualPanel::selectChapter (int index)
{
    if (index < 0 || index >= (int) chapters.size())
        return;

    selectedChapter = index;
    for (int i = 0; i < tocButtons.size(); ++i)
        tocButtons[i]->setToggleState (i == index, juce::dontSendNotification);

    // Comes before the repaint so that the pictures are there to draw. The layout does not depend
    // on them, as a picture's space is computed from fixed proportions.
    requestPanelShots (chapters[(size_t) index]);
    contentViewport.setViewPosition (0, 0);
    layoutContent();
    // Needed because two chapters can have the same height, and setSize with an unchanged size
    // causes no repaint.
    content.repaint();
}

void ManualPanel::layoutContent()
{
    // Leaves 12 px for the scroll bar and 8 px of space, whether or not the bar is showing. A
    // viewport 722 px wide gives 702.
    const int w = juce::jmax (200, contentViewport.getWidth() - 12 - 8);
    // renderContent with no Graphics only measures. Taking the larger value makes a short chapter
    // fill the viewport.
    const int height = juce::jmax (contentViewport.getHeight(), renderContent (nullptr, w));
    content.setSize (w, height);
}

void ManualPanel::requestPanelShots (const Chapter& chapter)
{
    if (! panelShotProvider)
        return;

    for (const auto& block : chapter.blocks)
    {
        if (block.kind != panelShot || block.pageId.isEmpty())
            continue;

        juce::StringArray wanted;
        for (const auto& c : block.callouts)
            wanted.add (c.first);

        const auto cached = shotCache.find (block.pageId);
        if (cached == shotCache.end())
        {
            // The result is stored even when its image is null. That entry marks the page as
            // tried, so a failed picture is not asked for on each visit.
            shotCache[block.pageId] = panelShotProvider (block.pageId, shotWidth, shotHeight, wanted);
            shotLabels[block.pageId] = wanted;
            continue;
        }

        // The page was pictured for another chapter; when this block names
        // buttons not looked for then, picture it once more with both sets.
        // A failed picture stays failed.
        if (! cached->second.image.isValid())
            continue;

        auto& asked = shotLabels[block.pageId];
        juce::StringArray all (asked);
        for (const auto& label : wanted)
            all.addIfNotAlreadyThere (label);

        // Labels are only ever appended to the earlier set, so equal sizes mean nothing new was
        // named. With A and B asked before and B and C wanted now, the union has 3 entries against
        // 2 and the page is pictured again.
        if (all.size() == asked.size())
            continue;

        cached->second = panelShotProvider (block.pageId, shotWidth, shotHeight, all);
        asked = all;
        // The scaled copy is checked for size only when drawn, so the old picture would stay on
        // screen if it were not dropped here.
        scaledShots.erase (block.pageId);
    }
}

// Returns the y below the picture and its notes, and moves next past one layout per callout. Both
// happen in measuring passes too, and when there is no picture.
int ManualPanel::renderPanelShot (juce::Graphics* g, const Block& block, int y, int d, size_t& next) const
{
    const int C = juce::jmin (d, 1040);
    // The height follows from the fixed shot proportions and not from the image, so a missing
    // picture takes the same room. A width of 658 gives 417, and the widest case of 1040 gives
    // 660.
    const int E = (int) std::lround ((double) C * shotHeight / shotWidth);

    const PanelShot* shot = nullptr;
    if (const auto it = shotCache.find (block.pageId); it != shotCache.end() && it->second.image.isValid())
        shot = &it->second;

    // Starts 16 px early because a badge on a button at the very top of the picture rises above y:
    // 2 px for the box margin, 13 for the radius and nearly 1 for the rim.
    if (shows (g, y - 16, y + E))
    {
        const juce::Rectangle<int> area (left, y, C, E);

        if (shot != nullptr)
        {
            auto& scaled = scaledShots[block.pageId];
            // Rescales only on first use or when the column width has changed; other paints reuse
            // the copy. The map entry is created by the lookup above and starts as an invalid
            // image.
            if (! scaled.isValid() || scaled.getWidth() != C || scaled.getHeight() != E)
            {
                // Flattened onto the panel colour: an opaque picture draws as a plain copy.
                scaled = juce::Image (juce::Image::RGB, C, E, false);
                juce::Graphics sg (scaled);
                sg.fillAll (juce::Colour (VYRLookAndFeel::popupBackground));
                sg.drawImageAt (shot->image.rescaled (C, E, juce::Graphics::highResamplingQuality), 0, 0);
            }
            g->drawImageAt (scaled, left, y);
        }
        else
        {
            g->setColour (juce::Colour (VYRLookAndFeel::controlFace));
            g->fillRoundedRectangle (area.toFloat(), 12.0f);
            g->setColour (juce::Colour (VYRLookAndFeel::mutedText));
            g->setFont (juce::Font (16.0f, juce::Font::plain));
            g->drawFittedText (utf8 ("화면 그림을 준비하지 못했습니다.\n사이드바에서 해당 메뉴를 직접 열어 확인하세요."),
                               area, juce::Justification::centred, 2);
        }

        g->setColour (juce::Colour (VYRLookAndFeel::outline));
        g->drawRoundedRectangle ((float) left + 0.5f, (float) y + 0.5f, (float) juce::jmax (0, C - 1),
                                 (float) juce::jmax (0, E - 1), 12.0f, 1.0f);

        if (shot != nullptr)
        {
            // Button bounds are in pixels of the full-size shot. At C = 615 the factor is 0.5, so
            // a button at (100, 40) sized 80 by 30 gets a box at x 70, y + 18, sized 44 by 19,
            // including the 2 px margin on each side.
            const float s = (float) C / (float) shotWidth;

            for (size_t i = 0; i < block.callouts.size(); ++i)
            {
                const auto found = shot->buttonBounds.find (block.callouts[i].first);
                // A button that was not located is skipped, but the others keep their own i + 1,
                // so badges in the picture still match the numbered notes below it.
                if (found == shot->buttonBounds.end() || found->second.getWidth() <= 0 || found->second.getHeight() <= 0)
                    continue;

                const auto b = found->second.toFloat();
                const juce::Rectangle<float> box ((float) left + b.getX() * s - 2.0f, (float) y + b.getY() * s - 2.0f,
                                                  juce::jmax (0.0f, b.getWidth() * s + 4.0f),
                                                  juce::jmax (0.0f, b.getHeight() * s + 4.0f));
                g->setColour (amber);
                g->drawRoundedRectangle (box, 8.0f, 2.0f);
                drawNumberBadge (*g, box.getTopLeft(), (int) i + 1, amber, 13.0f);
            }
        }
    }

    y += E + 12;

    for (size_t i = 0; i < block.callouts.size(); ++i)
    {
        const auto& [label, noteText] = block.callouts[i];
        const auto line = "\"" + label + "\"  -  " + noteText;
        // Called before the visibility test because next must advance and the height is needed
        // even for a row that is not drawn. The 34 px taken off d match the text's start at 56,
        // which is 34 past the left margin.
        const auto& layout = layoutAt (next, line, 15.5f, juce::Colour (VYRLookAndFeel::secondaryText), d - 34, false);

        // The badge is 22 px tall and can exceed a single line of text, so the row counts as at
        // least 23 px when tested against the clip.
        if (shows (g, y, y + juce::jmax (23, (int) layout.getHeight() + 1)))
        {
            drawNumberBadge (*g, { 34.0f, (float) y + 11.0f }, (int) i + 1, juce::Colour (0xe6ffb547), 11.0f);
            drawLayout (*g, layout, 56.0f, (float) y);
        }

        y += (int) layout.getHeight() + 8;
    }

    return y + 12;
}

int ManualPanel::renderContent (juce::Graphics* g, int width) const
{
    if (chapters.empty())
        return 0;

    const auto& chapter = chapters[(size_t) juce::jlimit (0, (int) chapters.size() - 1, selectedChapter)];
    // The top margin of 18 plus the bottom margin of 24, the same total a chapter with blocks
    // starts from.
    if (chapter.blocks.empty())
        return 42;

    // Layouts made with another face (a new look-and-feel) are all made again.
    const juce::Typeface::Ptr faces[] { juce::Font (16.0f).getTypefacePtr(),
                                        juce::Font (16.0f, juce::Font::bold).getTypefacePtr() };
    // Compares faces by pointer. Keeping references in keptFaces holds the old faces alive, so a
    // new face cannot turn up at the same address and pass as unchanged.
    if (faces[0] != keptFaces[0] || faces[1] != keptFaces[1])
    {
        keptLayouts.clear();
        keptFaces[0] = faces[0];
        keptFaces[1] = faces[1];
    }

    const int d = juce::jmax (width - 44, 120);
    int y = 18;
    // Index of the next kept layout. It has to grow by the same amount for a given block in each
    // pass, or the slots shift and layouts are rebuilt on every paint.
    size_t next = 0;

    for (const auto& block : chapter.blocks)
    {
        switch (block.kind)
        {
            case heading:
            {
                const auto& layout = layoutAt (next, block.text, 26.0f, juce::Colour (VYRLookAndFeel::mainText), d, true);
                if (shows (g, y, y + (int) layout.getHeight()))
                    drawLayout (*g, layout, (float) left, (float) y);
                y += (int) layout.getHeight();
                if (shows (g, y, y + 11))
                {
                    g->setColour (juce::Colour (0x8c1592c8));
                    g->fillRect (juce::Rectangle<int> (left, y + 8, juce::jmin (d, 120), 3));
                }
                // The 26 px hold the rule, which lies 8 to 11 px below the text, and 15 px of
                // space after it.
                y += 26;
                break;
            }

            case subheading:
            {
                const auto& layout = layoutAt (next, block.text, 19.0f, juce::Colour (VYRLookAndFeel::accent), d, true);
                if (shows (g, y, y + 8 + (int) layout.getHeight()))
                    drawLayout (*g, layout, (float) left, (float) y + 8.0f);
                // The 18 px are the 8 px offset above the text and 10 px below it.
                y += (int) layout.getHeight() + 18;
                break;
            }

            case paragraph:
            {
                const auto& layout = layoutAt (next, block.text, 16.0f, juce::Colour (VYRLookAndFeel::secondaryText), d, false);
                if (shows (g, y, y + (int) layout.getHeight()))
                    drawLayout (*g, layout, (float) left, (float) y);
                y += (int) layout.getHeight() + 14;
                break;
            }

            case list:
            {
                for (int i = 0; i < block.items.size(); ++i)
                {
                    const auto& layout = layoutAt (next, block.items[i], 16.0f, juce::Colour (VYRLookAndFeel::secondaryText), d - 34, false);
                    if (shows (g, y, y + juce::jmax (23, (int) layout.getHeight() + 1)))
                    {
                        // The badge centre at x 34 with radius 11 puts its left edge at 23, about
                        // level with the column's left edge of 22, and leaves 11 px before the
                        // text at 56.
                        drawNumberBadge (*g, { 34.0f, (float) y + 11.0f }, i + 1, juce::Colour (0xd91592c8), 11.0f);
                        drawLayout (*g, layout, 56.0f, (float) y);
                    }
                    y += (int) layout.getHeight() + 8;
                }
                y += 8;
                break;
            }

            case note:
            case example:
            {
                const bool isNote = block.kind == note;
                const auto c = isNote ? amber : juce::Colour (VYRLookAndFeel::switchOn);
                const auto& label = layoutAt (next, utf8 (isNote ? "알아두기" : "예시"), 15.5f, c, d - 28, true);
                const auto& body = layoutAt (next, block.text, 15.5f, juce::Colour (VYRLookAndFeel::secondaryText), d - 28, false);
                // The box adds 34 px to this: 14 above the label, 6 between label and body, and 14
                // below. With a label of 20 and a body of 60, U is 80, the box is 114 tall and the
                // next block starts 130 below its top.
                const int U = (int) (label.getHeight() + body.getHeight());

                if (shows (g, y, y + U + 34))
                {
                    g->setColour (c.withAlpha ((juce::uint8) 0x1a));
                    g->fillRoundedRectangle ((float) left, (float) y, (float) d, (float) (U + 34), 12.0f);
                    g->setColour (c.withAlpha ((juce::uint8) 0xd9));
                    g->fillRoundedRectangle ((float) left, (float) y, 4.0f, (float) (U + 34), 2.0f);
                    drawLayout (*g, label, 36.0f, (float) y + 14.0f);
                    drawLayout (*g, body, 36.0f, (float) y + 14.0f + label.getHeight() + 6.0f);
                }
                y += U + 50;
                break;
            }

            case panelShot:
                // y is replaced by the returned position, not added to, and next is advanced by
                // reference.
                y = renderPanelShot (g, block, y, d, next);
                break;

            case figure:
            {
                const int v = manualFigureHeight (block.figure, d);
                if (shows (g, y, y + v))
                {
                    // Undoes the colour, font, clip or transform changes made while drawing the
                    // figure, so they do not leak into the caption and later blocks.
                    juce::Graphics::ScopedSaveState saved (*g);
                    drawManualFigure (*g, block.figure, { left, y, d, v });
                }
                y += v;
                const auto& caption = layoutAt (next, manualFigureCaption (block.figure), 13.0f, juce::Colour (VYRLookAndFeel::mutedText), d, false);
                if (shows (g, y, y + 6 + (int) caption.getHeight()))
                    drawLayout (*g, caption, (float) left, (float) y + 6.0f);
                y += (int) caption.getHeight() + 26;
                break;
            }

            // An unknown kind takes no height and uses no layout, in measuring and painting alike.
            default:
                break;
        }
    }

    // Layouts beyond those of this chapter belong to a longer one shown before.
    keptLayouts.resize (next);
    return y + 24;
}

// Hands out the kept layout for the next position in the chapter, remaking it only if its inputs
// differ. A paint after a measure at the same width thus creates no layouts. The reference holds
// until the entry is cleared or trimmed, so callers use it within the current pass.
const juce::TextLayout& ManualPanel::layoutAt (size_t& next, const juce::String& s, float size, juce::Colour colour,
                                               int width, bool bold) const
{
    const size_t index = next++;
    if (index >= keptLayouts.size())
        keptLayouts.resize (index + 1);

    auto& kept = keptLayouts[index];
    // Colour is part of the comparison because it is baked into the layout's text runs. The string
    // comes last, so the cheaper comparisons can settle the matter first.
    if (kept.size != size || kept.colour != colour || kept.width != width || kept.bold != bold || kept.text != s)
    {
        kept.text = s;
        kept.size = size;
        kept.colour = colour;
        kept.width = width;
        kept.bold = bold;
        kept.layout = makeManualTextLayout (s, size, colour, width, bold);
    }
    return kept.layout;
}
