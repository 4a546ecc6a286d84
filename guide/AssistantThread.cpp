// The assistant's chat view: AssistantDrawer::Thread and the text helpers it
// shares with the drawer.
#include "guide/AssistantDrawer.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
// Measuring and drawing both build their text here, so the same font and width give the same line
// breaks, and the height reserved for a text is the height it is drawn with.
juce::AttributedString attributed (const juce::String& text, const juce::Font& font, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::topLeft);
    s.setWordWrap (juce::AttributedString::byWord);
    s.setLineSpacing (0.0f);
    s.append (text, font, colour);
    return s;
}

// Far taller than a reply gets, so that only the width shapes a layout and its height is that of
// the text.
constexpr float maxLayoutHeight = 10000000.0f;

// The width of one line of the text in the font.
float lineWidth (const juce::Font& font, const juce::String& text) { return font.getStringWidthFloat (text); }

const juce::Colour accentColour { 0x8c8c6bff };

juce::Font plain (float size) { return juce::Font (size); }
juce::Font bold (float size) { return juce::Font (size, juce::Font::bold); }
} // namespace

namespace
{
std::unique_ptr<juce::TextLayout> makeLayout (const juce::String& text, const juce::Font& font, juce::Colour colour, float width)
{
    auto layout = std::make_unique<juce::TextLayout>();
    layout->createLayout (attributed (text, font, colour), width, maxLayoutHeight);
    return layout;
}

// Font and colour of each kind of text block.
juce::Font fontOf (AssistantDrawer::Thread::BlockKind kind)
{
    // relayout measures with these same sizes (14.5, bold 14, 13.5). A size changed in one place
    // only would let text overrun the bounds reserved for it or leave a gap.
    switch (kind)
    {
        case AssistantDrawer::Thread::lead:  return plain (14.5f);
        case AssistantDrawer::Thread::title: return bold (14.0f);
        default:                             return plain (13.5f);
    }
}

juce::Colour colourOf (AssistantDrawer::Thread::BlockKind kind)
{
    return juce::Colour (kind == AssistantDrawer::Thread::detail ? VYRLookAndFeel::secondaryText : VYRLookAndFeel::mainText);
}

juce::Rectangle<float> bubbleTextArea (juce::Rectangle<float> r)
{
    return { r.getX() + 12.0f, r.getY() + 7.0f, std::max (0.0f, r.getWidth() - 24.0f), std::max (0.0f, r.getHeight() - 14.0f) };
}
} // namespace

float measureTextBlock (const juce::String& text, const juce::Font& font, float width)
{
    return makeLayout (text, font, juce::Colours::white, std::max (10.0f, width))->getHeight();
}

void drawTextBlock (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                    juce::Colour colour, juce::Rectangle<float> area)
{
    if (text.isEmpty())
        return;

    makeLayout (text, font, colour, area.getWidth())->draw (g, area);
}

//==============================================================================
AssistantDrawer::Thread::Thread() = default;

AssistantDrawer::Thread::~Thread()
{
    // Blocks hold plain pointers to the buttons, so they go before the buttons are deleted.
    blocks.clear();
    actionButtons.clear();
}

// Only the last message is revealed step by step, so setting revealed to 0 restarts the reveal for
// the new reply while earlier ones show in full. It has to happen before relayout, which sets the
// button visibility from it.
void AssistantDrawer::Thread::addReply (const Assist::Reply& reply)
{
    Message m;
    m.isUser = false;
    m.reply = reply;
    messages.push_back (std::move (m));
    revealed = 0;
    relayout();
}

