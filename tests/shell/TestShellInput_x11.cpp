// Keyboard behaviour that needs a real window with focus (runs under Xvfb).
#include <gtest/gtest.h>

#include "widgets/NumberEntry.h"
#include "widgets/VYRLookAndFeel.h"

#include "tests/support/UiTestSupport.h"

namespace
{
    // Two sliders, each with a label that doubles as its number entry, plus a plain text field
    // that gives the tests somewhere else to put the focus.
    struct Form : juce::Component
    {
        juce::Slider gain, freq;
        juce::Label gainLabel, freqLabel;
        juce::TextEditor field;

        Form()
        {
            gain.setRange (-20.0, 0.0);
            freq.setRange (20.0, 20000.0);
            gain.setValue (-6.0, juce::dontSendNotification);
            freq.setValue (1000.0, juce::dontSendNotification);
            // The start values are set without notification and before these callbacks exist, so
            // the labels' first texts have to be written by hand below.
            gain.onValueChange = [this] { gainLabel.setText (juce::String (gain.getValue(), 1), juce::dontSendNotification); };
            freq.onValueChange = [this] { freqLabel.setText (juce::String (freq.getValue(), 0), juce::dontSendNotification); };
            gainLabel.setText ("-6.0", juce::dontSendNotification);
            freqLabel.setText ("1000", juce::dontSendNotification);

            // The last argument is the entry Return leads to: gain hands on to freq, and freq's
            // nullptr ends the chain.
            NumberEntry::attach (gainLabel, gain, 1, &freqLabel);
            NumberEntry::attach (freqLabel, freq, 0, nullptr);

            for (juce::Component* c : std::initializer_list<juce::Component*> { &gain, &freq, &gainLabel, &freqLabel, &field })
                addAndMakeVisible (c);

            setSize (400, 200);
        }

        void resized() override
        {
            gain.setBounds (10, 10, 200, 30);
            gainLabel.setBounds (220, 10, 80, 30);
            freq.setBounds (10, 50, 200, 30);
            freqLabel.setBounds (220, 50, 80, 30);
            field.setBounds (10, 100, 200, 32);
        }
    };

    // Puts the form on the desktop as a window of its own, since keyboard focus needs a real peer.
    // lf is declared before form, so it is destroyed after it.
    struct Window
    {
        VYRLookAndFeel lf;
        Form form;

        Window()
        {
            form.setLookAndFeel (&lf);
            form.setOpaque (true);
            form.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            form.setTopLeftPosition (100, 100);
            form.setVisible (true);
            form.toFront (true);
            // Focus is granted by the window system some time after toFront, so messages must run
            // until it arrives, for 3 s at most.
            UiTest::pumpUntil ([this] { return form.getPeer() != nullptr && form.getPeer()->isFocused(); }, 3000);
        }

        ~Window()
        {
            form.removeFromDesktop();
            form.setLookAndFeel (nullptr);
        }

        bool press (const juce::KeyPress& key)
        {
            // The key enters at the peer, which passes it to whichever component has the focus;
            // the caller must have focused the right one first.
            return form.getPeer()->handleKeyPress (key);
        }
    };
}

TEST (NumberEntryKeys, ReturnMovesToTheNextEntryAndAClickElsewhereDoesNot)
{
    Window w;
    auto& f = w.form;
    ASSERT_NE (f.getPeer(), nullptr);

    f.gainLabel.showEditor();
    auto* editor = f.gainLabel.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // Without this wait the Return below could reach another component than the editor.
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return editor->hasKeyboardFocus (true); }));
    EXPECT_EQ (editor->getText(), "-6.0");

    editor->setText ("-2.5", true);
    EXPECT_TRUE (w.press (juce::KeyPress (juce::KeyPress::returnKey)));

    // The editor reports Return through a posted message.
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return ! f.gainLabel.isBeingEdited(); }));
    EXPECT_DOUBLE_EQ (f.gain.getValue(), -2.5);
    EXPECT_EQ (f.gainLabel.getText(), "-2.5");

    // The next field opens on the following message.
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return f.freqLabel.isBeingEdited(); }));
    auto* next = f.freqLabel.getCurrentTextEditor();
    ASSERT_NE (next, nullptr);
    EXPECT_EQ (next->getText(), "1000");

    // Committing by moving the focus away does not move on (and the last field has no next).
    next->setText ("30000", true);
    // Taking the focus away commits the text as Return does; 30000 is above the slider's range and
    // ends up as its maximum, 20000.
    f.field.grabKeyboardFocus();
    UiTest::pumpUntil ([&] { return ! f.freqLabel.isBeingEdited(); });
    EXPECT_DOUBLE_EQ (f.freq.getValue(), 20000.0);
    // Gives a wrongly posted opening time to arrive; checked at once, the labels would look closed
    // either way.
    UiTest::pump (100);
    EXPECT_FALSE (f.gainLabel.isBeingEdited());
    EXPECT_FALSE (f.freqLabel.isBeingEdited());

    // Committing the first field without Return does not open the second.
    f.gainLabel.showEditor();
    // The label makes a new editor each time it opens, so the earlier pointer must not be used
    // again.
    editor = f.gainLabel.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText ("-1", true);
    f.field.grabKeyboardFocus();
    UiTest::pumpUntil ([&] { return ! f.gainLabel.isBeingEdited(); });
    EXPECT_DOUBLE_EQ (f.gain.getValue(), -1.0);
    UiTest::pump (100);
    EXPECT_FALSE (f.freqLabel.isBeingEdited());
}

TEST (TextFieldOutline, OnlyWhileFocused)
{
    Window w;
    auto& f = w.form;

    auto outlinePixel = [&]
    {
        // Paints the field afresh at each call, so the pixel shows the focus state of that moment.
        // x = 100 is the middle of the 200 px wide top edge, well away from the corners.
        auto img = f.field.createComponentSnapshot (f.field.getLocalBounds());
        return img.getPixelAt (100, 0).getARGB();
    };

    // The unfocused look is only proved if another component surely holds the focus.
    f.gainLabel.showEditor(); // focus somewhere else
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return f.gainLabel.getCurrentTextEditor() != nullptr
                                                   && f.gainLabel.getCurrentTextEditor()->hasKeyboardFocus (true); }));
    EXPECT_NE (outlinePixel(), 0xff1592c8u);

    f.field.grabKeyboardFocus();
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return f.field.hasKeyboardFocus (true); }));
    const auto c = juce::Colour (outlinePixel());
    // A 1.6 px accent line at 0.5 … 2.1 covers the top row fully.
    EXPECT_EQ (c.getARGB(), 0xff1592c8u);
}
