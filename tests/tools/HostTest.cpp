// Black-box tests of the built VST3 plug-in: the headless host loads the bundle as a DAW
// would and prints key=value lines, which these tests read.
#include "HostTestPaths.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace
{
// What one host process left behind. The whole text stays in output for failure messages, while
// lines holds the parsed pairs that the tests query.
struct HostRun
{
    // Stays -1 when the process never started, so runOk fails for that case too.
    int exitCode = -1;
    std::string output;
    // Pairs in printed order rather than a map: a run with several actions prints the same key
    // several times, and the order tells which action a line belongs to.
    std::vector<std::pair<std::string, std::string>> lines;

    // The value of the first line with key; fails the test when there is none.
    std::string get(const std::string& key) const
    {
        for (const auto& line : lines)
            if (line.first == key)
                return line.second;
        // Not fatal, since a function that returns a value cannot use ASSERT. The test is marked
        // failed and goes on with an empty string.
        ADD_FAILURE() << "no line '" << key << "' in the host's output:\n" << output;
        return std::string();
    }
    // A missing key has already failed the test in get() and reads as 0 here.
    double number(const std::string& key) const { return std::atof(get(key).c_str()); }
    int integer(const std::string& key) const { return std::atoi(get(key).c_str()); }
    // The values of a repeated key, one per line and in the order of the actions. Unlike get(), it
    // does not fail when there is none, so callers check the size before they index.
    std::vector<std::string> all(const std::string& key) const
    {
        std::vector<std::string> values;
        for (const auto& line : lines)
            if (line.first == key)
                values.push_back(line.second);
        return values;
    }
};

// Reads a comma-separated list such as "1,0.5" into {1, 0.5}. An empty list gives an empty vector.
std::vector<double> splitNumbers(const std::string& list)
{
    std::vector<double> values;
    for (const auto& item : juce::StringArray::fromTokens(juce::String(list), ",", ""))
        values.push_back(item.getDoubleValue());
    return values;
}

// The build writes the programs' paths as the build machine sees them. Under Wine the
// Linux root is drive Z:.
juce::String buildPath(const char* path)
{
    const juce::String text = juce::String::fromUTF8(path);
#if defined(_WIN32)
    // "/build/host" becomes "Z:\build\host". A path that does not start with a slash is already a
    // Windows path and passes unchanged.
    if (text.startsWithChar('/'))
        return "Z:" + text.replaceCharacter('/', '\\');
#endif
    return text;
}

// The plug-in path that run() puts right after the host program. On Linux the three steps up from
// the library lead to x86_64-linux, then Contents, then the bundle folder itself.
juce::File pluginPath()
{
    const juce::File library(buildPath(ORVANTO_PLUGIN_FILE));
#if defined(_WIN32)
    // JUCE's Windows host takes the library inside the bundle.
    return library;
#else
    // <Name>.vst3/Contents/x86_64-linux/<Name>.so: the host takes the bundle folder.
    return library.getParentDirectory().getParentDirectory().getParentDirectory();
#endif
}

// Each test gets its own user folder, so the plug-in's preferences and log start afresh.
class HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // ctest runs the tests as parallel processes: a name of this process's own keeps
        // two of them from racing for the same folder.
        const juce::String name = "orvanto-host-test-" + juce::String::toHexString(juce::Random().nextInt64());
        // This call only picks a free name and creates nothing. Two processes could pick the same
        // one before either creates it, hence the random part of the name.
        home = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile(name, "", false);
        // A fatal failure here makes GoogleTest skip the test's body, so no host runs against the
        // user's real folder.
        ASSERT_TRUE(home.createDirectory().wasOk());
#if !defined(_WIN32)
        // Changes the environment of this process, which each host started later inherits. It
        // therefore has to come before the first run; it also moves the folders JUCE reports in
        // this process.
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
#endif
        ASSERT_TRUE(pluginPath().exists()) << pluginPath().getFullPathName();
    }
    void TearDown() override
    {
        // Takes the state files, pictures and, on Linux, the plug-in's own files with it.
        home.deleteRecursively();
    }

    // withDisplay: on a private virtual X display of its own (Xvfb), never the user's. Under
    // Wine the whole test program runs on one (scripts/wine-run), and the host shares it.
    HostRun run(const std::vector<std::string>& args, bool withDisplay = false) const
    {
        juce::StringArray command;
#if defined(_WIN32)
        juce::ignoreUnused(withDisplay);
#else
        if (withDisplay)
            command.add(ORVANTO_XVFB_RUNNER);
#endif
        command.add(buildPath(ORVANTO_HOST_FILE));
        command.add(pluginPath().getFullPathName());
        for (const auto& arg : args)
            command.add(juce::String::fromUTF8(arg.c_str()));

        HostRun result;
        juce::ChildProcess process;
        // Under Wine a process start can fail for a moment while many tests start at once.
        bool started = false;
        for (int attempt = 0; attempt < 5 && !started; ++attempt)
        {
            if (attempt > 0)
                juce::Thread::sleep(200 * attempt);
            started = process.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
        }
        if (!started)
        {
            ADD_FAILURE() << "cannot start " << command.joinIntoString(" ");
            return result;
        }
        result.output = process.readAllProcessOutput().toStdString();
        if (!process.waitForProcessToFinish(120000))
        {
            process.kill();
            ADD_FAILURE() << "the host did not finish";
        }
        result.exitCode = static_cast<int>(process.getExitCode());
        for (const auto& line : juce::StringArray::fromLines(juce::String::fromUTF8(result.output.c_str())))
        {
            const int equals = line.indexOfChar('=');
            if (equals > 0)
                result.lines.emplace_back(line.substring(0, equals).toStdString(),
                                          line.substring(equals + 1).toStdString());
        }
        return result;
    }

    // A host run that must succeed.
    HostRun runOk(const std::vector<std::string>& args, bool withDisplay = false) const
    {
        // The exit code check is not fatal, so the caller still gets the result and its own checks
        // can add detail to the failure.
        HostRun result = run(args, withDisplay);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return result;
    }

    // The plug-in's folder in the user's application data, for a test that checks the files
    // in it. Linux: under this test's HOME. Windows: the roaming application-data folder,
    // which under Wine lies inside the prefix; ctest runs these tests one at a time in a
    // prefix of their own (ORVANTO_WINEPREFIX), so the folder is emptied first. False (skip)
    // for a Windows run in a shared prefix.
    bool ownProductFolder(juce::File& folder) const
    {
#if defined(_WIN32)
        if (std::getenv("ORVANTO_WINEPREFIX") == nullptr)
            return false;
        // This folder lies outside home, so files of an earlier test may still be in it; that is
        // why it is emptied below.
        folder = productFolder();
        EXPECT_TRUE(folder.getFullPathName().containsIgnoreCase("AppData\\Roaming")) << folder.getFullPathName();
        EXPECT_TRUE(folder.deleteRecursively());
#else
        // Spelled out instead of asked from JUCE, which lets the preferences test compare it with
        // productFolder(). It needs no emptying, as home is new for each test.
        folder = home.getChildFile(".config/Kestrine Audio/Orvanto 6");
#endif
        return true;
    }

    // The folder as JUCE reports it to this process. It matches the one the plug-in uses because
    // the host inherits this process's environment.
    juce::File productFolder() const
    {
        return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
            .getChildFile("Kestrine Audio")
            .getChildFile("Orvanto 6");
    }

    // A path inside home for a file that need not exist yet; TearDown removes it with the rest.
    std::string tempPath(const char* name) const
    {
        return home.getChildFile(name).getFullPathName().toStdString();
    }

    // This test's own folder: HOME for a Linux host, and the place of the state files and
    // pictures.
    juce::File home;
};

