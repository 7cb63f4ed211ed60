// Paths and product texts.
#include "KaUtil.h"

#include "KaNumText.h"
#include "KaProductInfo.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(_WIN32)
#include <shlobj.h>
#endif

namespace
{
// Builds the paths, lock names and texts that identify this product and its files. The path
// helpers stack on two base folders, the user's and the common application data, adding the maker,
// the product and the file name; nothing here creates a file or folder. Lock names are derived
// from a file's full path. The only state that changes is the test override of the skin folders,
// which getSkinImageFile reads under its mutex before it looks for an image.
juce::File getUserProductFolder()
{
    return KaUtil::getUserAppDataFile(KaUtil::kMakerFolder).getChildFile(kKaProductInfo.productName);
}
} // namespace

// With "Orvanto 6" the path ends in Kestrine Audio/Orvanto 6/Orvanto 6 Presets.txt. The name is a
// parameter, so another product's preset file can be located the same way.
juce::File KaUtil::getUserPresetFile(const juce::String& productName)
{
    return getUserAppDataFile(kMakerFolder)
        .getChildFile(productName)
        .getChildFile(productName + " Presets.txt");
}

juce::File KaUtil::getUserAppDataFile(const juce::String& name)
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile(name);
}

juce::File KaUtil::getUserAppDataChildFile(const juce::String& childName, const juce::String& folderName)
{
    return getUserAppDataFile(folderName).getChildFile(childName);
}

juce::File KaUtil::getCommonAppDataFile(const juce::String& name)
{
    return juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory).getChildFile(name);
}

namespace
{
// Folders a test put in place of the real ones; both empty when none.
struct FolderOverride
{
    // Guards the two folders and the flag together, so a reader never sees one new folder with one
    // old one.
    std::mutex lock;
    juce::File common, bundle;
    bool active = false;

    void set(const juce::File& commonFolder, const juce::File& bundleFolder)
    {
        const std::lock_guard<std::mutex> guard(lock);
        common = commonFolder;
        bundle = bundleFolder;
        active = commonFolder != juce::File() || bundleFolder != juce::File();
    }
    // The overriding folders when a test set them; false (and nothing written) otherwise.
    bool get(juce::File& commonFolder, juce::File& bundleFolder)
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (!active)
            return false;
        commonFolder = common;
        bundleFolder = bundle;
        return true;
    }
};

FolderOverride& skinFolderOverride()
{
    static FolderOverride instance;
    return instance;
}

FolderOverride& manualFolderOverride()
{
    static FolderOverride instance;
    return instance;
}

// In a plug-in this is the plug-in's own binary, not the host's.
juce::File pluginBinary()
{
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile);
}

// name in the installed folder when it is a file there, else in the bundle's folder when it
// is a file there, else the installed path (or the bundle's when there is no installed one).
juce::File installedOrBundled(const juce::File& commonFolder, const juce::File& bundleFolder, const juce::String& name)
{
    auto inFolder = [&name](const juce::File& folder) {
        return folder == juce::File() ? juce::File() : folder.getChildFile(name);
    };
    const juce::File installed = inFolder(commonFolder);
    const juce::File bundled = inFolder(bundleFolder);
    if (installed.existsAsFile())
        return installed;
    if (bundled.existsAsFile())
        return bundled;
    return installed != juce::File() ? installed : bundled;
}
} // namespace

juce::File KaUtil::getCommonSkinFolder()
{
    return getCommonAppDataFile(kMakerFolder).getChildFile(kKaProductInfo.productName).getChildFile("gui");
}

juce::File KaUtil::getBundleResourcesFolder(const juce::File& pluginBinary)
{
    // Contents/x86_64-linux/<name>.so, Contents/x86_64-win/<name>.vst3, Contents/x86-win/...
    const juce::File contents = pluginBinary.getParentDirectory().getParentDirectory();
    if (pluginBinary == juce::File() || contents.getFileName() != "Contents" ||
        !contents.getParentDirectory().hasFileExtension(".vst3"))
        return {};
    return contents.getChildFile("Resources");
}

