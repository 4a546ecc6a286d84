// The distance-to-delay page: speed of sound, the delay texts and colours, the
// reference warning, the catalogue rebuild and the CSV it copies; a rendering
// at the main window's page size.
#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "pages/timing/DelayCalcPanel.h"
#include "tests/support/ChartTestHelpers.h"
#include "tests/support/ControlReach.h"
#include "tests/support/UiTestSupport.h"
#include "widgets/VYRLookAndFeel.h"

namespace
{
// The literals here hold Korean text as UTF-8 bytes. juce::String's plain const char* constructor
// expects ASCII, so anything with such characters has to be decoded through this.
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

// The leading spaces belong to the text: the page appends the warning straight after "m/s" in the
// speed label, so tests compare with speed + warning or with endsWith (warning).
const juce::String warning = u ("   (가장 먼 채널을 기준으로 고르세요 -- 음수 지연은 넣을 수 없습니다)");

// A catalogue entry whose group and colour are the same for every channel, so a test's channels
// differ only in id and name. The id is what a row's distance follows through a rebuild; the name
// is what the reference box and the CSV show.
ChannelDef channel (const juce::String& id, const juce::String& name)
{
    ChannelDef c;
    c.id = id;
    c.name = name;
    c.group = "G";
    c.colour = 0xff5eead4;
    return c;
}

// The channel catalogue is one instance shared by the whole process, and several tests replace its
// channels. The fixture puts the defaults back both before and after each test, so neither the
// order of the tests nor a test that ends early changes what the next one sees.
struct DelayCalcTest : ::testing::Test
{
    DelayCalcTest() { ChannelCatalogue::instance().channels = defaultChannels(); }
    ~DelayCalcTest() override { ChannelCatalogue::instance().channels = defaultChannels(); }

    // Moves the row's slider as a user would. The synchronous notification runs the page's handler
    // before setValue returns, so texts and colours can be checked at once. Rows count from 0,
    // while the ids of the reference box count from 1: row 0 is id 1.
    static void setDistance (DelayCalcPanel& page, size_t row, double cm)
    {
        page.getRows()[row].slider->setValue (cm, juce::sendNotificationSync);
    }

    static juce::uint32 colourOf (DelayCalcPanel& page, size_t row)
    {
        return page.getRows()[row].valueLabel->findColour (juce::Label::textColourId).getARGB();
    }

    // A fixture member, so it is built before and destroyed after the page that each test makes as
    // a local.
    AudioEngine engine;
};
} // namespace

TEST_F (DelayCalcTest, SpeedOfSoundFollowsTheTemperature)
{
    DelayCalcPanel page (engine);   // the farthest channel is the reference: no warning
    // The expected speeds lie on 331.3 + 0.606 * t: at 20 degrees 331.3 + 12.12 = 343.42, at -20
    // degrees 319.18. The last case, 343.723, needs a third decimal, which the label must show
    // without padding the others.
    const struct { double t; const char* speed; const char* label; } cases[] = {
        { 20.0, "343.42", "20.0" }, { -20.0, "319.18", "-20.0" }, { 60.0, "367.66", "60.0" }, { 20.5, "343.723", "20.5" },
    };
    for (auto& c : cases)
    {
        page.getTemperatureSlider().setValue (c.t, juce::sendNotificationSync);
        EXPECT_EQ (page.getSpeedLabel().getText(), u ("음속: ") + c.speed + " m/s") << c.t;
        EXPECT_EQ (page.getTemperatureLabel().getText(), u ("온도: ") + c.label + " C") << c.t;
    }
}

TEST_F (DelayCalcTest, DelayTextsAndColoursBySize)
{
    auto& catalogue = ChannelCatalogue::instance();
    catalogue.channels = { channel ("ref", "Ref"), channel ("a", "A"), channel ("b", "B"), channel ("c", "C"),
                           channel ("d", "D"), channel ("e", "E") };
    DelayCalcPanel page (engine);
    ASSERT_EQ (page.getRows().size(), 6u);
    // Row 0 has to be chosen explicitly: the page would open with the last of the six rows, the
    // farthest at 125 cm, as its reference.
    page.getReferenceBox().setSelectedId (1, juce::sendNotificationSync);

    setDistance (page, 0, 140);
    // The delay to add is (140 - cm) * 10 / 343.42 ms. For 120 cm that is 200 / 343.42 = 0.58. The
    // rows at 37 and 36 cm enclose the change from orange to red: 1030 / 343.42 = 2.999 and 1040 /
    // 343.42 = 3.028. The last row is level with the reference and stays green.
    const struct { double cm; const char* text; juce::uint32 colour; } rows[] = {
        { 120, "120 cm  |  추가 +0.58 ms", 0xffff9f43 },
        { 40, "40 cm  |  추가 +2.91 ms", 0xffff9f43 },
        { 37, "37 cm  |  추가 +3.00 ms", 0xffff9f43 },   // 2.999 ms unrounded
        { 36, "36 cm  |  추가 +3.03 ms", 0xffff5d6c },
        { 140, "140 cm  |  추가 +0.00 ms", 0xff3ddc97 },
    };
    for (size_t i = 0; i < std::size (rows); ++i)
        setDistance (page, i + 1, rows[i].cm);
    // Checked in a second pass, once every distance is set, so a row whose text or colour was
    // disturbed by a later slider is caught too.
    for (size_t i = 0; i < std::size (rows); ++i)
    {
        EXPECT_EQ (page.getRows()[i + 1].valueLabel->getText(), u (rows[i].text)) << i;
        EXPECT_EQ (colourOf (page, i + 1), rows[i].colour) << i;
    }
    // No row is farther than 140 cm, and one at exactly the reference's distance does not bring up
    // the warning.
    EXPECT_EQ (page.getSpeedLabel().getText(), u ("음속: 343.42 m/s"));
}

