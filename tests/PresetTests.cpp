/*
 * Exercises savePreset and loadPreset on a Processor inside a temporary home. It covers the file a
 * save writes and what a load applies to parameters, effect slots and sequencer steps. It also
 * checks which malformed or oddly encoded files are refused and which are read. Listeners and
 * change messages must be told exactly once, and only when the call succeeds. The last tests run
 * loads and state restores while audio blocks are processed on other threads; the audio must stay
 * finite and every block must hear one whole state.
 */
#include "EngineTestSupport.h"
#include "StateTestSupport.h"
#include "effects/FilterEffect.h"

#include <thread>

using namespace state_testing;

namespace
{
/** Counts the processor's change messages, delivered by pumping the message loop. */
struct ChangeCounter final : juce::ChangeListener
{
    // Registers for the counter's lifetime and unregisters in the destructor, so the counter must
    // not outlive the processor.
    explicit ChangeCounter (Processor& p) : processor (p) { processor.addChangeListener (this); }
    ~ChangeCounter() override { processor.removeChangeListener (this); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    /** The count after a while of the message loop: for checking that nothing is announced. */
    int settle()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (quietWindowMs);
        return count;
    }

    /** The count once a first message has arrived, however late, and the loop has run as long
        again for any second one. */
    int settleAfterTheFirst()
    {
        testing_helpers::waitForThenRun ([this] { return count > 0; }, quietWindowMs);
        return count;
    }

    // Length, in milliseconds, of each stretch the message loop is run for.
    static constexpr int quietWindowMs = 30;

    Processor& processor;
    int count = 0;
};

/** Records each presetLoaded call, and whether another thread could take processLock then: a
    listener (an editor rebuilding its tiles) must never hold up the audio thread. */
struct RecordingListener final : Processor::PresetListener
{
    RecordingListener (Processor& p, std::vector<juce::String>& log, const juce::String& tag)
        : processor (p), calls (log), name (tag)
    {
        processor.addPresetListener (this);
    }

    ~RecordingListener() override { processor.removePresetListener (this); }

    void presetLoaded (const juce::String& presetName) override
    {
        // The lock is tried from a new thread because juce::CriticalSection is reentrant: taken
        // from this thread, it would succeed even if the caller held it.
        bool lockWasFree = false;
        std::thread (
            [&]
            {
                lockWasFree = processor.processLock.tryEnter();
                if (lockWasFree)
                    processor.processLock.exit();
            })
            .join();

        // Entries have the form tag:preset:unlocked or tag:preset:locked, so a test can compare
        // the whole sequence of calls, in order, with one expectation.
        calls.push_back (name + ":" + presetName + (lockWasFree ? ":unlocked" : ":locked"));
    }

    Processor& processor;
    std::vector<juce::String>& calls;
    juce::String name;
};

// A plain copy of one active slot's fields that can be compared and printed, so a failing
// expectation shows every field.
struct SlotDetail
{
    int type, slotIndex, instanceId, guiX, guiY;
    juce::String prefix;
    float distanceVolume;
    bool isActive;

