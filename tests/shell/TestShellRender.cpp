// Renders the navigation bars and a sample of styled controls into PNG files
// under VYR_TEST_OUTPUT_DIR (no display needed), to be looked at by eye, and
// checks a few pixels that must hold whatever the fonts do.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"

#include <cmath>

#include "shell/FlowBar.h"
#include "widgets/Segmented.h"
#include "shell/StatusBar.h"
#include "shell/StageRail.h"
#include "shell/StageTable.h"
#include "shell/TopBar.h"
#include "widgets/VYRLookAndFeel.h"

namespace
{
    juce::File outputDir()
    {
        auto dir = juce::File (VYR_TEST_OUTPUT_DIR).getChildFile ("shell");
        dir.createDirectory();
        return dir;
    }

    void writePng (const juce::Image& image, const juce::String& name)
    {
        auto file = outputDir().getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat png;
        ASSERT_TRUE (png.writeImageToStream (image, out));
    }

    juce::Image render (juce::Component& c)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    }

    juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

    struct Root : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (VYRLookAndFeel::windowColour)); }
    };

    // A page-like card holding one control of each kind the look-and-feel styles.
    struct ControlSample : juce::Component
    {
        juce::TextButton plain { u ("기본 버튼") }, primary { u ("측정 시작") }, run { u ("실행 중") },
                         stop { u ("정지") }, disabled { u ("사용 불가") }, narrow { u ("아주 긴 버튼 글자") };
        juce::ToggleButton switchOff { u ("크로스오버 미리듣기") }, switchOn { u ("EQ 적용") };
        juce::ComboBox combo;
        juce::Slider slider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
        juce::Slider knob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
        juce::Label valueLabel { {}, "-12.5 dB" }, caption { {}, u ("입력 채널 − 왼쪽 ✓") };
        juce::TextEditor editor;
        Segmented segmented;

        ControlSample()
        {
            stylePrimaryButton (primary);
            styleRunToggle (run);
            run.setToggleState (true, juce::dontSendNotification);
            styleStopButton (stop);
            disabled.setEnabled (false);
            switchOn.setToggleState (true, juce::dontSendNotification);
            combo.addItemList ({ u ("48000 Hz · 512 샘플"), "44100 Hz" }, 1);
            combo.setSelectedId (1);
            slider.setRange (0.0, 10.0);
            slider.setValue (6.5);
            knob.setRange (0.0, 1.0);
            knob.setValue (0.4);
            editor.setText (u ("차량 이름"));
            segmented.setOptions ({ "1/3", "1/6", "1/12", "1/24" });
            segmented.setSelectedIndex (1, false);

            for (juce::Component* c : std::initializer_list<juce::Component*> { &plain, &primary, &run, &stop, &disabled, &narrow,
                                                                                 &switchOff, &switchOn, &combo, &slider, &knob,
                                                                                 &valueLabel, &caption, &editor, &segmented })
                addAndMakeVisible (c);
        }

        void resized() override
        {
            plain.setBounds (20, 20, 120, 36);
            primary.setBounds (150, 20, 120, 36);
            run.setBounds (280, 20, 120, 36);
            stop.setBounds (410, 20, 90, 36);
            disabled.setBounds (510, 20, 110, 30);
            narrow.setBounds (630, 20, 70, 30);
            switchOff.setBounds (20, 70, 220, 40);
            switchOn.setBounds (250, 70, 160, 20);
            combo.setBounds (20, 125, 220, 36);
            slider.setBounds (260, 125, 240, 36);
            knob.setBounds (520, 110, 70, 70);
            valueLabel.setBounds (20, 180, 100, 30);
            caption.setBounds (130, 180, 220, 30);
            editor.setBounds (360, 180, 200, 32);
            segmented.setBounds (20, 225, segmented.getIdealWidth(), 34);
        }

        void paint (juce::Graphics& g) override
        {
            g.setColour (juce::Colour (0xff0d1925));
            g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);
        }
    };
}

class ShellRender : public ::testing::Test
{
protected:
    VYRLookAndFeel lookAndFeel;
};

