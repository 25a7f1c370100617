/*
 * Tests preset_format's JSON text for presets. write turns a Snapshot (parameter XML, effect
 * slots, sixteen sequencer steps, a name and a save time) into one ASCII line with its members in
 * a fixed order; read turns text back into optional contents. Most read tests probe the
 * bounded_parsing limits under which read refuses text that the framework's parser would need too
 * much memory or time for, or would misread past its end. The remaining tests show how stored
 * values of the wrong kind are converted.
 */
#include "processor/BoundedParsing.h"
#include "processor/PresetFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

namespace
{
using Slot = AudioPluginAudioProcessor::EffectSlot;

// GUI positions are derived from instanceId (10 and 20 times it), so each written field can be
// told apart; instanceId 4 gives 40 and 80.
Slot makeSlot (AudioPluginAudioProcessor::EffectType type, int slotIndex, int instanceId, float distanceVolume)
{
    Slot slot;
    slot.type = type;
    slot.slotIndex = slotIndex;
    slot.instanceId = instanceId;
    slot.parameterPrefix = "prefix" + juce::String (slotIndex) + "_";
    slot.guiPositionX = 10 * instanceId;
    slot.guiPositionY = 20 * instanceId;
    slot.distanceVolume = distanceVolume;
    return slot;
}

// Touches every member: one parameter, two slots not sorted by slotIndex, one changed step among
// the defaults, a name that needs escaping, and a save time.
preset_format::Snapshot makeSnapshot()
{
    preset_format::Snapshot snapshot;
    snapshot.parameters = std::make_unique<juce::XmlElement> ("Gyrafield");
    auto* param = snapshot.parameters->createNewChildElement ("PARAM");
    param->setAttribute ("id", "dryLeakage");
    param->setAttribute ("value", 0.25);
    snapshot.slots = { makeSlot (AudioPluginAudioProcessor::Delay, 1, 4, 1.0f),
                       makeSlot (AudioPluginAudioProcessor::Reverb, 0, 2, 0.375f) };
    // Only step 3 differs; the written text shows the other steps with effect type 0, slot 0 and
    // repeat 1.
    snapshot.steps[3] = { 5, 2, 8 };
    snapshot.presetName = juce::String::fromUTF8 ("Caf\xc3\xa9 \"1\"/\xf0\x9f\x8e\xb5");
    // juce::Time counts months from zero, which is why the expected text shows a month one higher
    // than this argument.
    snapshot.saveTime = juce::Time (2026, 2, 5, 14, 7, 9, 250, true);
    return snapshot;
}
} // namespace

