/*
 * Renders look-and-feel drawing and components into images and probes their pixels. It covers the
 * combo box's colours and layout, popup menu items with tick, highlight and rules, the rotary arc,
 * which starts from the centre for ranges around zero, and the coverage slider's text, thumb, fill
 * and hover colours. It also checks ParameterSlider's layout and hover card. renderImage starts
 * from a cleared ARGB image, so alpha 0 marks a pixel nothing drew on. isNear compares red, green
 * and blue within a tolerance and ignores alpha.
 */
#include "TestHelpers.h"
#include "ui/ModernCoverageSlider.h"
#include "ui/ModernLookAndFeels.h"
#include "ui/ParameterSlider.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Passing true clears the image to transparent; the alpha-0 checks below depend on this.
juce::Image renderImage (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

// Every channel must be within the tolerance, 24 by default; alpha is not compared.
bool isNear (juce::Colour actual, juce::Colour expected, int tolerance = 24)
{
    return std::abs (actual.getRed() - expected.getRed()) <= tolerance &&
           std::abs (actual.getGreen() - expected.getGreen()) <= tolerance &&
           std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
}

juce::MouseEvent mouseEventFor (juce::Component& component)
{
    return testing_helpers::makeMouseEvent (component, {}, {}, {});
}
} // namespace

//==============================================================================
TEST (ModernComboBoxLook, ColourTableUsesTheBrightenedThistleForTexts)
{
    // Each colour id must resolve to exactly the listed ARGB value, and popup menus get no border.
    ModernComboBoxLookAndFeel look;
    const std::vector<std::pair<int, juce::uint32>> expected{
        {juce::ComboBox::backgroundColourId, 0xff2d2d2d},
        {juce::ComboBox::textColourId, 0xffe3d1e3},
        {juce::ComboBox::outlineColourId, 0xff808080},
        {juce::ComboBox::arrowColourId, 0xffffffff},
        {juce::PopupMenu::backgroundColourId, 0xff2d2d2d},
        {juce::PopupMenu::textColourId, 0xffe3d1e3},
        {juce::PopupMenu::highlightedBackgroundColourId, 0xff4a4a4a},
        {juce::PopupMenu::highlightedTextColourId, 0xff40e0d0},
        {juce::PopupMenu::headerTextColourId, 0xff888888},
    };

    for (const auto& [id, argb] : expected)
        EXPECT_EQ (look.findColour (id).getARGB(), argb) << "colour id " << std::hex << id;

    EXPECT_EQ (look.getPopupMenuBorderSize(), 0);
}

// At 150 × 26 the label takes 150 − 26 = 124, which leaves a square as wide as the box is high for
// the chevron, with its tip at 124 + 13 = 137. At 20 wide, 20 − 26 is below zero, so the label
// gets width 0 while the chevron still shows at x 10.
TEST (ModernComboBoxLook, PlacesTextLeftOfASquareChevronArea)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> expectedLabel;
        juce::Point<int> chevronTip; // lowest point of the chevron: bright
        juce::Point<int> outsideChevron;
    };

    const Case cases[]{
        {150, 26, {0, 0, 124, 26}, {137, 15}, {120, 13}},
        {20, 26, {0, 0, 0, 26}, {10, 15}, {10, 4}},
    };

    for (const auto& c : cases)
    {
        ModernComboBoxLookAndFeel look;
        juce::ComboBox box;
        box.setLookAndFeel (&look);
        box.setSize (c.width, c.height);

        juce::Label label;
        look.positionComboBoxText (box, label);
        EXPECT_EQ (label.getBounds(), c.expectedLabel) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), 16.0f);
        EXPECT_FLOAT_EQ (label.getFont().getExtraKerningFactor(), 0.1f);

        const auto image =
            renderImage (c.width, c.height,
                         [&] (juce::Graphics& g) { look.drawComboBox (g, c.width, c.height, false, 0, 0, 0, 0, box); });
        EXPECT_TRUE (isNear (image.getPixelAt (c.chevronTip.x, c.chevronTip.y), juce::Colours::white, 60))
            << c.width << "x" << c.height;
        EXPECT_TRUE (isNear (image.getPixelAt (c.outsideChevron.x, c.outsideChevron.y), juce::Colour (0xff2d2d2d)))
            << c.width << "x" << c.height;
        box.setLookAndFeel (nullptr);
    }
}

