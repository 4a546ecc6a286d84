// The assistant's chat view and drawer, headless: layout rules, the reveal,
// the slide, the chips and the editor, and a rendered picture to look at.
#include "AssistTestSupport.h"

#include "guide/AssistantDrawer.h"
#include "widgets/Fonts.h"
#include "widgets/VYRLookAndFeel.h"

#include "tests/support/UiTestSupport.h"

#include <cmath>

using namespace AssistTest;

namespace
{
struct ProgramFonts : ::testing::Environment
{
    void SetUp() override { Fonts::installDefault(); }
};
const auto* const programFonts = ::testing::AddGlobalTestEnvironment (new ProgramFonts);

/** Sets the process-wide animation switch for one test and restores it. */
struct Animations
{
    explicit Animations (bool on) : before (Motion::animationsEnabled.load()) { Motion::animationsEnabled = on; }
    ~Animations() { Motion::animationsEnabled = before; }
    bool before;
};

juce::String repeated (const char* piece, int times)
{
    return juce::String::repeatedString (u8 (piece), times);
}

/** A reply with one finding: a lead of 40 code points, a title of 20, a
    detail of 60, two evidence lines and an action. */
Assist::Reply sampleReply (const char* panel = "sweep", const char* label = "타임 얼라인먼트 측정")
{
    Assist::Reply r;
    r.lead = repeated ("가나다 ", 10);
    Assist::Item item;
    item.id = "x";
    item.title = repeated ("나나나 ", 5);
    item.detail = repeated ("다다다다 ", 12);
    item.evidence = { { u8 ("FL 트위터 \u22121.50 ms"), true }, { u8 ("SNR 40 dB"), false } };
    item.actionLabel = u8 (label);
    item.actionPanel = panel;
    r.items.push_back (item);
    return r;
}

std::vector<const AssistantDrawer::Thread::Block*> blocksOf (const AssistantDrawer::Thread& t,
                                                               AssistantDrawer::Thread::BlockKind kind)
{
    std::vector<const AssistantDrawer::Thread::Block*> out;
    for (const auto& b : t.blocks)
        if (b.kind == kind)
            out.push_back (&b);
    return out;
}

/** Colours equal up to the rounding of the blending. */
::testing::AssertionResult near (juce::Colour got, juce::Colour expected)
{
    const auto d = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b); };
    if (d (got.getRed(), expected.getRed()) <= 3 && d (got.getGreen(), expected.getGreen()) <= 3
        && d (got.getBlue(), expected.getBlue()) <= 3)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got.toDisplayString (true) << " is not " << expected.toDisplayString (true);
}

void click (juce::Button& b) { b.triggerClick(); UiTest::pumpUntil ([] { return false; }, 20); }

// The editor posts its return key; deliver it.
void pressReturn (juce::TextEditor& editor)
{
    editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    UiTest::pump (30);
}

/** Two channels, one inverted: findings with evidence and actions. */
AutoFlow::Context invertedTweeter()
{
    auto c = openContext();
    auto m = channel ("fl_tw", 1.25f, 40.0f);
    m.polarityPositive = false;
    add (c, m);
    add (c, channel ("fr_tw", 1.75f, 12.0f));
    c.enabledChannels = 3;
    c.crossoverChannels = 3;
    c.noiseDb = 62.0f;
    c.micCalibrated = true;
    return c;
}
} // namespace

