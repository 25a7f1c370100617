// Feeds a processor host state chunks and preset files of hostile shapes (many attributes, many
// references, many elements, many keys, many distinct names, long names and values...) at doubling
// sizes up to a largest size, and prints the thread CPU seconds each read takes: a reader linear in
// its input doubles its time with its size. After each read it also times the host's save of the
// state the read left and prints the saved size and the peak resident memory that read and save
// added:
// a save larger or slower than one of the plug-in's own state means the read kept what it should
// not. The last column gives each shape's cost against the plain shape of the same reader (a
// state or a preset of the plug-in's own, its parameter entries repeated) at the largest size the
// shape reached. A shape stops growing after a size whose read and save took more than a quarter of
// the budget.
//   build/tests/bench/readers/GyrafieldReaderBench [largest size in kB, default 4096] [shape name part]
//                                                  [budget in seconds for one size, default 60]

#include "../Measurements.h"
#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
using measurements::threadCpuSeconds;

/** A text made of a head, bodies numbered from 0 for as long as the whole stays within a size, and
    a tail. */
struct Pieces
{
    std::string head;
    std::function<std::string (int)> body;
    std::string tail;
};

std::string fill (const Pieces& pieces, size_t size)
{
    std::string text = pieces.head;

    for (int i = 0;; ++i)
    {
        auto body = pieces.body (i);

        if (text.size() + body.size() + pieces.tail.size() > size)
            break;

        text += body;
    }

    return text + pieces.tail;
}

/** Text made of a head, a body repeated until the whole reaches the size, and a tail. */
std::string repeated (const std::string& head, const std::string& body, const std::string& tail, size_t size)
{
    return fill ({ head, [body] (int) { return body; }, tail }, size);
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

std::string escapedForJson (const std::string& text)
{
    std::string escaped;

    for (auto c : text)
        escaped += (c == '"') ? std::string ("\\\"") : std::string (1, c);

    return escaped;
}

/** A preset whose "parameters" string holds the XML text the pieces make, escaped. */
std::string presetWithParameters (const Pieces& xml, size_t size, const std::string& rest = {})
{
    return fill ({ "{\"parameters\":\"" + escapedForJson (xml.head),
                   [body = xml.body] (int i) { return escapedForJson (body (i)); },
                   escapedForJson (xml.tail) + "\"" + rest + "}" },
                 size);
}

/** The plug-in's own parameter entries, as its state writes them: every parameter at its default. */
const std::string& ownParameterEntries()
{
    static const std::string entries = []
    {
        AudioPluginAudioProcessor processor;
        std::string text;

        for (const auto& child : processor.apvts.copyState())
            if (const auto xml = child.createXml())
                text += xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).toStdString();

        return text;
    }();

    return entries;
}

/** Distinct names: n0 n1 n2 ... */
std::string name (const char* letter, int number)
{
    return letter + std::to_string (number);
}

std::string distinctAttribute (int number)
{
    return " " + name ("a", number) + "=\"\"";
}

/** An element with a distinct attribute name in each of the 63 places its id leaves. */
std::string elementWithDistinctAttributes (int number)
{
    std::string element = "<PARAM id=\"x\"";

    for (int i = 0; i < 63; ++i)
        element += distinctAttribute (number * 63 + i);

    return element + "/>";
}

std::string distinctElement (int number)
{
    return "<" + name ("e", number) + "/>";
}

std::string entryNamingNoParameter (int number)
{
    return "<PARAM id=\"" + name ("u", number) + "\" value=\"1\"/>";
}

std::string distinctKey (int number)
{
    return "\"" + name ("k", number) + "\":0,";
}

std::string objectWithDistinctKey (int number)
{
    return "{" + distinctKey (number) + "\"end\":0},";
}

std::string ownEntries (int)
{
    return ownParameterEntries();
}

struct Shape
{
    const char* name;
    bool isPreset;
    std::function<std::string (size_t)> make;
};

const std::string stateHead = "<?xml version=\"1.0\"?><PLUGIN_STATE><PARAMETERS>";
const std::string stateTail = "</PARAMETERS><EFFECTS/></PLUGIN_STATE>";
const std::string ownStateTail = "</PARAMETERS><EFFECTS><EFFECT type=\"3\" slotIndex=\"1\" instanceId=\"7\" "
                                 "parameterPrefix=\"delay2_\"/></EFFECTS></PLUGIN_STATE>";
