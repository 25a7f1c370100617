/*
 * Checks that a host state or preset carrying more than the plug-in writes is either accepted and
 * then saved at the plain state's size, or refused and changes nothing. Every save must restore
 * whole in a fresh instance. The extras tried are unknown or repeated parameter entries, foreign
 * attributes and elements, odd prefixes and tags, folders that are too long or cannot be stored,
 * and broken surrogates. Each case builds host-state XML or preset JSON as text, restores or loads
 * it, saves it again and compares parameter values, slot summaries, used slots and the folder
 * across instances.
 */
#include "StateTestSupport.h"

#include "processor/HostStateFormat.h"

#include <clocale>
#include <string>

// Whatever a host state or a preset brings besides what the plug-in stores, a state it accepts
// saves as a state of the plug-in's own would, and that save restores whole in a fresh instance.

using namespace state_testing;

namespace
{
// 64 KiB of one letter, so any extra that a save kept would make it far larger than the plain one,
// and a size comparison alone shows it.
const juce::String junk = juce::String::repeatedString ("j", 64 * 1024);

// rest goes after EFFECTS, inside the root, which is where the cases put SETTINGS and other
// elements.
juce::String fullState (const juce::String& parameters, const juce::String& effects, const juce::String& rest = {})
{
    return "<PLUGIN_STATE><PARAMETERS>" + parameters + "</PARAMETERS><EFFECTS>" + effects + "</EFFECTS>" + rest +
           "</PLUGIN_STATE>";
}

// Its value 0.25 is the marker that each test checks to show a state was read at all.
const juce::String dryLeak = "<PARAM id=\"dryLeakage\" value=\"0.25\"/>";
// Type 3 is Delay in the shared effect names.
const juce::String delaySlot = "<EFFECT type=\"3\" slotIndex=\"1\" instanceId=\"7\" parameterPrefix=\"delay2_\"/>";

/** A state as the plug-in would write it, and the same state with something more in it. */
struct Case
{
    const char* name;
    // plain is the state as the plug-in would write it; extended is the same state with the extras
    // added.
    juce::String plain, extended;
};

juce::String repeated (const juce::String& text, int times)
{
    return juce::String::repeatedString (text, times);
}

void writePresetText (const Processor& processor, const juce::String& name, const juce::String& text)
{
    // A failed ASSERT here returns only from this helper, so the calling test goes on with the
    // next step.
    ASSERT_TRUE (processor.getPresetFile (name).replaceWithText (text));
}

/** A fresh processor given the state, its save, and the save of the same state without the extras. */
void expectSavesAsThePlainState (const Case& c, const juce::String& folderBefore)
{
    // Both processors start from the same folder, so a folder that the extended state does not set
    // leaves the two equal.
    Processor plain, extended;
    plain.setCustomPresetsFolder (folderBefore);
    extended.setCustomPresetsFolder (folderBefore);
    restore (plain, c.plain);
    restore (extended, c.extended);

    // Without this check, a state refused whole would also save at the plain size and pass.
    ASSERT_FLOAT_EQ (valueOf (extended, "dryLeakage"), 0.25f) << c.name << ": the state is read";
    const auto saved = saveState (extended);
    // Only sizes are compared: equal sizes show that none of the large extras survived the
    // restore.
    EXPECT_EQ (saved.getSize(), saveState (plain).getSize()) << c.name;

    // The save must also restore whole: values, slots and folder as the extended instance has
    // them.
    Processor fresh;
    restore (fresh, saved);
    EXPECT_EQ (parameterValues (fresh), parameterValues (extended)) << c.name;
    EXPECT_EQ (slotSummaries (fresh), slotSummaries (extended)) << c.name;
    EXPECT_EQ (usedSlots (fresh), usedSlots (extended)) << c.name;
    EXPECT_EQ (fresh.getCustomPresetsFolder(), extended.getCustomPresetsFolder()) << c.name;
}
} // namespace

