// The INI reader and writer: lookups, integers, writes that keep the rest of
// the file, and safe saving.
#include <gtest/gtest.h>

#include "platform/ini_file.h"
#include "test_files.h"

namespace {

using platform::TIniFile;

// The tests put INI text on disk, load it into a TIniFile and check either the values looked up or
// the exact bytes saved. The text goes to ini-test.ini, and the returned record keeps that path,
// so a test that saves elsewhere changes Path first. The write calls change only the record in
// memory; the file changes at SaveIniFile, which is why a save comes before each look at the
// written text. A failed load or save comes back as a FileResult whose Error names the path.
TIniFile FromText(const std::string& text) {
    TIniFile ini{"ini-test.ini", {}, false};
    // Binary mode keeps CRs as given. The temporary stream closes at the end of this statement, so
    // the whole text is on disk before the load.
    std::ofstream(ini.Path, std::ios::binary) << text;
    EXPECT_TRUE(platform::LoadIniFile(ini).Ok);
    return ini;
}

class IniFile : public InTempFolder {};

// Section and key names match in any case, and spaces around names and values are dropped while
// those inside a value stay. The first of two equal keys wins. A second section of the same name
// is not joined to the first, so later=3 under [vobix] is not found.
TEST_F(IniFile, LooksUpKeysInTheirSection) {
    const TIniFile ini = FromText("top=0\n"
                                  "; comment=1\n"
                                  "[Other]\n"
                                  "key=other\n"
                                  "[ Vobix ]\n"
                                  "  key  =  first value  \n"
                                  "KEY=second\n"
                                  "# hash=2\n"
                                  "empty=\n"
                                  "no equals sign\n"
                                  "[vobix]\n"
                                  "later=3\n");
    const struct {
        const char* Section;
        const char* Key;
        // nullopt means that there is no such key, which differs from a key with nothing after its
        // equals sign: that one gives an empty string.
        std::optional<std::string> Expected;
    } cases[] = {
        {"Vobix", "key", "first value"},
        {"VOBIX", "Key", "first value"},
        {"Other", "key", "other"},
        {"Vobix", "empty", ""},
        {"Vobix", "top", std::nullopt},
        {"Vobix", "comment", std::nullopt},
        {"Vobix", "hash", std::nullopt},
        {"Vobix", "later", std::nullopt},
        {"Vobix", "no equals sign", std::nullopt},
        {"Missing", "key", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::ReadIniString(ini, c.Section, c.Key), c.Expected)
            << c.Section << "/" << c.Key;
}

// The whole value, less the spaces around it, must be one optional sign and decimal digits that
// fit 32 bits: 2147483647 is read, while 2147483648 gives the fallback. No row holds a valid -1,
// so -1 in the results can only be the fallback.
TEST_F(IniFile, IntegersAreSignedDecimalOrTheFallback) {
    const struct {
        const char* Value;
        int32_t Expected;
    } cases[] = {
        {"71", 71},
        {"  71  ", 71},
        {"+71", 71},
        {"-5", -5},
        {"0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", -1},
        {"abc", -1},
        {"", -1},
        {"7 1", -1},
        {"71abc", -1},
        {"0x47", -1},
        {"+-5", -1},
        {"--5", -1},
        {"+", -1},
        {"1.5", -1},
    };
    for (const auto& c : cases) {
        const TIniFile ini = FromText(std::string("[S]\nk=") + c.Value + "\n");
        EXPECT_EQ(platform::ReadIniInteger(ini, "S", "k", -1), c.Expected) << c.Value;
    }
    // The key is absent here rather than malformed, and the caller's own fallback comes back.
    EXPECT_EQ(platform::ReadIniInteger(FromText("[S]\n"), "S", "k", 42), 42);
}

// A known key is changed on its own line. A new key goes below the last key of its section, ahead
// of the blank line and the comment that lead to the next section.
TEST_F(IniFile, WritesKeepEverythingElse) {
    TIniFile ini = FromText("; settings\n"
                            "[Other]\n"
                            "a=1\n"
                            "\n"
                            "[Vobix]\n"
                            "; the pads\n"
                            "Pad1 A = 78\n"
                            "custom=yes\n"
                            "\n"
                            "; about Last\n"
                            "[Last]\n"
                            "b=2");
    // The names differ in case from the file's. The line keeps the file's spelling but loses the
    // spaces around the equals sign: "Pad1 A = 78" becomes "Pad1 A=71".
    platform::WriteIniInteger(ini, "vobix", "pad1 a", 71);
    // The order of these two writes shows in the file: FrameRate lands below custom, then Pad2 B
    // below FrameRate.
    platform::WriteIniInteger(ini, "Vobix", "FrameRate", 2);
    platform::WriteIniInteger(ini, "Vobix", "Pad2 B", 72);
    // A new section goes to the end after a blank line, and the old last line, b=2, gains the line
    // end it lacked.
    platform::WriteIniString(ini, "New", "c", "3");
    ASSERT_TRUE(platform::SaveIniFile(ini).Ok);
    EXPECT_EQ(ReadText(ini.Path), "; settings\n"
                                  "[Other]\n"
                                  "a=1\n"
                                  "\n"
                                  "[Vobix]\n"
                                  "; the pads\n"
                                  "Pad1 A=71\n"
                                  "custom=yes\n"
                                  "FrameRate=2\n"
                                  "Pad2 B=72\n"
                                  "\n"
                                  "; about Last\n"
                                  "[Last]\n"
                                  "b=2\n"
                                  "\n"
                                  "[New]\n"
                                  "c=3\n");
}

// With no key to follow, the new one goes directly below the header, above the comment.
TEST_F(IniFile, NewKeyInSectionWithoutKeysFollowsTheHeader) {
    TIniFile ini = FromText("[Vobix]\n; nothing yet\n");
    platform::WriteIniInteger(ini, "Vobix", "FrameRate", 2);
    ASSERT_TRUE(platform::SaveIniFile(ini).Ok);
    EXPECT_EQ(ReadText(ini.Path), "[Vobix]\nFrameRate=2\n; nothing yet\n");
}

TEST_F(IniFile, CrLfFilesStayCrLf) {
    TIniFile ini = FromText("[Vobix]\r\nFrameRate=5\r\n");
    EXPECT_EQ(platform::ReadIniInteger(ini, "Vobix", "FrameRate", 0), 5);
    // The added line must end in CR LF like the lines that were read.
    platform::WriteIniInteger(ini, "Vobix", "Pad1 up", 38);
    ASSERT_TRUE(platform::SaveIniFile(ini).Ok);
    EXPECT_EQ(ReadText(ini.Path), "[Vobix]\r\nFrameRate=5\r\nPad1 up=38\r\n");
}

// All CRs before a line end belong to it: the values read, and the first
// write ends every line alike so that the next one changes nothing.
TEST_F(IniFile, MixedLineEndsSettleAtTheFirstWrite) {
    // The ends are LF, CR LF, CR CR LF and a lone CR at the end of the text; the save turns all
    // four into LF.
    TIniFile ini = FromText("[Vobix]\nPad1 A=71\r\nPad1 B=72\r\r\nend\r");
    EXPECT_EQ(platform::ReadIniInteger(ini, "Vobix", "Pad1 A", 0), 71);
    EXPECT_EQ(platform::ReadIniInteger(ini, "Vobix", "Pad1 B", 0), 72);
    ASSERT_TRUE(platform::SaveIniFile(ini).Ok);
    const std::string once = ReadText(ini.Path);
    EXPECT_EQ(once, "[Vobix]\nPad1 A=71\nPad1 B=72\nend\n");
    // Loading again makes the second save start from the settled file, not from the lines still in
    // memory.
    ASSERT_TRUE(platform::LoadIniFile(ini).Ok);
    ASSERT_TRUE(platform::SaveIniFile(ini).Ok);
    EXPECT_EQ(ReadText(ini.Path), once);
}

// Were the three bytes of the UTF-8 mark kept, the first line would not begin with a bracket,
// FrameRate would be in no section and the read would give 0.
TEST_F(IniFile, ByteOrderMarkIsNotPartOfTheFirstName) {
    const TIniFile ini = FromText("\xEF\xBB\xBF[Vobix]\nFrameRate=4\n");
    EXPECT_EQ(platform::ReadIniInteger(ini, "Vobix", "FrameRate", 0), 4);
}

TEST_F(IniFile, MissingFileIsEmptyAndSavingCreatesItsFolders) {
    // The stale line and the CR LF flag are set beforehand to show that loading a missing file
    // succeeds and resets both.
    TIniFile ini{(Folder / "a/b/vobix.ini").string(), {"stale"}, true};
    EXPECT_TRUE(platform::LoadIniFile(ini).Ok);
    EXPECT_TRUE(ini.Lines.empty());
    EXPECT_FALSE(ini.CrLf);
    platform::WriteIniInteger(ini, "Vobix", "FrameRate", 2);
    ASSERT_TRUE(platform::SaveIniFile(ini).Ok);
    EXPECT_EQ(ReadText(ini.Path), "[Vobix]\nFrameRate=2\n");
}

TEST_F(IniFile, UnreadableFileIsAnError) {
    // A folder under the file's name exists but cannot be read as a file, so unlike a missing file
    // it is an error.
    std::filesystem::create_directory("folder.ini");
    TIniFile ini{"folder.ini", {}, false};
    const platform::FileResult result = platform::LoadIniFile(ini);
    EXPECT_FALSE(result.Ok);
    EXPECT_NE(result.Error.find("folder.ini"), std::string::npos) << result.Error;

    // The header line puts the file 8 bytes over the limit.
    WriteText("big.ini", "[Vobix]\n" + std::string(platform::IniFileLimit, ';'));
    ini.Path = "big.ini";
    EXPECT_FALSE(platform::LoadIniFile(ini).Ok);
    EXPECT_TRUE(ini.Lines.empty());
}

// 1 MiB is the limit both ways: a file of exactly 1 MiB is read and can be
// written; one byte more is refused by the read and by the write (which
// leaves the old file), with the limit in the message.
TEST_F(IniFile, OneMebibyteIsTheLimitOfReadsAndWrites) {
    constexpr size_t limit = 1 << 20;
    const std::string head = "[Vobix]\nFrameRate=3\n;";
    // The head is 21 bytes and ends in a semicolon, so the 1048554 letters after it are one long
    // comment; the line end makes 1048576 bytes.
    const std::string exact = head + std::string(limit - head.size() - 1, 'c') + "\n";
    const std::string tooLarge = ": File too large (the limit is 1 MiB)";

    WriteText("exact.ini", exact);
    TIniFile ini{"exact.ini", {}, false};
    ASSERT_TRUE(platform::LoadIniFile(ini).Ok);
    EXPECT_EQ(platform::ReadIniInteger(ini, "Vobix", "FrameRate", 0), 3);
    ASSERT_TRUE(platform::SaveIniFile(ini).Ok);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both texts of 1 MiB.
    EXPECT_TRUE(ReadText("exact.ini") == exact);

    WriteText("over.ini", exact + ";");
    ini.Path = "over.ini";
    const platform::FileResult read = platform::LoadIniFile(ini);
    EXPECT_FALSE(read.Ok);
    EXPECT_EQ(read.Error, "over.ini" + tooLarge);
    EXPECT_TRUE(ini.Lines.empty());

    ini.Path = "exact.ini";
    // The refused load left no lines, so the record is filled again before the write.
    ASSERT_TRUE(platform::LoadIniFile(ini).Ok);
    platform::WriteIniInteger(ini, "Vobix", "FrameRate", 10); // one digit more
    const platform::FileResult written = platform::SaveIniFile(ini);
    EXPECT_FALSE(written.Ok);
    EXPECT_EQ(written.Error, "exact.ini" + tooLarge);
    EXPECT_TRUE(ReadText("exact.ini") == exact) << "the old file changed";
    // The refused save must not leave a temporary file either.
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"exact.ini", "over.ini"}));
}

TEST_F(IniFile, FailedSaveKeepsTheOldFileAndLeavesNoTemporary) {
    WriteText("vobix.ini", "[Vobix]\nFrameRate=1\n");
    TIniFile ini = FromText("[Vobix]\nFrameRate=1\n");
    ini.Path = "vobix.ini";
    // The 200 letters take the new text past the 64 bytes allowed below, so the save fails on its
    // way to the disk.
    platform::WriteIniString(ini, "Vobix", "Long", std::string(200, 'x'));
    platform::FileResult result;
    {
        // The limit lasts only for this block, around the save alone.
        const FileSizeLimit limit(64);
        result = platform::SaveIniFile(ini);
    }
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(ReadText("vobix.ini"), "[Vobix]\nFrameRate=1\n");
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"ini-test.ini", "vobix.ini"}));

    // Here a plain file stands where the path needs a folder, so the save fails before there is
    // anything to write, and the error gives the system's reason.
    ini.Path = (Folder / "vobix.ini/inside.ini").string();
    result = platform::SaveIniFile(ini);
    EXPECT_FALSE(result.Ok);
    EXPECT_NE(result.Error.find("Not a directory"), std::string::npos) << result.Error;
}

} // namespace
