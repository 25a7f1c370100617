#pragma once

#include "ChangeMessagePoster.h"
#include "MessageThreadExclusion.h"
#include "SharedTables.h"
#include "SlotParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <list>
#include <memory>
#include <vector>

class BaseEffect;
class DistortionEffect;
class ReverbEffect;
class DelayEffect;
class ChorusEffect;
class FilterEffect;
class CompressorEffect;
class PitchShifterEffect;
class DecimaterEffect;
class PhasorEffect;
class VibratoEffect;
class TremoloEffect;
class RepeaterEffect;
class RingModEffect;

/** The plug-in's audio processor: parameters, placed effect slots, the per-block engine,
    the host state and the presets. Any thread may build and destroy it: the message thread delivers
    no message meanwhile, so no timer or message of its runs on a half-built or freed processor. */
class AudioPluginAudioProcessor final : private MessageThreadExclusion,
                                        public juce::AudioProcessor,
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

    /** Told on the loading thread when a preset has been loaded, after the processor's locks
        are released, so that a listener's work never holds up the audio thread. */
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

    static juce::String getSlotParameterPrefix (EffectType type, int slotIndex);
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
        /** Where this host block's gain ramps end. */
        float targetGainL = 0.0f;
        float targetGainR = 0.0f;
    };

    /** The sequencer's record of one sample of a block. */
    struct SampleAccurateState
    {
        int step = 0;
        float x = 0.5f, y = 0.5f;
        float transitionCounter = 0.0f;
        bool isTransitioning = false;
    };

    /** The 39 effect objects, three per type, indexed by slot. They live as long as the
        processor, so placing or removing a slot never creates or destroys one. */
    struct EffectSlotData
    {
        EffectSlotData();
        ~EffectSlotData();

        /** The object of a slot, or nullptr for a type outside 1 to 13 or a slot outside 0 to 2. */
        BaseEffect* get (EffectType type, int slotIndex) const noexcept;

        /** Prepares all 39 objects in declaration order, slot 0, 1, 2 within each type. */
        void prepareAll (double sampleRate, int samplesPerBlock, int numChannels);

        template <typename Effect> using Slots = std::array<std::unique_ptr<Effect>, numSlotsPerType>;

        Slots<DistortionEffect> distortionEffects;
        Slots<RepeaterEffect> repeaterEffects;
        Slots<RingModEffect> ringModEffects;
        Slots<ReverbEffect> reverbEffects;
        Slots<DelayEffect> delayEffects;
        Slots<ChorusEffect> chorusEffects;
        Slots<FilterEffect> filterEffects;
        Slots<CompressorEffect> compressorEffects;
        Slots<PitchShifterEffect> pitchShifterEffects;
        Slots<DecimaterEffect> decimaterEffects;
        Slots<PhasorEffect> phasorEffects;
        Slots<VibratoEffect> vibratoEffects;
        Slots<TremoloEffect> tremoloEffects;

    private:
        JUCE_DECLARE_NON_COPYABLE (EffectSlotData)
    };

    /** True for a type 1 to 13 with a slot index 0 to 2: the pairs that name a slot. */
    static bool isValidSlot (int type, int slotIndex) noexcept
    {
        return type >= 1 && type <= numEffectTypes && (unsigned int) slotIndex < (unsigned int) numSlotsPerType;
    }

    /** Position of a slot's flag in slotInUse; the pair must be valid. */
    static int slotInUseIndex (int type, int slotIndex) noexcept { return (type - 1) * numSlotsPerType + slotIndex; }

    /** A flag for every slot, at its slotInUseIndex. */
    using SlotTable = std::array<bool, numEffectTypes * numSlotsPerType>;

    // Slots and positions (message thread)
    int allocateSlot (EffectType type);
    int addEffectSlot (EffectType type, int instanceId);
    void removeEffectSlot (EffectType type, int slotIndex);
    juce::Point<float> getEffectPositionNormalized (EffectType type, int slotIndex) const;
    void setEffectPositionNormalized (EffectType type, int slotIndex, float x, float y);
    /** Moves the listening point; with notifyHost false only the engine's values change. */
    void setDistanceControlPositionNormalized (float x, float y, bool notifyHost = true);
    void randomizeBounceDirection();

    /** A copy of the slot list. Room for it is made before the engine's locks are taken, so the
        audio thread never waits on an allocation. Any thread but the audio thread. */
    std::vector<EffectSlot> copySlotList() const;
    /** Stores where the editor shows a listed slot's tile, in pixels (message thread). */
    void setSlotTilePosition (EffectType type, int slotIndex, juce::Point<int> topLeft);
    /** Stores the distance gain the editor worked out for a listed, active slot, at most 1; the
        next block that reads the parameters works it out again (message thread). */
    void setSlotDistanceVolume (EffectType type, int slotIndex, float gain);

    // Engine: these two read the live parameters.
    int calculateNextStep (int step);
    void updateEffectParameters();
    void initializeEffectParameters (const EffectSlot& slot);
    void prepareEffectsInTheirFixedLayout();

    // State and presets
    static juce::String makeValidXmlName (const juce::String& name);
    juce::File getPresetsDirectory() const;
    /** The user's presets folder (a full path), empty when unset. Any thread. */
    juce::String getCustomPresetsFolder() const;
    void setCustomPresetsFolder (const juce::String& fullPath);
    juce::File getPresetFile (const juce::String& presetName) const;
    bool savePreset (const juce::String& presetName);
    /** Applies the named preset and tells the preset listeners; false, with nothing changed or
        announced, when its file is missing or holds no preset that can be read. */
    bool loadPreset (const juce::String& presetName);
    void resetAll();

    //==============================================================================
    /** Engine state the editor and the tests read (message thread, without a lock). The sample
        rate changes only in prepareToPlay, while no block runs. */
    double getCurrentSampleRate() const noexcept { return currentSampleRate; }
    float getHostBpm() const noexcept { return hostBpm; }
    bool isHostPlaying() const noexcept { return hostIsPlaying; }
    juce::Point<float> getBounceVelocity() const noexcept { return bounceVelocity.get(); }
    /** Number of channels of the block being processed (2 before the first block). */
    int getTotalNumInputChannelsInUse() const noexcept { return myTotalNumInputChannels; }

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;

    /** Held for a whole block. Outside the audio thread only for exchanges of bounded length that
        allocate nothing: a swap of prepared state (StateSwap), a walk of activeSlots or a copy of it
        into room made before; and by prepareToPlay, while the host runs no block.
        Lock order: stateChangeLock, processLock, slotListLock. */
    juce::CriticalSection processLock;
    /** Guards the structure of activeSlots while it changes and while the engine mixes. */
    juce::SpinLock slotListLock;

    std::list<EffectSlot> activeSlots;
    SlotTable slotInUse{};

    /** Counts replacements of the whole slot list from outside the editor (host state restore,
        preset load, reset); an open editor rebuilds its tiles when it changes. */
    std::atomic<int> slotListGeneration{ 0 };

    /** True while setStateInformation writes parameter values, so that parameter listeners can
        tell restored values from automation. Any thread. */
    bool isRestoringState() const noexcept { return stateRestoresInProgress.load() > 0; }
    std::atomic<int> stateRestoresInProgress{ 0 };

    std::atomic<int> lastStep{ 0 };
    std::atomic<int> currentStep{ 0 };

    EffectSlotData slotEffects;

