#include "PluginProcessor.h"

double AudioPluginAudioProcessor::calculateNoteDivision (int noteUnitIndex) const
{
    if (!juce::isPositiveAndBelow (noteUnitIndex, myNotetUnit.size()))
        return 0.5;

    // The unit's text names it: the leading number is the note value, "nd" marks a dotted
    // note and "nt" a triplet.
    const auto& name = myNotetUnit.getReference (noteUnitIndex);
    const auto beats = 4.0 / name.getIntValue();

    if (name.endsWith ("nd"))
        return beats * 1.5;

    if (name.endsWith ("nt"))
        return beats * (2.0 / 3.0);

    return beats;
}