void AssistantDrawer::Thread::relayout()
{
    layouts.clear();
    blocks.clear();
    actionButtons.clear();

    // Lays out in at least 120 however small contentWidth is, so that widths such as W - 12 stay
    // positive; the component itself keeps contentWidth.
    const float W = (float) std::max (120, contentWidth);
    float y = 4.0f;

    for (int mi = 0; mi < (int) messages.size(); ++mi)
    {
        const auto& m = messages[(size_t) mi];
        // Characters of this message placed so far. Blocks without text take the count as it
        // stands: a lead of 40, a title of 10 and a detail of 50 characters start at 0, 40 and 50,
        // and the chips and button after them at 100.
        int c = 0;

        // Moves c on but leaves y alone: it returns the height, and the caller adds that plus the
        // gap it wants.
        auto textBlock = [&] (BlockKind kind, const juce::String& text, const juce::Font& font, float x, bool accent)
        {
            Block b;
            b.kind = kind;
            b.text = text;
            b.message = mi;
            b.revealAt = c;
            b.length = text.length();
            b.accent = accent;
            const float h = measureTextBlock (text, font, W - x);
            b.bounds = { x, y, W - x, h };
            c += b.length;
            blocks.push_back (std::move (b));
            return h;
        };

        if (m.isUser)
        {
            const auto font = plain (13.5f);
            // The bubble is 26 wider than its text on one line but gives up only 24 to the insets;
            // the 2 left over keep rounding from wrapping a question that fits. With W = 300 the
            // cap is 255, so a longer question wraps at 231.
            const float B = std::min (lineWidth (font, m.text) + 26.0f, 0.85f * W);
            const float H = measureTextBlock (m.text, font, B - 24.0f) + 14.0f;
            Block b;
            b.kind = userBubble;
            b.text = m.text;
            b.bounds = { W - B, y, B, H };
            b.message = mi;
            blocks.push_back (std::move (b));
            y += H + 14.0f;
            // A question's block keeps revealAt and length at 0, so it takes no part in the
            // reveal.
            continue;
        }

        y += textBlock (lead, m.reply.lead, plain (14.5f), 0.0f, false);
        y += 12.0f;

        for (const auto& item : m.reply.items)
        {
            y += textBlock (title, item.title, bold (14.0f), 12.0f, true);
            y += 3.0f;
            y += textBlock (detail, item.detail, plain (13.5f), 12.0f, true);

            if (! item.evidence.empty())
            {
                y += 7.0f;
                const float top = y;
                float x = 12.0f, rowY = y;
                const auto chipFont = plain (11.5f);

                Block b;
                b.kind = evidence;
                b.evidence = item.evidence;
                for (const auto& line : item.evidence)
                {
                    const float w = std::min (lineWidth (chipFont, line.text) + 16.0f, W - 12.0f);
                    // A chip that would cross the right edge starts a new row, 20 for the chip and
                    // 5 between rows. The second test leaves a chip already at the row's start in
                    // place. With W = 300, chips of 150 and 120 sit at 12 and 168; one of 90 would
                    // start at 294 and wraps.
                    if (x + w > W && x > 12.0f)
                    {
                        x = 12.0f;
                        rowY += 25.0f;
                    }
                    b.chipBounds.push_back ({ x, rowY, w, 20.0f });
                    x += w + 6.0f;
                }
                b.bounds = { 12.0f, top, W - 12.0f, rowY + 20.0f - top };
                b.message = mi;
                b.revealAt = c;
                b.accent = true;
                blocks.push_back (std::move (b));
                y = rowY + 20.0f;
            }

            if (item.actionLabel.isNotEmpty() && item.actionPanel.isNotEmpty())
            {
                y += 8.0f;
                auto* button = actionButtons.add (new juce::TextButton (item.actionLabel));
                button->setButtonText (item.actionLabel);
                button->setColour (juce::TextButton::buttonColourId, juce::Colour (0x388c6bff));
                button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x598c6bff));
                button->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffb7a2ff));
                button->setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffffff));
                // Copied into the handler by value: item lives inside messages, whose elements
                // move when the vector grows.
                const auto panel = item.actionPanel;
                button->onClick = [this, panel]
                {
                    if (onAction)
                        onAction (panel);
                };
                const float bw = std::min (lineWidth (bold (12.5f), item.actionLabel) + 28.0f, W - 12.0f);
                const juce::Rectangle<float> r { 12.0f, y, bw, 30.0f };
                button->setBounds (juce::roundToInt (r.getX()), juce::roundToInt (r.getY()),
                                   juce::roundToInt (r.getWidth()), juce::roundToInt (r.getHeight()));
                addAndMakeVisible (button);

                Block b;
                b.kind = action;
                b.panel = item.actionPanel;
                b.bounds = button->getBounds().toFloat();
                b.message = mi;
                b.revealAt = c;
                b.accent = true;
                b.button = button;
                blocks.push_back (std::move (b));
                y += 30.0f;
            }

            y += 16.0f;
        }

        y += 6.0f;
    }

    // The texts as drawn in full, laid out once here rather than every frame.
    layouts.clear();
    // Each turn adds exactly one entry, even for chips and buttons, because paint finds a layout
    // by its block's index; a skipped entry would shift all the texts after it.
    for (const auto& b : blocks)
    {
        if (b.kind == userBubble)
            layouts.push_back (b.text.isEmpty() ? nullptr : makeLayout (b.text, plain (13.5f), juce::Colour (VYRLookAndFeel::mainText), bubbleTextArea (b.bounds).getWidth()));
        else if (b.kind == lead || b.kind == title || b.kind == detail)
            layouts.push_back (b.text.isEmpty() ? nullptr : makeLayout (b.text, fontOf (b.kind), colourOf (b.kind), b.bounds.getWidth()));
        else
            layouts.push_back (nullptr);
    }

    // Chips and buttons add no length, so the total is the number of characters in the last reply.
    // It stays 0 when the last message is a question.
    revealTotal = 0;
    if (! messages.empty() && ! messages.back().isUser)
    {
        const int last = (int) messages.size() - 1;
        for (const auto& b : blocks)
            if (b.message == last)
                revealTotal = std::max (revealTotal, b.revealAt + b.length);
    }

    // Belongs after revealTotal is known and before updateActionButtons, which compares the two.
    if (! Motion::animationsEnabled.load())
        revealed = revealTotal;

    setSize (contentWidth, (int) std::ceil (y) + 8);
    updateActionButtons();
    repaint();
}