TEST_F (DelayCalcTest, FarthestChannelIsTheReferenceUntilAnotherIsChosen)
{
    // The page opens with the farthest channel as reference: no delay to add
    // is negative and there is no warning.
    DelayCalcPanel page (engine);
    const auto& rows = page.getRows();
    const auto n = rows.size();
    ASSERT_EQ (n, ChannelCatalogue::instance().channels.size());
    ASSERT_GT (n, 2u);
    // Default distances grow by 5 cm a row from 100 cm, which makes the last row the farthest and
    // its id n the reference.
    for (size_t i = 0; i < n; ++i)
        EXPECT_FLOAT_EQ (rows[i].distanceCm, 100.0f + 5.0f * (float) i);

    EXPECT_EQ (page.getReferenceBox().getSelectedId(), (int) n);
    EXPECT_EQ (page.getSpeedLabel().getText(), u ("음속: 343.42 m/s"));
    for (auto& r : rows)
        EXPECT_GE (r.delayMs, 0.0f) << r.id;
    // The last row's distance depends on how many default channels there are, so the 190 in the
    // text is replaced by the computed figure; 190 itself would be right for 19 channels.
    EXPECT_EQ (rows[n - 1].valueLabel->getText(), u ("190 cm  |  추가 +0.00 ms").replace ("190", juce::String (100 + 5 * (int) (n - 1))));

    // A nearer reference: the warning, and negative delays for the farther rows.
    page.getReferenceBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (page.getSpeedLabel().getText(), u ("음속: 343.42 m/s") + warning);
    // Row 1 is at 105 cm, 5 cm beyond the reference: -50 / 343.42 = -0.146 ms, shown as -0.15. A
    // negative delay keeps the green of a small one.
    EXPECT_TRUE (rows[1].valueLabel->getText().endsWith (u ("추가 -0.15 ms")));
    EXPECT_EQ (colourOf (page, 1), 0xff3ddc97u);
    EXPECT_TRUE (rows[n - 1].valueLabel->getText().contains ("-"));

    // A catalogue change keeps the chosen reference; one that drops it falls
    // back to the farthest channel.
    page.refreshChannels();
    EXPECT_EQ (page.getReferenceBox().getSelectedId(), 1);
    auto& catalogue = ChannelCatalogue::instance();
    // Removes the very channel chosen as reference. The others keep their distances, so the
    // farthest is still the last one, now with id n - 1, and the warning goes away.
    catalogue.channels.erase (catalogue.channels.begin());
    page.refreshChannels();
    EXPECT_EQ (page.getReferenceBox().getSelectedId(), (int) n - 1);
    EXPECT_EQ (page.getSpeedLabel().getText(), u ("음속: 343.42 m/s"));
}

