// orvanto_host: a headless VST3 host for the black-box tests and for trying the plug-in out.
// It loads a .vst3 bundle through JUCE's VST3 hosting, as a DAW would, and runs a list of
// actions from the command line on the main (message) thread, printing one key=value line
// per result so that tests can read them.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#if JUCE_LINUX
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#elif JUCE_WINDOWS
#include <windows.h>
#endif

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace juce
{
// JUCE's dispatch of one message of the system queue (its message loop's step), which it
// exports but declares in no header.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// Adjacent literals join into one string, so a line needs its own \n. main prints it to stdout for
// --help and to stderr when no plug-in path is given. The names listed here are the ones Host::run
// compares against, so an action added there needs a line here too.
const char kUsage[] =
    "usage: orvanto_host PLUGIN.vst3 [setting | action]...\n"
    "settings (apply to the actions after them):\n"
    "  --rate HZ            sample rate (default 48000)\n"
    "  --block N            block size (default 512)\n"
    "  --channels N         channels of input and output (default 2)\n"
    "  --out FILE           write the next render's output to a WAV file\n"
    "actions:\n"
    "  info                 plug-in, parameters, buses, layouts, latency and programs\n"
    "  params | buses | layouts | programs | latency | values\n"
    "                       (latency: as the host last learned it; prepare first for the\n"
    "                       play settings; layouts releases the plug-in to ask)\n"
    "  set NAME=VALUE       set a parameter's normalised value\n"
    "  set-text NAME=TEXT   set a parameter from a text (getValueForText)\n"
    "  text NAME=VALUE      print the text of a normalised value\n"
    "  value-for-text NAME=TEXT  print the normalised value of a text\n"
    "  prepare              prepare to play with the current settings\n"
    "  render SIGNAL        render a signal through the plug-in, latency compensated:\n"
    "                       sine:HZ:DBFS:SECONDS  noise:DBFS:SECONDS  impulse:DBFS:SECONDS\n"
    "                       silence:SECONDS  wav:FILE\n"
    "  save-state FILE      write the host's state data to a file\n"
    "  load-state FILE      restore the host's state data from a file\n"
    "  component-state      print the plug-in component's own state bytes, its block's\n"
    "                       version, parameter values and preset section size\n"
    "  set-component-state HEX   hand exactly these bytes to the component's setState\n"
    "  set-block V,V,...    hand a block of little-endian floats (nan, inf allowed; \"empty\"\n"
    "                       for none) to the component,\n"
    "                       framed as the VST3 wrapper writes its state\n"
    "  wait MS              run the message loop for a while\n"
    "  snapshot FILE        open the editor on the display (Linux: DISPLAY), render the\n"
    "                       --snapshot-signal (if any) while it is open, and write the\n"
    "                       window's pixels to a PNG file\n"
    "  --snapshot-signal SIGNAL  the signal the next snapshot renders, as for render\n"
    "  --snapshot-scale PERCENT  the content scale the next snapshots hand the editor, as a\n"
    "                       host on a HiDPI display does (100 to 400; default 100)\n"
    "  stress N SIGNAL      open and close the editor N times while an audio thread renders\n"
    "                       SIGNAL over and over in real time and a host thread sets random\n"
    "                       normalised values on the --automate parameters; prints the\n"
    "                       input's and the output's peaks over every frame\n"
    "  --automate NAME,...  the parameters the next stress automates (default: every\n"
    "                       automatable one but the bypass)\n"
    "  --automate-ms MS     how often the host thread sets one (default 4)\n";

// The VST3 wrapper's trailer behind the processor's own state: an empty private-data
// section (the processor has its own bypass parameter), its size and a magic text.
const char kJucePrivateMagic[] = "JUCEPrivateData";

// What the command line has set so far. One object lives for the whole run, so a setting holds for
// the actions after it until it is given again. Two are used up instead: render clears outFile
// once the file is written, and snapshot clears snapshotSignal once it has been rendered.
struct Settings
{
    double rate = 48000.0;
    int block = 512;
    int channels = 2;
    // Tells a rate the user asked for from the 48000 default. render lets a WAV file's own rate
    // replace the setting only while this is false.
    bool rateGiven = false;
    juce::String outFile;
    juce::String snapshotSignal;
    // A factor, not the percentage of the command line: --snapshot-scale 150 is stored as 1.5.
    float snapshotScale = 1.0f;
    juce::StringArray automate;
    int automateMs = 4;
};

// The one exception type main catches. Throwing it from an action unwinds the Host, skips the
// remaining actions and ends the process with code 2; lines already printed stay valid output.
class HostError : public std::exception
{
public:
    explicit HostError(juce::String text) : message(std::move(text)) {}
    // The pointer belongs to message, so it is good only while the exception object lives.
    const char* what() const noexcept override { return message.toRawUTF8(); }
    juce::String message;
};

void printLine(const juce::String& key, const juce::String& value)
{
    // Line ends inside a value would break the one-line-per-key format.
    const juce::String flat = value.replaceCharacters("\r\n", "  ");
    std::printf("%s=%s\n", key.toRawUTF8(), flat.toRawUTF8());
}

// Nine significant digits are enough to tell any two floats apart, so a parameter value can be
// read back from the output without loss. NaN and the infinities get fixed words because printf's
// spelling of them differs between C libraries; parseNumber accepts the same words.
juce::String number(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    char text[64];
    std::snprintf(text, sizeof(text), "%.9g", value);
    return text;
}

juce::String flag(bool on)
{
    return on ? "1" : "0";
}

// Reads a whole text as a number, with blanks around it allowed. "0.5" and "1e3" pass, "5x" throws
// because strtod stops at the x. NaN and the infinities are let through on purpose, since
// set-block takes them, so a caller that needs a finite value has to check the range itself. what
// names the argument in the error text.
double parseNumber(const juce::String& text, const char* what)
{
    const juce::String trimmed = text.trim();
    if (trimmed.equalsIgnoreCase("nan"))
        return std::nan("");
    if (trimmed.equalsIgnoreCase("inf") || trimmed.equalsIgnoreCase("+inf"))
        return HUGE_VAL;
    if (trimmed.equalsIgnoreCase("-inf"))
        return -HUGE_VAL;
    char* end = nullptr;
    const std::string s = trimmed.toStdString();
    const double value = std::strtod(s.c_str(), &end);
    // The empty test is needed on its own: for an empty string strtod stops at once on the
    // terminator, which would look like a fully read number.
    if (s.empty() || end == nullptr || *end != '\0')
        throw HostError(juce::String("not a number for ") + what + ": '" + text + "'");
    return value;
}

// Goes through parseNumber, so "1e3" is accepted as 1000 while "2.5" is refused by the floor
// comparison.
int parseInt(const juce::String& text, const char* what)
{
    const double value = parseNumber(text, what);
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // range test comes before the cast because converting a double outside int's range is
    // undefined.
    if (!(value >= -2147483648.0 && value <= 2147483647.0) || value != std::floor(value))
        throw HostError(juce::String("not an integer for ") + what + ": '" + text + "'");
    return static_cast<int>(value);
}

// Reads UTF-16 up to the terminating zero, so the array has to hold one. printPrograms zeroes its
// buffer before the plug-in fills it.
juce::String toString(const Steinberg::Vst::String128 text)
{
    return juce::String(
        juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(text)));
}

// The layout's name in the output keys and values. It is the counterpart of channelSet: each count
// with a case of its own there has a name here. Any other set is reported by its size alone, so a
// five-channel set prints as discrete5 whatever its speakers are.
juce::String setName(const juce::AudioChannelSet& set)
{
    if (set.isDisabled())
        return "disabled";
    if (set == juce::AudioChannelSet::mono())
        return "mono";
    if (set == juce::AudioChannelSet::stereo())
        return "stereo";
    if (set == juce::AudioChannelSet::createLCR())
        return "lcr";
    if (set == juce::AudioChannelSet::quadraphonic())
        return "quad";
    if (set == juce::AudioChannelSet::create5point1())
        return "5.1";
    if (set == juce::AudioChannelSet::create7point1())
        return "7.1";
    return "discrete" + juce::String(set.size());
}

