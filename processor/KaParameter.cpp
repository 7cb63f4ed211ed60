// Host parameters over the engine's parameter records.
#include "KaParameter.h"

#include "FxUIParam.h"
#include "FxUIParamFormat.h"
#include "KaLog.h"
#include "KaNumText.h"
#include "KaProcessor.h"
#include "KaProductInfo.h"
#include "KaTextScanner.h"
#include "KaUtil.h"

#include <cmath>
#include <cstring>

namespace
{
// Size of the text buffers below; the last byte is kept for the terminating zero, which leaves 127
// bytes of text.
constexpr int kTextSize = 128;

// A limit of 0 or less means no limit. With a limit of 4, "-12.50" becomes "-12.".
juce::String cutText(const juce::String& text, int maximumStringLength)
{
    if (maximumStringLength > 0 && maximumStringLength < text.length())
        return text.substring(0, maximumStringLength);
    return text;
}
} // namespace

KaParameter::KaParameter(int paramIndex, FxUIParam* paramRecord, KaProcessor* owner)
    : index(paramIndex), record(paramRecord), processor(owner)
{
}

// The record stores the plain value, so the normalised one is worked out on each call. The load is
// relaxed because the value stands alone: no other data is read on the strength of it.
float KaParameter::getValue() const
{
    return record->plainToNormalised(record->value.load(std::memory_order_relaxed));
}

void KaParameter::setValue(float newValue)
{
    // Refused before the lock is taken, so NaN or infinity never reaches the record.
    if (!std::isfinite(newValue))
        return;
    float taken;
    {
        // Host automation waits on this lock on the audio thread: nothing but the set itself
        // happens under it, and the value is logged after it is released.
        const juce::ScopedLock lock(processor->getParamLock());
        record->setNormalisedValue(newValue, false);
        // Read back rather than taken from newValue, since the take-over setter may leave the
        // record at another value; the log then shows what the record holds.
        taken = record->value.load(std::memory_order_relaxed);
    }
    record->logPlainValue(taken);
}

float KaParameter::getDefaultValue() const
{
    return record->plainToNormalised(record->defaultValue);
}

juce::String KaParameter::getName(int maximumStringLength) const
{
    const juce::String name = KaUtil::textFromBytes(record->name, kTextSize - 1);
    // Unlike in cutText, a limit of 0 gives an empty name here. A negative limit is raised to 0
    // first.
    if (maximumStringLength < name.length())
        return name.substring(0, juce::jmax(0, maximumStringLength));
    return name;
}

juce::String KaParameter::getLabel() const
{
    const FxUIParamFormat* format = record->format;
    if (format == nullptr)
        return {};
    // A format with a units callback gets the current plain value, so the label can change as the
    // parameter moves; otherwise the fixed units text is used.
    if (format->unitsText != nullptr)
    {
        char buffer[kTextSize] = {};
        format->unitsText(format, record->value.load(std::memory_order_relaxed), buffer, sizeof(buffer));
        buffer[kTextSize - 1] = '\0';
        return KaUtil::textFromBytes(buffer, kTextSize - 1);
    }
    return KaUtil::textFromBytes(format->units, kTextSize - 1);
}

int KaParameter::getNumSteps() const
{
    // Both ends count as steps: a range of 0 to 3 gives 4.
    if ((record->flags & kFxUIParamDiscrete) != 0)
        return static_cast<int>(record->maximum - record->minimum + 1.0f);
    if (processor->wrapperType == juce::AudioProcessor::wrapperType_AAX)
        return 2048;
    return 2147483647;
}

bool KaParameter::isDiscrete() const
{
    return (record->flags & kFxUIParamDiscrete) != 0;
}

// Converts to the plain value and lets the format's valueText callback write the text; without
// one, valueFormat is used as a printf pattern. With neither, the buffer stays zeroed and the text
// is empty.
juce::String KaParameter::getText(float normalisedValue, int maximumStringLength) const
{
    char buffer[kTextSize] = {};
    const float plain = record->normalisedToPlain(normalisedValue);
    const FxUIParamFormat* format = record->format;
    if (format != nullptr && format->valueText != nullptr)
    {
        format->valueText(format, plain, buffer, sizeof(buffer));
    }
    else if (format != nullptr && format->valueFormat != nullptr)
    {
        // The pattern receives exactly one argument, a double, so it must hold a single
        // floating-point conversion.
        KaSnprintf(buffer, sizeof(buffer), format->valueFormat, static_cast<double>(plain));
    }
    buffer[kTextSize - 1] = '\0';
    return cutText(KaUtil::textFromBytes(buffer, kTextSize - 1), maximumStringLength);
}

