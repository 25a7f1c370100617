/*
 * Builds the whole parameter layout from tables of specs. The effect type choice comes first, then
 * each effect block repeated for every slot of its type, then the global parameters, then three
 * integers per sequencer step; this order of add calls is the layout order. A slot parameter's ID
 * is its type's prefix, the slot number and the row's suffix, and its name is the row's or block's
 * piece before the number, the number, and the row's piece after it. createParameter turns one
 * spec into the framework parameter its kind calls for.
 */
#include "PluginProcessor.h"

namespace
{
// Frequency differs from floating only in the Hz label and the processor's own text conversion.
enum class Kind
{
    floating,
    frequency,
    integer,
    toggle,
    choice
};

/** One row of a parameter table. For a slot parameter, `id` is the suffix after the slot prefix and
    `name` the piece after the slot number; for any other parameter they are the whole ID and name. */
struct ParameterSpec
{
    // For a slot row this is only a suffix: the same suffix, such as "mix", repeats across blocks
    // and is told apart by the prefix.
    const char* id;
    Kind kind;
    const char* name;
    // Unused by toggles and choices; an integer keeps its bounds here as floats.
    juce::NormalisableRange<float> range{};
    // A toggle stores 0 or 1 and a choice its default index, both as floats.
    float defaultValue = 0.0f;
    // Only choice rows fill this.
    juce::StringArray choices{};
    /** The piece before the slot number when it differs from the rest of its effect's block. */
    const char* nameBefore = nullptr;