// The set used for a plain channel count, by printLayouts for its questions and by applyLayout for
// playing. Counts with no usual speaker layout here, such as 5 or 7, become discrete channels
// without speaker positions.
juce::AudioChannelSet channelSet(int channels)
{
    switch (channels)
    {
        case 0:
            return juce::AudioChannelSet::disabled();
        case 1:
            return juce::AudioChannelSet::mono();
        case 2:
            return juce::AudioChannelSet::stereo();
        case 3:
            return juce::AudioChannelSet::createLCR();
        case 4:
            return juce::AudioChannelSet::quadraphonic();
        case 6:
            return juce::AudioChannelSet::create5point1();
        case 8:
            return juce::AudioChannelSet::create7point1();
        default:
            return juce::AudioChannelSet::discreteChannels(channels);
    }
}

// Blanks, tabs, commas and colons may separate the digits: "4f 76,36:53" gives the four bytes 4f
// 76 36 53. A "0x" prefix is refused because x is no hex digit, and so is an odd number of digits.
// An empty text gives an empty block, which set-component-state can hand over as a state of no
// bytes.
juce::MemoryBlock bytesFromHex(const juce::String& hex)
{
    const juce::String digits = hex.removeCharacters(" \t,:");
    if (digits.length() % 2 != 0 || !digits.containsOnly("0123456789abcdefABCDEF"))
        throw HostError("not a hex byte string: '" + hex + "'");
    juce::MemoryBlock bytes;
    for (int i = 0; i < digits.length(); i += 2)
    {
        const auto byte = static_cast<uint8_t>(digits.substring(i, i + 2).getHexValue32());
        bytes.append(&byte, 1);
    }
    return bytes;
}

// Group size 0 prints the digits without spaces, in a form bytesFromHex reads back.
juce::String hexFromBytes(const juce::MemoryBlock& bytes)
{
    return juce::String::toHexString(bytes.getData(), static_cast<int>(bytes.getSize()), 0);
}

// The processor's own block inside the component state: without the wrapper's trailer
// when it is there.
juce::MemoryBlock blockFromComponentState(const juce::MemoryBlock& state)
{
    // strlen leaves out the terminating zero: the trailer ends with the 15 characters themselves.
    // setBlock appends them the same way.
    const size_t magicSize = std::strlen(kJucePrivateMagic);
    const size_t size = state.getSize();
    const auto* data = static_cast<const char*>(state.getData());
    // The size test has to come first, as it keeps the comparison inside the buffer. A state that
    // is too short or does not end with the magic text is returned whole.
    if (size < magicSize + 2 * sizeof(uint64_t) ||
        std::memcmp(data + size - magicSize, kJucePrivateMagic, magicSize) != 0)
        return state;
    // The size is stored as eight little-endian bytes just before the magic text. Putting it
    // together byte by byte gives the same number on a machine of any byte order and needs no
    // alignment.
    uint64_t privateSize = 0;
    for (size_t i = 0; i < sizeof(uint64_t); ++i)
        privateSize |= static_cast<uint64_t>(static_cast<uint8_t>(data[size - magicSize - 8 + i])) << (8 * i);
    // 15 characters and two 8-byte fields make 31 bytes. A state from "set-block 0.5,1" has 8 + 31
    // = 39 bytes and a private size of 0, so 39 - 31 - 0 = 8 bytes are left, the two floats.
    const uint64_t framing = magicSize + 2 * sizeof(uint64_t);
    // Comparing against the bytes that are really there keeps the subtraction below from wrapping
    // around when the stored size is larger than the state.
    if (privateSize > size - framing)
        return state;
    return juce::MemoryBlock(data, static_cast<size_t>(size - framing - privateSize));
}

// A generated or read test signal.
struct Signal
{
    juce::AudioBuffer<float> audio;
    // The sample rate of the file the audio was read from, or 0 for a generated signal, which is
    // made at the rate in the settings.
    double fileRate = 0.0;
};

