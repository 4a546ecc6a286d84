/*
 * Builds and paints the dialog that explains one guided step, shows its verdict and offers up to
 * three buttons. show() creates the content, attaches the callbacks and hands it to the launcher.
 * The constructor fills the children first and sets the size last, because that runs resized().
 * bodyHeight(), layoutBody() and Body::paint() rely on the same widths and spacings, so a change
 * to one has to be matched in the others. A click goes through finish(), which closes the dialog
 * before calling back.
 */
#include "guide/AutoGuideContent.h"

#include "core/Utf8.h"
#include "guide/AutoDialog.h"
#include "guide/AutoStatusBar.h"
#include "help/ManualFigure.h"
#include "widgets/DialogLauncher.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>

namespace
{
// Text laid out top-left from (x, y) at a width; nothing at no width.
juce::GlyphArrangement layoutText (const juce::String& s, bool bold, float x, float y, int width, int maxLines)
{
    juce::GlyphArrangement arrangement;
    if (width >= 1 && s.isNotEmpty())
        arrangement.addFittedText (juce::Font (18.0f, bold ? juce::Font::bold : juce::Font::plain), s, x, y,
                                   (float) width, 10000.0f, juce::Justification::topLeft, maxLines, 0.0f);
    return arrangement;
}

int heightOf (const juce::GlyphArrangement& arrangement)
{
    // The range 0 to -1 covers the whole arrangement, whitespace included. The cast drops a
    // fraction of a pixel, which the gaps around the blocks absorb.
    return arrangement.getNumGlyphs() > 0 ? (int) arrangement.getBoundingBox (0, -1, true).getHeight() : 0;
}

// The body's text width and the verdict summary's width inside it; the height
// is measured and painted at these same widths.
int textWidthFor (int bodyWidth) { return std::max (0, bodyWidth - 48); }
// 28 is a 14 px inset on both sides: the verdict box starts at x 24, its summary at 38.
int summaryWidthFor (int textWidth) { return std::max (0, textWidth - 28); }
} // namespace

// Only the address of the step is kept, so s must outlive the dialog, as the entries of
// AutoFlow::steps() do.
AutoGuideContent::AutoGuideContent (const AutoFlow::Step& s, int stepIndex, int stepTotal, AutoFlow::Verdict v,
                                    const juce::String& primaryText)
    : step (&s), index (stepIndex), total (stepTotal), verdict (std::move (v))
{
    body.owner = this;

    // false leaves ownership here: body is a member, so the viewport must not delete it.
    viewport.setViewedComponent (&body, false);
    viewport.setScrollBarsShown (true, false, false, false);
    addAndMakeVisible (viewport);

    // pageId is dereferenced, so a step without a page needs an empty string, not a null pointer.
    const bool hasPage = *s.pageId != 0;
    primaryButton.setButtonText (primaryText.isNotEmpty() ? primaryText
                                                          : utf8 (hasPage ? "이 화면으로 이동" : "확인했습니다"));
    stylePrimaryButton (primaryButton);
    addAndMakeVisible (primaryButton);

    secondaryButton.setButtonText (utf8 (s.required ? "나중에 (필수 단계)" : "건너뛰기"));
    styleSecondaryButton (secondaryButton);
    addAndMakeVisible (secondaryButton);

    backButton.setButtonText (utf8 ("크로스오버로 돌아가기"));
    styleSecondaryButton (backButton);
    // A component starts out invisible, so without a back step the button stays hidden and
    // resized() gives it no room.
    if (s.backStep != nullptr)
        addAndMakeVisible (backButton);

    // The lambdas read the callbacks at the click, which lets show() set them after construction.
    primaryButton.onClick = [this] { finish (onPrimary); };
    secondaryButton.onClick = [this] { finish (onSecondary); };
    backButton.onClick = [this] { finish (onBack); };

    // Sized for the screen the guide opens on; the dialog keeps the whole
    // window on that screen and the body scrolls when it gets less height.
    const auto userArea = DialogLauncher::screenArea();
    // Runs resized() at once, which measures the body, so step, verdict and the back button's
    // visibility must be settled by now.
    setSize (sizeForUserArea (userArea).getWidth(), sizeForUserArea (userArea).getHeight());
}

