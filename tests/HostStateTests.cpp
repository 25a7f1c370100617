/*
 * Tests the processor's host state save and restore through helpers from StateTestSupport:
 * saveState returns a chunk made of a four-byte magic, a little-endian text length and
 * null-terminated XML; restore feeds bytes or text back; and slotSummaries, usedSlots and
 * parameterValues read back the result. The tests check the chunk layout, that a round trip writes
 * the same bytes, and that malformed or oversized input leaves the saved state unchanged. They
 * also cover how the full and older XML forms are read, including their integers, floats,
 * duplicated attributes and names. Each limit from bounded_parsing is tried exactly at its value
 * and one step past it.
 */
#include "StateTestSupport.h"
#include "processor/BoundedParsing.h"

#include <cmath>

using namespace state_testing;

namespace
{
bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a == b;
}

juce::String fullState (const juce::String& children)
{
    return "<PLUGIN_STATE>" + children + "</PLUGIN_STATE>";
}

juce::String effect (const juce::String& attributes)
{
    return "<EFFECT " + attributes + "/>";
}
} // namespace

TEST (HostState, NewProcessorWritesHeaderParametersAndEmptyEffects)
{
    Processor processor;
    const auto chunk = saveState (processor);
    const auto* bytes = static_cast<const char*> (chunk.getData());

    // Eight header bytes plus the trailing null make nine, so a chunk of nine bytes or fewer holds
    // no text.
    ASSERT_GT (chunk.getSize(), 9u);
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    // The length counts only the XML text: the total size less the 8 header bytes and the trailing
    // null.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) chunk.getSize() - 9);
    EXPECT_EQ (bytes[chunk.getSize() - 1], 0);

    // The text starts after the magic and the length field, and the trailing null ends the UTF-8
    // read.
    const juce::String text (juce::CharPointer_UTF8 (bytes + 8));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PLUGIN_STATE>"));
    // The whole document is written on one line, with one space between the declaration and the
    // root.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto document = chunkDocument (chunk);
    ASSERT_NE (document, nullptr);
    // With no folder set, only PARAMETERS and EFFECTS are written, in that order.
    ASSERT_EQ (document->getNumChildElements(), 2);

    const auto* parameters = document->getChildElement (0);
    EXPECT_EQ (parameters->getTagName(), "PARAMETERS");
    EXPECT_EQ (parameters->getNumChildElements(), processor.getParameters().size());
    for (const auto* param : parameters->getChildIterator())
    {
        EXPECT_EQ (param->getTagName(), "PARAM");
        // Attribute order is checked because the byte-for-byte comparisons in later tests depend
        // on it.
        EXPECT_EQ (param->getAttributeName (0), "id");
        EXPECT_EQ (param->getAttributeName (1), "value");
    }

    EXPECT_EQ (document->getChildElement (1)->getTagName(), "EFFECTS");
    EXPECT_EQ (document->getChildElement (1)->getNumChildElements(), 0);
}

TEST (HostState, WritesSlotsInListOrderAndTheFolderWhenSet)
{
    Processor processor;
    // Delay is placed before Reverb and comes back first, so entries follow the processor's list
    // rather than type or slot order.
    placeSlot (processor, Processor::Delay, 1, 7);
    placeSlot (processor, Processor::Reverb, 0, 3);
    // The folder mixes quotes, an ampersand, angle brackets and non-ASCII UTF-8, all of which must
    // be escaped on write and come back unchanged.
    processor.setCustomPresetsFolder (juce::String::fromUTF8 ("/tmp/a \"quoted\" & <odd> f\xc3\xb6lder"));

    const auto document = chunkDocument (saveState (processor));
    ASSERT_NE (document, nullptr);

    const auto* effects = document->getChildByName ("EFFECTS");
    ASSERT_EQ (effects->getNumChildElements(), 2);
    const auto* delay = effects->getChildElement (0);
    EXPECT_EQ (delay->getAttributeName (0), "type");
    EXPECT_EQ (delay->getAttributeName (1), "slotIndex");
    EXPECT_EQ (delay->getAttributeName (2), "instanceId");
    EXPECT_EQ (delay->getAttributeName (3), "parameterPrefix");
    EXPECT_EQ (delay->getNumAttributes(), 4);
    // type is the enum value as text, and the prefix number is the slot plus one: Delay slot 1
    // gives delay2_ and Reverb slot 0 gives reverb1_.
    EXPECT_EQ (delay->getStringAttribute ("type"), "3");
    EXPECT_EQ (delay->getStringAttribute ("slotIndex"), "1");
    EXPECT_EQ (delay->getStringAttribute ("instanceId"), "7");
    EXPECT_EQ (delay->getStringAttribute ("parameterPrefix"), "delay2_");
    EXPECT_EQ (effects->getChildElement (1)->getStringAttribute ("parameterPrefix"), "reverb1_");

    ASSERT_EQ (document->getChildElement (2)->getTagName(), "SETTINGS");
    EXPECT_EQ (document->getChildElement (2)->getStringAttribute ("customPresetsFolder"),
               juce::String::fromUTF8 ("/tmp/a \"quoted\" & <odd> f\xc3\xb6lder"));
}

