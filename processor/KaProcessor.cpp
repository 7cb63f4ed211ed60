// The framework processor: life cycle, audio path, latency, state block and programs.
#include "KaProcessor.h"

#include "FxUIParam.h"
#include "KaLog.h"
#include "KaParameter.h"
#include "KaPluginPresetMgr.h"
#include "KaPresetMgr.h"
#include "KaPresetState.h"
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
// The state block's first four bytes.
const uint8_t kStateMagic[4] = {'O', 'v', '6', 'S'};

void writeU32LE(uint8_t* dest, uint32_t value)
{
    dest[0] = static_cast<uint8_t>(value & 0xffu);
    dest[1] = static_cast<uint8_t>((value >> 8) & 0xffu);
    dest[2] = static_cast<uint8_t>((value >> 16) & 0xffu);
    dest[3] = static_cast<uint8_t>((value >> 24) & 0xffu);
}

uint32_t readU32LE(const uint8_t* src)
{
    return static_cast<uint32_t>(src[0]) | (static_cast<uint32_t>(src[1]) << 8) |
           (static_cast<uint32_t>(src[2]) << 16) | (static_cast<uint32_t>(src[3]) << 24);
}


// Shifts work on the number, not on its memory, so the block has the same byte order on any
// machine: 1.0f has the bits 0x3f800000 and is written as 00 00 80 3f.
void writeFloatLE(uint8_t* dest, float value)
{
    // Copied with memcpy, since reading a float through an integer pointer is undefined behaviour.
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

// The inverse of writeFloatLE. It can return NaN or infinity when the bytes spell one, so callers
// check before use.
float readFloatLE(const uint8_t* src)
{
    // Each byte is widened to 32 unsigned bits before its shift; as a plain int, a top byte of
    // 0x80 or more would be shifted into the sign bit.
    const uint32_t bits = static_cast<uint32_t>(src[0]) | (static_cast<uint32_t>(src[1]) << 8) |
                          (static_cast<uint32_t>(src[2]) << 16) | (static_cast<uint32_t>(src[3]) << 24);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

} // namespace

// Announces the bypass record's other view on the message thread: a set made there posts
// the announcement (it runs once the host's set has returned), one made on another thread
// (the audio thread) is picked up by the timer, as posting from there is not safe.
class KaProcessor::BypassViewAnnouncer : public juce::Timer, public juce::AsyncUpdater
{
public:
    explicit BypassViewAnnouncer(KaProcessor& owner) : processor(owner) {}
    ~BypassViewAnnouncer() override
    {
        stopTimer();
        cancelPendingUpdate();
    }
    void timerCallback() override { processor.announceBypassViews(); }
    void handleAsyncUpdate() override { processor.announceBypassViews(); }

private:
    KaProcessor& processor;
};

// Only stores the pointer. The start-up work calls virtual hooks such as createParameters() and
// effectCreated(), and a call made from here would not reach a derived class's override.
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
    bypassViewAnnouncer.reset();
    // The preset model detaches from this processor and the broadcaster before they go.
    presetModel.reset();
    presetSection.reset();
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

    if (bypassParam != nullptr)
    {
        bypassViewAnnouncer = std::make_unique<BypassViewAnnouncer>(*this);
        bypassViewAnnouncer->startTimer(kBypassAnnounceMs);
    }

    // Hooks, latency, and the factory preset "Default" as values and defaults.
    effectCreated();
    updateLatency();
    applyDefaultPresetValues();
    applyDefaultPresetAsDefaults();
    // The preset model starts from "Default" and the user preset file.
    getPluginPresetMgr();
    startupFinished();
}

void KaProcessor::postBypassViews()
{
    if (bypassViewAnnouncer != nullptr)
        bypassViewAnnouncer->triggerAsyncUpdate();
}

KaPluginPresetMgr* KaProcessor::getPluginPresetMgr()
{
    if (presetModel == nullptr)
    {
        presetSection = std::make_unique<KaPresetMgr>();
        presetSection->initFromProductInfo(kKaProductInfo);
        presetModel = std::make_unique<KaPluginPresetMgr>(this);
        presetModel->addPresetMgr(presetSection.get());
        presetModel->reloadUserPresets();
    }
    return presetModel.get();
}

// The list index equals the record index, which getParam() and getParamRecord() rely on. Each
// parameter keeps a pointer into the shell's records, so prepareToPlay re-creates only the DSP
// object and never the shell. The base class owns the added parameters.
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

// One fixed program, as some hosts cope badly with none. Index 0 and the name "Default" go with
// it, and selecting or renaming a program does nothing.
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

// Accepts mono to mono and stereo to stereo only; stereo to mono fails the equality, and disabled
// buses fail the second test. The sidechain is not looked at here: the shell judges it in
// prepareToPlay through isContextSupported.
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