// Turns a SIGNAL argument into settings.channels channels of audio. The callers, render and
// stress, run checkSettings first, so the rate and the channel count are in range here. A known
// kind with the wrong number of fields falls through to the "unknown signal" error at the end.
Signal makeSignal(const juce::String& signalText, const Settings& settings)
{
    const juce::StringArray parts = juce::StringArray::fromTokens(signalText, ":", "");
    const juce::String kind = parts[0];
    Signal signal;
    // Seconds to frames at the current rate: 0.5 at 44100 Hz gives 22050. The limit of 600 seconds
    // keeps the count well inside an int even at the highest rate checkSettings allows (600 *
    // 1000000), and the negated test refuses NaN as well.
    auto frames = [&](const juce::String& seconds)
    {
        const double s = parseNumber(seconds, "seconds");
        if (!(s >= 0.0 && s <= 600.0))
            throw HostError("signal length out of range: " + seconds);
        return static_cast<int>(std::lround(s * settings.rate));
    };
    // Decibels relative to full scale to a linear factor: 0 gives 1, -20 gives 0.1, and -inf gives
    // exactly 0.
    auto gain = [](const juce::String& dbfs)
    { return static_cast<float>(std::pow(10.0, parseNumber(dbfs, "dBFS") / 20.0)); };

    // Handled before the kinds that count their fields, because a path may hold colons itself.
    // Everything behind the first colon is the file name, so wav:C:\in.wav keeps its drive letter.
    if (kind == "wav")
    {
        const juce::File file(signalText.fromFirstOccurrenceOf(":", false, false));
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
        if (reader == nullptr)
            throw HostError("cannot read audio file " + file.getFullPathName());
        // Checked on the 64-bit length, before it is narrowed to an int and the buffers are
        // allocated.
        if (reader->lengthInSamples > static_cast<juce::int64>(600.0 * reader->sampleRate))
            throw HostError("audio file too long");
        const int length = static_cast<int>(reader->lengthInSamples);
        const int fileChannels = static_cast<int>(reader->numChannels);
        juce::AudioBuffer<float> fileAudio(juce::jmax(1, fileChannels), length);
        reader->read(&fileAudio, 0, length, 0, true, true);
        signal.fileRate = reader->sampleRate;
        signal.audio.setSize(settings.channels, length);
        // Fits the file to the play channels: a mono file is copied to every channel, a file with
        // more channels loses the extra ones, and where the file has fewer, its last channel is
        // repeated.
        for (int c = 0; c < settings.channels; ++c)
            signal.audio.copyFrom(c, 0, fileAudio, juce::jmin(c, fileAudio.getNumChannels() - 1), 0, length);
        return signal;
    }

    if (kind == "sine" && parts.size() == 4)
    {
        const double frequency = parseNumber(parts[1], "frequency");
        const float amplitude = gain(parts[2]);
        const int n = frames(parts[3]);
        signal.audio.setSize(settings.channels, n);
        // The phase is computed from the frame number rather than added up, so no rounding error
        // builds up over a long signal. The sine starts at 0 and is the same on every channel;
        // 1000 Hz at 48000 Hz repeats every 48 frames.
        for (int i = 0; i < n; ++i)
        {
            const auto value = static_cast<float>(
                amplitude * std::sin(2.0 * juce::MathConstants<double>::pi * frequency * i / settings.rate));
            for (int c = 0; c < settings.channels; ++c)
                signal.audio.setSample(c, i, value);
        }
        return signal;
    }
    if (kind == "noise" && parts.size() == 3)
    {
        const float amplitude = gain(parts[1]);
        const int n = frames(parts[2]);
        signal.audio.setSize(settings.channels, n);
        juce::Random random(615); // the same noise on every run
        // One generator runs through the channels one after the other, so the channels differ from
        // each other, while the first channel is the same whatever the channel count. The samples
        // lie between -amplitude and +amplitude.
        for (int c = 0; c < settings.channels; ++c)
            for (int i = 0; i < n; ++i)
                signal.audio.setSample(c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
        return signal;
    }
    if (kind == "impulse" && parts.size() == 3)
    {
        const float amplitude = gain(parts[1]);
        // At least one frame even for a length of 0 seconds, since the pulse is written to frame
        // 0.
        const int n = juce::jmax(1, frames(parts[2]));
        signal.audio.setSize(settings.channels, n);
        // setSize leaves the samples undefined, so the buffer is cleared before the single frame
        // is set.
        signal.audio.clear();
        for (int c = 0; c < settings.channels; ++c)
            signal.audio.setSample(c, 0, amplitude);
        return signal;
    }
    if (kind == "silence" && parts.size() == 2)
    {
        signal.audio.setSize(settings.channels, frames(parts[1]));
        signal.audio.clear();
        return signal;
    }
    throw HostError("unknown signal '" + signalText + "'");
}


#if JUCE_LINUX
// Atoms a window manager would normally create. With none running (a bare Xvfb), JUCE looks
// some of them up without creating them and the server refuses the None it gets back.
const char* const kWindowManagerAtoms[] = {
    "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_PING",
    "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_MAXIMIZED_VERT",
    "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_RESIZE",
    "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_ICON", "_NET_WM_PID", "_NET_WM_USER_TIME", "_NET_WM_NAME",
    "_NET_ACTIVE_WINDOW", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_WIN_HINTS",
    "KWM_WIN_DECORATION", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
};

// Shared by openSnapshotDisplay, which sets it, the snapshot and stress code, which reads it
// through snapshotDisplay, and main, which closes it at the very end.
Display* openedDisplay = nullptr;

// The host's own connection to the display named by DISPLAY, opened (and the atoms made)
// before JUCE opens its windows; it stays open so the atoms stay. Null without a display.
Display* snapshotDisplay()
{
    return openedDisplay;
}

// Does nothing when DISPLAY is unset or empty or when the connection is already open. A failed
// open is not reported here either: the pointer stays null, and snapshot and stress turn that into
// an error when they run.
void openSnapshotDisplay()
{
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0' || openedDisplay != nullptr)
        return;
    openedDisplay = XOpenDisplay(nullptr);
    if (openedDisplay == nullptr)
        return;
    // False for only_if_exists makes the server create an atom it does not know yet, so that a
    // later lookup by name finds it.
    for (const char* atom : kWindowManagerAtoms)
        XInternAtom(openedDisplay, atom, False);
    XSync(openedDisplay, False);
}
#endif

// One loaded plug-in and the settings that apply to it. main creates it and calls run for one
// action after another on the message thread. Whatever an action changes, such as parameter
// values, state or the prepared flag, is still there for the next one, so the order on the command
// line matters.
class Host
{
public:
    // Loads the first plug-in the bundle describes and ignores further ones. The settings still
    // hold their defaults here, as no argument has been read yet; prepare passes on the real rate
    // and block size later. The short pump lets messages the plug-in posted while starting up
    // arrive before the first action.
    explicit Host(const juce::String& pluginPath)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile(types, pluginPath);
        if (types.isEmpty())
            throw HostError("no VST3 plug-in found in " + pluginPath);
        juce::String error;
        instance = format.createInstanceFromDescription(*types[0], settings.rate, settings.block, error);
        if (instance == nullptr)
            throw HostError("cannot create the plug-in: " + error);
        description = *types[0];
        pump(20);
    }

    // Releases the play resources before the plug-in is destroyed. The reset happens here, while
    // format and the other members still exist.
    ~Host()
    {
        if (instance != nullptr)
            instance->releaseResources();
        instance.reset();
    }

    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    Settings settings;
    // Set by prepare. settleLatency waits for the plug-in's latency only once this is true.
    bool prepared = false;

    // Runs one action; returns how many arguments it used.
    int run(const juce::StringArray& args, int at)
    {
        // The word at position at decides how many words behind it belong to the action. The count
        // returned includes the action itself, so it is 1, 2 or 3 and main's loop moves on each
        // time.
        const juce::String action = args[at];
        // Fetches the n-th word behind the action, or throws when the command line ends before it.
        // The word is taken as it is: "--out --rate" makes "--rate" the file name.
        auto argument = [&](int n)
        {
            if (at + n >= args.size())
                throw HostError(action + " needs an argument");
            return args[at + n];
        };

        if (action == "--rate")
        {
            // Only parsed here. Whether the rate, block size and channel count can be used is
            // checked by checkSettings when an action needs them, so "--block 0" fails at the next
            // prepare, render or stress.
            settings.rate = parseNumber(argument(1), "--rate");
            settings.rateGiven = true;
            return 2;
        }
        if (action == "--block")
        {
            settings.block = parseInt(argument(1), "--block");
            return 2;
        }
        if (action == "--channels")
        {
            settings.channels = parseInt(argument(1), "--channels");
            return 2;
        }
        if (action == "--out")
        {
            settings.outFile = argument(1);
            return 2;
        }
        if (action == "--snapshot-signal")
        {
            settings.snapshotSignal = argument(1);
            return 2;
        }
        if (action == "--snapshot-scale")
        {
            const int percent = parseInt(argument(1), "--snapshot-scale");
            if (percent < 100 || percent > 400)
                throw HostError("--snapshot-scale takes a percentage from 100 to 400");
            settings.snapshotScale = static_cast<float>(percent) / 100.0f;
            return 2;
        }
        // The comma operator runs the action, which returns nothing, and then gives the argument
        // count as the value to return. The same form is used for the actions below.
        if (action == "snapshot")
            return snapshot(argument(1)), 2;
        if (action == "--automate")
        {
            // Names are split at commas and looked up only when stress runs, so a wrong name is
            // reported there. A parameter whose name holds a comma can't be given here.
            settings.automate = juce::StringArray::fromTokens(argument(1), ",", "");
            return 2;
        }
        if (action == "--automate-ms")
        {
            settings.automateMs = parseInt(argument(1), "--automate-ms");
            return 2;
        }
        if (action == "stress")
            return stress(parseInt(argument(1), "stress"), argument(2)), 3;
        if (action == "info")
        {
            printPlugin();
            printParams();
            printBuses();
            printLayouts();
            printLatency();
            printPrograms();
            return 1;
        }
        if (action == "params")
            return printParams(), 1;
        if (action == "buses")
            return printBuses(), 1;
        if (action == "layouts")
            return printLayouts(), 1;
        if (action == "programs")
            return printPrograms(), 1;
        if (action == "latency")
            return printLatency(), 1;
        if (action == "values")
            return printValues(), 1;
        if (action == "prepare")
            return prepare(), 1;
        if (action == "set" || action == "set-text" || action == "text" || action == "value-for-text")
        {
            parameterAction(action, argument(1));
            return 2;
        }
        if (action == "render")
            return render(argument(1)), 2;
        if (action == "save-state")
            return saveState(argument(1)), 2;
        if (action == "load-state")
            return loadState(argument(1)), 2;
        if (action == "component-state")
            return printComponentState(), 1;
        if (action == "set-component-state")
            return setComponentState(bytesFromHex(argument(1))), 2;
        if (action == "set-block")
            return setBlock(argument(1)), 2;
        if (action == "wait")
            return pump(parseInt(argument(1), "wait")), 2;
        throw HostError("unknown action '" + action + "'");
    }

private:
    // The host's own run loop, as a DAW's: it dispatches the message queue (the plug-in's
    // timers, repaints, menus and dialogs) for the given time. It is the outermost loop, and
    // it needs no modal loops (neither this host's JUCE nor the plug-in's permits them).
    static void pump(int milliseconds)
    {
        // At least one millisecond, so that "wait 0" still gives the queue a turn. The time is
        // checked between messages only: a slow message handler makes the call last longer than
        // asked.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax(1, milliseconds);
        while (juce::Time::getMillisecondCounter() < end)
            if (!juce::dispatchNextMessageOnSystemQueue(true))
                juce::Thread::sleep(1);
    }

    // The name has to match exactly, including upper and lower case. When two parameters share a
    // name, the first one wins. The result is never null, as a miss throws, and the plug-in
    // instance owns the parameter.
    juce::AudioProcessorParameter* findParameter(const juce::String& name) const
    {
        for (auto* parameter : instance->getParameters())
            if (parameter->getName(1024) == name)
                return parameter;
        throw HostError("no parameter named '" + name + "'");
    }

    // VST3 step count: 0 for a continuous parameter, else steps - 1.
    static int vst3StepCount(const juce::AudioProcessorParameter& parameter)
    {
        // A two-way switch has 2 steps and so a count of 1. JUCE marks a continuous parameter with
        // its default step number, which has to be caught before the subtraction.
        const int steps = parameter.getNumSteps();
        return steps == juce::AudioProcessor::getDefaultNumParameterSteps() ? 0 : steps - 1;
    }

    void printPlugin() const
    {
        printLine("plugin.name", description.name);
        printLine("plugin.manufacturer", description.manufacturerName);
        printLine("plugin.version", description.version);
        printLine("plugin.category", description.category);
        printLine("plugin.format", description.pluginFormatName);
        printLine("plugin.has_editor", flag(instance->hasEditor()));
        printLine("plugin.accepts_midi", flag(instance->acceptsMidi()));
        printLine("plugin.produces_midi", flag(instance->producesMidi()));
        printLine("plugin.tail_seconds", number(instance->getTailLengthSeconds()));
    }

    // The index in the keys is the position in the plug-in's parameter list. printValues uses the
    // same index, so its shorter lines can be matched with these.
    void printParams() const
    {
        const auto& parameters = instance->getParameters();
        printLine("params.count", juce::String(parameters.size()));
        // May be null when the plug-in has no bypass parameter; every bypass line then prints 0,
        // since no listed parameter is null.
        const auto* bypass = instance->getBypassParameter();
        for (int i = 0; i < parameters.size(); ++i)
        {
            const auto* p = parameters[i];
            const juce::String key = "param." + juce::String(i) + ".";
            printLine(key + "name", p->getName(1024));
            printLine(key + "label", p->getLabel());
            printLine(key + "steps", juce::String(vst3StepCount(*p)));
            printLine(key + "discrete", flag(p->isDiscrete()));
            printLine(key + "default", number(p->getDefaultValue()));
            printLine(key + "value", number(p->getValue()));
            printLine(key + "text", p->getText(p->getValue(), 1024));
            printLine(key + "default_text", p->getText(p->getDefaultValue(), 1024));
            printLine(key + "automatable", flag(p->isAutomatable()));
            printLine(key + "bypass", flag(p == bypass));
        }
    }

    void printValues() const
    {
        const auto& parameters = instance->getParameters();
        for (int i = 0; i < parameters.size(); ++i)
        {
            const auto* p = parameters[i];
            printLine("value." + juce::String(i), number(p->getValue()));
            printLine("value_text." + juce::String(i), p->getText(p->getValue(), 1024));
        }
    }

    void printBuses() const
    {
        for (const bool input : {true, false})
        {
            const juce::String key = input ? "bus.in" : "bus.out";
            const int count = instance->getBusCount(input);
            printLine(key + ".count", juce::String(count));
            for (int i = 0; i < count; ++i)
            {
                const auto* bus = instance->getBus(input, i);
                printLine(key + "." + juce::String(i) + ".name", bus->getName());
                printLine(key + "." + juce::String(i) + ".layout", setName(bus->getCurrentLayout()));
                printLine(key + "." + juce::String(i) + ".enabled", flag(bus->isEnabled()));
            }
        }
    }

    // Asks about each pair of input and output layouts without applying any of them. This leaves
    // the plug-in released; render and stress are not affected, as they prepare it again
    // themselves.
    void printLayouts()
    {
        instance->releaseResources();
        const int counts[] = {0, 1, 2, 3, 4, 6, 8};
        for (const int in : counts)
            for (const int out : counts)
            {
                // Leaves out pairs of different layouts that are both wider than stereo, such as
                // quad to 5.1. Mono or stereo to 5.1 and 5.1 to 5.1 are still asked, which makes
                // 37 of the 49 pairs.
                if (in != out && in > 2 && out > 2)
                    continue;
                juce::AudioProcessor::BusesLayout layout;
                layout.inputBuses.add(channelSet(in));
                layout.outputBuses.add(channelSet(out));
                const bool accepted = instance->checkBusesLayoutSupported(layout);
                printLine("layout." + setName(channelSet(in)) + "." + setName(channelSet(out)),
                          flag(accepted));
            }
    }

    void printLatency() const
    {
        // Without this wait the line could show the old latency, because the host hears of a
        // change only through later messages.
        settleLatency();
        printLine("latency", juce::String(instance->getLatencySamples()));
    }

    // Reaches through JUCE's wrapper to the VST3 component. The visitor is called back during
    // getExtensions, and found stays null if no VST3 client is offered. The pointer is borrowed:
    // the callers don't release it, unlike the interfaces they get from queryInterface.
    Steinberg::Vst::IComponent* component() const
    {
        struct ComponentVisitor : juce::ExtensionsVisitor
        {
            void visitVST3Client(const VST3Client& client) override { found = client.getIComponentPtr(); }
            Steinberg::Vst::IComponent* found = nullptr;
        } visitor;
        instance->getExtensions(visitor);
        return visitor.found;
    }

    // What the plug-in itself reports now, or -1 when it can't be asked.
    int componentLatency() const
    {
        // Asks the plug-in directly, past the value JUCE's host has stored. settleLatency needs
        // both numbers to see whether they agree.
        Steinberg::Vst::IComponent* comp = component();
        Steinberg::Vst::IAudioProcessor* processor = nullptr;
        if (comp == nullptr ||
            comp->queryInterface(Steinberg::Vst::IAudioProcessor::iid, reinterpret_cast<void**>(&processor)) !=
                Steinberg::kResultOk ||
            processor == nullptr)
            return -1;
        const int latency = static_cast<int>(processor->getLatencySamples());
        // queryInterface added a reference for this caller, so it has to be given back.
        processor->release();
        return latency;
    }

    // A plug-in reports a latency change through its own message thread and then the
    // host's, so the host learns it a little later. Run the message loop until the host's
    // value agrees with the plug-in's (at most a few seconds on a loaded machine), as a DAW
    // would before it compensates.
    void settleLatency() const
    {
        // JUCE's host reads the latency when it prepares the plug-in; before that it has
        // nothing to agree with.
        const int target = prepared ? componentLatency() : -1;
        // Before prepare, or when the component can't be asked, there is no value to wait for and
        // the host's number is taken as it stands.
        if (target < 0)
            return;
        // waited counts the nominal 5 ms of each pump, so the limit is 1000 rounds. If the values
        // still differ after that, the method simply returns, and the callers go on with the
        // host's value. target is read once, before the loop.
        for (int waited = 0; waited < 5000 && instance->getLatencySamples() != target; waited += 5)
            pump(5);
    }

    void printPrograms() const
    {
        // JUCE's host lists programs only behind a program-change parameter, which a plug-in
        // with a single program does not have; ask the component's unit info as well.
        printLine("programs.host_count", juce::String(instance->getNumPrograms()));
        // Names come from the component's program lists first. Only if those give none are the
        // host's own program names used, so programs.count can differ from programs.host_count.
        juce::StringArray names;
        Steinberg::Vst::IComponent* comp = component();
        Steinberg::Vst::IUnitInfo* unitInfo = nullptr;
        if (comp != nullptr &&
            comp->queryInterface(Steinberg::Vst::IUnitInfo::iid, reinterpret_cast<void**>(&unitInfo)) ==
                Steinberg::kResultOk &&
            unitInfo != nullptr)
        {
            for (Steinberg::int32 list = 0; list < unitInfo->getProgramListCount(); ++list)
            {
                Steinberg::Vst::ProgramListInfo info{};
                // A list or a name the plug-in refuses is skipped, so the printed program numbers
                // count the names that were found, not the positions in the plug-in's lists.
                if (unitInfo->getProgramListInfo(list, info) != Steinberg::kResultOk)
                    continue;
                for (Steinberg::int32 k = 0; k < info.programCount; ++k)
                {
                    Steinberg::Vst::String128 name{};
                    if (unitInfo->getProgramName(info.id, k, name) == Steinberg::kResultOk)
                        names.add(toString(name));
                }
            }
            unitInfo->release();
        }
        if (names.isEmpty())
            for (int i = 0; i < instance->getNumPrograms(); ++i)
                names.add(instance->getProgramName(i));
        printLine("programs.count", juce::String(names.size()));
        for (int i = 0; i < names.size(); ++i)
            printLine("program." + juce::String(i), names[i]);
    }

    void parameterAction(const juce::String& action, const juce::String& assignment)
    {
        if (!assignment.contains("="))
            throw HostError(action + " needs NAME=VALUE, got '" + assignment + "'");
        // The split is at the first "=": a value may contain further ones, as in NAME=a=b, but a
        // parameter name may not.
        auto* parameter = findParameter(assignment.upToFirstOccurrenceOf("=", false, false));
        const juce::String value = assignment.fromFirstOccurrenceOf("=", false, false);
        if (action == "set")
        {
            // The notifying call is what a user's change through the host would be. The short pump
            // afterwards lets messages caused by the change arrive before the next action reads a
            // value.
            parameter->setValueNotifyingHost(static_cast<float>(parseNumber(value, "set")));
            pump(5);
        }
        else if (action == "set-text")
        {
            // The text is turned into a normalised value by the parameter itself; value-for-text
            // prints that same number without setting it.
            parameter->setValueNotifyingHost(parameter->getValueForText(value));
            pump(5);
        }
        else if (action == "text")
        {
            printLine("text", parameter->getText(static_cast<float>(parseNumber(value, "text")), 1024));
        }
        else
        {
            printLine("value_for_text", number(parameter->getValueForText(value)));
        }
    }

    // One input bus and one output bus of the same width. Returns false when the plug-in refuses
    // the layout, which prepare reports as an error.
    bool applyLayout()
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(channelSet(settings.channels));
        layout.outputBuses.add(channelSet(settings.channels));
        return instance->setBusesLayout(layout);
    }

    // The guard in front of everything that allocates by these numbers or divides by the rate.
    // prepare, render and stress call it; the last two do so before makeSignal, which already uses
    // the rate and the channel count.
    void checkSettings() const
    {
        // The rate test is negated so that NaN fails it. The largest block is 1 << 20, or 1048576
        // frames.
        if (!(settings.rate > 0.0 && settings.rate <= 1.0e6) || settings.block <= 0 ||
            settings.block > 1 << 20 || settings.channels <= 0 || settings.channels > 64)
            throw HostError("bad play settings");
    }

    void prepare()
    {
        checkSettings();
        // A bus layout may be changed only while the plug-in is inactive, so the release has to
        // come before applyLayout. This also makes it possible to prepare a second time with other
        // settings.
        instance->releaseResources();
        if (!applyLayout())
            throw HostError("layout of " + juce::String(settings.channels) + " channels refused");
        instance->setRateAndBufferSizeDetails(settings.rate, settings.block);
        instance->prepareToPlay(settings.rate, settings.block);
        // Has to be set before printLatency, whose settleLatency would otherwise skip the wait.
        // The pump gives messages from the plug-in's preparation a first chance to arrive.
        prepared = true;
        pump(10);
        printLine("prepare.rate", number(settings.rate));
        printLine("prepare.block", juce::String(settings.block));
        printLine("prepare.channels", juce::String(settings.channels));
        printLatency();
    }

    // live: the message loop runs for each block's duration after it, so an open editor
    // ticks while the audio plays in real time.
    void render(const juce::String& signalText, bool live = false)
    {
        checkSettings();
        Signal signal = makeSignal(signalText, settings);
        // A WAV file plays at its own rate unless --rate was given, and that rate stays in the
        // settings for later actions. This has to happen before prepare. With --rate the samples
        // are not resampled, so a 44100 Hz file is then played as if it had been recorded at the
        // given rate.
        if (signal.fileRate > 0.0 && !settings.rateGiven)
            settings.rate = signal.fileRate;
        prepare();

        settleLatency();
        // Read once, after it has settled, and used for the whole render: both the length to run
        // and the shift of the output depend on it.
        const int latency = instance->getLatencySamples();
        const int frames = signal.audio.getNumSamples();
        const int channels = settings.channels;
        // The last input frame comes out latency frames later, so the plug-in is fed that many
        // frames of silence behind the signal. With 1000 frames, a latency of 64 and blocks of
        // 512, total is 1064 and the blocks are 512, 512 and 40 frames long.
        const int total = frames + latency;
        juce::AudioBuffer<float> output(channels, frames);
        output.clear();
        // processBlock uses one buffer for input and output, so it needs as many channels as the
        // wider side of the plug-in, which can be more than the play channels.
        juce::AudioBuffer<float> block(
            juce::jmax(channels, instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()),
            settings.block);
        juce::MidiBuffer midi;
        for (int start = 0; start < total; start += settings.block)
        {
            const int n = juce::jmin(settings.block, total - start);
            // Shortens the buffer for the last block. The final true avoids a new allocation, as
            // the buffer was made at full size.
            block.setSize(block.getNumChannels(), n, false, false, true);
            // The same buffer still holds the previous block's output. Clearing it also supplies
            // the silence behind the end of the signal and in channels the signal doesn't fill.
            block.clear();
            for (int c = 0; c < channels; ++c)
                if (start < frames)
                    block.copyFrom(c, 0, signal.audio, c, start, juce::jmin(n, frames - start));
            instance->processBlock(block, midi);
            midi.clear();
            if (live)
                pump(juce::jmax(1, static_cast<int>(1000.0 * n / settings.rate)));
            // Drop the first latency frames so the output lines up with the input.
            for (int i = 0; i < n; ++i)
            {
                // With a latency of 64, frame 64 of the plug-in's output lands at index 0. Frames
                // before that give a negative index and are dropped.
                const int at = start + i - latency;
                if (at < 0 || at >= frames)
                    continue;
                for (int c = 0; c < channels; ++c)
                    output.setSample(c, at, block.getSample(c, i));
            }
        }

        float inPeak = 0.0f;
        float outPeak = 0.0f;
        // Stays -1 when the output is silent throughout. The comparison below is strict, so among
        // equal peaks the first one found is kept, going through channel 0 first.
        int outPeakIndex = -1;
        int nonFinite = 0;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
            {
                inPeak = juce::jmax(inPeak, std::fabs(signal.audio.getSample(c, i)));
                const float v = output.getSample(c, i);
                // NaN and infinite samples are counted apart and kept out of the peak, so that one
                // bad sample doesn't hide the level of the rest.
                if (!std::isfinite(v))
                {
                    ++nonFinite;
                    continue;
                }
                if (std::fabs(v) > outPeak)
                {
                    outPeak = std::fabs(v);
                    outPeakIndex = i;
                }
            }
        // A peak of 0.5 prints as about -6.02 dB and a peak of 1 as 0.
        auto db = [](float v) { return v > 0.0f ? number(20.0 * std::log10(v)) : juce::String("-inf"); };
        printLine("render.frames", juce::String(frames));
        printLine("render.latency", juce::String(latency));
        printLine("render.in_peak", number(inPeak));
        printLine("render.in_peak_db", db(inPeak));
        printLine("render.out_peak", number(outPeak));
        printLine("render.out_peak_db", db(outPeak));
        printLine("render.out_peak_index", juce::String(outPeakIndex));
        printLine("render.nonfinite", juce::String(nonFinite));

        if (settings.outFile.isNotEmpty())
        {
            writeWav(juce::File(settings.outFile), output);
            printLine("render.out_file", settings.outFile);
            // Used up: a later render writes no file unless --out is given again.
            settings.outFile.clear();
        }
    }

    void writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio) const
    {
        // JUCE's file stream opens an existing file at its end, so an old file has to go first or
        // the new data would be appended to it.
        file.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream>(file);
        if (!stream->openedOk())
            throw HostError("cannot write " + file.getFullPathName());
        juce::WavAudioFormat wav;
        // 32 bits per sample, so that the output isn't rounded to a coarse integer format. The
        // stream is passed as a plain pointer: until a writer exists, the unique_ptr still owns it
        // and closes it on the error path.
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
            stream.get(), settings.rate, static_cast<unsigned int>(audio.getNumChannels()), 32, {}, 0));
        if (writer == nullptr)
            throw HostError("cannot write WAV to " + file.getFullPathName());
        stream.release(); // the writer owns it now
        writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    }

    // Opens the editor as a DAW would, in a window of its own on the current X display,
    // optionally renders a signal while it is open, and writes what the display shows of the
    // window to a PNG file.
    // The plug-in's editor in window, on the desktop at the top left, as a host's window holds
    // it. A content scale other than 1 reaches the view as a host's would; the window then holds
    // the view at that many device pixels.
    std::unique_ptr<juce::AudioProcessorEditor> showEditorIn(juce::Component& window, float scale)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditorIfNeeded());
        if (editor == nullptr)
            throw HostError("the plug-in made no editor");
        // Done before the window's size is taken, because scaling can change the editor's width
        // and height.
        if (scale != 1.0f)
            editor->setScaleFactor(scale);
        window.setOpaque(true);
        // The window shows the editor but does not own it. The returned unique_ptr is the owner,
        // and the callers reset it before they take the window off the desktop.
        window.addAndMakeVisible(editor.get());
        window.setSize(juce::jmax(1, editor->getWidth()), juce::jmax(1, editor->getHeight()));
        window.setTopLeftPosition(0, 0);
        // Creates the native window, the peer that grabWindow asks for. No style flags are given.
        window.addToDesktop(0);
        window.setVisible(true);
        return editor;
    }

    void snapshot(const juce::String& path)
    {
#if JUCE_LINUX || JUCE_WINDOWS
#if JUCE_LINUX
        if (snapshotDisplay() == nullptr)
            throw HostError("snapshot needs an X display (DISPLAY is not set or cannot be opened)");
#endif
        if (!instance->hasEditor())
            throw HostError("the plug-in has no editor");
        const juce::File file(path);
        // Checked before the editor opens, so a mistyped folder fails at once and not after the
        // signal has been rendered.
        if (!file.getParentDirectory().isDirectory())
            throw HostError("no folder for " + path);

        // Declared before the editor, so if render or anything else throws, the editor is
        // destroyed first and its parent window after it.
        juce::Component window;
        std::unique_ptr<juce::AudioProcessorEditor> editor = showEditorIn(window, settings.snapshotScale);
        // Both waits run the message loop. The first lets the editor attach, resize and paint; the
        // second lets it paint again in the size the window has then taken.
        pump(300);
        // The plug-in may size its view once it is attached.
        window.setSize(juce::jmax(1, editor->getWidth()), juce::jmax(1, editor->getHeight()));
        pump(300);

        if (settings.snapshotSignal.isNotEmpty())
        {
            // Live, so the editor's timers run between the blocks. render prepares the plug-in
            // again while the editor is open.
            render(settings.snapshotSignal, true);
            settings.snapshotSignal.clear();
        }
        // Two meter ticks after the audio, within the meters' hold time.
        pump(120);

        // The pixels are copied into the image before the editor is closed, so the error check and
        // the file writing can wait until the window is gone.
        juce::Image image = grabWindow(window);
        editor.reset();
        window.removeFromDesktop();
        pump(50);
        if (!image.isValid())
            throw HostError("cannot read the window's pixels");

        // As for the WAV file: the stream would otherwise add to an existing file.
        file.deleteFile();
        juce::FileOutputStream stream(file);
        juce::PNGImageFormat png;
        if (!stream.openedOk() || !png.writeImageToStream(image, stream))
            throw HostError("cannot write " + path);
        stream.flush();
        printLine("snapshot.file", path);
        printLine("snapshot.width", juce::String(image.getWidth()));
        printLine("snapshot.height", juce::String(image.getHeight()));
#else
        juce::ignoreUnused(path);
        throw HostError("snapshot is only available on Linux and Windows");
#endif
    }

