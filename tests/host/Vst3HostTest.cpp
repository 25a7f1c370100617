// Loads the built Gyrafield.vst3 through JUCE's VST3 hosting, as a host would, and talks to it
// only across the plug-in boundary.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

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

// The framework's VST3 wrapper ends the component state with its own data (the bypass): the plug-in's
// state, 8 zero bytes, the private data, its size as 8 little-endian bytes, then "JUCEPrivateData".
const juce::String privateDataIdentifier ("JUCEPrivateData");

struct SavedComponentState
{
    juce::MemoryBlock bytes;
    float parameter = 0.0f; // parameter 10's value in it
    size_t sizeField = 0;   // where the private data's size is
};

void saveComponentState (SavedComponentState& saved, bool bypassed)
{
    auto source = loadGyrafield (48000.0, 512);
    ASSERT_NE (source, nullptr);
    ASSERT_NE (source->getBypassParameter(), nullptr);
    source->getParameters()[10]->setValueNotifyingHost (0.8f);
    source->getBypassParameter()->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
    saved.parameter = source->getParameters()[10]->getValue();

    saved.bytes = componentState (*source);
    const auto identifierSize = (size_t) privateDataIdentifier.length();
    ASSERT_GT (saved.bytes.getSize(), identifierSize + 2 * sizeof (juce::uint64));
    ASSERT_EQ (juce::String (static_cast<const char*> (saved.bytes.getData()) + saved.bytes.getSize() - identifierSize,
                             identifierSize),
               privateDataIdentifier);

    saved.sizeField = saved.bytes.getSize() - identifierSize - sizeof (juce::uint64);
}

// Run as a child process by the test below: loads the plug-in, hands it the component state in a file
// and prints what it restored.
const char* const restoreArgument = "--restore-component-state";

int restoreComponentState (const juce::File& file)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    auto plugin = loadGyrafield (48000.0, 512);
    juce::MemoryBlock bytes;

    if (plugin == nullptr || ! file.loadFileAsData (bytes))
        return 1;

    // A wrapper that believes a count in the state could reserve or fill tens of GiB: with the address
    // space capped a little above what the loaded plug-in uses, that fails at once instead of taking
    // the machine's memory.
    rlimit addressSpace{};
    getrlimit (RLIMIT_AS, &addressSpace);
    const auto pageSize = (rlim_t) sysconf (_SC_PAGESIZE);
    rlim_t pages = 0;

    if (std::ifstream ("/proc/self/statm") >> pages)
    {
        addressSpace.rlim_cur = std::min (addressSpace.rlim_max, pages * pageSize + (rlim_t (1) << 30));
        setrlimit (RLIMIT_AS, &addressSpace);
    }

    setComponentState (*plugin, bytes);
    std::cout << "restored " << plugin->getParameters()[10]->getValue() << ' '
              << plugin->getBypassParameter()->getValue() << std::endl;
    return 0;
}

/** The child's output, or nothing if it was still loading after 30 s. */
std::optional<juce::String> restoreInChildProcess (const juce::MemoryBlock& state)
{
    const juce::TemporaryFile file;
    juce::ChildProcess child;

    if (! file.getFile().replaceWithData (state.getData(), state.getSize()) ||
        ! child.start ({ juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                         restoreArgument, file.getFile().getFullPathName() },
                       juce::ChildProcess::wantStdOut))
        return juce::String();

    if (! child.waitForProcessToFinish (30000))
    {
        child.kill();
        return std::nullopt;
    }

    return child.readAllProcessOutput();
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

// A project can claim any size for the private data; only one that fits in the block may be believed.
// Each state is restored over an instance bypassed the other way, so a bypass that was not restored shows.
TEST_F (Vst3Boundary, ComponentStateIsReadWithinItsBlockWhateverSizeItsTrailerClaims)
{
    for (const auto bypassed : { true, false })
    {
        SavedComponentState saved;
        ASSERT_NO_FATAL_FAILURE (saveComponentState (saved, bypassed));
        const auto sizeField = saved.sizeField;
        const auto savedBypass = bypassed ? " with the bypass on" : " with the bypass off";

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
            { "the block's size + 1", (juce::uint64) saved.bytes.getSize() + 1, false },
            { "every byte before the size field, leaving none for the zero bytes", (juce::uint64) sizeField, false },
        };

        for (const auto& c : cases)
        {
            auto bytes = saved.bytes;

            if (c.claimedSize.has_value())
            {
                const auto littleEndian = juce::ByteOrder::swapIfBigEndian (*c.claimedSize);
                bytes.copyFrom (&littleEndian, (int) sizeField, sizeof (littleEndian));
            }

            auto plugin = loadGyrafield (48000.0, 512);
            ASSERT_NE (plugin, nullptr);
            plugin->getBypassParameter()->setValueNotifyingHost (bypassed ? 0.0f : 1.0f);
            ASSERT_EQ (plugin->getBypassParameter()->getValue() >= 0.5f, ! bypassed);
            setComponentState (*plugin, bytes);

            // A size that doesn't fit is no trailer: the plug-in's own reader gets the whole block.
            EXPECT_NEAR (plugin->getParameters()[10]->getValue(), saved.parameter, 1.0e-6f) << c.name << savedBypass;
            EXPECT_EQ (plugin->getBypassParameter()->getValue() >= 0.5f, c.bypassRestored ? bypassed : ! bypassed)
                << c.name << savedBypass;
        }
    }
}