// Fills in the channel counts only; the caller sets the sample rate. A stereo main bus with a mono
// sidechain gives numIn 2, numSc 1 and numOut 2.
void KaProcessor::initContextFromLayout(const BusesLayout& layout, KafxContext* context)
{
    const juce::AudioChannelSet in = layout.getMainInputChannelSet();
    // Input bus 1 is the sidechain. A missing or disabled one has size 0, so numSc becomes 0.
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


// Must follow every successful CreateEffect, because processBlock compares the host's buffer with
// this count. Without a context the former count stays.
void KaProcessor::setProcessChannels()
{
    const KafxContext* context = effect != nullptr ? effect->context : nullptr;
    if (context == nullptr)
        return;
    // Inputs and outputs share the buffer's channels, so the larger side counts: stereo in, mono
    // sidechain and stereo out give max(2 + 1, 2) = 3.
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
        // Values only: the preset model is the message thread's, and it does not change.
        const std::vector<float> saved = getParamValues();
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
        setParamValues(saved);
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

// Clears the running state but keeps the DSP object, so preparing again at the same format needs
// no re-creation.
void KaProcessor::releaseResources()
{
    if (KaLogGetLevel() >= kKaLogDebug)
        KaLogDebug(kTag, "releaseResources");
    if (effect != nullptr)
        effect->Reset();
}

// Runs on the audio thread, so it takes no lock and writes no log.
void KaProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (effect == nullptr)
        return;
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    // Output channels without an input may hold leftovers and are silenced. The limit to
    // numChannels keeps the loop inside a short buffer; with two inputs and two outputs it does
    // nothing.
    const int totalIn = getTotalNumInputChannels();
    const int totalOut = juce::jmin(getTotalNumOutputChannels(), numChannels);
    for (int channel = totalIn; channel < totalOut; ++channel)
        buffer.clear(channel, 0, numSamples);
    // The DSP object reads one pointer per channel of its format; a buffer with fewer
    // channels passes unchanged rather than have it read past the array.
    if (numChannels < processChannels.load(std::memory_order_relaxed))
        return;
    float* const* channels = buffer.getArrayOfWritePointers();
    // Input and output are the same pointers, so the effect works in place.
    effect->process(channels, channels, static_cast<size_t>(numSamples));
}

// Runs the normal path, so the effect goes on being fed while the host bypasses; the base class
// version would leave it out.
void KaProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processBlock(buffer, midi);
}

// The overridable entry, used by paramChanged(). Start-up and prepareToPlay call the private
// function directly, so an override does not see those reports.
void KaProcessor::UpdateLatency()
{
    updateLatency();
}

void KaProcessor::updateLatency()
{
    if (effect == nullptr || recreating.load() > 0)
        return;
    const int latency = effect->getLatency();
    // An unchanged latency ends here, so callers may ask as often as they like without disturbing
    // the host.
    if (latency == getLatencySamples())
        return;
    if (KaLogGetLevel() >= kKaLogDebug)
        KaLogDebug(kTag, "UpdateLatency: %d samples", latency);
    setLatencySamples(latency);
}

std::vector<float> KaProcessor::getParamValues()
{
    std::vector<float> values;
    for (int i = 0; i < getNumParams(); ++i)
        values.push_back(getParam(i)->getValue());
    return values;
}

void KaProcessor::setParamValues(const std::vector<float>& values)
{
    for (int i = 0; i < getNumParams() && static_cast<size_t>(i) < values.size(); ++i)
        getParam(i)->setValue(values[static_cast<size_t>(i)]);
}

void KaProcessor::getRawStateInformation(juce::MemoryBlock& destData)
{
    if (KaLogGetLevel() >= kKaLogInfo)
        KaLogInfo(kTag, "getRawStateInformation");
    juce::MemoryBlock presetState;
    {
        const juce::ScopedLock lock(presetModelLock);
        if (presetModel != nullptr)
            presetModel->capturePresetState().write(presetState);
    }

    const int count = getNumParams();
    // A start-up that made no parameters has nothing to keep: the block stays empty, and
    // restoring it is refused.
    if (count == 0)
    {
        destData.setSize(0);
        return;
    }
    const size_t valuesEnd = 12 + 4 * static_cast<size_t>(count);
    destData.setSize(valuesEnd + 4 + presetState.getSize());
    auto* bytes = static_cast<uint8_t*>(destData.getData());
    std::memcpy(bytes, kStateMagic, sizeof(kStateMagic));
    writeU32LE(bytes + 4, kStateVersion);
    writeU32LE(bytes + 8, static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i)
        writeFloatLE(bytes + 12 + 4 * i, getParam(i)->getValue());
    writeU32LE(bytes + valuesEnd, static_cast<uint32_t>(presetState.getSize()));
    if (presetState.getSize() > 0)
        std::memcpy(bytes + valuesEnd + 4, presetState.getData(), presetState.getSize());
}