TEST (HostState, RoundTripIntoAFreshProcessorKeepsEverythingAndWritesTheSameBytes)
{
    // A fixed seed gives the same parameter values on every run.
    juce::Random random (42);
    Processor original;
    randomiseParameters (original, random);
    placeSlot (original, Processor::Delay, 1, 7);
    placeSlot (original, Processor::Reverb, 0, 3);
    placeSlot (original, Processor::RingMod, 2, 12);
    original.setCustomPresetsFolder ("/presets/mine");
    const auto chunk = saveState (original);

    Processor restored;
    restore (restored, chunk);

    const auto restoredValues = parameterValues (restored), originalValues = parameterValues (original);
    for (size_t i = 0; i < originalValues.size(); ++i)
        EXPECT_EQ (restoredValues[i], originalValues[i]) << original.getParameters()[(int) i]->getName (100);
    EXPECT_EQ (slotSummaries (restored), slotSummaries (original));
    EXPECT_EQ (usedSlots (restored), usedSlots (original));
    EXPECT_EQ (restored.getCustomPresetsFolder(), "/presets/mine");

    // Only four attributes are written for each effect, so the runtime fields come back at their
    // defaults: active, gain 1, position 50 by 50 and zero last gains.
    for (const auto& slot : restored.activeSlots)
    {
        EXPECT_TRUE (slot.isActive);
        EXPECT_EQ (slot.distanceVolume, 1.0f);
        EXPECT_EQ (slot.guiPositionX, 50);
        EXPECT_EQ (slot.guiPositionY, 50);
        EXPECT_EQ (slot.lastGainL, 0.0f);
        EXPECT_EQ (slot.lastGainR, 0.0f);
    }

    // Saving the restored processor must reproduce the original chunk byte for byte, so writing
    // depends only on state that restore brings back.
    EXPECT_TRUE (sameBytes (saveState (restored), chunk));
}

TEST (HostState, BadChunksChangeNothing)
{
    // Each case damages a valid chunk or supplies text that must be refused, and the state saved
    // beforehand must survive every one.
    const auto validText = fullState ("<EFFECTS/>");
    auto truncated = makeChunk (validText);
    truncated.setSize (truncated.getSize() / 2);
    auto wrongMagic = makeChunk (validText);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    auto zeroLength = makeChunk (validText);
    // Word 1 of the chunk seen as 32-bit values is the length field at byte offset 4.
    static_cast<juce::uint32*> (zeroLength.getData())[1] = 0;
    auto negativeLength = makeChunk (validText);
    // 0x80000000 is negative when the field is read as a signed int.
    static_cast<juce::uint32*> (negativeLength.getData())[1] = 0x80000000u;
    auto invalidUtf8 = makeChunk (validText);
    // Byte 10 is the third byte of the XML text, inside the declaration.
    static_cast<char*> (invalidUtf8.getData())[10] = (char) 0xff;
    const auto folderText = fullState ("<SETTINGS customPresetsFolder=\"ab\"/>");
    auto overlongUtf8 = makeChunk (folderText); // a '/' in two bytes, which the framework lets through
    // The text offset from indexOf plus the 8 header bytes gives the chunk offset of the same
    // characters.
    static_cast<char*> (overlongUtf8.getData())[8 + folderText.indexOf ("ab")] = (char) 0xc0;
    static_cast<char*> (overlongUtf8.getData())[9 + folderText.indexOf ("ab")] = (char) 0xaf;

    juce::Random random (7);
    juce::MemoryBlock randomBytes (300);
    // 292 text bytes after the 8-byte header make 300; the loop overwrites bytes 8 to 299 and
    // leaves the header valid.
    auto randomText = makeChunk (juce::String::repeatedString ("x", 292));
    for (size_t i = 0; i < 300; ++i)
    {
        static_cast<char*> (randomBytes.getData())[i] = (char) random.nextInt (256);
        if (i >= 8)
            static_cast<char*> (randomText.getData())[i] = (char) random.nextInt (256);
    }

    // 100000 nested roots that are never closed.
    const auto deepNesting = juce::String::repeatedString ("<PLUGIN_STATE>", 100000);

    // The entity refers to itself twice, so expanding it would never end.
    const juce::String entityExpansion = "<!DOCTYPE x [<!ENTITY a \"&a;&a;\">]><PLUGIN_STATE><EFFECTS>&a;</EFFECTS>"
                                         "</PLUGIN_STATE>";

    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases{
        { "eight bytes", juce::MemoryBlock (makeChunk (validText).getData(), 8) },
        { "empty", juce::MemoryBlock() },
        { "truncated text", truncated },
        { "wrong magic", wrongMagic },
        { "length zero", zeroLength },
        { "negative length", negativeLength },
        { "random bytes", randomBytes },
        { "random text after a valid header", randomText },
        { "invalid UTF-8", invalidUtf8 },
        { "overlong UTF-8", overlongUtf8 },
        { "not XML", makeChunk ("PLUGIN_STATE") },
        { "unclosed root", makeChunk ("<PLUGIN_STATE><EFFECTS/>") },
        { "empty text", makeChunk ("") },
        { "deep nesting", makeChunk (deepNesting) },
        { "entity expansion", makeChunk (entityExpansion) },
        { "unknown root", makeChunk ("<SOMETHING><EFFECTS/></SOMETHING>") },
        { "external entity", makeChunk ("<!DOCTYPE x SYSTEM \"/etc/passwd\"><PLUGIN_STATE><EFFECTS/></PLUGIN_STATE>") },
        { "undeclared entity", makeChunk (fullState ("<SETTINGS customPresetsFolder=\"&a;\"/><EFFECTS/>")) },
        { "character out of range", makeChunk (fullState ("<SETTINGS customPresetsFolder=\"&#x110000;\"/>")) },
        { "CDATA", makeChunk (fullState ("<EFFECTS><![CDATA[<EFFECT type=\"3\"/>]]></EFFECTS>")) },
        { "\"/>\" in quotes", makeChunk (juce::String::repeatedString ("<a x=\"/>\">", 100000)) },
        { "'>' in quotes", makeChunk (juce::String::repeatedString ("<a x='>'>", 100000)) },
        { "end tags in comments", makeChunk (juce::String::repeatedString ("<a><!-- </a> -->", 100000)) },
        { "instruction before text in an element", makeChunk (fullState ("<EFFECTS><?x?>y</EFFECTS>")) },
    };

    juce::Random values (3);
    Processor processor;
    randomiseParameters (processor, values);
    // A Chorus in slot 2 makes a non-empty state, so a failed restore that still cleared slots
    // would show.
    placeSlot (processor, Processor::Chorus, 2, 5);
    processor.setCustomPresetsFolder ("/kept");
    const auto before = saveState (processor);

    for (const auto& [name, chunk] : cases)
    {
        restore (processor, chunk);
        EXPECT_TRUE (sameBytes (saveState (processor), before)) << name;
        EXPECT_EQ (usedSlots (processor), std::vector<int>{ slotIndexInTable (Processor::Chorus, 2) }) << name;
    }

    // A null pointer with a non-zero size must be refused as well.
    processor.setStateInformation (nullptr, 100);
    EXPECT_TRUE (sameBytes (saveState (processor), before));
}