namespace
{
/** Leftmost column holding a pixel close to the colour, or -1. */
int leftmostColumnOf (const juce::Image& image, juce::Colour colour, int fromX = 0)
{
    for (int x = fromX; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getAlpha() > 200 && isNear (image.getPixelAt (x, y), colour, 40))
                return x;
    return -1;
}

// The image reaches from the origin to the area's bottom-right corner, so an area offset downward
// is drawn where it lies. The item is always active, with no shortcut, icon or colour.
juce::Image renderItem (ModernComboBoxLookAndFeel& look, juce::Rectangle<int> area, const juce::String& text,
                        bool isSeparator, bool isHighlighted, bool isTicked)
{
    return renderImage (area.getRight(), area.getBottom(),
                        [&] (juce::Graphics& g) {
                            look.drawPopupMenuItem (g, area, isSeparator, true, isHighlighted, isTicked, false, text,
                                                    {}, nullptr, nullptr);
                        });
}
} // namespace

// The tick colour appears only on the ticked item, starting at column 4 to 6. Its text moves right
// by 24 − 2 = 22 px, ±1, from a start at or beyond column 13. Highlighting fills the background,
// so pixel (5, 12) is the highlight colour instead of transparent, and it leaves the text where it
// was.
TEST (ModernComboBoxLook, TickedItemShowsCheckMarkAndShiftsItsText)
{
    ModernComboBoxLookAndFeel look;
    const juce::Colour text (0xffe3d1e3), tick (0xff40e0d0);
    const juce::Rectangle<int> area (0, 0, 200, 24);

    const auto plain = renderItem (look, area, "Hard Clip", false, false, false);
    const auto ticked = renderItem (look, area, "Hard Clip", false, false, true);
    const auto highlighted = renderItem (look, area, "Hard Clip", false, true, false);

    EXPECT_EQ (leftmostColumnOf (plain, tick), -1);
    EXPECT_GE (leftmostColumnOf (ticked, tick), 4);
    EXPECT_LE (leftmostColumnOf (ticked, tick), 6);

    // The tick takes a square as wide as the item is high (24 less the 1-pixel inset on each side).
    const auto plainTextX = leftmostColumnOf (plain, text);
    EXPECT_GE (plainTextX, 13);
    EXPECT_NEAR (leftmostColumnOf (ticked, text, 10) - plainTextX, 22, 1);

    // Highlighting changes the background only.
    EXPECT_EQ (leftmostColumnOf (highlighted, text), plainTextX);
    EXPECT_TRUE (isNear (highlighted.getPixelAt (5, 12), juce::Colour (0xff4a4a4a), 4));
    EXPECT_EQ (plain.getPixelAt (5, 12).getAlpha(), 0);
}

// The expected separator rows fit y + (height − 1) / 2 truncated: 10 + 4.5 gives 14, 10 + 4 gives
// 14, and 10 + 0 gives 10. Each separator starts at column 5. Text items "---" and "___" draw a
// single rule at row 1 from column 13, while "----" is drawn as text.
TEST (ModernComboBoxLook, SeparatorsAndRuleItemsDrawOneLine)
{
    ModernComboBoxLookAndFeel look;

    struct Case
    {
        juce::Rectangle<int> area;
        juce::String text;
        bool isSeparator;
        std::vector<int> expectedRows; // rows holding any drawn pixel
        int expectedFirstColumn;
    };

    const Case cases[]{
        {{0, 10, 100, 10}, {}, true, {14}, 5}, // 4.5 truncates to 4
        {{0, 10, 100, 9}, {}, true, {14}, 5},     {{0, 10, 100, 1}, {}, true, {10}, 5},
        {{0, 0, 200, 24}, "---", false, {1}, 13}, {{0, 0, 200, 24}, "___", false, {1}, 13},
    };

    for (const auto& c : cases)
    {
        const auto image = renderItem (look, c.area, c.text, c.isSeparator, false, false);
        std::vector<int> rows;
        int firstColumn = -1;

        // Rows are scanned in rising order, so checking the last entry is enough to record each
        // row once.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                {
                    if (rows.empty() || rows.back() != y)
                        rows.push_back (y);
                    if (firstColumn < 0 || x < firstColumn)
                        firstColumn = x;
                }

        EXPECT_EQ (rows, c.expectedRows) << c.area.toString() << " '" << c.text << "'";
        EXPECT_EQ (firstColumn, c.expectedFirstColumn) << c.area.toString() << " '" << c.text << "'";
    }

    // Four dashes are ordinary text, drawn across the middle of the item.
    const auto dashes = renderItem (look, {0, 0, 200, 24}, "----", false, false, false);
    EXPECT_EQ (dashes.getPixelAt (30, 1).getAlpha(), 0);
    EXPECT_GT (leftmostColumnOf (dashes, juce::Colour (0xffe3d1e3)), 0);
}

