/*
 * Converts between a preset snapshot and the JSON text of its file, and between a file's raw bytes
 * and that text. write puts the parameter XML in as a string, along with an array of slot objects
 * and one object per sequencer step. read parses text with the bounded parsers and rebuilds the
 * parameters, the slots and optional step numbers, keeping only object elements of each array.
 */
#include "PresetFormat.h"

#include "BoundedParsing.h"
#include "RestoredSlotList.h"

#include <algorithm>
#include <limits>

namespace preset_format
{
namespace
{
// The keys written here are the ones readSlot reads back; isActive is written, but readSlot sets
// every slot active regardless, and the type goes out as its enum number.
juce::var slotObject (const AudioPluginAudioProcessor::EffectSlot& slot)
{
    juce::DynamicObject::Ptr object (new juce::DynamicObject());
    object->setProperty ("type", (int) slot.type);
    object->setProperty ("slotIndex", slot.slotIndex);
    object->setProperty ("instanceId", slot.instanceId);
    object->setProperty ("parameterPrefix", slot.parameterPrefix);
    object->setProperty ("guiPositionX", slot.guiPositionX);
    object->setProperty ("guiPositionY", slot.guiPositionY);
    object->setProperty ("distanceVolume", (double) slot.distanceVolume);
    object->setProperty ("isActive", slot.isActive);
    return object.get();
}

// The index travels with each step because read keeps steps in file order only, and the loader
// skips a step whose index is missing.
juce::var stepObject (int index, const Step& step)
{
    juce::DynamicObject::Ptr object (new juce::DynamicObject());
    object->setProperty ("step", index);
    object->setProperty ("effectType", step.effectType);
    object->setProperty ("slotIndex", step.slotIndex);
    object->setProperty ("slotRepeat", step.slotRepeat);
    return object.get();
}

/** A whole number from a file, or 0 when it is not finite (no slot field has a value to keep). */
int wholeNumber (const juce::var& value)
{
    return bounded_parsing::readInt (value).value_or (0);
}

// Missing or non-finite whole fields become 0, and a distanceVolume of 1.7 comes back as 1.0. A
// type or slotIndex out of range is kept here for RestoredSlotList::add to judge.
AudioPluginAudioProcessor::EffectSlot readSlot (const juce::var& object)
{
    AudioPluginAudioProcessor::EffectSlot slot;
    slot.type = (AudioPluginAudioProcessor::EffectType) wholeNumber (object["type"]);
    slot.slotIndex = wholeNumber (object["slotIndex"]);
    slot.isActive = true;
    slot.parameterPrefix = object["parameterPrefix"].toString();
    slot.distanceVolume = RestoredSlotList::storedDistanceGain (bounded_parsing::readDouble (object["distanceVolume"]));
    slot.guiPositionX = wholeNumber (object["guiPositionX"]);
    slot.guiPositionY = wholeNumber (object["guiPositionY"]);
    slot.instanceId = wholeNumber (object["instanceId"]);
    return slot;
}

StoredStep readStep (const juce::var& object)
{
    return { bounded_parsing::readInt (object["step"]), bounded_parsing::readInt (object["effectType"]),
             bounded_parsing::readInt (object["slotIndex"]), bounded_parsing::readInt (object["slotRepeat"]) };
}

bool isObject (const juce::var& value)
{
    return value.getDynamicObject() != nullptr;
}
} // namespace

juce::String write (const Snapshot& snapshot)
{
    juce::DynamicObject::Ptr root (new juce::DynamicObject());

    if (snapshot.parameters != nullptr)
        root->setProperty ("parameters", snapshot.parameters->toString());

    juce::Array<juce::var> slots;

    for (const auto& slot : snapshot.slots)
        slots.add (slotObject (slot));

    root->setProperty ("effectSlots", slots);

    juce::Array<juce::var> steps;

    // Writes numSequencerSteps objects with indices from 0, taken from the fixed-size array.
    for (int i = 0; i < numSequencerSteps; ++i)
        steps.add (stepObject (i, snapshot.steps[(size_t) i]));

    root->setProperty ("sequencerSteps", steps);
    root->setProperty ("pluginVersion", "1.0.0");
    root->setProperty ("presetName", snapshot.presetName);
    root->setProperty ("saveTime", snapshot.saveTime.toISO8601 (true));

    return juce::JSON::toString (root.get(), true);
}

juce::String textOfFile (const void* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return {};

    // Every scan stops at a zero character, so the text ends there: copied by its bytes, it holds
    // nothing after it for a reader that does not stop.
    const auto* bytes = static_cast<const char*> (data);
    const auto length = (int) size;

    // A UTF-16 mark decides the byte order; the two mark bytes are dropped and the rest goes to
    // the bounded decoder, which gives empty text for an unpaired surrogate.
    if (length >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes) ||
                        juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
        return bounded_parsing::decodeUtf16 (bytes + 2, size - 2, juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes));

    const auto* text = bytes + (length >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes) ? 3 : 0);
    // Length runs to the first zero byte or the end: 8 bytes starting with the UTF-8 mark and
    // holding a zero at offset 6 give a textLength of 3.
    const auto textLength = (size_t) (std::find (text, bytes + length, '\0') - text);

    // Nothing after a UTF-8 mark reads as nothing; the framework would read the byte after it.
    if (textLength == 0 || ! bounded_parsing::isValidUtf8 (text, textLength))
        return {};

    return juce::String::fromUTF8 (text, (int) textLength);
}

std::optional<Contents> read (const juce::String& text)
{
    const auto parsed = bounded_parsing::parseJson (text);

    // A top-level array, a number or a failed parse gives nothing, so the loader returns before
    // changing the processor.
    if (! parsed.has_value() || ! isObject (*parsed))
        return std::nullopt;

    const auto& root = *parsed;
    Contents contents;

    // When the XML does not parse, parameters stays null and the loader keeps the current
    // parameter state.
    if (root.hasProperty ("parameters"))
        contents.parameters = bounded_parsing::parseXml (root["parameters"].toString());

    // A missing or non-array key reads as no slots; non-object elements are skipped without a
    // placeholder.
    if (const auto* slots = root["effectSlots"].getArray())
        for (const auto& element : *slots)
            if (isObject (element))
                contents.slots.push_back (readSlot (element));

    if (const auto* steps = root["sequencerSteps"].getArray())
        for (const auto& element : *steps)
            if (isObject (element))
                contents.steps.push_back (readStep (element));

    // An object with none of these keys still yields contents, which the loader applies as an
    // empty slot list.
    return contents;
}
} // namespace preset_format