TEST (HostState, LengthFieldBeyondTheDataReadsWhatIsThere)
{
    auto chunk = makeChunk (fullState (""));
    // The field claims a million bytes where the chunk holds far fewer; the reader takes the bytes
    // present, which parse as a valid empty state, so the Filter slot is cleared.
    static_cast<juce::uint32*> (chunk.getData())[1] = 1000000;

    Processor processor;
    placeSlot (processor, Processor::Filter, 0, 1);
    restore (processor, chunk);

    EXPECT_TRUE (processor.activeSlots.empty());
}

TEST (HostState, FullFormPartsAreEachOptional)
{
    struct Case
    {
        const char* name;
        juce::String text;
        juce::String expectedFolder;
        bool parametersKept;
    };

    // Each case gives the folder expected afterwards and whether dryLeakage keeps 0.25; the root
    // tag matches in any letter case, and an empty folder attribute clears the folder rather than
    // being skipped.
    const std::vector<Case> cases{
        { "no children", fullState (""), "/before", true },
        { "no settings", fullState ("<EFFECTS/>"), "/before", true },
        { "settings without the attribute", fullState ("<SETTINGS other=\"x\"/>"), "/before", true },
        { "empty folder clears it", fullState ("<SETTINGS customPresetsFolder=\"\"/>"), "", true },
        { "root in other letter case", "<plugin_state><SETTINGS customPresetsFolder=\"/new\"/></plugin_state>", "/new",
          true },
        { "parameters named", fullState ("<PARAMETERS><PARAM id=\"dryLeakage\" value=\"0.75\"/></PARAMETERS>"),
          "/before", false },
    };

    for (const auto& c : cases)
    {
        Processor processor;
        setValue (processor, "dryLeakage", 0.25f);
        setValue (processor, "stepNumber", 5.0f);
        placeSlot (processor, Processor::Filter, 1, 9);
        processor.setCustomPresetsFolder ("/before");

        restore (processor, c.text);

        EXPECT_EQ (processor.getCustomPresetsFolder(), c.expectedFolder) << c.name;
        // Every full-form restore clears the slots, even one that has no EFFECTS child.
        EXPECT_TRUE (processor.activeSlots.empty()) << c.name;
        EXPECT_TRUE (usedSlots (processor).empty()) << c.name;
        EXPECT_FLOAT_EQ (valueOf (processor, "dryLeakage"), c.parametersKept ? 0.25f : 0.75f) << c.name;
        EXPECT_FLOAT_EQ (valueOf (processor, "stepNumber"), 5.0f) << c.name; // not named: keeps its value
    }
}

