/*
 * Shows a borderless window with two cards and reports which was clicked: true for AUTO, false for
 * manual. A click goes from the card to the content's onChoice, which show() has set; that marks
 * the choice as made and posts a message. Only when the message runs is the window deleted and
 * then the caller's callback called. The window owns the content and the content owns the cards,
 * so deleting the window removes them all.
 */
#include "guide/ModeSelectDialog.h"

#include "VyrBinaryData.h"
#include "core/Utf8.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

namespace
{
// A clickable card painted entirely by hand. The mouse handlers only change hovered and pressed
// and ask for a repaint; paint derives the look from these two flags and the current size.
class ModeCard : public juce::Component
{
public:
    ModeCard (juce::String badgeText, juce::String tagText, juce::String titleText, juce::String descriptionText,
              juce::StringArray bulletLines, juce::Colour accentColour, juce::String buttonLabel)
        : badge (std::move (badgeText)), tag (std::move (tagText)), title (std::move (titleText)),
          description (std::move (descriptionText)), buttonText (std::move (buttonLabel)),
          bullets (std::move (bulletLines)), accent (accentColour)
    {
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    std::function<void()> onClick;

    void mouseEnter (const juce::MouseEvent&) override { hovered = true; repaint(); }
    void mouseExit (const juce::MouseEvent&) override  { hovered = false; pressed = false; repaint(); }
    void mouseDown (const juce::MouseEvent&) override  { pressed = true; repaint(); }

    void mouseUp (const juce::MouseEvent&) override
    {
        // Cleared before the callback so that the card is back in its resting look whatever the
        // callback does.
        pressed = false;
        repaint();
        if (hovered && onClick)
            onClick();
    }

    void paint (juce::Graphics& g) override
    {
        const float W = (float) getWidth(), H = (float) getHeight();
        // Pressing moves the edge from 2 to 3 pixels and takes 2 more from the width and height,
        // so the card shrinks by one pixel on each side and stays centred.
        const float p = pressed ? 3.0f : 2.0f;
        float cw = std::max (0.0f, W - 4.0f), ch = std::max (0.0f, H - 4.0f);
        if (pressed)
        {
            cw = std::max (0.0f, cw - 2.0f);
            ch = std::max (0.0f, ch - 2.0f);
        }

        if (hovered)
        {
            g.setColour (accent.withAlpha ((juce::uint8) 41));
            // Painted before the card, which covers its middle, so just a rim of glow remains. It
            // reaches further below the card (8 pixels) than above it (2).
            g.fillRoundedRectangle (p - 5.0f, p - 2.0f, std::max (0.0f, cw + 10.0f), std::max (0.0f, ch + 10.0f), 20.0f);
        }

        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1c1c21), 0.0f, p,
                                                 juce::Colour (0xff141418), 0.0f, p + ch, false));
        g.fillRoundedRectangle (p, p, cw, ch, 18.0f);

        g.setColour (hovered ? accent.withAlpha ((juce::uint8) 217) : juce::Colour (0xff2e2e36));
        g.drawRoundedRectangle (p + 0.5f, p + 0.5f, std::max (0.0f, cw - 1.0f), std::max (0.0f, ch - 1.0f),
                                18.0f, hovered ? 1.8f : 1.2f);

        const float x0 = p + 26.0f, y0 = p + 24.0f;
        const float iw = std::max (0.0f, cw - 52.0f);
        // The height still free for the contents, with 24 pixels kept at the top and bottom. Every
        // piece below subtracts what it uses.
        float room = std::max (0.0f, ch - 48.0f);

        const float bw = std::min (iw, 46.0f), bh = std::min (room, 46.0f);
        g.setColour (accent.withAlpha ((juce::uint8) 46));
        g.fillEllipse (x0, y0, bw, bh);
        g.setColour (accent);
        g.drawEllipse (x0 + 0.5f, y0 + 0.5f, bw - 1.0f, bh - 1.0f, 1.4f);
        g.setFont (juce::Font (20.0f, juce::Font::bold));
        g.drawText (badge, juce::Rectangle<float> (x0, y0, bw, bh), juce::Justification::centred, false);

