// Opens the built plug-in's editor in a window, with ten tiles placed, the listening point moving
// (sinusoidally unless told otherwise) and audio rendered at real-time pace, and prints the
// process's CPU load with and without the editor. Needs an X display (run under Xvfb). Built with
// the tests, run by hand:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24 -noreset"
//       build/tests/bench/host/GyrafieldEditorBench_artefacts/Release/GyrafieldEditorBench
//       [--seconds 10] [--rounds 5] [--movement sinusoidal|bouncing|manual] [bundle ...]
//
// Each bundle (by default the one the build made) is measured in a fresh process, bundles taking
// turns round by round; the summary gives the medians.
//
// With "--picture <file.png> <bundle>" it instead leads the point of a still scene along a path in
// steps, as the window repaints, and writes what the screen then shows of the window: pictures of
// two builds can be held against each other.

#include "HostBenchSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <iostream>
#include <optional>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int warmUpMs = 1500;
// The framework's splash screen shows for two seconds after the editor opens and fades out for two more.
constexpr int editorSettleMs = 5000;

// Without a window manager some atoms the framework uses don't exist yet; the X errors that
// follow are harmless here.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

/** The "movementType" values by name; unknown names read as Manual. */
float movementTypeNamed (const juce::String& name)
{
    return (float) juce::jmax (0, juce::StringArray{ "manual", "sequential", "sinusoidal", "bouncing" }.indexOf (name));
}

/** Ten tiles of cheap effects spread over the workspace, each reaching 200 pixels (coverage 0.4). */
juce::MemoryBlock sceneChunk (float movementType)
{
    constexpr int filter = 5, compressor = 6, tremolo = 11, ringMod = 13;
    const int types[] = { filter, filter, filter, tremolo, tremolo, tremolo, ringMod, ringMod, ringMod, compressor };

    std::vector<host_bench::PlacedSlot> slots;
    std::map<int, int> slotsOfType;

    for (int i = 0; i < 10; ++i)
    {
        const juce::Point<float> position (0.1f + 0.2f * (float) (i % 4), 0.1f + 0.3f * (float) (i / 4));
        slots.push_back ({ types[i], slotsOfType[types[i]]++, position, 0.4f });
    }

    return host_bench::makeStateChunk (slots, { { "movementType", movementType } });
}