TEST (PresetFormat, WritesOneAsciiLineWithTheMembersInOrder)
{
    const auto text = preset_format::write (makeSnapshot());

    // Every character must be printable ASCII, so line breaks and non-ASCII characters have to be
    // escaped.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        ASSERT_TRUE (c >= 32 && c <= 126) << (int) c;
    }

    // The parameter XML is stored as one JSON string, with its quotes and CRLF line breaks
    // escaped.
    const auto parameters =
        text.indexOf ("\"parameters\": \"<?xml version=\\\"1.0\\\" encoding=\\\"UTF-8\\\"?>\\r\\n\\r\\n"
                      "<Gyrafield>\\r\\n  <PARAM id=\\\"dryLeakage\\\" value=\\\"0.25\\\"/>\\r\\n"
                      "</Gyrafield>\\r\\n\"");
    // Slots keep the snapshot's order and are not sorted by index; the type is written as its enum
    // number (3 for Delay, 2 for Reverb); a whole distanceVolume still has a decimal point;
    // isActive is written although the snapshot never set it.
    const auto slots = text.indexOf (
        "\"effectSlots\": [{\"type\": 3, \"slotIndex\": 1, \"instanceId\": 4, \"parameterPrefix\": \"prefix1_\", "
        "\"guiPositionX\": 40, \"guiPositionY\": 80, \"distanceVolume\": 1.0, \"isActive\": true}, {\"type\": 2, "
        "\"slotIndex\": 0, \"instanceId\": 2, \"parameterPrefix\": \"prefix0_\", \"guiPositionX\": 20, "
        "\"guiPositionY\": 40, \"distanceVolume\": 0.375, \"isActive\": true}]");
    const auto steps = text.indexOf ("\"sequencerSteps\": [{\"step\": 0, \"effectType\": 0, \"slotIndex\": 0, "
                                     "\"slotRepeat\": 1}, ");
    const auto step3 = text.indexOf ("{\"step\": 3, \"effectType\": 5, \"slotIndex\": 2, \"slotRepeat\": 8}");
    const auto step15 = text.indexOf ("{\"step\": 15, \"effectType\": 0, \"slotIndex\": 0, \"slotRepeat\": 1}]");
    const auto version = text.indexOf ("\"pluginVersion\": \"1.0.0\", \"presetName\": \"Caf\\u00e9 \\\"1\\\"/"
                                       "\\ud83c\\udfb5\", \"saveTime\": \"2026-03-05T14:07:09.250");

    EXPECT_TRUE (text.startsWith ("{\"parameters\": "));
    EXPECT_TRUE (text.endsWith ("\"}"));
    // Index 1 means the parameters member comes straight after the opening brace.
    EXPECT_EQ (parameters, 1);
    EXPECT_GT (slots, parameters);
    EXPECT_GT (steps, slots);
    EXPECT_GT (step3, steps);
    EXPECT_GT (step15, step3);
    EXPECT_GT (version, step15);

    // The save time closes the object with milliseconds and either Z or a numeric offset, so the
    // pattern accepts both forms wherever the test runs.
    const std::regex timeForm (
        R"re(.*"saveTime": "\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}(Z|[+-]\d{2}:\d{2})"\}$)re");
    EXPECT_TRUE (std::regex_match (text.toStdString(), timeForm)) << text;
}

TEST (PresetFormat, LeavesOutMissingParametersAndWritesAnEmptySlotArray)
{
    preset_format::Snapshot snapshot;
    const auto text = preset_format::write (snapshot);

    // With no parameter XML, the member is left out entirely, and an empty slot list is still
    // written as [].
    EXPECT_TRUE (text.startsWith ("{\"effectSlots\": [], \"sequencerSteps\": [{\"step\": 0,"));
}

TEST (PresetFormat, ReadsBackWhatItWrote)
{
    const auto snapshot = makeSnapshot();
    const auto contents = preset_format::read (preset_format::write (snapshot));
    ASSERT_TRUE (contents.has_value());

    ASSERT_NE (contents->parameters, nullptr);
    // The XML is compared as a tree, not as text.
    EXPECT_TRUE (contents->parameters->isEquivalentTo (snapshot.parameters.get(), false));

    ASSERT_EQ (contents->slots.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        const auto& read = contents->slots[i];
        const auto& written = snapshot.slots[i];
        EXPECT_EQ (read.type, written.type);
        EXPECT_EQ (read.slotIndex, written.slotIndex);
        EXPECT_EQ (read.instanceId, written.instanceId);
        EXPECT_EQ (read.parameterPrefix, written.parameterPrefix);
        EXPECT_EQ (read.guiPositionX, written.guiPositionX);
        EXPECT_EQ (read.guiPositionY, written.guiPositionY);
        // Exact comparison: 1.0 and 0.375 come back bit for bit.
        EXPECT_EQ (read.distanceVolume, written.distanceVolume);
    }

    // All sixteen steps come back, each numbered by its position.
    ASSERT_EQ (contents->steps.size(), 16u);
    for (int i = 0; i < 16; ++i)
    {
        const auto& step = contents->steps[(size_t) i];
        EXPECT_EQ (step.step, i);
        EXPECT_EQ (step.effectType, snapshot.steps[(size_t) i].effectType);
        EXPECT_EQ (step.slotIndex, snapshot.steps[(size_t) i].slotIndex);
        EXPECT_EQ (step.slotRepeat, snapshot.steps[(size_t) i].slotRepeat);
    }
}