const std::string ownPresetSlots = ",\"effectSlots\":[{\"type\":3,\"slotIndex\":1,\"instanceId\":4,"
                                   "\"parameterPrefix\":\"delay2_\"}]";
const std::string stateSlotHead = "<PLUGIN_STATE><EFFECTS><EFFECT type=\"3\" slotIndex=\"1\" parameterPrefix=\"";
const std::string presetSlotHead = "{\"effectSlots\":[{\"type\":3,\"slotIndex\":1,\"parameterPrefix\":\"";

const Shape plainState { "chunk: plain state, its parameters repeated", false,
                         [] (size_t n) { return repeated (stateHead, ownParameterEntries(), ownStateTail, n); } };

/** A plain state that also holds a presets folder of 4096 bytes as the plug-in writes it: a '/' and
    4095 of a character whose every byte the writer escapes, each as this reference. */
std::string ownStateTailWithFolder (const std::string& reference)
{
    std::string folder = "/";

    for (int i = 0; i < 4095; ++i)
        folder += reference;

    return ownStateTail.substr (0, ownStateTail.size() - std::string ("</PLUGIN_STATE>").size()) +
           "<SETTINGS customPresetsFolder=\"" + folder + "\"/></PLUGIN_STATE>";
}

/** One attribute value of this many references, padded with blanks after it to the size. */
std::string referencesInOneValue (int count, size_t size)
{
    std::string value;

    for (int i = 0; i < count; ++i)
        value += "&amp;";

    return repeated (stateHead + "<PARAM id=\"x\" a=\"" + value + "\"/>", " ", stateTail, size);
}

const Shape plainPreset { "preset: plain preset, its parameters repeated", true,
                          [] (size_t n)
                          {
                              return presetWithParameters ({ "<Gyrafield>", ownEntries, "</Gyrafield>" }, n,
                                                           ownPresetSlots);
                          } };

