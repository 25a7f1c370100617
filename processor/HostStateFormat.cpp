/*
 * Reads the plug-in's state chunk back from a host. The bytes start with an eight-byte header,
 * then UTF-8 XML that goes through the bounded parser. read chooses the form by the document
 * element: the full form, a bare parameter tree, or an older form kept under a GUI_STATE child.
 * Each form is turned into Contents, whose parameter tree is detached from its document so it
 * outlives it; the full and older forms also yield a slot list, and only the older form a
 * listening point.
 */
#include "HostStateFormat.h"

#include "BoundedParsing.h"

#include <algorithm>

namespace host_state_format
{
// However its characters are written (a reference for every one, as quotes and newlines are), the
// longest folder stored costs the reader less than this, so a state that holds one reads back.
static_assert ((juce::int64) maxFolderPathBytes * (juce::int64) maxFolderPathBytes <= bounded_parsing::maxValueCopies,
               "a presets folder the plug-in stores must be one its reader takes back");

namespace
{
// Compared with the chunk's first four bytes, read little-endian.
constexpr juce::uint32 chunkMagic = 0x21324356; // "VC2!"
// Four bytes of magic, then four bytes of text length, both little-endian.
constexpr int chunkHeaderSize = 8;

using EffectSlot = AudioPluginAudioProcessor::EffectSlot;

/** The XML document of a chunk, or nothing when the bytes are no chunk of ours. */
std::unique_ptr<juce::XmlElement> readChunkDocument (const void* data, int sizeInBytes)
{
    // A chunk must hold its header and at least one byte of text.
    if (data == nullptr || sizeInBytes < chunkHeaderSize + 1)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != chunkMagic)
        return {};

    // A length field above the int range turns negative here and is rejected just below.
    const auto textLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (textLength <= 0)
        return {};

    const auto* text = bytes + chunkHeaderSize;
    // The text ends at the declared length or the end of the data, whichever comes first: 20 bytes
    // declaring 100 yield 12; the first zero byte ends it sooner.
    const auto available = (size_t) juce::jmin (sizeInBytes - chunkHeaderSize, textLength);
    const auto length = (size_t) (std::find (text, text + available, '\0') - text);

    if (length == 0 || ! bounded_parsing::isValidUtf8 (text, length))
        return {};

    return bounded_parsing::parseXml (juce::String::fromUTF8 (text, (int) length));
}

// Present attributes go through readInt, so a huge number saturates instead of wrapping.
int intAttribute (const juce::XmlElement& element, const char* name, int valueWhenMissing)
{
    return element.hasAttribute (name) ? bounded_parsing::readInt (element.getStringAttribute (name))
                                       : valueWhenMissing;
}

double doubleAttribute (const juce::XmlElement& element, const char* name, double valueWhenMissing)
{
    return element.hasAttribute (name) ? bounded_parsing::readDouble (element.getStringAttribute (name))
                                       : valueWhenMissing;
}

/** A stored effect entry's type, slot and instance ID, read the same way in every form. */
EffectSlot readEffectIdentity (const juce::XmlElement& effect)
{
    // Missing attributes read as 0 for all three fields.
    EffectSlot slot;
    slot.type = (AudioPluginAudioProcessor::EffectType) intAttribute (effect, "type", 0);
    slot.slotIndex = intAttribute (effect, "slotIndex", 0);
    slot.instanceId = intAttribute (effect, "instanceId", 0);
    return slot;
}

/** The child with this tag, taken out of its document so that it can outlive it. */
std::unique_ptr<juce::XmlElement> takeChild (juce::XmlElement& parent, const char* tag)
{
    auto* child = parent.getChildByName (tag);

    // Passing false detaches the child without deleting it, so the returned pointer becomes its
    // only owner; a missing child gives nullptr.
    if (child != nullptr)
        parent.removeChildElement (child, false);

    return std::unique_ptr<juce::XmlElement> (child);
}

Contents readFullForm (juce::XmlElement& document)
{
    Contents contents;

    if (const auto* settings = document.getChildByName ("SETTINGS"))
    {
        const auto folder = settings->getStringAttribute ("customPresetsFolder");

        // The folder is taken only when it passes the same check used when storing one.
        if (settings->hasAttribute ("customPresetsFolder") && canStoreFolder (folder))
            contents.customPresetsFolder = folder;
    }

    contents.parameters = takeChild (document, "PARAMETERS");
    // Made even without an EFFECTS element, so a full form always yields a slot list, possibly
    // empty.
    contents.slots = std::make_unique<RestoredSlotList>();

    if (const auto* effects = document.getChildByName ("EFFECTS"))
    {
        for (const auto* effect : effects->getChildWithTagNameIterator ("EFFECT"))
        {
            auto slot = readEffectIdentity (*effect);
            // Entries lacking a stored prefix get the one derived from their type and slot.
            slot.parameterPrefix = effect->hasAttribute ("parameterPrefix")
                                       ? effect->getStringAttribute ("parameterPrefix")
                                       : AudioPluginAudioProcessor::getSlotParameterPrefix (slot.type, slot.slotIndex);
            contents.slots->add (std::move (slot));
        }
    }

    return contents;
}

Contents readOlderForm (const juce::XmlElement& gui)
{
    Contents contents;
    // Missing coordinates read as 0.5 before the division, like any stored value.
    contents.listeningPoint = juce::Point<double> (doubleAttribute (gui, "distanceControlX", 0.5),
                                                   doubleAttribute (gui, "distanceControlY", 0.5)) /
                              olderFormWorkspaceSize;
    contents.slots = std::make_unique<RestoredSlotList>();

    if (const auto* effects = gui.getChildByName ("EFFECTS"))
    {
        for (const auto* effect : effects->getChildWithTagNameIterator ("EFFECT"))
        {
            auto slot = readEffectIdentity (*effect);
            // Prefixes in this form are always derived, never read.
            slot.parameterPrefix = AudioPluginAudioProcessor::getSlotParameterPrefix (slot.type, slot.slotIndex);
            slot.guiPositionX = intAttribute (*effect, "positionX", 50);
            slot.guiPositionY = intAttribute (*effect, "positionY", 50);
            slot.distanceVolume =
                RestoredSlotList::storedDistanceGain (doubleAttribute (*effect, "distanceVolume", 1.0));
            contents.slots->add (std::move (slot));
        }
    }

    return contents;
}
} // namespace

// Byte length is bounded so the static_assert above holds for every folder accepted; characters
// must also be ones the XML reader takes back.
bool canStoreFolder (const juce::String& path)
{
    return path.getNumBytesAsUTF8() <= maxFolderPathBytes && bounded_parsing::isStorableText (path);
}

std::optional<Contents> read (const void* data, int sizeInBytes, const juce::String& parameterTreeType)
{
    auto document = readChunkDocument (data, sizeInBytes);

    if (document == nullptr)
        return std::nullopt;

    // Tested in this order: the full form first, then a bare tree tagged like the live parameter
    // tree, then a document holding GUI_STATE; anything else yields nothing.
    if (document->hasTagName ("PLUGIN_STATE"))
        return readFullForm (*document);

    if (document->hasTagName (parameterTreeType))
    {
        Contents contents;
        contents.parameters = std::move (document);
        return contents;
    }

    if (const auto* gui = document->getChildByName ("GUI_STATE"))
        return readOlderForm (*gui);

    return std::nullopt;
}
} // namespace host_state_format