//==============================================================================
TEST (AssistantThread, LayoutOfAReplyAndItsReveal)
{
    Animations on (true);
    AssistantDrawer::Thread t;
    EXPECT_EQ (t.contentWidth, 300);
    t.contentWidth = 350;
    const float W = 350.0f;

    t.addReply (sampleReply());
    EXPECT_EQ (t.revealTotal, 120);
    EXPECT_EQ (t.revealed, 0);

    const auto leads = blocksOf (t, AssistantDrawer::Thread::lead);
    const auto titles = blocksOf (t, AssistantDrawer::Thread::title);
    const auto details = blocksOf (t, AssistantDrawer::Thread::detail);
    const auto ev = blocksOf (t, AssistantDrawer::Thread::evidence);
    const auto actions = blocksOf (t, AssistantDrawer::Thread::action);
    ASSERT_EQ (leads.size(), 1u);
    ASSERT_EQ (titles.size(), 1u);
    ASSERT_EQ (details.size(), 1u);
    ASSERT_EQ (ev.size(), 1u);
    ASSERT_EQ (actions.size(), 1u);
    ASSERT_EQ (t.actionButtons.size(), 1);

    EXPECT_EQ (leads[0]->revealAt, 0);
    EXPECT_EQ (leads[0]->length, 40);
    EXPECT_FALSE (leads[0]->accent);
    EXPECT_FLOAT_EQ (leads[0]->bounds.getY(), 4.0f);
    EXPECT_FLOAT_EQ (leads[0]->bounds.getWidth(), W);
    EXPECT_EQ (titles[0]->revealAt, 40);
    EXPECT_FLOAT_EQ (titles[0]->bounds.getY(), leads[0]->bounds.getBottom() + 12.0f);
    EXPECT_FLOAT_EQ (titles[0]->bounds.getX(), 12.0f);
    EXPECT_EQ (details[0]->revealAt, 60);
    EXPECT_FLOAT_EQ (details[0]->bounds.getY(), titles[0]->bounds.getBottom() + 3.0f);
    EXPECT_EQ (ev[0]->revealAt, 120);
    EXPECT_EQ (ev[0]->length, 0);
    EXPECT_FLOAT_EQ (ev[0]->bounds.getY(), details[0]->bounds.getBottom() + 7.0f);
    ASSERT_EQ (ev[0]->chipBounds.size(), 2u);
    EXPECT_FLOAT_EQ (ev[0]->chipBounds[0].getHeight(), 20.0f);
    EXPECT_FLOAT_EQ (ev[0]->chipBounds[1].getX(), ev[0]->chipBounds[0].getRight() + 6.0f); // one row
    EXPECT_EQ (actions[0]->revealAt, 120);
    EXPECT_EQ (actions[0]->panel, "sweep");
    EXPECT_EQ (actions[0]->button, t.actionButtons[0]);
    EXPECT_FLOAT_EQ (actions[0]->bounds.getY(), std::round (ev[0]->bounds.getBottom() + 8.0f));
    EXPECT_EQ (actions[0]->bounds.getHeight(), 30.0f);
    for (auto* b : { titles[0], details[0], ev[0], actions[0] })
        EXPECT_TRUE (b->accent);

    // Height: lead + 12, title + 3 + detail, 7 + 20 of chips, 8 + 30, 16, then 6 and 8.
    const float end = actions[0]->bounds.getBottom() + 16.0f + 6.0f;
    EXPECT_EQ (t.getHeight(), (int) std::ceil (end) + 8);
    EXPECT_EQ (t.getWidth(), 350);

    // The action button appears once the reveal reaches it.
    auto* button = t.actionButtons[0];
    EXPECT_FALSE (button->isVisible());
    t.revealed = 119;
    t.updateActionButtons();
    EXPECT_FALSE (button->isVisible());
    t.revealed = 120;
    t.updateActionButtons();
    EXPECT_TRUE (button->isVisible());
    EXPECT_EQ (button->getButtonText(), u8 ("타임 얼라인먼트 측정"));
    EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), juce::Colour (0x388c6bff));

    juce::String pressed;
    t.onAction = [&] (const juce::String& p) { pressed = p; };
    button->triggerClick();
    UiTest::pumpUntil ([&] { return pressed.isNotEmpty(); }, 500);
    EXPECT_EQ (pressed, "sweep");

    // A new question while the reply reveals shows that reply in full.
    t.revealed = 10;
    AssistantDrawer::Thread::Message question;
    question.isUser = true;
    question.text = u8 ("질문");
    t.messages.push_back (question);
    t.revealed = 0;
    t.relayout();
    EXPECT_EQ (t.revealTotal, 0);
    ASSERT_EQ (t.actionButtons.size(), 1);
    EXPECT_TRUE (t.actionButtons[0]->isVisible());
}