const std::vector<Shape> shapes {
    plainState,
    { "chunk: plain state, a 4096-byte folder of quotes", false,
      [] (size_t n) { return repeated (stateHead, ownParameterEntries(), ownStateTailWithFolder ("&quot;"), n); } },
    { "chunk: plain state, a 4096-byte folder of newlines", false,
      [] (size_t n) { return repeated (stateHead, ownParameterEntries(), ownStateTailWithFolder ("&#10;"), n); } },
    { "chunk: plain state padded with blanks", false,
      [] (size_t n) { return repeated (stateHead + ownParameterEntries(), " ", ownStateTail, n); } },
    { "chunk: one attribute repeated", false,
      [] (size_t n) { return repeated (stateHead + "<PARAM id=\"x\"", " a=\"\"", "/>" + stateTail, n); } },
    { "chunk: distinct attributes", false,
      [] (size_t n) { return fill ({ stateHead + "<PARAM id=\"x\"", distinctAttribute, "/>" + stateTail }, n); } },
    { "chunk: distinct attributes, 63 an element", false,
      [] (size_t n) { return fill ({ stateHead, elementWithDistinctAttributes, stateTail }, n); } },
    { "chunk: distinct element names", false,
      [] (size_t n) { return fill ({ stateHead, distinctElement, stateTail }, n); } },
    { "chunk: references in one value", false,
      [] (size_t n) { return repeated (stateHead + "<PARAM id=\"x\" a=\"", "&amp;", "\"/>" + stateTail, n); } },
    { "chunk: references and text in one value", false,
      [] (size_t n) { return repeated (stateHead + "<PARAM id=\"x\" a=\"", "&amp;abcdefgh", "\"/>" + stateTail, n); } },
    // The most references one value can hold for the reader to take it: charged the value's text
    // length for each (74289b3), and the bytes built so far for each piece appended.
    { "chunk: one value of 3,663 references, padded with blanks", false,
      [] (size_t n) { return referencesInOneValue (3663, n); } },
    { "chunk: one value of 11,585 references, padded with blanks", false,
      [] (size_t n) { return referencesInOneValue (11585, n); } },
    { "chunk: references in text", false,
      [] (size_t n) { return repeated (stateHead + "<PARAM id=\"x\">", "&amp;", "</PARAM>" + stateTail, n); } },
    { "chunk: many empty elements", false, [] (size_t n) { return repeated (stateHead, "<a/>", stateTail, n); } },
    { "chunk: many parameter elements", false,
      [] (size_t n) { return repeated (stateHead, "<PARAM id=\"x\" value=\"1\"/>", stateTail, n); } },
    { "chunk: entries naming no parameter", false,
      [] (size_t n) { return fill ({ stateHead, entryNamingNoParameter, stateTail }, n); } },
    { "chunk: one parameter's entry repeated", false,
      [] (size_t n) { return repeated (stateHead, "<PARAM id=\"dryLeakage\" value=\"0.5\"/>", stateTail, n); } },
    { "chunk: one parameter entry with a long tag", false,
      [] (size_t n) { return repeated (stateHead + "<P", "A", "/>" + stateTail, n); } },
    { "chunk: one long attribute", false,
      [] (size_t n)
      { return repeated (stateHead + "<PARAM id=\"dryLeakage\" value=\"0.5\" junk=\"", "j", "\"/>" + stateTail, n); } },
    { "chunk: one long slot prefix", false,
      [] (size_t n) { return repeated (stateSlotHead, "p", "\"/></EFFECTS></PLUGIN_STATE>", n); } },
    { "chunk: one long presets folder", false,
      [] (size_t n)
      { return repeated ("<PLUGIN_STATE><SETTINGS customPresetsFolder=\"/", "f", "\"/></PLUGIN_STATE>", n); } },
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
    plainPreset,
    { "preset: one attribute repeated", true,
      [] (size_t n)
      {
          const auto attribute = [] (int) { return std::string (" a=\"\""); };
          return presetWithParameters ({ "<PARAMETERS><PARAM id=\"x\"", attribute, "/></PARAMETERS>" }, n);
      } },
    { "preset: distinct attributes in the parameters, 63 an element", true,
      [] (size_t n)
      { return presetWithParameters ({ "<Gyrafield>", elementWithDistinctAttributes, "</Gyrafield>" }, n); } },
    { "preset: distinct keys", true,
      [] (size_t n) { return fill ({ "{\"effectSlots\":[],\"o\":{", distinctKey, "\"end\":0}}" }, n); } },
    { "preset: distinct keys, one an object", true,
      [] (size_t n) { return fill ({ "{\"effectSlots\":[],\"o\":[", objectWithDistinctKey, "{}]}" }, n); } },
    { "preset: one key repeated", true,
      [] (size_t n) { return repeated ("{\"effectSlots\":[],\"o\":{\"k\":0", ",\"k\":0", "}}", n); } },
    { "preset: long string with escapes", true,
      [] (size_t n) { return repeated ("{\"effectSlots\":[],\"s\":\"", "\\n\\u0041", "\"}", n); } },
    { "preset: big array", true, [] (size_t n) { return repeated ("{\"effectSlots\":[],\"a\":[0", ",0", "]}", n); } },
    { "preset: arrays nested to the limit", true,
      [] (size_t n)
      {
          // The object and the array around them take two of the 32 levels.
          const auto nested = std::string (30, '[') + std::string (30, ']') + ",";
          return repeated ("{\"effectSlots\":[],\"a\":[", nested, "0]}", n);
      } },
    { "preset: many slots", true,
      [] (size_t n) { return repeated ("{\"effectSlots\":[{}", ",{\"type\":1,\"slotIndex\":0}", "]}", n); } },
    { "preset: one long slot prefix", true, [] (size_t n) { return repeated (presetSlotHead, "p", "\"}]}", n); } },
    { "preset: many steps", true,
      [] (size_t n)
      {
          return repeated ("{\"sequencerSteps\":[{}", ",{\"step\":1,\"effectType\":1,\"slotIndex\":1,\"slotRepeat\":2}",
                           "]}", n);
      } },
};

/** Gives the heap's free memory back and starts a new peak of the process's resident memory from
    what is resident then; returns that, in MB. */
double resetPeakResident()
{
    malloc_trim (0);
    std::ofstream ("/proc/self/clear_refs") << "5";
    return measurements::residentMegabytes();
}

/** The peak of the process's resident memory in MB since the last reset (VmHWM). */
double peakResidentMegabytes()
{
    std::ifstream status ("/proc/self/status");

    for (std::string line; std::getline (status, line);)
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::stod (line.substr (6)) / 1024.0;

    return 0.0;
}

struct Measurement
{
    double readSeconds = 0.0;
    double saveSeconds = 0.0;
    size_t savedBytes = 0;
    double peakMegabytes = 0.0; // above what was resident before the read
};

/** One processor and what it returns to after each read: the state it started with. */
struct Bench
{
    Bench()
    {
        folder.createDirectory();
        processor.setCustomPresetsFolder (folder.getFullPathName());
        processor.getStateInformation (initialState);
    }

    ~Bench() { folder.deleteRecursively(); }

