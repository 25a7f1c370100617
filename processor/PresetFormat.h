#pragma once

#include "PluginProcessor.h"

#include <optional>
#include <vector>

/** The text of a preset file: one line of ASCII JSON holding the parameter state as XML text,
    the placed slots and the sixteen sequencer steps. Turns a snapshot of the processor into that
    text and a file's text back into what it holds, without touching the processor or a file. */
namespace preset_format
{
/** The three numbers of a sequencer step as a file holds them. */
struct Step
{
    int effectType = 0;
    int slotIndex = 0;
    int slotRepeat = 1;
};

/** What a preset is made from when it is saved. */
struct Snapshot
{
    std::unique_ptr<juce::XmlElement> parameters; // left out of the file when null
    std::vector<AudioPluginAudioProcessor::EffectSlot> slots;
    std::array<Step, numSequencerSteps> steps;
    juce::String presetName;
    juce::Time saveTime;
};

/** The one-line JSON text of a preset file. */
juce::String write (const Snapshot& snapshot);

/** One element of "sequencerSteps"; a value that is not a finite number is absent. */
struct StoredStep
{
    std::optional<int> step, effectType, slotIndex, slotRepeat;
};

/** What a preset file's text holds, in the forms the loader applies. */
struct Contents
{
    std::unique_ptr<juce::XmlElement> parameters;             // null: missing or no XML document
    std::vector<AudioPluginAudioProcessor::EffectSlot> slots; // object elements of "effectSlots"
    std::vector<StoredStep> steps;                            // object elements of "sequencerSteps"
};

/** The text of a preset file's bytes, decoded as the framework decodes a text file (a UTF-8
    byte-order mark skipped, UTF-16 read after its mark) and ending at its first zero character;
    the empty text when bytes without a UTF-16 mark are no UTF-8 up to that character (the
    framework would guess a Windows code page), or UTF-16 holds a surrogate without its partner. */
juce::String textOfFile (const void* data, size_t size);

/** The contents of a preset text, or nothing when the text is not a JSON object. */
std::optional<Contents> read (const juce::String& text);
} // namespace preset_format
