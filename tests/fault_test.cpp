// No saved data is lost when a write goes wrong: for the battery, snapshot
// and settings files, a folder that refuses new files, a disk that fills up
// part-way and a process killed during the write all leave the old file whole
// and byte-identical, the failure is shown, and nothing stays behind. The
// file-size limit of test_files.h is covered beside each writer's own tests;
// here it is seen from the outside, in the program's exit status.
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <thread>

#include "cart_image.h"
#include "main/snapshot.h"
#include "nes1/cartridge.h"
#include "nes1/memory.h"
#include "nes1/ppu.h"
#include "nes1/settings.h"
#include "platform/file_io.h"
#include "platform/headless.h"
#include "run_vobix.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using platform::headless::Messages;

std::string Bytes(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A writer of one of the program's files. Prepare puts the machine in the
// state that makes content `variant` (each variant a different whole file);
// Content, called before the write, is what a good write puts in the file;
// Write saves it as the program does.
struct Writer {
    const char* Name;
    const char* File;
    void (*Prepare)(int variant);
    bool (*Write)();
    std::string (*Content)();
};

void PrintTo(const Writer& w, std::ostream* out) { *out << w.Name; }

void PrepareBattery(int variant) {
    nes1::PowerOff();
    if (!fs::exists("game.nes"))
        carttest::WriteFile("game.nes", carttest::MakeImage({.Flags = carttest::BatteryBit}));
    ASSERT_TRUE(nes1::LoadInesImage("game.nes"));
    ASSERT_TRUE(nes1::InsertCartridge());
    for (int i = 0; i < nes1::SaveRamSize; ++i)
        nes1::SaveRam[i] = static_cast<uint8_t>(variant * 37 + i * 7 + (i >> 8));
}

bool WriteBattery() { return nes1::UnloadCartridge(); }
std::string BatteryContent() { return Bytes(nes1::SaveRam, nes1::SaveRamSize); }

void PrepareSnapshot(int variant) {
    nes1::ImageName = "game.nes";
    for (uint8_t* block : {nes1::CpuRam, nes1::PpuMem, nes1::SpriteRam})
        std::fill_n(block, 0x8001, static_cast<uint8_t>(variant));
    std::fill_n(nes1::PpuRegs, nes1::PpuRegsSize, static_cast<uint8_t>(variant * 3));
}

bool WriteSnapshot() { return mainwin::SaveSnapshot(); }
std::string SnapshotContent() {
    return Bytes(nes1::CpuRam, 0x8001) + Bytes(nes1::PpuMem, 0x8001) +
           Bytes(nes1::SpriteRam, 0x8001) + Bytes(nes1::PpuRegs, nes1::PpuRegsSize);
}

void PrepareSettings(int variant) {
    nes1::CreateSettingsFile("vobix.ini");
    nes1::ReadSettings();
    nes1::Pad1Keys[nes1::KeyA] = 65 + variant;
}

bool WriteSettings() { return nes1::WriteSettings(); }
std::string SettingsContent() {
    std::string text = "[Vobix]\nFrameRate=2\n";
    const char* names[] = {"up", "down", "left", "right", "A", "B", "start", "select"};
    for (int pad = 1; pad <= 2; ++pad)
        for (int key = 0; key < nes1::PadKeyCount; ++key)
            text += "Pad" + std::to_string(pad) + " " + names[key] + "=" +
                    std::to_string((pad == 1 ? nes1::Pad1Keys : nes1::Pad2Keys)[key]) + "\n";
    return text;
}

const Writer Writers[] = {
    {"battery", "game.sav", PrepareBattery, WriteBattery, BatteryContent},
    {"snapshot", "game.svr", PrepareSnapshot, WriteSnapshot, SnapshotContent},
    {"settings", "vobix.ini", PrepareSettings, WriteSettings, SettingsContent},
};

// The immutable flag keeps even root from adding, renaming or removing a
// folder's entries.
bool SetImmutable(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// Each test works in the folder "slot" of a fresh temporary folder, where a
// fault can be set up without touching anything else.
class FaultTest : public carttest::CartridgeTest, public ::testing::WithParamInterface<Writer> {
  protected:
    void SetUp() override {
        CartridgeTest::SetUp();
        Slot = Dir + "/slot";
        fs::create_directory(Slot);
        ASSERT_EQ(::chdir(Slot.c_str()), 0);
    }

    void TearDown() override {
        ClearFaults();
        nes1::PowerOff();
        nes1::FreeSettingsFile();
        ASSERT_EQ(::chdir(Dir.c_str()), 0);
        if (Mounted) {
            EXPECT_EQ(::umount2(Slot.c_str(), MNT_DETACH), 0);
        }
        CartridgeTest::TearDown();
    }

    // Writes content `variant` as the old file, then prepares `variant` + 1.
    std::string WriteOldFile(int variant) {
        GetParam().Prepare(variant);
        const std::string old = GetParam().Content();
        EXPECT_TRUE(GetParam().Write());
        EXPECT_TRUE(vobixtest::ReadFile(GetParam().File) == old);
        GetParam().Prepare(variant + 1);
        EXPECT_FALSE(GetParam().Content() == old);
        platform::headless::ClearMessages();
        return old;
    }

    // The failed write: shown, the old file as it was and alone in the slot;
    // then, the fault gone, the same state saves.
    void ExpectOldFileKept(const std::string& old, bool written) {
        ClearFaults();
        EXPECT_FALSE(written);
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0].Caption, "Error");
        EXPECT_EQ(Messages()[0].Text.rfind(std::string(GetParam().File) + ": ", 0), 0u)
            << Messages()[0].Text;
        EXPECT_TRUE(vobixtest::ReadFile(GetParam().File) == old) << "the old file changed";
        EXPECT_EQ(SlotEntries(), ExpectedEntries());
        const std::string wanted = GetParam().Content();
        ASSERT_TRUE(GetParam().Write());
        EXPECT_TRUE(vobixtest::ReadFile(GetParam().File) == wanted) << "the retry did not save";
    }

    void ClearFaults() {
        if (Immutable) SetImmutable(Slot, false);
        if (ReadOnly) fs::permissions(Slot, fs::perms::owner_write, fs::perm_options::add);
        Immutable = ReadOnly = false;
        std::error_code ignored;
        fs::remove(Slot + "/filler", ignored);
    }

    std::vector<std::string> SlotEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Slot))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<std::string> ExpectedEntries() const {
        std::vector<std::string> names = {GetParam().File};
        if (GetParam().Write == WriteBattery) names.insert(names.begin(), "game.nes");
        return names;
    }

    std::string Slot;
    bool Immutable = false; // the slot refuses new entries, even root's
    bool ReadOnly = false;  // the slot is not writable
    bool Mounted = false;   // the slot is a small tmpfs of its own
};

