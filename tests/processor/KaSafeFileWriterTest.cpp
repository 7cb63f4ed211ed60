// The safe file writer: the target is replaced only by a complete new file.
#include "KaSafeFileWriter.h"
#include "ProcessorTestSupport.h"

#include <cstring>

namespace
{
// Runs the writer against real files in the fixture's home folder: open() hands out a C stream,
// the tests write through it, and commit() puts the new text in place of the target. Results are
// read back from disk with fileText, while temporaryFiles counts the *.tmp files lying directly in
// home, not those in subfolders. The last test leaves the writer out and checks KaOpenFile alone.
class SafeFileWriterTest : public ProcessorTest
{
protected:
    int temporaryFiles() const { return home.getNumberOfChildFiles(juce::File::findFiles, "*.tmp"); }
};
} // namespace

TEST_F(SafeFileWriterTest, CommitReplacesTheTarget)
{
    const juce::File target = home.getChildFile("target.txt");
    // The old text is longer than "new", so writing over it in place without truncation would
    // leave a tail and fail the final comparison.
    ASSERT_TRUE(target.replaceWithText("old content that is longer"));
    KaSafeFileWriter writer(target);
    FILE* stream = writer.open();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(fileText(target), "old content that is longer"); // untouched until the commit
    std::fputs("new", stream);
    // The stream is still open here, so commit() itself has to get the buffered text to disk
    // before the target is read.
    ASSERT_TRUE(writer.commit());
    EXPECT_EQ(fileText(target), "new");
    EXPECT_EQ(temporaryFiles(), 0);
}

TEST_F(SafeFileWriterTest, AWriterGivenUpLeavesTheTargetAndNoTemporaryFile)
{
    const juce::File target = home.getChildFile("target.txt");
    ASSERT_TRUE(target.replaceWithText("old"));
    {
        // The inner scope destroys the writer without a commit, so its clean-up has run before the
        // checks below.
        KaSafeFileWriter writer(target);
        FILE* stream = writer.open();
        ASSERT_NE(stream, nullptr);
        std::fputs("half", stream);
    }
    EXPECT_EQ(fileText(target), "old");
    EXPECT_EQ(temporaryFiles(), 0);
}

TEST_F(SafeFileWriterTest, MissingFoldersAreCreated)
{
    const juce::File target = home.getChildFile("a/b/target.txt");
    KaSafeFileWriter writer(target);
    FILE* stream = writer.open();
    ASSERT_NE(stream, nullptr);
    std::fputs("x", stream);
    ASSERT_TRUE(writer.commit());
    EXPECT_EQ(fileText(target), "x");
}

TEST_F(SafeFileWriterTest, AFolderAtTheTargetIsRefused)
{
    const juce::File target = home.getChildFile("folder");
    ASSERT_TRUE(target.createDirectory().wasOk());
    KaSafeFileWriter writer(target);
    EXPECT_EQ(writer.open(), nullptr);
    // A commit after a failed open must report failure and leave the folder as it was.
    EXPECT_FALSE(writer.commit());
    EXPECT_TRUE(writer.getError().isNotEmpty());
    EXPECT_TRUE(target.isDirectory());
}

TEST_F(SafeFileWriterTest, KaOpenFileOpensNamesOutsideAscii)
{
    // The check mark has no place in Latin-1, so a path squeezed through such a code page would
    // name another file.
    const juce::File target = home.getChildFile(juce::String::fromUTF8("Pr\xC3\xA9sets \xE2\x9C\x93.txt"));
    FILE* stream = KaOpenFile(target, "w");
    ASSERT_NE(stream, nullptr);
    std::fputs("ok", stream);
    // Closing flushes the text, so it must come before the file is read back.
    std::fclose(stream);
    EXPECT_EQ(fileText(target), "ok");
}