    bool operator== (const SlotDetail& o) const
    {
        return type == o.type && slotIndex == o.slotIndex && instanceId == o.instanceId && guiX == o.guiX &&
               guiY == o.guiY && prefix == o.prefix && distanceVolume == o.distanceVolume && isActive == o.isActive;
    }
};

// googletest finds this overload and uses it to print a SlotDetail when an expectation fails.
void PrintTo (const SlotDetail& s, std::ostream* os)
{
    *os << "{" << s.type << ", " << s.slotIndex << ", " << s.instanceId << ", " << s.guiX << ", " << s.guiY << ", \""
        << s.prefix << "\", " << s.distanceVolume << ", " << s.isActive << "}";
}

std::vector<SlotDetail> slotDetails (Processor& processor)
{
    // Holding processLock keeps another thread from changing the slot list while it is copied.
    const juce::ScopedLock lock (processor.processLock);
    std::vector<SlotDetail> result;

    for (const auto& s : processor.activeSlots)
        result.push_back ({ (int) s.type, s.slotIndex, s.instanceId, s.guiPositionX, s.guiPositionY, s.parameterPrefix,
                            s.distanceVolume, s.isActive });

    return result;
}

void writePreset (const Processor& processor, const juce::String& name, const juce::String& text)
{
    // Writes the text directly as the preset file for name, without savePreset, so tests can load
    // hand-made content.
    ASSERT_TRUE (processor.getPresetFile (name).replaceWithText (text));
}

/** A processor with random settings, movement by hand, and three placed slots. */
void setUpAVariedState (Processor& processor)
{
    // The fixed seed gives the same parameter values on every call, so two processors set up this
    // way match.
    juce::Random random (11);
    randomiseParameters (processor, random);
    // Set after randomising, so the random value for movementType is overwritten.
    setValue (processor, "movementType", 0.0f);

    // Three slots, two of them Delays, with instance ids out of order.
    for (auto [type, id] : { std::pair{ Processor::Delay, 4 }, { Processor::Reverb, 9 }, { Processor::Delay, 2 } })
        processor.addEffectSlot (type, id);

    const juce::ScopedLock lock (processor.processLock);
    int k = 1;
    // Gives each slot its own position and volume from k = 1 to 3; the second slot, for example,
    // gets x 210, y 60 and volume 0.5.
    for (auto& slot : processor.activeSlots)
    {
        slot.guiPositionX = 100 * k + 10;
        slot.guiPositionY = 30 * k;
        slot.distanceVolume = 0.25f * (float) k;
        ++k;
    }
}
} // namespace

TEST (Presets, SaveWritesOneCleanFileNamedAfterThePresetAndAnnouncesIt)
{
    ScopedTemporaryHome home;
    Processor processor;
    ChangeCounter changes (processor);
    // A name with spaces, dots, a slash and a non-ASCII letter.
    EXPECT_TRUE (processor.savePreset (juce::String::fromUTF8 ("My preset 1.0 / f\xc3\xbcr")));
    // Exactly one change message is sent for the save.
    EXPECT_EQ (changes.settleAfterTheFirst(), 1);

    const auto folder = defaultPresetsFolder (home.getFolder());
    const auto files =
        folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no);
    ASSERT_EQ (files.size(), 1);
    // The spaces, the dots and the slash each become an underscore, the non-ASCII letter stays,
    // and .json is appended.
    EXPECT_EQ (files[0].getFileName(), juce::String::fromUTF8 ("My_preset_1_0___f\xc3\xbcr.json"));

    const auto text = files[0].loadFileAsString();
    // The file is one line, with no carriage return and no line feed.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.contains ("\"presetName\": \"My preset 1.0 / f\\u00fcr\""));
    EXPECT_TRUE (text.contains ("\"effectSlots\": []"));
}