// Hex of ten little-endian floats.
std::string blockHex(const std::vector<float>& values)
{
    // Eight digits per float, low byte first: 1.0f, which is 0x3f800000, becomes "0000803f". Ten
    // values give 80 digits for the 40 bytes of a state block.
    std::string hex;
    // Two digits and the terminating null.
    char byte[3];
    for (const float value : values)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        for (int i = 0; i < 4; ++i)
        {
            std::snprintf(byte, sizeof(byte), "%02x", static_cast<unsigned>((bits >> (8 * i)) & 0xff));
            hex += byte;
        }
    }
    return hex;
}

// "Output Level" of "Default", with room for the float arithmetic of the engine.
const double kDefaultCeiling = std::pow(10.0, -0.1 / 20.0) * (1.0 + 1e-6);
} // namespace

TEST_F(HostTest, IdentityAsTheHostSeesIt)
{
    const HostRun info = runOk({"info"});
    EXPECT_EQ(info.get("plugin.name"), "Orvanto 6");
    EXPECT_EQ(info.get("plugin.manufacturer"), "Kestrine Audio");
    // The version is spelled out again in productLine(), so both have to change together.
    EXPECT_EQ(info.get("plugin.version"), "6.15");
    EXPECT_EQ(info.get("plugin.category"), "Fx|Dynamics|Mastering");
    EXPECT_EQ(info.get("plugin.accepts_midi"), "0");
    EXPECT_EQ(info.get("plugin.produces_midi"), "0");
    EXPECT_EQ(info.get("bus.in.count"), "1");
    EXPECT_EQ(info.get("bus.out.count"), "1");
    EXPECT_EQ(info.get("bus.in.0.name"), "Input");
    EXPECT_EQ(info.get("bus.out.0.name"), "Output");
    EXPECT_EQ(info.get("bus.in.0.layout"), "stereo");
    EXPECT_EQ(info.get("bus.out.0.layout"), "stereo");
}

TEST_F(HostTest, TheParametersAndTheBypassWithNamesUnitsStepsDefaultsAndAutomation)
{
    struct Expected
    {
        const char* name;
        const char* label;
        int steps; // VST3 step count: 0 for continuous
        double defaultValue;
        const char* defaultText;
        bool automatable;
        bool bypass;
    };
    // Defaults are the "Default" preset's values, normalised.
    const Expected expected[] = {
        {"Enable", "", 1, 1.0, "On", false, false},
        {"Limiter Enable", "", 1, 1.0, "On", true, false},
        {"Threshold", "dB", 0, 30.0 / 36.0, "-6.0", true, false},
        {"Release", "ms", 0, 2.0 / 3.0, "100", true, false},
        {"Output Level", "dB", 0, 35.9 / 35.99, "-0.1", true, false},
        {"Dither Enable", "", 1, 0.0, "Off", true, false},
        {"Bits", "", 20, 0.6, "16", true, false},
        {"Noise Shape", "", 11, 3.0 / 11.0, "44.1 kHz Shape2", true, false},
        {"Mute Dither", "", 1, 0.0, "Off", true, false},
        {"Auto Release", "", 1, 1.0, "On", true, false},
        {"True Peak", "", 1, 0.0, "Off", true, false},
        {"Bypass", "", 1, 0.0, "Off", true, true},
    };
    const HostRun info = runOk({"params"});
    ASSERT_EQ(info.integer("params.count"), 12) << info.output;
    for (int i = 0; i < 12; ++i)
    {
        const std::string key = "param." + std::to_string(i) + ".";
        const Expected& e = expected[i];
        EXPECT_EQ(info.get(key + "name"), e.name) << i;
        EXPECT_EQ(info.get(key + "label"), e.label) << e.name;
        EXPECT_EQ(info.integer(key + "steps"), e.steps) << e.name;
        EXPECT_NEAR(info.number(key + "default"), e.defaultValue, 1e-6) << e.name;
        EXPECT_NEAR(info.number(key + "value"), e.defaultValue, 1e-6) << e.name;
        EXPECT_EQ(info.get(key + "default_text"), e.defaultText) << e.name;
        EXPECT_EQ(info.get(key + "automatable"), e.automatable ? "1" : "0") << e.name;
        EXPECT_EQ(info.get(key + "bypass"), e.bypass ? "1" : "0") << e.name;
    }
}