TEST (AcceptedState, AHostStateWithMoreThanThePluginStoresSavesAsAPlainOne)
{
    // Only the last case's plain state carries SETTINGS, since its extended state carries them
    // too.
    const auto plainFolder = "<SETTINGS customPresetsFolder=\"/presets\"/>";
    // Most extras are repeated 2000 times, or carry 64 KiB of junk, so that each is large next to
    // the plain state.
    const Case cases[] = {
        { "entries naming no parameter", fullState (dryLeak, delaySlot),
          fullState (dryLeak + repeated ("<PARAM id=\"noSuchParameter\" value=\"1\"/>", 2000), delaySlot) },
        { "a parameter named again", fullState (dryLeak, delaySlot),
          fullState (repeated (dryLeak, 2000), delaySlot) },
        { "entries without an ID", fullState (dryLeak, delaySlot), fullState (dryLeak + repeated ("<P/>", 2000), delaySlot) },
        { "an attribute the plug-in does not write", fullState (dryLeak, delaySlot),
          fullState ("<PARAM id=\"dryLeakage\" value=\"0.25\" note=\"" + junk + "\"/>", delaySlot) },
        { "elements inside a parameter", fullState (dryLeak, delaySlot),
          fullState ("<PARAM id=\"dryLeakage\" value=\"0.25\">" + repeated ("<X a=\"1\"/>", 2000) + "</PARAM>", delaySlot) },
        { "an attribute of the parameters", fullState (dryLeak, delaySlot),
          "<PLUGIN_STATE><PARAMETERS note=\"" + junk + "\">" + dryLeak + "</PARAMETERS><EFFECTS>" + delaySlot +
              "</EFFECTS></PLUGIN_STATE>" },
        { "a prefix that is no slot's",
          fullState (dryLeak, "<EFFECT type=\"3\" slotIndex=\"1\" instanceId=\"7\" parameterPrefix=\"\"/>"),
          fullState (dryLeak, "<EFFECT type=\"3\" slotIndex=\"1\" instanceId=\"7\" parameterPrefix=\"" + junk + "\"/>") },
        { "a folder longer than any path", fullState (dryLeak, delaySlot),
          fullState (dryLeak, delaySlot, "<SETTINGS customPresetsFolder=\"/" + junk + "\"/>") },
        { "elements and attributes the plug-in does not write", fullState (dryLeak, delaySlot, plainFolder),
          "<PLUGIN_STATE note=\"" + junk + "\"><PARAMETERS>" + dryLeak + "</PARAMETERS><EFFECTS>" +
              "<EFFECT type=\"3\" slotIndex=\"1\" instanceId=\"7\" parameterPrefix=\"delay2_\" note=\"" + junk + "\"/>" +
              repeated ("<OTHER/>", 2000) + "</EFFECTS><SETTINGS customPresetsFolder=\"/presets\" note=\"" + junk +
              "\"/>" + repeated ("<OTHER/>", 2000) + "</PLUGIN_STATE>" },
    };

    // "/before" differs from the "/presets" folder the last case sets, so a folder that is wrongly
    // dropped or kept shows up.
    for (const auto& c : cases)
        expectSavesAsThePlainState (c, "/before");
}