float KaParameter::getValueForText(const juce::String& text) const
{
    const FxUIParamFormat* format = record->format;
    // Steps shown by name with no parser of their own (the noise shapes): a step's own name,
    // in any case and with blanks around it, gives that step, even when it holds a number.
    if (format != nullptr && format->parse == nullptr && format->valueText != nullptr && isDiscrete())
    {
        const juce::String typed = text.trim();
        const int steps = getNumSteps();
        for (int step = 0; step < steps; ++step)
        {
            const float normalised = record->plainToNormalised(record->minimum + static_cast<float>(step));
            if (typed.equalsIgnoreCase(getText(normalised, 0).trim()))
                return normalised;
        }
    }

    const juce::CharPointer_UTF8 utf8 = text.toUTF8();
    // In double, so a number beyond the float range still has its sign when it is clamped.
    double plain = 0.0;
    if (format != nullptr && format->parse != nullptr)
    {
        plain = format->parse(format, utf8.getAddress());
    }
    else
    {
        const char* cursor = utf8.getAddress();
        while (*cursor != '\0' && std::strchr("+-0123456789.", *cursor) == nullptr)
            ++cursor;
        KaTextScanner scanner(kTextSize);
        const char* token = nullptr;
        if (*cursor != '\0' && scanner.scanNumber(cursor, &token))
            plain = KaAtof(token);
    }
    // An overflow clamps by its sign like any other number out of range; only a text that
    // reads as no number at all (NaN) is refused, and the current value stays.
    if (std::isnan(plain))
        return getValue();
    if (plain < static_cast<double>(record->minimum))
        plain = static_cast<double>(record->minimum);
    if (plain > static_cast<double>(record->maximum))
        plain = static_cast<double>(record->maximum);
    // A typed value between two steps gives the step it rounds to, as every setter does.
    return record->plainToNormalised(record->constrainPlain(static_cast<float>(plain)));
}

bool KaParameter::isAutomatable() const
{
    return processor->isParamAutomatable(this);
}

float KaParameter::getPlainValue() const
{
    return record->value.load(std::memory_order_relaxed);
}

float KaParameter::getMinPlain() const
{
    return record->minimum;
}

float KaParameter::getMaxPlain() const
{
    return record->maximum;
}

bool KaParameter::affectsLatency() const
{
    return (record->flags & kFxUIParamLatency) != 0;
}

float KaParameter::toNormalised(float plainValue) const
{
    return record->plainToNormalised(plainValue);
}

void KaParameter::setPlainValueNotifyingHost(float plainValue)
{
    // The host hears the value the record takes: a step, for a discrete one.
    const float normalised = toNormalised(record->constrainPlain(plainValue));
    setValue(normalised);
    sendValueChangedMessageToListeners(normalised);
}

// Here the value is read back through getValue(), so listeners hear what the record made of
// plainValue.
void KaParameter::setPlainValueDirect(float plainValue)
{
    record->setPlainValue(plainValue);
    sendValueChangedMessageToListeners(getValue());
}

// Buffer and cut work as in getText, but the wording is left to FxUIParamFormat::getText.
juce::String KaParameter::getDisplayText(float normalisedValue, int maximumStringLength) const
{
    char buffer[kTextSize] = {};
    FxUIParamFormat::getText(record->format, record->normalisedToPlain(normalisedValue), buffer,
                             sizeof(buffer));
    buffer[kTextSize - 1] = '\0';
    return cutText(KaUtil::textFromBytes(buffer, kTextSize - 1), maximumStringLength);
}

KaBypassParameter::KaBypassParameter(int paramIndex, FxUIParam* paramRecord, KaProcessor* owner)
    : KaParameter(paramIndex, paramRecord, owner)
{
}

// Only an exact 0 in the record counts as off: 0 gives 1, while 1 or 0.5 gives 0.
float KaBypassParameter::getValue() const
{
    return KaParameter::getValue() == 0.0f ? 1.0f : 0.0f;
}

// Checks for AudioSuite first, so there the call ends before the record is touched. Otherwise the
// inverted value goes to the base setter, which takes the lock; the logging here happens before
// that.
void KaBypassParameter::setValue(float newValue)
{
    if (processor->wrapperType == juce::AudioProcessor::wrapperType_AAX &&
        juce::PluginHostType::isInAAXAudioSuite(*processor))
    {
        // The level is tested first so that no log call is made when it would not be wanted.
        if (KaLogGetLevel() >= kKaLogInfo)
            KaLogInfo("KaProcessor", "ignoring KaBypassParameter::setValue %f in AAX AudioSuite",
                      static_cast<double>(newValue));
        return;
    }
    if (!std::isfinite(newValue))
        return;
    if (KaLogGetLevel() >= kKaLogInfo)
        KaLogInfo("KaProcessor", "KaBypassParameter::setValue %f", static_cast<double>(newValue));
    // Anything but an exact 0 means bypassed: 0.3 switches the record to 0, and 0 switches it to
    // 1.
    KaParameter::setValue(newValue == 0.0f ? 1.0f : 0.0f);
}

// Inverted like getValue(): a record that defaults to 1 gives a bypass default of 0.
float KaBypassParameter::getDefaultValue() const
{
    return KaParameter::getDefaultValue() == 0.0f ? 1.0f : 0.0f;
}

// The record's own name describes the opposite state, so it is not used; the length limit is
// ignored as well.
juce::String KaBypassParameter::getName(int) const
{
    return "Bypass";
}

// Splits at the same point as setValue, so 0.3 reads "On" and also bypasses.
juce::String KaBypassParameter::getText(float normalisedValue, int) const
{
    return normalisedValue == 0.0f ? "Off" : "On";
}
