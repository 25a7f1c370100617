#pragma once

#include "bench/Measurements.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

/** What the host-side benchmarks share: loading a Gyrafield.vst3 bundle through the framework's
    VST3 hosting, restoring a state with placed slots as a host restores a session, a playing
    transport, a renderer at real-time pace, and the process's own measures of CPU time and memory.

    Only the plug-in's public interface is used, so the same program measures a bundle built from
    an older commit as well. */
namespace host_bench
{
/** The bundle that the test build made. */
juce::File builtBundle();

/** Loads a Gyrafield.vst3 bundle as a host would; nullptr with the reason in error. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize,
                                                       juce::String& error);

/** A placed slot: effect type number (1..13), slot index (0..2), the top-left corner of its tile
    in workspace units (0..1) and its coverage. */
struct PlacedSlot
{
    int type = 0;
    int slotIndex = 0;
    juce::Point<float> position;
    float coverage = 0.3f;
};

/** The plug-in's own state chunk with these slots placed (instance IDs 1, 2, ... in order) and
    these parameters set to real values; every other parameter keeps its value when restored. */
juce::MemoryBlock makeStateChunk (const std::vector<PlacedSlot>& slots,
                                  const std::map<juce::String, float>& parameters);

/** Hands a chunk to the plug-in as the component state, the way a host restores a session. */
void restoreChunk (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& chunk);

/** A transport that plays from the start at a fixed tempo; whoever renders advances it. */
class PlayingTransport final : public juce::AudioPlayHead
{
public:
    explicit PlayingTransport (double sampleRate, double bpm = 120.0);

    juce::Optional<PositionInfo> getPosition() const override;

    /** Audio thread: moves the play position on by one rendered block. */
    void advance (int numSamples) noexcept;

private:
    const double sampleRate;
    const double bpm;
    std::atomic<juce::int64> samplePosition{ 0 };
};

/** Renders stereo noise through a plug-in in blocks on its own thread, each block no earlier than
    real time allows, so that the plug-in sees what it sees in a playing host. */
class RealTimeRenderer final : private juce::Thread
{
public:
    RealTimeRenderer (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize);
    ~RealTimeRenderer() override;

    /** Prepares the plug-in and starts rendering. */
    void start();

    /** Stops rendering and releases the plug-in's resources. */
    void stop();

    juce::int64 getBlocksRendered() const noexcept { return blocksRendered.load(); }

private:
    void run() override;

    juce::AudioPluginInstance& plugin;
    const double sampleRate;
    const int blockSize;
    PlayingTransport transport;
    juce::AudioBuffer<float> buffer, noise;
    juce::MidiBuffer midi;
    std::atomic<juce::int64> blocksRendered{ 0 };
};

using measurements::threadCpuSeconds;

/** CPU time (user and system) of all the process's threads so far, in seconds. */
double processCpuSeconds();

/** The median of some measurements (0 for none). */
double median (std::vector<double> values);

using measurements::residentMegabytes;
} // namespace host_bench
