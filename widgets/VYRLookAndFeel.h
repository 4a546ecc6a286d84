#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The dark look of everything inside the main window: rounded controls, the
// blue accent, bold button texts, pill-shaped switches and sliders with round
// white thumbs. The main component owns one and sets it on itself.
//
// Its constructor also installs the program's font mapping (see Fonts) as the
// process-wide default, because JUCE resolves fonts through the default
// look-and-feel only.
class VYRLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // Palette.
    static constexpr juce::uint32 windowColour      = 0xff07101a;
    static constexpr juce::uint32 controlFace       = 0xff132231;
    static constexpr juce::uint32 sliderTrack       = 0xff1a2c3e;
    static constexpr juce::uint32 accent            = 0xff1592c8;
    static constexpr juce::uint32 mainText          = 0xffecf1f6;
    static constexpr juce::uint32 secondaryText     = 0xffa7b5c4;
    static constexpr juce::uint32 mutedText         = 0xff6f8094;
    static constexpr juce::uint32 outline           = 0xff253a4f;
    static constexpr juce::uint32 popupBackground   = 0xff0d1925;
    static constexpr juce::uint32 disabledOutline   = 0xff1e3043;
    static constexpr juce::uint32 switchOn          = 0xff3ddc97;

    // Colours the pages share.
    static constexpr juce::uint32 cardBackground    = popupBackground; // cards and panels on the window
    static constexpr juce::uint32 plotBackground    = 0xff09131d; // inside charts, plots and strips
    static constexpr juce::uint32 frame             = 0x99253a4f; // 1 px frame of charts and boxes: outline at 60 %
    static constexpr juce::uint32 highlight         = 0xff4fd1ff; // the live trace, the current step, a good state
    static constexpr juce::uint32 notice            = 0xffffb547; // amber: target curves, the microphone, notes to read
    static constexpr juce::uint32 good              = switchOn;   // green: done, in range, a pass
    static constexpr juce::uint32 caution           = 0xffff9f43; // orange: something to check
    static constexpr juce::uint32 alert             = 0xffff5d6c; // red: a fault, clipping, a stop button

    VYRLookAndFeel();

    // min(min(w, h) × 0.35, limit): 10 for buttons, 12 for text fields and combo boxes.
    static float cornerRadius (float w, float h, float limit);
    // The radius a button is drawn with: its "cornerRadius" property when set,
    // else cornerRadius (w, h, 10).
    static float buttonCornerRadius (const juce::Component& button);

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    // scroll bar
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;

    // button
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // text editor
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    // pop-up menu
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    // combo box
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // label
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    // slider
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;

    // Geometry of a switch track for a toggle button of height h.
    static float switchTrackHeight (float buttonHeight);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VYRLookAndFeel)
};

// Shared button colours, set on the button itself. All three use white text.
// Start buttons of measuring pages: a click toggles; blue while off, red while on.
void styleRunToggle (juce::TextButton& button);
// The main action of a page or dialog: blue.
void stylePrimaryButton (juce::TextButton& button);
// A stop action: red.
void styleStopButton (juce::TextButton& button);