TEST (AcceptedState, APresetWithMoreThanThePluginStoresSavesAsAPlainOne)
{
    ScopedTemporaryHome home;

    // The parameter XML goes into the preset as a JSON string, so its quotes are escaped, and more
    // is appended as further top-level members.
    const auto preset = [] (const juce::String& parameters, const juce::String& slotPrefix, const juce::String& more)
    {
        return "{\"parameters\": \"" + parameters.replace ("\"", "\\\"") +
               "\", \"effectSlots\": [{\"type\": 3, \"slotIndex\": 1, \"instanceId\": 7, \"parameterPrefix\": \"" +
               slotPrefix + "\"}]" + more + "}";
    };

    // The bare parameter document uses the plug-in's own tag, as in the locale test below.
    const auto plainParameters = "<Gyrafield>" + dryLeak + "</Gyrafield>";
    const auto plain = preset (plainParameters, "", "");

    const std::pair<const char*, juce::String> cases[] = {
        { "entries naming no parameter",
          preset ("<Gyrafield>" + dryLeak + repeated ("<PARAM id=\"noSuchParameter\"/>", 2000) + "</Gyrafield>", "", "") },
        { "an attribute of the parameters", preset ("<Gyrafield note=\"" + junk + "\">" + dryLeak + "</Gyrafield>", "", "") },
        { "elements inside a parameter",
          preset ("<Gyrafield><PARAM id=\"dryLeakage\" value=\"0.25\">" + repeated ("<X/>", 2000) + "</PARAM></Gyrafield>",
                  "", "") },
        { "a prefix that is no slot's", preset (plainParameters, junk, "") },
        { "members the plug-in does not read", preset (plainParameters, "", ", \"note\": \"" + junk + "\"") },
    };

    // The reference sizes come from loading the plain preset and saving it, both as a preset and
    // as a host state.
    Processor plainProcessor;
    writePresetText (plainProcessor, "plain", plain);
    ASSERT_TRUE (plainProcessor.loadPreset ("plain"));
    ASSERT_TRUE (plainProcessor.savePreset ("saved"));
    const auto plainPresetSize = plainProcessor.getPresetFile ("saved").getSize();
    const auto plainStateSize = saveState (plainProcessor).getSize();

    // Each extended preset must load and save at the same sizes as the plain one, then load back
    // from the preset and restore from the state to the same values and slots.
    for (const auto& [name, text] : cases)
    {
        Processor processor;
        writePresetText (processor, "extended", text);
        ASSERT_TRUE (processor.loadPreset ("extended")) << name;
        ASSERT_FLOAT_EQ (valueOf (processor, "dryLeakage"), 0.25f) << name;

        ASSERT_TRUE (processor.savePreset ("saved")) << name;
        EXPECT_EQ (processor.getPresetFile ("saved").getSize(), plainPresetSize) << name;
        const auto saved = saveState (processor);
        EXPECT_EQ (saved.getSize(), plainStateSize) << name;

        Processor fresh;
        ASSERT_TRUE (fresh.loadPreset ("saved")) << name;
        EXPECT_EQ (parameterValues (fresh), parameterValues (processor)) << name;
        EXPECT_EQ (slotSummaries (fresh), slotSummaries (processor)) << name;

        Processor restored;
        restore (restored, saved);
        EXPECT_EQ (parameterValues (restored), parameterValues (processor)) << name;
        EXPECT_EQ (slotSummaries (restored), slotSummaries (processor)) << name;
    }
}

TEST (AcceptedState, AFolderThatCannotBeStoredIsLeftOutAndTheRestRestores)
{
    // Bytes that decode to a surrogate or to a code beyond U+10FFFF, as a path from the system can hold.
    const char* const unstorable[] = { "/presets/\xed\xa0\x80", "/presets/\xf4\x90\x80\x80" };

    // Each folder is a byte sequence that is not valid UTF-8, turned into a string as a path from
    // the system might be.
    for (const auto* bytes : unstorable)
    {
        Processor processor;
        // A changed value and a placed slot give the rest of the state something to show that it
        // restored.
        setValue (processor, "dryLeakage", 0.75f);
        placeSlot (processor, Processor::Delay, 1, 7);
        processor.setCustomPresetsFolder (juce::String (juce::CharPointer_UTF8 (bytes)));

        Processor fresh;
        // The fresh instance's own folder must survive, showing that the unstorable one was left
        // out of the save and not written in some other form.
        fresh.setCustomPresetsFolder ("/fresh");
        restore (fresh, saveState (processor));
        EXPECT_EQ (parameterValues (fresh), parameterValues (processor)) << bytes;
        EXPECT_EQ (slotSummaries (fresh), slotSummaries (processor)) << bytes;
        EXPECT_EQ (fresh.getCustomPresetsFolder(), "/fresh") << bytes;
    }

    // The longest path the system opens is kept.
    Processor processor;
    // 4096 bytes in all, which must come back unchanged.
    const auto longest = "/" + juce::String::repeatedString ("a", 4095);
    processor.setCustomPresetsFolder (longest);
    Processor fresh;
    restore (fresh, saveState (processor));
    EXPECT_EQ (fresh.getCustomPresetsFolder(), longest);
}

