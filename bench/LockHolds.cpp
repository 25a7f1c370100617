// Another thread polls processLock in a tight loop while the main thread, standing in for the
// message thread, repeats each operation 50 times; the blocks rendered between the operations
// run outside the measuring window, so every hold seen is the operation's own. Uses only the
// processor's public interface, so that the same file builds against older versions of the
// processor for side-by-side figures.

#include "LockHolds.h"

#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using Processor = AudioPluginAudioProcessor;
using Type = Processor::EffectType;
using Clock = std::chrono::steady_clock;

constexpr int repeats = 50;

/** Polls a lock from its own thread and keeps the longest time it found the lock taken, counting
    only holds that end inside the measuring window. */
class LockWatcher final
{
public:
    explicit LockWatcher (juce::CriticalSection& lockToWatch) : lock (lockToWatch), poller ([this] { poll(); }) {}

    ~LockWatcher()
    {
        running = false;
        poller.join();
    }

    void begin()
    {
        waitUntilSeenFree();
        longestNs = 0;
        measuring = true;
    }

    /** The longest hold of the window in ms. */
    double end()
    {
        waitUntilSeenFree();
        measuring = false;
        return (double) longestNs.load() * 1.0e-6;
    }

private:
    /** Returns once the poller has found the lock free after the call: any hold before it is over and counted. */
    void waitUntilSeenFree()
    {
        const auto seen = freeSeen.load();
        while (freeSeen.load() < seen + 2)
            std::this_thread::yield();
    }

    void poll()
    {
        // A hold counts from the first to the last poll that found the lock taken: on a busy
        // machine the poller itself may be descheduled, which must not show up as a hold.
        Clock::time_point firstTaken{}, lastTaken{};
        bool taken = false;

        while (running)
        {
            if (lock.tryEnter())
            {
                lock.exit();

                if (taken && measuring)
                {
                    const auto held = (long long) std::chrono::duration_cast<std::chrono::nanoseconds> (lastTaken - firstTaken).count();
                    if (held > longestNs.load())
                        longestNs = held;
                }

                taken = false;
                ++freeSeen;
            }
            else
            {
                lastTaken = Clock::now();

                if (! std::exchange (taken, true))
                    firstTaken = lastTaken;
            }
        }
    }

    juce::CriticalSection& lock;
    std::atomic<bool> running{ true }, measuring{ false };
    std::atomic<long long> longestNs{ 0 };
    std::atomic<long long> freeSeen{ 0 };
    std::thread poller;
};

// The ten slots of the engine benchmark's worst case, and ten others for the second state.
const std::vector<Type> heavySlots{ Type::Phasor,     Type::Phasor,     Type::Phasor,     Type::Reverb,
                                    Type::Reverb,     Type::Reverb,     Type::Distortion, Type::Distortion,
                                    Type::Distortion, Type::Chorus };
const std::vector<Type> otherSlots{ Type::Delay,      Type::Delay,      Type::Delay,      Type::Filter,
                                    Type::Filter,     Type::Filter,     Type::Compressor, Type::Compressor,
                                    Type::Compressor, Type::Vibrato };

