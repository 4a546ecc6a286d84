/*
 * Runs a chat panel that slides in from the right and answers tuning questions from the current
 * context. Opening clears the conversation and shows a summary with suggested questions as chips;
 * a chip or typed text then leads to ask, which appends question and reply and replaces the chips.
 * One ticker drives the slide, the gradual reveal of the reply and the turning header gradient.
 * The reveal is the counter thread->revealed climbing to thread->revealTotal. With animations off,
 * the same end states are set at once.
 */
#include "guide/AssistantDrawer.h"

#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour violet { 0xff8c6bff };

constexpr int headerHeight = 60;
constexpr int footerHeight = 30;
constexpr int inputRowHeight = 50;
constexpr int chipRowPitch = 34;
constexpr int scrollBarThickness = 6;
} // namespace

// Leaves the drawer hidden and transparent, with no ticker until the first open.
AssistantDrawer::AssistantDrawer()
{
    thread = std::make_unique<Thread>();
    // The callback is looked up at the time of the click, so onOpenPanel may be set after
    // construction or left empty.
    thread->onAction = [this] (const juce::String& panel)
    {
        if (onOpenPanel)
            onOpenPanel (panel);
    };

    // The false keeps the viewport from deleting the thread, which the unique_ptr owns.
    viewport.setViewedComponent (thread.get(), false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    addAndMakeVisible (viewport);

    editor.setTextToShowWhenEmpty (utf8 ("증상이나 궁금한 점을 적어 주세요"), juce::Colour (VYRLookAndFeel::mutedText));
    editor.setFont (juce::Font (13.5f));
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (VYRLookAndFeel::cardBackground));
    editor.setColour (juce::TextEditor::textColourId, juce::Colour (VYRLookAndFeel::mainText));
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (VYRLookAndFeel::outline));
    editor.setColour (juce::TextEditor::focusedOutlineColourId, violet);
    editor.setIndents (12, 11);
    editor.onReturnKey = [this] { submit(); };
    addAndMakeVisible (editor);

    closeButton.setButtonText (utf8 ("×"));
    closeButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
    closeButton.setColour (juce::TextButton::textColourOffId, juce::Colour (VYRLookAndFeel::mutedText));
    closeButton.onClick = [this] { close(); };
    addAndMakeVisible (closeButton);

    setVisible (false);
    setAlpha (0.0f);
}

AssistantDrawer::~AssistantDrawer()
{
    // The ticker goes first because its callback uses this object; then the viewport lets go of
    // the thread component before the members are destroyed.
    ticker.reset();
    viewport.setViewedComponent (nullptr, false);
    chips.clear();
}

// Called afresh for an opening and for a question, so replies follow the provider's present data.
// Without a provider, a default context stands in.
AutoFlow::Context AssistantDrawer::getContext() const
{
    return contextProvider ? contextProvider() : AutoFlow::Context();
}

//==============================================================================
void AssistantDrawer::open()
{
    // Created once and kept across closing; the other methods test for null because they can run
    // before the first open.
    if (ticker == nullptr)
        ticker = std::make_unique<Motion::Ticker> (*this, [this] (double dt) { return tick (dt); });

    opened = true;
    setVisible (true);
    toFront (false);

    const auto context = getContext();

    // Earlier messages are dropped and the counter returns to zero, so the summary is revealed
    // from its start.
    thread->messages.clear();
    thread->revealed = 0;
    thread->relayout();

    showReply (Assist::summary (context));
    setChips (Assist::suggestedQuestions (context));

    // The target alone is set, so reopening during a close carries on from the present position
    // instead of jumping.
    slide.target = 1.0f;
    if (! Motion::animationsEnabled.load())
    {
        slide.current = 1.0f;
        setTransform ({});
        setAlpha (1.0f);
        revealAll();
    }

    ticker->restart();
}

void AssistantDrawer::close()
{
    // Cleared before the slide ends, since tick reads it to decide whether a slide at rest means
    // hidden or shown.
    opened = false;
    slide.target = 0.0f;

    // While animating, the drawer stays visible and tick hides it once the slide has settled;
    // otherwise it is hidden right here.
    if (Motion::animationsEnabled.load() && ticker != nullptr)
    {
        ticker->restart();
        return;
    }

    slide.current = 0.0f;
    setVisible (false);
}