TEST (Presets, EmptyNameOrUnwritableTargetWritesNothingAndStaysQuiet)
{
    ScopedTemporaryHome home;
    Processor processor;
    ChangeCounter changes (processor);

    EXPECT_FALSE (processor.savePreset (""));
    // The empty name fails before any folder is made: nothing named Library appears under the home
    // folder.
    EXPECT_FALSE (home.getFolder().getChildFile ("Library").exists());

    // A folder that is not empty, standing where the file should go, cannot be replaced.
    ASSERT_TRUE (processor.getPresetFile ("blocked").getChildFile ("inside").create());
    EXPECT_FALSE (processor.savePreset ("blocked"));
    EXPECT_TRUE (processor.getPresetFile ("blocked").isDirectory());
    // The blocking folder stays the only entry, so no partial or temporary file is left beside it.
    EXPECT_EQ (processor.getPresetsDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_EQ (changes.settle(), 0);
}

TEST (Presets, SaveAndLoadReproduceTheStateAndTellTheListenersOnce)
{
    ScopedTemporaryHome home;
    Processor original;
    setUpAVariedState (original);
    ASSERT_TRUE (original.savePreset ("full"));
    // The second save replaces the first file, so the file holds the later state.
    ASSERT_TRUE (original.savePreset ("full")); // saved twice: one file, the later state

    Processor loaded;
    std::vector<juce::String> calls;
    RecordingListener first (loaded, calls, "first"), second (loaded, calls, "second");
    ChangeCounter changes (loaded);
    // A Filter slot that the preset does not contain, so the load has to remove it.
    placeSlot (loaded, Processor::Filter, 0, 1);
    EXPECT_TRUE (loaded.loadPreset ("full"));

    EXPECT_EQ (parameterValues (loaded), parameterValues (original));
    EXPECT_EQ (slotDetails (loaded), slotDetails (original));
    EXPECT_EQ (usedSlots (loaded), usedSlots (original));
    // Listeners are called in reverse order of registration, each with processLock free.
    EXPECT_EQ (calls, (std::vector<juce::String>{ "second:full:unlocked", "first:full:unlocked" }));
    EXPECT_EQ (changes.settleAfterTheFirst(), 1);
    EXPECT_EQ (original.getPresetsDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST (Presets, LoadedStateAndRestoredStateRenderTheSameAudioAsTheOriginal)
{
    ScopedTemporaryHome home;
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    // All three processors are prepared at the same rate and block size, so any difference in the
    // samples comes from what was loaded or restored.
    auto original = engine_testing::makePrepared (sampleRate, blockSize);
    setUpAVariedState (*original);
    setValue (*original, "distanceControlX", 0.3f);
    ASSERT_TRUE (original->savePreset ("sound"));
    // The host-style state chunk of the same state, restored into a third processor below.
    const auto chunk = saveState (*original);

    auto fromPreset = engine_testing::makePrepared (sampleRate, blockSize);
    fromPreset->loadPreset ("sound");
    auto fromChunk = engine_testing::makePrepared (sampleRate, blockSize);
    restore (*fromChunk, chunk);

    const auto input = testing_helpers::makeNoise ((int) sampleRate / 2, 2, 5);
    const auto expected = engine_testing::render (*original, input, blockSize);
    // The original must make sound; otherwise matching silence would prove nothing.
    ASSERT_GT (testing_helpers::rms (expected, 0), 0.0);

    for (auto* copy : { fromPreset.get(), fromChunk.get() })
    {
        const auto output = engine_testing::render (*copy, input, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), expected.getSample (ch, i)) << ch << " " << i;
    }
}

TEST (Presets, MissingFileChangesNothingAndAnnouncesNothing)
{
    ScopedTemporaryHome home;
    Processor processor;
    std::vector<juce::String> calls;
    RecordingListener listener (processor, calls, "l");
    ChangeCounter changes (processor);
    placeSlot (processor, Processor::Chorus, 1, 3);
    ASSERT_TRUE (processor.getPresetFile ("folder").createDirectory());
    const auto before = saveState (processor);

    // A missing file and a folder standing at the file's path both fail.
    for (auto* name : { "absent", "folder" })
        EXPECT_FALSE (processor.loadPreset (name)) << name;

    // The state is byte for byte what it was before.
    EXPECT_TRUE (saveState (processor) == before);
    EXPECT_TRUE (calls.empty());
    EXPECT_EQ (changes.settle(), 0);
}

TEST (Presets, UnreadableTextChangesNothingAndAnnouncesNothing)
{
    ScopedTemporaryHome home;
    Processor processor;
    std::vector<juce::String> calls;
    RecordingListener listener (processor, calls, "l");
    ChangeCounter changes (processor);
    placeSlot (processor, Processor::Chorus, 1, 3);
    setValue (processor, "dryLeakage", 0.4f);
    const auto before = saveState (processor);

    using namespace std::string_literals;
    // Each case is written as raw bytes, so the framework's own detection and decoding of text
    // runs on it.
    const std::vector<std::pair<const char*, std::string>> cases{
        { "empty", "" },
        { "array", "[]" },
        { "notJson", "effectSlots" },
        { "deep", std::string (50000, '[') },
        { "bomReadAsLatin1", "\xc3\xaf\xc2\xbb\xc2\xbf{}" },
        { "binary", "{\"a\": \"\xff\xfe\"}" },
        { "bomThenBinary", "\xef\xbb\xbf{\"a\": \"\xff\"}" },
        { "bomAlone", "\xef\xbb\xbf" },
        { "utf16NotAnObject", "\xff\xfe[\0]\0"s },
        // The framework's number reading goes on past the zero, where each 0xb3 reads as a '3'.
        { "minusBeforeZero", "{\"a\":[-\n\0\xb3\xb3\xb3]}"s },
        // A zero and a blank in two bytes each, which the framework lets through as UTF-8.
        { "overlong", "{\"a\": \"\xc0\x80\xc0\xa0\"}" },
    };

    for (const auto& [name, content] : cases)
    {
        ASSERT_TRUE (processor.getPresetFile (name).replaceWithData (content.data(), content.size()));
        EXPECT_FALSE (processor.loadPreset (name)) << name;
        // After each refused load the state is still the one captured before the loop, so every
        // case starts from the same state.
        EXPECT_TRUE (saveState (processor) == before) << name;
    }

    EXPECT_TRUE (calls.empty());
    EXPECT_EQ (changes.settle(), 0);
}

TEST (Presets, TextEncodingsTheFrameworkReadsLoadTheSamePreset)
{
    ScopedTemporaryHome home;
    Processor original;
    setUpAVariedState (original);
    ASSERT_TRUE (original.savePreset ("saved"));
    const auto text = original.getPresetFile ("saved").loadFileAsString();
    ASSERT_TRUE (text.startsWithChar ('{'));

    // Builds the saved text as bytes after the given byte-order mark, either as UTF-8 or as UTF-16
    // in the given byte order.
    const auto withMark = [&text] (std::initializer_list<int> mark, bool utf16, bool bigEndian)
    {
        juce::MemoryOutputStream out;
        for (auto b : mark)
            out.writeByte ((char) b);

        if (! utf16)
            out << text;
        else
            for (auto p = text.toUTF16(); ! p.isEmpty(); ++p)
                bigEndian ? out.writeShortBigEndian ((short) *p) : out.writeShort ((short) *p);

        return out.getMemoryBlock();
    };

    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases{
        { "utf8Bom", withMark ({ 0xef, 0xbb, 0xbf }, false, false) },
        { "utf16LittleEndian", withMark ({ 0xff, 0xfe }, true, false) },
        { "utf16BigEndian", withMark ({ 0xfe, 0xff }, true, true) },
    };

    for (const auto& [name, content] : cases)
    {
        Processor loaded;
        std::vector<juce::String> calls;
        RecordingListener listener (loaded, calls, "l");
        ASSERT_TRUE (loaded.getPresetFile (name).replaceWithData (content.getData(), content.getSize()));

        EXPECT_TRUE (loaded.loadPreset (name)) << name;
        EXPECT_EQ (parameterValues (loaded), parameterValues (original)) << name;
        EXPECT_EQ (slotDetails (loaded), slotDetails (original)) << name;
        // One listener call per load, tagged with that file's name.
        EXPECT_EQ (calls, std::vector<juce::String>{ "l:" + juce::String (name) + ":unlocked" });
    }
}

TEST (Presets, EmptyObjectClearsTheSlotsAndKeepsTheParameters)
{
    ScopedTemporaryHome home;
    Processor processor;
    std::vector<juce::String> calls;
    RecordingListener listener (processor, calls, "l");
    placeSlot (processor, Processor::Chorus, 1, 3);
    setValue (processor, "dryLeakage", 0.4f);
    // lastStep is changed so the test can see the load reset it.
    processor.lastStep = 5;
    const auto valuesBefore = parameterValues (processor);

    writePreset (processor, "empty", "{}");
    // {} has no members, so the slots are cleared, the parameters stay as they are, and lastStep
    // returns to 0.
    EXPECT_TRUE (processor.loadPreset ("empty"));

    EXPECT_TRUE (processor.activeSlots.empty());
    EXPECT_TRUE (usedSlots (processor).empty());
    EXPECT_EQ (parameterValues (processor), valuesBefore);
    EXPECT_EQ (processor.lastStep.load(), 0);
    EXPECT_EQ (calls, std::vector<juce::String>{ "l:empty:unlocked" });
}

TEST (Presets, SlotEntriesAreTakenAsStoredWithinTheProcessorsBounds)
{
    ScopedTemporaryHome home;
    Processor processor;
    placeSlot (processor, Processor::Chorus, 1, 3);

    juce::String many;
    // Fifty more entries cycle type through 1 to 13 and slot index through 0 to 2, which makes 57
    // object entries in all.
    for (int i = 0; i < 50; ++i)
        many << ", {\"type\": " << (1 + i % 13) << ", \"slotIndex\": " << ((i / 13) % 3) << "}";

    writePreset (
        processor, "slots",
        R"({"effectSlots": [{"type": 3, "slotIndex": 1}, {"type": 0}, {"type": 14}, {"type": 2, "slotIndex": 3},
                    {"type": 2, "slotIndex": -1}, {"type": 5, "isActive": false, "instanceId": 6, "guiPositionX": 40,
                     "guiPositionY": 70, "distanceVolume": 0.5, "parameterPrefix": "filter1_"},
                    {"type": 3, "slotIndex": 1, "instanceId": 99}, "text", 4)" +
            many + "]}");
    // The result is not checked; the expectations below look at the state instead.
    processor.loadPreset ("slots");

    const auto slots = slotDetails (processor);
    // Only 39 of the 57 object entries are kept; "text" and 4 are skipped.
    ASSERT_EQ (slots.size(), 39u);
    const std::vector<SlotDetail> firstSix{
        { 3, 1, 0, 0, 0, "", 0.0f, true },  { 0, 0, 0, 0, 0, "", 0.0f, true },
        { 14, 0, 0, 0, 0, "", 0.0f, true }, { 2, 3, 0, 0, 0, "", 0.0f, true },
        { 2, -1, 0, 0, 0, "", 0.0f, true }, { 5, 0, 6, 40, 70, "filter1_", 0.5f, true },
    };
    // Slot values are kept as stored, even type 0, type 14 and slot indices 3 and -1; missing
    // fields become zero or empty.
    EXPECT_EQ (std::vector<SlotDetail> (slots.begin(), slots.begin() + 6), firstSix);
    const auto used = usedSlots (processor);
    EXPECT_EQ (used.size(), 35u); // four invalid entries among the 39
    // The Chorus slot placed before the load is used once, not twice.
    EXPECT_EQ (std::count (used.begin(), used.end(), slotIndexInTable (Processor::Chorus, 1)), 1);
}

TEST (Presets, SequencerStepsApplyByTheirStepNumber)
{
    ScopedTemporaryHome home;
    Processor processor;
    setValue (processor, Processor::getSequencerStepEffectTypeParamID (7), 4.0f);
    setValue (processor, Processor::getSequencerStepSlotRepeatParamID (9), 3.0f);

    writePreset (processor, "steps", R"({"sequencerSteps": [{"step": 20, "effectType": 3}, {"step": 5, "effectType": 20,
        "slotIndex": 9, "slotRepeat": 99}, {"step": 2, "effectType": 1, "slotIndex": 1, "slotRepeat": 4},
        {"step": 2, "effectType": 6, "slotIndex": 2, "slotRepeat": 5}, {"effectType": 13}, {"step": 9, "slotRepeat": 1e999},
        {"step": -1, "effectType": 2}, "x"]})");
    processor.loadPreset ("steps");

    const auto step = [&] (int i)
    {
        return std::array<float, 3>{ valueOf (processor, Processor::getSequencerStepEffectTypeParamID (i)),
                                     valueOf (processor, Processor::getSequencerStepSlotIndexParamID (i)),
                                     valueOf (processor, Processor::getSequencerStepSlotRepeatParamID (i)) };
    };

    // Step 5's values are clamped: effect type 20 becomes 14, slot index 9 becomes 3 and repeat 99
    // becomes 8.
    EXPECT_EQ (step (5), (std::array<float, 3>{ 14.0f, 3.0f, 8.0f }));
    // Step 2 appears twice and the later entry wins.
    EXPECT_EQ (step (2), (std::array<float, 3>{ 6.0f, 2.0f, 5.0f }));
    EXPECT_EQ (step (0), (std::array<float, 3>{ 13.0f, 0.0f, 1.0f })); // no "step": step 0; no repeat: 1
    EXPECT_EQ (step (7), (std::array<float, 3>{ 4.0f, 0.0f, 1.0f }));  // not named: kept
    EXPECT_EQ (step (9), (std::array<float, 3>{ 0.0f, 0.0f, 3.0f }));  // not finite: kept
}