TEST (HostState, EffectEntriesAreReadAsStored)
{
    Processor processor;
    restore (processor, fullState ("<EFFECTS>" + effect ("type=\"5\"") +
                                   effect ("type=\"3\" slotIndex=\"1\" instanceId=\"4\" parameterPrefix=\"\"") +
                                   effect ("type=\"0\" slotIndex=\"0\"") + effect ("type=\"14\" slotIndex=\"0\"") +
                                   effect ("type=\"2\" slotIndex=\"3\"") + effect ("type=\"2\" slotIndex=\"-1\"") +
                                   effect ("Type=\"6\" slotIndex=\"2\"") +
                                   effect ("type=\" 7.9xyz\" slotIndex=\"2abc\" instanceId=\"-12\"") +
                                   "<OTHER type=\"1\"/></EFFECTS>"));

    // Each entry is type, slot, instance id and prefix. Missing attributes read as 0. A missing
    // prefix is derived only for a real slot (type 5 slot 0 gives filter1_, type 7 slot 2 gives
    // pitch3_), while an empty one stays empty. Types 0 and 14 and slots 3 and -1 take no slot.
    // 'Type' is not read, so that entry's type is 0; ' 7.9xyz' reads as 7 and '2abc' as 2.
    const std::vector<SlotSummary> expected{
        { 5, 0, 0, "filter1_" }, { 3, 1, 4, "" },  { 0, 0, 0, "" }, { 14, 0, 0, "" },
        { 2, 3, 0, "" },         { 2, -1, 0, "" }, { 0, 2, 0, "" }, { 7, 2, -12, "pitch3_" },
    };
    EXPECT_EQ (slotSummaries (processor), expected);
    // Delay slot 1 is taken even though its prefix was given as empty; OTHER elements are skipped.
    EXPECT_EQ (usedSlots (processor),
               (std::vector<int>{ slotIndexInTable (Processor::Delay, 1), slotIndexInTable (Processor::Filter, 0),
                                  slotIndexInTable (Processor::PitchShifter, 2) }));
}

TEST (HostState, IntegersAreReadAsTheFrameworkReadsThem)
{
    struct Case
    {
        const char* attributes;
        SlotSummary expected;
    };

    // Leading blanks and one sign are allowed, and reading stops at the first non-digit, so 3.9
    // gives 3, 1e1 gives 1 and 0x10 gives 0; a doubled sign or a space after the sign gives 0, and
    // values beyond an int are clamped to its limits.
    const Case cases[] = {
        { "type=\"+3\" slotIndex=\"+1\" instanceId=\"+7\"", { 3, 1, 7, "delay2_" } },
        { "type=\" +3\" slotIndex=\"\t1\" instanceId=\"-7\"", { 3, 1, -7, "delay2_" } },
        { "type=\"3.9\" slotIndex=\"1e1\" instanceId=\"0x10\"", { 3, 1, 0, "delay2_" } },
        { "type=\"+-3\" slotIndex=\"- 1\" instanceId=\"++1\"", { 0, 0, 0, "" } },
        { "type=\"+99999999999\" slotIndex=\"-99999999999\"",
          { std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), 0, "" } },
    };

    for (const auto& c : cases)
    {
        Processor processor;
        restore (processor, fullState ("<EFFECTS>" + effect (c.attributes) + "</EFFECTS>"));
        EXPECT_EQ (slotSummaries (processor), std::vector<SlotSummary>{ c.expected }) << c.attributes;
    }

    // The older form reads its positions the same way.
    Processor processor;
    // The older form keeps EFFECTS under GUI_STATE with pixel positions, and these are read by the
    // same integer rules.
    restore (processor, "<OLD><GUI_STATE><EFFECTS>" +
                            effect ("type=\"+4\" slotIndex=\"+2\" positionX=\"+100\" positionY=\" +400\"") +
                            "</EFFECTS></GUI_STATE></OLD>");
    ASSERT_EQ (slotSummaries (processor), (std::vector<SlotSummary>{ { 4, 2, 0, "chorus3_" } }));
    EXPECT_EQ (processor.activeSlots.front().guiPositionX, 100);
    EXPECT_EQ (processor.activeSlots.front().guiPositionY, 400);
}

