// Loads the built Gyrafield.vst3 through JUCE's VST3 hosting, as a host would, and talks to it
// only across the plug-in boundary.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>
#include <optional>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadGyrafield (double sampleRate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, GYRAFIELD_VST3_BUNDLE);

    if (descriptions.isEmpty())
        return {};

    juce::String error;
    return format.createInstanceFromDescription (*descriptions[0], sampleRate, blockSize, error);
}

// A host saves the bytes of the plug-in's IComponent::getState in its own state, under "IComponent",
// and hands exactly those bytes back to IComponent::setState.
juce::MemoryBlock componentState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    juce::MemoryBlock bytes;

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            bytes.fromBase64Encoding (component->getAllSubText());

    return bytes;
}

void setComponentState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& bytes)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (bytes.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (state, hostState);
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

class Vst3Boundary : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
};
} // namespace

TEST_F (Vst3Boundary, DescribesItselfAsAStereoEffectByQuorv)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, GYRAFIELD_VST3_BUNDLE);
    ASSERT_EQ (descriptions.size(), 1);

    const auto& d = *descriptions[0];
    EXPECT_EQ (d.name, "Gyrafield");
    EXPECT_EQ (d.manufacturerName, "Quorv");
    EXPECT_EQ (d.version, "1.0.0");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_TRUE (d.category.contains ("Fx"));
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST_F (Vst3Boundary, ShowsEveryParameterPlusBypassAndProcessesABlock)
{
    auto plugin = loadGyrafield (48000.0, 512);
    ASSERT_NE (plugin, nullptr);

    const auto& parameters = plugin->getParameters();
    ASSERT_EQ (parameters.size(), 487);
    EXPECT_EQ (parameters[0]->getName (100), "Effect Type");
    EXPECT_TRUE (parameters.getLast()->getName (100).containsIgnoreCase ("bypass"));

    EXPECT_FALSE (plugin->acceptsMidi());

    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (ch, i, 0.25f * std::sin (0.05f * (float) i));
    const juce::AudioBuffer<float> input (buffer);

    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);

    // With nothing placed the plug-in passes its input through unchanged.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i));

    plugin->releaseResources();
}

TEST_F (Vst3Boundary, ParametersKeepTheirNamesIdsDefaultsAndFrequencyTexts)
{
    auto plugin = loadGyrafield (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    const auto& parameters = plugin->getParameters();
    ASSERT_EQ (parameters.size(), 487);

    // The host sees numeric IDs derived from the string IDs.
    const auto hostId = [] (const char* stringId)
    { return juce::String ((unsigned int) (juce::String (stringId).hashCode() & 0x7fffffff)); };

    const std::vector<std::tuple<int, const char*, const char*>> cases {
        { 0, "effectType", "Effect Type" },
        { 1, "dist1_drive", "Dist1 Drive" },
        { 184, "pitch1_cent", "Pitch 1 Cent" },
        { 188, "pitch1_musical", "Pitch1Musical" },
        { 346, "repeater1_syncTrigertUnit", "Repeater1Sync Trigger" },
        { 388, "ringMod1_octave", "Ring Mod 1 Octave" },
        { 420, "ringMod3_volume", "Ring Mod3 Volume" },
        { 427, "autoMoveVerticvalFreq", "Auto Move Veretical Hz" },
        { 434, "sequentialMoveType", "Movement Type" },
        { 485, "sequencerStep15_slotRepeat", "Sequencer Step 16 Slot Repeat" },
    };

    for (const auto& [position, id, name] : cases)
    {
        auto* parameter = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[position]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), hostId (id)) << id;
        EXPECT_EQ (parameter->getName (128), name) << id;
    }

    const std::vector<std::pair<int, float>> defaults {
        { 2, 1.0f },                 // dist1_cutoff: 20000 Hz, the top of its range
        { 248, 1.0f },               // phasor1_coverage
        { 391, 1.0f },               // ringMod1_musical
        { 423, 9.0f / 23.0f },       // noteUnit: "8nd"
        { 425, 1.0f },               // stepNumber: 16
        { 436, 0.5f },               // distanceControlX
        { 440, 0.0f },               // sequencerStep0_slotRepeat: 1
    };

    for (const auto& [position, normalised] : defaults)
        EXPECT_NEAR (parameters[position]->getDefaultValue(), normalised, 1.0e-6f) << "position " << position;

    auto* cutoff = parameters[2];
    EXPECT_EQ (cutoff->getLabel(), "Hz");
    EXPECT_EQ (cutoff->getText (1.0f, 20), "20.00 kHz");
    EXPECT_EQ (cutoff->getText (0.0f, 20), "50.00 Hz");
    EXPECT_NEAR (cutoff->getValueForText ("20 kHz"), 1.0f, 1.0e-6f);
    EXPECT_NEAR (cutoff->getValueForText ("50 Hz"), 0.0f, 1.0e-6f);
    EXPECT_TRUE (parameters[1]->getLabel().isEmpty());
}