TEST (Presets, NumbersStoredAsTextAreReadAsTheFrameworkReadsThem)
{
    ScopedTemporaryHome home;

    // Text is read as the framework reads it: a sign and a leading blank are accepted and decimals
    // are truncated. A second sign or a letter before the digits gives 0, and values past int are
    // clamped.
    const std::vector<std::pair<const char*, int>> cases{
        { "+3", 3 }, { " +3", 3 }, { "3.9", 3 }, { "-3", -3 }, { "+-3", 0 }, { "x3", 0 }, { "+99999999999", std::numeric_limits<int>::max() },
    };

    for (const auto& [stored, expected] : cases)
    {
        Processor processor;
        const juce::String quoted = "\"" + juce::String (stored) + "\"";
        writePreset (processor, "text",
                     "{\"effectSlots\": [{\"type\": " + quoted + ", \"instanceId\": " + quoted +
                         "}], \"sequencerSteps\": [{\"step\": 2, \"slotRepeat\": " + quoted + "}]}");
        ASSERT_TRUE (processor.loadPreset ("text")) << stored;

        const auto slots = slotDetails (processor);
        ASSERT_EQ (slots.size(), 1u) << stored;
        EXPECT_EQ (slots[0].type, expected) << stored;
        EXPECT_EQ (slots[0].instanceId, expected) << stored;
        // slotRepeat is clamped to 1 to 8, so 0 and -3 become 1 and the int maximum becomes 8.
        EXPECT_EQ (valueOf (processor, Processor::getSequencerStepSlotRepeatParamID (2)), (float) juce::jlimit (1, 8, expected))
            << stored;
    }
}

