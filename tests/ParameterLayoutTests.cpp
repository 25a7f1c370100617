/*
 * Rebuilds the processor's whole expected parameter layout inside the test, then compares it
 * position by position with what the processor registers. expectedLayout assembles the rows in
 * order: the global effect type choice, then three copies of each effect's slot table with the
 * slot number woven into ID and name, then the global settings, then three integer parameters for
 * each of 16 sequencer steps, 486 in all. expectMatches checks one parameter against one row
 * according to its kind, reading ranges and defaults through the parameter's normalisable range.
 * Further tests check block boundaries, frequency text, interval snapping and the shared string
 * tables the plug-in exports.
 */
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

// The expected layout is written out here row by row, independently of the tables the plug-in builds
// it from, so that a slip in either shows up as a difference.
namespace
{
using Choices = std::vector<std::string>;

// Twenty-four entries, three variants for each of eight note values. Index 9 is 8nd, the default
// of every note unit choice below.
const Choices noteUnits{"1nd",  "1n",  "1nt",  "2nd",  "2n",  "2nt",  "4nd",  "4n",  "4nt",  "8nd",   "8n",   "8nt",
                        "16nd", "16n", "16nt", "32nd", "32n", "32nt", "64nd", "64n", "64nt", "128nd", "128n", "128nt"};
// Index 9 is A, which is the default of both note choices.
const Choices pitchClasses{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Keyed by the name stored in a row's extra field. expectMatches looks lists up with at, so a
// misspelt key throws instead of comparing against an empty list.
const std::map<std::string, Choices> choiceLists{
    {"noteUnits", noteUnits},
    {"pitchClasses", pitchClasses},
    {"distModes",
     {"Normal", "AnalogClip 1", "AnalogClip 2", "Hard Clip", "Hard Analog", "Rectifier", "FoldBack", "Non Linear 1",
      "Sqr root", "Non Linear 2", "Waveshaper 1", "Waveshaper 2"}},
    {"lfoWaves", {"Sine", "Triangle", "Square", "SawUP", "SawDown"}},
    {"filterTypes", {"Low Pass", "High Pass", "Band Pass", "Notch"}},
    {"directions", {"Forward", "Backward"}},
    {"repeaterTypes", {"Normal", "Sync", "Musical"}},
    {"ringWaves", {"Sin", "Square", "Saw", "InSaw"}},
    {"effects",
     {"NoEffect", "Distortion", "Reverb", "Delay", "Chs/Flg", "Filter", "Compressor", "PitchShifter", "Decimater",
      "Phasor", "Vibrato", "Tremolo", "Repeater", "RingMod"}},
    {"movements", {"Manual", "Sequential", "Sinusoidal", "Bouncing"}},
    {"orders", {"Forward", "Backward", "Mirror", "Random"}},
};

// One expected parameter in registration order. For choices and bools the range fields are zero
// and unused; the default is the index of the chosen item for a choice, and 0 or 1 for a bool.
struct ExpectedParameter
{
    std::string id;
    char kind; // 'F' float, 'I' int, 'B' bool, 'C' choice
    std::string name;
    float minimum, maximum, interval, skew;
    float defaultValue;
    std::string extra; // a key of choiceLists for a choice, "Hz" for a cutoff
};

/** A row of a slot table: the ID suffix and the two name pieces around the slot number. */
struct SlotRow
{
    const char* suffix;
    char kind;
    // before and after are joined around the slot number verbatim, so their spaces matter: "Pitch"
    // yields "Pitch1 Octave", while "Pitch " yields "Pitch 1 Cent".
    const char* before;
    const char* after;
    // Only float rows use interval and skew. Integer rows put 1 and 1 there, and choice and bool
    // rows put zeros.
    float minimum, maximum, interval, skew;
    float defaultValue;
    const char* extra;
};

// Shared skew of every cutoff range, each running from 50 Hz to 20 kHz with no interval.
// CutoffsShowAndReadFrequencies checks that normalised 0.5 lands near 500 Hz.
constexpr float cutoffSkew = 0.182804659f;

// Tables follow effect types 1 to 13, and rows follow the plug-in's registration order. Row counts
// fix each block's length: 11 dist rows times 3 slots take positions 1 to 33, so reverb starts at
// 34.
const std::vector<std::pair<std::string, std::vector<SlotRow>>> slotTables{
    {"dist",
     {{"drive", 'F', "Dist", " Drive", 0, 1, 0.01f, 1, 0.5f, ""},
      {"cutoff", 'F', "Dist", " Cutoff", 50, 20000, 0, cutoffSkew, 20000, "Hz"},
      {"resonance", 'F', "Dist", " Resonance", 0.1f, 20, 0.01f, 1, 0.7f, ""},
      {"mix", 'F', "Dist", " Mix", 0, 1, 0.01f, 1, 1, ""},
      {"coverage", 'F', "Dist", " Coverage", 0, 1, 0.01f, 1, 0.3f, ""},
      {"posX", 'F', "Dist", " Position X", 0, 1, 0.01f, 1, 0.5f, ""},
      {"posY", 'F', "Dist", " Position Y", 0, 1, 0.01f, 1, 0.5f, ""},
      {"mode", 'C', "Dist", " mode", 0, 0, 0, 0, 0, "distModes"},
      {"tone", 'F', "Dist", " Tone", 0, 1, 0.01f, 1, 0.5f, ""},
      {"pan", 'F', "Dist", " Pan", -1, 1, 0.01f, 1, 0, ""},
      {"volume", 'F', "Dist", " Volume", -60, 6, 0, 1, 0, ""}}},
    {"reverb",
     {{"room", 'F', "Rev", " Room Size", 0, 1, 0.01f, 1, 0.5f, ""},
      {"damping", 'F', "Rev", " Damping", 0, 1, 0.01f, 1, 0.5f, ""},
      {"wet", 'F', "Rev", " Wet Level", 0, 1, 0.01f, 1, 1, ""},
      {"dry", 'F', "Rev", " Dry Level", 0, 1, 0.01f, 1, 0, ""},
      {"coverage", 'F', "Rev", " Coverage", 0, 1, 0.01f, 1, 0.3f, ""},
      {"posX", 'F', "Rev", " Position X", 0, 1, 0.01f, 1, 0.5f, ""},
      {"posY", 'F', "Rev", " Position Y", 0, 1, 0.01f, 1, 0.5f, ""},
      {"tone", 'F', "Rev", " Tone", 0, 1, 0.01f, 1, 0.5f, ""},
      {"pan", 'F', "Rev", " Pan", -1, 1, 0.01f, 1, 0, ""},
      {"volume", 'F', "Rev", " Volume", -60, 6, 0, 1, 0, ""}}},
    {"delay",
     {{"time", 'F', "Del", " Time", 1, 2000, 0.01f, 1, 250, ""},
      {"feedback", 'F', "Del", " Feedback", 0, 0.95f, 0.01f, 1, 0.3f, ""},
      {"mix", 'F', "Del", " Mix", 0, 1, 0.01f, 1, 0.5f, ""},
      {"coverage", 'F', "Del", " Coverage", 0, 1, 0.01f, 1, 0.3f, ""},
      {"posX", 'F', "Del", " Position X", 0, 1, 0.01f, 1, 0.5f, ""},
      {"posY", 'F', "Del", " Position Y", 0, 1, 0.01f, 1, 0.5f, ""},
      {"tone", 'F', "Del", " Tone", 0, 1, 0.01f, 1, 0.5f, ""},
      {"pan", 'F', "Del", " Pan", -1, 1, 0.01f, 1, 0, ""},
      {"syncNoteUnit", 'C', "Del", " Sync Note Unit", 0, 0, 0, 0, 9, "noteUnits"},
      {"sync", 'B', "Del", " Sync", 0, 0, 0, 0, 0, ""},
      {"volume", 'F', "Del", " Volume", -60, 6, 0, 1, 0, ""}}},
    {"chorus",
     {{"rate", 'F', "Cho", " Rate", 0.1f, 10, 0.01f, 1, 1, ""},
      {"depth", 'F', "Cho", " Depth", 0, 1, 0.01f, 1, 0.5f, ""},
      {"mix", 'F', "Cho", " Mix", 0, 1, 0.01f, 1, 0.5f, ""},
      {"delay", 'F', "Cho", " Delay", 0.1f, 30, 0.01f, 1, 30, ""},
      {"feedback", 'F', "Cho", " FeedBack", 0, 1, 0.01f, 1, 0, ""},
      {"coverage", 'F', "Cho", " Coverage", 0, 1, 0.01f, 1, 0.3f, ""},
      {"posX", 'F', "Cho", " Position X", 0, 1, 0.01f, 1, 0.5f, ""},
      {"posY", 'F', "Cho", " Position Y", 0, 1, 0.01f, 1, 0.5f, ""},
      {"tone", 'F', "Cho", " Tone", 0, 1, 0.01f, 1, 0.5f, ""},
      {"pan", 'F', "Cho", " Pan", -1, 1, 0.01f, 1, 0, ""},
      {"volume", 'F', "Cho", " Volume", -60, 6, 0, 1, 0, ""}}},
    {"filter",
     {{"cutoff", 'F', "Flt", " Cutoff", 50, 20000, 0, cutoffSkew, 20000, "Hz"},
      {"resonance", 'F', "Flt", " Resonance", 0.1f, 20, 0.01f, 1, 0.7f, ""},
      {"type", 'C', "Flt", " Type", 0, 0, 0, 0, 0, "filterTypes"},
      {"coverage", 'F', "Flt", " Coverage", 0, 1, 0.01f, 1, 0.3f, ""},
      {"posX", 'F', "Flt", " Position X", 0, 1, 0.01f, 1, 0.5f, ""},
      {"posY", 'F', "Flt", " Position Y", 0, 1, 0.01f, 1, 0.5f, ""},
      {"pan", 'F', "Flt", " Pan", -1, 1, 0.01f, 1, 0, ""},
      {"volume", 'F', "Flt", " Volume", -60, 6, 0, 1, 0, ""}}},
    {"comp",
     {{"threshold", 'F', "Cmp", " Threshold", -60, 0, 0.01f, 1, -12, ""},
      {"ratio", 'F', "Cmp", " Ratio", 1, 20, 0.01f, 1, 4, ""},
      {"attack", 'F', "Cmp", " Attack", 0.1f, 100, 0.01f, 1, 10, ""},
      {"release", 'F', "Cmp", " Release", 10, 1000, 0.01f, 1, 100, ""},
      {"coverage", 'F', "Cmp", " Coverage", 0, 1, 0.01f, 1, 0.3f, ""},
      {"posX", 'F', "Cmp", " Position X", 0, 1, 0.01f, 1, 0.5f, ""},
      {"posY", 'F', "Cmp", " Position Y", 0, 1, 0.01f, 1, 0.5f, ""},
      {"pan", 'F', "Cmp", " Pan", -1, 1, 0.01f, 1, 0, ""},
      {"volume", 'F', "Cmp", " Volume", -60, 6, 0, 1, 0, ""}}},
    {"pitch",
     {{"pitch", 'F', "Pitch", " Shift", -1, 1, 0.01f, 1, 0, ""},
      {"octave", 'I', "Pitch", " Octave", -3, 3, 1, 1, 0, ""},
      {"semi", 'I', "Pitch", " Semi", -12, 12, 1, 1, 0, ""},
      {"cent", 'I', "Pitch ", " Cent", -100, 100, 1, 1, 0, ""},
      {"coverage", 'F', "Pitch", " Coverage", 0, 1, 0.01f, 1, 0.3f, ""},
      {"posX", 'F', "Pitch", " Position X", 0, 1, 0.01f, 1, 0.5f, ""},
      {"posY", 'F', "Pitch", " Position Y", 0, 1, 0.01f, 1, 0.5f, ""},
      {"musical", 'B', "Pitch", "Musical", 0, 0, 0, 0, 0, ""},
      {"pan", 'F', "Pitch", " Pan", -1, 1, 0.01f, 1, 0, ""},
      {"volume", 'F', "Pitch", " Volume", -60, 6, 0, 1, 0, ""}}},
    {"dec",
     {{"bitDepth", 'F', "Dec", " Bit Depth", 1, 16, 0.01f, 1, 8, ""},
      {"sampleRate", 'F', "Dec", " Sample Rate", 0.01f, 1, 0.01f, 1, 0.5f, ""},
      {"mix", 'F', "Dec", " Mix", 0, 1, 0.01f, 1, 1, ""},
      {"coverage", 'F', "Dec", " Coverage", 0, 1, 0.01f, 1, 0.3f, ""},
      {"posX", 'F', "Dec", " Position X", 0, 1, 0.01f, 1, 0.5f, ""},
      {"posY", 'F', "Dec", " Position Y", 0, 1, 0.01f, 1, 0.5f, ""},
      {"cutoff", 'F', "Dec", " Cutoff", 50, 20000, 0, cutoffSkew, 20000, "Hz"},
      {"resonance", 'F', "Dec", " Resonance", 0.1f, 20, 0.01f, 1, 0.7f, ""},
      {"tone", 'F', "Dec", " Tone", 0, 1, 0.01f, 1, 0.5f, ""},
      {"pan", 'F', "Dec", " Pan", -1, 1, 0.01f, 1, 0, ""},
      {"volume", 'F', "Dec", " Volume", -60, 6, 0, 1, 0, ""}}},
    {"phasor",
     {{"rate", 'F', "Phasor", " Rate", 0.1f, 10, 0.01f, 1, 0.5f, ""},
      {"depth", 'F', "Phasor", " Depth", 0, 1, 0.01f, 1, 0.5f, ""},
      {"feedback", 'F', "Phasor", " Feedback", 0, 0.99f, 0.01f, 1, 0.1f, ""},
      {"mix", 'F', "Phasor", " Mix", 0, 1, 0.01f, 1, 0.5f, ""},
      {"coverage", 'F', "Phasor", " Coverage", 0, 1, 0.01f, 1, 1, ""},
      {"posX", 'F', "Phasor", " Position X", 0, 1, 0.01f, 1, 0.5f, ""},
      {"posY", 'F', "Phasor", " Position Y", 0, 1, 0.01f, 1, 0.5f, ""},
      {"tone", 'F', "Phasor", " Tone", 0, 1, 0.01f, 1, 0.5f, ""},
      {"pan", 'F', "Phasor", " Pan", -1, 1, 0.01f, 1, 0, ""},
      {"lfoPhase", 'F', "Phasor", " lfoPhase", -1, 1, 0.01f, 1, 0, ""},
      {"volume", 'F', "Phasor", " Volume", -60, 6, 0, 1, 0, ""}}},
    {"vibrato",
     {{"rate", 'F', "Vibrato", " Rate", 0.1f, 20, 0.01f, 1, 5, ""},
      {"depth", 'F', "Vibrato", " Depth", 0, 1, 0.01f, 1, 0.5f, ""},
      {"mix", 'F', "Vibrato", " Mix", 0, 1, 0.01f, 1, 1, ""},
      {"coverage", 'F', "Vibrato", " Coverage", 0, 1, 0.01f, 1, 0.3f, ""},
      {"posX", 'F', "Vibrato", " Position X", 0, 1, 0.01f, 1, 0.5f, ""},
      {"posY", 'F', "Vibrato", " Position Y", 0, 1, 0.01f, 1, 0.5f, ""},
      {"pan", 'F', "Vibrato", " Pan", -1, 1, 0.01f, 1, 0, ""},
      {"syncNoteUnit", 'C', "Vibrato", " Sync Note Unit", 0, 0, 0, 0, 9, "noteUnits"},
      {"sync", 'B', "Vibrato", " Sync", 0, 0, 0, 0, 0, ""},
      {"volume", 'F', "Vibrato", " Volume", -60, 6, 0, 1, 0, ""}}},
    {"tremolo",
     {{"rate", 'F', "Tremolo", " Rate", 0.1f, 20, 0.01f, 1, 5, ""},
      {"depth", 'F', "Tremolo", " Depth", 0, 1, 0.01f, 1, 0.5f, ""},
      {"waveform", 'C', "Tremolo", " Waveform", 0, 0, 0, 0, 0, "lfoWaves"},
      {"coverage", 'F', "Tremolo", " Coverage", 0, 1, 0.01f, 1, 0.3f, ""},
      {"posX", 'F', "Tremolo", " Position X", 0, 1, 0.01f, 1, 0.5f, ""},
      {"posY", 'F', "Tremolo", " Position Y", 0, 1, 0.01f, 1, 0.5f, ""},
      {"pan", 'F', "Tremolo", " Pan", -1, 1, 0.01f, 1, 0, ""},
      {"syncNoteUnit", 'C', "Tremolo", " Sync Note Unit", 0, 0, 0, 0, 9, "noteUnits"},
      {"sync", 'B', "Tremolo", " Sync", 0, 0, 0, 0, 0, ""},
      {"volume", 'F', "Tremolo", " Volume", -60, 6, 0, 1, 0, ""}}},
    {"repeater",
     {{"direction", 'C', "Repeater", " Direction", 0, 0, 0, 0, 0, "directions"},
      {"repeatNum", 'I', "Repeater", " Repeat Num", 1, 100, 1, 1, 20, ""},
      {"sync", 'B', "Repeater", " Sync", 0, 0, 0, 0, 0, ""},
      {"syncNoteUnit", 'C', "Repeater", " Sync Note Unit", 0, 0, 0, 0, 9, "noteUnits"},
      {"reverse", 'B', "Repeater", " Reverse", 0, 0, 0, 0, 0, ""},
      {"coverage", 'F', "Repeater", " Coverage", 0, 1, 0.01f, 1, 0.3f, ""},
      {"posX", 'F', "Repeater", " Position X", 0, 1, 0.01f, 1, 0.5f, ""},
      {"posY", 'F', "Repeater", " Position Y", 0, 1, 0.01f, 1, 0.5f, ""},
      {"trigerInterval", 'I', "Repeater", " Trigger", 1, 1000, 1, 1, 200, ""},
      {"syncTrigertUnit", 'C', "Repeater", "Sync Trigger", 0, 0, 0, 0, 9, "noteUnits"},
      {"type", 'C', "Repeater", " Type", 0, 0, 0, 0, 0, "repeaterTypes"},
      {"pan", 'F', "Repeater", " Pan", -1, 1, 0.01f, 1, 0, ""},
      {"note", 'C', "Repeater ", " Note", 0, 0, 0, 0, 9, "pitchClasses"},
      {"octave", 'I', "Repeater ", " Octave", 1, 9, 1, 1, 4, ""},
      {"cent", 'I', "Repeater ", " Cent", -100, 100, 1, 1, 0, ""},
      {"volume", 'F', "Repeater", " Volume", -60, 6, 0, 1, 0, ""}}},
    {"ringMod",
     {{"freq", 'F', "Ring Mod ", " Frequency", 0, 10000, 1, 0.3f, 440, ""},
      {"depth", 'F', "Ring Mod ", " depth", 0, 1, 0.01f, 1, 1, ""},
      {"note", 'C', "Ring Mod ", " Note", 0, 0, 0, 0, 9, "pitchClasses"},
      {"octave", 'I', "Ring Mod ", " Octave", 2, 9, 1, 1, 4, ""},
      {"cent", 'I', "Ring Mod ", " Cent", -100, 100, 1, 1, 0, ""},
      {"waveform", 'C', "Ring Mod ", " Waveform", 0, 0, 0, 0, 0, "ringWaves"},
      {"musical", 'B', "Ring Mod ", " Musical", 0, 0, 0, 0, 1, ""},
      {"coverage", 'F', "Ring Mod ", " Coverage", 0, 1, 0.01f, 1, 0.3f, ""},
      {"posX", 'F', "Ring Mod ", " Position X", 0, 1, 0.01f, 1, 0.5f, ""},
      {"posY", 'F', "Ring Mod ", " Position Y", 0, 1, 0.01f, 1, 0.5f, ""},
      {"pan", 'F', "Ring Mod", " Pan", -1, 1, 0.01f, 1, 0, ""},
      {"volume", 'F', "Ring Mod", " Volume", -60, 6, 0, 1, 0, ""}}},
};

// Seventeen global settings placed after the 420 slot parameters, at positions 421 to 437. IDs and
// names are written exactly as registered, letter for letter.
const std::vector<ExpectedParameter> globalParameters{
    {"autoMove", 'B', "Auto Move Circle", 0, 0, 0, 0, 0, ""},
    {"freeMove", 'B', "Free Move Circle", 0, 0, 0, 0, 0, ""},
    {"noteUnit", 'C', "Note Unit", 0, 0, 0, 0, 9, "noteUnits"},
    {"movementType", 'C', "Movement Type", 0, 0, 0, 0, 0, "movements"},
    {"stepNumber", 'I', "Step Number", 1, 16, 1, 1, 16, ""},
    {"autoMoveSmoothness", 'F', "Auto Move Smoothness", 0, 5, 0.01f, 1, 0.5f, ""},
    {"autoMoveVerticvalFreq", 'F', "Auto Move Veretical Hz", 0, 1, 0.01f, 1, 0.5f, ""},
    {"autoMoveHorizontalFreq", 'F', "Auto Move Horizontal Hz", 0, 1, 0.01f, 1, 0.5f, ""},
    {"autoMoveVerticvalAmp", 'F', "Auto Move Veretical Amp", 0, 1, 0.01f, 1, 0.5f, ""},
    {"autoMoveHorizontalAmp", 'F', "Auto Move Horizontal Amp", 0, 1, 0.01f, 1, 0.5f, ""},
    {"dryLeakage", 'F', "Dry Leakage", 0, 1, 0.01f, 1, 0, ""},
    {"silent", 'B', "Silent Space", 0, 0, 0, 0, 0, ""},
    {"reset", 'B', "Reset", 0, 0, 0, 0, 0, ""},
    {"sequentialMoveType", 'C', "Movement Type", 0, 0, 0, 0, 0, "orders"},
    {"spatialPanning", 'B', "Spatial Panning", 0, 0, 0, 0, 0, ""},
    {"distanceControlX", 'F', "Distance Control X", 0, 1, 0.001f, 1, 0.5f, ""},
    {"distanceControlY", 'F', "Distance Control Y", 0, 1, 0.001f, 1, 0.5f, ""},
};

// Order matters because the result is compared by position with getParameters. It runs effectType,
// then each effect's table for slots 1, 2 and 3 in turn (dist1, dist2, dist3, reverb1 and so on),
// then globals, then steps.
std::vector<ExpectedParameter> expectedLayout()
{
    std::vector<ExpectedParameter> expected{{"effectType", 'C', "Effect Type", 0, 0, 0, 0, 0, "effects"}};

    // The slot is one-based here, while getSlotParameterPrefix takes zero-based slots. dist with
    // slot 2 builds the ID dist2_drive and the name Dist2 Drive.
    for (const auto& [prefix, rows] : slotTables)
        for (int slot = 1; slot <= 3; ++slot)
            for (const auto& row : rows)
                expected.push_back ({prefix + std::to_string (slot) + "_" + row.suffix, row.kind,
                                     row.before + std::to_string (slot) + row.after, row.minimum, row.maximum,
                                     row.interval, row.skew, row.defaultValue, row.extra});

    // Globals come only after every slot block.
    expected.insert (expected.end(), globalParameters.begin(), globalParameters.end());

    // Step IDs count from 0 and step names from 1, so sequencerStep0_effectType is named Sequencer
    // Step 1 Effect Type.
    for (int step = 0; step < 16; ++step)
    {
        const auto id = "sequencerStep" + std::to_string (step);
        const auto name = "Sequencer Step " + std::to_string (step + 1);
        expected.push_back ({id + "_effectType", 'I', name + " Effect Type", 0, 14, 1, 1, 0, ""});
        expected.push_back ({id + "_slotIndex", 'I', name + " Slot Index", 0, 3, 1, 1, 0, ""});
        expected.push_back ({id + "_slotRepeat", 'I', name + " Slot Repeat", 1, 8, 1, 1, 1, ""});
    }

    return expected;
}

// Copies a JUCE string array into std::string form so that gtest can compare whole lists and print
// both sides on a mismatch.
Choices toChoices (const juce::StringArray& texts)
{
    Choices result;

    for (const auto& text : texts)
        result.push_back (text.toStdString());

    return result;
}

void expectMatches (const juce::AudioProcessorParameter& actual, const ExpectedParameter& expected)
{
    // Every parameter must be a RangedAudioParameter, which carries the ID and normalisable range.
    // ASSERT returns from this helper, so later lines never dereference null.
    const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&actual);
    ASSERT_NE (ranged, nullptr);
    EXPECT_EQ (ranged->getParameterID().toStdString(), expected.id);
    // Every parameter is expected to carry version hint 1.
    EXPECT_EQ (ranged->getVersionHint(), 1);
    // A large length limit, so getName returns the full name without shortening it.
    EXPECT_EQ (ranged->getName (1024).toStdString(), expected.name);
    // Only rows tagged Hz, the cutoffs, expect a label; every other parameter must have an empty
    // one.
    EXPECT_EQ (ranged->getLabel().toStdString(), expected.extra == "Hz" ? "Hz" : "");
    EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);
    EXPECT_TRUE (ranged->isAutomatable());
    EXPECT_FALSE (ranged->isMetaParameter());
    EXPECT_FALSE (ranged->isOrientationInverted());

