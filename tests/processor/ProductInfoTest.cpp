// The product description (factory presets, importers of older presets) and the paths and
// product texts.
#include "ProcessorTestSupport.h"

#include "KaPreset.h"
#include "KaProductInfo.h"
#include "KaUtil.h"

#include <cstdlib>
#include <cstring>

namespace
{
// Lets a unique_ptr release a preset through KaPresetFree, the counterpart of KaPresetCreate. The
// importers' results are owned in the same way.
struct PresetDeleter
{
    void operator()(KaPreset* preset) const { KaPresetFree(preset); }
};
using PresetPtr = std::unique_ptr<KaPreset, PresetDeleter>;

// Builds an old record whose values count up from 1. Each value tells its own index, and a zero in
// a converted record cannot have come from the old one.
PresetPtr oldPreset(const char* plug, int count)
{
    PresetPtr preset(KaPresetCreate("Loud Master", plug, 500, count));
    for (int i = 0; i < count; ++i)
        preset->params[i] = static_cast<float>(i + 1);
    return preset;
}

// A test processor only to read its wrapper type.
class WrapperProcessor : public juce::AudioProcessor
{
public:
    // The stubs are there because JUCE declares these methods pure virtual. The name "w" must not
    // turn up in the product string, which uses the product's own name.
    const juce::String getName() const override { return "w"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
};
} // namespace

TEST(ProductInfoTest, DescriptionOfTheProduct)
{
    EXPECT_STREQ(kKaProductInfo.productName, "Orvanto 6");
    EXPECT_EQ(kKaProductInfo.numFactoryPresets, 6);
    EXPECT_EQ(kKaProductInfo.numParams, 11);
    // Points at Enable, the parameter that the host's bypass inverts.
    EXPECT_EQ(kKaProductInfo.bypassIndex, 0);
    // Hundreds are the major version: 615 is shown as v6.15 in the product string.
    EXPECT_EQ(kKaProductInfo.version, 615);
    // Stops here on a wrong count, before the importers are indexed.
    ASSERT_EQ(kKaProductInfo.numImporters, 2);
    EXPECT_STREQ(kKaProductInfo.importers[0].plugName, "Orvanto");
    // Compares function addresses, so two importers swapped in the table would be noticed.
    EXPECT_EQ(kKaProductInfo.importers[0].convert, &ConvertPresetFromOrvanto);
    EXPECT_STREQ(kKaProductInfo.importers[1].plugName, "Orvanto 5");
    EXPECT_EQ(kKaProductInfo.importers[1].convert, &ConvertPresetFromOrvanto5);
}

// Values are plain and in parameter order. The first two rows differ only at index 5, Dither
// Enable, and the last three only in the threshold: -6, -12 and -24 dB.
TEST(ProductInfoTest, FactoryPresetTable)
{
    struct Row
    {
        const char* name;
        float values[11];
    };
    // "True Peak" is off in every factory preset.
    const Row rows[] = {
        {"Default", {1, 1, -6, 100, -0.1f, 0, 16, 3, 0, 1, 0}},
        {"CD Mastering", {1, 1, -6, 100, -0.1f, 1, 16, 3, 0, 1, 0}},
        {"DVD Mastering", {1, 1, -6, 100, -0.1f, 1, 24, 10, 0, 1, 0}},
        {"Track Peak Limit Soft", {1, 1, -6, 100, -0.1f, 0, 16, 1, 0, 1, 0}},
        {"Track Peak Limit Med", {1, 1, -12, 100, -0.1f, 0, 16, 1, 0, 1, 0}},
        {"Track Peak Limit Hard", {1, 1, -24, 100, -0.1f, 0, 16, 1, 0, 1, 0}},
    };
    for (int p = 0; p < 6; ++p)
    {
        EXPECT_STREQ(kKaProductInfo.factoryPresets[p].name, rows[p].name);
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(kKaProductInfo.factoryPresets[p].values[i], rows[p].values[i]) << p << " " << i;
    }
}

// An old record with oldCount values and the eleven values expected from it, where 0 marks a
// parameter that was not copied.
struct ImportCase
{
    const char* plug;
    int oldCount;
    bool fromOrvanto; // else from Orvanto 5
    float expected[11];
};

TEST(ProductInfoTest, ImportersCopyWhatTheOldLayoutHolds)
{
    // Each importer copies the smaller of the old count and its own layout's size, nine or ten.
    // With 11 old values the first importer drops 10 and 11; with 12 the second drops 11 and 12.
    // Values are copied as they are: the 2 for the Limiter Enable switch is neither rounded nor
    // clamped.
    const ImportCase cases[] = {
        // Neither older product had "True Peak": it stays off.
        {"Orvanto", 9, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0}},
        {"Orvanto", 5, true, {1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0}},
        {"Orvanto", 11, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0}}, // Auto Release did not exist
        {"Orvanto", 0, true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"Orvanto 5", 12, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}},
        {"Orvanto 5", 3, false, {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        // Both records are freed at the end of each round, so an importer must return a new record
        // and never the one it was given.
        PresetPtr old = oldPreset(c.plug, c.oldCount);
        PresetPtr converted(c.fromOrvanto ? ConvertPresetFromOrvanto(old.get())
                                          : ConvertPresetFromOrvanto5(old.get()));
        ASSERT_NE(converted, nullptr);
        EXPECT_STREQ(converted->name, "Loud Master");
        EXPECT_STREQ(converted->plug, "Orvanto 6");
        EXPECT_EQ(converted->version, 615);
        // Checked before the loop reads eleven values from the converted record.
        ASSERT_EQ(converted->numparam, 11);
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(converted->params[i], c.expected[i]) << c.plug << " " << c.oldCount << " " << i;
        // The old record is left as it was.
        EXPECT_STREQ(old->plug, c.plug);
        // The old count has to survive as well, even where it is larger than what was copied.
        EXPECT_EQ(old->numparam, c.oldCount);
        for (int i = 0; i < c.oldCount; ++i)
            EXPECT_EQ(old->params[i], static_cast<float>(i + 1));
    }
}