TEST (PresetFormat, TextThatIsNoJsonObjectReadsAsNothing)
{
    // A hundred thousand nested arrays, which read refuses as JSON but accepts as the contents of
    // a string.
    const auto deepArrays = juce::String::repeatedString ("[", 100000);
    const auto deepInString = "{\"a\": \"" + deepArrays + "\"}";

    // Only the last text is expected to read, because an object followed by trailing text is
    // accepted; every text that is not a complete object at top level is refused.
    for (const juce::String text : { "", "   ", "[]", "[{\"effectSlots\": []}]", "\"text\"", "42", "{", "{\"a\": }",
                                     "{'a': 1}", "nonsense", "{\"a\": 1} trailing" })
        EXPECT_EQ (preset_format::read (text).has_value(), text.endsWith ("trailing")) << text;

    EXPECT_FALSE (preset_format::read ("{\"a\": " + deepArrays).has_value());
    EXPECT_TRUE (preset_format::read (deepInString).has_value()); // brackets inside a string are text
}

TEST (PresetFormat, ObjectsWithMoreMembersThanTheFrameworkLooksUpQuicklyAreRefused)
{
    // The framework's parser looks each member's name up among those before it.
    const auto object = [] (int members, bool distinct)
    {
        juce::StringArray texts;

        for (int i = 0; i < members; ++i)
            texts.add ("\"k" + (distinct ? juce::String (i) : juce::String()) + "\": 0");

        return "{" + texts.joinIntoString (", ") + "}";
    };

    // maxNamesPerElement members pass and one more fails, whether the names are distinct or all
    // the same, and also when the object sits inside an array.
    const int most = bounded_parsing::maxNamesPerElement;

    EXPECT_TRUE (preset_format::read (object (most, true)).has_value());
    EXPECT_FALSE (preset_format::read (object (most + 1, true)).has_value());
    EXPECT_FALSE (preset_format::read (object (most + 1, false)).has_value());
    EXPECT_FALSE (preset_format::read ("{\"a\": [" + object (most + 1, true) + "]}").has_value());

    // Members are counted per object, and a colon in a string or an array is no member.
    juce::StringArray objects;

    // A thousand objects, each at the limit, in one array still read, because the count restarts
    // for every object.
    for (int i = 0; i < 1000; ++i)
        objects.add (object (most, true));

    EXPECT_TRUE (preset_format::read ("{\"effectSlots\": [" + objects.joinIntoString (", ") + "]}").has_value());
    // A thousand colons inside a string value are counted as no members.
    EXPECT_TRUE (preset_format::read ("{\"a\": \"" + juce::String::repeatedString (":", 1000) + "\"}").has_value());
}

TEST (PresetFormat, NamesTooLongOrTooManyAndTooManyContainersAreRefused)
{
    // Every member name goes into the framework's process-wide sorted pool, and every object or
    // array costs an allocation many times its size in the text.
    const auto keys = [] (int count)
    {
        juce::StringArray objects;

        for (int i = 0; i < count; ++i)
            objects.add ("{\"k" + juce::String (i) + "\": 0}");

        return "{\"a\": [" + objects.joinIntoString (", ") + "]}";
    };

    // arrays(count) nests count - 1 empty arrays in the array under a: count arrays in all, plus
    // the outer object.
    const auto arrays = [] (int count) { return "{\"a\": [" + juce::String::repeatedString ("[], ", count - 2) + "[]]}"; };
    const auto key = [] (int length) { return "{\"" + juce::String::repeatedString ("k", length) + "\": 0}"; };

    // keys(): the key "a" and the object and array around the keyed objects.
    const int freeNames = bounded_parsing::maxDistinctNames - 1;
    // The outer object and the array under a take two places; for example freeContainers objects
    // make maxContainers, as do arrays(freeContainers + 1), which are freeContainers + 1 arrays
    // plus the object.
    const int freeContainers = bounded_parsing::maxContainers - 2;

    const std::pair<juce::String, bool> cases[] = {
        { keys (freeNames), true },
        { keys (freeNames + 1), false },
        { "{\"a\": [" + juce::String::repeatedString ("{\"k\": 0}, ", freeContainers - 1) + "{}]}", true },
        { arrays (freeContainers + 1), true },
        { arrays (freeContainers + 2), false },
        { "{\"a\": \"" + juce::String::repeatedString ("\\\"k\\\": [], ", 5000) + "\"}", true }, // text, not JSON
        { key (bounded_parsing::maxNameLength), true },
        { key (bounded_parsing::maxNameLength + 1), false },
    };

    for (const auto& [text, reads] : cases)
        EXPECT_EQ (preset_format::read (text).has_value(), reads) << text.substring (0, 80);
}