    const auto& range = ranged->getNormalisableRange();
    // getDefaultValue is normalised 0 to 1, so it is mapped back to a plain value: a cutoff
    // default of 1.0 comes back as 20000 Hz.
    const auto defaultValue = range.convertFrom0to1 (ranged->getDefaultValue());

    // Each kind also fixes the concrete class, which a dynamic_cast checks before any range value
    // is compared.
    switch (expected.kind)
    {
    case 'F':
        ASSERT_NE (dynamic_cast<const juce::AudioParameterFloat*> (ranged), nullptr);
        EXPECT_FLOAT_EQ (range.start, expected.minimum);
        EXPECT_FLOAT_EQ (range.end, expected.maximum);
        EXPECT_FLOAT_EQ (range.interval, expected.interval);
        EXPECT_FLOAT_EQ (range.skew, expected.skew);
        EXPECT_FALSE (range.symmetricSkew);
        // The tolerance is relative above magnitude 1 and absolute below it: a 20000 Hz default
        // may be off by 2 Hz, a 0.5 default by 0.0001.
        EXPECT_NEAR (defaultValue, expected.defaultValue, 1.0e-4f * std::max (1.0f, std::abs (expected.defaultValue)));
        break;

    case 'I':
        ASSERT_NE (dynamic_cast<const juce::AudioParameterInt*> (ranged), nullptr);
        // For integers only the range ends and the rounded default are checked; interval and skew
        // are not.
        EXPECT_EQ (range.start, expected.minimum);
        EXPECT_EQ (range.end, expected.maximum);
        EXPECT_EQ (juce::roundToInt (defaultValue), (int)expected.defaultValue);
        break;

    case 'B':
        ASSERT_NE (dynamic_cast<const juce::AudioParameterBool*> (ranged), nullptr);
        // Bool defaults are compared unconverted, since the normalised value is already 0 or 1.
        EXPECT_EQ (ranged->getDefaultValue(), expected.defaultValue);
        break;

    case 'C':
    {
        const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (ranged);
        ASSERT_NE (choice, nullptr);
        // The choice texts and their order must match exactly, and the default is an index into
        // that list.
        EXPECT_EQ (toChoices (choice->choices), choiceLists.at (expected.extra));
        EXPECT_EQ (juce::roundToInt (defaultValue), (int)expected.defaultValue);
        break;
    }

    default:
        // Reached only if a table row carries a kind other than F, I, B or C.
        FAIL() << "unknown kind in the expected table";
    }
}
} // namespace