#if JUCE_LINUX
    // What the display shows at the window's place: read from the root window, so the
    // plug-in's own child window is part of it.
    static juce::Image grabWindow(juce::Component& window)
    {
        Display* display = snapshotDisplay();
        auto* peer = window.getPeer();
        // Without a native window there is nothing to read. The invalid image returned here
        // becomes an error in snapshot.
        if (peer == nullptr)
            return {};
        const auto handle = static_cast<::Window>(reinterpret_cast<juce::pointer_sized_uint>(peer->getNativeHandle()));
        // Waits until the server has handled the requests sent on this connection, so that what is
        // read below is up to date with them.
        XSync(display, False);
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, handle, &attributes) == 0)
            return {};
        const ::Window root = DefaultRootWindow(display);
        int x = 0;
        int y = 0;
        ::Window child = 0;
        // Finds where the window's top left corner lies on the root window. The copy is taken from
        // the root at that place, so anything covering the window would be in the picture too, and
        // the whole rectangle has to lie on the screen.
        XTranslateCoordinates(display, handle, root, 0, 0, &x, &y, &child);
        XImage* pixels = XGetImage(display, root, x, y, static_cast<unsigned int>(attributes.width),
                                   static_cast<unsigned int>(attributes.height), AllPlanes, ZPixmap);
        if (pixels == nullptr)
            return {};
        // Takes one colour out of a pixel and stretches it to 0..255, whatever the display's pixel
        // format is. For a 5-bit red with mask 0xf800 the shift is 11 and max is 31, so a field of
        // 31 gives 255 and one of 16 gives 131. The mask of 0 is caught first because the shift
        // loop would never end on it.
        auto channel = [](unsigned long value, unsigned long mask) -> juce::uint8
        {
            if (mask == 0)
                return 0;
            int shift = 0;
            while (((mask >> shift) & 1) == 0)
                ++shift;
            const unsigned long max = mask >> shift;
            return static_cast<juce::uint8>(((value & mask) >> shift) * 255 / max);
        };
        juce::Image image(juce::Image::RGB, attributes.width, attributes.height, false);
        for (int py = 0; py < attributes.height; ++py)
            for (int px = 0; px < attributes.width; ++px)
            {
                const unsigned long value = XGetPixel(pixels, px, py);
                image.setPixelAt(px, py,
                                 juce::Colour(channel(value, pixels->red_mask), channel(value, pixels->green_mask),
                                              channel(value, pixels->blue_mask)));
            }
        XDestroyImage(pixels);
        return image;
    }