TEST (AssistantThread, EdgesOfTheLayout)
{
    Animations on (true);

    // An action with only a label or only a page: no button and no space.
    {
        AssistantDrawer::Thread a, b, c;
        for (auto* t : { &a, &b, &c })
            t->contentWidth = 350;
        a.addReply (sampleReply());
        b.addReply (sampleReply ("", "열기"));
        c.addReply (sampleReply ("rta", ""));
        EXPECT_EQ (b.actionButtons.size(), 0);
        EXPECT_EQ (c.actionButtons.size(), 0);
        EXPECT_TRUE (blocksOf (b, AssistantDrawer::Thread::action).empty());
        EXPECT_EQ (a.getHeight() - b.getHeight(), 38);
        EXPECT_EQ (b.getHeight(), c.getHeight());
    }

    // Evidence lines wider than W - 12 are cut to it and take rows of their own.
    {
        AssistantDrawer::Thread t;
        t.contentWidth = 200;
        auto r = sampleReply();
        r.items[0].evidence = { { repeated ("넓", 40), true }, { repeated ("넓", 40), false }, { "a", false } };
        t.addReply (r);
        const auto ev = blocksOf (t, AssistantDrawer::Thread::evidence);
        ASSERT_EQ (ev.size(), 1u);
        const auto& chips = ev[0]->chipBounds;
        ASSERT_EQ (chips.size(), 3u);
        EXPECT_FLOAT_EQ (chips[0].getWidth(), 188.0f);
        EXPECT_FLOAT_EQ (chips[1].getWidth(), 188.0f);
        EXPECT_FLOAT_EQ (chips[1].getY() - chips[0].getY(), 25.0f);
        EXPECT_FLOAT_EQ (chips[2].getY() - chips[1].getY(), 25.0f);
        EXPECT_FLOAT_EQ (chips[2].getX(), 12.0f);
        EXPECT_FLOAT_EQ (ev[0]->bounds.getHeight(), 70.0f);
    }

    // User bubbles: right-aligned, 26 px wider than a short text, at most 85 %.
    {
        AssistantDrawer::Thread t;
        t.contentWidth = 80; // below 120: the layout uses 120, the component 80
        AssistantDrawer::Thread::Message shortQ, longQ;
        shortQ.isUser = longQ.isUser = true;
        shortQ.text = "EQ";
        longQ.text = repeated ("긴 질문 ", 20);
        t.messages = { shortQ, longQ };
        t.relayout();
        const auto bubbles = blocksOf (t, AssistantDrawer::Thread::userBubble);
        ASSERT_EQ (bubbles.size(), 2u);
        EXPECT_NEAR (bubbles[0]->bounds.getWidth(), juce::Font (13.5f).getStringWidthFloat ("EQ") + 26.0f, 0.01);
        EXPECT_FLOAT_EQ (bubbles[0]->bounds.getRight(), 120.0f);
        EXPECT_FLOAT_EQ (bubbles[1]->bounds.getWidth(), 102.0f);
        EXPECT_FLOAT_EQ (bubbles[1]->bounds.getRight(), 120.0f);
        EXPECT_FLOAT_EQ (bubbles[1]->bounds.getY(), bubbles[0]->bounds.getBottom() + 14.0f);
        EXPECT_EQ (t.getWidth(), 80);
        EXPECT_EQ (t.revealTotal, 0);
        EXPECT_EQ (bubbles[0]->length, 0);
    }

    // With animations off a reply is complete with its buttons at once.
    {
        Animations off (false);
        AssistantDrawer::Thread t;
        t.addReply (sampleReply());
        EXPECT_EQ (t.revealed, 120);
        EXPECT_TRUE (t.actionButtons[0]->isVisible());
    }

    // Text helpers: nothing drawn for an empty text, a floor of 10 px width.
    {
        const juce::Font font (13.5f);
        EXPECT_GT (measureTextBlock (u8 ("가나다"), font, 200.0f), 0.0f);
        EXPECT_EQ (measureTextBlock (u8 ("가나다 라마"), font, 0.0f), measureTextBlock (u8 ("가나다 라마"), font, 10.0f));
        EXPECT_GT (measureTextBlock (repeated ("가나 ", 30), font, 100.0f), 2.0f * measureTextBlock (u8 ("가나"), font, 100.0f));
        juce::Image image (juce::Image::ARGB, 50, 20, true);
        juce::Graphics g (image);
        drawTextBlock (g, {}, font, juce::Colours::white, { 0.0f, 0.0f, 50.0f, 20.0f });
        EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0);
    }
}