        // The tag is 62 wide and sits at the right end of the badge's row. It is left out when
        // empty, as on the manual card, or when the space beside the badge is too narrow: with the
        // full 46-pixel badge, iw must be at least 108.
        if (tag.isNotEmpty() && iw - bw >= 62.0f)
        {
            const juce::Rectangle<float> pill (x0 + iw - 62.0f, y0 + (bh - 24.0f) / 2.0f, 62.0f, 24.0f);
            g.setColour (accent);
            g.fillRoundedRectangle (pill, 12.0f);
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 217));
            g.setFont (juce::Font (12.0f, juce::Font::bold));
            g.drawText (tag, pill, juce::Justification::centred, false);
        }

        float y = y0 + bh;
        room -= bh;
        // Hands out the wanted height or what is left, and takes it off room. With 20 left, a
        // request for 30 gets 20 and the next gets 0. The gaps are subtracted directly and can
        // make room negative, which also gives 0.
        auto take = [&room] (float want) { const float h = std::max (0.0f, std::min (want, room)); room -= h; return h; };

        y += 16.0f;
        room -= 16.0f;
        {
            const float h = take (30.0f);
            g.setColour (juce::Colour (0xfff2f2f5));
            g.setFont (juce::Font (23.0f, juce::Font::bold));
            g.drawText (title, juce::Rectangle<float> (x0, y, iw, h).toNearestInt(), juce::Justification::topLeft, true);
            y += h + 6.0f;
            room -= 6.0f;
        }
        {
            const float h = take (46.0f);
            g.setColour (juce::Colour (0xff9a9aa4));
            g.setFont (juce::Font (14.0f));
            g.drawFittedText (description, juce::Rectangle<float> (x0, y, iw, h).toNearestInt(),
                              juce::Justification::topLeft, 3, 0.0f);
            y += h + 10.0f;
            room -= 10.0f;
        }
        g.setFont (juce::Font (14.0f));
        for (auto& line : bullets)
        {
            const float h = take (30.0f);
            // With no height left, the remaining lines are dropped.
            if (h <= 0.0f)
                break;
            g.setColour (accent);
            g.fillEllipse (x0 + 1.0f, y + h / 2.0f - 3.0f, 6.0f, 6.0f);
            g.setColour (juce::Colour (0xffd6d6dc));
            g.drawFittedText (line, juce::Rectangle<float> (x0 + 18.0f, y, std::max (0.0f, iw - 18.0f), h).toNearestInt(),
                              juce::Justification::centredLeft, 2, 0.0f);
            y += h;
        }

        // The bar hangs from the card's bottom edge, not from the text above it: at H = 300 it is
        // 44 high, starts at 232 and ends at 276, 24 above the edge. It is computed from W and H
        // rather than from p, so it stays still while the card is pressed. Being painted last, it
        // lies over anything that reaches down to it.
        const float b = std::min (std::max (0.0f, H - 48.0f), 44.0f);
        const float by = std::max (0.0f, H - 48.0f) + 24.0f - b;
        const juce::Rectangle<float> bar (26.0f, by, std::max (0.0f, W - 52.0f), b);
        g.setColour (hovered ? accent : accent.withAlpha ((juce::uint8) 76));
        g.fillRoundedRectangle (bar, 11.0f);
        g.setColour (hovered ? juce::Colours::black.withAlpha ((juce::uint8) 224) : juce::Colour (0xffe6e6ea));
        g.setFont (juce::Font (15.0f, juce::Font::bold));
        g.drawText (buttonText, bar, juce::Justification::centred, true);
    }

private:
    juce::String badge, tag, title, description, buttonText;
    juce::StringArray bullets;
    juce::Colour accent;
    bool hovered = false;
    bool pressed = false;
};