TEST_P(FaultTest, FolderThatRefusesNewFiles) {
    const std::string old = WriteOldFile(1);
    if (::geteuid() == 0) {
        Immutable = SetImmutable(Slot, true);
        if (!Immutable) GTEST_SKIP() << "no immutable folders on this file system";
    } else {
        fs::permissions(Slot, fs::perms::owner_write, fs::perm_options::remove);
        ReadOnly = true;
    }
    ExpectOldFileKept(old, GetParam().Write());
}

// Whether `size` bytes still fit on the slot's disk.
bool Fits(const std::string& path, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string bytes(size, 'p');
    const bool fits = fd >= 0 && ::write(fd, bytes.data(), size) == static_cast<ssize_t>(size);
    if (fd >= 0) ::close(fd);
    ::unlink(path.c_str());
    return fits;
}

// A disk of its own that holds the old file and then fills up: the new file
// runs out of space part-way (a small file at its first byte).
TEST_P(FaultTest, DiskFullPartWay) {
    ASSERT_EQ(::chdir(Dir.c_str()), 0);
    Mounted = ::mount("vobix-test", Slot.c_str(), "tmpfs", 0, "size=1m") == 0;
    if (!Mounted) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    ASSERT_EQ(::chdir(Slot.c_str()), 0);
    const std::string old = WriteOldFile(1);

    // Fill the disk, then free what leaves a large file room for 4 KB.
    const std::string filler = Slot + "/filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
    const size_t size = GetParam().Content().size();
    if (size > 8192) fs::resize_file(filler, fs::file_size(filler) - 4096);
    ASSERT_FALSE(Fits(Slot + "/probe", size)) << "the disk is not full";
    if (size > 8192) {
        ASSERT_TRUE(Fits(Slot + "/probe", 4096)) << "no room for the first bytes";
    }

    ExpectOldFileKept(old, GetParam().Write());
}

