/*
 * Builds one effect panel for a slot: a volume and a coverage row, then the knobs, choosers and
 * toggles its type needs, each bound to a parameter named by the slot's prefix followed by a
 * suffix. The constructor picks a builder per type; the toggles and the repeat-type chooser get
 * callbacks that apply a visibility rule and lay the panel out again. resized places the title and
 * the two rows, then the type's chooser rows through layoutTypeRows, then the visible knobs in a
 * centred grid. The rules reach controls by their position in sliders, comboBoxes and buttons, so
 * the order in which the builders add them matters.
 */
#include "EffectComponent.h"

#include "PanelStyle.h"
#include "processor/SharedTables.h"

#include <algorithm>
#include <array>

namespace
{
// A knob's parameter suffix, appended to the slot prefix, and the text shown under it.
struct SliderSpec
{
    const char* suffix;
    const char* label;
};

/** The knobs of each panel type, in list order; Pan is always last because the editor dims it. */
const std::vector<SliderSpec>& sliderSpecsFor (EffectComponent::EffectType type)
{
    // Indexed by the panel type's integer value, so the list positions must follow the type order;
    // the order inside a list fixes the slider indices the visibility rules and layout use.
    static const std::array<std::vector<SliderSpec>, 13> specs{
        {{{"drive", "Drive"},
          {"cutoff", "CutOff"},
          {"resonance", "Res"},
          {"mix", "Mix"},
          {"tone", "Tone"},
          {"pan", "Pan"}},
         {{"room", "Size"}, {"damping", "Damping"}, {"wet", "Wet"}, {"dry", "Dry"}, {"tone", "Tone"}, {"pan", "Pan"}},
         {{"time", "Delay"}, {"feedback", "FeedB"}, {"mix", "Mix"}, {"tone", "Tone"}, {"pan", "Pan"}},
         {{"rate", "Rate (Hz)"},
          {"depth", "Depth"},
          {"tone", "Tone"},
          {"feedback", "FBack"},
          {"delay", "Delay"},
          {"pan", "Pan"}},
         {{"cutoff", "Cutoff"}, {"resonance", "Q"}, {"pan", "Pan"}},
         {{"threshold", "Thresh"}, {"ratio", "Ratio"}, {"attack", "Attack"}, {"release", "Release"}, {"pan", "Pan"}},
         {{"pitch", "Pitch Shift"}, {"octave", "Octave"}, {"semi", "Semi"}, {"cent", "Cent"}, {"pan", "Pan"}},
         {{"cutoff", "CutOff"},
          {"resonance", "Q"},
          {"bitDepth", "Bit"},
          {"sampleRate", "SmpR"},
          {"tone", "Tone"},
          {"pan", "Pan"}},
         {{"rate", "Rate"},
          {"depth", "Depth"},
          {"feedback", "FeedB"},
          {"tone", "Tone"},
          {"lfoPhase", "LFPhase"},
          {"pan", "Pan"}},
         {{"rate", "Rate"}, {"depth", "Depth"}, {"mix", "Mix"}, {"pan", "Pan"}},
         {{"rate", "Rate"}, {"depth", "Depth"}, {"pan", "Pan"}},
         {{"repeatNum", "Repeats"},
          {"trigerInterval", "Trigger"},
          {"note", "Note"},
          {"octave", "Octave"},
          {"cent", "Cent"},
          {"pan", "Pan"}},
         {{"freq", "Freq."},
          {"depth", "Depth"},
          {"note", "Note"},
          {"octave", "Octave"},
          {"cent", "Cent"},
          {"pan", "Pan"}}}};

    return specs[(size_t)type];
}

// addComboBox numbers items from 1, so "Low Pass" gets id 1.
const juce::StringArray filterTypeNames{"Low Pass", "High Pass", "Band Pass", "Notch"};
const juce::StringArray ringWaveformNames{"Sin", "Square", "Saw", "InSaw"};

// ComboBox ids start at 1, so 0 means no item is chosen before binding.
constexpr int noDefaultId = 0;
// With items numbered from 1, id 10 is the tenth entry of the note unit list.
constexpr int eighthDottedId = 10;

// Shared by the row labels and unit labels, and used by resized to measure the label column.
juce::Font rowLabelFont()
{
    return juce::Font (14.0f, juce::Font::bold);
}

// The positions are used as given, so each must lie within the list.
void setVisibleAt (std::vector<std::unique_ptr<ParameterSlider>>& list, std::initializer_list<size_t> positions,
                   bool shouldBeVisible)
{
    for (auto position : positions)
        list[position]->setVisible (shouldBeVisible);
}
} // namespace

