// Start-up and destruction: preferences file and its lock, shared log and broadcaster use
// counts, start-up lines, the failure paths without parameters, the factory values.
#include "ProcessorTestSupport.h"

#include "FxUIParam.h"
#include "KaMaxiC.h"
#include "KaParameter.h"
#include "KaPresetChangeMgr.h"
#include "KaProductInfo.h"
#include "KaSharedLog.h"
#include "KaUtil.h"

namespace
{
// JUCE gives an empty string for a missing file, so a log that was not written fails the contains
// checks instead of stopping the run.
juce::String readText(const juce::File& file)
{
    return file.loadFileAsString();
}
} // namespace

using StartupTest = ProcessorTest;

TEST_F(StartupTest, FirstStartCreatesEmptyPrefsFileAndWritesNoLog)
{
    auto processor = makeProcessor();
    EXPECT_TRUE(prefsFile().existsAsFile());
    // A size of 0 means that start-up creates the file without putting default keys in it.
    EXPECT_EQ(prefsFile().getSize(), 0);
    EXPECT_FALSE(logFile().exists());
    EXPECT_EQ(KaLogGetLevel(), 0);
    EXPECT_EQ(KaLogGetFile(), nullptr);
}

TEST_F(StartupTest, StartedProcessorHasItsParametersInRecordOrderAndTheBypass)
{
    auto processor = makeProcessor();
    ASSERT_EQ(processor->getNumParams(), 11);
    for (int i = 0; i < 11; ++i)
    {
        // The addresses are compared, not the contents: parameter i must wrap the very record that
        // the effect holds at position i.
        EXPECT_EQ(processor->getParam(i)->getRecord(), &processor->getEffect()->params[i]);
        EXPECT_EQ(processor->getParam(i)->getParameterIndex(), i);
    }
    EXPECT_EQ(processor->getParam(-1), nullptr);
    EXPECT_EQ(processor->getParam(11), nullptr);
    EXPECT_EQ(processor->getParamRecord(-1), nullptr);
    EXPECT_EQ(processor->getParamRecord(11), nullptr);
    auto* bypass = dynamic_cast<KaBypassParameter*>(processor->getBypassParameter());
    ASSERT_NE(bypass, nullptr);
    // The bypass is a second object on the record of parameter 0. It stands outside the
    // processor's indexed parameters, hence the index -1, and both objects must show the same
    // value.
    EXPECT_EQ(bypass->getRecord(), processor->getParam(0)->getRecord());
    EXPECT_EQ(bypass->getParameterIndex(), -1);
    EXPECT_EQ(processor->getLatencySamples(), 144);
}

TEST_F(StartupTest, ValuesAndDefaultsAreTheDefaultFactoryPreset)
{
    const std::vector<float> expected = {1, 1, -6, 100, -0.1f, 0, 16, 3, 0, 1, 0};
    auto processor = makeProcessor();
    // The comparison is exact, even for -0.1f, so the preset's plain values must reach the records
    // without rounding on the way.
    EXPECT_EQ(plainValues(*processor), expected);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(processor->getParam(i)->getRecord()->defaultValue, expected[static_cast<size_t>(i)]) << i;
    EXPECT_STREQ(kKaProductInfo.factoryPresets[0].name, "Default");
}

