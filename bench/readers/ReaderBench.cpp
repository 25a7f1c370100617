// Feeds a processor host state chunks and preset files of hostile shapes (many attributes, many
// references, many elements, many keys...) at doubling sizes up to a largest size, and prints the
// thread CPU seconds each read takes: a reader linear in its input doubles its time with its size.
//   build/tests/bench/readers/GyrafieldReaderBench [largest size in kB, default 4096] [shape name part]

#include "../Measurements.h"
#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
using measurements::threadCpuSeconds;

/** Text made of a head, a body repeated until the whole reaches the size, and a tail. */
std::string repeated (const std::string& head, const std::string& body, const std::string& tail, size_t size)
{
    std::string text = head;

    while (text.size() + body.size() + tail.size() <= size)
        text += body;

    return text + tail;
}

/** A host state chunk holding the text as the plug-in's copyXmlToBinary writes one. */
juce::MemoryBlock chunkOf (const std::string& xml)
{
    juce::MemoryBlock chunk;
    juce::MemoryOutputStream out (chunk, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) xml.size() + 1);
    out.write (xml.data(), xml.size());
    out.writeByte (0);
    return chunk;
}

/** An element with numbered names: a0="" a1="" ... */
struct DistinctAttributes
{
    int next = 0;
    std::string operator()() { return " a" + std::to_string (next++) + "=\"\""; }
};

struct Shape
{
    const char* name;
    bool isPreset;
    std::function<std::string (size_t)> make;
};

const std::string stateHead = "<?xml version=\"1.0\"?><PLUGIN_STATE><PARAMETERS>";
const std::string stateTail = "</PARAMETERS><EFFECTS/></PLUGIN_STATE>";

std::string distinctAttributes (size_t size)
{
    DistinctAttributes names;
    std::string text = stateHead + "<PARAM id=\"x\"";

    while (text.size() + 64 < size)
        text += names();

    return text + "/>" + stateTail;
}

std::string manyKeys (size_t size)
{
    std::string text = "{\"effectSlots\":[],\"o\":{";
    int next = 0;

    while (text.size() + 32 < size)
        text += "\"k" + std::to_string (next++) + "\":0,";

    return text + "\"end\":0}}";
}

std::string presetWithParameters (const std::string& xml)
{
    std::string text = "{\"parameters\":\"";

    for (auto c : xml)
        text += (c == '"') ? std::string ("\\\"") : std::string (1, c);

    return text + "\"}";
}

const std::vector<Shape> shapes {
    { "chunk: one attribute repeated", false,
      [] (size_t n) { return repeated (stateHead + "<PARAM id=\"x\"", " a=\"\"", "/>" + stateTail, n); } },
    { "chunk: distinct attributes", false, distinctAttributes },
    { "chunk: references in one value", false,
      [] (size_t n) { return repeated (stateHead + "<PARAM id=\"x\" a=\"", "&amp;", "\"/>" + stateTail, n); } },
    { "chunk: references and text in one value", false,
      [] (size_t n) { return repeated (stateHead + "<PARAM id=\"x\" a=\"", "&amp;abcdefgh", "\"/>" + stateTail, n); } },
    { "chunk: references in text", false,
      [] (size_t n) { return repeated (stateHead + "<PARAM id=\"x\">", "&amp;", "</PARAM>" + stateTail, n); } },
    { "chunk: many empty elements", false, [] (size_t n) { return repeated (stateHead, "<a/>", stateTail, n); } },
    { "chunk: many parameter elements", false,
      [] (size_t n) { return repeated (stateHead, "<PARAM id=\"x\" value=\"1\"/>", stateTail, n); } },
    { "chunk: good and infinite values", false,
      [] (size_t n) { return repeated (stateHead, "<a value=\"1\"/><a value=\"1e999\"/>", stateTail, n); } },
    { "chunk: long text", false, [] (size_t n) { return repeated (stateHead, "abcdefgh", stateTail, n); } },
    { "chunk: deep nesting", false,
      [] (size_t n)
      {
          std::string deep;
          for (int i = 0; i < 29; ++i)
              deep += "<a>";
          for (int i = 0; i < 29; ++i)
              deep += "</a>";
          return repeated (stateHead, deep, stateTail, n);
      } },
    { "chunk: many effect elements", false,
      [] (size_t n)
      {
          return repeated ("<PLUGIN_STATE><EFFECTS>", "<EFFECT type=\"1\" slotIndex=\"0\"/>", "</EFFECTS></PLUGIN_STATE>", n);
      } },
    { "preset: one attribute repeated", true,
      [] (size_t n)
      { return presetWithParameters (repeated ("<PARAMETERS><PARAM id=\"x\"", " a=\"\"", "/></PARAMETERS>", n - 32)); } },
    { "preset: distinct keys", true, manyKeys },
    { "preset: one key repeated", true,
      [] (size_t n) { return repeated ("{\"effectSlots\":[],\"o\":{\"k\":0", ",\"k\":0", "}}", n); } },
    { "preset: long string with escapes", true,
      [] (size_t n) { return repeated ("{\"effectSlots\":[],\"s\":\"", "\\n\\u0041", "\"}", n); } },
    { "preset: big array", true, [] (size_t n) { return repeated ("{\"effectSlots\":[],\"a\":[0", ",0", "]}", n); } },
    { "preset: many slots", true,
      [] (size_t n) { return repeated ("{\"effectSlots\":[{}", ",{\"type\":1,\"slotIndex\":0}", "]}", n); } },
    { "preset: many steps", true,
      [] (size_t n)
      { return repeated ("{\"sequencerSteps\":[{}", ",{\"step\":1,\"effectType\":1,\"slotIndex\":1,\"slotRepeat\":2}", "]}", n); } },
};
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const size_t largest = (argc > 1 ? (size_t) std::stoul (argv[1]) : 4096) * 1024;
    const std::string only = argc > 2 ? argv[2] : "";

    AudioPluginAudioProcessor processor;
    const auto folder = juce::File::createTempFile ("gyrafield-reader-bench");
    folder.createDirectory();
    processor.setCustomPresetsFolder (folder.getFullPathName());
    juce::MemoryBlock initialState;
    processor.getStateInformation (initialState);

    std::printf ("%-42s", "seconds of CPU at a size of (kB):");

    for (auto size = largest / 8; size <= largest; size *= 2)
        std::printf ("%10zu", size / 1024);

    std::printf ("\n");

    for (const auto& shape : shapes)
    {
        if (std::string (shape.name).find (only) == std::string::npos)
            continue;

        std::printf ("%-42s", shape.name);

        for (auto size = largest / 8; size <= largest; size *= 2)
        {
            const auto text = shape.make (size - 1);
            double seconds = 0.0;

            if (shape.isPreset)
            {
                processor.getPresetFile ("bench").replaceWithData (text.data(), text.size());
                const auto start = threadCpuSeconds();
                processor.loadPreset ("bench");
                seconds = threadCpuSeconds() - start;
            }
            else
            {
                const auto chunk = chunkOf (text);
                const auto start = threadCpuSeconds();
                processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
                seconds = threadCpuSeconds() - start;
            }

            std::printf ("%10.3f", seconds);
            std::fflush (stdout);
            processor.setStateInformation (initialState.getData(), (int) initialState.getSize());
            processor.setCustomPresetsFolder (folder.getFullPathName());
        }

        std::printf ("\n");
    }

    folder.deleteRecursively();
    return 0;
}