//==============================================================================
namespace
{
// Angles run clockwise from 12 o'clock: sin gives the x offset, and y subtracts cos because screen
// y grows downward. For example, angle 2π at distance 10 from (50, 50) is (50, 40).
juce::Point<int> pointAt (juce::Point<float> centre, float angle, float distance)
{
    return juce::Point<float> (centre.x + distance * std::sin (angle), centre.y - distance * std::cos (angle))
        .roundToInt();
}

// Beyond being near thistle, red must exceed 150, which sets the arc apart from darker shades of
// that hue.
bool isArcColour (juce::Colour c)
{
    return isNear (c, juce::Colours::thistle, 40) && c.getRed() > 150;
}
} // namespace

TEST (ModernSliderLook, ArcStartsAtTheCentreForRangesAroundZero)
{
    using juce::MathConstants;
    // The sweep from 1.2π to 2.8π has its middle, 2π, at the top, which is where proportion 0.5
    // lands.
    const auto start = 1.2f * MathConstants<float>::pi, end = 2.8f * MathConstants<float>::pi;
    const juce::Point<float> centre (50.0f, 50.0f);
    constexpr float radius = 50.0f;

    struct Case
    {
        double minimum, maximum, value;
        bool enabled;
        std::vector<float> arcAngles, clearAngles;
        bool pointerInFillColour;
    };

    const auto pi = MathConstants<float>::pi;
    // With a range around zero the arc runs from the top to the value: 0.5 gives proportion 0.75,
    // angle 2.4π, so 2.2π and 2.3π are filled while 1.7π and 1.8π stay clear. A unipolar range
    // fills from the start, 0.75 reaching 2.4π. A disabled slider and a value at the minimum draw
    // no arc. The pointer takes the fill colour only for the near-zero cases.
    const Case cases[]{
        {0.0, 1.0, 0.75, true, {1.5f * pi, 2.2f * pi}, {2.6f * pi}, false},
        {0.0, 1.0, 0.75, false, {}, {1.5f * pi, 2.2f * pi}, false},
        {-1.0, 1.0, 0.0, true, {2.0f * pi + 0.12f, 2.0f * pi - 0.12f}, {2.3f * pi, 1.7f * pi}, true},
        {-1.0, 1.0, 0.0005, true, {2.0f * pi - 0.12f}, {2.3f * pi}, true},
        {-1.0, 1.0, 0.5, true, {2.2f * pi, 2.3f * pi}, {1.8f * pi, 1.7f * pi}, false},
        {-1.0, 1.0, -0.5, true, {1.8f * pi, 1.7f * pi}, {2.2f * pi, 2.3f * pi}, false},
        {0.0, 10.0, 0.0, true, {}, {2.0f * pi, 1.5f * pi}, false},
    };

    for (const auto& c : cases)
    {
        ModernSliderLookAndFeel look;
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&look);
        slider.setRange (c.minimum, c.maximum);
        slider.setValue (c.value);
        slider.setEnabled (c.enabled);

        // Uses the slider's own mapping so the probes sit on the same angle the drawing gets.
        const auto proportion = (float)slider.valueToProportionOfLength (c.value);
        const auto image = renderImage (100, 100,
                                        [&] (juce::Graphics& g)
                                        { look.drawRotarySlider (g, 0, 0, 100, 100, proportion, start, end, slider); });
        const auto label = juce::String (c.minimum) + ".." + juce::String (c.maximum) + " @ " + juce::String (c.value) +
                           (c.enabled ? "" : " disabled");

        for (auto angle : c.arcAngles)
        {
            const auto p = pointAt (centre, angle, 0.85f * radius);
            EXPECT_TRUE (isArcColour (image.getPixelAt (p.x, p.y))) << label << " angle " << angle;
        }

        for (auto angle : c.clearAngles)
        {
            const auto p = pointAt (centre, angle, 0.85f * radius);
            EXPECT_FALSE (isArcColour (image.getPixelAt (p.x, p.y))) << label << " angle " << angle;
        }

        const auto angle = start + proportion * (end - start);
        // The pointer is probed at 0.6 × 0.95 of the radius along the value's angle, and it must
        // always be bright.
        const auto pointer = pointAt (centre, angle, 0.6f * 0.95f * radius);
        const auto pointerColour = image.getPixelAt (pointer.x, pointer.y);
        EXPECT_EQ (isArcColour (pointerColour), c.pointerInFillColour) << label;
        EXPECT_GT (pointerColour.getBrightness(), 0.7f) << label;
        slider.setLookAndFeel (nullptr);
    }
}

