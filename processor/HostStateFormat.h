#pragma once

#include "RestoredSlotList.h"

#include <optional>

/** The bytes of a host's state chunk (a header, then XML text) read back into what they hold,
    in any of the three forms the plug-in has written, without touching a processor. */
namespace host_state_format
{
/** Positions in the older form are pixels of the workspace, this many on a side. */
constexpr double olderFormWorkspaceSize = 500.0;

/** Longest presets folder path kept, in bytes: the longest path the system can open. */
constexpr size_t maxFolderPathBytes = 4096;

/** Whether a presets folder path can be stored and read back as it is. One that cannot is left
    out of a chunk, written or read, and the rest of the state stands. */
bool canStoreFolder (const juce::String& path);

/** What a chunk holds, in the forms the processor applies. */
struct Contents
{
    std::optional<juce::String> customPresetsFolder;
    std::unique_ptr<juce::XmlElement> parameters; // the stored parameter element; null: none
    std::unique_ptr<RestoredSlotList> slots;      // null: the slot list stays as it is

    /** Older form only: the listening point, normalised; the slots' positions then also go to
        their position parameters. */
    std::optional<juce::Point<double>> listeningPoint;
};

/** The contents of a chunk, or nothing when the bytes are no chunk of ours or hold no form the
    plug-in wrote. A bare parameter tree is told by its root's tag, the parameter tree's type. */
std::optional<Contents> read (const void* data, int sizeInBytes, const juce::String& parameterTreeType);
} // namespace host_state_format