//==============================================================================
EffectComponent::EffectComponent (juce::AudioProcessorValueTreeState& apvts, EffectType type,
                                  const juce::String& prefix)
    : panelType (type), slotPrefix (prefix)
{
    // Coverage is created first but laid out below volume; both rows bind to the slot's parameter
    // with that suffix.
    createRowSlider (apvts, coverageSlider, coverageAttachment, coverageLabel, "coverage", "Coverage");
    createRowSlider (apvts, volumeSlider, volumeAttachment, volumeLabel, "volume", "Volume");

    // The title comes from the entry one past the type's integer value.
    titleLabel.setText (effectStringArray[(int)panelType + 1], juce::dontSendNotification);
    addAndMakeVisible (titleLabel);
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::yellow);
    titleLabel.setFont (juce::Font (18.0f));

    // Built after the rows, so the type's controls come after them among the children.
    createTypeControls (apvts);
}

EffectComponent::~EffectComponent()
{
    setLookAndFeel (nullptr);
}

void EffectComponent::createRowSlider (
    juce::AudioProcessorValueTreeState& apvts, std::unique_ptr<ModernCoverageSlider>& slider,
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& attachment,
    std::unique_ptr<juce::Label>& label, const juce::String& suffix, const juce::String& text)
{
    slider = std::make_unique<ModernCoverageSlider>();
    addAndMakeVisible (*slider);
    // This panel listens, so sliderValueChanged can report coverage changes.
    slider->setRange (0.0, 1.0, 0.01);
    slider->addListener (this);
    attachment =
        std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (apvts, slotPrefix + suffix, *slider);

    label = std::make_unique<juce::Label>();
    label->setText (text, juce::dontSendNotification);
    label->setFont (rowLabelFont());
    label->setColour (juce::Label::textColourId, juce::Colours::white);
    label->setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (*label);
}

void EffectComponent::createTypeControls (juce::AudioProcessorValueTreeState& apvts)
{
    switch (panelType)
    {
    case Distortion:
        appendSliders (apvts, false);
        // The mode chooser is added after the knobs, yet it is comboBoxes[0], which layoutTypeRows
        // places for this type.
        addComboBox (apvts, "mode", distChoicesStr, 1, false);
        makeSlidersVisible();
        break;

    case Reverb:
    case Chorus:
    case Compressor:
    case Decimater:
    case Phasor:
        appendSliders (apvts, false);
        makeSlidersVisible();
        break;

    case Filter:
        // Added before the knobs, but still the only chooser, so comboBoxes[0] as for Distortion.
        addComboBox (apvts, "type", filterTypeNames, 1, false);
        appendSliders (apvts, false);
        makeSlidersVisible();
        break;

    case Delay:
    case Vibrato:
        appendSliders (apvts, false);
        // Knobs first, then the sync toggle and note unit chooser, which applySyncRule treats as
        // the last slider list entry's neighbours: the first knob and the last chooser.
        syncComponentsHandle (apvts);
        break;

    case Tremolo:
        appendSliders (apvts, false);
        // The waveform chooser comes before the sync chooser, so it is comboBoxes[0] and the note
        // unit chooser is comboBoxes.back(), as applySyncRule and layoutTypeRows expect.
        addComboBox (apvts, "waveform", waveFormLFO, noDefaultId, false);
        syncComponentsHandle (apvts);
        break;

    case PitchShifter:
        appendSliders (apvts, false);
        // Knobs are appended before the toggle so applyPitchMusicalRule finds at least four of
        // them.
        createPitchShifterControls (apvts);
        break;

    case RingMod:
        // The ring builder adds its own toggle and chooser before the knobs.
        createRingControls (apvts);
        break;

    case Repeater:
        createRepeaterControls (apvts);
        break;
    }
}

