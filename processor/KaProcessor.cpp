// The framework processor: life cycle, audio path, latency, state block and programs.
#include "KaProcessor.h"

#include "FxUIParam.h"
#include "KaLog.h"
#include "KaParameter.h"
#include "KaProcessorConfig.h"
#include "KaProductInfo.h"
#include "KaSharedLog.h"
#include "KaUtil.h"
#include "KafxC.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
const char* const kTag = "KaProcessor";

void writeFloatLE(uint8_t* dest, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    dest[0] = static_cast<uint8_t>(bits & 0xffu);
    dest[1] = static_cast<uint8_t>((bits >> 8) & 0xffu);
    dest[2] = static_cast<uint8_t>((bits >> 16) & 0xffu);
    dest[3] = static_cast<uint8_t>((bits >> 24) & 0xffu);
}

// JUCE names an empty set "Discrete #0"; the log calls it what it is.
juce::String describe(const juce::AudioChannelSet& set)
{
    return set.isDisabled() ? juce::String("Disabled") : set.getDescription();
}

float readFloatLE(const uint8_t* src)
{
    const uint32_t bits = static_cast<uint32_t>(src[0]) | (static_cast<uint32_t>(src[1]) << 8) |
                          (static_cast<uint32_t>(src[2]) << 16) | (static_cast<uint32_t>(src[3]) << 24);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

} // namespace

KaProcessor::KaProcessor(const BusesProperties& buses, KaProcessorConfig* productConfig)
    : juce::AudioProcessor(buses), config(productConfig)
{
}

KaProcessor::~KaProcessor()
{
    // A preferences dialog still running ends with Cancel and leaves this object alone.
    *aliveFlag = false;
    if (prefsDialog != nullptr)
        prefsDialog->exitModalState(0);
    paramEditIFace = nullptr;
    if (KaLogGetLevel() >= kKaLogInfo)
        KaLogInfo(kTag, "~KaProcessor");
    if (effect != nullptr)
    {
        effect->DeleteEffect();
        delete effect;
        effect = nullptr;
    }
    // The file saves pending changes under its lock, so the lock must outlive it.
    prefs.reset();
    prefsLock.reset();
    bypassParam.reset();
    if (config != nullptr)
    {
        if (presetChangeMgr != nullptr)
            config->releasePresetChangeMgr();
        presetChangeMgr = nullptr;
        if (sharedLog != nullptr)
            config->releaseSharedLog();
        sharedLog = nullptr;
    }
    delete config;
    config = nullptr;
    gestureList.clear();
    gestureBegun = 0;
}

void KaProcessor::startup()
{
    // Preferences file, created with its folders when missing.
    const juce::File prefsFile = KaUtil::getPrefsFile();
    prefsFile.create();
    prefsLock = std::make_unique<juce::InterProcessLock>(KaUtil::getPrefsLockName(prefsFile));
    juce::PropertiesFile::Options options;
    options.processLock = prefsLock.get();
    prefs = std::make_unique<juce::PropertiesFile>(prefsFile, options);

    // Shared log: the first instance of the process reads the logging keys here.
    sharedLog = config->acquireSharedLog(*prefs);

    // Start-up lines.
    if (KaLogGetLevel() >= kKaLogInfo)
    {
        const juce::PluginHostType host;
        KaLogInfo(kTag, "product: %s, platform %s, host %s", KaUtil::getProductString(*this).toRawUTF8(),
                  KaUtil::getPlatformName().toRawUTF8(), host.getHostDescription());
        if (KaLogGetLevel() >= kKaLogInfo)
            KaLogInfo(kTag, "build date: %s, config: %s", KaUtil::getBuildDateString().toRawUTF8(),
                      KaUtil::getConfigurationName().toRawUTF8());
    }

    // Preset-change broadcaster.
    presetChangeMgr = config->acquirePresetChangeMgr();

    // Effect shell.
    effect = config->createEffect();
    if (effect == nullptr)
    {
        if (KaLogGetLevel() >= kKaLogCritical)
            KaLogCritical(kTag, "error creating kafx!");
        return;
    }

    // The default stream context and the DSP object; the shell takes the context over.
    KafxContext* context = effect->newContext();
    logContext(context);
    const int numIn = context->numIn;
    const int numOut = context->numOut;
    const double rate = static_cast<double>(context->sampRate);
    if (!effect->CreateEffect(context))
    {
        if (KaLogGetLevel() >= kKaLogCritical)
            KaLogCritical(kTag, "CreateEffect failed: numIn %d numOut %d, sampRate %f", numIn, numOut, rate);
        return;
    }
    setProcessChannels();

    // Host parameters, then the bypass parameter over the record at the bypass index.
    createParameters();
    const int bypassIndex = kKaProductInfo.bypassIndex;
    if (bypassIndex >= 0 && bypassIndex < getNumParams())
        bypassParam =
            std::make_unique<KaBypassParameter>(bypassIndex, getParam(bypassIndex)->getRecord(), this);

    // Hooks, latency, and the factory preset "Default" as values and defaults.
    effectCreated();
    updateLatency();
    applyDefaultPresetValues();
    applyDefaultPresetAsDefaults();
    startupFinished();
}

