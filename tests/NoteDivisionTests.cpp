/*
 * Checks calculateNoteDivision as a length in beats. index / 3 chooses a note value from whole
 * down to 1/128, and index % 3 chooses dotted, plain or triplet. Index 9 gives 4/8 × 1.5 = 0.75,
 * and index 23 gives 4/128 × 2/3 ≈ 0.0208.
 */
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <climits>

TEST (NoteDivision, EveryUnitIsItsNoteValueDottedPlainOrTriplet)
{
    AudioPluginAudioProcessor processor;
    const double noteValues[]{1, 2, 4, 8, 16, 32, 64, 128};
    const double factors[]{1.5, 1.0, 2.0 / 3.0};

    for (int index = 0; index < 24; ++index)
        EXPECT_DOUBLE_EQ (processor.calculateNoteDivision (index), 4.0 / noteValues[index / 3] * factors[index % 3])
            << "index " << index;
}

// Any index outside 0 to 23, including INT_MIN and INT_MAX, gives half a beat.
TEST (NoteDivision, KnownLengthsInBeats)
{
    AudioPluginAudioProcessor processor;
    const std::vector<std::pair<int, double>> cases{
        {0, 6.0},
        {1, 4.0},
        {2, 2.6666666666666665},
        {9, 0.75},
        {10, 0.5},
        {11, 0.3333333333333333},
        {21, 0.046875},
        {23, 0.020833333333333332},
        // Outside the list: half a beat.
        {-1, 0.5},
        {24, 0.5},
        {INT_MIN, 0.5},
        {INT_MAX, 0.5},
    };

    for (const auto& [index, beats] : cases)
        EXPECT_EQ (processor.calculateNoteDivision (index), beats) << "index " << index;
}
