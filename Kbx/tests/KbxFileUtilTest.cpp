/*
 * Checks the Kbx file helpers against real files, pipes and devices: sizes and remaining bytes,
 * little-endian numbers, whole reads, plain file names and the replacement of files. Size queries
 * answer -1 when no size can be known, which keeps that apart from an empty rest of 0. Replacing
 * goes through KbxReplaceFile or writeFileAtomic: the new content is written to a temporary file
 * beside the target and takes its place only on commit. Those tests therefore look at the
 * directory listing as well as the content, since a leftover temporary file would show up there.
 */
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "KbxFileUtil.h"
#include "TestSupport.h"

namespace {

// A process id that no process has any more: a child that has ended and
// been reaped.
pid_t deadPid() {
    pid_t const child = fork();
    // _exit skips the exit handlers and stdio buffers inherited from the test process, which would
    // otherwise run or be flushed twice.
    if (child == 0) _exit(0);
    // Until it is waited for, an ended child stays a zombie and its id still counts as in use.
    waitpid(child, nullptr, 0);
    return child;
}

TEST(KbxFileUtilTest, BytesLeftOfRegularFilesOnly) {
    vttest::TempDir dir;
    std::string const path = dir.write("ten.bin", "0123456789");
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    struct Case {
        long seek;
        std::int64_t left;
    } const cases[] = {{0, 10}, {4, 6}, {10, 0}, {25, 0}};
    for (Case const& c : cases) {
        // fseek may go past the end of a file. At 25 of 10 bytes the answer is 0, not -15.
        std::fseek(f, c.seek, SEEK_SET);
        EXPECT_EQ(Kbx::bytesLeft(f), c.left) << "at " << c.seek;
        EXPECT_EQ(std::ftell(f), c.seek) << "the position stays";
    }
    std::fclose(f);

    // Sizes that cannot be known.
    EXPECT_EQ(Kbx::bytesLeft(nullptr), -1);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "abc", 3), 3);
    FILE* p = fdopen(fds[0], "rb");
    ASSERT_TRUE(p);
    // Three bytes are waiting in the pipe, but it is no regular file and more could follow.
    EXPECT_EQ(Kbx::bytesLeft(p), -1);
    // This closes fds[0] too, which fdopen handed to the stream; only the write end is left to
    // close by hand.
    std::fclose(p);
    close(fds[1]);
    FILE* dev = std::fopen("/dev/zero", "rb");
    ASSERT_TRUE(dev);
    EXPECT_EQ(Kbx::bytesLeft(dev), -1);
    std::fclose(dev);
}

TEST(KbxFileUtilTest, FileSizeOfRegularFilesOnly) {
    vttest::TempDir dir;
    std::string const path = dir.write("ten.bin", "0123456789");
    EXPECT_EQ(Kbx::fileSize(path), 10);
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    std::fseek(f, 4, SEEK_SET);  // the whole file, wherever the position is
    EXPECT_EQ(Kbx::fileSize(f), 10);
    EXPECT_EQ(Kbx::fileSize(fileno(f)), 10);
    std::fclose(f);

    EXPECT_EQ(Kbx::fileSize(dir.file("missing")), -1);
    // A directory exists and can be queried, but it is not a regular file, so it gets the same -1
    // as a missing one.
    EXPECT_EQ(Kbx::fileSize(dir.path()), -1);
    EXPECT_EQ(Kbx::fileSize(std::string("/dev/zero")), -1);
    EXPECT_EQ(Kbx::fileSize(static_cast<FILE*>(nullptr)), -1);
    EXPECT_EQ(Kbx::fileSize(-1), -1);
}

TEST(KbxFileUtilTest, CharsLeftOfSeekableStreamsKeepsThePosition) {
    vttest::TempDir dir;
    std::ifstream file(dir.write("ten.txt", "0123456789"));
    std::istringstream text("0123456789");
    // The offsets end at 10 because a string stream cannot be positioned past its end, unlike a
    // file under fseek.
    struct Case {
        long seek;
        std::int64_t left;
    } const cases[] = {{0, 10}, {4, 6}, {10, 0}};
    for (std::istream* in : {static_cast<std::istream*>(&file), static_cast<std::istream*>(&text)}) {
        for (Case const& c : cases) {
            in->seekg(c.seek);
            EXPECT_EQ(Kbx::charsLeft(*in), c.left) << "at " << c.seek;
            EXPECT_EQ(static_cast<long>(in->tellg()), c.seek) << "the position stays";
        }
    }

    // A stream that has failed tells nothing.
    text.setstate(std::ios::failbit);
    EXPECT_EQ(Kbx::charsLeft(text), -1);
}

