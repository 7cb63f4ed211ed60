// The user manual lookup: the installed manual first, then the plug-in bundle's own copy,
// else the installed path (where a missing manual is reported).
#include "KaUtil.h"
#include "Ov6ProcessorConfig.h"

#include <gtest/gtest.h>

namespace
{
// Checks which manual file the lookup names for a given installed folder and bundle folder. Each
// fixture test gets its own temporary tree, points the lookup at it and uses put to decide which
// copies exist. The redirection is static state in KaUtil that outlives a test, so TearDown has to
// undo it. The bundle layout test at the end uses paths alone and creates no files.
class ManualLookupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This only picks an unused name; the folder itself exists after createDirectory.
        root = juce::File::createTempFile("manual-lookup");
        ASSERT_TRUE(root.createDirectory());
        common = root.getChildFile("common/Kestrine Audio/Orvanto 6");
        bundle = root.getChildFile("Orvanto 6.vst3/Contents/Resources");
        ASSERT_TRUE(common.createDirectory());
        ASSERT_TRUE(bundle.createDirectory());
        KaUtil::setManualFoldersForTesting(common, bundle);
    }
    void TearDown() override
    {
        // Without this reset, later tests in the same program would look in the deleted tree.
        KaUtil::setManualFoldersForTesting({}, {});
        root.deleteRecursively();
    }
    static juce::File put(const juce::File& folder)
    {
        const juce::File file = folder.getChildFile("Vantor Suite 6 Manual.pdf");
        // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns a file.
        EXPECT_TRUE(file.replaceWithText("%PDF-1.7\n"));
        return file;
    }

    juce::File root, common, bundle;
};
} // namespace

TEST_F(ManualLookupTest, TheInstalledManualComesFirst)
{
    const juce::File installed = put(common);
    // Both copies exist, so the result shows precedence and not just which file was found.
    put(bundle);
    EXPECT_EQ(KaUtil::getManualFile(), installed);
    // The product's configuration names the same file.
    Ov6ProcessorConfig config;
    EXPECT_EQ(config.getManualFile(), installed);
}

TEST_F(ManualLookupTest, TheBundlesManualServesWhenNoneIsInstalled)
{
    const juce::File bundled = put(bundle);
    EXPECT_EQ(KaUtil::getManualFile(), bundled);
}

TEST_F(ManualLookupTest, AFolderUnderTheManualsNameIsNoManual)
{
    // The name exists but as a directory, so a lookup testing mere existence would stop here and
    // never reach the bundle.
    ASSERT_TRUE(common.getChildFile("Vantor Suite 6 Manual.pdf").createDirectory());
    const juce::File bundled = put(bundle);
    EXPECT_EQ(KaUtil::getManualFile(), bundled);
}

TEST_F(ManualLookupTest, NoManualResolvesToTheInstalledPath)
{
    const juce::File file = KaUtil::getManualFile();
    EXPECT_EQ(file, common.getChildFile("Vantor Suite 6 Manual.pdf"));
    EXPECT_FALSE(file.exists());
    // Without a bundle (a host program, not a plug-in), the installed path all the same.
    KaUtil::setManualFoldersForTesting(common, {});
    // This copy lies in the folder that was just taken away from the lookup, so returning it would
    // mean the old setting was still in use.
    put(bundle);
    EXPECT_EQ(KaUtil::getManualFile(), common.getChildFile("Vantor Suite 6 Manual.pdf"));
}

TEST_F(ManualLookupTest, ResettingTheSeamRestoresTheCommonApplicationDataFolder)
{
    // A copy in the temporary folder must no longer count once the folders are reset.
    put(common);
    KaUtil::setManualFoldersForTesting({}, {});
    const juce::File installed = juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory)
                                     .getChildFile("Kestrine Audio/Orvanto 6/Vantor Suite 6 Manual.pdf");
    EXPECT_EQ(KaUtil::getCommonManualFile(), installed);
    // A test program is in no bundle, so with nothing installed the installed path is named.
    if (!installed.existsAsFile())
    {
        EXPECT_EQ(KaUtil::getManualFile(), installed);
    }
}

TEST(BundleResourcesFolderTest, FoundFromThePluginBinaryInEachBundleLayout)
{
    const juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("x");
    struct Case
    {
        const char* binary;
        const char* resources; // nullptr: not inside a bundle
    };
    // In the Windows rows the binary's own name also ends in .vst3, yet the expected folder
    // belongs to the outer bundle. The last row has the right depth and a Contents folder, but its
    // top folder lacks the .vst3 ending, so no bundle is expected.
    const Case cases[] = {
        {"Orvanto 6.vst3/Contents/x86_64-linux/Orvanto 6.so", "Orvanto 6.vst3/Contents/Resources"},
        {"Orvanto 6.vst3/Contents/x86_64-win/Orvanto 6.vst3", "Orvanto 6.vst3/Contents/Resources"},
        {"Orvanto 6.vst3/Contents/x86-win/Orvanto 6.vst3", "Orvanto 6.vst3/Contents/Resources"},
        {"bin/orvanto_host", nullptr},
        {"Other/Contents/x86_64-linux/Orvanto 6.so", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.binary);
        // A default-constructed File stands for the answer "not in a bundle".
        const juce::File expected = c.resources != nullptr ? root.getChildFile(c.resources) : juce::File();
        EXPECT_EQ(KaUtil::getBundleResourcesFolder(root.getChildFile(c.binary)), expected);
    }
}
