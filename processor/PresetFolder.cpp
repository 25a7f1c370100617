#include "PluginProcessor.h"

namespace
{
/** Letters and digits beyond ASCII that names keep, by a fixed table rather than the C library's
    locale, so a preset gets the same file name whatever locale the host runs in. */
bool isKeptNonAsciiLetter (juce::juce_wchar c)
{
    struct Range
    {
        juce::juce_wchar first, last;
    };

    static constexpr Range ranges[]{
        { 0x00c0, 0x00d6 }, { 0x00d8, 0x00f6 }, { 0x00f8, 0x024f }, // Latin letters with diacritics
        { 0x0386, 0x0386 }, { 0x0388, 0x03ff },                     // Greek
        { 0x0400, 0x0481 }, { 0x048a, 0x052f },                     // Cyrillic
        { 0x05d0, 0x05ea },                                         // Hebrew
        { 0x0620, 0x064a }, { 0x0660, 0x0669 },                     // Arabic letters and digits
        { 0x3041, 0x3096 }, { 0x30a1, 0x30fa },                     // Hiragana, Katakana
        { 0x4e00, 0x9fff },                                         // CJK ideographs
        { 0xac00, 0xd7a3 },                                         // Hangul syllables
    };

    for (const auto& range : ranges)
        if (c >= range.first && c <= range.last)
            return true;

    return false;
}

bool isKeptCharacter (juce::juce_wchar c)
{
    if (c <= 0x7f)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';

    return isKeptNonAsciiLetter (c);
}

juce::File defaultPresetsDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile ("Library")
        .getChildFile ("Audio")
        .getChildFile ("Presets")
        .getChildFile ("Quorv")
        .getChildFile ("Gyrafield")
        .getChildFile ("Presets");
}
} // namespace

juce::String AudioPluginAudioProcessor::makeValidXmlName (const juce::String& name)
{
    juce::String result;

    if (name[0] >= '0' && name[0] <= '9')
        result << '_';

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        result << (isKeptCharacter (c) ? c : (juce::juce_wchar) '_');
    }

    return result;
}

juce::String AudioPluginAudioProcessor::getCustomPresetsFolder() const
{
    const juce::SpinLock::ScopedLockType lock (customPresetsFolderLock);
    return customPresetsFolder;
}

void AudioPluginAudioProcessor::setCustomPresetsFolder (const juce::String& fullPath)
{
    const juce::SpinLock::ScopedLockType lock (customPresetsFolderLock);
    customPresetsFolder = fullPath;
}

juce::File AudioPluginAudioProcessor::getPresetsDirectory() const
{
    // A relative path would depend on the host's working folder, so it counts as no setting.
    const auto custom = getCustomPresetsFolder();

    if (juce::File::isAbsolutePath (custom))
    {
        const juce::File folder (custom);

        if (folder.isDirectory())
            return folder;
    }

    auto folder = defaultPresetsDirectory();

    if (! folder.exists())
        folder.createDirectory();

    return folder;
}

juce::File AudioPluginAudioProcessor::getPresetFile (const juce::String& presetName) const
{
    return getPresetsDirectory().getChildFile (makeValidXmlName (presetName) + ".json");
}