TEST (ParameterLayout, EveryParameterHasItsPlaceIdNameRangeDefaultAndChoices)
{
    AudioPluginAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    const auto expected = expectedLayout();

    // 140 slot rows times three, plus 1, 17 and 48, gives 486. Both counts are asserted before the
    // loop so that expected[position] stays in bounds.
    ASSERT_EQ (expected.size(), 486u);
    ASSERT_EQ (parameters.size(), 486);

    for (int position = 0; position < parameters.size(); ++position)
    {
        // Each failure names the position and the expected ID, so a shift in order shows where it
        // begins.
        SCOPED_TRACE ("position " + std::to_string (position) + ", expected " + expected[(size_t)position].id);
        expectMatches (*parameters[position], expected[(size_t)position]);
    }
}

TEST (ParameterLayout, BlocksStartAndEndWhereTheOtherSubsystemsLookForThem)
{
    AudioPluginAudioProcessor processor;
    const auto& parameters = processor.getParameters();

    // Positions follow from the row counts. dist fills 1 to 33 and reverb fills 34 to 63. comp
    // ends at 180, so pitch starts at 181, and repeater starts at 337. The slot blocks end at 420.
    // Globals take 421 to 437 and steps take 438 to 485, three per step.
    const std::vector<std::pair<int, const char*>> landmarks{
        {0, "effectType"},
        {1, "dist1_drive"},
        {34, "reverb1_room"},
        {180, "comp3_volume"},
        {181, "pitch1_pitch"},
        {337, "repeater1_direction"},
        {420, "ringMod3_volume"},
        {421, "autoMove"},
        {437, "distanceControlY"},
        {438, "sequencerStep0_effectType"},
        {440, "sequencerStep0_slotRepeat"},
        {485, "sequencerStep15_slotRepeat"},
    };

    for (const auto& [position, id] : landmarks)
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (parameters[position])->getParameterID(), id)
            << "position " << position;

    // A set holding 486 IDs shows that no two parameters share an ID.
    std::set<juce::String> ids;

    for (auto* parameter : parameters)
        ids.insert (dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID());

    EXPECT_EQ (ids.size(), 486u);
}