#elif JUCE_WINDOWS
    // The window's pixels through GDI: a copy from the window's own device context, which
    // holds the plug-in's child windows too. (PrintWindow and a component snapshot give black
    // under Wine; this copy does not.)
    static juce::Image grabWindow(juce::Component& window)
    {
        auto* peer = window.getPeer();
        if (peer == nullptr)
            return {};
        const auto hwnd = static_cast<HWND>(peer->getNativeHandle());
        RECT client{};
        if (!GetClientRect(hwnd, &client))
            return {};
        const int width = client.right - client.left;
        // An empty client area has no pixels to copy, and the bitmap below needs a size above
        // zero.
        const int height = client.bottom - client.top;
        if (width <= 0 || height <= 0)
            return {};
        HDC source = GetDC(hwnd);
        if (source == nullptr)
            return {};
        HDC memory = CreateCompatibleDC(source);
        BITMAPINFO info{};
        // A 32-bit bitmap in memory whose pixels can be read directly through bits. At four bytes
        // per pixel a row needs no padding, so the rows are exactly 4 * width bytes apart.
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height; // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bitmap =
            memory != nullptr ? CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
        juce::Image image;
        if (bitmap != nullptr && bits != nullptr)
        {
            // The previous object is kept, since a bitmap can't be deleted while it is selected
            // into a device context. It is put back before DeleteObject below.
            HGDIOBJ old = SelectObject(memory, bitmap);
            const bool copied = BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY) != 0;
            // GDI may queue drawing calls; this makes sure the copy has been carried out before
            // the bytes are read.
            GdiFlush();
            if (copied)
            {
                image = juce::Image(juce::Image::RGB, width, height, false);
                const auto* row = static_cast<const uint8_t*>(bits);
                // The bytes of a pixel lie as blue, green, red and an unused one, so red is read
                // from offset 2.
                for (int y = 0; y < height; ++y, row += 4 * width)
                    for (int x = 0; x < width; ++x)
                        image.setPixelAt(x, y, juce::Colour(row[4 * x + 2], row[4 * x + 1], row[4 * x]));
            }
            SelectObject(memory, old);
        }
        // The objects are given back in the reverse order of their creation. Both tests are needed
        // because this point is also reached when the memory context or the bitmap could not be
        // made.
        if (bitmap != nullptr)
            DeleteObject(bitmap);
        if (memory != nullptr)
            DeleteDC(memory);
        ReleaseDC(hwnd, source);
        return image;
    }