TEST (Presets, NumbersTooLongForTheFrameworkToAddUpAreRefused)
{
    // The framework's JSON parser adds a whole part up in an int64 and an exponent in an int; longer
    // runs overflow them. Leading zeros add nothing, and inside a string nothing is added up.
    ScopedTemporaryHome home;

    const std::vector<std::pair<const char*, bool>> cases{
        { "999999999999999999", true },          { "1234567890123456789", false },
        { "0000000000000000000003", true },      { "-1234567890123456789.5", false },
        { "3e999999999", true },                 { "3e4294967297", false },
        { "3E-0000000000000001", true },         { "3.5e+1234567890", false },
        { "0.12345678901234567890123456789", true }, { "\"3e4294967297\"", true },
    };

    for (const auto& [number, loads] : cases)
    {
        Processor processor;
        writePreset (processor, "long", juce::String ("{\"effectSlots\": [{\"type\": 3, \"instanceId\": ") + number + "}]}");
        EXPECT_EQ (processor.loadPreset ("long"), loads) << number;
        // A refused file adds no slot: the whole load fails instead of storing a wrongly added-up
        // number.
        EXPECT_EQ (slotDetails (processor).size(), loads ? 1u : 0u) << number;
    }
}

TEST (Presets, AnAttributeNamedTwiceInTheParameterTextIsReadAsItsFirst)
{
    ScopedTemporaryHome home;
    Processor processor;
    writePreset (
        processor, "twice",
        R"({"parameters": "<P><PARAM id=\"dryLeakage\" value=\"0.5\" value=\"1\"/><PARAM id=\"stepNumber\" id=\"dryLeakage\" value=\"9\"/></P>"})");
    ASSERT_TRUE (processor.loadPreset ("twice"));

    EXPECT_FLOAT_EQ (valueOf (processor, "dryLeakage"), 0.5f);
    // In the second PARAM the first id wins, so its value 9 goes to stepNumber and not to
    // dryLeakage.
    EXPECT_FLOAT_EQ (valueOf (processor, "stepNumber"), 9.0f);

    // The state written afterwards holds the value that was read, and reads back to itself.
    const auto saved = saveState (processor);
    Processor again;
    restore (again, saved);
    EXPECT_EQ (parameterValues (again), parameterValues (processor));
    // Saving, restoring and saving again gives identical bytes.
    EXPECT_TRUE (saveState (again) == saved);
}