/** A bare top-level window around the plug-in's editor, as a host shows it. */
class EditorWindow final : public juce::Component
{
public:
    explicit EditorWindow (juce::AudioPluginInstance& plugin) : editor (plugin.createEditorIfNeeded())
    {
        if (editor != nullptr)
        {
            addAndMakeVisible (*editor);
            setSize (editor->getWidth(), editor->getHeight());
        }

        setOpaque (true);
        addToDesktop (0);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    bool hasEditor() const noexcept { return editor != nullptr; }

private:
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** Process CPU between two moments, in percent of one core. */
class CpuMeter final
{
public:
    void start()
    {
        cpuStart = host_bench::processCpuSeconds();
        wallStartMs = juce::Time::getMillisecondCounterHiRes();
    }

    double percentSinceStart() const
    {
        const auto wallSeconds = 0.001 * (juce::Time::getMillisecondCounterHiRes() - wallStartMs);
        return 100.0 * (host_bench::processCpuSeconds() - cpuStart) / wallSeconds;
    }

private:
    double cpuStart = 0.0;
    double wallStartMs = 0.0;
};

/** Steps through warm-up and measurement without the editor, then with it, inside the message
    loop that a host runs (a blocking one: a polling loop would cost more than the editor). */
class MeasurementSequence final : private juce::Timer
{
public:
    MeasurementSequence (juce::AudioPluginInstance& pluginToUse, int secondsToMeasure)
        : plugin (pluginToUse), measureMs (secondsToMeasure * 1000)
    {
        startTimer (warmUpMs);
    }

    double without = 0.0;
    double with = 0.0;
    bool editorOpened = false;

private:
    enum class Phase
    {
        warmingUpWithout,
        measuringWithout,
        warmingUpWith,
        measuringWith
    };

    void timerCallback() override
    {
        switch (phase)
        {
        case Phase::warmingUpWithout:
            meter.start();
            next (Phase::measuringWithout, measureMs);
            break;
        case Phase::measuringWithout:
            without = meter.percentSinceStart();
            window = std::make_unique<EditorWindow> (plugin);
            editorOpened = window->hasEditor();
            next (Phase::warmingUpWith, editorSettleMs);
            break;
        case Phase::warmingUpWith:
            meter.start();
            next (Phase::measuringWith, measureMs);
            break;
        case Phase::measuringWith:
            with = meter.percentSinceStart();
            window.reset();
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
            break;
        }
    }

    void next (Phase nextPhase, int milliseconds)
    {
        phase = nextPhase;
        startTimer (milliseconds);
    }

    juce::AudioPluginInstance& plugin;
    const int measureMs;
    Phase phase = Phase::warmingUpWithout;
    CpuMeter meter;
    std::unique_ptr<EditorWindow> window;
};

/** One measurement of one bundle, printed as "without <percent> with <percent> blocks <n> of <m>". */
int measure (const juce::File& bundle, int seconds, const juce::String& movement)
{
    juce::String error;
    auto plugin = host_bench::loadPlugin (bundle, sampleRate, blockSize, error);

    if (plugin == nullptr)
    {
        std::cerr << error << std::endl;
        return 1;
    }

    host_bench::restoreChunk (*plugin, sceneChunk (movementTypeNamed (movement)));

    host_bench::RealTimeRenderer renderer (*plugin, sampleRate, blockSize);
    renderer.start();
    const auto startMs = juce::Time::getMillisecondCounterHiRes();

    MeasurementSequence sequence (*plugin, seconds);
    juce::MessageManager::getInstance()->runDispatchLoop();

    const auto expectedBlocks =
        (juce::int64) ((juce::Time::getMillisecondCounterHiRes() - startMs) * 0.001 * sampleRate / blockSize);
    renderer.stop();

    if (! sequence.editorOpened)
    {
        std::cerr << "the plug-in opened no editor" << std::endl;
        return 1;
    }

    std::cout << "without " << sequence.without << " with " << sequence.with << " blocks "
              << renderer.getBlocksRendered() << " of " << expectedBlocks << std::endl;
    return 0;
}

/** What the screen shows of a window, read back from the X server (a 24-bit TrueColor screen). */
juce::Image grabFromScreen (juce::Rectangle<int> area)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    juce::Image image;

    if (auto* pixels = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                  (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap))
    {
        image = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);

        for (int y = 0; y < area.getHeight(); ++y)
        {
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto pixel = XGetPixel (pixels, x, y);
                image.setPixelAt (
                    x, y, juce::Colour ((juce::uint8) (pixel >> 16), (juce::uint8) (pixel >> 8), (juce::uint8) pixel));
            }
        }

        XDestroyImage (pixels);
    }

    XCloseDisplay (display);
    return image;
}

/** Leads the listening point through the host's parameters in steps, a few timer ticks each, then
    writes what the screen shows of the window. */
class PictureSequence final : private juce::Timer
{
public:
    PictureSequence (juce::AudioPluginInstance& plugin, juce::File fileToWrite)
        : file (std::move (fileToWrite)), window (plugin)
    {
        for (auto* parameter : plugin.getParameters())
        {
            if (parameter->getName (100) == "Distance Control X")
                pointX = parameter;
            else if (parameter->getName (100) == "Distance Control Y")
                pointY = parameter;
        }

        startTimer (editorSettleMs);
    }

    bool succeeded = false;

private:
    void timerCallback() override
    {
        // Across tiles and circles, to the edge and back.
        static constexpr float path[][2] = { { 0.5f, 0.5f },   { 0.45f, 0.47f }, { 0.3f, 0.35f }, { 0.12f, 0.1f },
                                             { 0.02f, 0.02f }, { 0.2f, 0.4f },   { 0.6f, 0.7f },  { 0.37f, 0.58f } };

        if (pointX == nullptr || pointY == nullptr || ! window.hasEditor())
        {
            finish();
            return;
        }

        if (step < (int) std::size (path))
        {
            pointX->setValueNotifyingHost (path[step][0]);
            pointY->setValueNotifyingHost (path[step][1]);
            ++step;
            startTimer (150);
            return;
        }

        const auto image = grabFromScreen (window.getScreenBounds());
        file.deleteFile();
        juce::FileOutputStream stream (file);
        succeeded = image.isValid() && stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
        finish();
    }

