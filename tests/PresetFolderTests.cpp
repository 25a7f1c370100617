/*
 * Checks where the processor keeps its preset files, using a temporary home folder. The default
 * folder is created when first asked for. A custom folder is used only while it is an absolute
 * path to an existing directory. Every preset name maps to a .json file directly inside whichever
 * folder is in use.
 */
#include "StateTestSupport.h"

using namespace state_testing;

TEST (PresetFolder, DefaultFolderIsCreatedUnderHomeWhenMissing)
{
    ScopedTemporaryHome home;
    const Processor processor;
    const auto expected = defaultPresetsFolder (home.getFolder());
    // The default folder's parent must not exist yet, so the lookup below is what creates the
    // whole path.
    ASSERT_FALSE (expected.getParentDirectory().exists());

    EXPECT_EQ (processor.getPresetsDirectory(), expected);
    EXPECT_TRUE (expected.isDirectory());
    // Spaces in the preset name become underscores, and the .json extension is appended.
    EXPECT_EQ (processor.getPresetFile ("My Preset 1"), expected.getChildFile ("My_Preset_1.json"));
}

TEST (PresetFolder, CustomFolderIsUsedOnlyWhileItIsAnAbsoluteExistingFolder)
{
    ScopedTemporaryHome home;
    const auto custom = home.getFolder().getChildFile ("mine");
    const auto plainFile = home.getFolder().getChildFile ("file.txt");
    ASSERT_TRUE (plainFile.create());
    const auto fallback = defaultPresetsFolder (home.getFolder());

    Processor processor;

    ASSERT_TRUE (custom.createDirectory());
    processor.setCustomPresetsFolder (custom.getFullPathName());
    EXPECT_EQ (processor.getPresetsDirectory(), custom);
    EXPECT_EQ (processor.getPresetFile ("a.b"), custom.getChildFile ("a_b.json"));
    // While the custom folder is in use, the default folder is never created.
    EXPECT_FALSE (fallback.exists());

    ASSERT_TRUE (custom.deleteRecursively());
    // Deleting the custom folder makes the next lookup fall back to the default folder and create
    // it. The stored setting is kept, so recreating the custom folder switches back to it.
    EXPECT_EQ (processor.getPresetsDirectory(), fallback);
    EXPECT_TRUE (fallback.isDirectory());
    EXPECT_EQ (processor.getCustomPresetsFolder(), custom.getFullPathName());

    ASSERT_TRUE (custom.createDirectory());
    EXPECT_EQ (processor.getPresetsDirectory(), custom);

    // A plain file and both relative paths are refused, each in favour of the default folder.
    for (const auto& unusable : { plainFile.getFullPathName(), juce::String ("mine"), juce::String ("./mine") })
    {
        processor.setCustomPresetsFolder (unusable);
        EXPECT_EQ (processor.getPresetsDirectory(), fallback) << unusable;
    }
}

TEST (PresetFolder, NoNameLeadsOutOfThePresetsFolder)
{
    ScopedTemporaryHome home;
    const Processor processor;
    const auto folder = processor.getPresetsDirectory();

    for (const juce::String name :
         { "../../escape", "/etc/passwd", "~/x", "..", ".", "a/../../b", "C:\\Windows\\x", "name\nwith\tcontrols" })
    {
        const auto file = processor.getPresetFile (name);
        EXPECT_EQ (file.getParentDirectory(), folder) << name;
        EXPECT_TRUE (file.getFileName().endsWith (".json")) << name;
        EXPECT_FALSE (file.getFileNameWithoutExtension().containsAnyOf ("./\\~")) << file.getFileName();
    }

    // An empty name still gives a file inside the folder, named only by its extension.
    EXPECT_EQ (processor.getPresetFile ("").getFileName(), ".json");
}