    /** Reads a shape at a size through the processor, then saves the state it left as a host would. */
    Measurement measure (const Shape& shape, size_t size)
    {
        const auto text = shape.make (size - 1);
        Measurement measured;
        const auto residentBefore = resetPeakResident();

        if (shape.isPreset)
        {
            processor.getPresetFile ("bench").replaceWithData (text.data(), text.size());
            const auto start = threadCpuSeconds();
            processor.loadPreset ("bench");
            measured.readSeconds = threadCpuSeconds() - start;
        }
        else
        {
            const auto chunk = chunkOf (text);
            const auto start = threadCpuSeconds();
            processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
            measured.readSeconds = threadCpuSeconds() - start;
        }

        juce::MemoryBlock saved;
        const auto start = threadCpuSeconds();
        processor.getStateInformation (saved);
        measured.saveSeconds = threadCpuSeconds() - start;
        measured.savedBytes = saved.getSize();
        measured.peakMegabytes = peakResidentMegabytes() - residentBefore;

        processor.setStateInformation (initialState.getData(), (int) initialState.getSize());
        processor.setCustomPresetsFolder (folder.getFullPathName());

        // Names the read pooled would otherwise make the next shape's pooling slower.
        juce::StringPool::getGlobalPool().garbageCollect();
        return measured;
    }

    /** The plain shape of a reader at a size, measured once. */
    const Measurement& plain (bool isPreset, size_t size)
    {
        const auto key = std::make_pair (isPreset, size);

        if (plainMeasurements.count (key) == 0)
            plainMeasurements[key] = measure (isPreset ? plainPreset : plainState, size);

        return plainMeasurements[key];
    }

    AudioPluginAudioProcessor processor;
    const juce::File folder = juce::File::createTempFile ("gyrafield-reader-bench");
    juce::MemoryBlock initialState;
    std::map<std::pair<bool, size_t>, Measurement> plainMeasurements;
};

void printRow (const char* label, const std::vector<double>& values, size_t sizes, const char* format)
{
    std::printf ("%-64s", label);

    for (size_t i = 0; i < sizes; ++i)
    {
        if (i < values.size())
            std::printf (format, values[i]);
        else
            std::printf ("%10s", "-");
    }
}

double ratio (double value, double plain)
{
    return plain > 0.0 ? value / plain : 0.0;
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const size_t largest = (argc > 1 ? (size_t) std::stoul (argv[1]) : 4096) * 1024;
    const std::string only = argc > 2 ? argv[2] : "";
    const double budget = argc > 3 ? std::stod (argv[3]) : 60.0;

    Bench bench;
    std::vector<size_t> sizes;

    for (auto size = largest / 8; size <= largest; size *= 2)
        sizes.push_back (size);

    std::printf ("%-64s", "seconds of CPU at a size of (kB):");

    for (auto size : sizes)
        std::printf ("%10zu", size / 1024);

    std::printf ("%10s\n", "x plain");

    for (const auto& shape : shapes)
    {
        if (std::string (shape.name).find (only) == std::string::npos)
            continue;

        std::vector<double> reads, saves, savedKilobytes, peaks;
        std::printf ("%-64s", shape.name);

        for (auto size : sizes)
        {
            const auto measured = bench.measure (shape, size);
            reads.push_back (measured.readSeconds);
            saves.push_back (measured.saveSeconds);
            savedKilobytes.push_back ((double) measured.savedBytes / 1024.0);
            peaks.push_back (measured.peakMegabytes);
            std::printf ("%10.3f", measured.readSeconds);
            std::fflush (stdout);

            // The slowest shapes grow with the square of their size: the next would take four times this.
            if (4.0 * (measured.readSeconds + measured.saveSeconds) > budget)
                break;
        }

        for (auto i = reads.size(); i < sizes.size(); ++i)
            std::printf ("%10s", "-");

        const auto& plain = bench.plain (shape.isPreset, sizes[reads.size() - 1]);
        std::printf ("%10.2f\n", ratio (reads.back(), plain.readSeconds));
        printRow ("  then the host's save", saves, sizes.size(), "%10.3f");
        std::printf ("%10.2f\n", ratio (saves.back(), plain.saveSeconds));
        printRow ("  saved size (kB)", savedKilobytes, sizes.size(), "%10.0f");
        std::printf ("\n");
        printRow ("  peak memory of both (MB)", peaks, sizes.size(), "%10.0f");
        std::printf ("\n");
    }

    return 0;
}
