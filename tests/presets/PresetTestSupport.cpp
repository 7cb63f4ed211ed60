// Shared fixture of the editor-base and preset-manager tests.
#include "PresetTestSupport.h"

#include "KaParameter.h"
#include "KaProductInfo.h"
#include "KaUtil.h"
#include "Ov6ProcessorConfig.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Gives the preset tests a real processor, a recording editor window and helpers for the user
// preset file. An opened editor attaches itself to its processor's preset manager, has the user
// presets read and polls once, so the manager knows the parameter values before the test goes on.
// What the manager then asks of the window lands in the record vectors. The fixture owns
// processors and editors in two lists, and the editors must go first because they hold references
// into their processors.
TestEditor::TestEditor(KaProcessor& owner)
    : KaEditor(owner), section(*owner.getPluginPresetMgr()->getMainPresetMgr()), manager(owner.getPluginPresetMgr())
{
    manager->attachWindow(this);
    manager->reloadUserPresets();
    poll();
}

TestEditor::~TestEditor()
{
    manager->detachWindow(this);
}

void TestEditor::applyParamValue(int index, float plainValue)
{
    // Recorded before the base class acts, so the list keeps the order of calls even if that one
    // leads to others.
    applied.emplace_back(index, plainValue);
    KaEditor::applyParamValue(index, plainValue);
}

void TestEditor::presetApplied(bool mainSection)
{
    presetAppliedCalls.push_back(mainSection);
    if (manager != nullptr)
        manager->refreshPresetNames();
}

void TestEditor::poll()
{
    const int count = processor->getNumParams();
    // New slots hold -1, which no normalised value from 0 to 1 equals, so the first poll reports
    // everything. Later the size is unchanged and the seen values stay.
    cache.resize(static_cast<size_t>(count), -1.0f);
    for (int i = 0; i < count; ++i)
    {
        const float value = processor->getParamNormalised(i);
        if (value == cache[static_cast<size_t>(i)])
            continue;
        // Stored before the manager is told, so a poll made from inside that call would not report
        // the same value again.
        cache[static_cast<size_t>(i)] = value;
        manager->paramChanged(i, processor->getParamPlain(i), true);
    }
}

// The poll cache and the other three record lists are kept, so a later poll still reports only
// what changed.
void TestEditor::clearRecords()
{
    applied.clear();
    presetAppliedCalls.clear();
}

// With a null source nothing is registered and the count stays 0. Otherwise the source must
// outlive the counter, whose destructor unregisters from it.
ChangeCounter::ChangeCounter(juce::ChangeBroadcaster* source) : broadcaster(source)
{
    if (broadcaster != nullptr)
        broadcaster->addChangeListener(this);
}

ChangeCounter::~ChangeCounter()
{
    if (broadcaster != nullptr)
        broadcaster->removeChangeListener(this);
}

void PresetTest::SetUp()
{
    ProcessorTest::SetUp();
    capture = std::make_unique<LogCapture>();
}

void PresetTest::TearDown()
{
    // Each editor detaches from its processor's manager when destroyed, so the processors must
    // still be alive here.
    editors.clear();
    processors.clear();
    capture.reset();
    juce::File lockFolder("/var/tmp");
    if (!lockFolder.isDirectory())
        lockFolder = juce::File("/tmp");
    lockFolder.getChildFile(KaUtil::getUserPresetLockName(userPresetFile())).deleteFile();
    ProcessorTest::TearDown();
}

std::unique_ptr<KaProcessor> PresetTest::createProcessor()
{
    std::unique_ptr<juce::AudioProcessor> created(createPluginFilter());
    auto* processor = dynamic_cast<KaProcessor*>(created.get());
    if (processor == nullptr)
        return nullptr;
    // Released only after the cast succeeded: on failure the first pointer still owns the object
    // and destroys it.
    created.release();
    // The start-up set the level from the preferences (none): log what the tests check.
    KaLogSetLevel(kKaLogDebug);
    return std::unique_ptr<KaProcessor>(processor);
}

TestEditor& PresetTest::openEditor()
{
    processors.push_back(createProcessor());
    editors.push_back(std::make_unique<TestEditor>(*processors.back()));
    return *editors.back();
}

juce::File PresetTest::userPresetFile() const
{
    return home.getChildFile(".config/Kestrine Audio/Orvanto 6/Orvanto 6 Presets.txt");
}

void PresetTest::writeUserFile(const std::string& text) const
{
    const juce::File file = userPresetFile();
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    // A failed ASSERT leaves only this function; the calling test runs on with the failure
    // recorded.
    ASSERT_TRUE(file.replaceWithData(text.data(), text.size()));
}

std::string PresetTest::readUserFile() const
{
    return fileText(userPresetFile());
}

KaPresetChangeMgr* PresetTest::changeMgr()
{
    return Ov6ProcessorConfig::getSharedPresetChangeMgr();
}

void PresetTest::dispatchPresetChanges()
{
    if (KaPresetChangeMgr* broadcaster = changeMgr())
        broadcaster->dispatchPendingMessages();
}

std::string PresetTest::record(const std::string& name, const std::vector<float>& values,
                               const std::string& plug)
{
    std::string text = "preset name = \"" + name + "\", plug = " + plug +
                       ", version = 615, numparam = " + std::to_string(values.size()) + "\n";
    for (size_t i = 0; i < values.size(); ++i)
    {
        char number[32];
        std::snprintf(number, sizeof(number), "%g", static_cast<double>(values[i]));
        text += number;
        // Six values go on a line: 11 values give lines of six and five, and 12 end with a single
        // line break.
        text += ((i + 1) % 6 == 0 || i + 1 == values.size()) ? "\n" : " ";
    }
    return text;
}

std::vector<float> factoryValues(int index)
{
    const KaFactoryPreset& row = kKaProductInfo.factoryPresets[index];
    return std::vector<float>(row.values, row.values + kKaProductInfo.numParams);
}

std::vector<float> bankValues(const KaPreset* bank)
{
    // A missing bank becomes an empty vector, which valuesNear reports as a difference from any
    // non-empty one.
    if (bank == nullptr || bank->params == nullptr)
        return {};
    return std::vector<float>(bank->params, bank->params + bank->numparam);
}

::testing::AssertionResult valuesNear(const std::vector<float>& actual, const std::vector<float>& expected)
{
    auto describe = [](const std::vector<float>& values) {
        std::string text;
        for (float value : values)
            text += " " + std::to_string(value);
        return text;
    };
    bool equal = actual.size() == expected.size();
    // The tolerance is relative above magnitude 1 and absolute below it: 250 allows 0.0025, -0.1
    // allows 0.00001. A NaN on either side fails the comparison.
    for (size_t i = 0; equal && i < actual.size(); ++i)
        equal = std::fabs(actual[i] - expected[i]) <= 1e-5f * std::max(1.0f, std::fabs(expected[i]));
    if (equal)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "values" << describe(actual) << " differ from" << describe(expected);
}