//==============================================================================
TEST (ModernCoverageSlider, BubbleTextTruncatesTheValueTimesHundred)
{
    // Truncation shows in two cases. The float 0.29f is slightly below 0.29, so it gives 28.99…,
    // shown as 28. -0.005 gives -0.5, shown as 0 with no minus sign.
    const std::vector<std::pair<double, juce::String>> cases{
        {(double)0.29f, "28%"}, {0.5, "50%"}, {-3.0, "-300%"}, {1.0, "100%"}, {-0.005, "0%"},
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (ModernCoverageSlider::bubbleText (value), text) << value;
}

TEST (ModernCoverageSlider, ThumbAndFillFollowTheValue)
{
    struct Case
    {
        double value;
        int thumbX;
        bool fillShown;
    };

    // The thumb centre is at 10 + 180 × proportion: 10 at 0, 190 at 1, 100 at 0.5. The fill is
    // probed 15 px left of it.
    const Case cases[]{{0.0, 10, false}, {1.0, 190, true}, {0.5, 100, true}};

    for (const auto& c : cases)
    {
        ModernCoverageSlider slider;
        slider.setRange (0.0, 1.0, 0.01);
        slider.setValue (c.value);
        slider.setSize (200, 22);
        const auto image = slider.createComponentSnapshot (slider.getLocalBounds(), true, 1.0f);

        EXPECT_TRUE (isNear (image.getPixelAt (c.thumbX, 10), juce::Colours::white, 40)) << c.value;
        const auto fillProbe = image.getPixelAt (c.thumbX - 15, 11);
        EXPECT_EQ (isNear (fillProbe, juce::Colours::orange, 50), c.fillShown) << c.value;
    }
}

TEST (ModernCoverageSlider, ThumbLightsUpWhileHoveredAndPressed)
{
    ModernCoverageSlider slider;
    slider.setRange (0.0, 1.0, 0.01);
    slider.setValue (0.5);
    slider.setSize (200, 22);

    // A press moves the value to the pointer, so the thumb is looked for where the value now puts it.
    const auto thumbColour = [&]
    {
        // Recomputes the thumb centre as 10 + 180 × proportion, rounded to the nearest pixel, from
        // whatever value the slider has now.
        const auto x = 10 + juce::roundToInt (180.0 * slider.valueToProportionOfLength (slider.getValue()));
        return slider.createComponentSnapshot (slider.getLocalBounds(), true, 1.0f).getPixelAt (x, 11);
    };

    const juce::Colour rest (0xfff0f0f0), hover (0xff00d4ff), drag (0xff0099cc);
    const auto event = mouseEventFor (slider);

    struct Step
    {
        std::function<void()> action;
        juce::Colour expected;
        const char* name;
    };

    // Leaving the slider while pressed keeps the drag colour, and releasing outside goes back to
    // the rest colour, not the hover colour.
    const Step steps[]{
        {[] {}, rest, "at rest"},
        {[&] { slider.mouseEnter (event); }, hover, "hovered"},
        {[&] { slider.mouseDown (event); }, drag, "pressed"},
        {[&] { slider.mouseExit (event); }, drag, "pressed, pointer gone"},
        {[&] { slider.mouseUp (event); }, rest, "released outside"},
    };

    for (const auto& step : steps)
    {
        step.action();
        EXPECT_TRUE (isNear (thumbColour(), step.expected, 30))
            << step.name << ": " << thumbColour().toDisplayString (true);
    }
}

//==============================================================================
TEST (ParameterSlider, CaptionAboveKnobInsideASixPixelMargin)
{
    // Inside the 6 px margin the expected bounds fit this rule: the caption takes up to 20 px of
    // height, then a gap of up to 4 px, and the knob gets the rest, never less than 0. For 100 ×
    // 120 that is 108 − 20 − 4 = 84. For 60 × 35, 3 px remain after the caption, so the knob
    // starts at y 29 with height 0. For 10 × 10 nothing fits, so both are empty.
    AudioPluginAudioProcessor processor;

    struct Case
    {
        int width, height;
        juce::Rectangle<int> caption, knob;
    };

    const Case cases[]{
        {100, 120, {6, 6, 88, 20}, {6, 30, 88, 84}}, {40, 30, {6, 6, 28, 18}, {6, 24, 28, 0}},
        {60, 35, {6, 6, 48, 20}, {6, 29, 48, 0}},    {60, 38, {6, 6, 48, 20}, {6, 30, 48, 2}},
        {10, 10, {6, 6, 0, 0}, {6, 6, 0, 0}},
    };

    for (const auto& c : cases)
    {
        // The unknown parameter ID leaves the knob unattached, which keeps the framework's default
        // range of 0 to 10.
        ParameterSlider knob (processor.apvts, "noSuchParameter", "Drive");
        knob.setSize (c.width, c.height);

        juce::Label* caption = nullptr;
        juce::Slider* slider = nullptr;
        for (auto* child : knob.getChildren())
        {
            if (auto* l = dynamic_cast<juce::Label*> (child))
                caption = l;
            if (auto* s = dynamic_cast<juce::Slider*> (child))
                slider = s;
        }

        ASSERT_NE (caption, nullptr);
        ASSERT_NE (slider, nullptr);
        EXPECT_EQ (caption->getBounds(), c.caption) << c.width << "x" << c.height;
        EXPECT_EQ (slider->getBounds(), c.knob) << c.width << "x" << c.height;
        EXPECT_EQ (caption->getText(), "Drive");
        EXPECT_EQ (slider->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);

        // Unattached: the framework's own range stays, nothing is reported.
        EXPECT_EQ (slider->getMinimum(), 0.0);
        EXPECT_EQ (slider->getMaximum(), 10.0);
    }
}

// Pixel (3, 60) lies in the margin around the knob. Hovering must raise its blue by more than 20
// and put blue above red, and leaving must restore the resting colour exactly.
TEST (ParameterSlider, CardLightsUpWhileThePointerIsOverIt)
{
    AudioPluginAudioProcessor processor;
    ParameterSlider knob (processor.apvts, "noSuchParameter", "Drive");
    knob.setSize (80, 100);
    const auto event = mouseEventFor (knob);

    const auto marginColour = [&] { return knob.createComponentSnapshot (knob.getLocalBounds()).getPixelAt (3, 60); };

    const auto rest = marginColour();
    EXPECT_LT (rest.getBlue(), 40);

    knob.mouseEnter (event);
    const auto lit = marginColour();
    EXPECT_GT (lit.getBlue(), rest.getBlue() + 20);
    EXPECT_GT (lit.getBlue(), lit.getRed() + 20);

    knob.mouseExit (event);
    EXPECT_EQ (marginColour(), rest);
}