// Advances slide, gradient and reveal by one step. The result is true while the drawer is moving
// or open, false once it has closed.
bool AssistantDrawer::tick (double dt)
{
    const bool moving = slide.advance (dt);
    const float p = slide.current;

    // At p = 0 the drawer stands 1.08 of its width to the right, 432 px for a width of 400; at p =
    // 1 the offset is zero. Opacity runs ahead of the slide and is full from p of about 0.83.
    setTransform (juce::AffineTransform::translation ((float) getWidth() * (1.0f - p) * 1.08f, 0.0f));
    setAlpha (juce::jlimit (0.0f, 1.0f, 1.2f * p));

    // Both conditions matter: a drawer reopened in mid-slide has opened set again and must not be
    // hidden.
    if (! moving && ! opened)
    {
        setVisible (false);
        return false;
    }

    pulsePhase += (float) (dt * 1.6);

    auto& t = *thread;
    if (t.revealed < t.revealTotal)
    {
        // A dt of 0.05 uncovers 12 units. The minimum of 1 keeps the reveal going when a very
        // short step rounds to 0.
        const int step = std::max (1, (int) std::nearbyint (dt * 240.0));
        t.revealed = std::min (t.revealTotal, t.revealed + step);
        t.updateActionButtons();
        t.repaint();

        // The view follows the text just while some is still hidden, which leaves the user free to
        // scroll afterwards.
        if (t.revealed < t.revealTotal)
        {
            const int last = (int) t.messages.size() - 1;
            float bottom = 0.0f;
            for (const auto& b : t.blocks)
                if (b.message < last || t.revealed >= b.revealAt)
                    bottom = std::max (bottom, b.bounds.getBottom());

            // Puts the lowest uncovered block 8 px above the viewport's lower edge: a bottom of
            // 500.4 in a 300 px view gives 501 − 300 + 8 = 209.
            const int target = std::max (0, (int) std::ceil (bottom) - viewport.getHeight() + 8);
            // Scrolls downwards only; a view already further down is left alone.
            if (target >= viewport.getViewPositionY())
                viewport.setViewPosition (0, target);
        }
    }

    // The header holds the turning gradient, so the rest need not be redrawn for it.
    repaint (0, 0, getWidth(), headerHeight);
    return moving || opened;
}

//==============================================================================
void AssistantDrawer::revealAll()
{
    thread->revealed = thread->revealTotal;
    thread->updateActionButtons();
    thread->repaint();
}

// Adds a reply with no question before it, as open needs for the summary. revealAll follows
// addReply so that the new text is included.
void AssistantDrawer::showReply (const Assist::Reply& reply)
{
    thread->addReply (reply);
    if (! Motion::animationsEnabled.load())
        revealAll();
    if (ticker != nullptr)
        ticker->restart();
}

// A negative row marks typed text, which is matched by its wording.
void AssistantDrawer::ask (const juce::String& question)
{
    ask (question, -1);
}

void AssistantDrawer::ask (const juce::String& question, int row)
{
    const auto context = getContext();

    Thread::Message m;
    m.isUser = true;
    m.text = question;
    thread->messages.push_back (std::move (m));
    thread->revealed = 0;
    thread->relayout();

    // A chip is answered by its own row; typed text goes through the matching.
    const auto reply = row >= 0 ? Assist::answerRow (row, question, context) : Assist::answer (question, context);
    thread->addReply (reply);

    if (! Motion::animationsEnabled.load())
        revealAll();
    if (ticker != nullptr)
        ticker->restart();

    // Comes last because it deletes the old chips, perhaps including the one whose click led here.
    // A question that was not understood offers the reply's own chips instead of the general
    // suggestions.
    setChips (reply.matched ? Assist::suggestedQuestions (context) : reply.chips);
}

void AssistantDrawer::submit()
{
    const auto question = editor.getText().trim();
    // Blank input is ignored and leaves the editor untouched.
    if (question.isEmpty())
        return;

    editor.clear(); // the text and its undo history
    ask (question);
}

void AssistantDrawer::setChips (const juce::StringArray& questions)
{
    chips.clear();

    for (const auto& q : questions)
    {
        auto* chip = chips.add (new juce::TextButton (q));
        chip->setButtonText (q);
        chip->setColour (juce::TextButton::buttonColourId, juce::Colour (VYRLookAndFeel::controlFace));
        chip->setColour (juce::TextButton::textColourOffId, juce::Colour (VYRLookAndFeel::secondaryText));
        // Looked up when the chip is made; a negative result makes ask fall back to matching the
        // text.
        const int row = Assist::questionIndex (q);
        chip->onClick = [this, q, row]
        {
            // Answering replaces the chips, this one included: nothing of the
            // lambda is touched after the call (the button's click path
            // checks for its own deletion).
            auto* self = this;
            const auto question = q;
            const int index = row;
            self->ask (question, index);
        };
        addAndMakeVisible (chip);
    }

    // New buttons have no bounds yet, and a different number of chip rows changes the height left
    // for the conversation.
    resized();
}