TEST (HostState, AnExponentTooLongForTheFrameworkReadsAsTheInfinityOrZeroItMeans)
{
    // The framework adds an exponent up in an int: 4294967297 would wrap to 1 and read as 10.
    Processor processor;
    const auto leakageBefore = valueOf (processor, "dryLeakage");
    const auto pointYBefore = valueOf (processor, "distanceControlY");
    // An exponent of two to the 32 plus one must read as infinity, which is refused, so dryLeakage
    // keeps its earlier value.
    restore (processor, fullState ("<PARAMETERS><PARAM id=\"dryLeakage\" value=\"1e4294967297\"/></PARAMETERS>"));
    EXPECT_FLOAT_EQ (valueOf (processor, "dryLeakage"), leakageBefore) << "not finite: refused";

    // About zero; the framework's own reading of the text would wrap the exponent to a positive
    // one and bring the feedback up at its maximum. The state holds the number read.
    restore (processor, fullState ("<PARAMETERS><PARAM id=\"delay1_feedback\" value=\"2e-4209967299\"/></PARAMETERS>"));
    EXPECT_EQ (valueOf (processor, "delay1_feedback"), 0.0f);
    const auto saved = chunkDocument (saveState (processor));
    ASSERT_NE (saved, nullptr);
    const auto* feedback = saved->getChildByName ("PARAMETERS")->getChildByAttribute ("id", "delay1_feedback");
    ASSERT_NE (feedback, nullptr);
    // The default of -1 makes a missing value attribute fail here instead of passing for 0.
    EXPECT_EQ (feedback->getDoubleAttribute ("value", -1.0), 0.0) << feedback->toString();

    // X reads as negative zero and Y as infinity; the three gains read as zero, infinity and 0.1,
    // the leading zeros in the last exponent changing nothing.
    restore (processor, "<OLD><GUI_STATE distanceControlX=\"-1e-4294967297\" distanceControlY=\"1e04294967297\"><EFFECTS>" +
                            effect ("type=\"4\" slotIndex=\"2\" distanceVolume=\"1e-4294967297\"") +
                            effect ("type=\"5\" slotIndex=\"0\" distanceVolume=\"1e4294967297\"") +
                            effect ("type=\"6\" slotIndex=\"0\" distanceVolume=\"1e-000000000001\"") +
                            "</EFFECTS></GUI_STATE></OLD>");
    std::vector<float> gains;

    for (const auto& slot : processor.activeSlots)
        gains.push_back (slot.distanceVolume);

    EXPECT_EQ (gains, (std::vector<float>{ 0.0f, 0.0f, 0.1f })) << "the infinite gain is not finite: silent";
    EXPECT_EQ (valueOf (processor, "distanceControlX"), 0.0f);
    EXPECT_EQ (valueOf (processor, "distanceControlY"), pointYBefore) << "not finite: kept";
}

TEST (HostState, ShapesThatWouldMakeTheParserSlowAreRefusedAndOthersOfTheSameSizeRead)
{
    // The framework looks an attribute up by walking the element's list, and copies an attribute
    // value once for every reference in it: these grow with the square of what a text holds.
    const auto attributes = [] (int count, bool distinct)
    {
        juce::String text;

        for (int i = 0; i < count; ++i)
            text << " a" << (distinct ? juce::String (i) : juce::String()) << "=\"\"";

        return text;
    };

    const auto references = [] (int values, int referencesPerValue, const juce::String& textAfterEach = {})
    {
        juce::String text;

        for (int i = 0; i < values; ++i)
            text << "<X v=\"" << juce::String::repeatedString ("&amp;" + textAfterEach, referencesPerValue) << "\"/>";

        return text;
    };

    const auto settings = [] (const juce::String& extra)
    { return "<SETTINGS customPresetsFolder=\"/read\"" + extra + "/><EFFECTS/>"; };

    // most is the per-element attribute limit: most - 1 extras beside customPresetsFolder reach it
    // exactly, and most extras go one past it.
    const int most = bounded_parsing::maxNamesPerElement;
    const auto side = (int) std::sqrt ((double) bounded_parsing::maxValueCopies); // side * side is the budget

    struct Case
    {
        const char* name;
        juce::String children;
        bool reads;
    };

    // Each case puts children before a SETTINGS that sets the folder to /read, so reads shows
    // whether the whole document was accepted. Many elements, or many short values, stay within
    // limits that apply to each element or value, and 100000 references in element text are still
    // read.
    const Case cases[] = {
        { "most attributes", settings (attributes (most - 1, true)), true },
        { "one attribute more", settings (attributes (most, true)), false },
        { "one name repeated", settings (attributes (most, false)), false },
        { "many elements with most attributes", juce::String::repeatedString ("<X" + attributes (most, true) + "/>", 100) + settings (""), true },
        { "references in many short values", references (1000, 50) + settings (""), true },
        { "the same references in one long value", references (1, 50000) + settings (""), false },
        // Each reference has the parser measure and copy the value built so far: 11,000 of them
        // in one value cost it 60.5 million bytes, 12,000 cost 72 million, past its budget.
        { "a value of references within the parser's budget", references (1, 11000) + settings (""), true },
        { "a value of references past the parser's budget", references (1, 12000) + settings (""), false },
        // The parser appends each run of text after a reference as a piece of its own as well: n
        // references each followed by a letter are 2n pieces, each appended to what was built
        // before it, about 2n * n bytes gone over, half of them by the letters' appends. 3/4 side
        // such pairs go over the budget by an eighth, where the references' appends alone come to
        // just over half of it; 5/8 side pairs stay within it.
        { "references and letters within the parser's budget", references (1, side * 5 / 8, "a") + settings (""),
          true },
        { "references and letters past the parser's budget", references (1, side * 3 / 4, "a") + settings (""), false },
        { "the same references without the letters", references (1, side * 3 / 4) + settings (""), true },
        { "references in text", "<X>" + juce::String::repeatedString ("&amp;", 100000) + "</X>" + settings (""), true },
    };

    for (const auto& c : cases)
    {
        Processor processor;
        processor.setCustomPresetsFolder ("/kept");
        restore (processor, fullState (c.children));
        EXPECT_EQ (processor.getCustomPresetsFolder(), juce::String (c.reads ? "/read" : "/kept")) << c.name;
    }
}

