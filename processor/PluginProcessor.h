#pragma once

#include "SharedTables.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <list>

/** The plug-in's audio processor: parameters, placed effect slots, the per-block engine,
    the host state and the presets. */
class AudioPluginAudioProcessor final : public juce::AudioProcessor,
                                        public juce::ChangeBroadcaster
{
public:
    /** Effect type numbers, as stored in parameters, presets and the host state. */
    enum EffectType : int
    {
        NoEffect = 0,
        Distortion,
        Reverb,
        Delay,
        Chorus,
        Filter,
        Compressor,
        PitchShifter,
        Decimater,
        Phasor,
        Vibrato,
        Tremolo,
        Repeater,
        RingMod
    };

    /** Told on the loading thread, inside the processor's lock, when a preset has been loaded. */
    class PresetListener
    {
    public:
        virtual ~PresetListener() = default;
        virtual void presetLoaded (const juce::String& presetName) = 0;
    };

    AudioPluginAudioProcessor();
    ~AudioPluginAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    void addPresetListener (PresetListener* listener);
    void removePresetListener (PresetListener* listener);

    //==============================================================================
    // Parameter model
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    /** Value-to-text of the cutoff parameters: "50.00 Hz", "20.00 kHz". The length limit is not applied. */
    static juce::String formatFrequencyHzToDisplay (float frequencyHz, int maximumLength);
    /** Text-to-value of the cutoff parameters: reads "1.5 kHz", "440Hz" or a bare number of hertz. */
    static float parseDisplayToFrequencyHz (const juce::String& text);

    juce::String getSlotParameterPrefix (EffectType type, int slotIndex) const;
    static juce::String getSequencerStepEffectTypeParamID (int step);
    static juce::String getSequencerStepSlotIndexParamID (int step);
    static juce::String getSequencerStepSlotRepeatParamID (int step);

    /** Length in beats of an entry of myNotetUnit; 0.5 for an index outside the list. */
    double calculateNoteDivision (int noteUnitIndex) const;

    //==============================================================================
    /** One placed effect instance, in processing order. */
    struct EffectSlot
    {
        EffectType type = NoEffect;
        int slotIndex = 0;
        bool isActive = true;
        juce::String parameterPrefix;
        float distanceVolume = 1.0f;
        int guiPositionX = 50;
        int guiPositionY = 50;
        int instanceId = 0;
        float lastGainL = 0.0f;
        float lastGainR = 0.0f;
    };

    /** The sequencer's record of one sample of a block. */
    struct SampleAccurateState
    {
        int step = 0;
        float x = 0.5f, y = 0.5f;
        float transitionCounter = 0.0f;
        bool isTransitioning = false;
    };

    // Slots and positions (message thread)
    int allocateSlot (EffectType type);
    int addEffectSlot (EffectType type, int instanceId);
    void removeEffectSlot (EffectType type, int slotIndex);
    juce::Point<float> getEffectPositionNormalized (EffectType type, int slotIndex) const;
    void setEffectPositionNormalized (EffectType type, int slotIndex, float x, float y);
    void setDistanceControlPositionNormalized (float x, float y, bool notifyHost = true);
    void randomizeBounceDirection();

    // Engine
    int calculateNextStep (int step);
    void updateEffectParameters();
    void initializeEffectParameters (const EffectSlot& slot);

    // State and presets
    static juce::String makeValidXmlName (const juce::String& name);
    juce::File getPresetsDirectory() const;
    /** The user's presets folder (a full path), empty when unset. Any thread. */
    juce::String getCustomPresetsFolder() const;
    void setCustomPresetsFolder (const juce::String& fullPath);
    juce::File getPresetFile (const juce::String& presetName) const;
    bool savePreset (const juce::String& presetName);
    void loadPreset (const juce::String& presetName);
    void resetAll();

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;

    /** Held for a whole block, preset loads, resets, state restores and every change or walk
        of activeSlots outside the audio thread. Lock order: processLock, then slotListLock. */
    juce::CriticalSection processLock;
    /** Guards the structure of activeSlots while it changes and while the engine mixes. */
    juce::SpinLock slotListLock;

    std::list<EffectSlot> activeSlots;
    std::array<bool, numEffectTypes * numSlotsPerType> slotInUse {};

    std::atomic<int> lastStep { 0 };
    std::atomic<int> currentStep { 0 };

private:
    // The editor, the host's state thread and the presets code all reach the folder setting.
    juce::String customPresetsFolder;
    mutable juce::SpinLock customPresetsFolderLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessor)
};