TEST (Presets, PartialParameterTextLeavesTheOthersAlone)
{
    ScopedTemporaryHome home;
    Processor processor;
    setValue (processor, "dryLeakage", 0.4f);
    setValue (processor, "stepNumber", 6.0f);
    setValue (processor, "autoMoveSmoothness", 3.0f);

    writePreset (
        processor, "partial",
        R"({"parameters": "<Other><PARAM id=\"stepNumber\" value=\"9\"/><PARAM id=\"dryLeakage\" value=\"inf\"/><PARAM id=\"nothing\" value=\"1\"/></Other>"})");
    processor.loadPreset ("partial");

    EXPECT_FLOAT_EQ (valueOf (processor, "stepNumber"), 9.0f);
    // The value inf is not applied, so dryLeakage keeps 0.4; the unknown id is ignored, and
    // autoMoveSmoothness, which is not named, keeps 3.
    EXPECT_FLOAT_EQ (valueOf (processor, "dryLeakage"), 0.4f);
    EXPECT_FLOAT_EQ (valueOf (processor, "autoMoveSmoothness"), 3.0f);

    // The parameter tree keeps the plug-in's own type: a bare state is told by it, not by the
    // tag the preset brought.
    restore (processor, "<other><PARAM id=\"stepNumber\" value=\"2\"/></other>");
    // A bare state under another tag changes nothing.
    EXPECT_FLOAT_EQ (valueOf (processor, "stepNumber"), 9.0f);
    restore (processor, "<Gyrafield><PARAM id=\"stepNumber\" value=\"2\"/></Gyrafield>");
    EXPECT_FLOAT_EQ (valueOf (processor, "stepNumber"), 2.0f);
}