// The dialog's face: logo, heading, the two cards and a footer line. It knows nothing of the
// window's life; it passes the choice to onChoice and drags whatever component contains it.
class ModeSelectContent : public juce::Component
{
public:
    ModeSelectContent()
    {
        logo = juce::ImageCache::getFromMemory (VyrBinaryData::icon_png, VyrBinaryData::icon_pngSize);

        autoCard = std::make_unique<ModeCard> (
            "A", utf8 ("추천"), utf8 ("AUTO 모드"),
            utf8 ("카오디오 세팅 순서를 그대로 따라갑니다. 처음이거나, 한 대를 처음부터 끝까지 잡을 때."),
            juce::StringArray { utf8 ("19단계를 순서대로 안내"), utf8 ("DSP에 넣을 값을 계산해 알려줌"), utf8 ("앞 단계가 틀리면 다음으로 못 넘어감") },
            juce::Colour (0xff34d399), utf8 ("AUTO 모드로 시작  →"));
        manualCard = std::make_unique<ModeCard> (
            "M", "", utf8 ("메뉴얼 모드"),
            utf8 ("기존 방식 그대로입니다. 왼쪽 메뉴에서 원하는 측정을 직접 골라 진행합니다."),
            juce::StringArray { utf8 ("측정 항목을 자유롭게 선택"), utf8 ("특정 항목만 다시 잴 때 편리"), utf8 ("AUTO는 나중에 언제든 시작 가능") },
            juce::Colour (0xff0a84ff), utf8 ("메뉴얼 모드로 시작  →"));

        // onChoice is still empty at this point and is read at the click, so show() can set it
        // after construction.
        autoCard->onClick = [this] { if (onChoice) onChoice (true); };
        manualCard->onClick = [this] { if (onChoice) onChoice (false); };
        addAndMakeVisible (*autoCard);
        addAndMakeVisible (*manualCard);
        // Must follow the creation of the cards: setSize triggers resized, which dereferences
        // both.
        setSize (ModeSelectDialog::width, ModeSelectDialog::height);
    }

    std::function<void (bool)> onChoice;

    // The window has no title bar to hold, so a press on the free background starts moving it. The
    // cards handle their own presses and do not start a drag. The event is converted to the
    // parent's coordinates because the parent is what moves.
    void mouseDown (const juce::MouseEvent& e) override
    {
        if (auto* parent = getParentComponent())
            dragger.startDraggingComponent (parent, e.getEventRelativeTo (parent));
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (auto* parent = getParentComponent())
            dragger.dragComponent (parent, e.getEventRelativeTo (parent), nullptr);
    }

    // At W = 1000, 920 are available between the side margins of 40: 450 for each card and a gap
    // of 20, so the right card ends at 960. When space runs out the first card is served before
    // the gap and the gap before the second card, and no size goes below 0. The 228 taken from the
    // height are 176 above the cards and 52 below.
    void resized() override
    {
        const int W = getWidth(), H = getHeight();
        const int height = std::max (0, H - 228);
        const int available = std::max (0, W - 80);
        const int cardWidth = (W - 100) / 2;
        const int first = std::max (0, std::min (available, cardWidth));
        int rest = available - first;
        const int gap = std::max (0, std::min (rest, 20));
        rest -= gap;
        autoCard->setBounds (40, 176, first, height);
        manualCard->setBounds (40 + first + gap, 176, std::max (0, std::min (rest, cardWidth)), height);
    }

    void paint (juce::Graphics& g) override
    {
        const float W = (float) getWidth(), H = (float) getHeight();

        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff121216), W / 2.0f, 0.0f,
                                                 juce::Colour (0xff08080b), W / 2.0f, H, false));
        g.fillRoundedRectangle (0.0f, 0.0f, W, H, 22.0f);

        // A radial glow from the middle of the top edge, fading to fully transparent at a radius
        // of 260; the fill below therefore needs to go no deeper than 260.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x0a84ff).withAlpha ((juce::uint8) 51), W / 2.0f, 0.0f,
                                                 juce::Colour (0x0a84ff).withAlpha ((juce::uint8) 0), W / 2.0f, 260.0f, true));
        g.fillRoundedRectangle (0.0f, 0.0f, W, std::min (H, 260.0f), 22.0f);

        g.setColour (juce::Colour (0xff2a2a32));
        g.drawRoundedRectangle (0.5f, 0.5f, std::max (0.0f, W - 1.0f), std::max (0.0f, H - 1.0f), 22.0f, 1.0f);

        if (logo.isValid())
        {
            // Scales the width to a height of 44 in the image's own proportions: a 200 × 100 image
            // becomes 88 wide.
            const int w = juce::roundToInt (44.0 * logo.getWidth() / std::max (1, logo.getHeight()));
            g.drawImageWithin (logo, 40, 36, w, 44, juce::RectanglePlacement::centred);
        }

        const int textWidth = std::max (0, getWidth() - 80);
        // Cuts a text row at the bottom edge of the content: at a height of 120, the row at 98
        // that wants 40 gets 22, and a row starting below the edge gets 0.
        auto rowHeight = [this] (int y, int want) { return std::max (0, std::min (want, getHeight() - y)); };

        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (30.0f, juce::Font::bold));
        g.drawText (utf8 ("무엇부터 시작할까요?"), 40, 98, textWidth, rowHeight (98, 40), juce::Justification::topLeft, true);

        g.setColour (juce::Colour (0xff8e8e98));
        g.setFont (juce::Font (15.0f));
        g.drawText (utf8 ("측정 순서를 안내받을지, 직접 고를지 정하세요. 나중에 바꿀 수 있습니다."),
                    40, 146, textWidth, rowHeight (146, 24), juce::Justification::topLeft, true);

        const int f = std::min (getHeight(), 44);
        g.setColour (juce::Colour (0xff6e6e78));
        g.setFont (juce::Font (12.5f));
        g.drawText (utf8 ("AUTO 모드는 왼쪽 단계 레일 아래의 AUTO 버튼으로 언제든 시작하거나 이어서 할 수 있습니다."),
                    40, getHeight() - f + 12, textWidth, std::max (0, f - 24), juce::Justification::centredLeft, true);
    }

