#include "EngineMath.h"
#include "PluginProcessor.h"

#include "effects/BaseEffect.h"

#include <utility>

namespace
{
// The engine takes a tile's centre from its top-left corner and its size on the workspace.
constexpr float tileHalfWidth = 0.055f;
constexpr float tileHalfHeight = 0.045f;
constexpr float earDistance = 0.05f;

float distanceBetween (juce::Point<float> a, juce::Point<float> b) noexcept
{
    const auto dx = a.x - b.x;
    const auto dy = a.y - b.y;
    return std::sqrt (dx * dx + dy * dy);
}
} // namespace

void AudioPluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedLock sl (processLock);
    const juce::ScopedNoDenormals noDenormals;

    auto channels = buffer.getNumChannels();
    if (channels > 0 && getTotalNumInputChannels() <= BaseEffect::maxChannels)
        channels = getTotalNumInputChannels();

    // Never more channels than the effects and the working buffers were prepared for: before the
    // first prepareToPlay that is none, and blocks pass through untouched.
    myTotalNumInputChannels = juce::jmin (channels, preparedChannels);

    const auto numSamples = buffer.getNumSamples();
    if (myTotalNumInputChannels <= 0 || numSamples <= 0)
        return;

    // While a state change is being prepared the engine renders what it has: no parameter is
    // read, the slots keep their gains, nothing moves. The change lands whole at a later block.
    const auto holding = engineHolds.load() > 0;
    dryLeakageSource = holding ? &heldDryLeakage : dryLeakageParam;

    // A swap that no block has taken up yet is taken up from the parameters captured before the
    // hold, which are still its own: the change holding the engine may be overwriting the live ones.
    if (holding)
        takeUpSwappedState();
    else
        runEngine (numSamples);

    if (activeSlots.empty())
        return;

    if (! holding)
    {
        const juce::SpinLock::ScopedLockType listLock (slotListLock);
        updateSlotGains (liveParameters);
    }

    // A block longer than prepared is mixed in pieces, so nothing is ever resized here; the gain
    // ramps run across the whole block.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                        juce::jmin (preparedBlockSize, numSamples - start));
        mixPiece (piece, numSamples - start);
    }
}

void AudioPluginAudioProcessor::runEngine (int numSamples)
{
    swapAwaitingBlock = false;
    initializeLoadedSlots (liveParameters);
    updateEffectParameters (liveParameters);
    updateDistanceGains (liveParameters);
    advanceMovement (numSamples);
    const auto transport = readPlayHead();

    if ((int) movementTypeParam->load() == 1)
    {
        runSequencer (numSamples, transport);
    }
    else
    {
        lastStep = 0;
        changeMessagePoster.request();
    }
}

void AudioPluginAudioProcessor::initializeLoadedSlots (const ParameterSource& source)
{
    // Here rather than on the loading thread: the effect objects of slots that were listed
    // before the swap were still in use by the blocks in between.
    if (std::exchange (initializeSlotsAtNextBlock, false))
        for (const auto& entry : activeSlots)
            initializeEffectParameters (entry, source);
}

void AudioPluginAudioProcessor::takeUpSwappedState()
{
    if (! std::exchange (swapAwaitingBlock, false))
        return;

    initializeLoadedSlots (capturedParameters);
    updateEffectParameters (capturedParameters);
    updateDistanceGains (capturedParameters);
    heldDryLeakage.store (capturedDryLeakage.load());

    const juce::SpinLock::ScopedLockType listLock (slotListLock);
    updateSlotGains (capturedParameters);
}

void AudioPluginAudioProcessor::mixPiece (juce::AudioBuffer<float>& piece, int samplesLeftInBlock)
{
    const auto numSamples = piece.getNumSamples();

    for (int ch = 0; ch < myTotalNumInputChannels; ++ch)
        dryBuffer.copyFrom (ch, 0, piece, ch, 0, numSamples);

    const juce::AudioBuffer<float> dry (dryBuffer.getArrayOfWritePointers(), myTotalNumInputChannels, numSamples);
    piece.clear();

    const juce::SpinLock::ScopedLockType listLock (slotListLock);
    mixSlots (dry, piece, samplesLeftInBlock);
}

void AudioPluginAudioProcessor::updateDistanceGains (const ParameterSource& source)
{
    const juce::Point<float> listener{ source.listeningX->load(), source.listeningY->load() };

    // Entries restored from stored data may name one slot twice; only the first takes the gain.
    std::array<bool, numEffectTypes * numSlotsPerType> given{};

    for (auto& entry : activeSlots)
    {
        if (! entry.isActive || ! isValidSlot (entry.type, entry.slotIndex))
            continue;

        auto& done = given[(size_t) slotInUseIndex (entry.type, entry.slotIndex)];
        if (done)
            continue;
        done = true;

        const auto radius = source.slots->forSlot (entry.type, entry.slotIndex).read (SlotParameter::coverage);
        if (! radius)
            continue;

        const auto centre =
            positionOf (*source.slots, entry.type, entry.slotIndex) + juce::Point{ tileHalfWidth, tileHalfHeight };
        const auto distance = distanceBetween (listener, centre);
        const auto gain = *radius > 0.0f && distance <= *radius ? juce::square (1.0f - distance / *radius) : 0.0f;

        entry.distanceVolume = engine_math::clampUnit (gain);
    }
}