void EffectComponent::syncComponentsHandle (juce::AudioProcessorValueTreeState& apvts)
{
    // The toggle is owned through a unique_ptr, so the reference captured below stays valid when
    // the buttons list grows.
    auto& syncToggle = addToggle (apvts, "sync", "Sync");
    addComboBox (apvts, "syncNoteUnit", myNotetUnit, eighthDottedId, true);
    makeSlidersVisible();
    // The starting state comes from the parameter; with no parameter the rule starts with sync
    // off.
    applySyncRule (isParameterOn (apvts, "sync"));

    // Each click reapplies the rule and relays out, so the grid reflows around the shown or hidden
    // knob.
    syncToggle.onClick = [this, &syncToggle]
    {
        applySyncRule (syncToggle.getToggleState());
        resized();
    };
}

void EffectComponent::createPitchShifterControls (juce::AudioProcessorValueTreeState& apvts)
{
    auto& musicalToggle = addToggle (apvts, "musical", "Musical");
    makeSlidersVisible();
    // Reads the toggle, whose state the button attachment has already set from the parameter.
    applyPitchMusicalRule (musicalToggle.getToggleState());

    musicalToggle.onClick = [this, &musicalToggle]
    {
        applyPitchMusicalRule (musicalToggle.getToggleState());
        resized();
    };
}

void EffectComponent::createRingControls (juce::AudioProcessorValueTreeState& apvts)
{
    auto& musicalToggle = addToggle (apvts, "musical", "Musical");
    // Each knob is added visible at once, and the rule then hides the ones the musical state
    // excludes.
    addComboBox (apvts, "waveform", ringWaveformNames, 1, true);
    appendSliders (apvts, true);
    applyRingMusicalRule (isParameterOn (apvts, "musical"));

    musicalToggle.onClick = [this, &musicalToggle]
    {
        applyRingMusicalRule (musicalToggle.getToggleState());
        resized();
    };
}

void EffectComponent::createRepeaterControls (juce::AudioProcessorValueTreeState& apvts)
{
    // Order matters here: note unit chooser is comboBoxes[0], trigger unit comboBoxes[1], type
    // comboBoxes[2], as applyRepeaterTypeRule and layoutTypeRows index them.
    addToggle (apvts, "reverse", "Reverse");
    appendSliders (apvts, true);
    addComboBox (apvts, "syncNoteUnit", myNotetUnit, eighthDottedId, true);
    addComboBox (apvts, "syncTrigertUnit", myNotetUnit, noDefaultId, true).setTitle ("syncTrigertUnit");
    auto& typeBox = addComboBox (apvts, "type", reapterChoicesStr, noDefaultId, true);
    typeBox.setTitle ("Type");

    syncNoteUnitLabel = makeUnitLabel ("syncNoteUnitLabel", "Beat Unit");
    syncTrigertUnitLabel = makeUnitLabel ("syncTrigertUnitLabel", "Trigger Unit");

    // Applied once now and again at every change of type; the rule lays the panel out itself.
    applyRepeaterTypeRule();
    typeBox.onChange = [this] { applyRepeaterTypeRule(); };
}

//==============================================================================
void EffectComponent::appendSliders (juce::AudioProcessorValueTreeState& apvts, bool makeEachVisible)
{
    // Without makeEachVisible the knobs are not children until makeSlidersVisible adds them.
    for (const auto& spec : sliderSpecsFor (panelType))
    {
        sliders.push_back (std::make_unique<ParameterSlider> (apvts, slotPrefix + spec.suffix, spec.label));

        if (makeEachVisible)
            addAndMakeVisible (*sliders.back());
    }
}

void EffectComponent::makeSlidersVisible()
{
    for (auto& slider : sliders)
        addAndMakeVisible (*slider);
}

juce::ComboBox& EffectComponent::addComboBox (juce::AudioProcessorValueTreeState& apvts, const juce::String& suffix,
                                              const juce::StringArray& items, int defaultId, bool useComboLook)
{
    // emplace_back returns the stored unique_ptr, dereferenced to reach the box it owns.
    auto& box = *comboBoxes.emplace_back (std::make_unique<juce::ComboBox>());
    box.addItemList (items, 1);

    // Selected before binding: the attachment replaces it at once with the parameter's choice.
    if (defaultId != noDefaultId)
        box.setSelectedId (defaultId, juce::sendNotificationAsync);

    addAndMakeVisible (box);
    comboBoxAttachments.push_back (
        std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (apvts, slotPrefix + suffix, box));

    // The combo look is set here only on request; layoutTypeRows sets it on the choosers it
    // places.
    if (useComboLook)
        box.setLookAndFeel (&comboLookAndFeel);

    return box;
}

