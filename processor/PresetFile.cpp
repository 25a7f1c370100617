#include "BoundedParsing.h"
#include "PluginProcessor.h"
#include "PresetFormat.h"
#include "RestoredSlotList.h"
#include "StateSwap.h"
#include "StoredParameters.h"

#include <filesystem>

namespace
{
/** Only a plain file can hold a preset: a folder, a pipe or a device under a preset's name is
    treated as no preset, so a load can never block on it. */
bool isPlainFile (const juce::File& file)
{
    std::error_code error;
    return std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error);
}

/** The file's text, or the empty text when it cannot be read or is too large. */
juce::String readPresetText (const juce::File& file)
{
    if (file.getSize() > bounded_parsing::maxTextLength)
        return {};

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return {};

    return preset_format::textOfFile (bytes.getData(), bytes.getSize());
}

bool writeThroughTemporaryFile (const juce::File& target, const juce::String& text)
{
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk() || ! out.write (text.toRawUTF8(), text.getNumBytesAsUTF8()))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    // Retries the move a few times with short pauses and deletes the temporary file in any case.
    return temporary.overwriteTargetFileWithTemporary();
}

void applyStoredStep (juce::AudioProcessorValueTreeState& state, const preset_format::StoredStep& stored)
{
    if (! stored.step.has_value())
        return;

    using Processor = AudioPluginAudioProcessor;
    const auto step = *stored.step;

    // The divisors are the spans of the three ranges, so every value inside a range is exact.
    if (stored.effectType.has_value())
        stored_parameters::setNormalised (state, Processor::getSequencerStepEffectTypeParamID (step),
                                          (double) *stored.effectType / effectStringArray.size());

    if (stored.slotIndex.has_value())
        stored_parameters::setNormalised (state, Processor::getSequencerStepSlotIndexParamID (step),
                                          *stored.slotIndex / 3.0);

    if (stored.slotRepeat.has_value())
        stored_parameters::setNormalised (state, Processor::getSequencerStepSlotRepeatParamID (step),
                                          (*stored.slotRepeat - 1.0) / 7.0);
}
} // namespace

bool AudioPluginAudioProcessor::savePreset (const juce::String& presetName)
{
    if (presetName.isEmpty())
        return false;

    const auto target = getPresetFile (presetName);

    preset_format::Snapshot snapshot;

    {
        // A state change landing in the middle of the snapshot would save half of it.
        const juce::ScopedLock serialised (stateChangeLock);
        snapshot.parameters = apvts.copyState().createXml();
        snapshot.slots = copySlotList();

        for (int i = 0; i < numSequencerSteps; ++i)
        {
            const auto* effectType = apvts.getRawParameterValue (getSequencerStepEffectTypeParamID (i));
            const auto* slotIndex = apvts.getRawParameterValue (getSequencerStepSlotIndexParamID (i));
            const auto* slotRepeat = apvts.getRawParameterValue (getSequencerStepSlotRepeatParamID (i));

            auto& step = snapshot.steps[(size_t) i];
            step.effectType = effectType != nullptr ? (int) effectType->load() : 0;
            step.slotIndex = slotIndex != nullptr ? (int) std::lround (slotIndex->load()) : 0;
            step.slotRepeat = slotRepeat != nullptr ? (int) slotRepeat->load() : 1;
        }
    }

    snapshot.presetName = presetName;
    snapshot.saveTime = juce::Time::getCurrentTime();

    if (! writeThroughTemporaryFile (target, preset_format::write (snapshot)))
        return false;

    sendChangeMessage();
    return true;
}

bool AudioPluginAudioProcessor::loadPreset (const juce::String& presetName)
{
    const auto file = getPresetFile (presetName);

    if (! isPlainFile (file))
        return false;

    const auto contents = preset_format::read (readPresetText (file));

    if (! contents.has_value())
        return false;

    auto* const listeningX = apvts.getParameter ("distanceControlX");
    auto* const listeningY = apvts.getParameter ("distanceControlY");
    RestoredSlotList slots;

    {
        // Every parameter change (each of which tells the host) happens outside processLock while
        // the engine holds the state it has; the slots follow in one swap, and the first block
        // after it renders the whole preset.
        StateSwap change (*this);

        // A failure (such as a failed allocation) keeps what has changed so far and announces nothing.
        try
        {
            if (contents->parameters != nullptr)
                apvts.replaceState (stored_parameters::replacementTree (*contents->parameters, apvts));

            for (const auto& step : contents->steps)
                applyStoredStep (apvts, step);

            for (const auto& slot : contents->slots)
                slots.add (slot);

            change.swapIn (slots,
                           [&]
                           {
                               // The engine's movement writes the raw values directly; bring them back to
                               // the parameters' own values.
                               if (listeningX != nullptr && listeningY != nullptr)
                               {
                                   distanceControlXParam->store (listeningX->getValue());
                                   distanceControlYParam->store (listeningY->getValue());
                               }

                               lastStep = 0;
                               initializeSlotsAtNextBlock = true;
                           });
        }
        catch (const std::exception&)
        {
            return false;
        }
    }

    // Told after every lock is released: an open editor rebuilds its tiles here.
    sendChangeMessage();
    presetListeners.call ([&presetName] (PresetListener& listener) { listener.presetLoaded (presetName); });
    return true;
}