TEST_F (ShellRender, ShellAt1440x900)
{
    Root root;
    root.setLookAndFeel (&lookAndFeel);
    root.setSize (1440, 900);

    AudioEngine engine; // no device opened
    StageRail rail;
    TopBar top;
    FlowBar flow;
    StatusBar status (engine);
    ControlSample sample;

    for (juce::Component* c : std::initializer_list<juce::Component*> { &rail, &top, &flow, &status, &sample })
        root.addAndMakeVisible (c);

    rail.setBounds (0, 0, 100, 900 - 64);
    top.setBounds (100, 0, 1340, 80);
    flow.setBounds (100, 80, 1340, 50);
    status.setBounds (0, 900 - 64, 1440, 64);
    sample.setBounds (122, 142, 720, 290);

    const auto loc = findPage ("liveeq");
    rail.setStage (loc.stage);
    rail.setDone ({ true, false, false, false, false, false });
    top.setLocation (loc);
    top.setModeBadge ("AUTO 3/19");
    top.setMicCalibration (true, "UMIK-1 7001234");
    top.helpShown = true;

    Motion::animationsEnabled = false; // fills at once
    flow.setProgress ({ 1.0f, 0.5f, 0.0f, 0.0f, 0.2f, 0.0f }, loc.stage);
    Motion::animationsEnabled = true;

    // Two seconds of a level rising to −20 dBFS and falling away, then silence.
    for (int i = 0; i < 100; ++i)
    {
        const float db = i < 60 ? -50.0f + (float) i * 0.5f : (i < 70 ? -20.0f - (float) (i - 60) * 3.0f : -90.0f);
        status.update (std::pow (10.0f, db / 20.0f), StatusBar::deviceLine (engine.deviceManager));
    }

    auto shot = render (root);
    writePng (shot, "shell-1440x900.png");

    // Status bar: background and card.
    EXPECT_EQ (shot.getPixelAt (4, 900 - 32).getARGB(), 0xff07101au);
    EXPECT_EQ (shot.getPixelAt (720, 900 - 64 + 4).getARGB(), 0xff253a4fu);

    // Rail background and its right-edge line.
    EXPECT_EQ (shot.getPixelAt (50, 86).getARGB(), 0xff0a1520u);
    EXPECT_EQ (shot.getPixelAt (99, 400).getARGB(), 0xff1e3043u);
    // Current rail item's accent bar at the left edge (stage 3 item: y = 96 + 3 * 72).
    EXPECT_EQ (shot.getPixelAt (1, 96 + 3 * 72 + 30).getARGB(), 0xff4fd1ffu);
    // The help button is filled with the accent while the help pane is shown.
    EXPECT_EQ (shot.getPixelAt (100 + 1340 - 64 + 20, 20 + 8).getARGB(), 0xff1592c8u);
    // Primary and stop buttons: their colour right up to the edge (no outline).
    EXPECT_EQ (shot.getPixelAt (122 + 150 + 60, 142 + 20 + 1).getARGB(), 0xff1592c8u);
    EXPECT_EQ (shot.getPixelAt (122 + 410 + 45, 142 + 20 + 1).getARGB(), 0xffff5d6cu);
    // A run toggle that is on is red.
    EXPECT_EQ (shot.getPixelAt (122 + 280 + 60, 142 + 20 + 1).getARGB(), 0xffff5d6cu);
    // The plain button carries the outline colour on its top edge.
    EXPECT_EQ (shot.getPixelAt (122 + 20 + 60, 142 + 20).getARGB(), 0xff253a4fu);

    root.removeAllChildren();
    root.setLookAndFeel (nullptr);
}

TEST_F (ShellRender, BarsOnTheirOwn)
{
    Root root;
    root.setLookAndFeel (&lookAndFeel);
    root.setSize (1340, 80 + 50);

    TopBar top;
    FlowBar flow;
    root.addAndMakeVisible (top);
    root.addAndMakeVisible (flow);
    top.setBounds (0, 0, 1340, 80);
    flow.setBounds (0, 80, 1340, 50);

    top.setLocation (findPage ("thd"));
    flow.setProgress ({}, 4);
    writePng (render (root), "topbar-flowbar-verify.png");

    // Hover states: a group tab, then the assistant button.
    const auto items = top.layoutItems();
    top.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), items[1].bounds.getCentre().toFloat(),
                                     {}, 0, 0, 0, 0, 0, &top, &top, juce::Time(), {}, juce::Time(), 1, false));
    auto hoveredTab = render (root);
    writePng (hoveredTab, "topbar-hover-tab.png");
    // An unselected hovered tab gets a faint light fill over the tray.
    EXPECT_NE (hoveredTab.getPixelAt (items[1].bounds.getX() + 4, items[1].bounds.getCentreY()).getARGB(), 0xff0d1925u);
    EXPECT_EQ (hoveredTab.getPixelAt (items[0].bounds.getX() + 4, items[0].bounds.getCentreY()).getARGB(), 0xff0d1925u);

    top.setLocation (findPage ("session"));
    top.setMicCalibration (true, {});
    flow.setProgress ({}, -1);
    writePng (render (root), "topbar-flowbar-report.png");

    // The widest tab row of the table at the narrowest top bar (1100 px window),
    // in AUTO mode: the chips shrink to dots, the tabs close up.
    PageLocation widest;
    int widestEnd = 0;
    for (int st = 0; st < (int) stageTable().size(); ++st)
        for (int gi = 0; gi < (int) stageTable()[(size_t) st].groups.size(); ++gi)
            for (const auto& it : TopBar::layoutItems (3000, { st, gi, 0 }))
                if (it.kind <= TopBar::pageTab && it.bounds.getRight() > widestEnd)
                {
                    widestEnd = it.bounds.getRight();
                    widest = { st, gi, 0 };
                }
    for (int W : { 1000, 1180 })
    {
        root.setSize (W, 80);
        top.setBounds (0, 0, W, 80);
        flow.setBounds (0, 80, W, 0);
        top.setLocation (widest);
        top.setModeBadge ("AUTO 12/19");
        top.setMicCalibration (true, "UMIK-1 7103946");
        writePng (render (root), "topbar-narrow-" + juce::String (W) + ".png");
    }

    root.removeAllChildren();
    root.setLookAndFeel (nullptr);
}