TEST (AcceptedState, EscapedSurrogatesInAPresetLoadOnlyAsWholePairs)
{
    ScopedTemporaryHome home;

    // The escapes go either into the slot prefix or into an attribute of the parameter XML; both
    // sit in JSON strings, so JSON decodes them.
    const auto preset = [] (const juce::String& prefix, const juce::String& parameterValue)
    {
        return "{\"parameters\": \"<Gyrafield><PARAM id=\\\"dryLeakage\\\" value=\\\"0.25\\\" note=\\\"" + parameterValue +
               "\\\"/></Gyrafield>\", \"effectSlots\": [{\"type\": 3, \"slotIndex\": 1, \"parameterPrefix\": \"" +
               prefix + "\"}]}";
    };

    struct Case
    {
        const char* escapes;
        bool loads;
    };

    // Only a high surrogate followed by a low one is a whole pair. The last case escapes the
    // backslash itself, so it decodes to a plain backslash and letters, with no surrogate in it.
    const Case cases[] = {
        { "\\ud83d\\ude00", true },  { "\\ud800", false },        { "\\udc00", false },
        { "\\udc00\\ud800", false }, { "\\ud800\\u0041", false }, { "\\\\ud800", true },
    };

    for (const auto& c : cases)
    {
        for (const auto& text : { preset (c.escapes, ""), preset ("", c.escapes) })
        {
            Processor processor;
            // A slot placed before the load lets the refused cases show that the earlier state
            // stays exactly as it was.
            placeSlot (processor, Processor::Reverb, 0, 3);
            const auto before = saveState (processor);
            writePresetText (processor, "escapes", text);

            EXPECT_EQ (processor.loadPreset ("escapes"), c.loads) << c.escapes << " in " << text;

            if (! c.loads)
            {
                // The whole saved state is compared, not just its size, so even a partly applied
                // load fails here.
                EXPECT_TRUE (saveState (processor) == before) << c.escapes << ": nothing changes";
                continue;
            }

            Processor fresh;
            restore (fresh, saveState (processor));
            EXPECT_FLOAT_EQ (valueOf (fresh, "dryLeakage"), 0.25f) << c.escapes;
            EXPECT_EQ (slotSummaries (fresh), slotSummaries (processor)) << c.escapes;
        }
    }
}

TEST (AcceptedState, AUtf16PresetLoadsOnlyWithWholeSurrogatePairs)
{
    ScopedTemporaryHome home;

    // Writes a byte-order mark and then each ASCII character as one 16-bit unit, little-endian
    // through writeShort or big-endian. The given units go raw into the slot prefix.
    const auto utf16Preset = [] (bool bigEndian, std::initializer_list<int> unitsInPrefix)
    {
        juce::MemoryOutputStream out;
        const auto write = [&] (int unit) { bigEndian ? out.writeShortBigEndian ((short) unit) : out.writeShort ((short) unit); };
        const auto writeText = [&] (const char* text)
        {
            for (; *text != 0; ++text)
                write (*text);
        };

        write (0xfeff);
        writeText ("{\"parameters\": \"<Gyrafield><PARAM id='dryLeakage' value='0.25'/></Gyrafield>\","
                   " \"effectSlots\": [{\"type\": 3, \"slotIndex\": 1, \"parameterPrefix\": \"");
        for (auto unit : unitsInPrefix)
            write (unit);
        writeText ("\"}]}");
        return out.getMemoryBlock();
    };

    struct Case
    {
        const char* name;
        std::initializer_list<int> units;
        bool loads;
    };

    // The last case pairs a high surrogate with 0xE000, which is just above the low-surrogate
    // range 0xDC00 to 0xDFFF.
    const Case cases[] = {
        { "a whole pair", { 0xd83d, 0xde00 }, true },
        { "a lone high surrogate", { 0xd800, 0x41 }, false },
        { "a lone low surrogate", { 0xdc00 }, false },
        { "a reversed pair", { 0xdc00, 0xd800 }, false },
        { "a high surrogate before a character above the low ones", { 0xd800, 0xe000 }, false },
    };

    for (const auto& c : cases)
    {
        // Every case is tried in both byte orders.
        for (const bool bigEndian : { false, true })
        {
            Processor processor;
            const auto file = utf16Preset (bigEndian, c.units);
            ASSERT_TRUE (processor.getPresetFile ("utf16").replaceWithData (file.getData(), file.getSize()));

            EXPECT_EQ (processor.loadPreset ("utf16"), c.loads) << c.name;
            // A refused load leaves dryLeakage where a new processor has it, which this test takes
            // to be 0.
            EXPECT_FLOAT_EQ (valueOf (processor, "dryLeakage"), c.loads ? 0.25f : 0.0f) << c.name;

            // Whether or not the load was taken, the resulting state must round-trip through a
            // save.
            Processor fresh;
            restore (fresh, saveState (processor));
            EXPECT_EQ (parameterValues (fresh), parameterValues (processor)) << c.name;
            EXPECT_EQ (slotSummaries (fresh), slotSummaries (processor)) << c.name;
        }
    }
}

