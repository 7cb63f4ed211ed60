// The framework's audio processor: life cycle (start-up, destruction), the host parameters,
// bus layouts, the per-block call into the effect shell, latency and the state block. It
// knows the product only through its KaProcessorConfig and KaProductInfo.
// Threads: creation, destruction, state and programs on the message thread; prepareToPlay
// and releaseResources on the host's thread outside processing; processBlock on the audio
// thread, without a lock; parameter sets under paramLock from any thread. Parameter access
// by index, edit reports, gestures and preferences on the message thread.
// Every value that crosses threads is listed once, in the README's "Threads" section.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

struct FxUIParam;
class KafxC;
class KafxContext;
class KaParameter;
class KaBypassParameter;
class KaProcessorConfig;
class KaSharedLog;
class Ov6PresetChangeMgr;
class ParamEditIFace;

class KaProcessor : public juce::AudioProcessor, public juce::ChangeBroadcaster
{
public:
    // Takes over config. Does nothing else: startup() is a separate step.
    KaProcessor(const BusesProperties& buses, KaProcessorConfig* config);
    ~KaProcessor() override;

    // Preferences, shared objects, start-up log lines, effect shell and DSP object, host
    // parameters, latency and the factory values. Run once, after the object is fully built.
    void startup();

    // juce::AudioProcessor
    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // Own hooks and operations.
    virtual void startupFinished() {}
    virtual void createParameters();
    virtual void effectCreated() {}
    virtual void initContextFromLayout(const BusesLayout& layout, KafxContext* context);
    // Size of the parameter list (0 when the start-up made no parameters).
    virtual int getNumParams();
    // Parameter access by index, message thread. Indices outside the list and values that
    // are no numbers are ignored (getters give 0 or an empty text).
    virtual float getParamPlain(int index);
    // The record's own setter (no lock, no take-over); host told; latency when flagged.
    virtual void setParamPlain(int index, float plainValue);
    // Through the parameter's setValue (lock); host told; latency when flagged; edit report.
    virtual void setParamPlainNotifying(int index, float plainValue);
    virtual void setParamNormalisedNotifying(int index, float normalisedValue);
    virtual float getParamNormalised(int index);
    // Through setValue; latency when flagged; nobody else is told.
    virtual void setParamNormalisedQuiet(int index, float normalisedValue);
    // Re-reports the latency when the parameter's record changes it.
    virtual void paramChanged(KaParameter* param);
    // Reports the edit to the attached edit interface (its own bracket outside an open
    // edit) and keeps the bypass parameter in step with "Enable".
    virtual void paramEdited(KaParameter* param);
    virtual juce::String getParamName(int index);
    virtual juce::String getParamText(int index);
    virtual void logContext(const KafxContext* context);
    // The shell's record at index, or null outside the shell's records.
    virtual FxUIParam* getParamRecord(int index);
    // Tells the host the shell's latency when it differs from the reported one.
    virtual void UpdateLatency();
    // The interface scales the preferences dialog offers, in percent.
    virtual juce::Array<int> getInterfaceScales();
    // Opens the modal "Preferences" dialog (with the "Logging:" row when showLogging is true)
    // and returns at once; no loop runs inside the host's. When the dialog closes, OK writes
    // the four keys, and done (when given) hears whether it was OK. When this processor is
    // deleted first, the dialog ends and done is not called.
    virtual void showPreferences(bool showLogging, std::function<void(bool accepted)> done);

    // The state block: one little-endian float per host parameter, normalised.
    void getRawStateInformation(juce::MemoryBlock& destData);
    void setRawStateInformation(const void* data, int sizeInBytes);

    KaParameter* getParam(int index);
    KafxC* getEffect() const { return effect; }
    juce::CriticalSection& getParamLock() { return paramLock; }
    KaProcessorConfig* getConfig() const { return config; }
    Ov6PresetChangeMgr* getPresetChangeMgr() const { return presetChangeMgr; }
    juce::PropertiesFile* getPrefs() const { return prefs.get(); }
    // True while prepareToPlay last saw a format the shell refuses: the DSP object built for
    // the last supported format keeps processing.
    bool isFormatRefused() const { return formatRefused.load(); }

    // The editor's preset manager attaches itself (null detaches). Message thread, no lock.
    void setParamEditIFace(ParamEditIFace* iface);
    ParamEditIFace* getParamEditIFace() const { return paramEditIFace; }
    // An edit bracket of the attached interface, for callers other than the gestures.
    void beginPresetEdit();
    void endPresetEdit();
    // Slider gestures: each listed parameter begins its host gesture once, however many
    // drag starts come before the one drag end that closes them all.
    void addParamToGesture(int index);
    void beginParamGesture();
    void endParamGesture();

    void applyDefaultPresetValues();
    void applyDefaultPresetAsDefaults();
    bool isParamAutomatable(const juce::AudioProcessorParameter* param) const;

    // Preferences keys, read with their defaults and clamps (never written back); the
    // setters store the value as it is. Message thread.
    int getInterfaceScale() const;
    void setInterfaceScale(int scale);
    int getMeterUpdateMsec() const;
    void setMeterUpdateMsec(int msec);
    int getKnobDragMode() const;
    void setKnobDragMode(int mode);
    int getLogLevel() const;
    void setLogLevel(int level);
    bool getShowValuePopups() const;
    // "PresetFileFolder": the folder the preset file choosers used last. Empty when none is
    // stored or the stored one is no absolute path of an existing folder (logged).
    juce::File getPresetFileFolder() const;
    void setPresetFileFolder(const juce::File& folder);
    // Choice lists of the dialog: integer ids and their names, n-th name for n-th id.
    juce::Array<juce::var> getInterfaceScaleChoiceIds();
    juce::StringArray getInterfaceScaleChoiceNames();
    juce::Array<juce::var> getMeterUpdateChoiceIds();
    juce::StringArray getMeterUpdateChoiceNames();
    juce::Array<juce::var> getKnobDragModeChoiceIds();
    juce::StringArray getKnobDragModeChoiceNames();
    juce::Array<juce::var> getLogLevelChoiceIds();
    juce::StringArray getLogLevelChoiceNames();

private:
    void updateLatency();
    void setProcessChannels();

    KaProcessorConfig* config = nullptr;               // owned
    KafxC* effect = nullptr;                           // owned
    juce::CriticalSection paramLock;                   // re-entrant
    std::unique_ptr<juce::PropertiesFile> prefs;       // owned; deleted before prefsLock
    std::unique_ptr<juce::InterProcessLock> prefsLock; // owned
    std::unique_ptr<KaBypassParameter> bypassParam;    // owned; not in the parameter list
    KaSharedLog* sharedLog = nullptr;                  // shared, through config
    Ov6PresetChangeMgr* presetChangeMgr = nullptr;     // shared, through config
    ParamEditIFace* paramEditIFace = nullptr;          // not owned; message thread
    juce::Array<int> gestureList;                      // message thread
    int gestureBegun = 0;                              // leading entries whose gesture began
    int numParams = 0;
    // The preferences dialog while it runs, and a flag the destructor clears so that a
    // dialog outliving its processor touches nothing of it.
    juce::Component::SafePointer<juce::Component> prefsDialog;
    std::shared_ptr<bool> aliveFlag = std::make_shared<bool>(true);

    // Channel pointers the DSP object reads per block (inputs and sidechain, or outputs).
    std::atomic<int> processChannels{0};
    std::atomic<bool> formatRefused{false};
    // Above 0 while the DSP object is re-created: latency reports wait until it is done.
    std::atomic<int> recreating{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KaProcessor)
};
