// Measures a built Gyrafield.vst3 through the framework's VST3 hosting, as a host sees it: each
// scene is restored through the plug-in's state and rendered with stereo noise at 48 kHz while the
// transport plays at 120 BPM. Built with the tests, run by hand:
//
//   build/tests/bench/host/GyrafieldHostBench_artefacts/Release/GyrafieldHostBench [--memory] [bundle]
//
// By default it prints the real-time factor (seconds of audio per second of CPU on the rendering
// thread) of the ten-slot scenes in 512- and 64-sample blocks, in the lines the engine benchmark
// prints; with --memory, the resident memory that three sounding Repeaters hold above an empty
// instance after 400 seconds of playback, rendered as fast as the machine allows. The bundle is
// the one the build made unless another is named, e.g. one built from an older commit.

#include "HostBenchSupport.h"

#include <cstdio>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int distortion = 1, reverb = 2, chorus = 4, phasor = 9, repeater = 12;

using Parameters = std::map<juce::String, float>;

/** Renders stereo noise through a prepared plug-in under a playing transport. */
class NoiseRenderer final
{
public:
    NoiseRenderer (juce::AudioPluginInstance& pluginToUse, int blockSizeToUse)
        : plugin (pluginToUse), blockSize (blockSizeToUse), noise (2, blockSizeToUse), buffer (2, blockSizeToUse)
    {
        // The same noise block every time, as in the engine benchmark.
        juce::Random random (1);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                noise.setSample (channel, i, random.nextFloat() - 0.5f);

        plugin.setPlayHead (&transport);
        plugin.prepareToPlay (sampleRate, blockSize);
    }

    ~NoiseRenderer()
    {
        plugin.releaseResources();
        plugin.setPlayHead (nullptr);
    }

    /** Renders this many seconds (in whole blocks) and returns their real-time factor: seconds of
        audio per second of CPU that the calling thread spent rendering. */
    double render (double seconds)
    {
        const auto blocks = (int) (seconds * sampleRate / blockSize);
        const auto start = host_bench::threadCpuSeconds();

        // Timed as a whole, as the engine benchmark is: the rest of the loop costs next to nothing.
        for (int b = 0; b < blocks; ++b)
        {
            buffer.makeCopyOf (noise, true);
            plugin.processBlock (buffer, midi);
            transport.advance (blockSize);
        }

        return blocks * blockSize / sampleRate / (host_bench::threadCpuSeconds() - start);
    }

private:
    juce::AudioPluginInstance& plugin;
    const int blockSize;
    host_bench::PlayingTransport transport{ sampleRate };
    juce::AudioBuffer<float> noise, buffer;
    juce::MidiBuffer midi;
};

/** 3 Phasor, 3 Reverb, 3 Distortion and a Chorus around the centre, every slot reaching the whole
    workspace (coverage 1), as the engine benchmark's worst case places them. */
std::vector<host_bench::PlacedSlot> tenCostlySlots()
{
    const int types[] = { phasor, phasor, phasor, reverb, reverb, reverb, distortion, distortion, distortion, chorus };
    std::vector<host_bench::PlacedSlot> slots;

    for (int i = 0; i < 10; ++i)
    {
        const auto angle = juce::MathConstants<float>::twoPi * (float) i / 10.0f;
        slots.push_back (
            { types[i], i % 3, { 0.45f + 0.2f * std::cos (angle), 0.45f + 0.2f * std::sin (angle) }, 1.0f });
    }

    return slots;
}

Parameters pointMovingSinusoidally()
{
    return { { "movementType", 2.0f }, { "autoMoveSmoothness", 5.0f } };
}

/** The step sequencer visiting the slots in turn, a gliding 16th-note step each. */
Parameters sequencerOver (const std::vector<host_bench::PlacedSlot>& slots)
{
    Parameters parameters{ { "movementType", 1.0f },
                           { "stepNumber", (float) slots.size() },
                           { "noteUnit", 13.0f },
                           { "autoMoveSmoothness", 2.5f } };

    for (size_t i = 0; i < slots.size(); ++i)
    {
        const auto step = "sequencerStep" + juce::String ((int) i);
        parameters[step + "_effectType"] = (float) slots[i].type;
        parameters[step + "_slotIndex"] = (float) slots[i].slotIndex;
    }

    return parameters;
}

std::unique_ptr<juce::AudioPluginInstance> load (const juce::File& bundle, int blockSize)
{
    juce::String error;
    auto plugin = host_bench::loadPlugin (bundle, sampleRate, blockSize, error);

    if (plugin == nullptr)
        std::fprintf (stderr, "%s\n", error.toRawUTF8());

    return plugin;
}