void AudioPluginAudioProcessor::updateSlotGains (const ParameterSource& source)
{
    float gainSum = 0.0f;

    for (auto& entry : activeSlots)
    {
        if (! entry.isActive || slotEffects.get (entry.type, entry.slotIndex) == nullptr)
            continue;

        const auto pan = panFor (entry, source);
        const auto volume = juce::Decibels::decibelsToGain (
            source.slots->forSlot (entry.type, entry.slotIndex).read (SlotParameter::volume).value_or (0.0f));
        const auto gain = engine_math::clampUnit (entry.distanceVolume) * volume;
        gainSum += gain;

        // Linear balance: the far side is turned down, the near side keeps the full gain.
        entry.targetGainL = gain * (1.0f - juce::jmax (pan, 0.0f));
        entry.targetGainR = gain * (1.0f + juce::jmin (pan, 0.0f));
    }

    dryGain.setTargetValue (juce::jlimit (0.0f, 1.0f, 1.0f - gainSum));
}

void AudioPluginAudioProcessor::mixSlots (const juce::AudioBuffer<float>& dry, juce::AudioBuffer<float>& output,
                                          int samplesLeftInBlock)
{
    const auto numChannels = dry.getNumChannels();
    const auto numSamples = dry.getNumSamples();

    // The share of the way to the block's target gain that this piece covers; the last piece
    // (or the whole block) ends exactly on the target.
    const auto rampTo = [numSamples, samplesLeftInBlock] (float from, float target)
    {
        return numSamples >= samplesLeftInBlock
                   ? target
                   : from + (target - from) * (float) numSamples / (float) samplesLeftInBlock;
    };

    for (auto& entry : activeSlots)
    {
        if (! entry.isActive)
            continue;

        auto* effect = slotEffects.get (entry.type, entry.slotIndex);
        if (effect == nullptr)
            continue;

        // Every placed effect runs every block, in reach or not, so its delay lines, loops and
        // oscillators keep running.
        juce::AudioBuffer<float> working (workBuffer.getArrayOfWritePointers(), numChannels, numSamples);
        for (int ch = 0; ch < numChannels; ++ch)
            working.copyFrom (ch, 0, dry, ch, 0, numSamples);
        effect->process (working);

        const auto left = rampTo (entry.lastGainL, entry.targetGainL);
        output.addFromWithRamp (0, 0, working.getReadPointer (0), numSamples, entry.lastGainL, left);
        entry.lastGainL = left;

        if (numChannels >= 2)
        {
            const auto right = rampTo (entry.lastGainR, entry.targetGainR);
            output.addFromWithRamp (1, 0, working.getReadPointer (1), numSamples, entry.lastGainR, right);
            entry.lastGainR = right;
        }
    }

    crossfadeWithDry (dry, output);
}

float AudioPluginAudioProcessor::panFor (const EffectSlot& slot, const ParameterSource& source) const
{
    if (source.spatialPanning->load() > 0.5f)
        return spatialPanFor (slot, source);

    const auto pan = parametersFor (slot, source).read (SlotParameter::pan).value_or (0.0f);
    return juce::jlimit (-1.0f, 1.0f, pan);
}

float AudioPluginAudioProcessor::spatialPanFor (const EffectSlot& slot, const ParameterSource& source) const
{
    const auto corner = positionOf (*source.slots, slot.type, slot.slotIndex);
    const juce::Point<float> centre{ ((corner.x + 2.0f * tileHalfWidth) + corner.x) / 2.0f,
                                     ((corner.y + 2.0f * tileHalfHeight) + corner.y) / 2.0f };
    const juce::Point<float> listener{ source.listeningX->load(), source.listeningY->load() };

    const auto toLeftEar = distanceBetween (centre, listener - juce::Point{ earDistance / 2.0f, 0.0f });
    const auto toRightEar = distanceBetween (centre, listener + juce::Point{ earDistance / 2.0f, 0.0f });

    return juce::jlimit (-1.0f, 1.0f, (toLeftEar - toRightEar) / earDistance);
}

void AudioPluginAudioProcessor::crossfadeWithDry (const juce::AudioBuffer<float>& dry, juce::AudioBuffer<float>& output)
{
    const auto numChannels = dry.getNumChannels();
    const auto* const* dryChannels = dry.getArrayOfReadPointers();
    auto* const* outChannels = output.getArrayOfWritePointers();

    for (int i = 0; i < dry.getNumSamples(); ++i)
    {
        // Read every sample, so automation of the leakage lands within the block.
        const auto dryShare = dryGain.getNextValue() * dryLeakageSource->load();

        for (int ch = 0; ch < numChannels; ++ch)
            outChannels[ch][i] = dryChannels[ch][i] * dryShare + outChannels[ch][i] * (1.0f - dryShare);
    }

    heldDryLeakage.store (dryLeakageSource->load());
}