TEST_F(StartupTest, NoShellMeansNoParametersAndAudioPassesUnchanged)
{
    // The keys have to be on disk before the processor is made, because the first instance reads
    // the logging level as it starts.
    writePrefs({{"LogLevel", "1"}});
    {
        // The inner block destroys the processor before the log is read. As the last instance it
        // closes the shared log, so the text on disk is complete by then.
        auto processor = makeProcessor(new NoShellConfig());
        EXPECT_EQ(processor->getEffect(), nullptr);
        EXPECT_EQ(processor->getNumParams(), 0);
        EXPECT_EQ(processor->getParam(0), nullptr);
        EXPECT_EQ(processor->getParamRecord(0), nullptr);
        EXPECT_EQ(processor->getBypassParameter(), nullptr);
        EXPECT_EQ(processor->getLatencySamples(), 0);

        juce::AudioBuffer<float> buffer(2, 64);
        for (int i = 0; i < 64; ++i)
        {
            // The level tells pass-through from processing: 0.9 lies above the default threshold
            // of -6 dB (about 0.5), and a delay of 144 samples would leave this 64-sample block
            // without its own input.
            buffer.setSample(0, i, 0.9f);
            buffer.setSample(1, i, -0.9f);
        }
        juce::MidiBuffer midi;
        processor->prepareToPlay(44100.0, 64);
        processor->processBlock(buffer, midi);
        EXPECT_EQ(buffer.getSample(0, 10), 0.9f);
        EXPECT_EQ(buffer.getSample(1, 63), -0.9f);

        juce::MemoryBlock state;
        processor->getStateInformation(state);
        // Without parameters the state is an empty block, not a head with a value count of 0.
        EXPECT_EQ(state.getSize(), 0u);
    }
    const juce::String log = readText(logFile());
    EXPECT_TRUE(log.contains("error creating kafx!"));
    EXPECT_TRUE(log.contains("kafx is NULL!"));
}

TEST_F(StartupTest, FailedCreateEffectMeansNoParametersButTheShellStays)
{
    writePrefs({{"LogLevel", "1"}});
    {
        auto processor = makeProcessor(new RefusingShellConfig());
        // Here the shell exists and only the effect inside it is null, so code that tests just the
        // shell pointer would go on to use a null effect.
        ASSERT_NE(processor->getEffect(), nullptr);
        EXPECT_EQ(processor->getEffect()->effect, nullptr);
        EXPECT_EQ(processor->getNumParams(), 0);
        EXPECT_EQ(processor->getBypassParameter(), nullptr);
        EXPECT_EQ(processor->getLatencySamples(), 0);

        juce::AudioBuffer<float> buffer(2, 32);
        buffer.clear();
        // One sample among zeros shows both a change of level and a shift in time. The block is
        // run without prepareToPlay, which must also be harmless when there is no effect.
        buffer.setSample(0, 3, 0.5f);
        juce::MidiBuffer midi;
        processor->processBlock(buffer, midi);
        EXPECT_EQ(buffer.getSample(0, 3), 0.5f);
    }
    // The message carries the refused context: three inputs, where a normal start logs numIn 2.
    EXPECT_TRUE(readText(logFile()).contains("CreateEffect failed: numIn 3 numOut 2, sampRate 48000.000000"));
}

TEST_F(StartupTest, SharedLogAndBroadcasterAreCountedAndLiveWithTheLastInstance)
{
    // The counts are static and outlive a single test, so this also requires that earlier tests in
    // the same process released their processors.
    EXPECT_EQ(Ov6ProcessorConfig::getSharedLogUsers(), 0);
    auto first = makeProcessor();
    KaSharedLog* log = Ov6ProcessorConfig::getSharedLog();
    Ov6PresetChangeMgr* broadcaster = Ov6ProcessorConfig::getSharedPresetChangeMgr();
    ASSERT_NE(log, nullptr);
    ASSERT_NE(broadcaster, nullptr);
    EXPECT_EQ(first->getPresetChangeMgr(), broadcaster);

    auto second = makeProcessor();
    EXPECT_EQ(Ov6ProcessorConfig::getSharedLogUsers(), 2);
    EXPECT_EQ(Ov6ProcessorConfig::getPresetChangeUsers(), 2);
    // The same pointer shows that the second instance joined the existing log and did not replace
    // it.
    EXPECT_EQ(Ov6ProcessorConfig::getSharedLog(), log);
    EXPECT_EQ(second->getPresetChangeMgr(), broadcaster);

    // The creator goes first, so the shared objects must belong to the use count and not to the
    // instance that made them.
    first.reset();
    EXPECT_EQ(Ov6ProcessorConfig::getSharedLogUsers(), 1);
    EXPECT_EQ(Ov6ProcessorConfig::getPresetChangeUsers(), 1);
    EXPECT_EQ(Ov6ProcessorConfig::getSharedLog(), log);
    EXPECT_EQ(Ov6ProcessorConfig::getSharedPresetChangeMgr(), broadcaster);

    second.reset();
    EXPECT_EQ(Ov6ProcessorConfig::getSharedLogUsers(), 0);
    EXPECT_EQ(Ov6ProcessorConfig::getPresetChangeUsers(), 0);
    EXPECT_EQ(Ov6ProcessorConfig::getSharedLog(), nullptr);
    EXPECT_EQ(Ov6ProcessorConfig::getSharedPresetChangeMgr(), nullptr);
}