TEST_F(HostTest, ValueTextsAndTypedValues)
{
    struct Case
    {
        const char* query; // "text" or "value-for-text"
        const char* assignment;
        const char* expected; // a text, or a normalised value
    };
    // Typed values are clamped: -50 gives 0 and 99 bits gives 1. Text before a number is skipped,
    // so "x12" is 12 bits, (12 - 4) / 20 = 0.4. "abc" gives 1, the place of 0 dB. A unit counts:
    // "0.5 s" is 500 ms, log10(500)/3 = 0.899656. For a switch "on" gives 1, but the digit 1 gives
    // 0.
    const Case cases[] = {
        {"text", "Threshold=0", "-36.0"},
        {"text", "Threshold=0.5", "-18.0"},
        {"text", "Threshold=1", "0.0"},
        {"text", "Release=0", "1"},
        {"text", "Release=1", "1000"},
        {"text", "Output Level=0", "-36.0"},
        {"text", "Bits=0", "4"},
        {"text", "Bits=1", "24"},
        {"text", "Noise Shape=0", "Flat"},
        {"text", "Noise Shape=0.909091", "96 kHz"},
        {"text", "Noise Shape=1", "96 kHz Ultra"},
        {"text", "Limiter Enable=0", "Off"},
        {"text", "Limiter Enable=1", "On"},
        {"text", "Bypass=0", "Off"},
        {"text", "Bypass=0.01", "On"},
        {"value-for-text", "Threshold=-18", "0.5"},
        {"value-for-text", "Threshold=-50", "0"},
        {"value-for-text", "Threshold=abc", "1"},
        {"value-for-text", "Threshold=  -9 dB", "0.75"},
        {"value-for-text", "Bits=x12", "0.4"},
        {"value-for-text", "Bits=99", "1"},
        {"value-for-text", "Release=1000", "1"},
        {"value-for-text", "Release=0.5 s", "0.899656"},
        {"value-for-text", "Release=10", "0.333333"},
        {"value-for-text", "Dither Enable=on", "1"},
        {"value-for-text", "Dither Enable=1", "0"},
        {"value-for-text", "Output Level=-0.01", "1"},
    };
    // All the queries go into a single host run, which saves starting a process for each case.
    std::vector<std::string> args;
    for (const Case& c : cases)
    {
        args.push_back(c.query);
        args.push_back(c.assignment);
    }
    const HostRun result = runOk(args);
    const auto texts = result.all("text");
    const auto values = result.all("value_for_text");
    // The answers come under two keys, each in the order asked. Two counters walk the two lists
    // while the loop goes through the mixed table, so a case may be added at any place in it.
    size_t nextText = 0;
    size_t nextValue = 0;
    for (const Case& c : cases)
    {
        if (std::string(c.query) == "text")
        {
            // Checked before the index is used: a host that printed too few answers ends the test
            // with its output instead of a read past the end.
            ASSERT_LT(nextText, texts.size()) << result.output;
            EXPECT_EQ(texts[nextText++], c.expected) << c.assignment;
        }
        else
        {
            ASSERT_LT(nextValue, values.size()) << result.output;
            // Numbers are compared with a tolerance, since the table gives them to six digits at
            // most.
            EXPECT_NEAR(std::atof(values[nextValue++].c_str()), std::atof(c.expected), 1e-5) << c.assignment;
        }
    }
}

TEST_F(HostTest, MonoAndStereoLayoutsAreAcceptedAndOthersRefused)
{
    const HostRun result = runOk({"layouts"});
    // Both sides have to match: mono and stereo are accepted here, yet the mixed pairs of the two
    // are among the refused below.
    EXPECT_EQ(result.get("layout.mono.mono"), "1");
    EXPECT_EQ(result.get("layout.stereo.stereo"), "1");
    // Channel sets only: JUCE's VST3 wrapper lets a host enable and disable buses at will,
    // so a disabled bus is not refused at this level.
    for (const char* refused :
         {"layout.mono.stereo", "layout.stereo.mono", "layout.mono.lcr", "layout.lcr.stereo",
          "layout.lcr.lcr", "layout.quad.quad", "layout.5.1.5.1", "layout.7.1.7.1"})
        EXPECT_EQ(result.get(refused), "0") << refused;
}

TEST_F(HostTest, LatencyIsTwoLookAheadWindowsAtEveryRate)
{
    struct Case
    {
        const char* rate;
        // Truncation comes before doubling, and some rates tell the difference. At 176400 Hz the
        // window is 264.6, cut to 264, so the latency is 528; doubling first would give 529.
        int latency; // 2 x trunc(rate x 1.5 / 1000)
    };
    const Case cases[] = {{"44100", 132}, {"48000", 144},  {"88200", 264},
                          {"96000", 288}, {"176400", 528}, {"192000", 576}};
    // The channel count must not change the latency, so the same table serves both.
    for (const char* channels : {"2", "1"})
    {
        // One run prepares at all six rates in turn, so a change of rate without a restart is
        // covered too. Each prepare prints one latency line, which makes line i the answer to case
        // i.
        std::vector<std::string> args = {"--channels", channels};
        for (const Case& c : cases)
            for (const char* arg : {"--rate", c.rate, "prepare"})
                args.push_back(arg);
        const HostRun result = runOk(args);
        const auto latencies = result.all("latency");
        // Keeps the loop from indexing past the table or pairing a latency with the wrong rate.
        ASSERT_EQ(latencies.size(), std::size(cases)) << result.output;
        for (size_t i = 0; i < latencies.size(); ++i)
            EXPECT_EQ(std::atoi(latencies[i].c_str()), cases[i].latency)
                << cases[i].rate << " Hz, channels " << channels;
    }
}