//==============================================================================
TEST (AssistantDrawer, OpensAndClosesAtOnceWithoutAnimations)
{
    Animations off (false);
    AssistantDrawer d;
    EXPECT_FALSE (d.isVisible());
    EXPECT_EQ (d.getAlpha(), 0.0f);
    d.setBounds (0, 0, 392, 700);
    EXPECT_EQ (d.getThread().contentWidth, 350);

    // No provider: a default Context (closed device).
    d.open();
    EXPECT_TRUE (d.isOpen());
    EXPECT_TRUE (d.isVisible());
    EXPECT_EQ (d.getAlpha(), 1.0f);
    EXPECT_TRUE (d.getTransform().isIdentity());
    EXPECT_EQ (d.getSlidePosition(), 1.0f);

    auto& t = d.getThread();
    ASSERT_EQ (t.messages.size(), 1u);
    EXPECT_EQ (t.messages[0].reply.lead, u8 ("아직 측정한 채널이 없어요. 측정 전에 확인할 것이 1개 있어요."));
    EXPECT_EQ (t.revealed, t.revealTotal);
    ASSERT_EQ (t.actionButtons.size(), 1);
    EXPECT_TRUE (t.actionButtons[0]->isVisible());

    ASSERT_EQ (d.getChips().size(), 4);
    EXPECT_EQ (d.getChips()[0]->getButtonText(), u8 ("측정이 안 돼요"));

    // Opening again starts a new conversation.
    d.open();
    EXPECT_EQ (t.messages.size(), 1u);

    d.close();
    EXPECT_FALSE (d.isOpen());
    EXPECT_FALSE (d.isVisible());
}

TEST (AssistantDrawer, QuestionsFromTheEditorAndTheChips)
{
    Animations off (false);
    AssistantDrawer d;
    d.setBounds (0, 0, 392, 700);
    int contexts = 0;
    d.contextProvider = [&] { ++contexts; return invertedTweeter(); };
    std::vector<juce::String> opened;
    d.onOpenPanel = [&] (const juce::String& id) { opened.push_back (id); };
    d.open();
    EXPECT_EQ (contexts, 1);
    auto& t = d.getThread();
    auto& editor = d.getEditor();

    // Blanks are ignored and stay.
    editor.setText ("   ");
    pressReturn (editor);
    EXPECT_EQ (editor.getText(), "   ");
    EXPECT_EQ (t.messages.size(), 1u);

    // A padded question is asked without its blanks; the editor empties.
    editor.setText (u8 ("  안녕하세요  "));
    pressReturn (editor);
    EXPECT_TRUE (editor.getText().isEmpty());
    ASSERT_EQ (t.messages.size(), 3u);
    EXPECT_TRUE (t.messages[1].isUser);
    EXPECT_EQ (t.messages[1].text, u8 ("안녕하세요"));
    EXPECT_FALSE (t.messages[2].reply.matched);
    EXPECT_EQ (contexts, 2);

    // Unmatched: the chips are the reply's three.
    ASSERT_EQ (d.getChips().size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (d.getChips()[i]->getButtonText(), t.messages[2].reply.chips[i]);

    // A chip is answered by its own row, even score_low's (whose question,
    // typed, matches stage_low); a matched reply brings the suggestions back,
    // and without a target curve score_low's question leads them.
    d.contextProvider = [&]
    {
        ++contexts;
        auto c = openContext();
        add (c, channel ("fl_tw"));
        c.micCurveLoaded = true;
        return c;
    };
    editor.setText (u8 ("점수"));
    pressReturn (editor);
    ASSERT_EQ (t.messages.size(), 5u);
    EXPECT_TRUE (t.messages[4].reply.matched);
    ASSERT_EQ (d.getChips().size(), 4);
    EXPECT_EQ (d.getChips()[0]->getButtonText(), u8 ("목표 점수가 낮아요"));
    click (*d.getChips()[0]);
    ASSERT_EQ (t.messages.size(), 7u);
    EXPECT_EQ (t.messages[5].text, u8 ("목표 점수가 낮아요"));
    EXPECT_TRUE (t.messages[6].reply.lead.startsWith (u8 ("\u2018목표 점수가 낮아요\u2019")));
    EXPECT_EQ (d.getChips().size(), 4);
    juce::StringArray chipTexts;
    for (auto* chip : d.getChips())
        chipTexts.add (chip->getButtonText());
    EXPECT_EQ (chipTexts, Assist::suggestedQuestions (d.contextProvider()));

    // Action buttons pass their page on; the drawer stays open.
    d.contextProvider = invertedTweeter;
    editor.setText (u8 ("극성"));
    pressReturn (editor);
    ASSERT_FALSE (t.actionButtons.isEmpty());
    for (auto* b : t.actionButtons)
        b->triggerClick();
    UiTest::pumpUntil ([&] { return opened.size() == (size_t) t.actionButtons.size(); }, 1000);
    ASSERT_EQ (opened.size(), (size_t) t.actionButtons.size());
    EXPECT_TRUE (d.isOpen());

    // where_start's advice asks for "auto".
    opened.clear();
    d.contextProvider = [] { auto c = openContext(); return c; };
    editor.setText (u8 ("어디서부터 시작해야 하나요"));
    pressReturn (editor);
    ASSERT_EQ (t.actionButtons.size() > 0, true);
    t.actionButtons.getLast()->triggerClick();
    UiTest::pumpUntil ([&] { return ! opened.empty(); }, 1000);
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0], "auto");
}