#endif

    // A host's load on the window and the audio at once: the editor opens and closes rounds
    // times on the message thread, as when a user shows and hides it, while an audio thread
    // renders the signal over and over in real time (blocks of --block frames) and a host
    // thread sets a random normalised value on one of the --automate parameters every
    // --automate-ms, as automation read from a track would. The peaks cover every frame the
    // audio thread rendered.
    void stress(int rounds, const juce::String& signalText)
    {
        // 0 rounds are allowed: the threads are then started and told to stop at once, and may not
        // get to render a single block.
        if (rounds < 0 || rounds > 10000)
            throw HostError("stress rounds out of range: " + juce::String(rounds));
        if (settings.automateMs < 1 || settings.automateMs > 10000)
            throw HostError("--automate-ms out of range");
        if (!instance->hasEditor())
            throw HostError("the plug-in has no editor");
#if JUCE_LINUX
        if (snapshotDisplay() == nullptr)
            throw HostError("stress needs an X display (DISPLAY is not set or cannot be opened)");
#endif
        std::vector<juce::AudioProcessorParameter*> automated;
        // The default list leaves out the bypass, since a bypassed plug-in would not be put under
        // load. Names given with --automate are taken as they are, so the bypass can be included
        // that way.
        if (settings.automate.isEmpty())
        {
            for (auto* parameter : instance->getParameters())
                if (parameter->isAutomatable() && parameter != instance->getBypassParameter())
                    automated.push_back(parameter);
        }
        for (const auto& name : settings.automate)
            automated.push_back(findParameter(name.trim()));

        checkSettings();
        // Made before the threads start and const from then on; the audio thread only reads it.
        const Signal signal = makeSignal(signalText, settings);
        const int frames = signal.audio.getNumSamples();
        // The audio thread takes positions modulo frames, which would divide by zero for an empty
        // signal.
        if (frames == 0)
            throw HostError("stress needs a signal of at least one frame");
        prepare();

        const int channels = settings.channels;
        // The flag and the two counters are the values shared while the threads run, so they are
        // atomic. The peaks below can be plain variables because joining the audio thread orders
        // its writes before the reads at the end.
        std::atomic<bool> stop{false};
        std::atomic<int> blocks{0};
        std::atomic<int> sets{0};
        // Written by the audio thread only, read after it has ended.
        float inPeak = 0.0f;
        float outPeak = 0.0f;
        int nonFinite = 0;
        {
            std::thread audio(
                [&]
                {
                    // Allocated once, before the loop, so that the loop itself reuses the same
                    // memory for each block.
                    juce::AudioBuffer<float> block(juce::jmax(channels, instance->getTotalNumInputChannels(),
                                                              instance->getTotalNumOutputChannels()),
                                                   settings.block);
                    juce::MidiBuffer midi;
                    const auto blockTime = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(settings.block / settings.rate));
                    // The deadline moves on by exactly one block duration per turn, about 10.67 ms
                    // for 512 frames at 48000 Hz. Time spent processing therefore doesn't lengthen
                    // the period, and after a late block the sleep returns at once until the
                    // thread has caught up.
                    auto due = std::chrono::steady_clock::now();
                    int at = 0;
                    while (!stop.load())
                    {
                        block.clear();
                        for (int c = 0; c < channels; ++c)
                            for (int i = 0; i < settings.block; ++i)
                            {
                                // Wraps around inside a block as well, so the signal may be
                                // shorter than a block: with 100 frames and blocks of 512, the
                                // next block starts at frame 12.
                                const float v = signal.audio.getSample(c, (at + i) % frames);
                                inPeak = juce::jmax(inPeak, std::fabs(v));
                                block.setSample(c, i, v);
                            }
                        instance->processBlock(block, midi);
                        midi.clear();
                        for (int c = 0; c < channels; ++c)
                            for (int i = 0; i < settings.block; ++i)
                            {
                                const float v = block.getSample(c, i);
                                if (std::isfinite(v))
                                    outPeak = juce::jmax(outPeak, std::fabs(v));
                                else
                                    ++nonFinite;
                            }
                        at = (at + settings.block) % frames;
                        ++blocks;
                        due += blockTime;
                        std::this_thread::sleep_until(due);
                    }
                });
            std::thread automation(
                [&]
                {
                    // A fixed seed, so the choice of parameters and values follows the same
                    // sequence on every run; only its timing against the audio varies.
                    juce::Random random(4);
                    // With nothing to automate the thread ends right away and stress.sets prints
                    // 0.
                    while (!stop.load() && !automated.empty())
                    {
                        automated[static_cast<size_t>(random.nextInt(static_cast<int>(automated.size())))]
                            ->setValue(random.nextFloat());
                        ++sets;
                        std::this_thread::sleep_for(std::chrono::milliseconds(settings.automateMs));
                    }
                });
            // Both threads end before this function does, also when a round fails.
            struct Joiner
            {
                std::atomic<bool>& stop;
                std::thread& a;
                std::thread& b;
                ~Joiner()
                {
                    // The flag has to be set before the joins, or they would wait forever on the
                    // loops. As joiner is declared after both threads, it is destroyed before
                    // them; destroying a thread that is still joinable would end the process.
                    stop = true;
                    a.join();
                    b.join();
                }
            } joiner{stop, audio, automation};

            for (int round = 0; round < rounds; ++round)
            {
                juce::Component window;
                std::unique_ptr<juce::AudioProcessorEditor> editor = showEditorIn(window, 1.0f);
                // Both waits run the message loop: the first gives the open editor time to paint
                // and tick, the second lets the closing finish before the next round opens a new
                // editor.
                pump(120);
                editor.reset();
                window.removeFromDesktop();
                pump(20);
            }
        } // the joiner ends both threads here

        auto db = [](float v) { return v > 0.0f ? number(20.0 * std::log10(v)) : juce::String("-inf"); };
        printLine("stress.rounds", juce::String(rounds));
        printLine("stress.blocks", juce::String(blocks.load()));
        printLine("stress.sets", juce::String(sets.load()));
        printLine("stress.in_peak", number(inPeak));
        printLine("stress.in_peak_db", db(inPeak));
        printLine("stress.out_peak", number(outPeak));
        printLine("stress.out_peak_db", db(outPeak));
        printLine("stress.nonfinite", juce::String(nonFinite));
    }

    void saveState(const juce::String& path)
    {
        juce::MemoryBlock state;
        // This is the host's form of the state, XML in JUCE's binary wrapping, and not the
        // component's bare bytes; componentState unwraps those.
        instance->getStateInformation(state);
        if (!juce::File(path).replaceWithData(state.getData(), state.getSize()))
            throw HostError("cannot write " + path);
        printLine("state.saved", juce::String(static_cast<int>(state.getSize())));
    }

    void loadState(const juce::String& path)
    {
        juce::MemoryBlock state;
        if (!juce::File(path).loadFileAsData(state))
            throw HostError("cannot read " + path);
        instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        // Lets messages caused by the restored state arrive, so that a following values or params
        // action sees their effect.
        pump(20);
        printLine("state.loaded", juce::String(static_cast<int>(state.getSize())));
    }

    // Takes the host's state apart again: binary wrapping, XML, then the base64 text of the
    // IComponent element. It is the reverse of setComponentState, and both have to use
    // MemoryBlock's own pair of base64 methods, whose text is not standard base64.
    juce::MemoryBlock componentState() const
    {
        juce::MemoryBlock state;
        instance->getStateInformation(state);
        const std::unique_ptr<juce::XmlElement> xml(
            juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize())));
        if (xml == nullptr)
            throw HostError("the host's state holds no XML");
        const auto* child = xml->getChildByName("IComponent");
        if (child == nullptr)
            throw HostError("the host's state holds no component state");
        juce::MemoryBlock bytes;
        bytes.fromBase64Encoding(child->getAllSubText());
        return bytes;
    }

    void printComponentState() const
    {
        const juce::MemoryBlock bytes = componentState();
        printLine("component_state.size", juce::String(static_cast<int>(bytes.getSize())));
        printLine("component_state.hex", hexFromBytes(bytes));
        const juce::MemoryBlock block = blockFromComponentState(bytes);
        printLine("block.size", juce::String(static_cast<int>(block.getSize())));
        const auto* data = static_cast<const uint8_t*>(block.getData());
        // Reads four little-endian bytes, whatever the machine's byte order or the position's
        // alignment. It does no range check; the callers make sure that at + 4 lies within the
        // block.
        auto u32At = [data](size_t at) {
            return static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
                   static_cast<uint32_t>(data[at + 2]) << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
        };
        // The plug-in's own block: "Ov6S", a version, a value count, the values and a preset
        // section behind them; or, from the first version, the values alone.
        size_t valuesAt = 0;
        // Rounds down to whole floats for a block without a header: of 10 bytes, 8 are read as two
        // values and the last two are ignored.
        size_t valuesEnd = block.getSize() & ~static_cast<size_t>(3);
        // 16 bytes are the smallest block with a header: 12 bytes of header and the 4 of the
        // preset section's size. The size test also keeps memcmp away from a shorter or empty
        // block.
        if (block.getSize() >= 16 && std::memcmp(data, "Ov6S", 4) == 0)
        {
            const uint32_t count = u32At(8);
            printLine("block.version", juce::String(static_cast<juce::int64>(u32At(4))));
            valuesAt = 12;
            // The count comes from the block itself, so it is held against the room that is really
            // there before it is used. A block of 28 bytes has room for (28 - 16) / 4 = 3 values;
            // with a count of 3 they end at 24, and the preset section's size is read from there.
            valuesEnd = count <= (block.getSize() - 16) / 4 ? 12 + 4 * static_cast<size_t>(count) : 12;
            if (valuesEnd + 4 <= block.getSize())
                printLine("block.preset_state_size", juce::String(static_cast<juce::int64>(u32At(valuesEnd))));
        }
        else
        {
            printLine("block.version", "1");
        }
        juce::StringArray values;
        for (size_t at = valuesAt; at + 4 <= valuesEnd; at += 4)
        {
            const uint32_t bits = u32At(at);
            // memcpy moves the bit pattern into the float unchanged, so a stored NaN or infinity
            // is printed as such.
            float value = 0.0f;
            std::memcpy(&value, &bits, sizeof(value));
            values.add(number(value));
        }
        printLine("block.values", values.joinIntoString(","));
    }

    // Frames the bytes as JUCE's VST3 host does (XML with the component's state in base64)
    // and hands them over as a DAW restoring a project would.
    void setComponentState(const juce::MemoryBlock& bytes)
    {
        juce::XmlElement xml("VST3PluginState");
        // Only the component's part is written, with no element for a separate controller state.
        // The bytes are not checked, so a test can hand over broken or empty states.
        xml.createNewChildElement("IComponent")->addTextElement(bytes.toBase64Encoding());
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary(xml, state);
        instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        pump(20);
        printLine("component_state.set", juce::String(static_cast<int>(bytes.getSize())));
    }

    // Builds a state from bare floats, without the "Ov6S" header, and adds the trailer
    // blockFromComponentState looks for. printComponentState reads a block of this kind as version
    // 1.
    void setBlock(const juce::String& list)
    {
        juce::MemoryBlock bytes;
        // "empty": a block of no values (a command line cannot carry an empty argument).
        const juce::StringArray items =
            list == "empty" ? juce::StringArray() : juce::StringArray::fromTokens(list, ",", "");
        for (const auto& item : items)
        {
            // A bad item throws before anything is handed over, so the plug-in never sees part of
            // a list.
            const auto value = static_cast<float>(parseNumber(item, "set-block"));
            uint32_t bits = 0;
            std::memcpy(&bits, &value, sizeof(bits));
            // Lowest byte first on any machine: 1.0 has the bits 0x3f800000 and is written as 00
            // 00 80 3f.
            const uint8_t le[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                                   static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
            bytes.append(le, sizeof(le));
        }
        const uint8_t zero[8] = {};
        bytes.append(zero, sizeof(zero)); // start of the empty private-data section
        bytes.append(zero, sizeof(zero)); // its size, 0
        bytes.append(kJucePrivateMagic, std::strlen(kJucePrivateMagic));
        setComponentState(bytes);
    }

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    // Owned here and never null once the constructor has finished, as it throws when no instance
    // can be made. The methods therefore use it without a check.
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0)
    {
        // Asking for help is a success, with exit code 0; a missing plug-in path is a usage error
        // with code 1. Failures of an action give code 2 further down.
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 1 : 0;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    juce::StringArray args;
    for (int i = 2; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
#if JUCE_LINUX
    // Only a snapshot or a stress puts a window on the display; every other run stays off it.
    if (args.contains("snapshot") || args.contains("stress"))
        openSnapshotDisplay();
#endif
    // Has to exist before the Host and outlive it, since the plug-in and its editor use JUCE's
    // message system. The Host lives inside the try block, so it is gone well before this object
    // is.
    juce::ScopedJuceInitialiser_GUI juce;

    int result = 0;
    try
    {
        Host host(juce::String::fromUTF8(argv[1]));
        // run says how many words it used, so the next turn starts at the following action. The
        // first HostError leaves the loop and destroys the host on the way out.
        for (int at = 0; at < args.size();)
            at += host.run(args, at);
    }
    catch (const HostError& error)
    {
        // Brings the result lines out before the error line, so that their order is kept when both
        // streams go to the same place.
        std::fflush(stdout);
        std::fprintf(stderr, "error=%s\n", error.message.toRawUTF8());
        result = 2;
    }
    std::fflush(stdout);
#if JUCE_LINUX
    // Only after the host is destroyed, as the snapshot code uses this connection and the atoms
    // are meant to last as long as its windows.
    if (openedDisplay != nullptr)
        XCloseDisplay(openedDisplay);
#endif
    return result;
}