TEST (ParameterLayout, CutoffsShowAndReadFrequencies)
{
    AudioPluginAudioProcessor processor;

    for (const auto* id : {"dist1_cutoff", "filter2_cutoff", "dec3_cutoff"})
    {
        SCOPED_TRACE (id);
        auto* cutoff = processor.apvts.getParameter (id);
        ASSERT_NE (cutoff, nullptr);

        // The default cutoff is the top of the range and shows in kHz with two decimals.
        // Normalised 0 is the 50 Hz minimum and shows in Hz.
        EXPECT_EQ (cutoff->getCurrentValueAsText(), "20.00 kHz");
        EXPECT_EQ (cutoff->getText (0.0f, 3), "50.00 Hz");
        EXPECT_NEAR (cutoff->convertFrom0to1 (0.5f), 500.0f, 0.5f);
        // Text input accepts a kHz suffix, and a bare number is read as Hz.
        EXPECT_NEAR (cutoff->convertFrom0to1 (cutoff->getValueForText ("1.5 kHz")), 1500.0f, 0.01f);
        EXPECT_NEAR (cutoff->convertFrom0to1 (cutoff->getValueForText ("440")), 440.0f, 0.01f);
        // Out-of-range text is brought into the range when applied.
        EXPECT_FLOAT_EQ (cutoff->getValueForText ("99 kHz"), 1.0f);
    }
}