TEST (HostState, NamesTooLongOrTooManyAreRefused)
{
    // The framework pools every element and attribute name in one sorted array for the whole
    // process: a document of many distinct names would cost the square of their number.
    const auto elements = [] (int count, const juce::String& name)
    {
        juce::String text;

        for (int i = 0; i < count; ++i)
            text << "<" << name << i << "/>";

        return text;
    };

    // Spread over elements that take at most maxNamesPerElement each.
    const auto attributes = [] (int count)
    {
        juce::String text;

        // A new X opens after each 32 attributes: i = 0 opens the first, and i = 32 closes it and
        // opens the next.
        for (int i = 0; i < count; ++i)
            text << (i % 32 == 0 ? (i == 0 ? "<X" : "/><X") : "") << " a" << i << "=\"\"";

        return text + "/>";
    };

    const auto name = [] (int length) { return juce::String::repeatedString ("n", length); };

    // The document's own names: PLUGIN_STATE, SETTINGS, customPresetsFolder, EFFECTS.
    const int free = bounded_parsing::maxDistinctNames - 4;
    const int longest = bounded_parsing::maxNameLength;

    struct Case
    {
        const char* name;
        juce::String children;
        bool reads;
    };

    // free - 1 attribute names leave room for X, which shares the pool; the 20000 X and Y pairs
    // reuse four names and are read.
    const Case cases[] = {
        { "most distinct element names", elements (free, "e"), true },
        { "one distinct element name more", elements (free + 1, "e"), false },
        { "most distinct attribute names", attributes (free - 1), true }, // X is one of them
        { "one distinct attribute name more", attributes (free), false },
        { "many elements of a few names", juce::String::repeatedString ("<X a=\"1\"/><Y b=\"2\"/>", 20000), true },
        { "the longest element name", "<" + name (longest) + "/>", true },
        { "an element name too long", "<" + name (longest + 1) + "/>", false },
        { "the longest attribute name", "<X " + name (longest) + "=\"\"/>", true },
        { "an attribute name too long", "<X " + name (longest + 1) + "=\"\"/>", false },
    };

    for (const auto& c : cases)
    {
        Processor processor;
        processor.setCustomPresetsFolder ("/kept");
        // SETTINGS comes after the test's children, so the folder changes only when the whole
        // document is accepted.
        restore (processor, fullState (c.children + "<SETTINGS customPresetsFolder=\"/read\"/><EFFECTS/>"));
        EXPECT_EQ (processor.getCustomPresetsFolder(), juce::String (c.reads ? "/read" : "/kept")) << c.name;
    }
}

TEST (HostState, AnAttributeNamedTwiceIsReadAsItsFirstEverywhere)
{
    // The framework's parser keeps both; its attribute reader takes the first, and so must the
    // parameter tree, or the state written back would hold the second.
    const auto text = fullState ("<PARAMETERS><PARAM id=\"dryLeakage\" value=\"0.5\" value=\"1\"/>"
                                 "<PARAM id=\"stepNumber\" id=\"dryLeakage\" value=\"9\"/></PARAMETERS>"
                                 "<EFFECTS>" +
                                 effect ("type=\"3\" slotIndex=\"1\" type=\"4\" slotIndex=\"2\"") +
                                 "</EFFECTS><SETTINGS customPresetsFolder=\"/first\" customPresetsFolder=\"/second\"/>");

    Processor processor;
    restore (processor, text);

    // The second PARAM names stepNumber first, so its second id is ignored and 9 goes to
    // stepNumber, not dryLeakage.
    EXPECT_FLOAT_EQ (valueOf (processor, "dryLeakage"), 0.5f);
    EXPECT_FLOAT_EQ (valueOf (processor, "stepNumber"), 9.0f);
    // The effect takes type 3 and slot 1, the first of each repeated pair.
    EXPECT_EQ (slotSummaries (processor), (std::vector<SlotSummary>{ { 3, 1, 0, "delay2_" } }));
    EXPECT_EQ (processor.getCustomPresetsFolder(), "/first");

    // A second round trip checks that the saved state holds the first values, not the second.
    const auto saved = saveState (processor);
    Processor again;
    restore (again, saved);
    EXPECT_EQ (parameterValues (again), parameterValues (processor));
    EXPECT_TRUE (sameBytes (saveState (again), saved));
}