juce::File KaUtil::getBundleSkinFolder(const juce::File& pluginBinary)
{
    const juce::File resources = getBundleResourcesFolder(pluginBinary);
    return resources == juce::File() ? juce::File() : resources.getChildFile("gui");
}

void KaUtil::setSkinFoldersForTesting(const juce::File& commonFolder, const juce::File& bundleFolder)
{
    skinFolderOverride().set(commonFolder, bundleFolder);
}

juce::File KaUtil::getSkinImageFile(const juce::String& imageName)
{
    juce::File common, bundle;
    if (!skinFolderOverride().get(common, bundle))
    {
        common = getCommonSkinFolder();
        bundle = getBundleSkinFolder(pluginBinary());
    }
    return installedOrBundled(common, bundle, imageName);
}

juce::File KaUtil::getCommonManualFile()
{
    return getCommonAppDataFile(kMakerFolder).getChildFile(kKaProductInfo.productName).getChildFile(kManualFileName);
}

juce::File KaUtil::getManualFile()
{
    juce::File common, bundle;
    if (!manualFolderOverride().get(common, bundle))
    {
        common = getCommonManualFile().getParentDirectory();
        bundle = getBundleResourcesFolder(pluginBinary());
    }
    return installedOrBundled(common, bundle, kManualFileName);
}

void KaUtil::setManualFoldersForTesting(const juce::File& commonFolder, const juce::File& bundleFolder)
{
    manualFolderOverride().set(commonFolder, bundleFolder);
}

juce::String KaUtil::getSkinTwinName(const juce::String& imageName)
{
    const int dot = imageName.lastIndexOfChar('.');
    return dot < 0 ? imageName + "@2x" : imageName.substring(0, dot) + "@2x" + imageName.substring(dot);
}

juce::File KaUtil::getSkinTwinFile(const juce::String& imageName)
{
    return getSkinImageFile(getSkinTwinName(imageName));
}

juce::File KaUtil::getMakerLocalFolder()
{
    juce::String base;
#if defined(_WIN32)
    PWSTR path = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path)) && path != nullptr)
        base = juce::String(path);
    // The shell asks for this call whether or not the lookup succeeded; a null pointer is allowed.
    CoTaskMemFree(path);
#else
    // Relative values of XDG_DATA_HOME are invalid and ignored, as the XDG rules ask.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        base = juce::String::fromUTF8(xdg);
    else
        base = juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                   .getChildFile(".local/share")
                   .getFullPathName();
#endif
    if (base.isEmpty())
        return juce::File(); // no local application-data folder known
    return juce::File(base).getChildFile(kMakerFolder);
}

juce::File KaUtil::getPrefsFile()
{
    return getUserProductFolder().getChildFile(juce::String(kKaProductInfo.productName) + " Prefs.xml");
}

juce::File KaUtil::getLogFile()
{
    return getUserProductFolder().getChildFile(juce::String(kKaProductInfo.productName) + " log.txt");
}

juce::String KaUtil::getPrefsLockName(const juce::File& prefsFile)
{
    return getFileLockName(prefsFile, "Prefs");
}

juce::String KaUtil::getUserPresetLockName(const juce::File& presetFile)
{
    return getFileLockName(presetFile, "Presets");
}

// The result reads "Kestrine Audio Orvanto 6 Prefs" followed by the hash in hexadecimal. The
// purpose separates locks on the same path, and the hash separates files. Processes must pass the
// same spelling of the path to meet at the same lock.
juce::String KaUtil::getFileLockName(const juce::File& file, const juce::String& purpose)
{
    // hashCode64 is a fixed arithmetic hash, so every build and process derives the same name.
    const juce::String hash = juce::String::toHexString(file.getFullPathName().hashCode64());
    return juce::File::createLegalFileName(juce::String(kMakerFolder) + " " + kKaProductInfo.productName + " " +
                                           purpose + " " + hash);
}