juce::TextButton& EffectComponent::addToggle (juce::AudioProcessorValueTreeState& apvts, const juce::String& suffix,
                                              const juce::String& text)
{
    auto& button = *buttons.emplace_back (std::make_unique<juce::TextButton> (text));
    button.setClickingTogglesState (true);
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::orange);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::thistle);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::black);
    addAndMakeVisible (button);
    buttonAttachments.push_back (
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (apvts, slotPrefix + suffix, button));
    return button;
}

std::unique_ptr<juce::Label> EffectComponent::makeUnitLabel (const juce::String& name, const juce::String& text)
{
    auto label = std::make_unique<juce::Label> (name, text);
    label->setFont (rowLabelFont());
    label->setColour (juce::Label::textColourId, juce::Colours::thistle);
    label->setJustificationType (juce::Justification::centred);
    addAndMakeVisible (*label);
    return label;
}

bool EffectComponent::isParameterOn (juce::AudioProcessorValueTreeState& apvts, const juce::String& suffix) const
{
    // A panel built for a tile without a slot finds no parameter: its rules start in the off state.
    const auto* raw = apvts.getRawParameterValue (slotPrefix + suffix);
    // Any raw value above one half counts as on.
    return raw != nullptr && raw->load() > 0.5f;
}

//==============================================================================
void EffectComponent::applySyncRule (bool syncOn)
{
    if (sliders.empty() || comboBoxes.empty())
        return;

    // With sync on, the first knob gives way to the note unit chooser, the last chooser added.
    sliders.front()->setVisible (!syncOn);
    comboBoxes.back()->setVisible (syncOn);
}

void EffectComponent::applyPitchMusicalRule (bool musicalOn)
{
    // Indices up to 3 are used, so fewer than four knobs leave the panel as it is.
    if (sliders.size() < 4)
        return;

    setVisibleAt (sliders, {0}, !musicalOn);
    setVisibleAt (sliders, {1, 2, 3}, musicalOn);
}

void EffectComponent::applyRingMusicalRule (bool musicalOn)
{
    // Knob 1 and the last knob stay as they are in both states.
    setVisibleAt (sliders, {0}, !musicalOn);
    setVisibleAt (sliders, {2, 3, 4}, musicalOn);
}

void EffectComponent::applyRepeaterTypeRule()
{
    // Everything is hidden first; then only the last knob and the type chooser are always shown,
    // and a type text matching none of the three cases shows nothing else.
    for (auto& slider : sliders)
        slider->setVisible (false);

    for (auto& box : comboBoxes)
        box->setVisible (false);

    sliders.back()->setVisible (true);
    auto& typeBox = *comboBoxes[2];
    typeBox.setVisible (true);

    // Compared by the shown text, so these literals must match the item names of the type list
    // exactly.
    const auto type = typeBox.getText();

    if (type == "Sync")
    {
        comboBoxes[0]->setVisible (true);
        comboBoxes[1]->setVisible (true);
    }
    else if (type == "Normal")
    {
        setVisibleAt (sliders, {0, 1}, true);
    }
    else if (type == "Musical")
    {
        setVisibleAt (sliders, {2, 3, 4}, true);
        comboBoxes[1]->setVisible (true);
    }

    // Relays out so the knob grid closes over the hidden ones; layoutTypeRows also makes the unit
    // labels follow their choosers.
    resized();
}

//==============================================================================
void EffectComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x80000000));
    paintPanelStyle (g, getLocalBounds());
}

void EffectComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider == coverageSlider.get() && onCoverageChanged != nullptr)
        onCoverageChanged();
}