TEST_F (Vst3Boundary, StateSurvivesAHostRoundTrip)
{
    auto first = loadGyrafield (48000.0, 512);
    auto second = loadGyrafield (48000.0, 512);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    auto* parameter = first->getParameters()[10];
    parameter->setValueNotifyingHost (0.8f);
    const auto expected = parameter->getValue();

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);
    second->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NEAR (second->getParameters()[10]->getValue(), expected, 1.0e-6f);
}

// The framework's VST3 wrapper ends the component state with its own data (the bypass): the plug-in's
// state, 8 zero bytes, the private data, its size as 8 little-endian bytes, then "JUCEPrivateData".
// A project can claim any size there; only one that fits in the block may be believed.
TEST_F (Vst3Boundary, ComponentStateIsReadWithinItsBlockWhateverSizeItsTrailerClaims)
{
    auto source = loadGyrafield (48000.0, 512);
    ASSERT_NE (source, nullptr);
    ASSERT_NE (source->getBypassParameter(), nullptr);
    source->getParameters()[10]->setValueNotifyingHost (0.8f);
    source->getBypassParameter()->setValueNotifyingHost (1.0f);
    const auto expected = source->getParameters()[10]->getValue();

    const auto saved = componentState (*source);
    const juce::String identifier ("JUCEPrivateData");
    const auto identifierSize = (size_t) identifier.length();
    ASSERT_GT (saved.getSize(), identifierSize + 2 * sizeof (juce::uint64));
    ASSERT_EQ (juce::String (static_cast<const char*> (saved.getData()) + saved.getSize() - identifierSize,
                             identifierSize),
               identifier);

    const auto sizeField = saved.getSize() - identifierSize - sizeof (juce::uint64);

    struct Case
    {
        const char* name;
        std::optional<juce::uint64> claimedSize;
        bool bypassRestored;
    };

    const std::vector<Case> cases {
        { "the size saved", std::nullopt, true },
        { "4 GiB + 16", (juce::uint64 (1) << 32) + 16, false },
        { "2^64 - 1", ~juce::uint64 (0), false },
        { "the block's size + 1", (juce::uint64) saved.getSize() + 1, false },
        { "every byte before the size field, leaving none for the zero bytes", (juce::uint64) sizeField, false },
    };

    for (const auto& c : cases)
    {
        auto bytes = saved;

        if (c.claimedSize.has_value())
        {
            const auto littleEndian = juce::ByteOrder::swapIfBigEndian (*c.claimedSize);
            bytes.copyFrom (&littleEndian, (int) sizeField, sizeof (littleEndian));
        }

        auto plugin = loadGyrafield (48000.0, 512);
        ASSERT_NE (plugin, nullptr);
        setComponentState (*plugin, bytes);

        // A size that doesn't fit is no trailer: the plug-in's own reader gets the whole block.
        EXPECT_NEAR (plugin->getParameters()[10]->getValue(), expected, 1.0e-6f) << c.name;
        EXPECT_EQ (plugin->getBypassParameter()->getValue() >= 0.5f, c.bypassRestored) << c.name;
    }
}

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
