// The time-alignment page's clipboard, pop-up menu, colour call-out and
// animations on a real display (Xvfb with a window manager).
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "pages/timing/ChannelCards.h"
#include "pages/timing/DspValuesCard.h"
#include "pages/timing/IRLanes.h"
#include "pages/timing/SweepPanel.h"
#include "widgets/Fonts.h"
#include "widgets/Motion.h"
#include "tests/support/UiTestSupport.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace
{
// Puts the timing page's components in real desktop windows and runs the message loop until their
// clipboard text, timers, menus and animations have taken effect. Window keeps a component on the
// desktop for one scope, and findOnDesktop reaches components that the code under test opened
// itself. Waits with a condition poll up to a time limit, while fixed-length pumps give late
// callbacks the chance to arrive. Motion::animationsEnabled is shared by the whole process, so the
// tests that depend on it set it before building their widgets.
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

// Depth-first search that tests the parent itself before its children, so a top-level window of
// type T is found too. The first match wins.
template <typename T>
T* findChild (juce::Component& parent)
{
    if (auto* t = dynamic_cast<T*> (&parent))
        return t;
    for (auto* child : parent.getChildren())
        if (auto* t = findChild<T> (*child))
            return t;
    return nullptr;
}

// The returned pointer is not owned and may dangle once messages run or an owner goes, so look the
// component up again after such steps.
template <typename T>
T* findOnDesktop()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* t = findChild<T> (*desktop.getComponent (i)))
            return t;
    return nullptr;
}

struct Window
{
    explicit Window (juce::Component& c, int w, int h)
        : component (&c)
    {
        c.setBounds (40, 40, w, h);
        c.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        c.setVisible (true);
        UiTest::pumpUntil ([&] { return c.isShowing(); }, 2000);
    }
    ~Window()
    {
        if (component != nullptr)
            component->removeFromDesktop();
    }
    // A test may delete the component before the window goes.
    juce::Component::SafePointer<juce::Component> component;
};

// A single unit sample at index 240 in silence, with peakIndex matching it. Arrival plus added
// delay is where the peak lands after the delays: 2.0 + 3.0 and 5.0 + 0.0 both give 5 ms.
IRLanes::Lane lane (const char* id, float arrival, float add)
{
    IRLanes::Lane l;
    l.id = id;
    l.name = id;
    l.hasResult = true;
    l.arrivalMs = arrival;
    l.delayToAddMs = add;
    l.ir.assign (1200, 0.0f);
    l.ir[240] = 1.0f;
    l.peakIndex = 240;
    return l;
}
} // namespace

TEST (SweepPanelX11, CopyReadsTheClipboardBackAndRestoresTheCaption)
{
    Fonts::installDefault();
    auto card = std::make_unique<DspValuesCard>();
    card->setRows ({ { "Front L", u ("정상"), "+0.52 ms", false }, { "Sub", u ("극성 반전"), "+3.10 ms", true } });
    card->setSize (300, card->preferredHeight());
    Window window (*card, 300, card->preferredHeight());

    // Taken before the click, so the span checked below also includes the time the click needs to
    // be delivered.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    card->getCopyButton().triggerClick();
    // triggerClick only posts the click; the caption changes once messages are pumped.
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return card->getCopyButton().getButtonText() != u ("복사"); }, 1000));
    EXPECT_EQ (card->getCopyButton().getButtonText(), u ("복사됨"));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(),
               u ("채널\t극성\t지연\nFront L\t정상\t+0.52 ms\nSub\t극성 반전\t+3.10 ms\n"));

    ASSERT_TRUE (UiTest::pumpUntil ([&] { return card->getCopyButton().getButtonText() == u ("복사"); }, 3000));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 1390.0);

    // Gone before the caption comes back: the pending restore does nothing.
    card->copyToClipboard();
    card->removeFromDesktop();
    card.reset();
    // Runs past the 1390 ms bound used above, so the restore can come due after the card is
    // deleted.
    UiTest::pump (1600);
}