// That the audio thread never waits on these calls is measured in StateConcurrencyTests.
TEST (Presets, RestoresSavesAndLoadsOnTwoThreadsBetweenBlocksKeepTheAudioFiniteAndTheSlotsWhole)
{
    ScopedTemporaryHome home;
    auto processor = engine_testing::makePrepared (48000.0, 128);
    setUpAVariedState (*processor);
    const auto chunk = saveState (*processor);
    ASSERT_TRUE (processor->savePreset ("busy"));

    std::atomic<bool> done{ false };
    // Plays the host: a hundred state restores and saves, running at the same time as the block
    // loop below.
    std::thread host (
        [&]
        {
            for (int i = 0; i < 100; ++i)
            {
                restore (*processor, chunk);
                saveState (*processor);
            }
            done = true;
        });

    auto block = testing_helpers::makeNoise (128, 2, 3);
    int blocks = 0;
    // Runs until the host thread is done and at least 100 blocks have been processed, loading the
    // preset every 20 blocks.
    while (! done || blocks < 100)
    {
        if (blocks % 20 == 0)
            processor->loadPreset ("busy");

        engine_testing::process (*processor, block);
        ASSERT_TRUE (testing_helpers::allFinite (block));
        ++blocks;
    }

    host.join();
    // All three slots of the varied state remain, so no load or restore left the list half built.
    EXPECT_EQ (slotSummaries (*processor).size(), 3u);
}