/** Real-time factor of one scene in a fresh instance; 0 when the bundle does not load. */
double realTimeFactor (const juce::File& bundle, const juce::MemoryBlock& scene, int blockSize, double seconds)
{
    auto plugin = load (bundle, blockSize);

    if (plugin == nullptr)
        return 0.0;

    NoiseRenderer renderer (*plugin, blockSize);
    host_bench::restoreChunk (*plugin, scene);
    renderer.render (0.5); // warm-up: caches, fades, first loops
    return renderer.render (seconds);
}

int measureSpeed (const juce::File& bundle)
{
    const auto slots = tenCostlySlots();
    const auto empty = host_bench::makeStateChunk ({}, {});
    const auto worstCase = host_bench::makeStateChunk (slots, pointMovingSinusoidally());
    const auto sequential = host_bench::makeStateChunk (slots, sequencerOver (slots));

    for (int blockSize : { 512, 64 })
    {
        std::printf ("Blocks of %d samples          real-time factor\n", blockSize);
        std::printf ("  %-28s %8.0fx\n", "empty", realTimeFactor (bundle, empty, blockSize, 10.0));
        std::printf ("  %-28s %8.0fx   (Phasor, Reverb, Distortion, Chorus; point moving)\n", "worst case, ten slots",
                     realTimeFactor (bundle, worstCase, blockSize, 5.0));
        std::printf ("  %-28s %8.0fx   (the same slots, 16n steps at 120 BPM)\n\n", "sequential, ten slots",
                     realTimeFactor (bundle, sequential, blockSize, 5.0));
        std::fflush (stdout);
    }

    return 0;
}

/** Three Repeaters in reach of the listening point, each set to reach as far back as its type
    allows: Normal with a 1000 ms interval played once, Sync and Musical with dotted whole notes,
    all playing backwards. */
juce::MemoryBlock threeLongestRepeaters()
{
    std::vector<host_bench::PlacedSlot> slots;
    Parameters parameters;

    for (int slot = 0; slot < 3; ++slot)
    {
        slots.push_back ({ repeater, slot, { 0.4f + 0.05f * (float) slot, 0.45f }, 1.0f });
        const auto prefix = "repeater" + juce::String (slot + 1) + "_";
        parameters[prefix + "type"] = (float) slot;
        parameters[prefix + "reverse"] = 1.0f;
        parameters[prefix + "repeatNum"] = 1.0f;
        parameters[prefix + "trigerInterval"] = 1000.0f;
        parameters[prefix + "syncNoteUnit"] = 0.0f;    // 1nd
        parameters[prefix + "syncTrigertUnit"] = 0.0f; // 1nd
        parameters[prefix + "note"] = 0.0f;            // C
        parameters[prefix + "octave"] = 1.0f;
    }

    return host_bench::makeStateChunk (slots, parameters);
}

int measureMemory (const juce::File& bundle)
{
    constexpr int blockSize = 512;
    constexpr double seconds = 400.0;
    const auto plugin = load (bundle, blockSize);

    if (plugin == nullptr)
        return 1;

    NoiseRenderer renderer (*plugin, blockSize);
    host_bench::restoreChunk (*plugin, host_bench::makeStateChunk ({}, {}));
    renderer.render (seconds);
    const auto empty = host_bench::residentMegabytes();

    host_bench::restoreChunk (*plugin, threeLongestRepeaters());
    renderer.render (seconds);
    const auto rendered = host_bench::residentMegabytes();

    // Memory that nothing can read back any more is given back in the background, within moments.
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    const auto settled = host_bench::residentMegabytes();

    std::printf (
        "Resident memory after %.0f s of playback at 120 BPM, 512-sample blocks:\n"
        "  empty instance                 %8.1f MB (process total)\n"
        "  three sounding Repeaters       %8.1f MB above it at the end of rendering, %.1f MB half a second later\n"
        "                                 (Normal 1000 ms once, Sync and Musical on dotted whole notes, all "
        "reversed)\n",
        seconds, empty, rendered - empty, settled - empty);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    auto memory = false;
    auto bundle = host_bench::builtBundle();

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);

        if (argument == "--memory")
            memory = true;
        else
            bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argument);
    }

    std::printf ("Gyrafield VST3 host benchmark: %s\nstereo, 48 kHz, %u hardware threads, one rendering thread\n\n",
                 bundle.getFullPathName().toRawUTF8(), std::thread::hardware_concurrency());

    return memory ? measureMemory (bundle) : measureSpeed (bundle);
}
