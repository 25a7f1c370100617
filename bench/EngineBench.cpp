// Renders stereo noise at 48 kHz through the engine and prints each scene's real-time factor
// (seconds of audio per second of CPU on the rendering thread), then the resident memory of
// one prepared instance. Built with the tests, run by hand: build/tests/bench/GyrafieldBench
// With --lock-holds it measures instead how long state operations hold the engine lock; with
// --memory-thread, --record-pages and --first-take, what the Repeaters' record buffers cost
// (RecordMemory.h); with --layer-blend, what a step of a dragged coverage circle costs a pixel
// (LayerBlendBench.h).

#include "LayerBlendBench.h"
#include "LockHolds.h"
#include "Measurements.h"
#include "RecordMemory.h"
#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Processor = AudioPluginAudioProcessor;
using Type = Processor::EffectType;

constexpr double sampleRate = 48000.0;

using measurements::residentMegabytes;
using measurements::threadCpuSeconds;

struct PlayingHost final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (120.0);
        return info;
    }
};

void set (Processor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

enum class Movement
{
    manual,
    sequential,
    sinusoidal
};

struct Scene
{
    std::string name;
    std::vector<Type> slots;
    Movement movement = Movement::manual;
};

/** Places the scene's slots around the centre, all within reach of the whole workspace. */
void build (Processor& processor, const Scene& scene)
{
    for (size_t i = 0; i < scene.slots.size(); ++i)
    {
        const auto type = scene.slots[i];
        const auto slot = processor.addEffectSlot (type, (int) i + 1);
        const auto angle = juce::MathConstants<float>::twoPi * (float) i / (float) scene.slots.size();
        processor.setEffectPositionNormalized (type, slot, 0.45f + 0.2f * std::cos (angle),
                                               0.45f + 0.2f * std::sin (angle));
        set (processor, processor.getSlotParameterPrefix (type, slot) + "coverage", 1.0f);

        // At its default shift of 0 the PitchShifter only copies; a fifth up makes it work.
        if (type == Type::PitchShifter)
            set (processor, processor.getSlotParameterPrefix (type, slot) + "pitch", 0.58f);

        if (scene.movement == Movement::sequential)
        {
            set (processor, Processor::getSequencerStepEffectTypeParamID ((int) i), (float) type);
            set (processor, Processor::getSequencerStepSlotIndexParamID ((int) i), (float) slot);
        }
    }

    if (scene.movement == Movement::sequential)
    {
        set (processor, "movementType", 1.0f);
        set (processor, "stepNumber", (float) juce::jmax<size_t> (1, scene.slots.size()));
        set (processor, "noteUnit", 13.0f); // 16n: a new step every 125 ms
        set (processor, "autoMoveSmoothness", 2.5f);
    }
    else if (scene.movement == Movement::sinusoidal)
    {
        set (processor, "movementType", 2.0f);
        set (processor, "autoMoveSmoothness", 5.0f);
    }
}

double realTimeFactor (const Scene& scene, int blockSize, double seconds)
{
    Processor processor;
    PlayingHost host;
    processor.setPlayHead (&host);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    build (processor, scene);

    juce::Random random (1);
    juce::AudioBuffer<float> noise (2, blockSize), buffer (2, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            noise.setSample (ch, i, random.nextFloat() - 0.5f);

    juce::MidiBuffer midi;
    // The clock is read around the whole run: reading it around each block would add two system
    // calls a block to what is measured, a tenth of a ten-slot block of 64 samples. Copying the
    // noise in costs next to nothing.
    const auto render = [&] (int blocks)
    {
        const auto start = threadCpuSeconds();
        for (int b = 0; b < blocks; ++b)
        {
            buffer.makeCopyOf (noise, true);
            processor.processBlock (buffer, midi);
        }
        return threadCpuSeconds() - start;
    };

    render ((int) (0.5 * sampleRate / blockSize)); // warm-up: caches, fades, first loops
    const auto blocks = (int) (seconds * sampleRate / blockSize);
    const auto cpu = render (blocks);
    processor.setPlayHead (nullptr);
    return (blocks * blockSize / sampleRate) / cpu;
}

void printMemory()
{
    const auto before = residentMegabytes();
    {
        Processor processor;
        processor.setRateAndBufferSizeDetails (sampleRate, 512);
        processor.prepareToPlay (sampleRate, 512);

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int b = 0; b < 100; ++b)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
        }

        const auto after = residentMegabytes();
        std::printf ("Resident memory, one instance prepared at 48 kHz (no Repeater placed): %.1f MB "
                     "(process total %.1f MB)\n\n",
                     after - before, after);
    }
}

const char* typeName (Type type)
{
    return effectStringArray[(int) type].toRawUTF8();
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc > 1 && std::string (argv[1]) == "--lock-holds")
        return runLockHoldBenchmark();

    if (argc > 1 && std::string (argv[1]) == "--memory-thread")
        return runMemoryThreadBenchmark();

    if (argc > 1 && std::string (argv[1]) == "--record-pages")
        return runRecordPagesBenchmark();

    if (argc > 1 && std::string (argv[1]) == "--first-take")
        return runFirstTakeBenchmark();

    if (argc > 1 && std::string (argv[1]) == "--layer-blend")
        return runLayerBlendBenchmark();

    const juce::ScopedJuceInitialiser_GUI juce;

    std::printf ("Gyrafield engine benchmark: stereo, 48 kHz, %u hardware threads, one rendering thread\n\n",
                 std::thread::hardware_concurrency());
    printMemory();

    for (int blockSize : { 512, 64 })
    {
        std::printf ("Blocks of %d samples          real-time factor\n", blockSize);
        std::printf ("  %-28s %8.0fx\n", "empty", realTimeFactor ({ "empty", {} }, blockSize, 10.0));

        for (int type = 1; type <= numEffectTypes; ++type)
            std::printf ("  %-28s %8.0fx\n", typeName ((Type) type),
                         realTimeFactor ({ "", { (Type) type } }, blockSize, 3.0));

        // Ten slots of the types that cost most before they were made faster: three each of Phasor,
        // Reverb and Distortion and one Chorus (Chorus, Delay and Vibrato cost about the same).
        // The mix is fixed, so that builds compared side by side run the same scene, the one the
        // host-side benchmark runs through the plug-in's boundary.
        Scene worst{ "worst case, ten slots", {} };
        for (auto type : { Type::Phasor, Type::Reverb, Type::Distortion })
            worst.slots.insert (worst.slots.end(), 3, type);
        worst.slots.push_back (Type::Chorus);

        const auto* mix = "3 Phasor, 3 Reverb, 3 Distortion, 1 Chorus";

        worst.movement = Movement::sinusoidal;
        std::printf ("  %-28s %8.0fx   (%s; point moving)\n", "worst case, ten slots",
                     realTimeFactor (worst, blockSize, 5.0), mix);

        worst.movement = Movement::sequential;
        std::printf ("  %-28s %8.0fx   (the same slots, 16n steps at 120 BPM)\n\n", "sequential, ten slots",
                     realTimeFactor (worst, blockSize, 5.0));
    }

    return 0;
}