TEST_F(HostTest, LatencyIsZeroAfterRestoringAStateWithTheLimiterOff)
{
    const std::string limiterOff = tempPath("limiter-off.state");
    const std::string limiterOn = tempPath("limiter-on.state");
    // One run writes both files. The first is saved while the limiter still has its default, on;
    // the second after it was switched off.
    runOk({"save-state", limiterOn, "set", "Limiter Enable=0", "save-state", limiterOff});

    // The first latency line comes from prepare and shows that the limiter was on before the
    // restore: 132 samples at 44100 Hz. The second, after the load, must be 0 without another
    // prepare.
    const HostRun restored =
        runOk({"--rate", "44100", "prepare", "load-state", limiterOff, "latency", "values"});
    EXPECT_EQ(restored.all("latency"), (std::vector<std::string>{"132", "0"}));
    EXPECT_EQ(restored.get("value_text.1"), "Off");

    // The way back: loading the state with the limiter on has to raise the latency again. No rate
    // is given here, and 144 is the figure for 48000 Hz.
    const HostRun back = runOk({"load-state", limiterOff, "latency", "load-state", limiterOn, "latency"});
    EXPECT_EQ(back.all("latency"), (std::vector<std::string>{"0", "144"}));
}

TEST_F(HostTest, OutputPeakStaysAtTheCeilingOnLoudMaterial)
{
    struct Case
    {
        const char* rate;
        const char* channels;
        const char* signal;
    };
    const Case cases[] = {
        {"44100", "2", "noise:12:2"},
        {"48000", "2", "sine:997:18:2"},
        {"96000", "1", "noise:6:1"},
        {"192000", "2", "sine:50:24:1"},
    };
    for (const Case& c : cases)
    {
        const HostRun result =
            runOk({"--rate", c.rate, "--channels", c.channels, "--block", "480", "render", c.signal});
        // Shows that the signal really needs limiting: 1.9 is about 5.6 dB above full scale. With
        // a quiet input the ceiling check below would pass without any limiter.
        EXPECT_GT(result.number("render.in_peak"), 1.9) << c.signal;
        // The ceiling is -0.1 dB, about 0.9886 as a linear peak, widened by one part in a million.
        EXPECT_LE(result.number("render.out_peak"), kDefaultCeiling) << c.signal << " at " << c.rate;
        // Limited, not silenced.
        EXPECT_GT(result.number("render.out_peak"), kDefaultCeiling * 0.7) << c.signal << " at " << c.rate;
        // Counted apart from the peak, because a NaN compares false with every number and can slip
        // past a search for the maximum.
        EXPECT_EQ(result.integer("render.nonfinite"), 0) << c.signal;
    }
}

TEST_F(HostTest, ARefusedRateKeepsLimitingWithTheLatencyOfTheLastSupportedOne)
{
    // 384 kHz is above what the engine runs at: the DSP object prepared at 48 kHz goes on
    // limiting, and the latency the host knows stays true.
    const HostRun result =
        runOk({"--rate", "48000", "prepare", "--rate", "384000", "--block", "480", "render", "noise:12:2"});
    // One line from each of the two prepares. Had the refused rate been taken over, the second
    // would be 2 x 576 = 1152.
    EXPECT_EQ(result.all("latency"), (std::vector<std::string>{"144", "144"}));
    EXPECT_EQ(result.get("render.latency"), "144");
    // The input is loud at the refused rate too, so the output checks below do test the limiter.
    EXPECT_GT(result.number("render.in_peak"), 1.9);
    EXPECT_LE(result.number("render.out_peak"), kDefaultCeiling);
    EXPECT_GT(result.number("render.out_peak"), kDefaultCeiling * 0.7);
    EXPECT_EQ(result.integer("render.nonfinite"), 0);
}

TEST_F(HostTest, ReportedLatencyMatchesTheAudioDelay)
{
    // A quiet impulse passes the limiter unchanged; once the host removes the reported
    // latency, its peak must land on the first frame.
    for (const char* limiter : {"1", "0"})
    {
        // The limiter is set before the audio starts, so the reported latency and the real delay
        // belong to the same setting. Both settings are tried, as each has its own delay.
        const HostRun result = runOk({"set", std::string("Limiter Enable=") + limiter, "--rate", "44100",
                                      "--block", "256", "render", "impulse:-20:0.25"});
        EXPECT_EQ(result.get("render.latency"), std::string(limiter) == "1" ? "132" : "0");
        // If the reported latency were one sample too small, the peak would land on frame 1; if it
        // were too large, the impulse would be cut away.
        EXPECT_EQ(result.integer("render.out_peak_index"), 0) << "limiter " << limiter << "\n"
                                                              << result.output;
        // Silence could report index 0 as well, so the impulse has to be there in the output.
        EXPECT_GT(result.number("render.out_peak"), 0.05) << "limiter " << limiter;
    }
}

