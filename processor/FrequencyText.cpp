/*
 * Turns frequencies into display text and back: values of 1000 Hz and above read in kHz with two
 * decimals, and parsing accepts either unit or a bare number in Hz.
 */
#include "PluginProcessor.h"

juce::String AudioPluginAudioProcessor::formatFrequencyHzToDisplay (float frequencyHz, int /*maximumLength*/)
{
    // Decided on the unrounded value, so 999.999 reads "1000.00 Hz" rather than "1.00 kHz".
    if (frequencyHz >= 1000.0f)
        return juce::String (frequencyHz / 1000.0f, 2) + " kHz";

    return juce::String (frequencyHz, 2) + " Hz";
}

float AudioPluginAudioProcessor::parseDisplayToFrequencyHz (const juce::String& text)
{
    const auto trimmed = text.trim();

    // Checked before "Hz", which "kHz" also ends with: "2.5 kHz" gives 2500 and "440 Hz" gives
    // 440.
    if (trimmed.endsWithIgnoreCase ("kHz"))
        return trimmed.dropLastCharacters (3).getFloatValue() * 1000.0f;

    if (trimmed.endsWithIgnoreCase ("Hz"))
        return trimmed.dropLastCharacters (2).getFloatValue();

    return trimmed.getFloatValue();
}