TEST(ProductInfoTest, ImporterOfARecordWithANegativeCountGivesZeros)
{
    PresetPtr old(KaPresetCreate("Odd", "Orvanto 5", 500, 0));
    // Set by hand after creation, so the negative count reaches the importer without
    // KaPresetCreate being asked for one. It has to count as no values, giving a full record of
    // zeros.
    old->numparam = -4;
    PresetPtr converted(ConvertPresetFromOrvanto5(old.get()));
    ASSERT_NE(converted, nullptr);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(converted->params[i], 0.0f);
    // A null record gives null, not an empty preset.
    EXPECT_EQ(ConvertPresetFromOrvanto(nullptr), nullptr);
}

TEST(ProductInfoTest, WrapperTypeNames)
{
    using W = juce::AudioProcessor;
    // Types without a name of their own fall back to "unknown". That includes AudioUnitv3, which
    // is not folded into "AU".
    const std::pair<W::WrapperType, const char*> cases[] = {
        {W::wrapperType_VST, "VST"},
        {W::wrapperType_VST3, "VST3"},
        {W::wrapperType_AudioUnit, "AU"},
        {W::wrapperType_AAX, "AAX"},
        {W::wrapperType_Standalone, "Standalone"},
        {W::wrapperType_AudioUnitv3, "unknown"},
        {W::wrapperType_Unity, "unknown"},
        {W::wrapperType_LV2, "unknown"},
        {W::wrapperType_Undefined, "unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KaUtil::getWrapperTypeName(c.first), c.second) << c.second;
}

TEST(ProductInfoTest, ProductStringNamesTheFormatAndBuild)
{
    // The type is taken over when a processor is constructed, so it is set first, and each
    // processor lives in its own block.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_VST3);
    {
        WrapperProcessor vst3;
        EXPECT_EQ(KaUtil::getProductString(vst3), "Orvanto 6 v6.15 VST3 64-bit x86");
    }
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_AudioUnitv3);
    {
        WrapperProcessor auv3;
        EXPECT_EQ(KaUtil::getProductString(auv3), "Orvanto 6 v6.15 unknown 64-bit x86");
    }
    // Put back so that processors constructed later on this thread do not start as AudioUnitv3.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
#if defined(NDEBUG)
    // The expected name follows NDEBUG as this test is compiled, so each build type has its own
    // expectation.
    EXPECT_EQ(KaUtil::getConfigurationName(), "Release 64-bit");
#else
    EXPECT_EQ(KaUtil::getConfigurationName(), "Debug 64-bit");
#endif
    EXPECT_EQ(KaUtil::getPlatformName(), "Linux");
}

// Only the shape is checked, since the date changes with the build. Eleven characters of date, a
// blank and eight of time make 20, which puts the blank at index 11 and the colons at 14 and 17.
TEST(ProductInfoTest, BuildDateIsTheCompilersDateAndTime)
{
    const juce::String text = KaUtil::getBuildDateString();
    // "Mmm dd yyyy hh:mm:ss", the day padded with a blank.
    ASSERT_EQ(text.length(), 20);
    EXPECT_TRUE(juce::StringArray(
                    {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"})
                    .contains(text.substring(0, 3)));
    // Indexing is in range because the length was asserted above.
    EXPECT_EQ(text[11] == ' ' && text[14] == ':' && text[17] == ':', true);
}

// Needs only the private HOME of ProcessorTest, against which the user paths are compared; no
// processor is started.
class PathTest : public ProcessorTest
{
};

TEST_F(PathTest, FilesLieInTheProductFolders)
{
    const juce::File config = home.getChildFile(".config");
    EXPECT_EQ(KaUtil::getUserPresetFile("Orvanto 6"),
              config.getChildFile("Kestrine Audio/Orvanto 6/Orvanto 6 Presets.txt"));
    EXPECT_EQ(KaUtil::getPrefsFile(), config.getChildFile("Kestrine Audio/Orvanto 6/Orvanto 6 Prefs.xml"));
    EXPECT_EQ(KaUtil::getLogFile(), config.getChildFile("Kestrine Audio/Orvanto 6/Orvanto 6 log.txt"));
    EXPECT_EQ(KaUtil::getUserAppDataFile("x.txt"), config.getChildFile("x.txt"));
    // The file name comes first and the folder second, though the path has them the other way
    // round.
    EXPECT_EQ(KaUtil::getUserAppDataChildFile("c.txt", "Folder"), config.getChildFile("Folder/c.txt"));
    // This folder is not below the test's HOME, so JUCE is asked for it.
    const juce::File common = juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory);
    EXPECT_EQ(KaUtil::getSkinImageFile("KestrineAudio_OV_plot20.png"),
              common.getChildFile("Kestrine Audio/Orvanto 6/gui/KestrineAudio_OV_plot20.png"));
    EXPECT_EQ(KaUtil::getCommonAppDataFile("a"), common.getChildFile("a"));
    Ov6ProcessorConfig productConfig;
    EXPECT_EQ(productConfig.getManualFile(),
              common.getChildFile("Kestrine Audio/Orvanto 6/Vantor Suite 6 Manual.pdf"));
    // A path is returned even when no such file exists, so callers have to check for themselves.
    EXPECT_FALSE(KaUtil::getSkinImageFile("x.png").exists());
}

TEST_F(PathTest, LocalFolderFollowsXdgDataHome)
{
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied at once, because the setenv calls below may invalidate the pointer that getenv
    // returned.
    const std::string savedValue = saved != nullptr ? saved : "";

    setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(KaUtil::getMakerLocalFolder(), juce::File("/srv/data/Kestrine Audio"));
    // A relative path is ignored and the default below HOME is used, just as when the variable is
    // unset.
    setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(KaUtil::getMakerLocalFolder(), home.getChildFile(".local/share/Kestrine Audio"));
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(KaUtil::getMakerLocalFolder(), home.getChildFile(".local/share/Kestrine Audio"));

    // If the variable was not set at the start, the unsetenv above has already restored that
    // state. The checks are all EXPECTs, so a failed one still lets the test get here.
    if (saved != nullptr)
        setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
}