TEST_F(HostTest, FreshStateBlockHoldsTheDefaultValues)
{
    const HostRun result = runOk({"component-state"});
    EXPECT_EQ(result.integer("block.size"), 44);
    const std::vector<double> expected = {1, 1, 0.833333, 0.666667, 0.997499, 0, 0.6, 0.272727, 0, 1, 0};
    const std::vector<double> block = splitNumbers(result.get("block.values"));
    ASSERT_EQ(block.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(block[i], expected[i], 1e-6) << i;
}

TEST_F(HostTest, StateRoundTripRestoresEveryValue)
{
    const std::string file = tempPath("round-trip.state");
    const HostRun saved = runOk({"set", "Threshold=0.25", "set-text", "Release=0.5 s", "set-text", "Bits=20",
                                 "set", "Noise Shape=1", "set", "Auto Release=0", "set", "Dither Enable=1",
                                 "set", "Output Level=0.5", "values", "component-state", "save-state", file});
    const HostRun restored = runOk({"load-state", file, "values", "component-state"});
    EXPECT_EQ(restored.get("block.values"), saved.get("block.values"));
    for (int i = 0; i < 12; ++i)
    {
        const std::string key = "value." + std::to_string(i);
        EXPECT_EQ(restored.get(key), saved.get(key)) << key;
        EXPECT_EQ(restored.get("value_text." + std::to_string(i)),
                  saved.get("value_text." + std::to_string(i)))
            << key;
    }
    EXPECT_EQ(restored.get("value_text.6"), "20");
    EXPECT_EQ(restored.get("value_text.7"), "96 kHz Ultra");
    EXPECT_EQ(restored.get("value_text.3"), "500");
}

TEST_F(HostTest, BlocksOfWrongSizeOrWithNonFiniteValuesAreRefusedWhole)
{
    const std::vector<float> zeros(10, 0.0f);
    std::vector<float> withNaN = zeros;
    withNaN[4] = std::nanf("");
    std::vector<float> withInf = zeros;
    withInf[9] = HUGE_VALF;
    const std::string zerosHex = blockHex(zeros);
    struct Case
    {
        const char* what;
        std::vector<std::string> action;
    };
    const Case cases[] = {
        {"39 bytes", {"set-component-state", zerosHex.substr(0, 78)}},
        {"48 bytes", {"set-component-state", zerosHex + "0000000000000000"}},
        {"empty block in the wrapper's framing", {"set-block", "empty"}},
        {"nine values", {"set-block", "0,0,0,0,0,0,0,0,0"}},
        {"twelve values", {"set-block", "0,0,0,0,0,0,0,0,0,0,0,0"}},
        {"a NaN", {"set-component-state", blockHex(withNaN)}},
        {"a NaN in the wrapper's framing", {"set-block", "0,0,0,0,nan,0,0,0,0,0"}},
        {"an infinity", {"set-component-state", blockHex(withInf)}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> args = {"prepare", "set", "Threshold=0.25", "component-state"};
        args.insert(args.end(), c.action.begin(), c.action.end());
        args.push_back("component-state");
        args.push_back("latency");
        const HostRun result = runOk(args);
        const auto blocks = result.all("block.values");
        ASSERT_EQ(blocks.size(), 2u) << c.what << "\n" << result.output;
        EXPECT_EQ(blocks[1], blocks[0]) << c.what;
        EXPECT_NEAR(splitNumbers(blocks[1])[2], 0.25, 1e-6) << c.what;
        EXPECT_EQ(result.get("latency"), "144") << c.what;
    }
}

TEST_F(HostTest, AValidBlockIsTakenAsItIs)
{
    // The refusal test's positive twin: the same framing with ten finite values (a block from
    // before "True Peak") is used.
    const HostRun result = runOk({"set-block", "1,0,0.25,1,0.5,1,0.4,0.5,1,0", "values", "latency"});
    EXPECT_EQ(result.get("value_text.1"), "Off");
    // A quarter of the 36 dB range above its lower end: -36 + 9 = -27.
    EXPECT_EQ(result.get("value_text.2"), "-27.0");
    EXPECT_EQ(result.get("value_text.3"), "1000");
    // 0.4 of the 20 steps above 4 bits is 12 bits.
    EXPECT_EQ(result.get("value_text.6"), "12");
    EXPECT_EQ(result.get("latency"), "0");
}

TEST_F(HostTest, OneProgramNamedDefault)
{
    const HostRun result = runOk({"programs"});
    EXPECT_EQ(result.get("programs.count"), "1");
    EXPECT_EQ(result.get("program.0"), "Default");
}

namespace
{
const char* const kOwnPrefixNeeded = "needs a Wine prefix of its own (ORVANTO_WINEPREFIX), as ctest gives it";

// The start-up line naming this build.
juce::String productLine()
{
#if defined(_WIN32)
    // The pointer size is that of this test program, so it has to be built for the same word size
    // as the plug-in it checks.
    return juce::String("product: Orvanto 6 v6.15 VST3 ") + (sizeof(void*) == 8 ? "64-bit" : "32-bit") +
           " x86, platform Windows";
#else
    return "product: Orvanto 6 v6.15 VST3 64-bit x86, platform Linux";
#endif
}
} // namespace

TEST_F(HostTest, PreferencesFileIsCreatedAndNoLogWithoutLogLevel)
{
    juce::File folder;
    // False leaves the test before the host runs, so files in a shared prefix are neither read nor
    // deleted.
    if (!ownProductFolder(folder))
        GTEST_SKIP() << kOwnPrefixNeeded;
    // The action itself does not matter here; loading and unloading the plug-in is what creates
    // the file.
    runOk({"latency"});
    // On Linux this compares JUCE's answer with the path spelled out in ownProductFolder.
    EXPECT_EQ(productFolder(), folder);
    EXPECT_TRUE(folder.getChildFile("Orvanto 6 Prefs.xml").existsAsFile());
    // The folder started without a log, so a file found here could only come from this run.
    EXPECT_FALSE(folder.getChildFile("Orvanto 6 log.txt").exists());
}

TEST_F(HostTest, LogFileIsWrittenWhenLogLevelIsAboveZero)
{
    juce::File folder;
    if (!ownProductFolder(folder))
        GTEST_SKIP() << kOwnPrefixNeeded;
    // The plug-in has not run yet in this test, so its folder has to be made before the
    // preferences can be written into it.
    ASSERT_TRUE(folder.createDirectory().wasOk());
    ASSERT_TRUE(
        folder.getChildFile("Orvanto 6 Prefs.xml")
            .replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<PROPERTIES>\n  <VALUE name=\"LogLevel\" val=\"3\"/>\n</PROPERTIES>\n"));
    // The preferences are in place before this start, so the level applies from the first log line
    // on.
    runOk({"latency"});
    const juce::File log = folder.getChildFile("Orvanto 6 log.txt");
    ASSERT_TRUE(log.existsAsFile());
    const juce::String text = log.loadFileAsString();
    EXPECT_TRUE(text.contains("Log started at level 3")) << text;
    EXPECT_TRUE(text.contains(productLine())) << text;
    // Logged by the destructor, so the host really released the plug-in and the log still took
    // lines at that point.
    EXPECT_TRUE(text.contains("~KaProcessor")) << text;
#if defined(_WIN32)
    // TearDown removes only home, and this folder lies outside it. Left in place, the LogLevel of
    // 3 would apply to later tests in the same prefix.
    folder.deleteRecursively();
#endif
}

// ---- Screenshots of the window, as the host opens it on a virtual display ----

namespace
{
juce::Image skinImage(const char* name)
{
    return juce::ImageFileFormat::loadFrom(juce::File(buildPath(ORVANTO_SKIN_DIR)).getChildFile(name));
}

// src drawn over an opaque dst, as the window composes its layers.
juce::Colour over(juce::Colour src, juce::Colour dst)
{
    // JUCE takes the lower layer as the object and the upper one as the argument, the reverse of
    // this function's order.
    return dst.overlaidWith(src);
}

::testing::AssertionResult near(juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    // The largest difference among red, green and blue, with alpha left out. (10, 20, 30) against
    // (12, 20, 26) gives 4, which is over the default tolerance of 3.
    const int d = std::max({std::abs(actual.getRed() - expected.getRed()),
                            std::abs(actual.getGreen() - expected.getGreen()),
                            std::abs(actual.getBlue() - expected.getBlue())});
    if (d <= tolerance)
        return ::testing::AssertionSuccess();
    // An assertion result instead of a bool, so a failed EXPECT_TRUE prints both colours.
    return ::testing::AssertionFailure() << actual.toDisplayString(false) << " is not "
                                         << expected.toDisplayString(false);
}

// Frame f of a one-column strip of frames frameHeight high, at (x, y) of the frame.
juce::Colour framePixel(const juce::Image& strip, int frames, int f, int x, int y)
{
    // In a strip of four frames, 128 pixels high, frame 2 starts at row 64.
    return strip.getPixelAt(x, f * (strip.getHeight() / frames) + y);
}

// The tests that put the window on a display. Linux: each host run gets a virtual display of
// its own. Windows (under Wine): ctest runs the test program on one (scripts/wine-run), whose
// DISPLAY Wine hands on; without it there is nothing to draw on.
bool haveDisplay()
{
#if defined(_WIN32)
    return std::getenv("DISPLAY") != nullptr;
#else
    return juce::File("/usr/bin/Xvfb").existsAsFile();
#endif
}

class HostSnapshotTest : public HostTest
{
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        if (!haveDisplay())
            GTEST_SKIP() << "no virtual display (Xvfb)";
        panel = skinImage("KestrineAudio_OV_panel.png");
        ASSERT_TRUE(panel.isValid());
    }

    juce::Image shoot(std::vector<std::string> args, int percent = 100)
    {
        const std::string file = tempPath("window.png");
        if (percent != 100)
            args.insert(args.begin(), {"--snapshot-scale", std::to_string(percent)});
        args.push_back("snapshot");
        args.push_back(file);
        const HostRun shot = runOk(args, true);
        EXPECT_EQ(shot.get("snapshot.width"), std::to_string(561 * percent / 100));
        EXPECT_EQ(shot.get("snapshot.height"), std::to_string(295 * percent / 100));
        return juce::ImageFileFormat::loadFrom(juce::File(file));
    }

    // The panel's own pixel, where no control draws.
    juce::Colour bare(int x, int y) const { return panel.getPixelAt(x, y); }

    juce::Image panel;
};
} // namespace

