#include <gtest/gtest.h>

#include "widgets/VYRLookAndFeel.h"

namespace
{
    juce::Image paint (juce::Component& c)
    {
        juce::Image img (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (img);
        g.fillAll (juce::Colour (0xff000000)); // black behind, so corners show
        c.paintEntireComponent (g, true);
        return img;
    }

    juce::uint32 px (const juce::Image& img, int x, int y) { return img.getPixelAt (x, y).getARGB(); }
}

class LookAndFeelTest : public ::testing::Test
{
protected:
    VYRLookAndFeel lf;

    template <typename C>
    void adopt (C& c, int w, int h)
    {
        c.setLookAndFeel (&lf);
        c.setSize (w, h);
    }
};

TEST_F (LookAndFeelTest, ColoursOfTheTable)
{
    struct Case { int id; juce::uint32 argb; };
    const Case cases[] = {
        { juce::ResizableWindow::backgroundColourId, 0xff07101a }, { juce::TextButton::buttonColourId, 0xff132231 },
        { juce::TextButton::buttonOnColourId, 0xff1592c8 },        { juce::TextButton::textColourOffId, 0xffa7b5c4 },
        { juce::TextButton::textColourOnId, 0xffecf1f6 },          { juce::ComboBox::outlineColourId, 0x00000000 },
        { juce::Label::textColourId, 0xffa7b5c4 },                 { juce::Slider::backgroundColourId, 0xff1a2c3e },
        { juce::ScrollBar::thumbColourId, 0xffffffff },            { juce::ToggleButton::tickDisabledColourId, 0xff6f8094 },
        { juce::TextEditor::focusedOutlineColourId, 0xff1592c8 },  { juce::CaretComponent::caretColourId, 0xff1592c8 },
        { juce::PopupMenu::backgroundColourId, 0xff0d1925 },       { juce::PopupMenu::highlightedBackgroundColourId, 0x401592c8 },
    };

    for (auto& c : cases)
        EXPECT_EQ (lf.findColour (c.id).getARGB(), c.argb) << std::hex << c.id;

    EXPECT_EQ (lf.getTypefaceForFont (juce::Font (13.0f))->getName(), "NanumGothic");
    EXPECT_EQ (lf.getTypefaceForFont (juce::Font ("Consolas", 10.0f, juce::Font::plain))->getName(), "NanumGothicCoding");
}

TEST_F (LookAndFeelTest, ButtonCornersAndFonts)
{
    juce::TextButton a, b, square;
    a.setSize (60, 30);
    b.setSize (40, 20);
    square.setSize (60, 30);
    square.getProperties().set ("cornerRadius", 0);

    EXPECT_FLOAT_EQ (VYRLookAndFeel::buttonCornerRadius (a), 10.0f);
    EXPECT_FLOAT_EQ (VYRLookAndFeel::buttonCornerRadius (b), 7.0f);
    EXPECT_FLOAT_EQ (VYRLookAndFeel::buttonCornerRadius (square), 0.0f);
    EXPECT_FLOAT_EQ (VYRLookAndFeel::cornerRadius (200.0f, 36.0f, 12.0f), 12.0f);
    EXPECT_FLOAT_EQ (VYRLookAndFeel::cornerRadius (200.0f, 20.0f, 12.0f), 7.0f);

    // Drawn: the rounded corner leaves the background, the square one does not.
    adopt (a, 60, 30);
    adopt (square, 60, 30);
    EXPECT_EQ (px (paint (a), 0, 0), 0xff000000u);
    EXPECT_EQ (px (paint (square), 0, 0), 0xff253a4fu); // the outline reaches the corner
    EXPECT_EQ (px (paint (square), 2, 2), 0xff132231u);

    EXPECT_EQ (lf.getTextButtonFont (a, 33).getHeight(), 13.0f);
    EXPECT_TRUE (lf.getTextButtonFont (a, 33).isBold());
    EXPECT_EQ (lf.getTextButtonFont (a, 34).getHeight(), 14.0f);

    juce::ComboBox box;
    EXPECT_EQ (lf.getComboBoxFont (box).getHeight(), 15.0f);
    EXPECT_EQ (lf.getPopupMenuFont().getHeight(), 16.0f);
    a.setLookAndFeel (nullptr);
    square.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, OutlineOnlyOnThePlainFaceAndDisabledLooksPlain)
{
    juce::TextButton plain ("x"), primary ("x"), stop ("x"), disabled ("x"), run ("x");
    stylePrimaryButton (primary);
    styleStopButton (stop);
    styleStopButton (disabled);
    disabled.setEnabled (false);
    styleRunToggle (run);

    for (auto* b : { &plain, &primary, &stop, &disabled, &run })
        adopt (*b, 100, 36);

    // Middle of the top edge: outline colour, or the face itself.
    EXPECT_EQ (px (paint (plain), 50, 0), 0xff253a4fu);
    EXPECT_EQ (px (paint (plain), 50, 5), 0xff132231u);
    EXPECT_EQ (px (paint (primary), 50, 0), 0xff1592c8u);
    EXPECT_EQ (px (paint (stop), 50, 0), 0xffff5d6cu);
    EXPECT_EQ (px (paint (disabled), 50, 0), 0xff1e3043u);
    EXPECT_EQ (px (paint (disabled), 50, 5), 0xff132231u);

    // The run toggle: a click toggles; blue while off, red while on, white text either way.
    EXPECT_TRUE (run.getClickingTogglesState());
    EXPECT_EQ (px (paint (run), 50, 2), 0xff1592c8u);
    run.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (px (paint (run), 50, 2), 0xffff5d6cu);
    EXPECT_EQ (run.findColour (juce::TextButton::textColourOnId).getARGB(), 0xffffffffu);
    EXPECT_EQ (run.findColour (juce::TextButton::textColourOffId).getARGB(), 0xffffffffu);

    for (auto* b : { &plain, &primary, &stop, &disabled, &run })
        b->setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, SwitchTrackFollowsTheHeight)
{
    EXPECT_FLOAT_EQ (VYRLookAndFeel::switchTrackHeight (40.0f), 30.0f);
    EXPECT_FLOAT_EQ (VYRLookAndFeel::switchTrackHeight (20.0f), 24.0f);
    EXPECT_FLOAT_EQ (VYRLookAndFeel::switchTrackHeight (27.0f), 27.0f);

    juce::ToggleButton on, off;
    on.setToggleState (true, juce::dontSendNotification);
    adopt (on, 200, 40);
    adopt (off, 200, 40);

    // 40 px high: a 30 × 48.6 track from y 5; the knob sits right when on, left when off.
    const auto onImg = paint (on), offImg = paint (off);
    EXPECT_EQ (px (onImg, 8, 20), 0xff3ddc97u);   // track visible left of the knob
    EXPECT_EQ (px (onImg, 34, 20), 0xffffffffu);  // knob: 48.6 − 2.5 − 25 = 21.1 … 46.1
    EXPECT_EQ (px (offImg, 40, 20), 0xff1a2c3eu); // track visible right of the knob
    EXPECT_EQ (px (offImg, 14, 20), 0xffffffffu); // knob: 2.5 … 27.5
    EXPECT_EQ (px (onImg, 20, 2), 0xff000000u);   // above the track
    EXPECT_EQ (px (onImg, 52, 20), 0xff000000u);  // right of the track (the text starts at 60)

    on.setLookAndFeel (nullptr);
    off.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, SliderAndComboShapes)
{
    juce::Slider s (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    s.setRange (0.0, 1.0);
    s.setValue (0.5);
    adopt (s, 200, 40);
    const auto img = paint (s);
    const int cy = 20;
    EXPECT_EQ (px (img, 15, cy), 0xff1592c8u);  // filled part left of the thumb
    EXPECT_EQ (px (img, 185, cy), 0xff1a2c3eu); // track right of the thumb
    EXPECT_EQ (px (img, 100, cy), 0xffffffffu); // white thumb at the value
    EXPECT_EQ (px (img, 15, cy - 5), 0xff000000u); // the track is 6 px high

    juce::ComboBox c;
    adopt (c, 200, 36);
    const auto cimg = paint (c);
    EXPECT_EQ (px (cimg, 0, 0), 0xff000000u);  // rounded corner (radius 12)
    EXPECT_EQ (px (cimg, 100, 0), 0xff132231u); // no outline

    // The chevrons' tips at (w − 18, h / 2 ∓ 6) are drawn in the arrow colour (anti-aliased).
    auto brightest = [&] (int x0, int y0)
    {
        int best = 0;
        for (int y = y0 - 1; y <= y0; ++y)
            for (int x = x0 - 1; x <= x0; ++x)
                best = juce::jmax (best, (int) cimg.getPixelAt (x, y).getRed());
        return best;
    };
    EXPECT_GT (brightest (182, 12), 0x80);
    EXPECT_GT (brightest (182, 24), 0x80);
    EXPECT_LT (brightest (182, 18), 0x40); // nothing between them

    s.setLookAndFeel (nullptr);
    c.setLookAndFeel (nullptr);
}