juce::String KaUtil::getProductString(const juce::AudioProcessor& processor)
{
    char text[128];
    const float version = static_cast<float>(kKaProductInfo.version) / 100.0f;
    // The temporary String from getWrapperTypeName lives until the call ends, so its raw pointer
    // is valid while the text is formatted. A version of 615 becomes 6.15, and two decimals are
    // printed even for 600, as 6.00.
    KaSnprintf(text, sizeof(text), "%s v%.02f %s %s %s", kKaProductInfo.productName,
               static_cast<double>(version), getWrapperTypeName(processor.wrapperType).toRawUTF8(),
               getBitnessName(), "x86");
    return juce::String(text);
}

juce::String KaUtil::getBuildDateString()
{
    // The compiler fills these in when it compiles this source file, so an incremental build that
    // skips it keeps the older time.
    return juce::String(__DATE__ " " __TIME__);
}

juce::String KaUtil::getWrapperTypeName(juce::AudioProcessor::WrapperType type)
{
    switch (type)
    {
        case juce::AudioProcessor::wrapperType_VST:
            return "VST";
        case juce::AudioProcessor::wrapperType_VST3:
            return "VST3";
        case juce::AudioProcessor::wrapperType_AudioUnit:
            return "AU";
        case juce::AudioProcessor::wrapperType_AAX:
            return "AAX";
        case juce::AudioProcessor::wrapperType_Standalone:
            return "Standalone";
        default:
            return "unknown";
    }
}

juce::String KaUtil::getPlatformName()
{
#if defined(_WIN32)
    return "Windows";
#else
    return "Linux";
#endif
}

const char* KaUtil::getBitnessName()
{
    return sizeof(void*) == 8 ? "64-bit" : "32-bit";
}

juce::String KaUtil::getConfigurationName()
{
#if defined(NDEBUG)
    return juce::String("Release ") + getBitnessName();
#else
    return juce::String("Debug ") + getBitnessName();
#endif
}

bool KaUtil::isStrictUtf8(const char* text, int length)
{
    // JUCE's own check takes overlong forms ("\xc0\xaf" for "/") and encoded surrogates;
    // here only the shortest form of a scalar value counts (RFC 3629).
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (int i = 0; i < length;)
    {
        const unsigned char lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        int extra = 0;
        unsigned char low = 0x80, high = 0xBF; // the range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF)
            extra = 1;
        else if (lead == 0xE0)
            extra = 2, low = 0xA0;
        else if (lead >= 0xE1 && lead <= 0xEC)
            extra = 2;
        else if (lead == 0xED)
            extra = 2, high = 0x9F; // no surrogates
        else if (lead >= 0xEE && lead <= 0xEF)
            extra = 2;
        else if (lead == 0xF0)
            extra = 3, low = 0x90;
        else if (lead >= 0xF1 && lead <= 0xF3)
            extra = 3;
        else if (lead == 0xF4)
            extra = 3, high = 0x8F; // nothing above U+10FFFF
        else
            return false;
        if (i + extra >= length) // cut short
            return false;
        if (bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        for (int k = 2; k <= extra; ++k)
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

juce::String KaUtil::textFromBytes(const char* text, int maxBytes)
{
    if (text == nullptr || maxBytes <= 0)
        return {};
    const int length = static_cast<int>(strnlen(text, static_cast<size_t>(maxBytes)));
    if (isStrictUtf8(text, length))
        return juce::String::fromUTF8(text, length);
    juce::String result;
    result.preallocateBytes(static_cast<size_t>(length) * 2);
    for (int i = 0; i < length; ++i)
        result +=
            juce::String::charToString(static_cast<juce::juce_wchar>(static_cast<unsigned char>(text[i])));
    return result;
}
