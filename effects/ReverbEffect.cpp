/*
 * Applies the room reverb and then the tone stage to each block in place, keeping one parameter
 * set that every level setter limits and sends whole to the reverb. prepare() sends the stored set
 * again after the new sample rate, so settings made before it survive a rate change.
 */
#include "ReverbEffect.h"

juce::Reverb::Parameters ReverbEffect::makeInitialParameters()
{
    juce::Reverb::Parameters parameters;
    parameters.roomSize = 0.5f;
    parameters.damping = 0.5f;
    parameters.wetLevel = 0.3f;
    parameters.dryLevel = 0.7f;
    parameters.width = 1.0f;
    parameters.freezeMode = 0.0f;
    return parameters;
}

// Prepares with the values the base class holds at construction, so the reverb and the tone stage
// can run before the engine's first prepare().
ReverbEffect::ReverbEffect()
{
    prepare (sampleRate, samplesPerBlock, numChannels);
}

void ReverbEffect::prepare (double newSampleRate, int newSamplesPerBlock, int newNumChannels)
{
    sampleRate = newSampleRate;
    samplesPerBlock = newSamplesPerBlock;
    numChannels = newNumChannels;

    reverb.setSampleRate (sampleRate);
    reverb.setParameters (reverbParameters);
    toneStage.prepare (sampleRate, samplesPerBlock, numChannels);
}

void ReverbEffect::reset()
{
    reverb.reset();
}

// Takes a pointer to the member to change, so the four level setters share one clamp and one push;
// a value of 1.5 is stored as 1.0.
void ReverbEffect::setLevel (float juce::Reverb::Parameters::*level, float value)
{
    reverbParameters.*level = juce::jlimit (0.0f, 1.0f, value);
    reverb.setParameters (reverbParameters);
}

void ReverbEffect::setRoomSize (float newRoomSize)
{
    setLevel (&juce::Reverb::Parameters::roomSize, newRoomSize);
}

void ReverbEffect::setDamping (float newDamping)
{
    setLevel (&juce::Reverb::Parameters::damping, newDamping);
}

void ReverbEffect::setWetLevel (float newWetLevel)
{
    setLevel (&juce::Reverb::Parameters::wetLevel, newWetLevel);
}

void ReverbEffect::setDryLevel (float newDryLevel)
{
    setLevel (&juce::Reverb::Parameters::dryLevel, newDryLevel);
}

void ReverbEffect::setTone (float tone)
{
    toneStage.setTone (tone);
}

void ReverbEffect::process (juce::AudioBuffer<float>& buffer)
{
    if (! enabled)
        return;

    const auto numSamples = buffer.getNumSamples();

    if (numSamples == 0)
        return;

    // The reverb keeps its own two channels of state, so the buffer's width alone picks the path.
    const auto width = buffer.getNumChannels();

    if (width == 2)
        reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
    else if (width == 1)
        reverb.processMono (buffer.getWritePointer (0), numSamples);

    // A non-finite input would otherwise circulate in the reverb's feedback for good.
    if (blockEndsNonFinite (buffer, juce::jmin (width, 2)))
        reverb.reset();

    // numChannels is the prepared count; the tone stage runs on every block, including those whose
    // width the reverb skips.
    toneStage.process (buffer, channelsToProcess (buffer, numChannels));
}
