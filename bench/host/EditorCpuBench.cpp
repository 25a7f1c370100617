// Opens the built plug-in's editor in a window, with ten tiles placed, the listening point moving
// (sinusoidally unless told otherwise) and audio rendered at real-time pace, and prints the
// process's CPU load with and without the editor. Needs an X display (run under Xvfb). Built with
// the tests, run by hand:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24 -noreset"
//       build/tests/bench/host/GyrafieldEditorBench_artefacts/Release/GyrafieldEditorBench
//       [--seconds 10] [--rounds 5] [--movement sinusoidal|bouncing|manual] [--scale 1.25] [--drag]
//       [bundle ...]
//
// Each bundle (by default the one the build made) is measured in a fresh process, bundles taking
// turns round by round; the summary gives the medians. "--scale" hands the hosted editor a content
// scale as a host on a high-resolution screen does; "--drag" holds the mouse button down on a tile
// and leads the pointer along a loop at 60 moves a second through both measurements (with no editor
// open, over nothing), so the tile is dragged while the point moves.
//
// With "--picture <file.png> <bundle>" it instead leads the point of a still scene along a path in
// steps, as the window repaints, and writes what the screen then shows of the window ("--workspace":
// of its workspace alone): pictures of two builds can be held against each other, and
// "--difference <a.png> <b.png> <out.png>" prints the largest difference of any channel of any
// pixel and writes the difference amplified.

#include "HostBenchSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <iostream>
#include <optional>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int warmUpMs = 1500;
// The framework's splash screen shows for two seconds after the editor opens and fades out for two more.
constexpr int editorSettleMs = 5000;
// Where the editor lays out its workspace, in its own units.
const juce::Rectangle<float> workspaceInEditor{ 10.0f, 10.0f, 500.0f, 500.0f };

/** What one measurement runs: its length, the point's movement, the content scale the host hands
    the editor and whether a tile is dragged meanwhile. */
struct Scene
{
    int seconds = 10;
    juce::String movement{ "sinusoidal" };
    float scale = 1.0f;
    bool drag = false;

    juce::StringArray asArguments() const
    {
        juce::StringArray arguments{ "--seconds", juce::String (seconds), "--movement", movement,
                                     "--scale",   juce::String (scale) };

        if (drag)
            arguments.add ("--drag");

        return arguments;
    }

    juce::String describe() const
    {
        return movement + " movement, content scale " + juce::String (scale) + (drag ? ", a tile dragged" : "");
    }
};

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

/** A bare top-level window around the plug-in's editor, as a host shows it, with the editor's
    content scale set as a host sets it. */