TEST_F(StartupTest, LogLevelThreeWritesBannerAndStartupLines)
{
    writePrefs({{"LogLevel", "3"}});
    // Making and destroying the processor in one statement gets the start-up and the shut-down
    // lines into the file before it is read.
    makeProcessor().reset();
    EXPECT_EQ(KaLogGetFile(), nullptr); // the last release closed it
    const juce::String log = readText(logFile());
    const int banner = log.indexOf("============================== Log started at level 3");
    // The text stops after "host " because the host's name depends on the program that runs the
    // test. The platform and the processor type are fixed, so the line matches only on 64-bit x86
    // Linux.
    const int product = log.indexOf("product: Orvanto 6 v6.15 unknown 64-bit x86, platform Linux, host ");
#if defined(NDEBUG)
    const char* const configuration = "Release 64-bit";
#else
    const char* const configuration = "Debug 64-bit";
#endif
    const int build = log.indexOf("build date: " + KaUtil::getBuildDateString() + ", config: " + configuration);
    const int context = log.indexOf("KafxContext: numIn 2 numSc 0 numOut 2 sampRate 48000.000000");
    // indexOf gives -1 for missing text. With the banner at 0 or later and each position greater
    // than the one before, the chain proves that the four lines are present and in order.
    EXPECT_GE(banner, 0);
    EXPECT_GT(product, banner);
    EXPECT_GT(build, product);
    EXPECT_GT(context, build);
    EXPECT_FALSE(log.contains("KaProcessor UpdateLatency")); // a Debug line
    // The destructor's own line is in the file, so the log must be released only after the
    // destructor has written it.
    EXPECT_TRUE(log.contains("~KaProcessor"));
}

TEST_F(StartupTest, LoggingKeysAreClampedAndTheLogTrimmed)
{
    writePrefs({{"LogLevel", "4"}, {"LogFlushLevel", "9"}});
    // No processor has run yet, so the log's folder may not exist and the file could not be
    // written.
    ASSERT_TRUE(logFile().getParentDirectory().createDirectory());
    {
        const std::string line = std::string(99, 'x') + "\n";
        std::string text;
        // The loop may overshoot by less than one 100-byte line: 31458 lines make 3145800 bytes,
        // 72 more than 3 MiB. The extra 100 cover that without a reallocation.
        text.reserve(3 * 1048576 + 100);
        while (text.size() < 3 * 1048576)
            text += line;
        ASSERT_TRUE(logFile().replaceWithData(text.data(), text.size()));
    }
    auto processor = makeProcessor();
    EXPECT_EQ(KaLogGetLevel(), 4);
    EXPECT_EQ(KaLogGetDecor(), 14u);
    // The preferences ask for 9, and 5 is the upper limit.
    EXPECT_EQ(KaLogGetFlushLevel(), 5);
    processor.reset();
    const juce::String log = readText(logFile());
    // The old text is cut to at most 1 MiB, and 64 KiB are left for what this run adds. The lower
    // bound that follows shows that the tail was kept and the file not simply started anew.
    EXPECT_LE(logFile().getSize(), 1048576 + 65536);
    EXPECT_GT(logFile().getSize(), 1000000);
    // JUCE keeps the line break at which the tail starts, then whole lines.
    EXPECT_TRUE(log.startsWith("\n" + juce::String::repeatedString("x", 99) + "\n"));
    EXPECT_TRUE(log.contains("Log started at level 4"));
    EXPECT_TRUE(log.contains("KaProcessor UpdateLatency: 144 samples"));
}

TEST_F(StartupTest, NegativeLogLevelOpensNoFile)
{
    writePrefs({{"LogLevel", "-3"}});
    auto processor = makeProcessor();
    // -3 is clamped to 0, which behaves like a missing key: no file is opened.
    EXPECT_EQ(KaLogGetLevel(), 0);
    EXPECT_EQ(KaLogGetFile(), nullptr);
    EXPECT_FALSE(logFile().exists());
}