TEST (Presets, BlocksDuringLoadsAndRestoresHearTheOldStateOrTheNewNeverAMix)
{
    // Two states that share a Filter slot but differ in its settings and in the second slot: a
    // block that pushes one state's Filter settings while the other's slot list plays is a mix.
    struct Sound
    {
        Processor::EffectType second;
        float filterType, cutoff;
    };
    const Sound sounds[]{ { Processor::Delay, 0.0f, 300.0f }, { Processor::Reverb, 2.0f, 5000.0f } };

    struct Case
    {
        const char* name;
        std::function<void (Processor&, int sound)> apply;
    };

    ScopedTemporaryHome home;
    auto processor = engine_testing::makePrepared (48000.0, 64);
    std::array<juce::MemoryBlock, 2> chunks;

    // Each state starts from resetAll, so the two states differ only in their second slot and in
    // the Filter's type and cutoff.
    for (int i = 0; i < 2; ++i)
    {
        processor->resetAll();
        processor->addEffectSlot (Processor::Filter, 1);
        processor->addEffectSlot (sounds[i].second, 2);
        engine_testing::setSlot (*processor, Processor::Filter, 0, "type", sounds[i].filterType);
        engine_testing::setSlot (*processor, Processor::Filter, 0, "cutoff", sounds[i].cutoff);
        ASSERT_TRUE (processor->savePreset ("sound" + juce::String (i)));
        chunks[(size_t) i] = saveState (*processor);
    }

    const Case cases[]{ { "preset load", [] (Processor& p, int sound) { p.loadPreset ("sound" + juce::String (sound)); } },
                        { "state restore", [&chunks] (Processor& p, int sound) { restore (p, chunks[(size_t) sound]); } } };

    for (const auto& c : cases)
    {
        std::atomic<bool> done{ false };
        std::atomic<int> blocks{ 0 }, mixed{ 0 };
        auto& filter = *processor->slotEffects.filterEffects[0];

        std::thread audio (
            [&]
            {
                auto block = testing_helpers::makeNoise (64, 2, 3);

                while (! done)
                {
                    // Held around the block too, so the list read after it is the one it played.
                    const juce::ScopedLock lock (processor->processLock);
                    engine_testing::process (*processor, block);

                    // A block counts as mixed when the slot list holds one sound's second effect
                    // while the Filter's type or cutoff (with 1 Hz of slack) is not that sound's.
                    for (const auto& sound : sounds)
                        for (const auto& entry : processor->activeSlots)
                            if (entry.type == sound.second &&
                                (filter.getFilterType() != (int) sound.filterType ||
                                 std::abs (filter.getCutoffFrequency() - sound.cutoff) > 1.0f))
                                ++mixed;

                    ++blocks;
                }
            });

        bool stalled = false;

        for (int i = 0; i < 50 && ! stalled; ++i)
        {
            // Alternates between sound 0 and sound 1.
            c.apply (*processor, i % 2);

            // The changes come in pairs without a block between them; then at least one whole
            // block renders what they left.
            if (i % 2 == 1)
            {
                const auto seen = blocks.load();
                // If two more blocks do not arrive, the loop stops and the test reports a stall
                // instead of counting on blocks that never ran.
                stalled = ! testing_helpers::spinUntil ([&] { return blocks.load() >= seen + 2; });
            }
        }

        done = true;
        audio.join();

        // A stall would make the mixed count below prove nothing, so it is reported as a failure
        // of its own.
        EXPECT_FALSE (stalled) << c.name << ": the blocks stopped after " << blocks.load();
        EXPECT_EQ (mixed.load(), 0) << c.name << ", in " << blocks.load() << " blocks";
    }
}