TEST (HostState, UntrustedEntriesAreBounded)
{
    // A repeated slot keeps its first entry; numbers too large for an int never wrap into a valid
    // slot (4294967299 would wrap to 3); no more entries than the processor has slots.
    juce::String entries;
    entries << effect ("type=\"4\" slotIndex=\"0\" instanceId=\"1\"")
            << effect ("type=\"4\" slotIndex=\"0\" instanceId=\"2\"")
            << effect ("type=\"4294967299\" slotIndex=\"0\" instanceId=\"99999999999\"");

    // Types 1 to 13 cycle over slots 0 to 2 and then repeat. With 39 entries at most, the list
    // keeps the first entry, the huge-type entry and the first 37 new entries; the duplicates of
    // type 4 slot 0 are dropped.
    for (int i = 0; i < 60; ++i)
        entries << effect ("type=\"" + juce::String (1 + i % 13) + "\" slotIndex=\"" + juce::String ((i / 13) % 3) +
                           "\" instanceId=\"" + juce::String (100 + i) + "\"");

    Processor processor;
    restore (processor, fullState ("<EFFECTS>" + entries + "</EFFECTS>"));

    const auto slots = slotSummaries (processor);
    ASSERT_EQ (slots.size(), 39u);
    EXPECT_EQ (slots[0], (SlotSummary{ 4, 0, 1, "chorus1_" }));
    // Both huge numbers clamp to the int maximum rather than wrapping; the entry is kept but takes
    // no slot.
    EXPECT_EQ (slots[1], (SlotSummary{ std::numeric_limits<int>::max(), 0, std::numeric_limits<int>::max(), "" }));
    EXPECT_EQ (usedSlots (processor).size(), 38u); // every taken entry but the one with the huge type
}

TEST (HostState, NonFiniteParameterValuesKeepTheCurrentValue)
{
    Processor processor;
    setValue (processor, "dryLeakage", 0.25f);
    setValue (processor, "autoMoveSmoothness", 2.0f);
    setValue (processor, "autoMoveHorizontalAmp", 0.5f);
    setValue (processor, "autoMoveVerticvalAmp", 0.5f);

    // 1e300 overflows a float and is refused like nan and -inf, while 1e30 is finite as a float.
    restore (processor, fullState ("<PARAMETERS><PARAM id=\"dryLeakage\" value=\"nan\"/>"
                                   "<PARAM id=\"autoMoveSmoothness\" value=\"-inf\"/>"
                                   "<PARAM id=\"autoMoveHorizontalAmp\" value=\"1e300\"/>"
                                   "<PARAM id=\"autoMoveVerticvalAmp\" value=\"1e30\"/></PARAMETERS>"));

    EXPECT_FLOAT_EQ (valueOf (processor, "dryLeakage"), 0.25f);
    EXPECT_FLOAT_EQ (valueOf (processor, "autoMoveSmoothness"), 2.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "autoMoveHorizontalAmp"), 0.5f);
    EXPECT_FLOAT_EQ (valueOf (processor, "autoMoveVerticvalAmp"), 1.0f); // finite: limited to the range

    // No parameter may be left with a non-finite value after the restore.
    for (auto* parameter : processor.getParameters())
        EXPECT_TRUE (std::isfinite (parameter->getValue()));
}

TEST (HostState, BareParameterTreeIsRecognisedByTheTreeType)
{
    // The bare form has no PLUGIN_STATE wrapper, and its root is the processor's own tree type, so
    // only parameters change while the slot and the folder stay.
    const juce::String bare = "<Gyrafield><PARAM id=\"dryLeakage\" value=\"0.5\"/></Gyrafield>";

    Processor processor;
    placeSlot (processor, Processor::Phasor, 0, 2);
    processor.setCustomPresetsFolder ("/kept");
    restore (processor, bare);

    EXPECT_FLOAT_EQ (valueOf (processor, "dryLeakage"), 0.5f);
    EXPECT_EQ (slotSummaries (processor).size(), 1u);
    EXPECT_EQ (processor.getCustomPresetsFolder(), "/kept");

    // A full chunk's parameters go into a tree of the plug-in's own type, not one named after
    // their tag: the bare form is still told by the plug-in's tag, and by no tag a chunk brought.
    restore (processor, fullState ("<PARAMETERS/>"));
    // The parameters of a full chunk leave the tree under the plug-in's own type name.
    EXPECT_EQ (processor.apvts.state.getType().toString(), juce::String ("Gyrafield"));
    setValue (processor, "dryLeakage", 0.1f);
    restore (processor, bare);
    EXPECT_FLOAT_EQ (valueOf (processor, "dryLeakage"), 0.5f);
    // This root matches neither form, so nothing changes and dryLeakage stays at 0.5.
    restore (processor, "<parameters><PARAM id=\"dryLeakage\" value=\"0.9\"/></parameters>");
    EXPECT_FLOAT_EQ (valueOf (processor, "dryLeakage"), 0.5f);
}

