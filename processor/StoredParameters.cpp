#include "StoredParameters.h"

#include <limits>

namespace stored_parameters
{
namespace
{
bool isFiniteFloat (double value)
{
    return std::isfinite (value) && std::abs (value) <= (double) std::numeric_limits<float>::max();
}
} // namespace

juce::ValueTree treeFromXml (const juce::XmlElement& element)
{
    static const juce::Identifier valueKey ("value");
    auto tree = juce::ValueTree::fromXml (element);

    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        const auto child = tree.getChild (i);

        if (child.hasProperty (valueKey) && ! isFiniteFloat ((double) child[valueKey]))
            tree.removeChild (i, nullptr);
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