    void finish()
    {
        stopTimer();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    const juce::File file;
    EditorWindow window;
    juce::AudioProcessorParameter* pointX = nullptr;
    juce::AudioProcessorParameter* pointY = nullptr;
    int step = 0;
};

int writePicture (const juce::File& bundle, const juce::File& file)
{
    juce::String error;
    auto plugin = host_bench::loadPlugin (bundle, sampleRate, blockSize, error);

    if (plugin == nullptr)
    {
        std::cerr << error << std::endl;
        return 1;
    }

    host_bench::restoreChunk (*plugin, sceneChunk (movementTypeNamed ("manual")));
    bool succeeded = false;
    {
        PictureSequence sequence (*plugin, file);
        juce::MessageManager::getInstance()->runDispatchLoop();
        succeeded = sequence.succeeded;
    }

    std::cout << (succeeded ? "wrote " : "could not write ") << file.getFullPathName() << std::endl;
    return succeeded ? 0 : 1;
}

struct Measurement
{
    double without = 0.0;
    double with = 0.0;
};

/** Runs this program on one bundle in a fresh process and reads what it printed. */
std::optional<Measurement> measureInChild (const juce::File& bundle, int seconds, const juce::String& movement)
{
    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    if (! child.start (juce::StringArray{ self, "--measure", bundle.getFullPathName(), "--seconds",
                                          juce::String (seconds), "--movement", movement },
                       juce::ChildProcess::wantStdOut))
        return std::nullopt;

    const auto tokens = juce::StringArray::fromTokens (child.readAllProcessOutput(), true);
    const auto without = tokens.indexOf ("without");
    const auto with = tokens.indexOf ("with");

    if (child.getExitCode() != 0 || without < 0 || with < 0)
        return std::nullopt;

    std::cout << "  " << bundle.getFullPathName() << ": " << tokens.joinIntoString (" ") << std::endl;
    return Measurement{ tokens[without + 1].getDoubleValue(), tokens[with + 1].getDoubleValue() };
}

int compare (const juce::Array<juce::File>& bundles, int seconds, int rounds, const juce::String& movement)
{
    const auto count = (size_t) bundles.size();
    std::vector<std::vector<double>> withoutEditor (count), withEditor (count), editorCost (count);

    for (int round = 0; round < rounds; ++round)
    {
        std::cout << "round " << round + 1 << " of " << rounds << std::endl;

        for (int i = 0; i < bundles.size(); ++i)
        {
            const auto result = measureInChild (bundles[i], seconds, movement);

            if (! result)
            {
                std::cerr << "measuring " << bundles[i].getFullPathName() << " failed" << std::endl;
                return 1;
            }

            withoutEditor[(size_t) i].push_back (result->without);
            withEditor[(size_t) i].push_back (result->with);
            editorCost[(size_t) i].push_back (result->with - result->without);
        }
    }

    std::cout << "\n"
              << movement << " movement, medians of " << rounds << " rounds, percent of one core (process CPU):\n"
              << "without editor | with editor | editor's share | bundle" << std::endl;

    for (int i = 0; i < bundles.size(); ++i)
        std::cout << juce::String (host_bench::median (withoutEditor[(size_t) i]), 1) << " | "
                  << juce::String (host_bench::median (withEditor[(size_t) i]), 1) << " | "
                  << juce::String (host_bench::median (editorCost[(size_t) i]), 1) << " | "
                  << bundles[i].getFullPathName() << std::endl;

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        std::cerr << "needs an X display: run under xvfb-run" << std::endl;
        return 1;
    }

    juce::Desktop::getInstance().getDisplays(); // opens the display and installs the framework's handlers
    XSetErrorHandler (ignoreXError);

    int seconds = 10;
    int rounds = 5;
    juce::File measured, picture;
    juce::String movement ("sinusoidal");
    juce::Array<juce::File> bundles;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        const auto hasValue = i + 1 < argc;

        if (argument == "--seconds" && hasValue)
            seconds = juce::jmax (1, juce::String (argv[++i]).getIntValue());
        else if (argument == "--rounds" && hasValue)
            rounds = juce::jmax (1, juce::String (argv[++i]).getIntValue());
        else if (argument == "--measure" && hasValue)
            measured = juce::File (juce::String (argv[++i]));
        else if (argument == "--movement" && hasValue)
            movement = juce::String (argv[++i]).toLowerCase();
        else if (argument == "--picture" && hasValue)
            picture = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else
            bundles.add (juce::File::getCurrentWorkingDirectory().getChildFile (argument));
    }

    if (measured != juce::File())
        return measure (measured, seconds, movement);

    if (bundles.isEmpty())
        bundles.add (host_bench::builtBundle());

    if (picture != juce::File())
        return writePicture (bundles.getFirst(), picture);

    return compare (bundles, seconds, rounds, movement);
}
