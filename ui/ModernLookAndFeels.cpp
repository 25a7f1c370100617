/*
 * Holds two looks: ModernComboBoxLookAndFeel draws a combo box body, its chevron and its popup
 * list, and ModernSliderLookAndFeel draws rotary knobs. Each constructor sets colour ids that the
 * draw methods read back through findColour. Helpers in the anonymous namespace supply the shared
 * item font and a three-point stroke used for both the tick and the chevron. They also supply the
 * angle maths behind the knob pointer and the arc of a range centred on zero.
 */
#include "ModernLookAndFeels.h"

namespace
{
const juce::Colour listTextColour = juce::Colours::thistle.brighter (0.4f);

juce::Font itemFont()
{
    // Used for both list items and the box label, so the chosen item looks the same in both.
    return juce::Font (16.0f).withExtraKerningFactor (0.1f);
}

void strokeOpenPath (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
{
    juce::Path path;
    path.startNewSubPath (a);
    path.lineTo (b);
    path.lineTo (c);
    // Mitered joins give the tick and chevron a sharp corner; butt caps end them flat.
    g.strokePath (path, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

/** The point at an angle (radians, clockwise from 12 o'clock) and a distance from a centre. */
juce::Point<float> pointOnCircle (juce::Point<float> centre, float angle, float distance)
{
    // y grows downward, so angle 0 points up and angles run clockwise: pi/2 at distance 10 from
    // (0, 0) gives (10, 0).
    return {centre.x + distance * std::sin (angle), centre.y - distance * std::cos (angle)};
}

float wrapAngle (float angle)
{
    // fmod keeps the input's sign, so negatives are shifted up: -pi/2 becomes 3pi/2.
    auto wrapped = std::fmod (angle, juce::MathConstants<float>::twoPi);
    return wrapped < 0.0f ? wrapped + juce::MathConstants<float>::twoPi : wrapped;
}
} // namespace

//==============================================================================
ModernComboBoxLookAndFeel::ModernComboBoxLookAndFeel()
{
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff2d2d2d));
    setColour (juce::ComboBox::textColourId, listTextColour);
    setColour (juce::ComboBox::outlineColourId, juce::Colours::grey);
    setColour (juce::ComboBox::buttonColourId, juce::Colour (0xff444444));
    setColour (juce::ComboBox::arrowColourId, juce::Colours::white);
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff2d2d2d));
    setColour (juce::PopupMenu::textColourId, listTextColour);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff4a4a4a));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::turquoise);
    setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xff888888));
}

void ModernComboBoxLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto bounds = juce::Rectangle<int> (width, height).toFloat();
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRoundedRectangle (bounds, 8.0f);
    g.setColour (juce::Colour (0x4c000000));
    // Inset half a pixel so the 1 px outline sits on whole pixels inside the bounds.
    g.drawRoundedRectangle (bounds.reduced (0.5f), 8.0f, 1.0f);
}

void ModernComboBoxLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                   bool isSeparator, bool /*isActive*/, bool isHighlighted,
                                                   bool isTicked, bool /*hasSubMenu*/, const juce::String& text,
                                                   const juce::String& shortcutKeyText, const juce::Drawable* /*icon*/,
                                                   const juce::Colour* textColour)
{
    if (isSeparator)
    {
        auto line = area.reduced (5, 0);
        // Moves the 1 px rule to mid-height: a 9 px area skips 4 rows.
        line.removeFromTop ((int)(0.5f * (float)line.getHeight() - 0.5f));
        g.setColour (juce::Colour (0x33000000));
        g.fillRect (line.removeFromTop (1));
        return;
    }

    auto r = area.toFloat().reduced (1.0f);

    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (r, 4.0f);
    }

    if (isTicked)
    {
        // The tick sits in a square sized by the item's shorter side; that square is then cut from
        // r so the text starts after it.
        const auto side = juce::jmin (r.getWidth(), r.getHeight());
        const juce::Rectangle<float> tick (r.getX() + 4.0f, r.getY() + 4.0f, juce::jmax (side - 8.0f, 0.0f),
                                           juce::jmax (r.getHeight() - 8.0f, 0.0f));
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
        strokeOpenPath (g, {tick.getX(), tick.getCentreY()}, {tick.getCentreX(), tick.getBottom()},
                        {tick.getRight(), tick.getY()});
        r.removeFromLeft (side);
    }

    // An item's own colour, when given, wins over the menu's text colour.
    g.setColour (textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId));
    g.setFont (itemFont());

    // 12 px of padding on each side, with the width held at zero or more.
    juce::Rectangle<float> textArea (r.getX() + 12.0f, r.getY(), juce::jmax (r.getWidth() - 24.0f, 0.0f),
                                     r.getHeight());

    // Such items are drawn as a rule, though they stay ordinary selectable items.
    if (text == "---" || text == "___")
        g.fillRect (textArea.removeFromTop (1.0f));
    else
        g.drawFittedText (text, textArea.toNearestInt(), juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setFont (juce::Font (14.0f));
        g.drawText (shortcutKeyText, textArea, juce::Justification::centredRight, true);
    }
}

int ModernComboBoxLookAndFeel::getPopupMenuBorderSize()
{
    return 0;
}

void ModernComboBoxLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool /*isButtonDown*/, int, int,
                                              int, int, juce::ComboBox& box)
{
    const auto bounds = juce::Rectangle<int> (width, height).toFloat();
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 6.0f, 1.0f);

    // The chevron fills a square at the right end sized by the shorter side and inset 5 px;
    // positionComboBoxText leaves that square free.
    const auto side = (float)juce::jmin (width, height);
    drawArrow (
        g,
        {(float)width - side + 5.0f, 5.0f, juce::jmax (side - 10.0f, 0.0f), juce::jmax ((float)height - 10.0f, 0.0f)},
        box);
}

juce::Font ModernComboBoxLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return itemFont();
}

void ModernComboBoxLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label width is the box width minus its height: a 120 by 24 box gives a 96 px label.
    label.setBounds (0, 0, box.getWidth() - box.getHeight(), box.getHeight());
    label.setFont (getComboBoxFont (box));
}

void ModernComboBoxLookAndFeel::drawArrow (juce::Graphics& g, juce::Rectangle<float> area, juce::ComboBox& box)
{
    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    // A V whose arms start at 30% of the height and meet at 70%, in the middle.
    strokeOpenPath (g, {area.getX(), area.getY() + 0.3f * area.getHeight()},
                    {area.getCentreX(), area.getY() + 0.7f * area.getHeight()},
                    {area.getRight(), area.getY() + 0.3f * area.getHeight()});
}

//==============================================================================
ModernSliderLookAndFeel::ModernSliderLookAndFeel()
{
    setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::thistle);
    setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff333333));
    setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xff1a1a1a));
    setColour (juce::Label::textColourId, juce::Colours::white);
}

void ModernSliderLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                float startAngle, float endAngle, juce::Slider& slider)
{
    // Negative sizes are clamped to zero before the radius is taken from the shorter side.
    const auto w = (float)juce::jmax (width, 0);
    const auto h = (float)juce::jmax (height, 0);
    const auto radius = 0.5f * juce::jmin (w, h);
    const juce::Point<float> centre ((float)x + 0.5f * w, (float)y + 0.5f * h);
    const auto angle = startAngle + sliderPos * (endAngle - startAngle);
    const auto centreAngle = startAngle + 0.5f * (endAngle - startAngle);
    const auto value = slider.getValue();
    // A range straddling zero, such as -12..12, draws its arc from the middle of the sweep instead
    // of from startAngle.
    const auto bipolar = slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0;
    // Values within 0.001 of zero count as centred.
    const auto atCentre = bipolar && std::abs (value) < 0.001;

    const auto circle = [] (juce::Point<float> c, float r)
    { return juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (c); };

    g.setColour (juce::Colour (0x66000000));
    g.fillEllipse (circle (centre.translated (2.0f, 2.0f), radius));

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff3a3a3a), centre.y - radius,
                                                       juce::Colour (0xff2a2a3a), centre.y + radius));
    g.fillEllipse (circle (centre, radius));

    const auto faceRadius = 0.95f * radius;
    g.setColour (juce::Colour (0xff252525));
    g.fillEllipse (circle (centre, faceRadius));

    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);

    // Disabled knobs show no arc or centre mark, only the body, face and pointer.
    if (slider.isEnabled())
    {
        auto from = startAngle, to = angle;

        if (bipolar)
        {
            // Both angles are wrapped into 0..2pi so they can be compared; the arc is drawn from c
            // to v.
            auto c = wrapAngle (centreAngle), v = wrapAngle (angle);

            if (atCentre)
            {
                // A fixed short arc keeps the centre position visible.
                from = c - 0.174533f;
                to = c + 0.174533f;
            }
            else if (value > 0.0)
            {
                // Positive values run clockwise from c; if wrapping put v below c, adding 2pi
                // restores from < to.
                if (v < c)
                    v += juce::MathConstants<float>::twoPi;
                from = c;
                to = v;
            }
            else
            {
                // Negative values run from c back to v, so c must exceed v. With start 1.2pi and
                // end 2.8pi the centre wraps to 0, and a pointer at 1.6pi raises c to 2pi, giving
                // an arc from 2pi down to 1.6pi.
                if (c < v)
                    c += juce::MathConstants<float>::twoPi;
                from = c;
                to = v;
            }
        }

        juce::Path arc;
        // Arc at 85% of the radius, starting a new subpath.
        arc.addCentredArc (centre.x, centre.y, 0.85f * radius, 0.85f * radius, 0.0f, from, to, true);
        g.setGradientFill (juce::ColourGradient (fill.withAlpha ((juce::uint8)0xcc), centre,
                                                 fill.withAlpha ((juce::uint8)0xe6),
                                                 centre.translated (0.5f * radius, 0.5f * radius), true));
        g.strokePath (arc, juce::PathStrokeType (5.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

        if (bipolar)
        {
            g.setColour (juce::Colour (0x33ffffff));
            // Faint centre mark from 20% to 80% of the radius along the middle of the sweep.
            g.drawLine ({pointOnCircle (centre, centreAngle, 0.8f * radius),
                         pointOnCircle (centre, centreAngle, 0.2f * radius)},
                        1.0f);
        }
    }

    // At centre the pointer takes the fill colour to mark the neutral position; otherwise it is
    // near-white.
    g.setColour (atCentre ? fill.withAlpha ((juce::uint8)0xe6) : juce::Colour (0xe6ffffff));
    g.drawLine ({pointOnCircle (centre, angle, 0.99f * faceRadius), pointOnCircle (centre, angle, 0.2f * faceRadius)},
                4.5f);

    g.setColour (juce::Colour (0xff444444));
    // Small 4 px dot at the centre, drawn last.
    g.fillEllipse (centre.x - 2.0f, centre.y - 2.0f, 4.0f, 4.0f);
}