TEST_F (DelayCalcTest, WarningIsShownWholeAtTheSmallestPage)
{
    // Declared outside the inner block so that it outlives the page, which uses it as the default
    // look and feel for its fonts and its layout.
    VYRLookAndFeel lnf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
    {
        DelayCalcPanel page (engine);
        page.getReferenceBox().setSelectedId (1, juce::sendNotificationSync);
        ASSERT_TRUE (page.getSpeedLabel().getText().endsWith (warning));
        for (int width : { 956, 1296 })
        {
            page.setBounds (0, 0, width, 418);
            EXPECT_TRUE (UiTest::showsWholeText (page.getSpeedLabel())) << width << " px: "
                                                                        << page.getSpeedLabel().getBounds().toString();
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST_F (DelayCalcTest, DistancesAndReferenceSurviveACatalogueChange)
{
    auto& catalogue = ChannelCatalogue::instance();
    catalogue.channels = { channel ("a", "A"), channel ("b", "B"), channel ("c", "C") };
    DelayCalcPanel page (engine);
    // 250 cm is far from any default, so it can only turn up again if it was carried over, and it
    // makes "b" the farthest channel, which keeps the warning away.
    setDistance (page, 1, 250);
    page.getReferenceBox().setSelectedId (2, juce::sendNotificationSync);

    // "b" moves to the front, "a" goes away, "n" is new at position 2.
    catalogue.channels = { channel ("b", "B"), channel ("c", "C"), channel ("n", "N") };
    page.refreshChannels();
    ASSERT_EQ (page.getRowIds(), juce::StringArray ({ "b", "c", "n" }));
    // Distances follow the id, not the position: "c" keeps the 110 cm of its old position 2, where
    // position 1 would give it 105. "n" has no earlier distance and takes the default of position
    // 2, 100 + 2 * 5 = 110.
    EXPECT_FLOAT_EQ (page.getRows()[0].distanceCm, 250.0f);
    EXPECT_FLOAT_EQ (page.getRows()[1].distanceCm, 110.0f);
    EXPECT_FLOAT_EQ (page.getRows()[2].distanceCm, 110.0f);
    // The reference follows its channel as well: "b" was id 2 and is now id 1.
    EXPECT_EQ (page.getReferenceBox().getSelectedId(), 1);
    EXPECT_EQ (page.getReferenceBox().getText(), "B");
    EXPECT_EQ (page.getSpeedLabel().getText(), u ("음속: 343.42 m/s"));

    // A row's slider still writes its own channel after the rebuild.
    setDistance (page, 2, 30);
    EXPECT_FLOAT_EQ (page.getRows()[2].distanceCm, 30.0f);
    EXPECT_EQ (page.getRows()[2].valueLabel->getText(), u ("30 cm  |  추가 +6.41 ms"));
}

TEST_F (DelayCalcTest, CsvQuotesOnlyTheNamesThatNeedIt)
{
    auto& catalogue = ChannelCatalogue::instance();
    // A single channel is its own reference, hence the delay of 0.000. The space and the Korean
    // letters in its name do not call for quotes.
    catalogue.channels = { channel ("a", u ("앞 왼쪽")) };
    {
        DelayCalcPanel page (engine);
        EXPECT_EQ (page.csvText(), u ("Channel,Distance(cm),DelayToAdd(ms)\n앞 왼쪽,100,0.000\n"));
    }

    catalogue.channels = { channel ("a", "Door, \"big\" L"), channel ("b", "Two\nLines") };
    DelayCalcPanel page (engine);
    page.getReferenceBox().setSelectedId (1, juce::sendNotificationSync);
    // 34 cm nearer than the reference: 340 / 343.42 = 0.990 ms. The CSV gives three decimals where
    // the page's labels give two.
    setDistance (page, 1, 66);
    EXPECT_EQ (page.csvText(), "Channel,Distance(cm),DelayToAdd(ms)\n"
                               "\"Door, \"\"big\"\" L\",100,0.000\n"
                               "\"Two\nLines\",66,0.990\n");

    // A comma, a quote or a carriage return puts the field in quotes, and quotes inside it are
    // doubled; the line feed is covered by the name "Two\nLines" above.
    const struct { const char* in; const char* out; } fields[] = {
        { "Plain", "Plain" }, { "a,b", "\"a,b\"" }, { "say \"x\"", "\"say \"\"x\"\"\"" }, { "cr\rx", "\"cr\rx\"" }, { "", "" },
    };
    for (auto& f : fields)
        EXPECT_EQ (DelayCalcPanel::csvField (f.in), juce::String (f.out)) << f.in;
}

TEST_F (DelayCalcTest, RendersWithItsWarning)
{
    VYRLookAndFeel lnf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
    {
        DelayCalcPanel page (engine);
        page.setBounds (0, 0, 1296, 682);
        page.getReferenceBox().setSelectedId (1, juce::sendNotificationSync);
        setDistance (page, 2, 40);
        // Taken after the reference and the distance are set, since the pixel checks below compare
        // this image with the page's current texts and colours.
        const auto image = page.createComponentSnapshot (page.getLocalBounds());
        EXPECT_TRUE (UiTest::writePng (image, juce::File (VYR_TEST_OUTPUT_DIR), "timing", "delay-calc.png"));

        // The warning shows whole, drawn across the speed label; every row in
        // view draws its delay in the colour of its size (row 3, 60 cm nearer
        // than the reference: +1.75 ms in orange).
        auto& speed = page.getSpeedLabel();
        ASSERT_TRUE (speed.getText().endsWith (warning));
        EXPECT_TRUE (UiTest::showsWholeText (speed));
        const auto speedText = ChartTest::boundsOf (image, juce::Colour (0xff1592c8), ChartTest::areaIn (page, speed), 30);
        EXPECT_GT (speedText.getWidth(), speed.getWidth() / 2) << speedText.toString();

        const auto view = ChartTest::areaIn (page, page.getRowsViewport());
        int shown = 0;
        for (auto& row : page.getRows())
        {
            const auto box = ChartTest::areaIn (page, *row.valueLabel);
            // Rows scrolled out of the viewport, or cut by its edge, are not drawn whole in the
            // image, so they are passed over.
            if (! view.contains (box))
                continue;
            const auto colour = row.valueLabel->findColour (juce::Label::textColourId);
            EXPECT_GT (ChartTest::boundsOf (image, colour, box, 30).getWidth(), 60) << row.id;
            EXPECT_TRUE (UiTest::showsWholeText (*row.valueLabel)) << row.id;
            ++shown;
        }
        // Without this the loop would also pass if no row at all lay within the view.
        EXPECT_GE (shown, 3);
        EXPECT_EQ (colourOf (page, 2), 0xffff9f43u);
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
