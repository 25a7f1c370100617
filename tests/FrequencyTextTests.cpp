/*
 * Tests the processor's static conversion of frequency text: formatting in Hz or kHz with two
 * decimals, parsing typed text, and the round trip between them.
 */
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <limits>

TEST (FrequencyText, ShowsHertzBelowAThousandAndKilohertzFromThere)
{
    // The unit is picked on the unrounded value, so 999.999 stays in Hz as "1000.00 Hz";
    // maximumLength from 0 to 100 leaves every text unchanged.
    const std::vector<std::pair<float, const char*>> cases{
        {20000.0f, "20.00 kHz"}, {1000.0f, "1.00 kHz"}, {999.99f, "999.99 Hz"},    {999.999f, "1000.00 Hz"},
        {50.0f, "50.00 Hz"},     {0.0f, "0.00 Hz"},     {12345.678f, "12.35 kHz"}, {440.0f, "440.00 Hz"},
        {-5.0f, "-5.00 Hz"},     {1500.0f, "1.50 kHz"},
    };

    for (const auto& [hz, text] : cases)
        for (int maximumLength : {0, 1, 4, 100})
            EXPECT_EQ (AudioPluginAudioProcessor::formatFrequencyHzToDisplay (hz, maximumLength), text)
                << hz << " Hz, length " << maximumLength;

    EXPECT_TRUE (AudioPluginAudioProcessor::formatFrequencyHzToDisplay (std::numeric_limits<float>::quiet_NaN(), 10)
                     .endsWith (" Hz"));
}

TEST (FrequencyText, ReadsKilohertzHertzAndBareNumbers)
{
    // Units match in any case and surrounding spaces are ignored; text with no number reads as 0,
    // and a leading number before junk is kept, as in "12abc".
    const std::vector<std::pair<const char*, float>> cases{
        {"1.5kHz", 1500.0f},  {"1.5 kHz", 1500.0f},    {"1.5 KHZ", 1500.0f}, {"  1.5 khz  ", 1500.0f},
        {"1.5 kHZ", 1500.0f}, {"20.00 kHz", 20000.0f}, {"440Hz", 440.0f},    {"440 hz", 440.0f},
        {"440 HZ", 440.0f},   {"440", 440.0f},         {" 440 ", 440.0f},    {"-12.5 Hz", -12.5f},
        {"2e3 Hz", 2000.0f},  {"99 kHz", 99000.0f},    {"kHz", 0.0f},        {"Hz", 0.0f},
        {"", 0.0f},           {"abc", 0.0f},           {"12abc", 12.0f},
    };

    for (const auto& [text, hz] : cases)
        EXPECT_FLOAT_EQ (AudioPluginAudioProcessor::parseDisplayToFrequencyHz (text), hz) << '"' << text << '"';
}

TEST (FrequencyText, ShownTextReadsBackToTheValue)
{
    for (float hz : {50.0f, 123.45f, 500.0f, 999.99f, 1000.0f, 4321.0f, 19990.0f, 20000.0f})
    {
        const auto text = AudioPluginAudioProcessor::formatFrequencyHzToDisplay (hz, 20);
        // kHz text keeps 10 Hz steps, so it reads back within 5 Hz (4321 shows as 4.32 kHz and
        // reads as 4320); Hz text keeps hundredths, so it reads back within 0.005.
        EXPECT_NEAR (AudioPluginAudioProcessor::parseDisplayToFrequencyHz (text), hz, hz >= 1000.0f ? 5.0f : 0.005f)
            << text;
    }
}
