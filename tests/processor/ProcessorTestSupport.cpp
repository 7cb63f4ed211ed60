// Shared fixture of the processor tests (their main function is in ProcessorTestMain.cpp).
#include "ProcessorTestSupport.h"

#include "FxUIParam.h"
#include "KaParameter.h"
#include "KaUtil.h"

#include <cstdlib>
#include <cstring>

// Gives each test a fresh temporary folder as HOME and puts the process-wide log settings and JUCE
// wrapper type back to fixed values, so no test inherits them from the one before. The started
// variant adds a processor once HOME is in place, then sets the log level and begins capturing.
// Teardown runs in the opposite order. The free helpers read parameter values and file contents
// for the assertions.
void ProcessorTest::SetUp()
{
    // mkdtemp overwrites the X characters in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/ov6-processor-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    home = juce::File(made);
    const char* old = std::getenv("HOME");
    // Remembers whether HOME existed, since an unset variable must be removed again, not restored
    // as empty.
    hadHome = old != nullptr;
    if (hadHome)
        savedHome = old;
    setenv("HOME", made, 1);
    KaLogSetSink(nullptr, nullptr);
    KaLogSetLevel(kKaLogInfo);
    KaLogSetDecor(kKaLogDecorTime | kKaLogDecorTag | kKaLogDecorNewline);
    KaLogSetFlushLevel(kKaLogError);
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
}

juce::File ProcessorTest::prefsLockFile() const
{
    juce::File folder("/var/tmp");
    if (!folder.isDirectory())
        folder = juce::File("/tmp");
    return folder.getChildFile(KaUtil::getPrefsLockName(prefsFile()));
}

void ProcessorTest::TearDown()
{
    KaLogClose();
    // The lock file lies outside home, so the recursive delete below would not reach it.
    prefsLockFile().deleteFile();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    if (hadHome)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
    home.deleteRecursively();
}

std::unique_ptr<Ov6Processor> ProcessorTest::makeProcessor(KaProcessorConfig* config)
{
    return makeStartedProcessor(config);
}

juce::File ProcessorTest::prefsFile() const
{
    return prefsFileIn(home);
}

juce::File ProcessorTest::logFile() const
{
    return home.getChildFile(".config/Kestrine Audio/Orvanto 6/Orvanto 6 log.txt");
}

void ProcessorTest::writePrefs(const std::vector<std::pair<std::string, std::string>>& keys) const
{
    writePrefsFile(home, keys);
}

void StartedProcessorTest::SetUp()
{
    ProcessorTest::SetUp();
    processor = makeProcessor();
    // The start-up set the level from the preferences (none): log the lines the test checks.
    KaLogSetLevel(logLevel);
    capture = std::make_unique<LogCapture>();
}

void StartedProcessorTest::TearDown()
{
    capture.reset();
    // HOME still points to the private folder here, so preferences saved on destruction land
    // there.
    processor.reset();
    ProcessorTest::TearDown();
}

std::vector<float> plainValues(KaProcessor& processor)
{
    std::vector<float> values;
    for (int i = 0; i < processor.getNumParams(); ++i)
        values.push_back(processor.getParam(i)->getPlainValue());
    return values;
}

std::string fileText(const juce::File& file)
{
    // A missing file and an empty one both give an empty string.
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes))
        return {};
    return std::string(static_cast<const char*>(bytes.getData()), bytes.getSize());
}
