// Safe replacement of a file through a temporary file and a rename.
#include "KaSafeFileWriter.h"

#include "platform/KaPlatform.h"

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace
{
// Writes new content beside the target and swaps it in with one rename. open creates the temporary
// file and hands out its stream, the caller writes to that stream, and commit checks, flushes,
// closes and renames it. A failure in either goes through fail, which drops the temporary file and
// keeps the reason for getError. Once a commit has succeeded, open returns null, so each object
// replaces its target at most once.
juce::String describeErrno(int code)
{
    return juce::String::fromUTF8(std::strerror(code));
}

// Replaces to with from in one step, so a reader sees the old file or the new one.
bool replaceFile(const juce::File& from, const juce::File& to, juce::String& why)
{
#if defined(_WIN32)
    if (MoveFileExW(from.getFullPathName().toWideCharPointer(), to.getFullPathName().toWideCharPointer(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    why = "rename failed, error " + juce::String(static_cast<int>(GetLastError()));
    return false;
#else
    if (std::rename(from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0)
        return true;
    why = "rename failed: " + describeErrno(errno);
    return false;
#endif
}
} // namespace

FILE* KaOpenFile(const juce::File& file, const char* mode)
{
    if (file == juce::File() || mode == nullptr)
        return nullptr;
#if defined(_WIN32)
    // The temporary wide string lives until the call returns, so its pointer stays valid
    // throughout.
    return _wfopen(file.getFullPathName().toWideCharPointer(), juce::String(mode).toWideCharPointer());
#else
    return std::fopen(file.getFullPathName().toRawUTF8(), mode);
#endif
}

KaSafeFileWriter::KaSafeFileWriter(const juce::File& targetFile) : target(targetFile) {}

KaSafeFileWriter::~KaSafeFileWriter()
{
    // Closed before the deletion below, since Windows does not delete a file that stdio still
    // holds open.
    if (stream != nullptr)
        std::fclose(stream);
    if (!committed && temporary != juce::File())
        temporary.deleteFile();
}

// Returns false so that commit can pass it straight on. Clearing stream and temporary keeps the
// destructor from closing or deleting a second time and lets open be tried again.
bool KaSafeFileWriter::fail(const juce::String& why)
{
    error = why;
    if (stream != nullptr)
        std::fclose(stream);
    stream = nullptr;
    if (temporary != juce::File())
        temporary.deleteFile();
    temporary = juce::File();
    return false;
}

FILE* KaSafeFileWriter::open()
{
    if (stream != nullptr || committed)
        return nullptr;
    if (target == juce::File())
    {
        fail("no file name");
        return nullptr;
    }
    // Caught before the caller writes anything, because the final rename could not put a file in a
    // folder's place.
    if (target.isDirectory())
    {
        fail("a folder stands at the file's path");
        return nullptr;
    }
    const juce::File folder = target.getParentDirectory();
    if (!folder.isDirectory() && !folder.createDirectory().wasOk())
    {
        fail("cannot create the folder " + folder.getFullPathName());
        return nullptr;
    }
    // A name no other writer picks; "x" is not portable, so probe a few random names.
    juce::Random random;
    for (int attempt = 0; attempt < 16 && stream == nullptr; ++attempt)
    {
        const juce::File candidate = folder.getChildFile(
            target.getFileName() + "." + juce::String::toHexString(random.nextInt64()) + ".tmp");
        if (candidate.exists())
            continue;
        stream = KaOpenFile(candidate, "w");
        // Set only once the file is open, so cleanup never deletes a candidate this object did not
        // open.
        if (stream != nullptr)
            temporary = candidate;
    }
    if (stream == nullptr)
        fail("cannot create a temporary file in " + folder.getFullPathName() + ": " + describeErrno(errno));
    return stream;
}

bool KaSafeFileWriter::commit()
{
    // Keeps the reason of a failed open instead of replacing it with the general text.
    if (stream == nullptr || committed)
        return fail(error.isNotEmpty() ? error : juce::String("not open"));
    // The stream's error flag stays set after a failed write, so one test here covers the caller's
    // earlier writes.
    if (std::ferror(stream) != 0)
        return fail("write failed");
    if (std::fflush(stream) != 0)
        return fail("flush failed: " + describeErrno(errno));
    KaPlatformFlushFile(stream);
    if (std::ferror(stream) != 0)
        return fail("flush failed");
    // fclose ends the stream even when it fails, so the member is cleared first; otherwise fail
    // would close it twice.
    FILE* closing = stream;
    stream = nullptr;
    if (std::fclose(closing) != 0)
        return fail("close failed: " + describeErrno(errno));
    juce::String why;
    if (!replaceFile(temporary, target, why))
        return fail(why);
    committed = true;
    return true;
}