void KaProcessor::setRawStateInformation(const void* data, int sizeInBytes)
{
    if (KaLogGetLevel() >= kKaLogInfo)
        KaLogInfo(kTag, "setRawStateInformation, size %d", sizeInBytes);
    auto refuse = [](const juce::String& why) {
        if (KaLogGetLevel() >= kKaLogError)
            KaLogError(kTag, "setRawStateInformation: %s", why.toRawUTF8());
    };
    const auto* bytes = static_cast<const uint8_t*>(data);
    const size_t size = sizeInBytes > 0 && data != nullptr ? static_cast<size_t>(sizeInBytes) : 0;

    // Everything is read and checked here before anything is set, so a damaged block
    // changes nothing.
    const uint8_t* valueBytes = nullptr;
    uint32_t numValues = 0;
    bool hasPresetState = false;
    KaPresetState presetState;
    if (size >= sizeof(kStateMagic) && std::memcmp(bytes, kStateMagic, sizeof(kStateMagic)) == 0)
    {
        if (size < 16)
        {
            refuse("block of " + juce::String(sizeInBytes) + " bytes too short for its head, state ignored");
            return;
        }
        const uint32_t version = readU32LE(bytes + 4);
        if (version != kStateVersion)
        {
            refuse("unknown block version " + juce::String(static_cast<juce::int64>(version)) + ", state ignored");
            return;
        }
        numValues = readU32LE(bytes + 8);
        if (numValues > kMaxStateParams || size < 16 + 4 * static_cast<size_t>(numValues))
        {
            refuse("block of " + juce::String(sizeInBytes) + " bytes cannot hold " +
                   juce::String(static_cast<juce::int64>(numValues)) + " values, state ignored");
            return;
        }
        valueBytes = bytes + 12;
        const size_t presetAt = 16 + 4 * static_cast<size_t>(numValues);
        const uint32_t presetSize = readU32LE(bytes + presetAt - 4);
        if (static_cast<size_t>(presetSize) != size - presetAt)
        {
            refuse("preset state of " + juce::String(static_cast<juce::int64>(presetSize)) +
                   " bytes does not fit the block of " + juce::String(sizeInBytes) + " bytes, state ignored");
            return;
        }
        if (presetSize > 0)
        {
            juce::String why;
            if (!KaPresetState::read(bytes + presetAt, presetSize, presetState, why))
            {
                refuse("preset state damaged (" + why + "), state ignored");
                return;
            }
            hasPresetState = true;
        }
    }
    else if (size == 4 * static_cast<size_t>(kLegacyStateParams))
    {
        // The block of the first version: the values alone, without a head.
        valueBytes = bytes;
        numValues = kLegacyStateParams;
    }
    else
    {
        refuse("unexpected state size " + juce::String(sizeInBytes));
        return;
    }
    for (uint32_t i = 0; i < numValues; ++i)
    {
        if (!std::isfinite(readFloatLE(valueBytes + 4 * i)))
        {
            refuse("value " + juce::String(static_cast<juce::int64>(i)) + " is not a number, state ignored");
            return;
        }
    }

    const int count = getNumParams();
    for (int i = 0; i < count; ++i)
    {
        KaParameter* param = getParam(i);
        // Parameters newer than the block take their defaults.
        param->setValue(static_cast<uint32_t>(i) < numValues ? readFloatLE(valueBytes + 4 * i)
                                                             : param->getDefaultValue());
    }
    // The host restores both views itself: nothing is announced for these sets.
    announceEnablePending.store(false);
    announceBypassPending.store(false);

    const juce::ScopedLock lock(presetModelLock);
    if (presetModel == nullptr)
        return;
    if (hasPresetState)
        presetModel->restorePresetState(presetState);
    else
        presetModel->followProcessorValues();
}

// Writes plain values, not normalised ones, straight into the records. The count comes from the
// product table, and an index beyond the shell's records gives null and is skipped.
void KaProcessor::applyDefaultPresetValues()
{
    const KaProductInfo& info = kKaProductInfo;
    if (info.factoryPresets == nullptr || info.numFactoryPresets < 1 || info.numParams <= 0)
        return;
    for (int i = 0; i < info.numParams; ++i)
        if (FxUIParam* record = getParamRecord(i))
            record->setPlainValue(info.factoryPresets[0].values[i]);
}

// Changes only what a reset goes back to, never the current values, so prepareToPlay can repeat it
// after a re-creation.
void KaProcessor::applyDefaultPresetAsDefaults()
{
    const KaProductInfo& info = kKaProductInfo;
    if (info.factoryPresets == nullptr || info.numFactoryPresets < 1 || info.numParams <= 0)
        return;
    for (int i = 0; i < info.numParams; ++i)
        if (FxUIParam* record = getParamRecord(i))
            record->defaultValue = info.factoryPresets[0].values[i];
}

// False only for the listed parameter at the bypass index, so that the host automates one switch
// and not two over the same record.
bool KaProcessor::isParamAutomatable(const juce::AudioProcessorParameter* param) const
{
    const int bypassIndex = kKaProductInfo.bypassIndex;
    if (bypassIndex < 0 || param == nullptr)
        return true;
    if (param->getParameterIndex() != bypassIndex)
        return true;
    // Compared by address, because an index alone cannot tell the bypass parameter from the listed
    // one.
    return param == bypassParam.get();
}
