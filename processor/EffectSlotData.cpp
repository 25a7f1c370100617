/*
 * Keeps one set of effect objects per effect type and gives the engine a single way to reach them.
 * The constructor gives every slot of every type a newly made effect of that type, so no pointer
 * in the sets is null once it returns. prepareAll then passes the same sample rate, block size and
 * channel count to every object, and get maps an effect type and slot number to the object's base
 * pointer. No method here replaces an object after construction, so a pointer from get stays valid
 * for as long as the EffectSlotData lives.
 */
#include "PluginProcessor.h"

#include "effects/ChorusEffect.h"
#include "effects/CompressorEffect.h"
#include "effects/DecimaterEffect.h"
#include "effects/DelayEffect.h"
#include "effects/DistortionEffect.h"
#include "effects/FilterEffect.h"
#include "effects/PhasorEffect.h"
#include "effects/PitchShifter.h"
#include "effects/RepeaterEffect.h"
#include "effects/ReverbEffect.h"
#include "effects/RingModEffect.h"
#include "effects/TremoloEffect.h"
#include "effects/VibratoEffect.h"

namespace
{
// Every element must already hold an object, which the constructor sees to before any call of
// prepareAll.
template <typename Effect>
void prepare (AudioPluginAudioProcessor::EffectSlotData::Slots<Effect>& slots, double sampleRate, int samplesPerBlock,
              int numChannels)
{
    for (auto& effect : slots)
        effect->prepare (sampleRate, samplesPerBlock, numChannels);
}

// Each element gets an effect of its own, so two slots of one type never share state.
template <typename Effect> void create (AudioPluginAudioProcessor::EffectSlotData::Slots<Effect>& slots)
{
    for (auto& effect : slots)
        effect = std::make_unique<Effect>();
}
} // namespace

AudioPluginAudioProcessor::EffectSlotData::EffectSlotData()
{
    create (distortionEffects);
    create (repeaterEffects);
    create (ringModEffects);
    create (reverbEffects);
    create (delayEffects);
    create (chorusEffects);
    create (filterEffects);
    create (compressorEffects);
    create (pitchShifterEffects);
    create (decimaterEffects);
    create (phasorEffects);
    create (vibratoEffects);
    create (tremoloEffects);
}

AudioPluginAudioProcessor::EffectSlotData::~EffectSlotData() = default;

void AudioPluginAudioProcessor::EffectSlotData::prepareAll (double sampleRate, int samplesPerBlock, int numChannels)
{
    prepare (distortionEffects, sampleRate, samplesPerBlock, numChannels);
    prepare (repeaterEffects, sampleRate, samplesPerBlock, numChannels);
    prepare (ringModEffects, sampleRate, samplesPerBlock, numChannels);
    prepare (reverbEffects, sampleRate, samplesPerBlock, numChannels);
    prepare (delayEffects, sampleRate, samplesPerBlock, numChannels);
    prepare (chorusEffects, sampleRate, samplesPerBlock, numChannels);
    prepare (filterEffects, sampleRate, samplesPerBlock, numChannels);
    prepare (compressorEffects, sampleRate, samplesPerBlock, numChannels);
    prepare (pitchShifterEffects, sampleRate, samplesPerBlock, numChannels);
    prepare (decimaterEffects, sampleRate, samplesPerBlock, numChannels);
    prepare (phasorEffects, sampleRate, samplesPerBlock, numChannels);
    prepare (vibratoEffects, sampleRate, samplesPerBlock, numChannels);
    prepare (tremoloEffects, sampleRate, samplesPerBlock, numChannels);
}

// Returns nullptr for an invalid pair, for NoEffect and for any value with no case; isValidSlot
// runs before the switch so indexing a set can never go out of range.
BaseEffect* AudioPluginAudioProcessor::EffectSlotData::get (EffectType type, int slotIndex) const noexcept
{
    if (! isValidSlot (type, slotIndex))
        return nullptr;

    const auto slot = (size_t) slotIndex;

    switch (type)
    {
    case Distortion:
        return distortionEffects[slot].get();
    case Reverb:
        return reverbEffects[slot].get();
    case Delay:
        return delayEffects[slot].get();
    case Chorus:
        return chorusEffects[slot].get();
    case Filter:
        return filterEffects[slot].get();
    case Compressor:
        return compressorEffects[slot].get();
    case PitchShifter:
        return pitchShifterEffects[slot].get();
    case Decimater:
        return decimaterEffects[slot].get();
    case Phasor:
        return phasorEffects[slot].get();
    case Vibrato:
        return vibratoEffects[slot].get();
    case Tremolo:
        return tremoloEffects[slot].get();
    case Repeater:
        return repeaterEffects[slot].get();
    case RingMod:
        return ringModEffects[slot].get();
    case NoEffect:
    default:
        return nullptr;
    }
}