void KaProcessor::createParameters()
{
    numParams = effect->getNumParams();
    for (int i = 0; i < numParams; ++i)
        addParameter(new KaParameter(i, &effect->params[i], this));
}

const juce::String KaProcessor::getName() const
{
    return kKaProductInfo.productName;
}

double KaProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool KaProcessor::acceptsMidi() const
{
    return false;
}

bool KaProcessor::producesMidi() const
{
    return false;
}

juce::AudioProcessorParameter* KaProcessor::getBypassParameter() const
{
    return bypassParam.get();
}

int KaProcessor::getNumPrograms()
{
    return 1;
}

int KaProcessor::getCurrentProgram()
{
    return 0;
}

void KaProcessor::setCurrentProgram(int) {}

const juce::String KaProcessor::getProgramName(int)
{
    return "Default";
}

void KaProcessor::changeProgramName(int, const juce::String&) {}

bool KaProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const juce::AudioChannelSet in = layouts.getMainInputChannelSet();
    const juce::AudioChannelSet out = layouts.getMainOutputChannelSet();
    const bool supported =
        in == out && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
    if (supported && KaLogGetLevel() >= kKaLogInfo)
    {
        const juce::String inName = in.getDescription();
        const juce::String outName = out.getDescription();
        KaLogInfo(kTag, "isBusesLayoutSupported: numIn %d (%s) numOut %d (%s), returning %d", in.size(),
                  inName.toRawUTF8(), out.size(), outName.toRawUTF8(), 1);
    }
    return supported;
}

void KaProcessor::initContextFromLayout(const BusesLayout& layout, KafxContext* context)
{
    const juce::AudioChannelSet in = layout.getMainInputChannelSet();
    const juce::AudioChannelSet sc =
        layout.inputBuses.size() > 1 ? layout.inputBuses.getReference(1) : juce::AudioChannelSet::disabled();
    const juce::AudioChannelSet out = layout.getMainOutputChannelSet();
    if (KaLogGetLevel() >= kKaLogInfo)
    {
        const juce::String inName = describe(in);
        const juce::String scName = describe(sc);
        const juce::String outName = describe(out);
        KaLogInfo(kTag, "initContextFromLayout: numIn %d (%s) numSc %d (%s) numOut %d (%s)", in.size(),
                  inName.toRawUTF8(), sc.size(), scName.toRawUTF8(), out.size(), outName.toRawUTF8());
    }
    context->numIn = in.size();
    context->numSc = sc.size();
    context->numOut = out.size();
}


void KaProcessor::logContext(const KafxContext* context)
{
    if (context != nullptr && KaLogGetLevel() >= kKaLogInfo)
        KaLogInfo(kTag, "KafxContext: numIn %d numSc %d numOut %d sampRate %f", context->numIn,
                  context->numSc, context->numOut, static_cast<double>(context->sampRate));
}