TEST(KbxFileUtilTest, LittleEndianNumbersAndWholeReads) {
    unsigned char b[4];
    Kbx::putLE16(b, 0xBEEF);
    EXPECT_EQ(b[0], 0xEF);
    EXPECT_EQ(b[1], 0xBE);
    EXPECT_EQ(Kbx::getLE16(b), 0xBEEFu);
    Kbx::putLE16(b, 0x12345);  // only the low 16 bits
    EXPECT_EQ(Kbx::getLE16(b), 0x2345u);
    // The top byte has its high bit set, so reading it back would show a sign extension while the
    // bytes are put together.
    Kbx::putLE32(b, 0xA0B0C0D0u);
    EXPECT_EQ(b[0], 0xD0);
    EXPECT_EQ(b[3], 0xA0);
    EXPECT_EQ(Kbx::getLE32(b), 0xA0B0C0D0u);

    vttest::TempDir dir;
    std::string const path = dir.write("three.bin", "abc");
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    char buf[8];
    // A read of 0 bytes succeeds and takes nothing, so the next call gets "ab" and the last one
    // finds only "c".
    EXPECT_TRUE(Kbx::readAll(f, buf, 0));
    EXPECT_TRUE(Kbx::readAll(f, buf, 2));
    EXPECT_FALSE(Kbx::readAll(f, buf, 2)) << "one byte left";
    std::fclose(f);
}

TEST(KbxFileUtilTest, PlainNamesStayInTheirDirectory) {
    struct Case {
        // A std::string, so that the entry built with length 3 keeps its zero byte. A plain
        // literal would end there and be tested as "a", which is a plain name.
        std::string name;
        // Only exact "." and ".." are refused, so "..." and "a..b" pass. A backslash is an
        // ordinary character in a POSIX name; a slash anywhere is not.
        bool plain;
    };
    Case const cases[] = {
        {"hangar.nyx", true}, {".hidden", true},  {"...", true},   {"a..b", true},  {"back\\slash", true},
        {"", false},          {".", false},       {"..", false},   {"a/b", false},  {"/abs", false},
        {"dir/", false},      {std::string("a\0b", 3), false},
    };
    for (Case const& c : cases) EXPECT_EQ(Kbx::isPlainName(c.name), c.plain) << '"' << c.name << '"';
}

