// Shared fixture of the processor tests: a private HOME for the preferences and log files,
// the log writer's start values, a sink that collects log lines, and processor factories.
#pragma once

#include "KaLog.h"
#include "KaMaxiC.h"
#include "LogCapture.h"
#include "Ov6Processor.h"
#include "Ov6ProcessorConfig.h"
#include "ProcessorTestFiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using TestSupport::LogCapture;

// A configuration whose shell cannot be created: the processor starts without parameters.
class NoShellConfig : public Ov6ProcessorConfig
{
public:
    KafxC* createEffect() override { return nullptr; }
};

// A shell whose start-up context has three inputs, which it refuses to create an effect for:
// it exists, but holds no DSP object.
class ThreeInputShell : public KaMaxiC
{
public:
    KafxContext* newContext() override
    {
        KafxContext* context = KaMaxiC::newContext();
        context->numIn = 3;
        return context;
    }
};

class RefusingShellConfig : public Ov6ProcessorConfig
{
public:
    KafxC* createEffect() override { return new ThreeInputShell(); }
};

class ProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A started processor with this product's configuration.
    static std::unique_ptr<Ov6Processor> makeProcessor(KaProcessorConfig* config = new Ov6ProcessorConfig());
    // Writes the preferences file with the given keys before any processor starts.
    void writePrefs(const std::vector<std::pair<std::string, std::string>>& keys) const;
    juce::File prefsFile() const;
    juce::File logFile() const;
    // Where JUCE keeps the inter-process lock of this HOME's preferences file.
    juce::File prefsLockFile() const;

    juce::File home;

private:
    std::string savedHome;
    bool hadHome = false;
};

// A processor started in the private HOME, then the given log level and a capture of the
// lines logged from there on.
class StartedProcessorTest : public ProcessorTest
{
protected:
    explicit StartedProcessorTest(int logLevel = kKaLogInfo) : logLevel(logLevel) {}
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<Ov6Processor> processor;
    std::unique_ptr<LogCapture> capture;

private:
    int logLevel;
};

std::string fileText(const juce::File& file);

// Plain values of all parameters of a processor.
std::vector<float> plainValues(KaProcessor& processor);