//==============================================================================
void AssistantDrawer::resized()
{
    // Strips are cut from the top and bottom and the conversation gets the rest; std::min limits a
    // strip to the height still free. At height 600 with one chip row, bottom goes from 570 to 520
    // to 486, and the viewport starts at 72 with height 402.
    const int w = getWidth();
    int top = 0, bottom = getHeight();

    const int header = std::min (headerHeight, bottom - top);
    top += header;
    closeButton.setBounds (w - 38, 14, 32, 32);

    bottom -= std::min (footerHeight, bottom - top);
    const int input = std::min (inputRowHeight, bottom - top);
    bottom -= input;
    editor.setBounds (16, bottom, std::max (0, w - 32), std::max (0, input - 10));

    const int available = w - 32;
    int x = 0, row = 0;
    // Cells are worked out first, because the number of rows must be known before the chip area
    // can be placed.
    std::vector<juce::Rectangle<int>> cells;
    const juce::Font chipFont (12.5f);
    for (auto* chip : chips)
    {
        const int cw = std::min ((int) std::ceil (chipFont.getStringWidthFloat (chip->getButtonText())) + 24, available);
        // The x > 0 test keeps a chip as wide as the row from leaving an empty row before it. With
        // 300 px available, chips of 140 and 150 share a row, since 146 + 150 = 296.
        if (x > 0 && x + cw > available)
        {
            x = 0;
            ++row;
        }
        cells.push_back ({ x, chipRowPitch * row, cw, 28 });
        x += cw + 6;
    }

    if (! chips.isEmpty())
    {
        const int area = std::min (bottom - top, chipRowPitch * (row + 1));
        bottom -= area;
        for (int i = 0; i < chips.size(); ++i)
            chips[i]->setBounds (16 + cells[(size_t) i].getX(), bottom + cells[(size_t) i].getY(),
                                 cells[(size_t) i].getWidth(), 28);
    }

    viewport.setBounds (16, top + 12, std::max (0, w - 32), std::max (0, bottom - top - 24));

    const int width = viewport.getWidth() - scrollBarThickness - 4;
    // setChips runs this method after each answer, so the text is laid out again just when its
    // width has changed. A drawer 400 wide gives a viewport of 368 and a content width of 358.
    if (width != thread->contentWidth)
    {
        thread->contentWidth = width;
        thread->relayout();
    }
}

void AssistantDrawer::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();

    g.setColour (juce::Colour (VYRLookAndFeel::cardBackground));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 16.0f);
    g.setColour (juce::Colour (0x598c6bff));
    g.drawRoundedRectangle ({ 0.5f, 0.5f, w - 1.0f, h - 1.0f }, 16.0f, 1.0f);

    // Keeps the divider's width of w − 2 positive.
    if (w > 2.0f)
    {
        g.setColour (juce::Colour (VYRLookAndFeel::disabledOutline));
        g.fillRect (juce::Rectangle<float> (1.0f, 60.0f, w - 2.0f, 1.0f));
    }

    g.setColour (juce::Colour (0x408c6bff));
    g.fillEllipse (11.0f, 11.0f, 38.0f, 38.0f);

    // Offsets the gradient's two ends to opposite points on the rim of the disc centred at (30,
    // 30): phase 0 puts them at (16, 30) and (44, 30), and a growing phase turns them round it.
    const float c = std::cos (pulsePhase) * 14.0f, s = std::sin (pulsePhase) * 14.0f;
    juce::ColourGradient gradient (violet, 30.0f - c, 30.0f - s, juce::Colour (VYRLookAndFeel::highlight), 30.0f + c, 30.0f + s, false);
    gradient.addColour (0.55, juce::Colour (VYRLookAndFeel::good).interpolatedWith (juce::Colour (VYRLookAndFeel::highlight), 0.5f));
    g.setGradientFill (gradient);
    g.fillEllipse (16.0f, 16.0f, 28.0f, 28.0f);

    g.setColour (juce::Colour (VYRLookAndFeel::mainText));
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText (utf8 ("튜닝 어시스턴트"), juce::Rectangle<float> (54.0f, 12.0f, 220.0f, 20.0f),
                juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
    g.setFont (juce::Font (11.5f));
    g.drawText (utf8 ("내장 튜닝 지식 · 인터넷 없이 동작"), juce::Rectangle<float> (54.0f, 32.0f, 240.0f, 16.0f),
                juce::Justification::centredLeft, true);

    g.setFont (juce::Font (11.0f));
    // Sits in the 30 px that resized keeps free as footerHeight; the two values must agree or the
    // text meets the input row.
    g.drawText (utf8 ("숫자는 모두 이 차의 측정값입니다 · 비용 없음 · 오프라인"),
                juce::Rectangle<float> (16.0f, h - 30.0f, w - 32.0f, 22.0f), juce::Justification::centredLeft, true);
}
