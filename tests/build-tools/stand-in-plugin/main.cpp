#include <cstdio>

// Included from outside the module, as the plug-in's own sources and tests include the framework's
// headers: the module's own header, and one that the patch changes.
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

// Defined by the stand-in module's wrapper, as the copy the build compiled has it.
const char* wrapperRelease();

int main()
{
    std::puts (wrapperRelease());
    std::puts ("program, header " HEADER_RELEASE);
    std::puts (patchedText);
    return 0;
}