TEST_F(StartupTest, SecondInstanceDoesNotReadTheLoggingKeysAgain)
{
    auto first = makeProcessor();
    EXPECT_EQ(KaLogGetLevel(), 0);
    first->getPrefs()->setValue("LogLevel", 3);
    // The second instance loads its preferences from disk, so the new level has to be written out
    // before it starts.
    first->getPrefs()->saveIfNeeded();
    auto second = makeProcessor();
    // The second instance does see the 3. The level that stays 0 therefore comes from not applying
    // the key again, not from a value that failed to arrive.
    EXPECT_EQ(second->getPrefs()->getIntValue("LogLevel"), 3);
    EXPECT_EQ(KaLogGetLevel(), 0);
    EXPECT_FALSE(logFile().exists());
}

TEST_F(StartupTest, DeletingTheProcessorSavesPendingPreferences)
{
    auto processor = makeProcessor();
    processor->getPrefs()->setValue("MeterUpdateMsec", 100);
    processor.reset();
    juce::PropertiesFile::Options options;
    // A separate object opened after the reset can know the value only from the file, so the
    // destructor must have saved it.
    juce::PropertiesFile reread(prefsFile(), options);
    EXPECT_EQ(reread.getIntValue("MeterUpdateMsec"), 100);
}

TEST_F(StartupTest, PrefsLockIsALegalNameOfItsOwnNotThePrefsFile)
{
    const juce::File file = KaUtil::getPrefsFile();
    const juce::String name = KaUtil::getPrefsLockName(file);
    // createLegalFileName leaves a legal name as it is, so equality means that nothing had to be
    // replaced or cut.
    EXPECT_EQ(name, juce::File::createLegalFileName(name));
    EXPECT_FALSE(name.containsChar('/'));
    EXPECT_FALSE(name.containsChar('\\'));
    EXPECT_NE(name, file.getFullPathName());
    // The name depends on the path alone. Two File objects for one path must agree on the lock,
    // while another user's path must give another lock.
    EXPECT_EQ(name, KaUtil::getPrefsLockName(juce::File(file.getFullPathName())));
    EXPECT_NE(name, KaUtil::getPrefsLockName(juce::File("/home/someone-else/.config/Kestrine Audio/Orvanto 6/"
                                                        "Orvanto 6 Prefs.xml")));

    // Loading and saving under the lock leaves the preferences file a plain XML file.
    auto processor = makeProcessor();
    processor->getPrefs()->setValue("KnobDragMode", 1);
    ASSERT_TRUE(processor->getPrefs()->save());
    EXPECT_TRUE(prefsFile().loadFileAsString().contains("KnobDragMode"));
    EXPECT_TRUE(prefsLockFile().existsAsFile());
    // The lock has a file of its own that stays empty, so saving the preferences does not write
    // into it.
    EXPECT_EQ(prefsLockFile().getSize(), 0);
}

TEST_F(StartupTest, CreatePluginFilterReturnsAStartedProcessor)
{
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    ASSERT_NE(processor, nullptr);
    // The count is 11 and not 12 because the bypass is handed out separately and is not in the
    // parameter list.
    EXPECT_EQ(processor->getParameters().size(), 11);
    EXPECT_NE(processor->getBypassParameter(), nullptr);
    EXPECT_EQ(processor->getName(), "Orvanto 6");
}

TEST_F(StartupTest, FixedAnswers)
{
    auto processor = makeProcessor();
    // Shorter names for hosts with little room, of three and seven characters.
    EXPECT_EQ(processor->getAlternateDisplayNames(), juce::StringArray({"OV6", "Orvnto6"}));
    EXPECT_TRUE(processor->hasEditor()); // the product window (Ov6Editor)
    EXPECT_EQ(processor->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE(processor->acceptsMidi());
    EXPECT_FALSE(processor->producesMidi());
    EXPECT_EQ(processor->getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(processor->getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(processor->getBus(true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    // One bus in each direction means no side-chain input, in line with the numSc 0 of the
    // start-up log.
    EXPECT_EQ(processor->getBusCount(true), 1);
    EXPECT_EQ(processor->getBusCount(false), 1);
}