void EffectComponent::resized()
{
    // The grid is sized for the visible knobs only.
    auto n = (int)std::count_if (sliders.begin(), sliders.end(), [] (auto& s) { return s->isVisible(); });

    // With every knob hidden the grid is still measured for all of them, so that it doesn't jump.
    if (n == 0)
        n = (int)sliders.size();

    // Eight units of margin on every side.
    const auto areaWidth = juce::jmax (getWidth() - 16, 0);
    const auto areaHeight = juce::jmax (getHeight() - 16, 0);

    const auto titleHeight = juce::jmin (areaHeight, 20);
    const auto titleWidth = (int)std::ceil (titleLabel.getFont().getStringWidthFloat (titleLabel.getText())) + 10;
    // The label stays 20 tall and is shifted up by half of any shortfall: an area 12 tall gives
    // titleHeight 12 and a top of 8 - 4 = 4.
    titleLabel.setBounds (8 + (areaWidth - titleWidth) / 2, 8 - (20 - titleHeight) / 2, titleWidth, 20);

    auto y = 8 + titleHeight;
    auto remainingHeight = areaHeight - titleHeight;

    // With areaWidth 250 and 6 knobs: 250 / 60 = 4 columns, cell width (250 - 20 + 5) / 4 = 58
    // raised to 60, 2 rows, and the cell height is what remains after gaps and 75 more units,
    // split between the rows and kept within 40 to 120.
    const auto cols = areaWidth < 60 ? 1 : juce::jmax (1, juce::jmin (n, areaWidth / 60));
    const auto cellWidth = juce::jlimit (60, 120, (areaWidth - 5 * cols + 5) / cols);
    const auto rows = (n + cols - 1) / cols;
    const auto cellHeight = juce::jlimit (40, 120, (remainingHeight - 5 * rows - 75) / juce::jmax (rows, 1));

    // Both rows measure their label column on "Coverage", so the two sliders line up.
    coverageLabel->setFont (rowLabelFont());
    // The label column is never wider than the area.
    const auto labelColumnWidth = juce::jmin (
        areaWidth, (int)std::ceil (coverageLabel->getFont().getStringWidthFloat (coverageLabel->getText())));

    // Each row advances y and shrinks remainingHeight, so volume sits above coverage and the type
    // rows follow below both.
    layoutRowSlider (*volumeLabel, *volumeSlider, labelColumnWidth, y, remainingHeight);
    layoutRowSlider (*coverageLabel, *coverageSlider, labelColumnWidth, y, remainingHeight);
    layoutTypeRows (y, remainingHeight, areaWidth, cellHeight);

    for (auto& button : buttons)
    {
        // Recoloured at every layout, replacing the colours set when the toggle was made.
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff161616));
        button->setColour (juce::TextButton::textColourOffId, juce::Colours::thistle);
    }

    // Centres the grid's total width cols × (cellWidth + 5) - 5: with four 60-wide columns in 250,
    // x0 = 8 + (250 - 260) / 2 = 3.
    const auto x0 = 8 + (areaWidth - cols * (cellWidth + 5) + 5) / 2;
    int k = 0;

    for (auto& slider : sliders)
    {
        if (!slider->isVisible())
            continue;

        // k counts only visible knobs, so hidden ones leave no hole; columns are 5 apart and rows
        // 2 apart.
        slider->setBounds (x0 + (k % cols) * (cellWidth + 5), y + (k / cols) * (cellHeight + 2), cellWidth, cellHeight);
        ++k;
    }
}

void EffectComponent::layoutRowSlider (juce::Label& label, ModernCoverageSlider& slider, int labelColumnWidth, int& y,
                                       int& remainingHeight)
{
    const auto areaWidth = juce::jmax (getWidth() - 16, 0);
    // A row is up to 30 tall; the slider is inset 4 at the top and bottom, and starts right after
    // the label column.
    const auto rowHeight = juce::jmin (remainingHeight, 30);
    label.setBounds (10, y, juce::jmax (labelColumnWidth - 4, 0), rowHeight);
    slider.setBounds (labelColumnWidth + 10, y + 4, juce::jmax (areaWidth - labelColumnWidth - 4, 0),
                      juce::jmax (rowHeight - 8, 0));
    y += rowHeight;
    remainingHeight -= rowHeight;
}