namespace
{
/** A presets folder of exactly this many bytes: a '/', as many of the character as fit, and 'a's
    where its width leaves bytes over. */
juce::String folderOfBytes (juce::juce_wchar character, int bytes)
{
    const auto one = juce::String::charToString (character);
    const auto width = (int) one.getNumBytesAsUTF8();
    // Example: U+10FFFF is 4 bytes wide, so for 10 bytes the count is 9 / 4 = 2, and 9 - 8 = 1 'a'
    // fills the rest: '/', 'a' and two 4-byte characters make 10 bytes.
    const auto count = (bytes - 1) / width;
    return "/" + juce::String::repeatedString ("a", bytes - 1 - count * width) + juce::String::repeatedString (one, count);
}

/** Sets the process's locale for the life of the object and restores the one before. */
class ScopedLocale final
{
public:
    // The previous locale's name is copied into a std::string, since a later setlocale call may
    // overwrite the text the returned pointer refers to.
    explicit ScopedLocale (const char* name) : previous (std::setlocale (LC_ALL, nullptr))
    {
        // isSet is false when the system lacks the locale, and the test asserts it so that no case
        // silently runs under the wrong locale.
        isSet = std::setlocale (LC_ALL, name) != nullptr;
    }

    ~ScopedLocale() { std::setlocale (LC_ALL, previous.c_str()); }

    bool isSet = false;

private:
    std::string previous;
};

/** The XML document of a preset file's parameters, as the plug-in saved it. */
std::unique_ptr<juce::XmlElement> savedPresetParameters (const juce::File& file)
{
    // The preset is JSON whose "parameters" member holds the parameter XML as a string.
    const auto parsed = juce::JSON::parse (file.loadFileAsString());
    return juce::parseXML (parsed["parameters"].toString());
}

/** Every parameter of the state has an entry with a value in the saved chunk. */
void expectEveryParameterSavedWithAValue (Processor& processor, const juce::MemoryBlock& saved, const char* name)
{
    const auto document = chunkDocument (saved);
    ASSERT_NE (document, nullptr) << name;
    const auto* parameters = document->getChildByName ("PARAMETERS");
    ASSERT_NE (parameters, nullptr) << name;

    for (auto* parameter : processor.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            // getChildByAttribute returns the first child with this ID, so any further entries for
            // it are not looked at.
            const auto* entry = parameters->getChildByAttribute ("id", ranged->paramID);
            ASSERT_NE (entry, nullptr) << name << ": " << ranged->paramID;
            EXPECT_TRUE (entry->hasAttribute ("value")) << name << ": " << ranged->paramID << " is saved without a value";
        }
    }
}
} // namespace

TEST (AcceptedState, AFolderAtTheByteLimitRestoresWholeWhateverItsCharactersAreWrittenAs)
{
    // The writer escapes these, each byte of the first ones and each character of the last ones
    // as a reference, so a folder of them is written several times as long as it is.
    const std::pair<const char*, juce::juce_wchar> characters[] = {
        { "quotes", '"' },          { "ampersands", '&' },  { "less-than signs", '<' },
        { "greater-than signs", '>' }, { "apostrophes", '\'' }, { "newlines", '\n' },
        { "carriage returns", '\r' }, { "tabs", '\t' },
        { "2-byte U+07FF", 0x7ff },   { "3-byte U+FFFF", 0xffff }, { "4-byte U+10FFFF", 0x10ffff },
    };

    // The folder is tried at exactly the limit and one byte over, on both sides of the boundary.
    const auto limit = (int) host_state_format::maxFolderPathBytes;

    for (const auto& [name, character] : characters)
    {
        for (const auto bytes : { limit, limit + 1 })
        {
            const auto folder = folderOfBytes (character, bytes);
            // The helper must hit the byte count exactly, or the boundary would not be tested.
            ASSERT_EQ ((int) folder.getNumBytesAsUTF8(), bytes) << name;
            const auto what = juce::String (name) + " in " + juce::String (bytes) + " bytes";

            Processor processor;
            setValue (processor, "dryLeakage", 0.75f);
            placeSlot (processor, Processor::Delay, 1, 7);
            processor.setCustomPresetsFolder (folder);
            const auto saved = saveState (processor);

            // A folder past the limit is left out of the save, and the rest of the state restores.
            Processor fresh;
            // A folder past the limit must leave this folder in place, and one at the limit must
            // replace it exactly.
            fresh.setCustomPresetsFolder ("/fresh");
            restore (fresh, saved);
            EXPECT_FLOAT_EQ (valueOf (fresh, "dryLeakage"), 0.75f) << what;
            EXPECT_EQ (parameterValues (fresh), parameterValues (processor)) << what;
            EXPECT_EQ (slotSummaries (fresh), slotSummaries (processor)) << what;
            EXPECT_EQ (usedSlots (fresh), usedSlots (processor)) << what;
            EXPECT_TRUE (fresh.getCustomPresetsFolder() == (bytes <= limit ? folder : juce::String ("/fresh")))
                << what << ": the fresh instance's folder has " << fresh.getCustomPresetsFolder().getNumBytesAsUTF8()
                << " bytes";
        }
    }
}