// The private data is a value tree whose binary form holds counts a project can set to anything. Each
// state is loaded in a child process, so a wrapper that believes them fails here, whether it loops, runs
// out of memory or overflows the stack, instead of hanging or ending the suite.
TEST_F (Vst3Boundary, ComponentStateLoadsPromptlyWhateverCountsItsPrivateDataClaims)
{
    SavedComponentState saved;
    ASSERT_NO_FATAL_FAILURE (saveComponentState (saved, true));
    const auto savedPrivateDataSize = (size_t) juce::ByteOrder::littleEndianInt64 (
        static_cast<const char*> (saved.bytes.getData()) + saved.sizeField);
    ASSERT_LE (savedPrivateDataSize, saved.sizeField);
    const auto privateDataStart = saved.sizeField - savedPrivateDataSize;

    constexpr auto huge = std::numeric_limits<int>::max();
    constexpr auto depth = 200000;

    struct Case
    {
        const char* name;
        std::function<void (juce::OutputStream&)> writePrivateData;
    };

    // A tree is its type, its number of properties, each property's name and value, its number of
    // children and each child. A value is its size in bytes, a type marker and the data.
    const std::vector<Case> cases {
        { "2^31 - 1 properties, the bypass the only one there",
          [] (juce::OutputStream& out)
          {
              out.writeString (privateDataIdentifier);
              out.writeCompressedInt (huge);
              out.writeString ("Bypass");
              juce::var (true).writeToStream (out);
          } },
        { "2^30 children, one there",
          [] (juce::OutputStream& out)
          {
              // The array reserves half as many again as claimed: 2^31 - 1 would overflow to nothing.
              out.writeString (privateDataIdentifier);
              out.writeCompressedInt (0);
              out.writeCompressedInt (1 << 30);
              juce::ValueTree ("Child").writeToStream (out);
          } },
        { "a bypass that is an array of 2^31 - 1 values",
          [] (juce::OutputStream& out)
          {
              out.writeString (privateDataIdentifier);
              out.writeCompressedInt (1);
              out.writeString ("Bypass");
              const char arrayMarker = 7;
              out.writeCompressedInt (6);
              out.writeByte (arrayMarker);
              out.writeCompressedInt (huge);
          } },
        { "children nested 200,000 deep",
          [] (juce::OutputStream& out)
          {
              out.writeString (privateDataIdentifier);

              for (int level = 0; level < depth; ++level)
              {
                  out.writeCompressedInt (0);
                  out.writeCompressedInt (1);
                  out.writeString ("Child");
              }

              out.writeCompressedInt (0);
              out.writeCompressedInt (0);
          } },
    };

    for (const auto& c : cases)
    {
        juce::MemoryOutputStream privateData;
        c.writePrivateData (privateData);

        juce::MemoryOutputStream state;
        state.write (saved.bytes.getData(), privateDataStart);
        state.write (privateData.getData(), privateData.getDataSize());
        state.writeInt64 ((juce::int64) privateData.getDataSize());
        state << privateDataIdentifier;

        const auto output = restoreInChildProcess (state.getMemoryBlock());

        if (! output.has_value())
        {
            ADD_FAILURE() << c.name << ": still loading after 30 s";
            continue;
        }

        const auto restored =
            juce::StringArray::fromTokens (output->fromLastOccurrenceOf ("restored ", false, false).trim(), false);

        if (restored.size() != 2)
        {
            ADD_FAILURE() << c.name << ": the plug-in did not survive loading it\n" << *output;
            continue;
        }

        // The plug-in's own state is still read; private data that is not the wrapper's is none.
        EXPECT_NEAR (restored[0].getFloatValue(), saved.parameter, 1.0e-5f) << c.name;
        EXPECT_LT (restored[1].getFloatValue(), 0.5f) << c.name;
    }
}

int main (int argc, char** argv)
{
    if (argc == 3 && juce::String (argv[1]) == restoreArgument)
        return restoreComponentState (juce::File (juce::CharPointer_UTF8 (argv[2])));

    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