TEST (PresetFormat, ParameterTextWhoseValuesWouldCostTheParserTooMuchToBuildIsLeftOut)
{
    // The parser builds an attribute value by appending each reference and each run of text after
    // one to what it has built so far. A value of n references each followed by a letter is 2n
    // pieces: about 2n * n bytes gone over, half of them by the letters' appends. With side * side
    // the budget, 3/4 side such pairs go over it by an eighth, where the references' appends alone
    // come to just over half of it; 5/8 side pairs stay within it.
    const auto side = (int) std::sqrt ((double) bounded_parsing::maxValueCopies);

    const auto preset = [] (int references, const juce::String& textAfterEach)
    {
        return "{\"parameters\": \"<Gyrafield v=\\\"" +
               juce::String::repeatedString ("&amp;" + textAfterEach, references) + "\\\"/>\"}";
    };

    struct Case
    {
        const char* name;
        juce::String text;
        bool reads;
    };

    const Case cases[] = {
        { "references and letters within the parser's budget", preset (side * 5 / 8, "a"), true },
        { "references and letters past the parser's budget", preset (side * 3 / 4, "a"), false },
        { "the same references without the letters", preset (side * 3 / 4, ""), true },
    };

    for (const auto& c : cases)
    {
        const auto contents = preset_format::read (c.text);
        // Refused parameter text is only left out: read still succeeds with the other members, and
        // parameters becomes null.
        ASSERT_TRUE (contents.has_value()) << c.name << ": the rest of the file still reads";
        EXPECT_EQ (contents->parameters != nullptr, c.reads) << c.name;
    }
}

TEST (PresetFormat, AnEscapedSurrogatePairIsOneCharacter)
{
    // The two escapes of a surrogate pair must become one character, not two halves.
    const auto contents = preset_format::read ("{\"effectSlots\": [{\"parameterPrefix\": \"a\\ud83d\\ude00b\\u00e9\"}]}");
    ASSERT_TRUE (contents.has_value());
    ASSERT_EQ (contents->slots.size(), 1u);
    EXPECT_EQ (contents->slots[0].parameterPrefix, "a" + juce::String::charToString (0x1f600) + "b" + juce::String::charToString (0xe9));
}

TEST (PresetFormat, AMinusSignWithoutADigitAfterItIsRefused)
{
    // The framework's parser adds up whatever follows the sign and blanks as a digit, even the
    // end of the text, and reads on past it.
    const std::pair<std::string, bool> cases[] = {
        { "{\"a\": -1}", true },      { "{\"a\": - \n 1}", true },      { "{\"a\": \"-\"}", true },
        { "{\"a\": -}", false },      { "{\"a\": -x}", false },         { "{\"a\": [-\n", false },
        { "{\"a\": -:999999999999999999}", false },
    };

    for (const auto& [text, reads] : cases)
        EXPECT_EQ (preset_format::read (juce::String::fromUTF8 (text.data(), (int) text.size())).has_value(), reads) << text;
}

