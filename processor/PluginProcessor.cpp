/*
 * Sets up the processor and answers the host's fixed questions. The constructor caches a raw
 * atomic pointer for each parameter, builds the live slot parameter table, and builds a captured
 * copy laid out the same way over its own storage. prepareToPlay sizes every effect and working
 * buffer for the bus channel count while holding stateChangeLock, then processLock.
 * captureParameters fills the captured copy so that a held block can take up a swapped state. Only
 * matching mono or stereo input and output layouts are accepted.
 */
#include "PluginProcessor.h"

#include "effects/BaseEffect.h"
#include "ui/PluginEditor.h"

AudioPluginAudioProcessor::AudioPluginAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "Gyrafield", createParameterLayout())
{
    // Each pointer is the parameter's atomic value, which the engine later reads without a lock;
    // an ID missing from the layout gives nullptr.
    const auto raw = [this] (const char* id) { return apvts.getRawParameterValue (id); };

    distanceControlXParam = raw ("distanceControlX");
    distanceControlYParam = raw ("distanceControlY");
    movementTypeParam = raw ("movementType");
    dryLeakageParam = raw ("dryLeakage");
    sequentialMoveTypeParam = raw ("sequentialMoveType");
    noteUnitParam = raw ("noteUnit");
    autoMoveSmoothnessParam = raw ("autoMoveSmoothness");
    freeMoveParam = raw ("freeMove");
    autoMoveVerticvalFreqParam = raw ("autoMoveVerticvalFreq");
    autoMoveHorizontalFreqParam = raw ("autoMoveHorizontalFreq");
    autoMoveVerticvalAmpParam = raw ("autoMoveVerticvalAmp");
    autoMoveHorizontalAmpParam = raw ("autoMoveHorizontalAmp");
    stepNumberParam = raw ("stepNumber");
    spatialPanningParam = raw ("spatialPanning");

    slotParameters.build (*this);
    // slotParameters must be built before its address is grouped here with the three listening and
    // panning atomics the live engine reads.
    liveParameters = { &slotParameters, distanceControlXParam, distanceControlYParam, spatialPanningParam };

    // Laid over capturedSlotValues in the same shape as the live table, so that captureParameters
    // can copy value for value.
    capturedSlotParameters.buildOver (slotParameters, capturedSlotValues);
    // The same four fields as liveParameters, but pointing at the captured atomics, so a held
    // block reads the snapshot instead of the live values.
    capturedParameters = { &capturedSlotParameters, &capturedListeningX, &capturedListeningY, &capturedSpatialPanning };

    // Each of the numSequencerSteps steps gets three pointers, looked up by the IDs its helper
    // functions build.
    for (int step = 0; step < numSequencerSteps; ++step)
    {
        auto& parameters = sequencerStepParameters[(size_t) step];
        parameters.effectType = apvts.getRawParameterValue (getSequencerStepEffectTypeParamID (step));
        parameters.slotIndex = apvts.getRawParameterValue (getSequencerStepSlotIndexParamID (step));
        parameters.slotRepeat = apvts.getRawParameterValue (getSequencerStepSlotRepeatParamID (step));
    }

    // The hold ends only after every member is set up, so no message runs on a half-built
    // processor.
    releaseMessageThread();
}

// Held until the first base goes, after every member and the other bases.
AudioPluginAudioProcessor::~AudioPluginAudioProcessor()
{
    // Taken again here, so no timer or message reaches members that are being torn down.
    holdMessageThread();
}

const juce::String AudioPluginAudioProcessor::getName() const
{
    return "Gyrafield";
}

void AudioPluginAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // Placing a slot sets up its effect under stateChangeLock alone; the same lock order as
    // every state change keeps the two from preparing one effect at once.
    const juce::ScopedLock serialised (stateChangeLock);
    // processLock is second in the documented lock order, after stateChangeLock.
    const juce::ScopedLock sl (processLock);

    // Prepared for what the buses carry, not what the last block had: a layout change between
    // activations must never leave an effect with fewer channels than the blocks bring.
    const auto busChannels = getTotalNumInputChannels();
    // A bus of 1 to maxChannels channels is used as it is; 0 channels, or more than the limit,
    // falls back to maxChannels.
    const auto channels =
        busChannels >= 1 && busChannels <= BaseEffect::maxChannels ? busChannels : BaseEffect::maxChannels;
    // A block size of zero or less becomes 1, so buffers are never sized to nothing.
    const auto maximumBlock = juce::jmax (1, samplesPerBlock);

    currentSampleRate = sampleRate;
    // Every effect is prepared first, then the fixed layout, then the working buffers, which
    // record the channels and size they were prepared for.
    slotEffects.prepareAll (sampleRate, maximumBlock, channels);
    prepareEffectsInTheirFixedLayout();
    prepareWorkingBuffers (channels, maximumBlock);
    // A 10 ms linear ramp: at 48000 Hz the dry gain glides over 480 samples.
    dryGain.reset (sampleRate, 0.01);
}

void AudioPluginAudioProcessor::captureParameters() noexcept
{
    capturedSlotParameters.copyValuesFrom (slotParameters);

    // Each pair copies one live value into its captured twin. Dry leakage is captured too,
    // although capturedParameters holds no pointer to it.
    for (auto [copy, live] : { std::pair{ &capturedListeningX, distanceControlXParam },
                               std::pair{ &capturedListeningY, distanceControlYParam },
                               std::pair{ &capturedSpatialPanning, spatialPanningParam },
                               std::pair{ &capturedDryLeakage, dryLeakageParam } })
        copy->store (live->load (std::memory_order_relaxed), std::memory_order_relaxed);
}

void AudioPluginAudioProcessor::prepareWorkingBuffers (int numChannels, int maximumBlockSize)
{
    preparedChannels = numChannels;
    preparedBlockSize = maximumBlockSize;
    dryBuffer.setSize (numChannels, maximumBlockSize);
    workBuffer.setSize (numChannels, maximumBlockSize);
    // One record per sample of the largest block, each reset to step 0 at the centre point 0.5,
    // 0.5.
    sampleAccurateStates.assign ((size_t) maximumBlockSize, SampleAccurateState{});
}

void AudioPluginAudioProcessor::releaseResources() {}

double AudioPluginAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}
bool AudioPluginAudioProcessor::acceptsMidi() const
{
    return false;
}
bool AudioPluginAudioProcessor::producesMidi() const
{
    return false;
}
bool AudioPluginAudioProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* AudioPluginAudioProcessor::createEditor()
{
    return new AudioPluginAudioProcessorEditor (*this);
}

bool AudioPluginAudioProcessor::hasEditor() const
{
    return true;
}

int AudioPluginAudioProcessor::getNumPrograms()
{
    return 1;
}
int AudioPluginAudioProcessor::getCurrentProgram()
{
    return 0;
}
void AudioPluginAudioProcessor::setCurrentProgram (int) {}
const juce::String AudioPluginAudioProcessor::getProgramName (int)
{
    return "No";
}
void AudioPluginAudioProcessor::changeProgramName (int, const juce::String&) {}

bool AudioPluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    // The input must match the output exactly, so mono in with stereo out is rejected.
    return layouts.getMainInputChannelSet() == output;
}

void AudioPluginAudioProcessor::addPresetListener (PresetListener* listener)
{
    presetListeners.add (listener);
}

void AudioPluginAudioProcessor::removePresetListener (PresetListener* listener)
{
    presetListeners.remove (listener);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The host calls this entry point and owns the returned processor.
    return new AudioPluginAudioProcessor();
}