void AssistantDrawer::Thread::updateActionButtons()
{
    const int last = (int) messages.size() - 1;
    // Buttons of older messages stay visible. In the last one, with 60 of 150 characters revealed,
    // a button at 50 shows and one at 150 stays hidden.
    for (const auto& b : blocks)
        if (b.button != nullptr)
            b.button->setVisible (! (b.message == last && revealed < revealTotal && revealed < b.revealAt));
}

void AssistantDrawer::Thread::paint (juce::Graphics& g)
{
    const int last = (int) messages.size() - 1;
    const bool lastIsReply = last >= 0 && ! messages.back().isUser;

    const auto clip = g.getClipBounds().toFloat();

    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const auto& b = blocks[i];
        int k = b.length;
        if (lastIsReply && b.message == last)
        {
            // Chips have no text to grow, so they appear whole once the reveal reaches them.
            if (b.length == 0 && revealed < b.revealAt)
                continue;
            // A title at 40 with 10 characters shows 0 of them at revealed 30, 6 at 46 and all 10
            // from 50 on.
            k = std::min (b.length, std::max (0, revealed - b.revealAt));
        }

        const auto& r = b.bounds;
        // The margins of 4 below and 2 above are how far the accent bar reaches beyond the block's
        // bounds.
        if (r.getBottom() + 4.0f < clip.getY() || r.getY() - 2.0f > clip.getBottom())
            continue; // outside what is being repainted

        if (b.accent)
        {
            g.setColour (accentColour);
            g.fillRect (juce::Rectangle<float> (0.0f, r.getY() - 2.0f, 2.0f, r.getHeight() + 6.0f));
        }

        const auto* full = i < layouts.size() ? layouts[i].get() : nullptr;

        switch (b.kind)
        {
            case userBubble:
            {
                g.setColour (juce::Colour (VYRLookAndFeel::sliderTrack));
                g.fillRoundedRectangle (r, 12.0f);
                g.setColour (juce::Colour (VYRLookAndFeel::outline));
                g.drawRoundedRectangle ({ r.getX() + 0.5f, r.getY() + 0.5f, std::max (0.0f, r.getWidth() - 1.0f),
                                          std::max (0.0f, r.getHeight() - 1.0f) },
                                        12.0f, 1.0f);
                if (full != nullptr)
                    full->draw (g, bubbleTextArea (r));
                break;
            }
            case lead:
            case title:
            case detail:
                // The kept layout holds the whole text, so it serves only a fully revealed block.
                // Until then the visible part is laid out on each repaint, and a growing word can
                // jump to the next line once it no longer fits.
                if (k >= b.length && full != nullptr)
                    full->draw (g, r);
                else
                    drawTextBlock (g, b.text.substring (0, k), fontOf (b.kind), colourOf (b.kind), r);
                break;
            case evidence:
            {
                g.setFont (plain (11.5f));
                for (size_t i = 0; i < b.evidence.size() && i < b.chipBounds.size(); ++i)
                {
                    const auto colour = juce::Colour (b.evidence[i].warn ? VYRLookAndFeel::alert : VYRLookAndFeel::highlight);
                    const auto& chip = b.chipBounds[i];
                    // Alpha 31 of 255 is about 12 % for the fill, 89 about 35 % for the outline.
                    // The cast picks the 0 to 255 overload; the float one expects 0 to 1.
                    g.setColour (colour.withAlpha ((juce::uint8) 31));
                    g.fillRoundedRectangle (chip, 10.0f);
                    g.setColour (colour.withAlpha ((juce::uint8) 89));
                    g.drawRoundedRectangle ({ chip.getX() + 0.5f, chip.getY() + 0.5f, std::max (0.0f, chip.getWidth() - 1.0f),
                                              std::max (0.0f, chip.getHeight() - 1.0f) },
                                            10.0f, 1.0f);
                    g.setColour (colour);
                    g.drawText (b.evidence[i].text, chip, juce::Justification::centred, false);
                }
                break;
            }
            case action:
                // The button is a child component and paints itself; only its accent bar is drawn
                // here.
                break;
        }
    }
}