    // Returns a copy, so a shared row such as pan() takes a different piece in one block only.
    ParameterSpec withNameBefore (const char* piece) const
    {
        auto copy = *this;
        copy.nameBefore = piece;
        return copy;
    }
};

/** A float on the framework's default range for a minimum, maximum and default: steps of 0.01. */
ParameterSpec number (const char* id, const char* name, float minimum, float maximum, float defaultValue)
{
    // No skew, so the control moves linearly between minimum and maximum.
    return {id, Kind::floating, name, {minimum, maximum, 0.01f}, defaultValue};
}

ParameterSpec ranged (const char* id, const char* name, juce::NormalisableRange<float> range, float defaultValue)
{
    return {id, Kind::floating, name, range, defaultValue};
}

// Integer rows keep their bounds in the range with a step of 1.
ParameterSpec integer (const char* id, const char* name, int minimum, int maximum, int defaultValue)
{
    return {id, Kind::integer, name, {(float)minimum, (float)maximum, 1.0f}, (float)defaultValue};
}

ParameterSpec toggle (const char* id, const char* name, bool defaultValue)
{
    return {id, Kind::toggle, name, {}, defaultValue ? 1.0f : 0.0f};
}

ParameterSpec choice (const char* id, const char* name, const juce::StringArray& choices, int defaultIndex)
{
    return {id, Kind::choice, name, {}, (float)defaultIndex, choices};
}

// Every cutoff shares this range; the skew puts 500 Hz at the middle of the control.
ParameterSpec cutoff()
{
    // An interval of 0 leaves the value continuous. The name piece starts with a space, so
    // Distortion slot 1 shows "Dist1 Cutoff".
    return {"cutoff", Kind::frequency, " Cutoff", {50.0f, 20000.0f, 0.0f, 0.182804659f}, 20000.0f};
}

// Rows that most effect blocks share.
ParameterSpec coverage (float defaultValue = 0.3f)
{
    // Phasor passes 1.0; every other block takes 0.3.
    return number ("coverage", " Coverage", 0.0f, 1.0f, defaultValue);
}
ParameterSpec positionX()
{
    return number ("posX", " Position X", 0.0f, 1.0f, 0.5f);
}
ParameterSpec positionY()
{
    return number ("posY", " Position Y", 0.0f, 1.0f, 0.5f);
}
ParameterSpec tone()
{
    return number ("tone", " Tone", 0.0f, 1.0f, 0.5f);
}
ParameterSpec pan()
{
    return number ("pan", " Pan", -1.0f, 1.0f, 0.0f);
}
ParameterSpec volume()
{
    // Continuous from -60 to 6, with the default at 0.
    return ranged ("volume", " Volume", {-60.0f, 6.0f, 0.0f}, 0.0f);
}
ParameterSpec resonance()
{
    return number ("resonance", " Resonance", 0.1f, 20.0f, 0.7f);
}
ParameterSpec syncNoteUnit()
{
    // The default picks entry 9 of the note unit table, the same as the global note unit's
    // default.
    return choice ("syncNoteUnit", " Sync Note Unit", myNotetUnit, 9);
}
ParameterSpec sync()
{
    return toggle ("sync", " Sync", false);
}

/** The parameters every slot of one effect type owns, in layout order. */
struct EffectBlock
{
    // Indexes effectPrefixes when the slot prefix is built.
    AudioPluginAudioProcessor::EffectType type;
    // The piece before the slot number for every row that sets none of its own.
    const char* nameBefore;
    std::vector<ParameterSpec> parameters;
};

// Built afresh on each call. Within a block, row order is the order in which the parameters are
// added for each slot.
std::vector<EffectBlock> makeEffectBlocks()
{
    using Type = AudioPluginAudioProcessor::EffectType;
    // Index 9, the default of the note choices below, is "A".
    const juce::StringArray noteNames{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

    // Names follow from the pieces as written: Distortion slot 1's drive is "Dist1 Drive", the
    // Pitch Shifter's cent is "Pitch 1 Cent" while its shift is "Pitch1 Shift", a Repeater's note
    // is "Repeater 1 Note", and the Ring Mod's block piece ends in a space ("Ring Mod 1
    // Frequency") where its pan and volume overrides do not ("Ring Mod1 Pan").
    return {
        {Type::Distortion,
         "Dist",
         {number ("drive", " Drive", 0.0f, 1.0f, 0.5f), cutoff(), resonance(), number ("mix", " Mix", 0.0f, 1.0f, 1.0f),
          coverage(), positionX(), positionY(), choice ("mode", " mode", distChoicesStr, 0), tone(), pan(), volume()}},
        {Type::Reverb,
         "Rev",
         {number ("room", " Room Size", 0.0f, 1.0f, 0.5f), number ("damping", " Damping", 0.0f, 1.0f, 0.5f),
          number ("wet", " Wet Level", 0.0f, 1.0f, 1.0f), number ("dry", " Dry Level", 0.0f, 1.0f, 0.0f), coverage(),
          positionX(), positionY(), tone(), pan(), volume()}},
        {Type::Delay,
         "Del",
         {number ("time", " Time", 1.0f, 2000.0f, 250.0f), number ("feedback", " Feedback", 0.0f, 0.95f, 0.3f),
          number ("mix", " Mix", 0.0f, 1.0f, 0.5f), coverage(), positionX(), positionY(), tone(), pan(), syncNoteUnit(),
          sync(), volume()}},
        {Type::Chorus,
         "Cho",
         {number ("rate", " Rate", 0.1f, 10.0f, 1.0f), number ("depth", " Depth", 0.0f, 1.0f, 0.5f),
          number ("mix", " Mix", 0.0f, 1.0f, 0.5f), number ("delay", " Delay", 0.1f, 30.0f, 30.0f),
          number ("feedback", " FeedBack", 0.0f, 1.0f, 0.0f), coverage(), positionX(), positionY(), tone(), pan(),
          volume()}},
        {Type::Filter,
         "Flt",
         {cutoff(), resonance(), choice ("type", " Type", {"Low Pass", "High Pass", "Band Pass", "Notch"}, 0),
          coverage(), positionX(), positionY(), pan(), volume()}},
        {Type::Compressor,
         "Cmp",
         {number ("threshold", " Threshold", -60.0f, 0.0f, -12.0f), number ("ratio", " Ratio", 1.0f, 20.0f, 4.0f),
          number ("attack", " Attack", 0.1f, 100.0f, 10.0f), number ("release", " Release", 10.0f, 1000.0f, 100.0f),
          coverage(), positionX(), positionY(), pan(), volume()}},
        {Type::PitchShifter,
         "Pitch",
         {number ("pitch", " Shift", -1.0f, 1.0f, 0.0f), integer ("octave", " Octave", -3, 3, 0),
          integer ("semi", " Semi", -12, 12, 0), integer ("cent", " Cent", -100, 100, 0).withNameBefore ("Pitch "),
          coverage(), positionX(), positionY(), toggle ("musical", "Musical", false), pan(), volume()}},
        {Type::Decimater,
         "Dec",
         {number ("bitDepth", " Bit Depth", 1.0f, 16.0f, 8.0f),
          number ("sampleRate", " Sample Rate", 0.01f, 1.0f, 0.5f), number ("mix", " Mix", 0.0f, 1.0f, 1.0f),
          coverage(), positionX(), positionY(), cutoff(), resonance(), tone(), pan(), volume()}},
        {Type::Phasor,
         "Phasor",
         {number ("rate", " Rate", 0.1f, 10.0f, 0.5f), number ("depth", " Depth", 0.0f, 1.0f, 0.5f),
          number ("feedback", " Feedback", 0.0f, 0.99f, 0.1f), number ("mix", " Mix", 0.0f, 1.0f, 0.5f),
          coverage (1.0f), positionX(), positionY(), tone(), pan(), number ("lfoPhase", " lfoPhase", -1.0f, 1.0f, 0.0f),
          volume()}},
        {Type::Vibrato,
         "Vibrato",
         {number ("rate", " Rate", 0.1f, 20.0f, 5.0f), number ("depth", " Depth", 0.0f, 1.0f, 0.5f),
          number ("mix", " Mix", 0.0f, 1.0f, 1.0f), coverage(), positionX(), positionY(), pan(), syncNoteUnit(), sync(),
          volume()}},
        {Type::Tremolo,
         "Tremolo",
         {number ("rate", " Rate", 0.1f, 20.0f, 5.0f), number ("depth", " Depth", 0.0f, 1.0f, 0.5f),
          choice ("waveform", " Waveform", waveFormLFO, 0), coverage(), positionX(), positionY(), pan(), syncNoteUnit(),
          sync(), volume()}},
        {Type::Repeater,
         "Repeater",
         {choice ("direction", " Direction", {"Forward", "Backward"}, 0),
          integer ("repeatNum", " Repeat Num", 1, 100, 20), sync(), syncNoteUnit(),
          toggle ("reverse", " Reverse", false), coverage(), positionX(), positionY(),
          integer ("trigerInterval", " Trigger", 1, 1000, 200),
          choice ("syncTrigertUnit", "Sync Trigger", myNotetUnit, 9),
          choice ("type", " Type", {"Normal", "Sync", "Musical"}, 0), pan(),
          choice ("note", " Note", noteNames, 9).withNameBefore ("Repeater "),
          integer ("octave", " Octave", 1, 9, 4).withNameBefore ("Repeater "),
          integer ("cent", " Cent", -100, 100, 0).withNameBefore ("Repeater "), volume()}},
        {Type::RingMod,
         "Ring Mod ",
         {ranged ("freq", " Frequency", {0.0f, 10000.0f, 1.0f, 0.3f}, 440.0f),
          number ("depth", " depth", 0.0f, 1.0f, 1.0f), choice ("note", " Note", noteNames, 9),
          integer ("octave", " Octave", 2, 9, 4), integer ("cent", " Cent", -100, 100, 0),
          choice ("waveform", " Waveform", {"Sin", "Square", "Saw", "InSaw"}, 0), toggle ("musical", " Musical", true),
          coverage(), positionX(), positionY(), pan().withNameBefore ("Ring Mod"),
          volume().withNameBefore ("Ring Mod")}},
    };
}

// These IDs and names are used whole, with no slot prefix.
std::vector<ParameterSpec> makeGlobalParameters()
{
    // The step number runs from 1 to the sequencer's step count and starts at all steps.
    return {
        toggle ("autoMove", "Auto Move Circle", false),
        toggle ("freeMove", "Free Move Circle", false),
        choice ("noteUnit", "Note Unit", myNotetUnit, 9),
        choice ("movementType", "Movement Type", {"Manual", "Sequential", "Sinusoidal", "Bouncing"}, 0),
        integer ("stepNumber", "Step Number", 1, numSequencerSteps, numSequencerSteps),
        number ("autoMoveSmoothness", "Auto Move Smoothness", 0.0f, 5.0f, 0.5f),
        number ("autoMoveVerticvalFreq", "Auto Move Veretical Hz", 0.0f, 1.0f, 0.5f),
        number ("autoMoveHorizontalFreq", "Auto Move Horizontal Hz", 0.0f, 1.0f, 0.5f),
        number ("autoMoveVerticvalAmp", "Auto Move Veretical Amp", 0.0f, 1.0f, 0.5f),
        number ("autoMoveHorizontalAmp", "Auto Move Horizontal Amp", 0.0f, 1.0f, 0.5f),
        number ("dryLeakage", "Dry Leakage", 0.0f, 1.0f, 0.0f),
        toggle ("silent", "Silent Space", false),
        toggle ("reset", "Reset", false),
        choice ("sequentialMoveType", "Movement Type", {"Forward", "Backward", "Mirror", "Random"}, 0),
        toggle ("spatialPanning", "Spatial Panning", false),
        ranged ("distanceControlX", "Distance Control X", {0.0f, 1.0f, 0.001f}, 0.5f),
        ranged ("distanceControlY", "Distance Control Y", {0.0f, 1.0f, 0.001f}, 0.5f),
    };
}

// The caller supplies the finished ID and name; the spec gives the kind, range, default and
// choices.
std::unique_ptr<juce::RangedAudioParameter> createParameter (const ParameterSpec& spec, const juce::String& id,
                                                             const juce::String& name)
{
    // Every parameter carries version hint 1.
    const juce::ParameterID parameterId{id, 1};

    switch (spec.kind)
    {
    case Kind::floating:
        return std::make_unique<juce::AudioParameterFloat> (parameterId, name, spec.range, spec.defaultValue);

    case Kind::frequency:
        // The host shows and parses the value through the processor's static frequency formatter
        // and parser, with "Hz" as the label.
        return std::make_unique<juce::AudioParameterFloat> (
            parameterId, name, spec.range, spec.defaultValue,
            juce::AudioParameterFloatAttributes()
                .withLabel ("Hz")
                .withCategory (juce::AudioProcessorParameter::genericParameter)
                .withStringFromValueFunction (&AudioPluginAudioProcessor::formatFrequencyHzToDisplay)
                .withValueFromStringFunction (&AudioPluginAudioProcessor::parseDisplayToFrequencyHz));

    case Kind::integer:
        // The integer bounds and default come back from the float fields by truncation; the row
        // helpers store whole numbers, so nothing is lost.
        return std::make_unique<juce::AudioParameterInt> (parameterId, name, (int)spec.range.start, (int)spec.range.end,
                                                          (int)spec.defaultValue);

    case Kind::toggle:
        // Any nonzero default means on.
        return std::make_unique<juce::AudioParameterBool> (parameterId, name, spec.defaultValue != 0.0f);

    case Kind::choice:
        return std::make_unique<juce::AudioParameterChoice> (parameterId, name, spec.choices, (int)spec.defaultValue);
    }

    // Only reached for a value outside the enumeration; the result is then null.
    jassertfalse;
    return {};
}

// For each effect type, adds its block once per slot, with all slots of one type added before the
// next type.
void addSlotParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    for (const auto& block : makeEffectBlocks())
    {
        // Slot numbers run from 1, matching getSlotParameterPrefix, which adds one to its
        // zero-based index.
        for (int slotNumber = 1; slotNumber <= numSlotsPerType; ++slotNumber)
        {
            const auto prefix = effectPrefixes[(size_t)block.type] + juce::String (slotNumber) + "_";

            for (const auto& spec : block.parameters)
            {
                // A row's own piece wins over its block's.
                const auto* before = spec.nameBefore != nullptr ? spec.nameBefore : block.nameBefore;
                // Example: Delay slot 2's time gets the ID effectPrefixes[Delay] + "2_time" and
                // the name "Del2 Time".
                layout.add (createParameter (spec, prefix + spec.id, before + juce::String (slotNumber) + spec.name));
            }
        }
    }
}

// Adds the sequencer steps' parameters, three per step, with IDs from the processor's step ID
// functions.
void addSequencerStepParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    // The step type's range ends at the size of the name table, one past the last effect type.
    const std::array<ParameterSpec, 3> stepParameters{integer ("", " Effect Type", 0, effectStringArray.size(), 0),
                                                      integer ("", " Slot Index", 0, numSlotsPerType, 0),
                                                      integer ("", " Slot Repeat", 1, 8, 1)};

    // Steps are zero-based in their IDs but counted from 1 in their names: step 0 is "Sequencer
    // Step 1 Effect Type".
    for (int step = 0; step < numSequencerSteps; ++step)
    {
        // Ordered to match the effect type, slot index and repeat rows above; the rows' empty IDs
        // are not used.
        const juce::String ids[]{AudioPluginAudioProcessor::getSequencerStepEffectTypeParamID (step),
                                 AudioPluginAudioProcessor::getSequencerStepSlotIndexParamID (step),
                                 AudioPluginAudioProcessor::getSequencerStepSlotRepeatParamID (step)};

        for (size_t i = 0; i < stepParameters.size(); ++i)
            layout.add (createParameter (stepParameters[i], ids[i],
                                         "Sequencer Step " + juce::String (step + 1) + stepParameters[i].name));
    }
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout AudioPluginAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // A choice over the effect names, defaulting to the first; it is the layout's first parameter.
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{"effectType", 1}, "Effect Type",
                                                              effectStringArray, 0));
    addSlotParameters (layout);

    // Added after every slot parameter and before the sequencer steps.
    for (const auto& spec : makeGlobalParameters())
        layout.add (createParameter (spec, spec.id, spec.name));

    addSequencerStepParameters (layout);
    return layout;
}