class EditorWindow final : public juce::Component
{
public:
    EditorWindow (juce::AudioPluginInstance& plugin, float contentScale) : editor (plugin.createEditorIfNeeded())
    {
        if (editor != nullptr)
        {
            editor->setScaleFactor (contentScale);
            addAndMakeVisible (*editor);
            setSize (editor->getWidth(), editor->getHeight());
        }

        setOpaque (true);
        addToDesktop (0);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    // The hosted view resizes itself once the plug-in has applied the scale.
    void childBoundsChanged (juce::Component* child) override
    {
        if (child == editor.get())
            setSize (editor->getWidth(), editor->getHeight());
    }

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

/** Leads the X pointer along a loop through the test extension, 60 moves a second. Once told to
    drag in a window it presses the button on the first tile of the scene, so the loop drags that
    tile; without a window the pointer takes the same path over nothing. */
class PointerLoop final : private juce::Timer
{
public:
    explicit PointerLoop (float contentScale) : scale (contentScale), display (XOpenDisplay (nullptr))
    {
        if (display != nullptr)
            startTimerHz (60);
    }

    ~PointerLoop() override
    {
        stopTimer();

        if (display == nullptr)
            return;

        release();
        XCloseDisplay (display);
    }

    /** Starts the loop again on the first tile of the window's editor and presses there. */
    void dragIn (juce::Component& window)
    {
        origin = window.getScreenPosition();
        moves = 0;
        pressPending = true;
    }

    void release()
    {
        if (! pressed)
            return;

        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XFlush (display);
        pressed = false;
    }

private:
    void timerCallback() override
    {
        // The first tile's centre in the editor: its corner lies a tenth into the workspace, and
        // the tile is 55 by 45.
        const auto tileCentre = workspaceInEditor.getPosition() + workspaceInEditor.getBottomRight() * 0.1f +
                                juce::Point<float> (27.0f, 22.0f);
        constexpr float reach = 100.0f;
        const auto angle = juce::MathConstants<float>::twoPi * (float) (moves++ % 240) / 240.0f;
        const auto onLoop = tileCentre + juce::Point<float> (reach * (1.0f - std::cos (angle)),
                                                             0.5f * reach * (1.0f - std::cos (2.0f * angle)));
        const auto onScreen = origin + (onLoop * scale).roundToInt();

        XTestFakeMotionEvent (display, -1, onScreen.x, onScreen.y, CurrentTime);

        if (pressPending)
        {
            XTestFakeButtonEvent (display, 1, True, CurrentTime);
            pressPending = false;
            pressed = true;
        }

        XFlush (display);
    }

    const float scale;
    Display* const display;
    juce::Point<int> origin;
    int moves = 0;
    bool pressPending = false, pressed = false;
};

/** Steps through warm-up and measurement without the editor, then with it, inside the message
    loop that a host runs (a blocking one: a polling loop would cost more than the editor). */
class MeasurementSequence final : private juce::Timer
{
public:
    MeasurementSequence (juce::AudioPluginInstance& pluginToUse, const Scene& sceneToRun)
        : plugin (pluginToUse), scene (sceneToRun), measureMs (scene.seconds * 1000)
    {
        if (scene.drag)
            pointer = std::make_unique<PointerLoop> (scene.scale);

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
            window = std::make_unique<EditorWindow> (plugin, scene.scale);
            editorOpened = window->hasEditor();
            next (Phase::warmingUpWith, editorSettleMs);
            break;
        case Phase::warmingUpWith:
            if (pointer != nullptr)
                pointer->dragIn (*window);

            meter.start();
            next (Phase::measuringWith, measureMs);
            break;
        case Phase::measuringWith:
            with = meter.percentSinceStart();
            pointer.reset();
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
    const Scene scene;
    const int measureMs;
    Phase phase = Phase::warmingUpWithout;
    CpuMeter meter;
    std::unique_ptr<PointerLoop> pointer;
    std::unique_ptr<EditorWindow> window;
};

/** One measurement of one bundle, printed as "without <percent> with <percent> blocks <n> of <m>". */
int measure (const juce::File& bundle, const Scene& scene)
{
    juce::String error;
    auto plugin = host_bench::loadPlugin (bundle, sampleRate, blockSize, error);

    if (plugin == nullptr)
    {
        std::cerr << error << std::endl;
        return 1;
    }

    host_bench::restoreChunk (*plugin, sceneChunk (movementTypeNamed (scene.movement)));

    host_bench::RealTimeRenderer renderer (*plugin, sampleRate, blockSize);
    renderer.start();
    const auto startMs = juce::Time::getMillisecondCounterHiRes();

    MeasurementSequence sequence (*plugin, scene);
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
    PictureSequence (juce::AudioPluginInstance& plugin, juce::File fileToWrite, float contentScaleToUse,
                     bool workspaceOnlyToUse)
        : file (std::move (fileToWrite)), contentScale (contentScaleToUse), workspaceOnly (workspaceOnlyToUse),
          window (plugin, contentScale)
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

        const auto image = grabFromScreen (
            workspaceOnly ? (workspaceInEditor * contentScale).getSmallestIntegerContainer() + window.getScreenPosition()
                          : window.getScreenBounds());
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
    const float contentScale;
    const bool workspaceOnly;
    EditorWindow window;
    juce::AudioProcessorParameter* pointX = nullptr;
    juce::AudioProcessorParameter* pointY = nullptr;
    int step = 0;
};

int writePicture (const juce::File& bundle, const juce::File& file, float contentScale, bool workspaceOnly)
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
        PictureSequence sequence (*plugin, file, contentScale, workspaceOnly);
        juce::MessageManager::getInstance()->runDispatchLoop();
        succeeded = sequence.succeeded;
    }

    std::cout << (succeeded ? "wrote " : "could not write ") << file.getFullPathName() << std::endl;
    return succeeded ? 0 : 1;
}

/** Prints how far two pictures differ and writes their difference, amplified so that a level
    or two shows. */
int writeDifference (const juce::File& first, const juce::File& second, const juce::File& file)
{
    constexpr int amplification = 32;
    const auto a = juce::ImageFileFormat::loadFrom (first);
    const auto b = juce::ImageFileFormat::loadFrom (second);

    if (! a.isValid() || a.getBounds() != b.getBounds())
    {
        std::cerr << "needs two pictures of the same size" << std::endl;
        return 1;
    }

    juce::Image difference (juce::Image::RGB, a.getWidth(), a.getHeight(), false);
    int largest = 0, differing = 0;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);
            const int channels[] = { std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                     std::abs (p.getBlue() - q.getBlue()) };
            const auto amplified = [&] (int channel) { return (juce::uint8) juce::jmin (255, channels[channel] * amplification); };

