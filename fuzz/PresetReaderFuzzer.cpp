#include "FuzzChecks.h"
#include "processor/PresetFormat.h"

// Reads each input as the bytes of a preset file, as a load does before it applies them.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static fuzz_checks::ParameterChecks checks;
    const auto contents = preset_format::read (preset_format::textOfFile (data, size));

    if (! contents.has_value())
        return 0;

    if (contents->parameters != nullptr)
    {
        fuzz_checks::requireStorable (*contents->parameters);
        checks.checkParameters (*contents->parameters);
    }

    RestoredSlotList slots;

    for (const auto& slot : contents->slots)
        slots.add (slot);

    fuzz_checks::checkSlots (slots.getEntries());
    return 0;
}