// A process that writes the file over and over, killed at some moment: the
// file is one of the whole versions it wrote, never a part of one.
TEST_P(FaultTest, KilledWhileWritingOverAndOver) {
    GetParam().Prepare(1);
    const std::string first = GetParam().Content();
    ASSERT_TRUE(GetParam().Write());
    GetParam().Prepare(2);
    const std::string second = GetParam().Content();

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int variant = 1;; variant = 3 - variant) {
            GetParam().Prepare(variant);
            GetParam().Write();
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    const std::string file = vobixtest::ReadFile(GetParam().File);
    EXPECT_TRUE(file == first || file == second) << file.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Files, FaultTest, ::testing::ValuesIn(Writers),
                         [](const auto& info) { return std::string(info.param.Name); });

// The shared writer, killed in the middle of a write large enough to catch
// it there: the old file is untouched and no temporary file is left.
TEST(AtomicWrite, KilledPartWayLeavesTheOldFileAndNothingElse) {
    const std::string dir = vobixtest::MakeTempFolder();
    const std::string path = dir + "/game.sav";
    const std::string old(32768, 'o');
    vobixtest::WriteFile(path, old);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::vector<uint8_t> big(size_t(64) << 20, 'n');
        platform::WriteFileAtomically(path, big.data(), big.size());
        ::_exit(0);
    }
    // Wait until the child has a file of the folder open, then kill it.
    bool writing = false;
    for (int i = 0; i < 20000 && !writing; ++i) {
        std::error_code ec;
        for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(child) + "/fd", ec))
            if (fs::read_symlink(fd.path(), ec).string().rfind(dir + "/", 0) == 0) writing = true;
        if (!writing) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(writing) << "the child never opened its file";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the write ended before the kill";

    EXPECT_TRUE(vobixtest::ReadFile(path) == old) << "the old file changed";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"game.sav"});
    fs::remove_all(dir);
}

TEST(AtomicWrite, WrittenFilesHaveTheUsualPermissions) {
    const std::string dir = vobixtest::MakeTempFolder();
    const mode_t previous = ::umask(022);
    const uint8_t data[] = {1, 2, 3};
    for (const char* name : {"new.sav", "new.sav"}) // created, then replaced
        ASSERT_TRUE(platform::WriteFileAtomically(dir + "/" + name, data, sizeof data).Ok);
    ::umask(previous);
    EXPECT_EQ(fs::status(dir + "/new.sav").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    EXPECT_EQ(vobixtest::ReadFile(dir + "/new.sav"), "\x01\x02\x03");
    fs::remove_all(dir);
}

// The program: a battery or snapshot write that fails part-way ends the run
// with status 1 and the system's error on standard error, and the old file
// stays as it was.
TEST(FailedWritesInARun, AreShownAndKeepTheOldFile) {
    const std::string dir = vobixtest::MakeTempFolder();
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    fs::copy_file(std::string(VOBIX_CART_DIR) + "/battery.nes", dir + "/battery.nes");
    fs::copy_file(std::string(VOBIX_CART_DIR) + "/nametable.nes", dir + "/game.nes");
    vobixtest::WriteFile(dir + "/save.txt", "3 save\n");
    const std::string oldBattery(32768, 'b'), oldSnapshot(106308, 's');
    vobixtest::WriteFile(dir + "/battery.sav", oldBattery);
    vobixtest::WriteFile(dir + "/game.svr", oldSnapshot);

    const struct {
        std::vector<std::string> Args;
        std::string File, Old;
    } cases[] = {
        {{"--headless", "battery.nes", "--frames", "5"}, "battery.sav", oldBattery},
        {{"--headless", "game.nes", "--frames", "5", "--input", "save.txt"},
         "game.svr",
         oldSnapshot},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        vobixtest::ProgramResult r;
        {
            const FileSizeLimit limit(16384); // inherited by the program
            r = vobixtest::RunVobix(c.Args, dir);
        }
        EXPECT_EQ(r.Status, 1);
        EXPECT_EQ(r.Err, "vobix: Error: " + c.File + ": File too large\n");
        EXPECT_TRUE(vobixtest::ReadFile(dir + "/" + c.File) == c.Old) << "the old file changed";
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"battery.nes", "battery.sav", "game.nes", "game.svr",
                                               "save.txt"}));
    fs::remove_all(dir);
}

} // namespace
