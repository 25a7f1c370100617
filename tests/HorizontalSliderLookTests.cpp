/*
 * Tests the horizontal slider look-and-feel in two ways: by reading its thumb radius and value
 * label settings directly, and by rendering a 200 by 28 slider into an image and sampling the
 * pixels where the value line, the empty track and the thumb should be. Each test that puts the
 * look on a slider sets it back to nullptr once the label or snapshot has been taken.
 */
#include "ui/ModernHorizontalSliderLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
// Compares only the red, green and blue channels, each within the tolerance, and ignores alpha, so
// small differences from blending at a sampled pixel still match.
bool isCloseTo (juce::Colour actual, juce::Colour expected, int tolerance = 12)
{
    return std::abs (actual.getRed() - expected.getRed()) <= tolerance &&
           std::abs (actual.getGreen() - expected.getGreen()) <= tolerance &&
           std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
}
} // namespace

TEST (HorizontalSliderLook, ThumbRadiusIsHalfTheHeightUpToSixteen)
{
    ModernHorizontalSliderLookAndFeel look;

    // Each pair is a slider height and its expected radius: 28 gives 14 and 7 gives 3, so the half
    // is rounded down, while 40 and 33 both stop at 16.
    for (const auto& [height, radius] : std::vector<std::pair<int, int>>{{28, 14}, {40, 16}, {7, 3}, {33, 16}})
    {
        juce::Slider slider;
        slider.setSize (150, height);
        EXPECT_EQ (look.getSliderThumbRadius (slider), radius) << "height " << height;
    }
}

TEST (HorizontalSliderLook, ValueBoxIsABoldCentredLabelCommittedOnFocusLoss)
{
    ModernHorizontalSliderLookAndFeel look;
    juce::Slider slider;
    slider.setLookAndFeel (&look);

    // The returned label belongs to the caller, so the unique_ptr frees it at the end of the test.
    std::unique_ptr<juce::Label> box (look.createSliderTextBox (slider));
    slider.setLookAndFeel (nullptr);

    EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (box->getFont().getHeight(), 14.0f);
    EXPECT_TRUE (box->getFont().isBold());
    EXPECT_TRUE (box->isEditableOnSingleClick());
    EXPECT_FALSE (box->isEditableOnDoubleClick());
    EXPECT_FALSE (box->doesLossOfFocusDiscardChanges());
    EXPECT_EQ (box->findColour (juce::Label::textColourId), juce::Colours::white);
    EXPECT_TRUE (box->findColour (juce::Label::backgroundColourId).isTransparent());
    EXPECT_TRUE (box->findColour (juce::Label::outlineColourId).isTransparent());
}

TEST (HorizontalSliderLook, ValueLineGrowsFromTheLeftEndForAnyRange)
{
    ModernHorizontalSliderLookAndFeel look;
    const juce::Colour lineStart (0xff88c0d0), track (0xff3b4252);

    struct Case
    {
        double minimum, maximum, value;
    };

    // The three ranges lie above zero, across zero and below zero, each with its value at the
    // midpoint, so the line must start at the minimum end and never at zero.
    for (const auto& c : {Case{0.0, 5.0, 2.5}, Case{-1.0, 1.0, 0.0}, Case{-10.0, -2.0, -6.0}})
    {
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&look);
        slider.setRange (c.minimum, c.maximum);
        slider.setValue (c.value);
        slider.setBounds (0, 0, 200, 28);

        // Draws the slider and its children at scale 1, so image pixels match slider coordinates
        // one to one.
        const auto image = slider.createComponentSnapshot (slider.getLocalBounds(), true, 1.0f);
        slider.setLookAndFeel (nullptr);

        // Track runs from x 14 to 186 (inset by the thumb radius); the thumb sits at its middle.
        SCOPED_TRACE (testing::Message() << "range " << c.minimum << " to " << c.maximum);
        // x 18 lies just inside the track start and left of the thumb, so it shows the filled
        // line; x 180 lies right of the thumb on the unfilled track; x 100 is the thumb centre.
        EXPECT_TRUE (isCloseTo (image.getPixelAt (18, 14), lineStart))
            << image.getPixelAt (18, 14).toDisplayString (true);
        EXPECT_TRUE (isCloseTo (image.getPixelAt (180, 14), track))
            << image.getPixelAt (180, 14).toDisplayString (true);
        EXPECT_TRUE (isCloseTo (image.getPixelAt (100, 14), juce::Colour (0xffe2e7ee), 20)) << "thumb body";
    }
}