TEST (AcceptedState, AParameterEntryWithoutAValueTakesTheDefaultAndTheSaveHoldsIt)
{
    ScopedTemporaryHome home;
    const juce::String entry = "<PARAM id=\"dryLeakage\"/>";

    // A processor whose dry leakage is at its default already, and one where it is not.
    for (const bool fromDefault : { true, false })
    {
        // One processor starts at the default and one at 0.75, so a wrong outcome shows up whether
        // or not the parameter was already at its default.
        const auto prepared = [fromDefault]
        {
            auto processor = std::make_unique<Processor>();

            if (! fromDefault)
                setValue (*processor, "dryLeakage", 0.75f);

            return processor;
        };

        const auto expectDefaultAndWholeSave = [&] (Processor& processor, const char* name)
        {
            // The entry has no value, so the parameter must end up at its default, in plain units.
            auto* parameter = processor.apvts.getParameter ("dryLeakage");
            EXPECT_FLOAT_EQ (valueOf (processor, "dryLeakage"), parameter->convertFrom0to1 (parameter->getDefaultValue()))
                << name;

            const auto saved = saveState (processor);
            expectEveryParameterSavedWithAValue (processor, saved, name);

            Processor fresh;
            // Setting 0.5 first shows that the restore itself writes every value, rather than
            // leaving the fresh instance's own.
            setValue (fresh, "dryLeakage", 0.5f);
            restore (fresh, saved);
            EXPECT_EQ (parameterValues (fresh), parameterValues (processor)) << name;
            EXPECT_EQ (slotSummaries (fresh), slotSummaries (processor)) << name;
        };

        // The same entry as a full host state and as a bare parameter document under the plug-in's
        // own tag.
        const std::pair<const char*, juce::String> states[] = {
            { "full host state", "<PLUGIN_STATE><PARAMETERS>" + entry + "</PARAMETERS><EFFECTS/></PLUGIN_STATE>" },
            { "bare host state", "<Gyrafield>" + entry + "</Gyrafield>" },
        };

        for (const auto& [name, text] : states)
        {
            const auto processor = prepared();
            restore (*processor, text);
            expectDefaultAndWholeSave (*processor, name);
        }

        // The same entry through a preset, which is then saved and loaded back in a new instance.
        const auto processor = prepared();
        writePresetText (*processor, "no-value",
                         "{\"parameters\": \"<Gyrafield>" + entry.replace ("\"", "\\\"") + "</Gyrafield>\", \"effectSlots\": []}");
        ASSERT_TRUE (processor->loadPreset ("no-value"));
        expectDefaultAndWholeSave (*processor, "preset");

        ASSERT_TRUE (processor->savePreset ("saved"));
        Processor fresh;
        ASSERT_TRUE (fresh.loadPreset ("saved"));
        EXPECT_EQ (parameterValues (fresh), parameterValues (*processor));
    }
}

