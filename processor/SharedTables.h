#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** Name tables shared by the parameter layout, the engine, the presets and the editor.
    They are indexed by the effect type number (0 = no effect, 1 Distortion ... 13 RingMod)
    or by a choice index, and never change after start-up. */

/** Display names by effect type number. */
inline const juce::StringArray effectStringArray { "NoEffect", "Distortion", "Reverb",    "Delay",   "Chs/Flg",
                                                   "Filter",   "Compressor", "PitchShifter", "Decimater", "Phasor",
                                                   "Vibrato",  "Tremolo",    "Repeater",  "RingMod" };

/** Parameter-ID prefix words by effect type number. */
inline const std::array<juce::String, 14> effectPrefixes { "",       "dist",   "reverb",  "delay",   "chorus",
                                                           "filter", "comp",   "pitch",   "dec",     "phasor",
                                                           "vibrato", "tremolo", "repeater", "ringMod" };

/** Note units of every tempo-synced setting: dotted, plain and triplet for 1/1 down to 1/128. */
inline const juce::StringArray myNotetUnit { "1nd",  "1n",  "1nt",  "2nd",  "2n",  "2nt",  "4nd",   "4n",
                                             "4nt",  "8nd", "8n",   "8nt",  "16nd", "16n", "16nt",  "32nd",
                                             "32n",  "32nt", "64nd", "64n", "64nt", "128nd", "128n", "128nt" };

inline const juce::StringArray waveFormLFO { "Sine", "Triangle", "Square", "SawUP", "SawDown" };

inline const juce::StringArray distChoicesStr { "Normal",       "AnalogClip 1", "AnalogClip 2", "Hard Clip",
                                                "Hard Analog",  "Rectifier",    "FoldBack",     "Non Linear 1",
                                                "Sqr root",     "Non Linear 2", "Waveshaper 1", "Waveshaper 2" };

inline const juce::StringArray reapterChoicesStr { "Normal", "Sync", "Musical" };

/** Number of effect types (1 to 13) and slots per type. */
constexpr int numEffectTypes = 13;
constexpr int numSlotsPerType = 3;
constexpr int numSequencerSteps = 16;