TEST(KbxFileUtilTest, WriteFileAtomicReplacesTheFileWhole) {
    vttest::TempDir dir;
    std::string const path = dir.write("logbook.dat", "old content that is longer\n");
    // The new text is shorter than the old one, so overwriting in place without truncating would
    // leave a tail behind.
    ASSERT_TRUE(Kbx::writeFileAtomic(path, "new\n"));
    EXPECT_EQ(vttest::readFile(path), "new\n");
    ASSERT_TRUE(Kbx::writeFileAtomic(dir.file("empty.dat"), ""));
    EXPECT_EQ(vttest::readFile(dir.file("empty.dat")), "");
    EXPECT_EQ(vttest::listDir(dir.path()).size(), 2u) << "no temporary file stays";

    // A file that comes to hold a secret is private, also when it replaces
    // a readable one.
    std::string const secret = dir.write("secret.dat", "no secret yet");
    // Sets the mode explicitly, since the mode of a newly created file depends on the umask.
    chmod(secret.c_str(), 0644);
    ASSERT_TRUE(Kbx::writeFileAtomic(secret, "id\n", 0600));
    EXPECT_EQ(vttest::readFile(secret), "id\n");
    struct stat st;
    ASSERT_EQ(stat(secret.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(KbxFileUtilTest, AFailedWriteKeepsTheOldFile) {
    vttest::TempDir dir;
    std::string const old_text = "the earlier file\n";
    std::string const path = dir.write("model.dat", old_text);
    std::string const big(64 * 1024, 'x');
    {
        // The limit is in force only within this block, so the checks after it run without it.
        vttest::FileSizeLimit full(4096);
        EXPECT_FALSE(Kbx::writeFileAtomic(path, big));
        // Written through the stream, or by a writer that opens the
        // temporary file by name.
        KbxReplaceFile out(path);
        ASSERT_TRUE(out.create());
        // The result of fwrite is not looked at here; commit() has to notice the failed write and
        // refuse to replace the file.
        std::fwrite(big.data(), 1, big.size(), out.file());
        EXPECT_FALSE(out.commit());
    }
    EXPECT_EQ(vttest::readFile(path), old_text);
    EXPECT_EQ(vttest::listDir(dir.path()), std::vector<std::string>{"model.dat"});

    // A directory that does not exist: nothing to create.
    EXPECT_FALSE(Kbx::writeFileAtomic(dir.file("missing/model.dat"), "x"));
}

TEST(KbxFileUtilTest, ReplaceFileCommitsOrLeavesNothing) {
    vttest::TempDir dir;
    std::string const path = dir.write("model.dat", "old");
    {
        // Leaving the block without commit() drops the temporary file and leaves the target as it
        // was.
        KbxReplaceFile out(path);
        ASSERT_TRUE(out.create());
        // rfind with position 0 matches only at the start, so a result of 0 means that the name
        // begins with the target's full path. Being in the same directory, the file can be renamed
        // over the target within one file system.
        EXPECT_EQ(out.tempPath().rfind(path + ".tmp.", 0), 0u) << out.tempPath();
        std::fputs("dropped", out.file());
    }
    EXPECT_EQ(vttest::readFile(path), "old");
    EXPECT_EQ(vttest::listDir(dir.path()).size(), 1u);

    // A writer of its own opens the temporary file by name.
    KbxReplaceFile out(path);
    ASSERT_TRUE(out.create());
    FILE* f = std::fopen(out.tempPath().c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("new", f);
    // Closing flushes the writer's buffer; the bytes must be in the file before commit() puts it
    // in place.
    ASSERT_EQ(std::fclose(f), 0);
    EXPECT_EQ(vttest::readFile(path), "old") << "nothing replaced before the commit";
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(vttest::readFile(path), "new");
    EXPECT_TRUE(out.tempPath().empty());
    EXPECT_EQ(vttest::listDir(dir.path()).size(), 1u);
    EXPECT_FALSE(out.commit()) << "nothing left to commit";
}

TEST(KbxFileUtilTest, LinksAreFollowedAndPipesWrittenInPlace) {
    vttest::TempDir dir;
    std::string const real = dir.write("real.dat", "old");
    std::string const link = dir.file("link.dat");
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    ASSERT_TRUE(Kbx::writeFileAtomic(link, "new"));
    struct stat st;
    // lstat looks at the link itself, where stat would follow it and report the regular file
    // behind it.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(vttest::readFile(real), "new");

    // A pipe cannot be renamed over: its reader gets the bytes.
    std::string const fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    // Opening a FIFO for writing blocks until someone opens it for reading, so the reader needs
    // its own thread. The text in got may be looked at only after the join.
    std::thread reader([&] { got = vttest::readFile(fifo); });
    EXPECT_TRUE(Kbx::writeFileAtomic(fifo, "through the pipe"));
    reader.join();
    EXPECT_EQ(got, "through the pipe");
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // The real file, the link and the pipe: neither write left a temporary file.
    EXPECT_EQ(vttest::listDir(dir.path()).size(), 3u);
}

TEST(KbxFileUtilTest, LeftoversOfKilledWritersGoAtTheNextSave) {
    vttest::TempDir dir;
    std::string const path = dir.write("joystick.dat", "old");
    std::string const dead = std::to_string(deadPid());
    // The parent process is running and is not this one, so its temporary file must count as still
    // in use.
    std::string const alive = std::to_string(getppid());
    // The one name that matches in full: the target's name, ".tmp.", the id of an ended process, a
    // dot and a number.
    std::string const gone = dir.write("joystick.dat.tmp." + dead + ".3", "half");
    // Each of these misses in one point. Signs and spaces matter because lenient number parsing
    // would accept "+5" or " 5", and the id 0 stands for no single process. Removing any of them
    // could destroy a file that belongs to someone else.
    std::vector<std::string> const kept = {
        dir.write("joystick.dat.tmp." + alive + ".0", "still being written"),
        dir.write("joystick.dat.tmp." + dead + ".x", "not one of ours"),
        dir.write("joystick.dat.tmp." + dead, "not one of ours"),
        dir.write("joystick.dat.tmp.+" + dead + ".1", "not one of ours"),
        dir.write("joystick.dat.tmp. " + dead + ".1", "not one of ours"),
        dir.write("joystick.dat.tmp." + dead + ".-1", "not one of ours"),
        dir.write("joystick.dat.tmp." + dead + ".1 ", "not one of ours"),
        dir.write("joystick.dat.tmp.0.1", "not one of ours"),
        dir.write("other.dat.tmp." + dead + ".1", "another file's"),
    };
    ASSERT_TRUE(Kbx::writeFileAtomic(path, "new"));
    EXPECT_EQ(vttest::readFile(path), "new");
    EXPECT_NE(access(gone.c_str(), F_OK), 0);
    for (std::string const& k : kept) EXPECT_EQ(access(k.c_str(), F_OK), 0) << k;
}

}  // namespace