void KaProcessor::setProcessChannels()
{
    const KafxContext* context = effect != nullptr ? effect->context : nullptr;
    if (context == nullptr)
        return;
    processChannels = juce::jmax(context->numIn + context->numSc, context->numOut);
}

void KaProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    if (KaLogGetLevel() >= kKaLogInfo)
        KaLogInfo(kTag, "prepareToPlay: samplesPerBlock %d, sampRate %f", samplesPerBlock, sampleRate);
    if (effect == nullptr)
    {
        if (KaLogGetLevel() >= kKaLogCritical)
            KaLogCritical(kTag, "kafx is NULL!");
        return;
    }
    // The engine cannot run below its lowest rate, at a rate that is no number, or without
    // samples in a block.
    if (!std::isfinite(sampleRate) || sampleRate < static_cast<double>(KafxC::kMinSampleRate) ||
        samplesPerBlock <= 0)
    {
        if (KaLogGetLevel() >= kKaLogCritical)
            KaLogCritical(kTag, "bad play parameters: samplesPerBlock %d, sampRate %f", samplesPerBlock,
                          sampleRate);
        return;
    }

    std::unique_ptr<KafxContext> context(effect->newContext());
    logContext(context.get());
    initContextFromLayout(getBusesLayout(), context.get());
    context->sampRate = static_cast<float>(sampleRate);

    if (!effect->isContextSupported(context.get()))
    {
        // The shell keeps the DSP object and context it has: it goes on limiting (at its own
        // rate's timing), so the ceiling still holds and its latency stays the one reported.
        // Logged once, not at every preparation the host repeats at that format.
        if (!formatRefused.exchange(true) && KaLogGetLevel() >= kKaLogError)
            KaLogError(kTag, "context not supported after InitContext!");
        return;
    }

    const bool wasRefused = formatRefused.load();
    if (effect->contextDiffers(context.get()))
    {
        if (KaLogGetLevel() >= kKaLogInfo)
            KaLogInfo(kTag, "re-creating effect: numIn %d numSc %d numOut %d, sampRate %f", context->numIn,
                      context->numSc, context->numOut, static_cast<double>(context->sampRate));
        const juce::ScopedLock lock(paramLock);
        ++recreating;
        juce::MemoryBlock saved;
        getStateInformation(saved);
        effect->DeleteEffect();
        const int numIn = context->numIn;
        const int numSc = context->numSc;
        const int numOut = context->numOut;
        const double rate = static_cast<double>(context->sampRate);
        if (!effect->CreateEffect(context.release()))
        {
            if (KaLogGetLevel() >= kKaLogCritical)
                KaLogCritical(kTag, "CreateEffect failed: numIn %d numSc %d numOut %d, sampRate %f", numIn,
                              numSc, numOut, rate);
            formatRefused = false;
            --recreating;
            return;
        }
        setProcessChannels();
        effectCreated();
        applyDefaultPresetAsDefaults();
        setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
        --recreating;
    }
    else if (wasRefused)
    {
        // Back to the format the DSP object was built for: start from a clean state rather
        // than from the audio it held when the format was refused.
        effect->Reset();
    }
    formatRefused = false;

    // Reported once, with paramLock released: the host may call back into the processor.
    updateLatency();
    sendChangeMessage();
}

void KaProcessor::releaseResources()
{
    if (KaLogGetLevel() >= kKaLogDebug)
        KaLogDebug(kTag, "releaseResources");
    if (effect != nullptr)
        effect->Reset();
}

void KaProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (effect == nullptr)
        return;
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    const int totalIn = getTotalNumInputChannels();
    const int totalOut = juce::jmin(getTotalNumOutputChannels(), numChannels);
    for (int channel = totalIn; channel < totalOut; ++channel)
        buffer.clear(channel, 0, numSamples);
    // The DSP object reads one pointer per channel of its format; a buffer with fewer
    // channels passes unchanged rather than have it read past the array.
    if (numChannels < processChannels.load(std::memory_order_relaxed))
        return;
    float* const* channels = buffer.getArrayOfWritePointers();
    effect->process(channels, channels, static_cast<size_t>(numSamples));
}

void KaProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processBlock(buffer, midi);
}

void KaProcessor::UpdateLatency()
{
    updateLatency();
}

void KaProcessor::updateLatency()
{
    if (effect == nullptr || recreating.load() > 0)
        return;
    const int latency = effect->getLatency();
    if (latency == getLatencySamples())
        return;
    if (KaLogGetLevel() >= kKaLogDebug)
        KaLogDebug(kTag, "UpdateLatency: %d samples", latency);
    setLatencySamples(latency);
}

void KaProcessor::getRawStateInformation(juce::MemoryBlock& destData)
{
    if (KaLogGetLevel() >= kKaLogInfo)
        KaLogInfo(kTag, "getRawStateInformation");
    const int count = getNumParams();
    destData.setSize(static_cast<size_t>(count) * 4);
    auto* bytes = static_cast<uint8_t*>(destData.getData());
    for (int i = 0; i < getNumParams() && i < count; ++i)
        writeFloatLE(bytes + 4 * i, getParam(i)->getValue());
}

void KaProcessor::setRawStateInformation(const void* data, int sizeInBytes)
{
    if (KaLogGetLevel() >= kKaLogInfo)
        KaLogInfo(kTag, "setRawStateInformation, size %d", sizeInBytes);
    const int all = getNumParams();
    // A block of today's layout from before "True Peak" holds the first ten values; the rest
    // keep their defaults.
    constexpr int kLegacyStateParams = 10;
    const int count = sizeInBytes == 4 * kLegacyStateParams && all > kLegacyStateParams ? kLegacyStateParams : all;
    if (sizeInBytes != 4 * count || (count > 0 && data == nullptr))
    {
        if (KaLogGetLevel() >= kKaLogError)
            KaLogError(kTag, "setRawStateInformation: unexpected state size %d", sizeInBytes);
        return;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Checked whole before any value is set, so a damaged block changes nothing.
    for (int i = 0; i < count; ++i)
    {
        if (!std::isfinite(readFloatLE(bytes + 4 * i)))
        {
            if (KaLogGetLevel() >= kKaLogError)
                KaLogError(kTag, "setRawStateInformation: value %d is not a number, state ignored", i);
            return;
        }
    }
    for (int i = 0; i < count; ++i)
        getParam(i)->setValue(readFloatLE(bytes + 4 * i));
    for (int i = count; i < all; ++i)
        getParam(i)->setValue(getParam(i)->getDefaultValue());
}

void KaProcessor::applyDefaultPresetValues()
{
    const KaProductInfo& info = kKaProductInfo;
    if (info.factoryPresets == nullptr || info.numFactoryPresets < 1 || info.numParams <= 0)
        return;
    for (int i = 0; i < info.numParams; ++i)
        if (FxUIParam* record = getParamRecord(i))
            record->setPlainValue(info.factoryPresets[0].values[i]);
}

void KaProcessor::applyDefaultPresetAsDefaults()
{
    const KaProductInfo& info = kKaProductInfo;
    if (info.factoryPresets == nullptr || info.numFactoryPresets < 1 || info.numParams <= 0)
        return;
    for (int i = 0; i < info.numParams; ++i)
        if (FxUIParam* record = getParamRecord(i))
            record->defaultValue = info.factoryPresets[0].values[i];
}

bool KaProcessor::isParamAutomatable(const juce::AudioProcessorParameter* param) const
{
    const int bypassIndex = kKaProductInfo.bypassIndex;
    if (bypassIndex < 0 || param == nullptr)
        return true;
    if (param->getParameterIndex() != bypassIndex)
        return true;
    return param == bypassParam.get();
}
