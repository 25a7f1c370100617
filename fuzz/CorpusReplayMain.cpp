// Runs a fuzz target's entry point over the files of a corpus, so the ordinary test build
// checks every committed input without libFuzzer.
#include <juce_core/juce_core.h>

#include <csignal>
#include <cstring>
#include <iostream>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
/** The path of the input being replayed, for the message of a check that stops the run. */
char currentInput[4096] = "";

/** Writes the text where a signal handler can: nothing is left to do about a failure then. */
void writeToStandardError (const char* text)
{
    if (write (STDERR_FILENO, text, strlen (text)) < 0)
        return;
}

/** Names the input a failed check stopped at, then aborts as the check meant to. */
void nameInputAndAbort (int signal)
{
    writeToStandardError ("while replaying ");
    writeToStandardError (currentInput);
    writeToStandardError ("\n");
    std::signal (signal, SIG_DFL);
    std::raise (signal);
}
} // namespace

int main (int argc, char** argv)
{
    juce::Array<juce::File> inputs;

    for (int i = 1; i < argc; ++i)
    {
        const juce::File path (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]));

        if (path.isDirectory())
            inputs.addArray (path.findChildFiles (juce::File::findFiles, false));
        else
            inputs.add (path);
    }

    inputs.sort();
    std::signal (SIGABRT, nameInputAndAbort);

    for (const auto& input : inputs)
    {
        juce::MemoryBlock bytes;

        if (! input.loadFileAsData (bytes))
        {
            std::cerr << "cannot read " << input.getFullPathName() << "\n";
            return 1;
        }

        input.getFullPathName().copyToUTF8 (currentInput, sizeof (currentInput));
        LLVMFuzzerTestOneInput (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize());
    }

    std::cout << "replayed " << inputs.size() << " inputs\n";
    return inputs.isEmpty() ? 1 : 0;
}
