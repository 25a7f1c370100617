#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace
{
// Without a window manager some atoms JUCE uses don't exist yet; the resulting X errors are
// harmless for the tests, so they are ignored rather than ending the process.
int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;

    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
    {
        juce::Desktop::getInstance().getDisplays(); // opens the display and installs JUCE's handlers
        XSetErrorHandler (ignoreXError);
    }

    return RUN_ALL_TESTS();
}
