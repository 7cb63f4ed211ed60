// Stateless helpers that give every file location and product text: the product's folders
// under the user and common application data, the product string, the build date, the
// platform and the host format name. Any thread; they only build paths and texts.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class KaUtil
{
public:
    // The maker's folder name under the application-data folders.
    static constexpr const char* kMakerFolder = "Kestrine Audio";

    // userApplicationDataDirectory / maker / product / product + " Presets.txt"
    static juce::File getUserPresetFile(const juce::String& productName);
    // userApplicationDataDirectory / name
    static juce::File getUserAppDataFile(const juce::String& name);
    // userApplicationDataDirectory / folderName / childName
    static juce::File getUserAppDataChildFile(const juce::String& childName, const juce::String& folderName);
    // commonApplicationDataDirectory / name
    static juce::File getCommonAppDataFile(const juce::String& name);
    // A skin image: the installed skin's copy (commonApplicationDataDirectory / maker /
    // product / "gui" / imageName) when it exists, else the copy in the plug-in's own bundle
    // (Contents/Resources/gui) when that exists, else the installed skin's path, so that a
    // missing image is reported under the path where it belongs.
    static juce::File getSkinImageFile(const juce::String& imageName);
    // The name of an image's twin drawn at twice the size: "@2x" before the extension
    // ("a.png" gives "a@2x.png").
    static juce::String getSkinTwinName(const juce::String& imageName);
    // The twin's file, found as every skin image is (the common folder first).
    static juce::File getSkinTwinFile(const juce::String& imageName);
    // commonApplicationDataDirectory / maker / product / "gui"
    static juce::File getCommonSkinFolder();
    // <bundle>/Contents/Resources for a plug-in binary inside a VST3 bundle
    // (<bundle>/Contents/<architecture>/<binary>); an empty File for any other binary.
    static juce::File getBundleResourcesFolder(const juce::File& pluginBinary);
    // <bundle>/Contents/Resources/gui, or an empty File as above.
    static juce::File getBundleSkinFolder(const juce::File& pluginBinary);
    // Test seam: the folders the skin lookup tries, in place of the two above. Two empty
    // Files restore them. Message thread, while no editor is being built.
    static void setSkinFoldersForTesting(const juce::File& commonFolder, const juce::File& bundleFolder);
    // The user manual's file name, in the common folder and in the bundle alike.
    static constexpr const char* kManualFileName = "Vantor Suite 6 Manual.pdf";
    // commonApplicationDataDirectory / maker / product / kManualFileName
    static juce::File getCommonManualFile();
    // The user manual, looked for as the skin is: the installed copy (getCommonManualFile)
    // when it is a file, else the copy in the plug-in's own bundle (Contents/Resources) when
    // that is, else the installed copy's path, so that a missing manual is reported under
    // the path where it belongs.
    static juce::File getManualFile();
    // Test seam: the folders the manual lookup tries (each holding kManualFileName), in
    // place of the two above. Two empty Files restore them. Message thread.
    static void setManualFoldersForTesting(const juce::File& commonFolder, const juce::File& bundleFolder);

    // The user's local application data (on Linux $XDG_DATA_HOME or ~/.local/share) / maker
    static juce::File getMakerLocalFolder();

    // The preferences file and the log file of this product, in the user's product folder.
    static juce::File getPrefsFile();
    static juce::File getLogFile();
    // Name of the inter-process lock that guards prefsFile: a legal file name, derived from
    // the file's full path, so each user (and each file) gets a lock of its own and the lock
    // is never the preferences file itself.
    static juce::String getPrefsLockName(const juce::File& prefsFile);
    // Name of an inter-process lock that guards file for one purpose ("Prefs", "Presets"):
    // maker, product, purpose and a hash of the full path, never the path itself.
    static juce::String getFileLockName(const juce::File& file, const juce::String& purpose);
    // The lock that guards the read-modify-write of the user preset file.
    static juce::String getUserPresetLockName(const juce::File& presetFile);

    // "<name> v<version / 100> <format> <bitness> x86", for example "Orvanto 6 v6.15 VST3 64-bit x86".
    static juce::String getProductString(const juce::AudioProcessor& processor);
    // The compiler's date and time of this module, joined by a blank ("Dec 27 2026 14:56:04").
    static juce::String getBuildDateString();
    static juce::String getWrapperTypeName(juce::AudioProcessor::WrapperType type);
    // "Windows" or "Linux".
    static juce::String getPlatformName();
    // "64-bit" or "32-bit", from the pointer size.
    static const char* getBitnessName();
    // "Release 64-bit" in release builds ("Debug ..." otherwise).
    static juce::String getConfigurationName();

    // True when the length bytes of text are well-formed UTF-8: shortest forms only, no
    // encoded surrogates, nothing above U+10FFFF.
    static bool isStrictUtf8(const char* text, int length);
    // 8-bit text of the engine and the preset records as a string: UTF-8 when it is valid
    // UTF-8 (isStrictUtf8), else one character per byte. At most maxBytes bytes are taken.
    static juce::String textFromBytes(const char* text, int maxBytes = 127);
};
