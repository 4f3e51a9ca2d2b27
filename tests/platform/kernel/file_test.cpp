// Files: creation dispositions and their codes, sharing, symbolic links, temporary files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// The kernel part alone: the whole of win32.h does not mix with the POSIX headers used here.
#include "platform/posix/kernel.h"

namespace {

namespace fs = std::filesystem;

constexpr DWORD kRW = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class Files : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qwin-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    void Put(const std::string& name, const std::string& content) const {
        std::ofstream(Path(name), std::ios::binary) << content;
    }
    std::string Get(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool Exists(const std::string& name) const {
        struct stat st;
        return lstat(Path(name).c_str(), &st) == 0;
    }
    HANDLE Open(const std::string& name, DWORD access, DWORD share, DWORD disposition,
                DWORD flags = FILE_ATTRIBUTE_NORMAL) const {
        return CreateFileA(Path(name).c_str(), access, share, nullptr, disposition, flags, nullptr);
    }

    std::string dir_;
};

struct DispositionCase {
    const char* name;
    DWORD disposition;
    bool exists;
    bool opens;
    DWORD error;          // GetLastError right after the call
    const char* content;  // null: the file must not exist afterwards
};

TEST_F(Files, DispositionsOnPresentAndAbsentFiles) {
    const DispositionCase cases[] = {
        {"create new, absent", CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {"create new, present", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {"create always, absent", CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {"create always, present", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {"open existing, absent", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {"open existing, present", OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {"open always, absent", OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {"open always, present", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {"truncate existing, absent", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND,
         nullptr},
        {"truncate existing, present", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
        {"disposition 0", 0, true, false, ERROR_INVALID_PARAMETER, "old"},
        {"disposition 6", 6, false, false, ERROR_INVALID_PARAMETER, nullptr},
    };
    for (const DispositionCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Path("f"));
        if (c.exists) Put("f", "old");
        SetLastError(0xdead);
        HANDLE h = Open("f", kRW, 0, c.disposition);
        DWORD error = GetLastError();
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
        EXPECT_EQ(error, c.error);
        if (h != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(h));
        }
        if (c.content == nullptr) {
            EXPECT_FALSE(Exists("f"));
        } else {
            EXPECT_EQ(Get("f"), c.content);
        }
    }
}

TEST_F(Files, BadNamesAndFolders) {
    Put("plain", "x");
    fs::create_directory(Path("folder"));
    struct Case {
        std::string path;
        DWORD disposition;
        DWORD error;
    };
    const Case cases[] = {
        {Path("missing/f"), OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {Path("missing/f"), CREATE_NEW, ERROR_PATH_NOT_FOUND},
        {Path("plain/f"), CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {Path("folder"), OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {Path("folder"), CREATE_ALWAYS, ERROR_ACCESS_DENIED},
        {"", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " / " + std::to_string(c.disposition));
        HANDLE h = CreateFileA(c.path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               c.disposition, 0, nullptr);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(CreateFileA(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
}

TEST_F(Files, ReadWriteSizeAndPointer) {
    HANDLE h = Open("data", kRW, 0, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const char bytes[] =
        "0123\0"
        "56789";  // a zero byte travels like any other
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, bytes, 10, &written, nullptr));
    EXPECT_EQ(written, 10u);
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(h, &high), 10u);
    EXPECT_EQ(high, 0u);

    EXPECT_EQ(SetFilePointer(h, 3, nullptr, FILE_BEGIN), 3u);
    char buffer[16] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(h, buffer, 4, &read, nullptr));
    ASSERT_EQ(read, 4u);
    EXPECT_EQ(std::string(buffer, 4), std::string("3\0"
                                                  "56",
                                                  4));
    EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_END), 8u);
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &read, nullptr));  // short read at the end
    EXPECT_EQ(read, 2u);
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &read, nullptr));  // at the end: 0, success
    EXPECT_EQ(read, 0u);

    EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    EXPECT_EQ(SetFilePointer(h, 5, nullptr, FILE_BEGIN), 5u);
    EXPECT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(GetFileSize(h, nullptr), 5u);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(Get("data"), std::string("0123\0", 5));
}

TEST_F(Files, HandlesRefuseWhatTheyWereNotOpenedFor) {
    Put("f", "abc");
    char buffer[4];
    DWORD count = 99;
    HANDLE reader = Open("f", GENERIC_READ, kShareAll, OPEN_EXISTING);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(WriteFile(reader, "x", 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(count, 0u);
    HANDLE writer = Open("f", GENERIC_WRITE, kShareAll, OPEN_EXISTING);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(ReadFile(writer, buffer, 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(writer);

    // CREATE_ALWAYS on a read handle still empties the file but the handle cannot write.
    HANDLE emptied = Open("f", GENERIC_READ, kShareAll, CREATE_ALWAYS);
    ASSERT_NE(emptied, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(WriteFile(emptied, "x", 1, &count, nullptr));
    CloseHandle(emptied);
    EXPECT_EQ(Get("f"), "");

    EXPECT_TRUE(CloseHandle(reader));
    // A closed handle, closed again or used, is an invalid handle.
    EXPECT_FALSE(CloseHandle(reader));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(ReadFile(reader, buffer, 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetFileSize(reader, nullptr), INVALID_FILE_SIZE);
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(CloseHandle(nullptr));
}

TEST_F(Files, SharingBetweenHandles) {
    struct Case {
        const char* name;
        DWORD firstAccess, firstShare, secondAccess, secondShare;
        bool secondOpens;
    };
    const DWORD R = GENERIC_READ, W = GENERIC_WRITE;
    const DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
    const Case cases[] = {
        {"two readers sharing reads", R, SR, R, SR, true},
        {"writer after reader that shares only reads", R, SR, W, SR | SW, false},
        {"reader that will not share with a writer", W, SR | SW, R, SR, false},
        {"writer that shares reads, then a reader sharing reads", kRW, SR, R, SR, false},
        {"writer that shares reads, then a reader sharing both", kRW, SR, R, SR | SW, true},
        {"exclusive first", R, 0, R, SR | SW, false},
        {"everyone shares everything", kRW, SR | SW, kRW, SR | SW, true},
        {"no data access needs no sharing", 0, 0, 0, 0, true},
    };
    Put("f", "content");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE first = Open("f", c.firstAccess, c.firstShare, OPEN_EXISTING);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        HANDLE second = Open("f", c.secondAccess, c.secondShare, OPEN_EXISTING);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens);
        if (second == INVALID_HANDLE_VALUE) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        } else {
            CloseHandle(second);
        }
        CloseHandle(first);
        // Once the first handle is gone the file is free again.
        HANDLE again = Open("f", c.secondAccess, c.secondShare, OPEN_EXISTING);
        EXPECT_NE(again, INVALID_HANDLE_VALUE);
        CloseHandle(again);
    }
}

TEST_F(Files, SharingIsCheckedBeforeTruncating) {
    Put("f", "keep me");
    HANDLE reader = Open("f", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Open("f", GENERIC_WRITE, kShareAll, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(Open("f", GENERIC_WRITE, kShareAll, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(Get("f"), "keep me");

    // Deleting or renaming an open file needs FILE_SHARE_DELETE from every handle.
    EXPECT_FALSE(DeleteFileA(Path("f").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(MoveFileExA(Path("f").c_str(), Path("g").c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(reader);

    HANDLE lenient = Open("f", GENERIC_READ, kShareAll, OPEN_EXISTING);
    EXPECT_TRUE(DeleteFileA(Path("f").c_str()));
    CloseHandle(lenient);
    EXPECT_FALSE(Exists("f"));
}

TEST_F(Files, SymbolicLinksAreNotFollowed) {
    Put("victim", "secret");
    ASSERT_EQ(symlink(Path("victim").c_str(), Path("link").c_str()), 0);
    ASSERT_EQ(symlink(Path("nowhere").c_str(), Path("dangling").c_str()), 0);
    struct Case {
        const char* name;
        DWORD disposition;
        DWORD error;
    };
    const Case cases[] = {
        {"link", OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"link", OPEN_ALWAYS, ERROR_ACCESS_DENIED},
        {"link", CREATE_ALWAYS, ERROR_ACCESS_DENIED},
        {"link", TRUNCATE_EXISTING, ERROR_ACCESS_DENIED},
        {"link", CREATE_NEW, ERROR_FILE_EXISTS},
        {"dangling", CREATE_ALWAYS, ERROR_ACCESS_DENIED},
        {"dangling", CREATE_NEW, ERROR_FILE_EXISTS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + std::to_string(c.disposition));
        EXPECT_EQ(Open(c.name, kRW, kShareAll, c.disposition), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(Get("victim"), "secret");
    EXPECT_FALSE(Exists("nowhere"));  // nothing was created through the dangling link

    EXPECT_EQ(GetFileAttributesA(Path("link").c_str()), FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_TRUE(DeleteFileA(Path("link").c_str()));  // removes the link, not its target
    EXPECT_EQ(Get("victim"), "secret");
}

TEST_F(Files, FifoDoesNotHangTheOpen) {
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    HANDLE h = Open("pipe", GENERIC_READ, kShareAll, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

TEST_F(Files, DeleteOnClose) {
    HANDLE h = Open("scratch", kRW, 0, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(WriteFile(h, "x", 1, nullptr, nullptr));
    EXPECT_TRUE(Exists("scratch"));
    CloseHandle(h);
    EXPECT_FALSE(Exists("scratch"));
}

TEST_F(Files, DeleteAndMove) {
    Put("a", "A");
    Put("b", "B");
    fs::create_directory(Path("folder"));

    EXPECT_FALSE(MoveFileExA(Path("a").c_str(), Path("b").c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(Get("a"), "A");
    EXPECT_EQ(Get("b"), "B");
    EXPECT_FALSE(MoveFileExA(Path("a").c_str(), Path("folder").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(MoveFileExA(Path("a").c_str(), Path("b").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(Exists("a"));
    EXPECT_EQ(Get("b"), "A");
    EXPECT_TRUE(MoveFileExA(Path("b").c_str(), Path("c").c_str(), 0));
    EXPECT_EQ(Get("c"), "A");

    EXPECT_FALSE(MoveFileExA(Path("gone").c_str(), Path("d").c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // There is no list of renames run at start-up: refused, and the file stays.
    EXPECT_FALSE(MoveFileExA(Path("c").c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_TRUE(Exists("c"));

    EXPECT_TRUE(DeleteFileA(Path("c").c_str()));
    EXPECT_FALSE(DeleteFileA(Path("c").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(DeleteFileA(Path("missing/c").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(DeleteFileA(Path("folder").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(Files, Attributes) {
    Put("plain", "x");
    Put(".dotted", "x");
    fs::create_directory(Path("folder"));
    EXPECT_EQ(GetFileAttributesA(Path("plain").c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesA(Path(".dotted").c_str()), FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(GetFileAttributesA(Path("folder").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA(Path("absent").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

class TempFiles : public Files {
  protected:
    void SetUp() override {
        Files::SetUp();
        const char* old = getenv("TMPDIR");
        hadTmpdir_ = old != nullptr;
        if (hadTmpdir_) oldTmpdir_ = old;
    }
    void TearDown() override {
        if (hadTmpdir_)
            setenv("TMPDIR", oldTmpdir_.c_str(), 1);
        else
            unsetenv("TMPDIR");
        Files::TearDown();
    }
    bool hadTmpdir_ = false;
    std::string oldTmpdir_;
};

TEST_F(TempFiles, TempPathEndsWithSlashAndReportsTheSizeNeeded) {
    setenv("TMPDIR", dir_.c_str(), 1);
    char buffer[MAX_PATH];
    DWORD length = GetTempPathA(MAX_PATH, buffer);
    EXPECT_EQ(std::string(buffer), dir_ + "/");
    EXPECT_EQ(length, dir_.size() + 1);

    char small[4] = "abc";
    EXPECT_EQ(GetTempPathA(sizeof small, small), dir_.size() + 2);  // with the terminator
    EXPECT_STREQ(small, "abc");

    unsetenv("TMPDIR");
    EXPECT_EQ(GetTempPathA(MAX_PATH, buffer), 5u);
    EXPECT_STREQ(buffer, "/tmp/");
}

TEST_F(TempFiles, UniqueNameIsCreatedExclusivelyForTheOwnerOnly) {
    mode_t oldMask = umask(0);  // even a permissive umask must not widen the file
    char first[MAX_PATH];
    char second[MAX_PATH];
    UINT n1 = GetTempFileNameA(dir_.c_str(), "~kvXYZ", 0, first);
    UINT n2 = GetTempFileNameA((dir_ + "/").c_str(), "~kv", 0, second);
    umask(oldMask);
    ASSERT_NE(n1, 0u);
    ASSERT_NE(n2, 0u);
    EXPECT_STRNE(first, second);
    // <folder>/~kv<1 to 4 upper-case hex digits>.tmp
    auto wellShaped = [this](const std::string& name) {
        std::string head = dir_ + "/~kv";
        if (name.rfind(head, 0) != 0 || name.size() < head.size() + 5) return false;
        std::string hex = name.substr(head.size(), name.size() - head.size() - 4);
        return name.substr(name.size() - 4) == ".tmp" && !hex.empty() && hex.size() <= 4 &&
               hex.find_first_not_of("0123456789ABCDEF") == std::string::npos;
    };
    for (const char* name : {first, second}) {
        EXPECT_TRUE(wellShaped(name)) << name;
        struct stat st;
        ASSERT_EQ(lstat(name, &st), 0) << name;
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_size, 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    char hex[8];
    snprintf(hex, sizeof hex, "%X", n1);
    EXPECT_NE(std::string(first).find("~kv" + std::string(hex) + ".tmp"), std::string::npos);
}

TEST_F(TempFiles, GivenNumberOnlyMakesTheName) {
    char name[MAX_PATH];
    EXPECT_EQ(GetTempFileNameA(dir_.c_str(), "ab", 0x1A2B, name), 0x1A2Bu);
    EXPECT_EQ(std::string(name), dir_ + "/ab1A2B.tmp");
    EXPECT_FALSE(Exists("ab1A2B.tmp"));
}

TEST_F(TempFiles, MissingFolderOrOverlongName) {
    char name[MAX_PATH];
    EXPECT_EQ(GetTempFileNameA(Path("missing").c_str(), "~kv", 0, name), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    std::string deep = dir_ + "/" + std::string(MAX_PATH, 'd');
    EXPECT_EQ(GetTempFileNameA(deep.c_str(), "~kv", 0, name), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
}

// The engine's way out of a resource: a fresh temporary name, then that same file opened again
// to be written afresh, shared for reading, hidden and temporary.
TEST_F(TempFiles, TempFileReopenedForWritingKeepsItsPrivacy) {
    char name[MAX_PATH];
    ASSERT_NE(GetTempFileNameA(dir_.c_str(), "~kv", 0, name), 0u);
    HANDLE h = CreateFileA(name, kRW, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(h, "module bytes", 12, &written, nullptr));
    EXPECT_EQ(GetFileSize(h, nullptr), 12u);
    EXPECT_TRUE(CloseHandle(h));
    struct stat st;
    ASSERT_EQ(stat(name, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 12);
    EXPECT_TRUE(DeleteFileA(name));
}

}  // namespace
