// The skin image lookup: the installed skin first, then the plug-in bundle's own copy.
#include "KaUtil.h"

#include <gtest/gtest.h>

namespace
{
// Runs the skin lookup against two temporary folders, one standing for the installed skin and one
// for the plug-in bundle, which are handed to KaUtil before each test and withdrawn afterwards.
// Tests place small files in either folder and compare the path that comes back. The last test
// needs no fixture: it derives the bundle folder from the path of a plug-in binary.
class SkinLookupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused name and creates nothing, so the folder can be made
        // under that name.
        root = juce::File::createTempFile("skin-lookup");
        ASSERT_TRUE(root.createDirectory());
        common = root.getChildFile("common/gui");
        bundle = root.getChildFile("Orvanto 6.vst3/Contents/Resources/gui");
        ASSERT_TRUE(common.createDirectory());
        ASSERT_TRUE(bundle.createDirectory());
        KaUtil::setSkinFoldersForTesting(common, bundle);
    }
    void TearDown() override
    {
        // The folders are held by KaUtil beyond the life of this fixture; left set, later lookups
        // would search a deleted folder.
        KaUtil::setSkinFoldersForTesting({}, {});
        root.deleteRecursively();
    }
    // The content is not a real image: these lookups need only a file of that name. A failed
    // assertion here leaves this helper, not the calling test.
    static void put(const juce::File& folder, const char* name) { ASSERT_TRUE(folder.getChildFile(name).replaceWithText("png")); }

    juce::File root, common, bundle;
};
} // namespace

TEST_F(SkinLookupTest, InstalledSkinComesFirstAndBundleFillsTheGaps)
{
    put(common, "KestrineAudio_OV_panel.png");
    put(bundle, "KestrineAudio_OV_panel.png");
    put(bundle, "KestrineAudio_OV_meter.png");

    // Both have it: the installed copy wins.
    EXPECT_EQ(KaUtil::getSkinImageFile("KestrineAudio_OV_panel.png"), common.getChildFile("KestrineAudio_OV_panel.png"));
    // Only the bundle has it: the bundle's copy, file by file.
    EXPECT_EQ(KaUtil::getSkinImageFile("KestrineAudio_OV_meter.png"), bundle.getChildFile("KestrineAudio_OV_meter.png"));
}

TEST_F(SkinLookupTest, NamesAreMatchedWithTheirCase)
{
    put(bundle, "KestrineAudio_STANDARDS_displayfont_blue.png");
    EXPECT_EQ(KaUtil::getSkinImageFile("KestrineAudio_STANDARDS_displayfont_blue.png"),
              bundle.getChildFile("KestrineAudio_STANDARDS_displayfont_blue.png"));
    // "STANDARD" is another file; it is missing and so resolves to the installed path.
    EXPECT_EQ(KaUtil::getSkinImageFile("KestrineAudio_STANDARD_displayfont_blue.png"),
              common.getChildFile("KestrineAudio_STANDARD_displayfont_blue.png"));
}

TEST_F(SkinLookupTest, MissingImageResolvesToTheInstalledPathAndLoadsNothing)
{
    const juce::File file = KaUtil::getSkinImageFile("KestrineAudio_OV_plot20.png");
    EXPECT_EQ(file, common.getChildFile("KestrineAudio_OV_plot20.png"));
    EXPECT_FALSE(file.exists());
    // Loading from the missing path gives an invalid image, so a caller can test the image without
    // testing the file first.
    EXPECT_FALSE(juce::ImageFileFormat::loadFrom(file).isValid());
}

TEST_F(SkinLookupTest, WithoutABundleOnlyTheInstalledSkinCounts)
{
    put(bundle, "KestrineAudio_OV_meter.png");
    // An empty bundle folder switches the second step off: the file is still in bundle, yet the
    // installed path is returned.
    KaUtil::setSkinFoldersForTesting(common, {});
    EXPECT_EQ(KaUtil::getSkinImageFile("KestrineAudio_OV_meter.png"), common.getChildFile("KestrineAudio_OV_meter.png"));
}

TEST_F(SkinLookupTest, ResettingTheSeamRestoresTheCommonApplicationDataFolder)
{
    put(common, "KestrineAudio_OV_meter.png");
    // From here the result depends on what the machine has installed, so the final check only
    // rules out the test's own folder.
    KaUtil::setSkinFoldersForTesting({}, {});
    EXPECT_EQ(KaUtil::getCommonSkinFolder(), juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory)
                                                 .getChildFile("Kestrine Audio/Orvanto 6/gui"));
    // The test's folder is no longer looked at.
    EXPECT_NE(KaUtil::getSkinImageFile("KestrineAudio_OV_meter.png"), common.getChildFile("KestrineAudio_OV_meter.png"));
}

TEST(SkinBundleFolderTest, FoundFromThePluginBinaryInEachBundleLayout)
{
    // Nothing is created under this folder; the paths alone decide the result.
    const juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("x");
    struct Case
    {
        const char* binary;
        const char* gui; // nullptr: not inside a bundle
    };
    // From the binary, two levels up is Contents, and Resources/gui lies beside the architecture
    // folder. The last three rows each break the pattern: no bundle at all, no Contents level, and
    // an outer folder without the .vst3 ending.
    const Case cases[] = {
        {"Orvanto 6.vst3/Contents/x86_64-linux/Orvanto 6.so", "Orvanto 6.vst3/Contents/Resources/gui"},
        {"Orvanto 6.vst3/Contents/x86_64-win/Orvanto 6.vst3", "Orvanto 6.vst3/Contents/Resources/gui"},
        {"Orvanto 6.vst3/Contents/x86-win/Orvanto 6.vst3", "Orvanto 6.vst3/Contents/Resources/gui"},
        {"bin/orvanto_host", nullptr},
        {"Orvanto 6.vst3/Orvanto 6.so", nullptr},
        {"Other/Contents/x86_64-linux/Orvanto 6.so", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.binary);
        const juce::File expected = c.gui != nullptr ? root.getChildFile(c.gui) : juce::File();
        EXPECT_EQ(KaUtil::getBundleSkinFolder(root.getChildFile(c.binary)), expected);
    }
    EXPECT_EQ(KaUtil::getBundleSkinFolder(juce::File()), juce::File());
}
