#include "StoredParameters.h"

#include "BoundedParsing.h"

#include <limits>
#include <set>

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
    // Only what the state holds of its own goes in: one child per parameter, with its ID and its
    // value, under the parameter state's own type. Anything else a stored element carries, its tag
    // too, would be written back by every later save. Every replacement is made here, so the
    // state's type is still the one it was made with.
    juce::ValueTree tree (state.state.getType());
    std::set<juce::String> named;

    for (const auto* stored : element.getChildIterator())
    {
        const auto id = stored->getStringAttribute (idKey);
        auto* parameter = state.getParameter (id);

        if (parameter == nullptr || named.count (id) != 0)
            continue;

        // Without a value the parameter state would take the default, and then keep no value.
        auto value = (double) parameter->convertFrom0to1 (parameter->getDefaultValue());

        if (stored->hasAttribute (valueKey))
        {
            value = bounded_parsing::readDouble (stored->getStringAttribute (valueKey));

            if (! isFiniteFloat (value))
                continue;
        }

        // The parameter state reads the number checked here, not the text it was read from.
        juce::ValueTree child (parameterType);
        child.setProperty (idKey, id, nullptr).setProperty (valueKey, value, nullptr);
        named.insert (id);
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