void AutoGuideContent::show (const AutoFlow::Step& s, int stepIndex, int stepTotal, AutoFlow::Verdict v,
                             std::function<void()> primary, std::function<void()> secondary, std::function<void()> back,
                             const juce::String& primaryText)
{
    auto content = std::make_unique<AutoGuideContent> (s, stepIndex, stepTotal, std::move (v), primaryText);
    content->onPrimary = std::move (primary);
    content->onSecondary = std::move (secondary);
    content->onBack = std::move (back);
    launchAutoDialog (std::move (content), utf8 ("AUTO 모드 안내"));
}

juce::Rectangle<int> AutoGuideContent::sizeForUserArea (juce::Rectangle<int> userArea)
{
    // A 1366 x 728 area gives 1020 x 648: 1306 is capped at 1020, and 728 - 80 lies within 500 to
    // 860. On a very small screen the minimum wins and can exceed the area.
    return { juce::jlimit (760, 1020, userArea.getWidth() - 60), juce::jlimit (500, 860, userArea.getHeight() - 80) };
}

bool AutoGuideContent::hasVerdict() const
{
    // A step can be not judged and still have something to say, such as the noise check asking for
    // a reading first.
    return verdict.state != AutoFlow::Verdict::notJudged || verdict.summary.isNotEmpty();
}

void AutoGuideContent::finish (const std::function<void()>& callback)
{
    // The copy outlives this content, which the dialog deletes; the callback
    // runs after the dialog is dismissed, so it may open the next one.
    auto copy = callback;
    // callback may refer to a member of this object, so from here on only the local copy is used.
    closeEnclosingDialog (*this);
    if (copy)
        copy();
}

int AutoGuideContent::bodyHeight (int contentWidth) const
{
    // The 12 px match the strip resized() leaves beside the body. A content width of 1020 gives
    // 1008 for the body and 960 for the text.
    const int d = textWidthFor (contentWidth - 12);
    const int h = heightOf (layoutText (utf8 (step->body), false, 0.0f, 0.0f, d, 200));

    // With a figure, layoutBody() uses 12 above the text, 14 below it, 20 for the caption and 10
    // after it: 56 of the 58 reserved here.
    int height = step->showFigure ? h + 58 + manualFigureHeight (step->figure, d) : h + 24;

    if (hasVerdict())
        height += heightOf (layoutText (verdict.summary, true, 0.0f, 0.0f, summaryWidthFor (d), 20))
                  + 27 * verdict.details.size() + 40;

    return height + 20;
}

AutoGuideContent::Layout AutoGuideContent::layoutBody (int bodyWidth, int bodyHeightPx) const
{
    Layout layout;
    const int d = textWidthFor (bodyWidth);
    // The height still free for text, figure and caption. Each takes at most what is left, so a
    // body that is too low shrinks the later blocks to nothing instead of giving negative heights.
    int a = std::max (0, bodyHeightPx - 24);

    layout.stepText = layoutText (utf8 (step->body), false, 24.0f, 12.0f, d, 200);
    const int B = std::min (a, heightOf (layout.stepText) + 14);
    layout.text = { 24, 12, d, B };

    int y0 = B + 12;
    if (step->showFigure)
    {
        a -= B;
        const int F = std::min (a, manualFigureHeight (step->figure, d));
        layout.figure = { 24, B + 12, d, F };
        a -= F;
        const int captionHeight = std::min (a, 20);
        layout.caption = { 24, B + F + 12, d, captionHeight };
        a -= captionHeight;
        y0 = B + F + captionHeight + 12 + std::min (a, 10);
    }

    if (hasVerdict())
    {
        layout.summary = layoutText (verdict.summary, true, 38.0f, (float) y0 + 12.0f, summaryWidthFor (d), 20);
        const int s = heightOf (layout.summary);
        const int n = verdict.details.size();
        // A 22 px summary with three details gives 22 + 81 + 32 = 135; bodyHeight() reserves 143
        // for the same block.
        const int bh = std::max (0, s + 27 * n + (n > 0 ? 32 : 24));
        layout.verdictBox = { 24.0f, (float) y0, (float) d, (float) bh };
    }
    return layout;
}