TEST_F(HostSnapshotTest, DefaultWindowShowsThePanelButtonsAndDarkMeters)
{
    const juce::Image shot = shoot({});
    ASSERT_TRUE(shot.isValid());
    ASSERT_EQ(shot.getWidth(), 561);
    // Bare panel between the controls.
    for (const auto& p : {juce::Point<int>(5, 280), juce::Point<int>(291, 275), juce::Point<int>(555, 200),
                          juce::Point<int>(290, 150)})
        EXPECT_TRUE(near(shot.getPixelAt(p.x, p.y), bare(p.x, p.y))) << p.toString();
    // Toggle buttons: "Limiter Enable" and "Auto Release" on (frame 2), "Dither Enable",
    // "Mute Dither" and "True Peak" off (frame 0), at their centres.
    struct Button
    {
        const char* image;
        int x, y, w, h, frame;
    };
    const Button buttons[] = {{"KestrineAudio_STANDARD_enablebutton.png", 8, 37, 58, 32, 2},
                              {"KestrineAudio_STANDARD_enablebutton.png", 300, 37, 58, 32, 0},
                              {"KestrineAudio_AUTO_button.png", 182, 41, 54, 32, 2},
                              {"KestrineAudio_STANDARD_mutebutton.png", 493, 253, 58, 32, 0},
                              {"KestrineAudio_TRUEPEAK_button.png", 234, 259, 54, 32, 0}};
    for (const auto& b : buttons)
    {
        const juce::Image strip = skinImage(b.image);
        for (const auto& d : {juce::Point<int>(b.w / 2, b.h / 2), juce::Point<int>(10, b.h / 2), juce::Point<int>(b.w / 2, 6)})
            EXPECT_TRUE(near(shot.getPixelAt(b.x + d.x, b.y + d.y),
                             over(framePixel(strip, 4, b.frame, d.x, d.y), bare(b.x + d.x, b.y + d.y))))
                << b.image << " frame " << b.frame << " at " << d.toString();
    }
    // Meters dark: the panel's unlit meter shows through.
    for (const auto& p : {juce::Point<int>(33, 250), juce::Point<int>(119, 200), juce::Point<int>(264, 115)})
        EXPECT_TRUE(near(shot.getPixelAt(p.x, p.y), bare(p.x, p.y))) << p.toString();
    // The plot's background at its corner.
    const juce::Image plot = skinImage("KestrineAudio_OV_plot20.png");
    EXPECT_TRUE(near(shot.getPixelAt(309 + 2, 117 + 2), over(plot.getPixelAt(2, 2), bare(311, 119))));
}