TEST (HostState, OlderFormSetsTheListeningPointAndPositions)
{
    Processor processor;
    setValue (processor, "dryLeakage", 0.3f);
    processor.setCustomPresetsFolder ("/kept");

    restore (processor, "<OLD><GUI_STATE distanceControlX=\"250\" distanceControlY=\"100\"><EFFECTS>" +
                            effect ("type=\"4\" slotIndex=\"2\" instanceId=\"8\" positionX=\"100\" positionY=\"400\"") +
                            effect ("type=\"1\" slotIndex=\"0\" positionX=\"123\" distanceVolume=\"0.5\" "
                                    "parameterPrefix=\"reverb1_\"") +
                            effect ("type=\"2\" slotIndex=\"0\" distanceVolume=\"nan\"") +
                            effect ("type=\"2\" slotIndex=\"1\" distanceVolume=\"7\"") +
                            effect ("type=\"99\" positionX=\"400\"") + "</EFFECTS></GUI_STATE></OLD>");

    // Pixel positions become 0 to 1 parameter values: the point at 250, 100 gives 0.5 and 0.2, and
    // 100, 400 gives 0.2 and 0.8; a missing positionY counts as 50.
    EXPECT_FLOAT_EQ (valueOf (processor, "distanceControlX"), 0.5f);
    EXPECT_FLOAT_EQ (valueOf (processor, "distanceControlY"), 0.2f);
    EXPECT_FLOAT_EQ (valueOf (processor, "chorus3_posX"), 0.2f);
    EXPECT_FLOAT_EQ (valueOf (processor, "chorus3_posY"), 0.8f);
    EXPECT_FLOAT_EQ (valueOf (processor, "dist1_posX"), 0.25f);
    EXPECT_FLOAT_EQ (valueOf (processor, "dist1_posY"), 0.1f);
    EXPECT_FLOAT_EQ (valueOf (processor, "dryLeakage"), 0.3f);
    EXPECT_EQ (processor.getCustomPresetsFolder(), "/kept");

    // A given prefix is kept even when it names another type (reverb1_ on type 1); other prefixes
    // are derived from the slot; type 99 keeps an entry with no prefix and takes no slot, so only
    // four slots are used.
    const std::vector<SlotSummary> expected{ { 4, 2, 8, "chorus3_" },
                                             { 1, 0, 0, "dist1_" },
                                             { 2, 0, 0, "reverb1_" },
                                             { 2, 1, 0, "reverb2_" },
                                             { 99, 0, 0, "" } };
    EXPECT_EQ (slotSummaries (processor), expected);

    const std::vector<std::array<int, 2>> positions{ { 100, 400 }, { 123, 50 }, { 50, 50 }, { 50, 50 }, { 400, 50 } };
    // A missing gain is 1, nan becomes 0 and 7 comes back as 1.
    const std::vector<float> gains{ 1.0f, 0.5f, 0.0f, 1.0f, 1.0f };
    size_t i = 0;
    for (const auto& slot : processor.activeSlots)
    {
        EXPECT_EQ (slot.guiPositionX, positions[i][0]) << i;
        EXPECT_EQ (slot.guiPositionY, positions[i][1]) << i;
        EXPECT_EQ (slot.distanceVolume, gains[i]) << i;
        ++i;
    }
    EXPECT_EQ (usedSlots (processor).size(), 4u);

    // An empty GUI_STATE clears the slots and sets X to 0.001 instead of keeping 0.5.
    restore (processor, "<OLD><GUI_STATE/></OLD>");
    EXPECT_FLOAT_EQ (valueOf (processor, "distanceControlX"), 0.001f);
    EXPECT_TRUE (processor.activeSlots.empty());
    EXPECT_TRUE (usedSlots (processor).empty());
}

TEST (HostState, CleanedNamesHoldOnlySafeCharacters)
{
    // Characters other than letters, digits, '-' and '_' become '_', a leading digit gets '_' in
    // front, and some non-ASCII characters are kept while others are replaced.
    const std::vector<std::pair<juce::String, juce::String>> cases{
        { "My Preset 1", "My_Preset_1" },
        { "1st take", "_1st_take" },
        { "a.b/c", "a_b_c" },
        { "x-y_z", "x-y_z" },
        { "PARAM", "PARAM" },
        { "9", "_9" },
        { "", "" },
        { "../../etc/passwd", "______etc_passwd" },
        { "C:\\x", "C__x" },
        { juce::String::fromUTF8 ("\xe2\x82\xac"), "_" },
        { juce::String::fromUTF8 ("\xc3\x89t\xc3\xa9"), juce::String::fromUTF8 ("\xc3\x89t\xc3\xa9") },
        { juce::String::fromUTF8 ("\xd0\x97\xd0\xb2\xd1\x83\xd0\xba \xe9\x9f\xb3"),
          juce::String::fromUTF8 ("\xd0\x97\xd0\xb2\xd1\x83\xd0\xba_\xe9\x9f\xb3") },
        { juce::String::fromUTF8 ("\xc3\x97\xc2\xa0~"), "___" },
    };

    for (const auto& [name, expected] : cases)
    {
        const auto cleaned = Processor::makeValidXmlName (name);
        EXPECT_EQ (cleaned, expected) << name;
        // A cleaned name must pass through a second cleaning unchanged.
        EXPECT_EQ (Processor::makeValidXmlName (cleaned), cleaned) << name;
    }
}