TEST (PresetFormat, ConvertsStoredValuesAsNumbersFromAFile)
{
    const auto contents = preset_format::read (
        R"({"parameters": "no xml", "effectSlots": [1, "x", [], {"type": 3, "slotIndex": 1},
            {"type": 7.9, "slotIndex": "2abc", "instanceId": true, "guiPositionX": -3.5, "distanceVolume": 2,
             "parameterPrefix": 12},
            {"type": 1e300, "slotIndex": -1e300, "instanceId": 99999999999, "guiPositionX": 1e999,
             "distanceVolume": -1e999, "isActive": false}],
           "sequencerSteps": [{"step": 5, "effectType": 20}, {}, {"step": 1e999, "effectType": 1},
                              {"step": 2, "effectType": 1e999, "slotIndex": null, "slotRepeat": {}}, 7]})");

    ASSERT_TRUE (contents.has_value());
    // Text that is not XML gives no parameters.
    EXPECT_EQ (contents->parameters, nullptr);

    // Entries that are not objects (1, "x" and []) are skipped, leaving three of the six.
    ASSERT_EQ (contents->slots.size(), 3u);
    const auto& delay = contents->slots[0];
    EXPECT_EQ (delay.type, AudioPluginAudioProcessor::Delay);
    EXPECT_EQ (delay.slotIndex, 1);
    EXPECT_EQ (delay.parameterPrefix, "");
    EXPECT_EQ (delay.guiPositionX, 0);
    EXPECT_EQ (delay.guiPositionY, 0);
    // Members that are missing fall back to zero or an empty string.
    EXPECT_EQ (delay.distanceVolume, 0.0f);
    EXPECT_EQ (delay.instanceId, 0);
    EXPECT_TRUE (delay.isActive);

    const auto& converted = contents->slots[1];
    // 7.9 is truncated to 7, the leading digits of "2abc" give 2, true gives 1, -3.5 becomes -3,
    // and the number 12 becomes the text "12".
    EXPECT_EQ (converted.type, AudioPluginAudioProcessor::PitchShifter);
    EXPECT_EQ (converted.slotIndex, 2);
    EXPECT_EQ (converted.instanceId, 1);
    EXPECT_EQ (converted.guiPositionX, -3);
    // distanceVolume 2 is clamped to 1.
    EXPECT_EQ (converted.distanceVolume, 1.0f);
    EXPECT_EQ (converted.parameterPrefix, "12");

    const auto& absurd = contents->slots[2];
    // Numbers beyond int are clamped to its largest or smallest value.
    EXPECT_EQ ((int) absurd.type, std::numeric_limits<int>::max());
    EXPECT_EQ (absurd.slotIndex, std::numeric_limits<int>::min());
    EXPECT_EQ (absurd.instanceId, std::numeric_limits<int>::max());
    // Values that are not finite give 0.
    EXPECT_EQ (absurd.guiPositionX, 0);
    EXPECT_EQ (absurd.distanceVolume, 0.0f);
    EXPECT_TRUE (absurd.isActive);

    // The number 7 among the steps is skipped, leaving four step objects.
    ASSERT_EQ (contents->steps.size(), 4u);
    EXPECT_EQ (contents->steps[0].step, 5);
    EXPECT_EQ (contents->steps[0].effectType, 20);
    // A missing slotRepeat reads as 0 here; the default of 1 comes from elsewhere.
    EXPECT_EQ (contents->steps[0].slotRepeat, 0);
    EXPECT_EQ (contents->steps[1].step, 0);
    // A missing step number reads as 0, but one that is not finite reads as no value at all.
    EXPECT_FALSE (contents->steps[2].step.has_value());
    EXPECT_FALSE (contents->steps[3].effectType.has_value());
    EXPECT_EQ (contents->steps[3].slotIndex, 0);
    // null and {} both read as 0.
    EXPECT_EQ (contents->steps[3].slotRepeat, 0);
}