TEST_F(HostSnapshotTest, LoudAudioLightsTheMetersShowsGainReductionAndPeakReadouts)
{
    // The reference for the readouts: the same window without any signal.
    const juce::Image quiet = shoot({});
    const juce::Image shot = shoot({"--snapshot-signal", "sine:997:0:1.5"});
    ASSERT_TRUE(shot.isValid() && quiet.isValid());
    const juce::Image meter = skinImage("KestrineAudio_OV_meter.png");
    const juce::Image gr = skinImage("KestrineAudio_OV_meter_att_br.png");
    // Input and output bars lit near their bottoms (their lit image over the panel).
    for (const int x : {28, 71, 114, 157})
        EXPECT_TRUE(near(shot.getPixelAt(x + 5, 111 + 135), over(meter.getPixelAt(5, 135), bare(x + 5, 111 + 135))))
            << "bar at " << x;
    // Gain reduction: 0 dBFS into a -6 dB threshold reduces by about 6 dB, lit from the top.
    EXPECT_TRUE(near(shot.getPixelAt(259 + 5, 111 + 4), over(gr.getPixelAt(5, 4), bare(264, 115))));
    // The same meter near its bottom is still dark, so the reduction lights only a part from the
    // top down.
    EXPECT_TRUE(near(shot.getPixelAt(259 + 5, 111 + 135), bare(264, 246)));
    // The peak readouts changed from their reset texts.
    for (const auto& r : {juce::Rectangle<int>(18, 91, 30, 15), juce::Rectangle<int>(104, 91, 30, 15),
                          juce::Rectangle<int>(241, 91, 47, 15)})
    {
        // The text is not read, only its change: pixels that differ by more than 8 levels are
        // counted, so slight differences in drawing do not add up.
        int differing = 0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                if (!near(shot.getPixelAt(x, y), quiet.getPixelAt(x, y), 8))
                    ++differing;
        // A readout of 30 x 15 has 450 pixels, and more than ten of them must change.
        EXPECT_GT(differing, 10) << r.toString();
    }
}

TEST_F(HostSnapshotTest, AnEditMarksThePresetNameWithAStar)
{
    const juce::Image plain = shoot({});
    const juce::Image edited = shoot({"set", "Threshold=0.5"});
    ASSERT_TRUE(plain.isValid() && edited.isValid());
    // "Default" and "Default*" are centred in the name field (187, 6, 110, 18): the star adds
    // ink at the right end of the text that the plain name lacks.
    const juce::Rectangle<int> name(187, 6, 110, 18);
    // Only the right half of the field is searched, from x = 242 to 296, where the star is drawn.
    int onlyEdited = 0;
    for (int y = name.getY(); y < name.getBottom(); ++y)
        for (int x = name.getCentreX(); x < name.getRight(); ++x)
            if (!near(edited.getPixelAt(x, y), plain.getPixelAt(x, y), 8))
                ++onlyEdited;
    EXPECT_GT(onlyEdited, 4);
}

TEST_F(HostSnapshotTest, TheTruePeakToggleShowsTheModeOffAndOnAtBothScales)
{
    // The toggle at (234, 259, 54 x 32): frame 0 while the mode is off, frame 2 once the host
    // has switched it on; at 200 % the twin's frames, pixel for pixel.
    const juce::Image strip = skinImage("KestrineAudio_TRUEPEAK_button.png");
    const juce::Image twinStrip = skinImage("KestrineAudio_TRUEPEAK_button@2x.png");
    const juce::Image twinPanel = skinImage("KestrineAudio_OV_panel@2x.png");
    ASSERT_TRUE(strip.isValid() && twinStrip.isValid() && twinPanel.isValid());
    // The LED, the label's two lines and the face below them.
    const juce::Point<int> spots[] = {{10, 16}, {33, 12}, {33, 21}, {27, 26}, {45, 16}};
    for (bool on : {false, true})
    {
        SCOPED_TRACE(on ? "on" : "off");
        std::vector<std::string> args;
        if (on)
            args = {"set", "True Peak=1"};
        const int frame = on ? 2 : 0;
        const juce::Image shot = shoot(args);
        ASSERT_TRUE(shot.isValid());
        for (const auto& d : spots)
            EXPECT_TRUE(near(shot.getPixelAt(234 + d.x, 259 + d.y),
                             over(framePixel(strip, 4, frame, d.x, d.y), bare(234 + d.x, 259 + d.y))))
                << "100 % at " << d.toString();
        const juce::Image large = shoot(args, 200);
        ASSERT_TRUE(large.isValid());
        for (const auto& d : spots)
        {
            const int x = 2 * d.x, y = 2 * d.y;
            EXPECT_TRUE(near(large.getPixelAt(2 * 234 + x, 2 * 259 + y),
                             over(framePixel(twinStrip, 4, frame, x, y), twinPanel.getPixelAt(2 * 234 + x, 2 * 259 + y))))
                << "200 % at " << d.toString();
        }
    }
    // The frames differ where the LED is, so the two pictures tell off from on.
    EXPECT_FALSE(near(framePixel(strip, 4, 0, 10, 16), framePixel(strip, 4, 2, 10, 16), 20));
}