TEST (ParameterLayout, FloatsSnapToTheirInterval)
{
    AudioPluginAudioProcessor processor;

    // Each tuple is ID, requested plain value, expected stored value. A 0.01 interval rounds 1.234
    // to 1.23, and 0.001 rounds 0.12345 to 0.123. ringMod frequency's interval of 1 rounds 440.4
    // to 440, and delay feedback is capped at its 0.95 maximum.
    const std::vector<std::tuple<const char*, float, float>> cases{
        {"autoMoveSmoothness", 1.234f, 1.23f},
        {"distanceControlX", 0.12345f, 0.123f},
        {"ringMod1_freq", 440.4f, 440.0f},
        {"delay2_feedback", 1.0f, 0.95f},
    };

    for (const auto& [id, requested, expected] : cases)
    {
        auto* parameter = processor.apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        // The plain value is normalised before it is set, then the raw plain value is read back
        // from the tree.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (requested));
        EXPECT_NEAR (processor.apvts.getRawParameterValue (id)->load(), expected, 1.0e-5f) << id;
    }
}

TEST (SharedTables, HoldEveryEntryLetterForLetter)
{
    // These arrays come from the plug-in headers and must equal the lists the layout test expects,
    // so a mismatch between tables and parameters fails here.
    EXPECT_EQ (toChoices (effectStringArray), choiceLists.at ("effects"));
    EXPECT_EQ (toChoices (myNotetUnit), noteUnits);
    EXPECT_EQ (toChoices (waveFormLFO), choiceLists.at ("lfoWaves"));
    EXPECT_EQ (toChoices (distChoicesStr), choiceLists.at ("distModes"));
    EXPECT_EQ (toChoices (reapterChoicesStr), choiceLists.at ("repeaterTypes"));

    // The empty first prefix stands for NoEffect and keeps indices aligned with effect type
    // values: index 2 is reverb, as Type::Reverb is 2.
    const Choices prefixes{"",      "dist", "reverb", "delay",   "chorus",  "filter",   "comp",
                           "pitch", "dec",  "phasor", "vibrato", "tremolo", "repeater", "ringMod"};
    Choices actualPrefixes;

    for (const auto& prefix : effectPrefixes)
        actualPrefixes.push_back (prefix.toStdString());

    EXPECT_EQ (actualPrefixes, prefixes);
}