            largest = juce::jmax (largest, channels[0], channels[1], channels[2]);
            differing += p != q ? 1 : 0;
            difference.setPixelAt (x, y, juce::Colour (amplified (0), amplified (1), amplified (2)));
        }
    }

    file.deleteFile();
    juce::FileOutputStream stream (file);

    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (difference, stream))
    {
        std::cerr << "could not write " << file.getFullPathName() << std::endl;
        return 1;
    }

    std::cout << "largest channel difference " << largest << ", pixels differing " << differing << " of "
              << a.getWidth() * a.getHeight() << ", amplified " << amplification << " times in "
              << file.getFullPathName() << std::endl;
    return 0;
}

struct Measurement
{
    double without = 0.0;
    double with = 0.0;
};

/** Runs this program on one bundle in a fresh process and reads what it printed. */
std::optional<Measurement> measureInChild (const juce::File& bundle, const Scene& scene)
{
    juce::ChildProcess child;
    juce::StringArray arguments{ juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                 "--measure", bundle.getFullPathName() };
    arguments.addArray (scene.asArguments());

    if (! child.start (arguments, juce::ChildProcess::wantStdOut))
        return std::nullopt;

    const auto tokens = juce::StringArray::fromTokens (child.readAllProcessOutput(), true);
    const auto without = tokens.indexOf ("without");
    const auto with = tokens.indexOf ("with");

    if (child.getExitCode() != 0 || without < 0 || with < 0)
        return std::nullopt;

    std::cout << "  " << bundle.getFullPathName() << ": " << tokens.joinIntoString (" ") << std::endl;
    return Measurement{ tokens[without + 1].getDoubleValue(), tokens[with + 1].getDoubleValue() };
}

int compare (const juce::Array<juce::File>& bundles, const Scene& scene, int rounds)
{
    const auto count = (size_t) bundles.size();
    std::vector<std::vector<double>> withoutEditor (count), withEditor (count), editorCost (count);

    for (int round = 0; round < rounds; ++round)
    {
        std::cout << "round " << round + 1 << " of " << rounds << std::endl;

        for (int i = 0; i < bundles.size(); ++i)
        {
            const auto result = measureInChild (bundles[i], scene);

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
              << scene.describe() << ", medians of " << rounds << " rounds, percent of one core (process CPU):\n"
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
    const auto fileNamed = [] (const char* name) { return juce::File::getCurrentWorkingDirectory().getChildFile (name); };

    if (argc == 5 && juce::String (argv[1]) == "--difference")
        return writeDifference (fileNamed (argv[2]), fileNamed (argv[3]), fileNamed (argv[4]));

    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        std::cerr << "needs an X display: run under xvfb-run" << std::endl;
        return 1;
    }

    juce::Desktop::getInstance().getDisplays(); // opens the display and installs the framework's handlers
    XSetErrorHandler (ignoreXError);

    Scene scene;
    int rounds = 5;
    juce::File measured, picture;
    bool workspaceOnly = false;
    juce::Array<juce::File> bundles;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        const auto hasValue = i + 1 < argc;

        if (argument == "--seconds" && hasValue)
            scene.seconds = juce::jmax (1, juce::String (argv[++i]).getIntValue());
        else if (argument == "--rounds" && hasValue)
            rounds = juce::jmax (1, juce::String (argv[++i]).getIntValue());
        else if (argument == "--measure" && hasValue)
            measured = juce::File (juce::String (argv[++i]));
        else if (argument == "--movement" && hasValue)
            scene.movement = juce::String (argv[++i]).toLowerCase();
        else if (argument == "--scale" && hasValue)
            scene.scale = juce::jlimit (0.5f, 4.0f, juce::String (argv[++i]).getFloatValue());
        else if (argument == "--drag")
            scene.drag = true;
        else if (argument == "--workspace")
            workspaceOnly = true;
        else if (argument == "--picture" && hasValue)
            picture = fileNamed (argv[++i]);
        else
            bundles.add (fileNamed (argv[i]));
    }

    if (measured != juce::File())
        return measure (measured, scene);

    if (bundles.isEmpty())
        bundles.add (host_bench::builtBundle());

    if (picture != juce::File())
        return writePicture (bundles.getFirst(), picture, scene.scale, workspaceOnly);

    return compare (bundles, scene, rounds);
}