TEST_F(HostTest, SnapshotWithoutADisplayFailsCleanly)
{
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has a desktop to open the window on at all times";
#else
    unsetenv("DISPLAY");
    const HostRun shot = run({"snapshot", tempPath("none.png")});
    EXPECT_EQ(shot.exitCode, 2);
    EXPECT_NE(shot.output.find("needs an X display"), std::string::npos) << shot.output;
    EXPECT_FALSE(juce::File(tempPath("none.png")).exists());
#endif
}

namespace
{
// The share of pixels whose brightness gradient (central differences) exceeds a threshold:
// the strong edges of a picture.
double strongEdgeFraction(const juce::Image& image, float threshold = 0.4f)
{
    int strong = 0, pixels = 0;
    for (int y = 1; y + 1 < image.getHeight(); ++y)
        for (int x = 1; x + 1 < image.getWidth(); ++x)
        {
            const float gx = image.getPixelAt(x + 1, y).getBrightness() - image.getPixelAt(x - 1, y).getBrightness();
            const float gy = image.getPixelAt(x, y + 1).getBrightness() - image.getPixelAt(x, y - 1).getBrightness();
            strong += std::sqrt(gx * gx + gy * gy) > threshold ? 1 : 0;
            ++pixels;
        }
    return pixels > 0 ? static_cast<double>(strong) / pixels : 0.0;
}
} // namespace

TEST_F(HostSnapshotTest, At200PercentTheWindowIsTwiceTheSizeAndDrawnFromTheTwins)
{
    const juce::Image small = shoot({});
    const juce::Image large = shoot({}, 200);
    ASSERT_TRUE(small.isValid() && large.isValid());
    ASSERT_EQ(large.getWidth(), 1122);
    ASSERT_EQ(large.getHeight(), 590);
    // Bare panel between the controls is the twin's pixels, 2 x 2 per logical pixel.
    const juce::Image twin = skinImage("KestrineAudio_OV_panel@2x.png");
    ASSERT_TRUE(twin.isValid());
    for (const auto& p : {juce::Point<int>(5, 280), juce::Point<int>(291, 275), juce::Point<int>(555, 200),
                          juce::Point<int>(290, 150), juce::Point<int>(60, 285), juce::Point<int>(460, 108)})
        for (int d = 0; d < 4; ++d)
        {
            const int x = 2 * p.x + d % 2, y = 2 * p.y + d / 2;
            EXPECT_TRUE(near(large.getPixelAt(x, y), twin.getPixelAt(x, y))) << x << "," << y;
        }
    // The 100 % picture enlarged to 200 % has only blurred edges; the 200 % picture, drawn at
    // device resolution from the twins, has far more strong ones.
    juce::Image upscaled(juce::Image::RGB, 1122, 590, true);
    {
        juce::Graphics g(upscaled);
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.drawImage(small, juce::Rectangle<float>(0.0f, 0.0f, 1122.0f, 590.0f));
    }
    const double sharp = strongEdgeFraction(large), blurred = strongEdgeFraction(upscaled);
    std::printf("strong edges: 200 %% %.4f, 100 %% upscaled %.4f\n", sharp, blurred);
    EXPECT_GT(sharp, blurred * 2.0);
}

TEST_F(HostTest, SnapshotScaleOutsideItsRangeIsRefused)
{
    for (const char* percent : {"99", "401", "abc"})
    {
        const HostRun shot = run({"--snapshot-scale", percent, "info"});
        EXPECT_EQ(shot.exitCode, 2) << percent;
    }
}

// ---- The window opened and closed under audio and host automation ----

namespace
{
class HostWindowStressTest : public HostTest
{
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        if (!haveDisplay())
            GTEST_SKIP() << "no virtual display (Xvfb)";
    }
};
} // namespace

TEST_F(HostWindowStressTest, FiftyWindowsOpenAndCloseWhileAudioRendersAndEveryParameterIsAutomated)
{
    // Loud noise in real time, and every automatable parameter but the bypass set at random
    // every 4 ms by a host thread, while the window opens and closes: no crash, no hang, no
    // sample that is not a number.
    const HostRun result = runOk({"--rate", "44100", "--block", "256", "stress", "50", "noise:6:2"}, true);
    EXPECT_EQ(result.integer("stress.rounds"), 50);
    EXPECT_GT(result.integer("stress.blocks"), 100);
    EXPECT_GT(result.integer("stress.sets"), 100);
    EXPECT_EQ(result.integer("stress.nonfinite"), 0);
    EXPECT_GT(result.number("stress.out_peak"), 0.1);
}

TEST_F(HostWindowStressTest, SwitchAutomationWhileTheWindowOpensAndClosesHoldsTheCeiling)
{
    // A host thread sets random normalised values on the two switches every 4 ms while -2 dBFS
    // noise plays in 512-frame blocks at 44.1 kHz and the window opens and closes 20 times. No
    // frame may rise above the higher of the input's peak and the ceiling.
    const HostRun result = runOk({"--rate", "44100", "--block", "512", "--automate", "Enable,Limiter Enable",
                                  "--automate-ms", "4", "stress", "20", "noise:-2:2"},
                                 true);
    EXPECT_EQ(result.integer("stress.rounds"), 20);
    EXPECT_GT(result.integer("stress.blocks"), 100);
    EXPECT_GT(result.integer("stress.sets"), 200);
    EXPECT_EQ(result.integer("stress.nonfinite"), 0);
    EXPECT_LE(result.number("stress.out_peak"), std::max(result.number("stress.in_peak"), kDefaultCeiling))
        << result.output;
}