void AutoGuideContent::Body::paint (juce::Graphics& g)
{
    if (owner == nullptr)
        return;

    auto layout = owner->layoutBody (getWidth(), getHeight());
    const auto& step = *owner->step;

    g.setColour (juce::Colour (VYRLookAndFeel::mainText));
    layout.stepText.draw (g);

    if (step.showFigure)
    {
        drawManualFigure (g, step.figure, layout.figure);
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.setFont (juce::Font (12.5f));
        g.drawText (manualFigureCaption (step.figure), layout.caption, juce::Justification::centredLeft, true);
    }

    if (! owner->hasVerdict())
        return;

    const auto stateColour = verdictColour (owner->verdict.state);
    const auto box = layout.verdictBox;
    const float y0 = box.getY();
    const float d = box.getWidth();

    g.setColour (stateColour.withAlpha ((juce::uint8) 31));
    g.fillRoundedRectangle (box, 12.0f);
    g.setColour (stateColour.withAlpha ((juce::uint8) 140));
    // Moved in by half a pixel and made one pixel smaller, so the outline follows the edge of the
    // fill.
    g.drawRoundedRectangle (24.5f, y0 + 0.5f, std::max (0.0f, d - 1.0f), std::max (0.0f, box.getHeight() - 1.0f), 12.0f, 1.2f);

    g.setColour (stateColour);
    layout.summary.draw (g);

    const int s = heightOf (layout.summary);
    g.setColour (juce::Colour (VYRLookAndFeel::mainText));
    g.setFont (juce::Font (17.0f));
    const auto& details = owner->verdict.details;
    // Each detail gets a single 25 px row and is cut with an ellipsis when too long. Wrapping it
    // would break the 27 px per detail that the box height counts on.
    for (int i = 0; i < details.size(); ++i)
        g.drawText (utf8 ("· ") + details[i],
                    juce::Rectangle<float> (40.0f, y0 + (float) s + 20.0f + 27.0f * (float) i, d - 32.0f, 25.0f),
                    juce::Justification::centredLeft, true);
}

void AutoGuideContent::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));

    // Normally 48 px: 20 for the step line and 28 for the title. With less height the title
    // shrinks first.
    const int c = std::max (0, std::min (H, 72) - 24);
    const int firstRow = std::min (c, 20);
    const int width = std::max (0, W - 44);

    auto header = utf8 ("단계 ") + juce::String (index + 1) + " / " + juce::String (total);
    if (step->required)
        header += utf8 ("   ·   필수");
    g.setColour (juce::Colour (VYRLookAndFeel::accent));
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (header, juce::Rectangle<int> (22, 12, width, firstRow), juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (VYRLookAndFeel::mainText));
    g.setFont (juce::Font (24.0f, juce::Font::bold));
    g.drawText (utf8 (step->title), juce::Rectangle<int> (22, 12 + firstRow, width, c - firstRow),
                juce::Justification::centredLeft, true);

    if (W > 0)
    {
        g.setColour (juce::Colour (VYRLookAndFeel::outline));
        g.fillRect (0, 72, W, 1);
    }
}

void AutoGuideContent::resized()
{
    const int W = getWidth(), H = getHeight();
    // 73 is the 72 px header plus the line drawn in paint(). The footer takes up to 66 of the
    // rest, so a height of 648 leaves 509 for the viewport.
    const int h1 = std::min (H, 73);
    const int f = std::min (66, H - h1);
    viewport.setBounds (0, h1, W, H - h1 - f);
    // Keeping x and y preserves the scroll position across a resize.
    body.setBounds (body.getX(), body.getY(), W - 12, bodyHeight (W));

    // At a width of 760 the row is 716 wide. The primary and back buttons with their gaps use 410,
    // which leaves 306 for the 190 px secondary button.
    juce::Rectangle<int> row (22, H - f + 12, std::max (0, W - 44), std::max (0, f - 24));
    primaryButton.setBounds (row.removeFromRight (190));
    row.removeFromRight (10);
    if (backButton.isVisible())
    {
        backButton.setBounds (row.removeFromRight (200));
        row.removeFromRight (10);
    }
    secondaryButton.setBounds (row.removeFromLeft (190));
}