private:
    std::unique_ptr<ModeCard> autoCard;
    std::unique_ptr<ModeCard> manualCard;
    juce::Image logo;
    juce::ComponentDragger dragger;
};

// The window holding the content. Nothing keeps an owning pointer to it: the message posted in
// show() deletes it after a choice, and DeletedAtShutdown does so if the application ends without
// one.
class ModeWindow : public juce::DocumentWindow,
                   private juce::DeletedAtShutdown
{
public:
    explicit ModeWindow (ModeSelectContent* content)
        : juce::DocumentWindow ({}, juce::Colour (0x00000000), 0, true)
    {
        setUsingNativeTitleBar (false);
        setTitleBarHeight (0);
        setResizable (false, false);
        setDropShadowEnabled (true);
        // The window takes ownership of the content and, through the true, adopts its size, so
        // this must come before the placing below, whose fallback centres the window at its
        // current size.
        setContentOwned (content, true);
        // On a screen smaller than the window (a 1024 × 600 netbook or car
        // computer) centring alone would put its top above the screen.
        if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            setBounds (ModeSelectDialog::placement (display->userArea));
        else
            centreWithSize (getWidth(), getHeight());
        // Shown only after placing, so the window does not appear at one spot and then jump to
        // another.
        setVisible (true);
        toFront (true);
    }

    // Borderless: the window is exactly its content.
    juce::BorderSize<int> getBorderThickness() override { return {}; }

    // Closing without a choice asks the whole application to quit; onChoice is not called.
    void closeButtonPressed() override
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    }

    /** Set by the first card click; later clicks are ignored. */
    bool choiceMade = false;
};
} // namespace

// Returns at once, leaving the window open. The answer arrives later on the message thread, at
// most once.
void ModeSelectDialog::show (std::function<void (bool)> onChoice)
{
    auto* content = new ModeSelectContent();
    auto* window = new ModeWindow (content);
    // Becomes null when the window is deleted, by whatever route, so the callbacks below can tell
    // whether it still exists.
    juce::Component::SafePointer<ModeWindow> safeWindow (window);

    content->onChoice = [onChoice, safeWindow] (bool choice)
    {
        auto* w = safeWindow.getComponent();
        // The window stays on screen until the posted message runs, so another click can arrive in
        // between; choiceMade makes the first one count.
        if (w == nullptr || w->choiceMade)
            return;
        w->choiceMade = true;

        // The click is still running inside a card that the window owns. Deleting the window here
        // would destroy that card and this very callback in the middle of their own calls, so the
        // deletion waits for a message of its own.
        juce::MessageManager::callAsync ([onChoice, safeWindow, choice]
        {
            // The window may already be gone (application shutting down):
            // then nothing opens.
            auto* target = safeWindow.getComponent();
            if (target == nullptr)
                return;
            // The window goes first, so the caller's callback starts with the dialog already gone.
            // The callback and the choice are copies held by this closure, not by the window, and
            // so outlast it.
            delete target;
            if (onChoice)
                onChoice (choice);
        });
    };
}

// Cuts the wanted size to the user area, centres it there and keeps it inside. On an area 600
// high, a taller window becomes 600 high and starts at the area's top edge; a smaller one keeps
// its size. A negative extent counts as 0.
juce::Rectangle<int> ModeSelectDialog::placement (juce::Rectangle<int> userArea)
{
    const int w = std::min (width, std::max (userArea.getWidth(), 0));
    const int h = std::min (height, std::max (userArea.getHeight(), 0));
    return juce::Rectangle<int> (w, h).withCentre (userArea.getCentre()).constrainedWithin (userArea);
}