void setValue (Processor& processor, const juce::String& id, float value)
{
    if (auto* parameter = processor.apvts.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void place (Processor& processor, const std::vector<Type>& slots)
{
    for (size_t i = 0; i < slots.size(); ++i)
    {
        const auto slot = processor.addEffectSlot (slots[i], (int) i + 1);
        processor.setEffectPositionNormalized (slots[i], slot, 0.1f + 0.08f * (float) i, 0.3f + 0.04f * (float) i);
        setValue (processor, processor.getSlotParameterPrefix (slots[i], slot) + "coverage", 1.0f);
    }
}

void removeAll (Processor& processor, const std::vector<Type>& slots)
{
    for (int slot = 0; slot < numSlotsPerType; ++slot)
        for (auto type : slots)
            processor.removeEffectSlot (type, slot);
}

/** The state with these slots and a few settings of their own, as a chunk and as a preset. */
juce::MemoryBlock makeState (Processor& processor, const std::vector<Type>& slots, float smoothness,
                             const juce::String& presetName)
{
    processor.resetAll();
    place (processor, slots);
    setValue (processor, "autoMoveSmoothness", smoothness);
    processor.savePreset (presetName);

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    return chunk;
}

/** The longest hold of each run of an operation, sorted. */
struct Holds
{
    std::vector<double> ms;

    double longest() const { return ms.back(); }
    /** Robust to a holder that the scheduler takes off the processor in a few of the runs. */
    double median() const { return ms[ms.size() / 2]; }
};

/** Runs the operation the given number of times, each after its set-up and one block, as a host
    renders blocks between them, and returns the longest hold seen during each run. */
Holds longestHolds (Processor& processor, LockWatcher& watcher, const std::function<void (int)>& operation,
                    const std::function<void (int)>& setUp = {})
{
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    Holds holds;

    for (int i = 0; i < repeats; ++i)
    {
        if (setUp)
            setUp (i);

        block.clear();
        processor.processBlock (block, midi);

        watcher.begin();
        operation (i);
        holds.ms.push_back (watcher.end());
    }

    std::sort (holds.ms.begin(), holds.ms.end());
    return holds;
}

std::string loadAverage()
{
    std::ifstream file ("/proc/loadavg");
    std::string one, five;
    file >> one >> five;
    return one + " (1 min), " + five + " (5 min)";
}
} // namespace

int runLockHoldBenchmark()
{
    const juce::ScopedJuceInitialiser_GUI juce;

    const auto folder = juce::File::createTempFile ("gyrafield-lock-holds");
    folder.createDirectory();

    std::printf ("Gyrafield lock-hold benchmark: ten heavy slots placed, editor open, %d repeats per operation, "
                 "load average %s\n",
                 repeats, loadAverage().c_str());

    {
        Processor processor;
        processor.setCustomPresetsFolder (folder.getFullPathName());
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);

        const std::array<juce::MemoryBlock, 2> chunks{ makeState (processor, heavySlots, 1.0f, "heavy"),
                                                        makeState (processor, otherSlots, 4.0f, "other") };
        const juce::String presets[]{ "heavy", "other" };

        // The editor listens to preset loads and rebuilds its tiles in its listener.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        editor->setSize (760, 760);

        LockWatcher watcher (processor.processLock);
        const auto print = [] (const char* operation, const Holds& holds)
        { std::printf ("lock hold, %s: longest %.3f ms, median %.3f ms\n", operation, holds.longest(), holds.median()); };

        processor.setStateInformation (chunks[0].getData(), (int) chunks[0].getSize());
        print ("reset", longestHolds (processor, watcher, [&] (int) { processor.resetAll(); },
                                     [&] (int) { processor.setStateInformation (chunks[0].getData(), (int) chunks[0].getSize()); }));

        print ("preset load", longestHolds (processor, watcher, [&] (int i) { processor.loadPreset (presets[i % 2]); }));

        const auto restore = [&] (int i)
        {
            const auto& chunk = chunks[(size_t) (i % 2)];
            processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
        };

        print ("state restore", longestHolds (processor, watcher, restore));

        // The second restore finds the first one's swap not yet taken up by any block.
        print ("two restores, no block between", longestHolds (processor, watcher, [&] (int i)
                                                              {
                                                                  restore (i);
                                                                  restore (i + 1);
                                                              }));

        print ("state save", longestHolds (processor, watcher, [&] (int)
                                          {
                                              juce::MemoryBlock saved;
                                              processor.getStateInformation (saved);
                                          }));

        print ("preset save", longestHolds (processor, watcher, [&] (int) { processor.savePreset ("saved"); }));

        auto& tiles = dynamic_cast<Processor::PresetListener&> (*editor);
        print ("editor tile rebuild", longestHolds (processor, watcher, [&] (int) { tiles.presetLoaded ("heavy"); }));

        processor.setStateInformation (chunks[0].getData(), (int) chunks[0].getSize());
        removeAll (processor, { Type::Chorus });
        print ("add or remove slot", longestHolds (processor, watcher, [&] (int i)
                                                  {
                                                      if (i % 2 == 0)
                                                          processor.addEffectSlot (Type::Chorus, 10);
                                                      else
                                                          processor.removeEffectSlot (Type::Chorus, 0);
                                                  }));

        editor.reset();
    }

    folder.deleteRecursively();
    return 0;
}
