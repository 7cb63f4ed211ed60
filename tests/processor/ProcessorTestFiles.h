// Helpers the processor tests and the editor's processor-driven GUI tests share: where the
// preferences file of a HOME lives, writing it before a processor starts, and a started
// processor. Header-only, so the GUI tests need no other part of the processor test support.
// Called on the test's (message) thread.
#pragma once

#include "KaProcessorConfig.h"
#include "Ov6Processor.h"
#include "Ov6ProcessorConfig.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

inline juce::File prefsFileIn(const juce::File& home)
{
    return home.getChildFile(".config/Kestrine Audio/Orvanto 6/Orvanto 6 Prefs.xml");
}

// Writes the preferences file of home with the given keys, as JUCE's PropertiesFile stores them.
inline void writePrefsFile(const juce::File& home,
                           const std::vector<std::pair<std::string, std::string>>& keys)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n";
    for (const auto& key : keys)
        xml += "  <VALUE name=\"" + key.first + "\" val=\"" + key.second + "\"/>\n";
    xml += "</PROPERTIES>\n";
    const juce::File file = prefsFileIn(home);
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.replaceWithText(xml));
}

// A started processor with the given configuration (owned by the processor).
inline std::unique_ptr<Ov6Processor>
makeStartedProcessor(KaProcessorConfig* config = new Ov6ProcessorConfig())
{
    auto processor = std::make_unique<Ov6Processor>(config);
    processor->startup();
    return processor;
}