TEST (SweepPanelX11, MenuAndColourCalloutOutliveNothing)
{
    Fonts::installDefault();
    Motion::animationsEnabled = false;
    // Declared before the page, so it is destroyed after it.
    AudioEngine engine;
    auto page = std::make_unique<SweepPanel> (engine);
    page->setBounds (40, 40, 1296, 682);
    page->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    page->setVisible (true);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return page->isShowing(); }, 2000));

    // The menu opens on screen (at once: it closes by itself when no window
    // of the program has the focus) and closes without a choice.
    page->getChannelCards().onCardMenu ("fl_tw");
    // Returns true only if a menu was open, so this also proves that the call above opened one.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    UiTest::pump (200);
    EXPECT_TRUE (page->getOutputAssignments().empty());
    EXPECT_FALSE (page->isRunning());

    // The colour call-out starts at the channel's colour and reports to the page.
    page->cardMenuResult ("fl_tw", 3);
    ASSERT_TRUE (UiTest::pumpUntil ([] { return findOnDesktop<juce::ColourSelector>() != nullptr; }, 2000));
    auto* selector = findOnDesktop<juce::ColourSelector>();
    EXPECT_EQ (selector->getCurrentColour().getARGB(), page->colourFor ("fl_tw"));
    EXPECT_EQ (selector->getWidth(), 260);
    selector->setCurrentColour (juce::Colour (0xff123456));
    // The selector broadcasts its change through the message loop, so the page's colour is polled.
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return page->colourFor ("fl_tw") == 0xff123456; }, 2000));

    // The page goes while the call-out is open: its changes go nowhere.
    page.reset();
    // Finding the selector again shows that the call-out outlives the page.
    selector = findOnDesktop<juce::ColourSelector>();
    ASSERT_NE (selector, nullptr);
    selector->setCurrentColour (juce::Colour (0xff654321));
    UiTest::pump (200);
    if (auto* box = findOnDesktop<juce::CallOutBox>())
        box->dismiss();
    UiTest::pump (300);
    EXPECT_EQ (findOnDesktop<juce::ColourSelector>(), nullptr);

    // A menu still open when the page goes: its result finds no page.
    page = std::make_unique<SweepPanel> (engine);
    page->setBounds (40, 40, 1296, 682);
    page->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    page->setVisible (true);
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return page->isShowing(); }, 2000));
    page->showCardMenu ("fr_tw");
    // Nothing is pumped between opening the menu and this reset, so the menu's result can only
    // arrive after the page is gone.
    page.reset();
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    UiTest::pump (200);
}

TEST (SweepPanelX11, AnimationsRunAndStopByThemselves)
{
    Fonts::installDefault();
    Motion::animationsEnabled = true;

    IRLanes lanes;
    {
        Window window (lanes, 800, 400);
        lanes.setLanes ({ lane ("a", 2.0f, 3.0f), lane ("b", 5.0f, 0.0f) });
        EXPECT_LT (lanes.getLanes()[0].fade.current, 0.5f);   // wiped in from the left
        lanes.setMode (true);
        // Read before messages are pumped again, while the blend is still near its start. With
        // animations off it would already be 1.
        EXPECT_LT (lanes.getBlend(), 0.5f);
        EXPECT_TRUE (lanes.getTicker().isRunning());
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! lanes.getTicker().isRunning(); }, 4000));
        EXPECT_FLOAT_EQ (lanes.getBlend(), 1.0f);
        EXPECT_FLOAT_EQ (lanes.getLanes()[0].fade.current, 1.0f);

        // Unchanged results keep their reveal.
        lanes.setLanes ({ lane ("a", 2.0f, 3.0f), lane ("b", 5.0f, 0.0f) });
        // Also read without pumping: a restarted reveal would still be below 0.5 here, as after
        // the first setLanes.
        EXPECT_FLOAT_EQ (lanes.getLanes()[0].fade.current, 1.0f);
    }

    ChannelCards cards;
    {
        Window window (cards, 400, 140);
        ChannelCards::Card c;
        c.id = "a";
        cards.setCards ({ c });
        cards.setMeasuring ("a");
        EXPECT_TRUE (cards.getTicker().isRunning());
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return cards.getBorderPhase() > 0.05f; }, 2000));
        // An empty id ends the measuring, after which the ticker has to stop.
        cards.setMeasuring ({});
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! cards.getTicker().isRunning(); }, 2000));
    }

    DspValuesCard dsp;
    {
        Window window (dsp, 300, 100);
        // Window has made the card visible; hiding it first lets setShown fade it in from nothing.
        dsp.setVisible (false);
        dsp.setShown (true);
        EXPECT_TRUE (dsp.isVisible());
        EXPECT_LT (dsp.getAlpha(), 0.5f);
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! dsp.getTicker().isRunning(); }, 3000));
        EXPECT_FLOAT_EQ (dsp.getAlpha(), 1.0f);
        dsp.setShown (false);
        // The card stays visible while it fades out and is hidden at the end, so visibility marks
        // completion.
        ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! dsp.isVisible(); }, 3000));
        EXPECT_FLOAT_EQ (dsp.getAlpha(), 0.0f);
    }
    Motion::animationsEnabled = false;
}