TEST (AcceptedState, AnUnusualParameterTagIsSavedAsThePluginsOwnAndRestoresUnderAnyLocale)
{
    ScopedTemporaryHome home;
    const juce::String ownTag = "Gyrafield";
    // Builds a single dryLeakage entry with a value, so that different values can tell the
    // restores apart.
    const auto entries = [] (float value) { return "<PARAM id=\"dryLeakage\" value=\"" + juce::String (value) + "\"/>"; };
    const auto presetWith = [] (const juce::String& parameters)
    {
        return "{\"parameters\": \"" + parameters.replace ("\"", "\\\"") +
               "\", \"effectSlots\": [{\"type\": 3, \"slotIndex\": 1, \"instanceId\": 7, \"parameterPrefix\": \"delay2_\"}]}";
    };

    // 128 bytes of a letter the framework takes in a name under a UTF-8 locale and not under C.
    const auto accented = juce::String::repeatedString (juce::String::charToString (0xe9), 64);

    struct Case
    {
        const char* name;
        bool isPreset;
        juce::String text;
    };

    // Both tags that differ only in letter case and accented tags must be read, and then saved
    // under the plug-in's own names.
    const Case cases[] = {
        { "a preset's tag of accented letters", true,
          presetWith ("<" + accented + ">" + entries (0.25f) + "</" + accented + ">") },
        { "a preset's tag in other letter case", true, presetWith ("<GYRAFIELD>" + entries (0.25f) + "</GYRAFIELD>") },
        { "a host state's parameters in other letter case", false,
          "<PLUGIN_STATE><parameters>" + entries (0.25f) + "</parameters><EFFECTS><EFFECT type=\"3\" slotIndex=\"1\" "
          "instanceId=\"7\" parameterPrefix=\"delay2_\"/></EFFECTS></PLUGIN_STATE>" },
        { "a bare host state in other letter case", false, "<GYRAFIELD>" + entries (0.25f) + "</GYRAFIELD>" },
    };

    for (const auto& c : cases)
    {
        Processor processor;
        juce::MemoryBlock savedState;

        {
            // The unusual states are read, and saved, under a UTF-8 locale.
            const ScopedLocale utf8 ("C.UTF-8");
            ASSERT_TRUE (utf8.isSet);

            if (c.isPreset)
            {
                writePresetText (processor, "unusual", c.text);
                ASSERT_TRUE (processor.loadPreset ("unusual")) << c.name;
            }
            else
            {
                restore (processor, c.text);
            }

            ASSERT_FLOAT_EQ (valueOf (processor, "dryLeakage"), 0.25f) << c.name << ": the state is read";
            // Reading the state must leave the parameter state's type as the plug-in's own tag,
            // whatever tag the input had.
            EXPECT_EQ (processor.apvts.state.getType().toString(), ownTag) << c.name;
            ASSERT_TRUE (processor.savePreset ("saved")) << c.name;
            savedState = saveState (processor);

            // The saved preset's parameter XML must also carry the plug-in's own tag.
            const auto parameters = savedPresetParameters (processor.getPresetFile ("saved"));
            EXPECT_EQ (parameters != nullptr ? parameters->getTagName() : juce::String ("(none)"), ownTag)
                << c.name << ": the saved preset's parameters";
        }

        // Both saves are read back under the C locale, so they must restore with no dependence on
        // the locale.
        const ScopedLocale plain ("C");
        ASSERT_TRUE (plain.isSet);

        Processor fromPreset;
        ASSERT_TRUE (fromPreset.loadPreset ("saved")) << c.name;
        EXPECT_FLOAT_EQ (valueOf (fromPreset, "dryLeakage"), 0.25f) << c.name << ": the saved preset";
        EXPECT_EQ (parameterValues (fromPreset), parameterValues (processor)) << c.name << ": the saved preset";
        EXPECT_EQ (slotSummaries (fromPreset), slotSummaries (processor)) << c.name << ": the saved preset";

        Processor fromState;
        restore (fromState, savedState);
        EXPECT_EQ (parameterValues (fromState), parameterValues (processor)) << c.name << ": the saved state";
        EXPECT_EQ (slotSummaries (fromState), slotSummaries (processor)) << c.name << ": the saved state";

        // The bare form is still told by the plug-in's own tag, and by no tag the file brought.
        restore (processor, "<" + ownTag + ">" + entries (0.5f) + "</" + ownTag + ">");
        EXPECT_FLOAT_EQ (valueOf (processor, "dryLeakage"), 0.5f) << c.name;
        // A lowercase PARAMETERS tag is not taken as the bare form, so the value stays at 0.5 from
        // the restore before.
        restore (processor, "<parameters>" + entries (0.75f) + "</parameters>");
        EXPECT_FLOAT_EQ (valueOf (processor, "dryLeakage"), 0.5f) << c.name;
    }
}
