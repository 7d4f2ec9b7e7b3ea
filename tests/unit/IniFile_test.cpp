// Profile files by the rules of the Windows profile functions: reading, writing a key, deleting.
#include "settings/IniFile.h"

#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "ReadOnlyFolder.h"
#include "TempDir.h"
#include "Utf16.h"

namespace quendrix {
namespace {

using test::readFile;
using test::utf16;
using test::writeFile;
using ::testing::HasSubstr;

// Each line of the sample exercises one reading rule. Spaces around key and value are trimmed, and
// a value in matching double or single quotes loses them. A line with no '=' and a line starting
// with ';' hold no key. Only the first section of a name is read, so "other" in the second
// [webserver] is not found. Of two matching keys the first wins, and a value is split at its first
// '='.
const std::string sample =
    "; written by hand\n"
    "[WebServer]\n"
    "  URL = http://a/  \n"
    "empty=\n"
    "spaces =   \n"
    "quoted=\"q v\"\n"
    "single='s'\n"
    "half=\"open\n"
    "noequals\n"
    ";url=commented\n"
    "\n"
    "[webserver]\n"
    "url=second section\n"
    "other=only in the second section\n"
    "[LOGCONFIG]\n"
    "Uxm=abc\n"
    "uxm=duplicate\n"
    "a=b=c\n";

TEST(IniFile, ReadsByTheProfileRules)
{
    test::TempDir dir;
    const struct {
        const char* section;
        const char* key;
        std::string value;
    } cases[] = {
        {"webserver", "url", "http://a/"},
        {"WEBSERVER", "Url", "http://a/"},
        {"webserver", "empty", ""},
        {"webserver", "spaces", ""},
        {"webserver", "quoted", "q v"},
        {"webserver", "single", "s"},
        {"webserver", "half", "\"open"},
        {"webserver", "noequals", "fallback"},
        {"webserver", "missing", "fallback"},
        {"webserver", "other", "fallback"},
        {"nosuch", "url", "fallback"},
        {"logconfig", "UXM", "abc"},
        {"logconfig", "a", "b=c"},
    };
    // The same sample is read with LF and then CRLF line endings, so a carriage return must never
    // end up in a value or a key.
    for (const std::string ending : {"\n", "\r\n"}) {
        std::string text = sample;
        // The search restarts two characters on because each replaced '\n' now spans two
        // characters: "a\nb" becomes "a\r\nb" at 1, and the next search starts at 3, past the new
        // '\n'.
        if (ending != "\n")
            for (std::size_t at = text.find('\n'); at != std::string::npos;
                 at = text.find('\n', at + 2))
                text.replace(at, 1, ending);
        // Each round overwrites the same file, and a fresh IniFile reads it.
        writeFile(dir.file("x.ini"), text);
        const IniFile ini(dir.file("x.ini"));
        for (const auto& c : cases)
            EXPECT_EQ(ini.readString(c.section, c.key, "fallback"), c.value)
                << c.section << "/" << c.key << (ending == "\n" ? " LF" : " CRLF");
    }
    // A UTF-8 byte order mark before the first section header must not hide that header.
    writeFile(dir.file("bom.ini"), "\xEF\xBB\xBF[webserver]\nurl=after a byte order mark\n");
    EXPECT_EQ(IniFile(dir.file("bom.ini")).readString("webserver", "url", ""),
              "after a byte order mark");
    // A missing file is no error: the default comes back, and find() reports no key.
    EXPECT_EQ(IniFile(dir.file("absent.ini")).readString("webserver", "url", "fallback"),
              "fallback");
    EXPECT_FALSE(IniFile(dir.file("absent.ini")).find("webserver", "url"));
    // find() tells an empty value apart from a missing key: it holds "" rather than nothing.
    EXPECT_EQ(IniFile(dir.file("x.ini")).find("webserver", "empty"),
              std::optional<std::string>(""));
}

// Notepad's "Unicode": the profile functions read it, and a write keeps it, line endings and
// all; a lone half of a surrogate pair in another line comes back as it was.
TEST(IniFile, ReadsAndWritesUtf16WithAByteOrderMark)
{
    test::TempDir dir;
    const std::string path = dir.file("config.ini");
    for (const std::string ending : {"\r\n", "\n"}) {
        SCOPED_TRACE(ending == "\n" ? "LF" : "CRLF");
        // The comment carries CJK characters and an emoji outside the Basic Multilingual Plane,
        // which UTF-16 needs a surrogate pair to hold.
        const std::string comment = "; 注释 \xF0\x9F\x98\x80" + ending;
        // Two little-endian bytes of a high surrogate with no low half, set raw into the byte
        // stream ahead of the "x" that follows.
        const std::string lone = std::string("\x3D\xD8", 2);  // U+D83D alone
        // utf16() starts its output with the FF FE mark, so substr(2) drops the second mark and
        // the file keeps one, at its start.
        writeFile(path, utf16(comment) + lone +
                            utf16("x" + ending + "[WebServer]" + ending +
                                  "URL = http://例子.测试/ " + ending)
                                .substr(2));
        IniFile ini(path);
        // The value comes back as UTF-8 with its trailing space trimmed.
        EXPECT_EQ(ini.readString("webserver", "url", ""), "http://例子.测试/");
        EXPECT_FALSE(ini.find("webserver", "missing"));

        // The replaced line takes the normal "key=value" form but keeps the file's spelling of the
        // key. A new section is appended after a blank line, in the file's own line ending. The
        // comment and the lone-surrogate line come back byte for byte.
        ini.writeString("webserver", "url", "ABC");
        ini.writeString("LOGCONFIG", "Umm", "DEF");
        EXPECT_EQ(readFile(path),
                  utf16(comment) + lone +
                      utf16("x" + ending + "[WebServer]" + ending + "URL=ABC" + ending + ending +
                            "[LOGCONFIG]" + ending + "Umm=DEF" + ending)
                          .substr(2));
        // After a delete the file is still UTF-16 with its mark.
        ini.deleteKey("LOGCONFIG", "Umm");
        EXPECT_EQ(ini.readString("webserver", "url", ""), "ABC");
        EXPECT_THAT(readFile(path), ::testing::StartsWith("\xFF\xFE"));
    }

    // A file holding only the mark has no line ending to copy, so the write uses "\n" and stays
    // UTF-16.
    writeFile(path, "\xFF\xFE");
    IniFile(path).writeString("a", "b", "c");
    EXPECT_EQ(readFile(path), utf16("[a]\nb=c\n"));
}

TEST(IniFile, ReadsValuesUpTo2047Bytes)
{
    test::TempDir dir;
    // "long" holds 3000 bytes and "fit" exactly 2047. "cut" holds 2046 bytes plus the three-byte
    // UTF-8 character, 2049 in all.
    writeFile(dir.file("x.ini"), "[s]\nlong=" + std::string(3000, 'a') +
                                     "\nfit=" + std::string(2047, 'b') +
                                     "\ncut=" + std::string(2046, 'c') + "中\n");
    const IniFile ini(dir.file("x.ini"));
    // A longer value is cut to its first 2047 bytes.
    EXPECT_EQ(ini.readString("s", "long", ""), std::string(2047, 'a'));
    EXPECT_EQ(ini.readString("s", "fit", ""), std::string(2047, 'b'));
    // The character that does not fit whole is left out, not cut.
    EXPECT_EQ(ini.readString("s", "cut", ""), std::string(2046, 'c'));
}

TEST(IniFile, ReadsFlagsInDecimalOrHexadecimal)
{
    // Accepted forms are a signed decimal within 32 bits and a 0x or 0X hexadecimal of up to 32
    // bits. Any other form, trailing text, a value outside those ranges or a bare prefix gives
    // nothing.
    const struct {
        const char* value;
        std::optional<long long> number;
    } cases[] = {
        {"1", 1},
        {"0", 0},
        {"2", 2},
        {"-1", -1},
        {"+0", 0},
        {"00", 0},
        {"0x1", 1},
        {"0X1F", 31},
        {"0x0", 0},
        {"0xFFFFFFFF", 0xFFFFFFFFLL},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483648LL},
        {"0x", std::nullopt},
        {"0X", std::nullopt},
        {"0xg", std::nullopt},
        {"0x-1", std::nullopt},
        {"x1", std::nullopt},
        {"text", std::nullopt},
        {"", std::nullopt},
        {"1.0", std::nullopt},
        {"1 2", std::nullopt},
        {"true", std::nullopt},
        {"2147483648", std::nullopt},
        {"0x100000000", std::nullopt},
        {"$1", std::nullopt},
        {"-", std::nullopt},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        EXPECT_EQ(parseFlag(c.value), c.number) << c.value;
        writeFile(dir.file("x.ini"), std::string("[LOGCONFIG]\nautosave=") + c.value + "\n");
        const IniFile ini(dir.file("x.ini"));
        // An unparsable value counts as 0 here. "2" and "-1" read as true, "0" and "0x0" as false.
        const bool expected = c.number.value_or(0) != 0;
        EXPECT_EQ(ini.readBool("logconfig", "AUTOSAVE", false), expected) << c.value;
        // With the default true, an unparsable value gives the default: "text" reads false under a
        // false default and true under a true one.
        EXPECT_EQ(ini.readBool("logconfig", "AUTOSAVE", true), c.number ? expected : true)
            << c.value;
    }
    // A missing file gives the default.
    EXPECT_TRUE(IniFile(dir.file("absent.ini")).readBool("LOGCONFIG", "autosave", true));
}

TEST(IniFile, FirstWriteCreatesTheFileAndTheSection)
{
    test::TempDir dir;
    IniFile ini(dir.file("config.ini"));
    // The first write creates the file and its section, with "\n" endings.
    ini.writeString("webserver", "url", "ABC123");
    EXPECT_EQ(readFile(dir.file("config.ini")), "[webserver]\nurl=ABC123\n");
    // writeBool stores 1 or 0, and a new section follows a blank line.
    ini.writeBool("LOGCONFIG", "autosave", true);
    ini.writeString("LOGCONFIG", "Uxm", "DEF");
    EXPECT_EQ(readFile(dir.file("config.ini")),
              "[webserver]\nurl=ABC123\n\n[LOGCONFIG]\nautosave=1\nUxm=DEF\n");
    // Section and key match without regard to case, and the file's own spelling of both is kept.
    ini.writeBool("logconfig", "AUTOSAVE", false);
    EXPECT_EQ(readFile(dir.file("config.ini")),
              "[webserver]\nurl=ABC123\n\n[LOGCONFIG]\nautosave=0\nUxm=DEF\n");
}

TEST(IniFile, WritesChangeOnlyTheirKey)
{
    test::TempDir dir;
    // CRLF throughout, with the last line lacking any ending.
    const std::string before =
        "; keep me\r\n"
        "[Other]\r\n"
        "url=not this one\r\n"
        "\r\n"
        "[WebServer]\r\n"
        "URL = OLD   \r\n"
        "; a comment inside\r\n"
        "\r\n"
        "[LOGCONFIG]\r\n"
        "Uxm=1234\r\n"
        "Umm=5678\r\n"
        "autosave=1";
    writeFile(dir.file("config.ini"), before);
    IniFile ini(dir.file("config.ini"));

    ini.writeString("webserver", "url", "NEW");
    // A new key goes after the section's last non-blank line, here the comment, and before the
    // blank line that parts the sections.
    ini.writeString("WEBSERVER", "extra", "E");
    // The unended "autosave=1" gets a CRLF before the new key follows it.
    ini.writeString("LOGCONFIG", "last", "L");
    ini.deleteKey("logconfig", "UMM");
    // A new section is appended after a blank line, in CRLF like the rest of the file.
    ini.writeString("third", "k", "v");
    EXPECT_EQ(readFile(dir.file("config.ini")),
              "; keep me\r\n"
              "[Other]\r\n"
              "url=not this one\r\n"
              "\r\n"
              "[WebServer]\r\n"
              "URL=NEW\r\n"
              "; a comment inside\r\n"
              "extra=E\r\n"
              "\r\n"
              "[LOGCONFIG]\r\n"
              "Uxm=1234\r\n"
              "autosave=1\r\n"
              "last=L\r\n"
              "\r\n"
              "[third]\r\n"
              "k=v\r\n");
}

TEST(IniFile, DeletingAnAbsentKeyLeavesTheFileAlone)
{
    test::TempDir dir;
    writeFile(dir.file("config.ini"), "[LOGCONFIG]\nUxm=1\n");
    IniFile ini(dir.file("config.ini"));
    // Neither an absent key nor an absent section causes a write, and an absent file is not
    // created.
    ini.deleteKey("LOGCONFIG", "Umm");
    ini.deleteKey("nosuch", "Umm");
    IniFile(dir.file("absent.ini")).deleteKey("LOGCONFIG", "Umm");
    EXPECT_EQ(readFile(dir.file("config.ini")), "[LOGCONFIG]\nUxm=1\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("absent.ini")));
}

// A stale duplicate left after a delete would become the value readers see.
TEST(IniFile, DeletingRemovesEveryMatchOfTheKeyInTheSection)
{
    test::TempDir dir;
    writeFile(dir.file("config.ini"),
              "[LOGCONFIG]\nUmm=first\nUxm=u\numm=second\n UMM = third\n"
              "[other]\nUmm=elsewhere\n");
    IniFile ini(dir.file("config.ini"));
    // A read takes the first match, so a leftover later duplicate would surface once the first is
    // gone.
    EXPECT_EQ(ini.readString("LOGCONFIG", "Umm", ""), "first");
    // Every match in the section goes, in any case and with spaces around it. The same key under
    // [other] stays.
    ini.deleteKey("logconfig", "Umm");
    EXPECT_FALSE(ini.find("LOGCONFIG", "Umm"));
    EXPECT_EQ(readFile(dir.file("config.ini")), "[LOGCONFIG]\nUxm=u\n[other]\nUmm=elsewhere\n");
}

TEST(IniFile, AWriteThatChangesNothingLeavesTheFileUntouched)
{
    test::TempDir dir;
    const std::string path = dir.file("config.ini");
    writeFile(path, "[webserver]\r\nURL=abc\r\n[LOGCONFIG]\nautosave=1\n");
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    {
        // Within this scope the writes below change no content, so they must not need to touch the
        // file at all.
        test::ReadOnlyFolder readOnly(dir.path().string());
        IniFile(path).writeString("webserver", "url", "abc");
        IniFile(path).writeBool("logconfig", "autosave", true);
    }
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // A rewrite that created a new file and renamed it over this one would show a new inode.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readFile(path), "[webserver]\r\nURL=abc\r\n[LOGCONFIG]\nautosave=1\n");

    // The same value written in another form is a change.
    IniFile(path).writeString("webserver", "url", "abc ");
    EXPECT_EQ(readFile(path), "[webserver]\r\nURL=abc \r\n[LOGCONFIG]\nautosave=1\n");
}

TEST(IniFile, AFileHoldingASecretIsItsOwnersAlone)
{
    // Once keepSecret names a key, any write to a file holding that key, in any section of that
    // name, leaves only the owner's bits. So 0644 gives 0600 and 0754 gives 0700, even when the
    // write changes no content. A key of that name under another section, or one just deleted,
    // leaves the mode alone.
    const struct {
        const char* name;
        const char* before;
        mode_t mode;
        std::function<void(IniFile&)> write;
        mode_t after;
    } cases[] = {
        {"secret written", "[webserver]\nurl=u\n", 0644,
         [](IniFile& ini) { ini.writeString("LOGCONFIG", "Umm", "P"); }, 0600},
        {"other key, secret in the file", "[LOGCONFIG]\numm=P\n", 0664,
         [](IniFile& ini) { ini.writeString("webserver", "url", "v"); }, 0600},
        {"secret in a later section of the name", "[logconfig]\nUxm=a\n[LOGCONFIG]\nUmm=P\n", 0644,
         [](IniFile& ini) { ini.writeString("x", "y", "z"); }, 0600},
        {"owner's bits kept", "[LOGCONFIG]\nUmm=P\n", 0754,
         [](IniFile& ini) { ini.writeString("a", "b", "c"); }, 0700},
        {"nothing to change", "[LOGCONFIG]\nUmm=P\n", 0644,
         [](IniFile& ini) { ini.writeString("LOGCONFIG", "Umm", "P"); }, 0600},
        {"no secret", "[webserver]\nurl=u\n[other]\nUmm=P\n", 0644,
         [](IniFile& ini) { ini.writeString("webserver", "url", "v"); }, 0644},
        {"secret deleted", "[LOGCONFIG]\nUmm=P\nUxm=a\n", 0644,
         [](IniFile& ini) { ini.deleteKey("LOGCONFIG", "Umm"); }, 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        writeFile(dir.file("config.ini"), c.before);
        ASSERT_EQ(::chmod(dir.file("config.ini").c_str(), c.mode), 0);
        IniFile ini(dir.file("config.ini"));
        // The secret is named before the write that must apply it.
        ini.keepSecret("LOGCONFIG", "Umm");
        c.write(ini);
        struct stat after {};
        ASSERT_EQ(::stat(dir.file("config.ini").c_str(), &after), 0);
        // Masking with 07777 drops the file-type bits and keeps the permission and special bits.
        EXPECT_EQ(after.st_mode & 07777, c.after) << std::oct << (after.st_mode & 07777);
    }

    // Only a key named a secret makes the file so.
    test::TempDir dir;
    writeFile(dir.file("config.ini"), "");
    ASSERT_EQ(::chmod(dir.file("config.ini").c_str(), 0644), 0);
    // Without keepSecret the same key leaves the mode at 0644.
    IniFile(dir.file("config.ini")).writeString("LOGCONFIG", "Umm", "P");
    struct stat after {};
    ASSERT_EQ(::stat(dir.file("config.ini").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0644u);
}

}  // namespace
}  // namespace quendrix
