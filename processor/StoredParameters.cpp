#include "StoredParameters.h"

#include "BoundedParsing.h"

#include <limits>
#include <set>
#include <vector>

namespace stored_parameters
{
namespace
{
const juce::Identifier idKey ("id");
const juce::Identifier valueKey ("value");
const juce::Identifier parameterType ("PARAM");

bool isFiniteFloat (double value)
{
    return std::isfinite (value) && std::abs (value) <= (double) std::numeric_limits<float>::max();
}
} // namespace

juce::ValueTree replacementTree (const juce::XmlElement& element, juce::AudioProcessorValueTreeState& state)
{
    auto tree = juce::ValueTree::fromXml (element);
    const std::vector<juce::ValueTree> stored (tree.begin(), tree.end());
    std::set<juce::String> named;

    // Taken out from the last and put back in one pass: removing children one by one from
    // anywhere else would move all those after each.
    tree.removeAllChildren (nullptr);

    for (auto child : stored)
    {
        if (child.hasProperty (valueKey))
        {
            const auto value = bounded_parsing::readDouble (child[valueKey]);

            if (! isFiniteFloat (value))
                continue;

            // The parameter state reads the number checked here, not the text it was read from.
            child.setProperty (valueKey, value, nullptr);
        }

        named.insert (child[idKey].toString());
        tree.appendChild (child, nullptr);
    }

    for (auto* parameter : state.processor.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            if (named.count (ranged->paramID) == 0)
            {
                juce::ValueTree child (parameterType);
                child.setProperty (idKey, ranged->paramID, nullptr)
                    .setProperty (valueKey, ranged->convertFrom0to1 (ranged->getValue()), nullptr);
                tree.appendChild (child, nullptr);
            }
        }
    }

    return tree;
}

void setNormalised (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, double normalised)
{
    if (! std::isfinite (normalised))
        return;

    if (auto* parameter = state.getParameter (parameterID))
        parameter->setValueNotifyingHost ((float) juce::jlimit (0.0, 1.0, normalised));
}
} // namespace stored_parameters