void EffectComponent::layoutTypeRows (int& y, int& remainingHeight, int areaWidth, int cellHeight)
{
    const auto inset = juce::jmin (areaWidth, 4);

    // Takes the next row and returns its top and height; a gap follows unless told otherwise.
    const auto takeRow = [&] (bool withGap)
    {
        // A row is up to 24 tall and the gap up to 6, each capped by the height still left.
        const auto row = std::pair (y, juce::jmin (remainingHeight, 24));
        y += row.second;
        remainingHeight -= row.second;

        if (withGap)
        {
            const auto gap = juce::jmin (remainingHeight, 6);
            y += gap;
            remainingHeight -= gap;
        }

        return row;
    };

    const auto placeCentred = [&] (juce::Component& control, int left, int rightMargin)
    {
        const auto [top, height] = takeRow (true);
        // Placing a control also gives it the combo look.
        control.setLookAndFeel (&comboLookAndFeel);
        control.setBounds (left + inset, top, juce::jmax (areaWidth - inset - rightMargin, 0), height);
    };

    if (panelType == PitchShifter && !buttons.empty())
        placeCentred (*buttons[0], 28, 40);

    if ((panelType == Distortion || panelType == Filter) && !comboBoxes.empty())
        placeCentred (*comboBoxes[0], 18, 20);

    if (panelType == Tremolo && !comboBoxes.empty())
        placeCentred (*comboBoxes[0], 28, 40);

    if (panelType == RingMod && !comboBoxes.empty())
    {
        // The chooser takes up to 100 units less 10, and the toggle sits to its right with up to
        // 100 less 10.
        const auto [top, height] = takeRow (true);
        const auto available = areaWidth - inset;
        const auto comboWidth = juce::jmin (available, 100);
        comboBoxes[0]->setLookAndFeel (&comboLookAndFeel);
        buttons[0]->setLookAndFeel (&comboLookAndFeel);
        comboBoxes[0]->setBounds (13 + inset, top, juce::jmax (comboWidth - 10, 0), height);
        buttons[0]->setBounds (13 + inset + comboWidth, top,
                               juce::jmax (juce::jmin (available - comboWidth, 100) - 10, 0), height);
    }

    // Tremolo gets this sync row as well as its waveform row above.
    if ((panelType == Delay || panelType == Vibrato || panelType == Tremolo) && !buttons.empty() && !comboBoxes.empty())
    {
        const auto [top, height] = takeRow (true);
        const auto buttonWidth = juce::jmin (areaWidth, 80);
        buttons.back()->setLookAndFeel (&comboLookAndFeel);
        comboBoxes.back()->setLookAndFeel (&comboLookAndFeel);
        // The toggle takes up to 80 units less 4 on the left; the note unit chooser fills the
        // rest.
        buttons.back()->setBounds (10, top, juce::jmax (buttonWidth - 4, 0), height);
        comboBoxes.back()->setBounds (buttonWidth + 10, top, juce::jmax (areaWidth - buttonWidth - 4, 0), height);
    }

    if (panelType == Repeater)
    {
        // No gap follows this row: the knob grid starts right below it.
        const auto [top, height] = takeRow (false);
        // An area 200 wide gives a left column 13–103 and a right column 113–203.
        const auto half = areaWidth / 2;
        const juce::Range<int> leftColumn (13, 13 + juce::jmax (half - 10, 0));
        const juce::Range<int> rightColumn (half + 13, half + 13 + juce::jmax (areaWidth - half - 10, 0));
        const auto place = [] (juce::Component& c, juce::Range<int> column, int cTop, int cHeight)
        { c.setBounds (column.getStart(), cTop, column.getLength(), cHeight); };

        place (*comboBoxes[2], leftColumn, top, height);
        place (*buttons[0], rightColumn, top, height);

        // The unit choosers sit one knob height below, beside the first row of knobs.
        const auto labelTop = y + cellHeight;
        place (*syncNoteUnitLabel, leftColumn, labelTop, 25);
        place (*comboBoxes[0], leftColumn, labelTop + 25, 25);
        place (*syncTrigertUnitLabel, rightColumn, labelTop, 25);
        place (*comboBoxes[1], rightColumn, labelTop + 25, 25);
        // The labels follow the choosers' visibility as applyRepeaterTypeRule set it.
        syncNoteUnitLabel->setVisible (comboBoxes[0]->isVisible());
        syncTrigertUnitLabel->setVisible (comboBoxes[1]->isVisible());
    }
}
