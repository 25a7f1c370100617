// Runs a fuzz target's entry point over the files of a corpus, so the ordinary test build
// checks every committed input without libFuzzer.
#include <juce_core/juce_core.h>

#include <iostream>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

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

    for (const auto& input : inputs)
    {
        juce::MemoryBlock bytes;

        if (! input.loadFileAsData (bytes))
        {
            std::cerr << "cannot read " << input.getFullPathName() << "\n";
            return 1;
        }

        LLVMFuzzerTestOneInput (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize());
    }

    std::cout << "replayed " << inputs.size() << " inputs\n";
    return inputs.isEmpty() ? 1 : 0;
}
