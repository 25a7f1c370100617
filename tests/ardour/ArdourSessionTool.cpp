// Helper for the Ardour end-to-end test:
//   write-chunk <session.ardour>             puts a Gyrafield state with a Delay at the listening point into the session
//   silence-start <take.wav> <ms>            turns the first <ms> of the recorded take into silence, in place
//   check-echo <input.wav> <render.wav> <ms> checks the render: finite, dry path and its first echo <ms> later
//   compare <a.wav> <b.wav>                  checks that two renders are finite and the same, once aligned
#include "processor/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
constexpr int delayTimeMs = 250;
constexpr float delayFeedback = 0.6f; // the line is fed (input + echo) x feedback: first echo at this gain

// Where the recorded region lands in a render depends on the host's latency handling: look both ways.
constexpr int maxAlignment = 4096;

// Ardour's export now and then reads the session a few samples early on a busy machine (seen: 16), which
// shifts one render of a session against another; the 16 seen and half as much again are allowed. A restored
// state that plays shifted further is a fault.
constexpr int maxExportShift = 24;

int fail (const juce::String& message)
{
    std::cerr << "FAIL: " << message << std::endl;
    return 1;
}

juce::MemoryBlock makeGyrafieldState()
{
    AudioPluginAudioProcessor processor;

    const auto set = [&processor] (const juce::String& id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };

    set ("delay1_time", (float) delayTimeMs);
    set ("delay1_feedback", delayFeedback);
    set ("delay1_mix", 0.5f);

    const auto slot = processor.addEffectSlot (AudioPluginAudioProcessor::Delay, 1);
    // A tile's position is its top-left corner; centre it on the listening point (0.5, 0.5).
    processor.setEffectPositionNormalized (AudioPluginAudioProcessor::Delay, slot, 0.5f - 0.055f, 0.5f - 0.045f);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

/** Ardour keeps a VST3 plug-in's state as "VST3", version, class ID, the offset of an entry list, the entries'
    data, and the list ("List", count, then id / offset / size per entry). */
struct Vst3StateContainer
{
    juce::MemoryBlock header; // "VST3", version, class ID
    juce::StringArray ids;
    juce::Array<juce::MemoryBlock> entries;

    static std::optional<Vst3StateContainer> parse (const juce::MemoryBlock& data)
    {
        juce::MemoryInputStream in (data, false);
        if (data.getSize() < 48 || juce::String (static_cast<const char*> (data.getData()), 4) != "VST3")
            return {};

        Vst3StateContainer container;
        container.header.append (data.getData(), 40);
        in.setPosition (40);
        const auto listOffset = in.readInt64();
        if (listOffset < 48 || listOffset + 8 > (juce::int64) data.getSize())
            return {};

        in.setPosition (listOffset + 4);
        const auto count = in.readInt();
        for (int i = 0; i < count; ++i)
        {
            char id[5] {};
            in.read (id, 4);
            const auto offset = in.readInt64();
            const auto size = in.readInt64();
            if (offset < 0 || size < 0 || offset + size > (juce::int64) data.getSize())
                return {};
            container.ids.add (id);
            container.entries.add (juce::MemoryBlock (static_cast<const char*> (data.getData()) + offset, (size_t) size));
        }
        return container;
    }

    juce::MemoryBlock write() const
    {
        juce::MemoryOutputStream out;
        out.write (header.getData(), header.getSize());
        out.writeInt64 (0); // list offset, patched below

        juce::Array<juce::int64> offsets;
        for (auto& entry : entries)
        {
            offsets.add ((juce::int64) out.getPosition());
            out.write (entry.getData(), entry.getSize());
        }

        const auto listOffset = (juce::int64) out.getPosition();
        out.write ("List", 4);
        out.writeInt (entries.size());
        for (int i = 0; i < entries.size(); ++i)
        {
            out.write (ids[i].toRawUTF8(), 4);
            out.writeInt64 (offsets[i]);
            out.writeInt64 ((juce::int64) entries.getReference (i).getSize());
        }

        auto block = out.getMemoryBlock();
        std::memcpy (static_cast<char*> (block.getData()) + 40, &listOffset, sizeof (listOffset));
        return block;
    }
};

/** The framework appends its own data (bypass) to a component's state: keep that, replace what precedes it. */
juce::MemoryBlock replacePluginState (const juce::MemoryBlock& componentState, const juce::MemoryBlock& pluginState)
{
    static const juce::String magic ("JUCEPrivateData");
    const auto size = (juce::int64) componentState.getSize();
    const auto magicLength = (juce::int64) magic.length();
    juce::MemoryBlock result (pluginState);

    if (size >= magicLength + 16)
    {
        const auto* bytes = static_cast<const char*> (componentState.getData());
        juce::int64 privateSize = 0;
        std::memcpy (&privateSize, bytes + size - magicLength - 8, 8);
        const auto trailerSize = magicLength + 16 + privateSize;

        if (juce::String (bytes + size - magicLength, (size_t) magicLength) == magic && trailerSize <= size)
            result.append (bytes + size - trailerSize, (size_t) trailerSize);
    }

    return result;
}

int writeChunk (const juce::File& sessionFile)
{
    auto text = sessionFile.loadFileAsString();
    const auto processorStart = text.indexOf ("name=\"Gyrafield\"");
    const auto chunkStart = text.indexOf (processorStart, "<chunk>") + 7;
    const auto chunkEnd = text.indexOf (chunkStart, "</chunk>");
    if (processorStart < 0 || chunkStart < 7 || chunkEnd < 0)
        return fail ("no Gyrafield state in " + sessionFile.getFullPathName());

    juce::MemoryOutputStream decoded;
    if (! juce::Base64::convertFromBase64 (decoded, text.substring (chunkStart, chunkEnd)))
        return fail ("state is not base64");

    auto container = Vst3StateContainer::parse (decoded.getMemoryBlock());
    if (! container || ! container->ids.contains ("Comp"))
        return fail ("state is not a VST3 state container");

    auto& component = container->entries.getReference (container->ids.indexOf ("Comp"));
    component = replacePluginState (component, makeGyrafieldState());

    const auto rebuilt = container->write();
    const auto encoded = juce::Base64::toBase64 (rebuilt.getData(), rebuilt.getSize());
    text = text.replaceSection (chunkStart, chunkEnd - chunkStart, encoded);
    return sessionFile.replaceWithText (text) ? 0 : fail ("cannot write the session");
}

std::unique_ptr<juce::AudioBuffer<float>> readWav (const juce::File& file, double& sampleRate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};

    sampleRate = reader->sampleRate;
    auto buffer = std::make_unique<juce::AudioBuffer<float>> ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (buffer.get(), 0, (int) reader->lengthInSamples, 0, true, true);
    return buffer;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

/** Normalised correlation of the render with the input shifted by lag, over one second from start. */
double correlationAtLag (const juce::AudioBuffer<float>& render, const juce::AudioBuffer<float>& input, int start,
                         int length, int lag)
{
    double cross = 0.0, energy = 0.0;
    for (int i = start; i < start + length; ++i)
    {
        const auto x = (double) input.getSample (0, i - lag);
        cross += render.getSample (0, i) * x;
        energy += x * x;
    }
    return energy > 0.0 ? cross / energy : 0.0;
}

int bestLag (const juce::AudioBuffer<float>& render, const juce::AudioBuffer<float>& input, int start, int length,
             int fromLag, int toLag, double& bestValue)
{
    int best = fromLag;
    bestValue = -1.0e9;
    for (int lag = fromLag; lag <= toLag; ++lag)
        if (const auto c = correlationAtLag (render, input, start, length, lag); c > bestValue)
            bestValue = c, best = lag;
    return best;
}

int checkEcho (const juce::File& inputFile, const juce::File& renderFile, int delayMs)
{
    double inputRate = 0, renderRate = 0;
    auto input = readWav (inputFile, inputRate);
    auto render = readWav (renderFile, renderRate);
    if (input == nullptr || render == nullptr)
        return fail ("cannot read the recorded input or the render");
    if (! allFinite (*render))
        return fail ("the render holds NaN or infinite samples");

    const auto delaySamples = juce::roundToInt (delayMs * renderRate / 1000.0);
    const auto length = (int) renderRate;
    const auto start = juce::jmax (2 * delaySamples + maxAlignment, render->getNumSamples() / 2 - length / 2);
    if (start + length + maxAlignment > juce::jmin (render->getNumSamples(), input->getNumSamples()))
        return fail ("the render is too short: " + juce::String (render->getNumSamples()) + " samples");

    double dry = 0, echo = 0;
    const auto dryLag = bestLag (*render, *input, start, length, -maxAlignment, maxAlignment, dry);
    const auto echoLag = bestLag (*render, *input, start, length, dryLag + delaySamples / 2, dryLag + 3 * delaySamples / 2, echo);
    const auto between = correlationAtLag (*render, *input, start, length, dryLag + delaySamples / 2 + 37);

    std::cout << "dry path: lag " << dryLag << " gain " << dry << "; echo: lag " << echoLag << " (" << echoLag - dryLag
              << " samples after the dry path, expected " << delaySamples << ") gain " << echo
              << "; unrelated lag gain " << between << std::endl;

    if (std::abs (echoLag - dryLag - delaySamples) > 1)
        return fail ("the echo is not at the delay time");
    if (dry < 0.3 || std::abs (echo / dry - delayFeedback) > 0.1 || std::abs (between) > 0.05)
        return fail ("the dry path or the echo has the wrong level, or there is correlation where there should be none");
    return 0;
}

int compare (const juce::File& first, const juce::File& second)
{
    double rateA = 0, rateB = 0;
    auto a = readWav (first, rateA);
    auto b = readWav (second, rateB);
    if (a == nullptr || b == nullptr)
        return fail ("cannot read the renders");
    if (! allFinite (*a) || ! allFinite (*b))
        return fail ("a render holds NaN or infinite samples");
    if (a->getNumChannels() != b->getNumChannels() || a->getNumSamples() != b->getNumSamples() || rateA != rateB)
        return fail ("the renders differ in format or length");

    // The take starts with silence, so a render Ardour read a few samples off is the other one shifted, sample
    // for sample: the renders are aligned on their middle second, then compared wherever both have samples.
    // The search reaches further than an export shifts a render, so that a larger shift is named.
    const auto numSamples = a->getNumSamples();
    const auto length = (int) rateA;
    const auto start = numSamples / 2 - length / 2;
    if (start < maxAlignment || start + length + maxAlignment > numSamples)
        return fail ("the renders are too short: " + juce::String (numSamples) + " samples");

    double match = 0;
    const auto lag = bestLag (*b, *a, start, length, -maxAlignment, maxAlignment, match);

    constexpr float tolerance = 1.0e-6f;
    float maxDifference = 0.0f;
    int firstDifference = numSamples;
    for (int ch = 0; ch < a->getNumChannels(); ++ch)
        for (int i = juce::jmax (0, lag); i < juce::jmin (numSamples, numSamples + lag); ++i)
        {
            const auto difference = std::abs (b->getSample (ch, i) - a->getSample (ch, i - lag));
            maxDifference = juce::jmax (maxDifference, difference);
            if (difference > tolerance)
                firstDifference = juce::jmin (firstDifference, i);
        }

    std::cout << "the second render is " << lag << " samples behind the first; largest difference between them: "
              << maxDifference << std::endl;
    if (std::abs (lag) > maxExportShift)
        return fail ("the second render is " + juce::String (std::abs (lag)) +
                     (lag > 0 ? " samples behind" : " samples ahead of") + " the first: more than the " +
                     juce::String (maxExportShift) + " that Ardour's export may shift a render by");
    if (maxDifference <= tolerance)
        return 0;
    return fail ("the renders differ from sample " + juce::String (firstDifference) + " of the second on");
}

/** Zeroes the first frames of a WAV file's data in place: silence in any sample format, and nothing else in
    the file, as Ardour wrote it, changes. */
int silenceStart (const juce::File& take, int milliseconds)
{
    juce::MemoryBlock data;
    if (! take.loadFileAsData (data) || data.getSize() < 12 || juce::String ((const char*) data.getData(), 4) != "RIFF")
        return fail ("cannot read the take " + take.getFullPathName());

    auto* bytes = static_cast<char*> (data.getData());
    juce::uint32 rate = 0, frameSize = 0;
    for (size_t at = 12; at + 8 <= data.getSize();)
    {
        const juce::String id (bytes + at, 4);
        const auto size = (size_t) juce::ByteOrder::littleEndianInt (bytes + at + 4);

        if (id == "fmt " && size >= 16 && at + 24 <= data.getSize())
        {
            rate = juce::ByteOrder::littleEndianInt (bytes + at + 12);
            frameSize = juce::ByteOrder::littleEndianShort (bytes + at + 20);
        }
        else if (id == "data" && rate > 0 && frameSize > 0)
        {
            const auto frames = (size_t) rate * (size_t) milliseconds / 1000;
            const auto available = juce::jmin (size, data.getSize() - at - 8);
            if (frames * frameSize > available)
                return fail ("the take is shorter than " + juce::String (milliseconds) + " ms");

            std::memset (bytes + at + 8, 0, frames * frameSize);
            return take.replaceWithData (data.getData(), data.getSize()) ? 0 : fail ("cannot write the take");
        }

        at += 8 + size + (size & 1);
    }

    return fail ("no audio data in the take " + take.getFullPathName());
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const juce::StringArray args (argv + 1, argc - 1);

    if (args.size() == 2 && args[0] == "write-chunk")
        return writeChunk (juce::File (args[1]));
    if (args.size() == 4 && args[0] == "check-echo")
        return checkEcho (juce::File (args[1]), juce::File (args[2]), args[3].getIntValue());
    if (args.size() == 3 && args[0] == "compare")
        return compare (juce::File (args[1]), juce::File (args[2]));
    if (args.size() == 3 && args[0] == "silence-start")
        return silenceStart (juce::File (args[1]), args[2].getIntValue());

    std::cerr << "usage: ArdourSessionTool write-chunk <session> | silence-start <take> <ms> | check-echo <in> <render> <ms>"
                 " | compare <a> <b>\n";
    return 2;
}