TEST (AssistantDrawer, ChipRowsShrinkTheViewport)
{
    Animations off (false);
    AssistantDrawer d;
    d.setBounds (0, 0, 392, 700);
    d.open(); // four chips

    const auto widthOf = [] (juce::Button* b) { return (int) std::ceil (juce::Font (12.5f).getStringWidthFloat (b->getButtonText())) + 24; };
    const auto& chips = d.getChips();
    int rows = 1, x = 0;
    for (auto* chip : chips)
    {
        const int w = std::min (widthOf (chip), 360);
        if (x > 0 && x + w > 360)
            ++rows, x = 0;
        EXPECT_EQ (chip->getWidth(), w);
        EXPECT_EQ (chip->getHeight(), 28);
        x += w + 6;
    }
    // Chip area above the input row (y 620) and the footer.
    EXPECT_EQ (d.getEditor().getBounds(), juce::Rectangle<int> (16, 620, 360, 40));
    EXPECT_EQ (d.getViewport().getBounds(), juce::Rectangle<int> (16, 72, 360, 620 - 34 * rows - 60 - 24));
    EXPECT_EQ (d.getCloseButton().getBounds(), juce::Rectangle<int> (354, 14, 32, 32));

    // A narrow drawer: the four chips are too wide to share a row.
    AssistantDrawer e;
    e.setBounds (0, 0, 240, 700);
    e.open();
    ASSERT_EQ (e.getChips().size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (e.getChips()[i]->getX(), 16) << i;
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ (e.getChips()[i]->getY() - e.getChips()[i - 1]->getY(), 34);
    EXPECT_EQ (e.getViewport().getHeight(), 620 - 4 * 34 - 60 - 24);
}

TEST (AssistantDrawer, SlideAndRevealFollowTheTicks)
{
    Animations on (true);
    AssistantDrawer d;
    d.setBounds (0, 0, 392, 700);
    d.open();
    ASSERT_NE (d.getTicker(), nullptr);
    auto& t = d.getThread();
    EXPECT_EQ (t.revealed, 0);
    EXPECT_EQ (d.getSlidePosition(), 0.0f);

    const double dt = 1.0 / 60.0;
    int frames = 0;
    bool settled = false;
    float lastP = 0.0f;
    while (frames < 200)
    {
        const int before = t.revealed;
        EXPECT_TRUE (d.tick (dt));
        ++frames;
        const float p = d.getSlidePosition();
        if (before < t.revealTotal)
        {
            EXPECT_EQ (t.revealed, std::min (t.revealTotal, before + 4));
        }

        const auto expected = juce::AffineTransform::translation (392.0f * (1.0f - p) * 1.08f, 0.0f);
        EXPECT_NEAR (d.getTransform().getTranslationX(), expected.getTranslationX(), 1.0e-3);
        EXPECT_NEAR (d.getAlpha(), std::min (1.0f, 1.2f * p), 1.0e-2); // alpha is stored in 8 bits
        if (p == 1.0f && lastP != 1.0f)
        {
            settled = true;
            break;
        }
        lastP = p;
    }
    ASSERT_TRUE (settled);
    EXPECT_NEAR (frames * dt, 0.94, 0.02);
    EXPECT_NEAR (d.getPulsePhase(), frames * dt * 1.6, 1.0e-3);
    EXPECT_TRUE (d.tick (dt)); // open: runs on

    d.close();
    EXPECT_TRUE (d.isVisible());
    frames = 0;
    while (frames < 200 && d.tick (dt))
        ++frames;
    ++frames; // the last tick returned false
    EXPECT_NEAR (frames * dt, 1.01, 0.02);
    EXPECT_FALSE (d.isVisible());
    EXPECT_EQ (d.getSlidePosition(), 0.0f);

    // Opening during a slide-out reverses from where it is.
    d.open();
    d.tick (dt);
    d.tick (dt);
    const float p = d.getSlidePosition();
    d.close();
    d.tick (dt);
    EXPECT_LT (d.getSlidePosition(), p);
    EXPECT_GT (d.getSlidePosition(), 0.0f);
    d.open();
    EXPECT_GT (d.getSlidePosition(), 0.0f);
}

//==============================================================================
TEST (AssistantDrawer, RendersGreetingChipsAndAReply)
{
    Animations off (false);
    VYRLookAndFeel lf;

    struct Backdrop : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff07101a)); }
    } root;
    root.setLookAndFeel (&lf);
    root.setSize (440, 760);

    AssistantDrawer d;
    root.addChildComponent (d);
    d.setBounds (24, 24, 392, 712);
    d.contextProvider = invertedTweeter;
    d.open();

    // A question about the inverted tweeter, answered from the findings.
    d.getEditor().setText (u8 ("극성이 맞는지 궁금해요"));
    pressReturn (d.getEditor());
    auto& t = d.getThread();
    ASSERT_EQ (t.messages.size(), 3u);
    ASSERT_TRUE (t.messages[2].reply.matched);

    // And a hand-made reply with a warning and a normal line.
    t.messages.clear();
    t.relayout();
    t.addReply (Assist::summary (invertedTweeter()));
    t.addReply (sampleReply());
    d.resized();

    const auto image = root.createComponentSnapshot (root.getLocalBounds(), true, 1.0f);
    ASSERT_TRUE (UiTest::writePng (image, juce::File (VYR_TEST_OUTPUT_DIR), "guide", "assistant_drawer.png"));

    // The evidence chips are filled red or cyan (alpha 31 over the drawer).
    const auto chipColourAt = [&] (const juce::Image& picture, juce::Rectangle<float> chip)
    {
        const auto origin = d.getPosition() + d.getViewport().getPosition() - d.getViewport().getViewPosition();
        return picture.getPixelAt (origin.x + (int) chip.getX() + 4, origin.y + (int) chip.getCentreY());
    };
    const auto bg = juce::Colour (0xff0d1925);
    const auto red = bg.overlaidWith (juce::Colour (0xffff5d6c).withAlpha ((juce::uint8) 31));
    const auto cyan = bg.overlaidWith (juce::Colour (0xff4fd1ff).withAlpha ((juce::uint8) 31));
    const auto ev = blocksOf (t, AssistantDrawer::Thread::evidence);
    ASSERT_FALSE (ev.empty());
    ASSERT_EQ (ev[0]->evidence.size(), 2u);
    EXPECT_TRUE (ev[0]->evidence[0].warn);
    EXPECT_FALSE (ev[0]->evidence[1].warn);
    EXPECT_TRUE (near (chipColourAt (image, ev[0]->chipBounds[0]), red));
    EXPECT_TRUE (near (chipColourAt (image, ev[0]->chipBounds[1]), cyan));

    // The end of the conversation: the hand-made reply with its minus sign.
    d.getViewport().setViewPosition (0, t.getHeight());
    const auto end = root.createComponentSnapshot (root.getLocalBounds(), true, 1.0f);
    ASSERT_TRUE (UiTest::writePng (end, juce::File (VYR_TEST_OUTPUT_DIR), "guide", "assistant_drawer_end.png"));
    EXPECT_TRUE (near (chipColourAt (end, ev.back()->chipBounds[0]), red));
    EXPECT_TRUE (near (chipColourAt (end, ev.back()->chipBounds[1]), cyan));

    // Every glyph of the reply's texts can be drawn, the minus included.
    EXPECT_TRUE (Fonts::canDraw (juce::Font (11.5f), 0x2212));
    root.setLookAndFeel (nullptr);
}