private:
    friend class StateSwap;

    /** Where the engine reads the parameters that bring a state to the effects and the gains:
        the live values, or the copy a state change captured before it held the engine. */
    struct ParameterSource
    {
        const SlotParameterTable* slots = nullptr;
        const std::atomic<float>* listeningX = nullptr;
        const std::atomic<float>* listeningY = nullptr;
        const std::atomic<float>* spatialPanning = nullptr;
    };

    /** Serialises whole-state changes (StateSwap) with each other and with saving, placing a
        slot and prepareToPlay; the audio thread never takes it. Lock order: stateChangeLock,
        processLock, slotListLock. */
    juce::CriticalSection stateChangeLock;
    /** Non-zero while a StateSwap prepares a change: blocks then render the state they have. */
    std::atomic<int> engineHolds{ 0 };
    /** Set by every swap until a block has taken the new state up: pushed its parameters and
        worked out its gains. A held block takes it up from the captured parameters. */
    bool swapAwaitingBlock = false;
    /** Set by a preset load's swap: taking it up hands every listed slot its settings first. */
    bool initializeSlotsAtNextBlock = false;

    // The editor, the host's state thread and the presets code all reach the folder setting.
    juce::String customPresetsFolder;
    mutable juce::SpinLock customPresetsFolderLock;

    /** A point whose coordinates are written and read whole from two threads. */
    struct AtomicPoint
    {
        std::atomic<float> x, y;

        juce::Point<float> get() const noexcept
        {
            return { x.load (std::memory_order_relaxed), y.load (std::memory_order_relaxed) };
        }

        void set (juce::Point<float> p) noexcept
        {
            x.store (p.x, std::memory_order_relaxed);
            y.store (p.y, std::memory_order_relaxed);
        }
    };

    /** Raw values of the three parameters of one sequencer step. */
    struct SequencerStepParameters
    {
        std::atomic<float>* effectType = nullptr;
        std::atomic<float>* slotIndex = nullptr;
        std::atomic<float>* slotRepeat = nullptr;
    };

    // Block processing (audio thread, under processLock). The engine runs once per host block;
    // only the effects and the mix run in pieces of at most the prepared size.
    void runEngine (int numSamples);
    void initializeLoadedSlots (const ParameterSource& source);
    /** The part of a block's work that brings a swapped-in state to the effects, the gains and the
        dry leakage, for a swap that no block has taken up yet, as a held block does it: from the
        parameters captured before the hold, which the state change holding the engine may already
        be overwriting. */
    void takeUpSwappedState();
    void updateEffectParameters (const ParameterSource& source);
    void initializeEffectParameters (const EffectSlot& slot, const ParameterSource& source);
    void updateDistanceGains (const ParameterSource& source);
    void updateSlotGains (const ParameterSource& source);
    void mixPiece (juce::AudioBuffer<float>& piece, int samplesLeftInBlock);
    void mixSlots (const juce::AudioBuffer<float>& dry, juce::AudioBuffer<float>& output, int samplesLeftInBlock);
    float panFor (const EffectSlot& slot, const ParameterSource& source) const;
    float spatialPanFor (const EffectSlot& slot, const ParameterSource& source) const;
    static juce::Point<float> positionOf (const SlotParameterTable& table, EffectType type, int slotIndex);

    /** Copies the parameters a held block may take a swap up with (the state changing thread,
        before it holds the engine). */
    void captureParameters() noexcept;
    void crossfadeWithDry (const juce::AudioBuffer<float>& dry, juce::AudioBuffer<float>& output);

    /** Tempo and transport of one block, as the play head gave them. */
    struct Transport
    {
        double bpm = 120.0;
        bool isPlaying = false;
    };

    // Movement and play head (audio thread)
    void advanceMovement (int numSamples);
    Transport readPlayHead();

    // Step sequencer (audio thread)
    void runSequencer (int numSamples, const Transport& transport);
    /** Steps the sequencer through up to the records' length of samples, one record each. */
    void stepThrough (int numSamples, double samplesPerStep, double glideLength);
    juce::Point<float> sequencerTargetFor (int step) const;
    void writeListeningPoint (juce::Point<float> point);

    // Slots (message thread)
    void refreshHostIfPitchShifterPlaced();
    /** Tells each Repeater whether the slot list holds it, after a change to the list: only placed
        Repeaters keep the record buffers' background thread running. Never under processLock,
        as a Repeater may wait for that thread to stop. */
    void updateRepeaterPlacement();
    /** Tells the Repeaters that a change of the list is about to place (those inUse marks) that
        they are placed, before any block can run them: each commits the memory its next take
        records into first. Never under processLock. */
    void placeRepeatersAhead (const SlotTable& inUse);
    void prepareWorkingBuffers (int numChannels, int maximumBlockSize);

    static const SlotParameterSet& parametersFor (const EffectSlot& slot, const ParameterSource& source) noexcept;

    //==============================================================================
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> dryGain;
    std::atomic<float>* spatialPanningParam = nullptr;
    juce::Point<float> sequencerPosition{ 0.5f, 0.5f };
    float transitionCounter = 0.0f;
    bool isTransitioning = false;
    std::vector<SampleAccurateState> sampleAccurateStates;
    juce::ListenerList<PresetListener> presetListeners;
    int remainingRepeats = 0;
    std::atomic<float>* movementTypeParam = nullptr;
    std::atomic<float>* sequentialMoveTypeParam = nullptr;
    float autoMovePhaseX = 0.0f;
    float autoMovePhaseY = 0.0f;
    bool lastFreeMove = false;
    /** The transport of the last block whose play head gave a position (audio thread). */
    Transport lastTransport;
    // Written by the audio thread, read by the editor and the tests.
    std::atomic<bool> hostIsPlaying{ false };
    std::atomic<float> hostBpm{ 120.0f };
    juce::Point<float> autoMovePosition{ 0.5f, 0.5f };
    AtomicPoint bounceVelocity{ { 0.01f }, { 0.01f } };
    std::atomic<float>* distanceControlXParam = nullptr;
    std::atomic<float>* distanceControlYParam = nullptr;
    double currentSampleRate = 44100.0;
    double stepSampleCounter = 0.0;
    /** Draws bounce directions, on the message thread only. */
    juce::Random random;
    /** Draws the Random sequencer order, on the audio thread only. */
    juce::Random sequencerRandom;
    juce::Point<float> transitionStart{ 0.5f, 0.5f };
    juce::Point<float> transitionTarget{ 0.5f, 0.5f };
    std::atomic<float>* dryLeakageParam = nullptr;
    /** The leakage the last block that read the parameter ended with, or the captured one from a
        held block that took a swap up; held blocks use it. */
    std::atomic<float> heldDryLeakage{ 0.0f };
    /** What this block's dry crossfade reads: the parameter, or the held value. */
    const std::atomic<float>* dryLeakageSource = nullptr;
    std::atomic<float>* noteUnitParam = nullptr;
    std::atomic<float>* autoMoveSmoothnessParam = nullptr;
    std::atomic<float>* freeMoveParam = nullptr;
    std::atomic<float>* autoMoveVerticvalFreqParam = nullptr;
    std::atomic<float>* autoMoveHorizontalFreqParam = nullptr;
    std::atomic<float>* autoMoveVerticvalAmpParam = nullptr;
    std::atomic<float>* autoMoveHorizontalAmpParam = nullptr;
    std::atomic<float>* stepNumberParam = nullptr;
    int mirrorDirection = 1;

    int myTotalNumInputChannels = 2;
    /** Channels and samples the effects and the working buffers were last prepared for. */
    int preparedChannels = 0;
    int preparedBlockSize = 0;

    SlotParameterTable slotParameters;
    ParameterSource liveParameters;

    // The copy captureParameters fills, laid out like the live parameters.
    SlotParameterTable capturedSlotParameters;
    SlotParameterTable::Values capturedSlotValues;
    std::atomic<float> capturedListeningX{ 0.5f }, capturedListeningY{ 0.5f }, capturedSpatialPanning{ 0.0f },
        capturedDryLeakage{ 0.0f };
    ParameterSource capturedParameters;
    std::array<SequencerStepParameters, numSequencerSteps> sequencerStepParameters;

    /** The dry input of a block and one slot's working copy, sized by prepareToPlay. */
    juce::AudioBuffer<float> dryBuffer, workBuffer;

    /** Change messages raised on the audio thread, posted from the message thread. */
    ChangeMessagePoster changeMessagePoster{ *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessor)
};
