// Every way a save can go wrong ends in one of two verdicts: the workbook is saved
// and complete, or the save is refused and every file is byte for byte as it was.
// Either way nothing of ours is left in the folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "EngineTestSupport.h"
#include "SaveTestSupport.h"
#include "platform/excelfile/ExcelFileEngine.h"
#include "platform/excelfile/SafeSave.h"
#include "platform/excelfile/cfb/CompoundFile.h"
#include "platform/excelfile/vba/Compression.h"
#include "platform/excelfile/vba/DirStream.h"
#include "support/AsOtherUser.h"

namespace tolvarin::excelfile {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

enum class Verdict { kSaved, kRefused };

// One workbook in a folder of its own, and what must hold after the save.
struct Scene {
    TempFolder folder;
    std::string file;  // the workbook
    std::string path;  // what the save is given: the workbook, or a link to it
    // What the workbook must hold after a refusal: its original bytes, another
    // program's version, or nothing when another program deleted it.
    std::optional<Bytes> expected;
    std::map<std::string, Bytes> untouched;  // other files that must keep their bytes
    std::optional<uid_t> runAs;              // the save runs as this user
    std::shared_ptr<Application> holder;     // another run holding the workbook
    bool mounted = false;

    ~Scene() {
        holder.reset();
        if (mounted) ::umount(folder.Path().c_str());
    }
    std::string In(const std::string& name) const { return folder.Path() + "/" + name; }
    void Place(const std::string& fixture, const std::string& name = "") {
        file = path = folder.Copy(fixture, name);
        expected = ReadBytes(file);
    }
};

struct Outcome {
    bool saved = false;
    std::string failure;
};

Outcome SaveHere(const std::string& path) {
    try {
        testing::AddMacro(path);
        return {true, ""};
    } catch (const std::exception& failure) {
        return {false, failure.what()};
    }
}

// The save as the user: the rights checked are that user's, not the folder's nor root's.
Outcome SaveAs(uid_t user, const std::string& path) {
    const std::string report = tolvarin::testing::AsOtherUser(user, kNoGroup, [&] {
        const Outcome outcome = SaveHere(path);
        return outcome.saved ? std::string("saved") : outcome.failure;
    });
    if (report == "saved") return {true, ""};
    return {false, report};
}

std::map<std::string, Bytes> Attributes(const std::string& path) {
    std::map<std::string, Bytes> all;
    std::vector<char> names(4096);
    const ssize_t size = ::listxattr(path.c_str(), names.data(), names.size());
    for (const char* name = names.data(); size > 0 && name < names.data() + size; name += std::strlen(name) + 1) {
        Bytes value(4096);
        const ssize_t length = ::getxattr(path.c_str(), name, value.data(), value.size());
        value.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
        all[name] = value;
    }
    return all;
}

// An access control list in the kernel's attribute form: owner rw, user nobody
// read only, owning group r, mask r, others nothing.
Bytes ReadOnlyAclForNobody() {
    Bytes acl;
    auto put16 = [&](unsigned v) { acl.insert(acl.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) acl.push_back(std::uint8_t(v >> (8 * i)));
    };
    put32(2);  // the attribute format's version
    const std::uint32_t none = 0xFFFFFFFF;
    for (auto [tag, perm, id] : {std::tuple{0x01u, 6u, none}, {0x02u, 4u, kNobody}, {0x04u, 4u, none},
                                 {0x10u, 4u, none}, {0x20u, 0u, none}}) {
        put16(tag);
        put16(perm);
        put32(id);
    }
    return acl;
}

void WriteInto(const std::string& path, const std::string& text, int flags) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | flags, 0644);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::write(descriptor, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(descriptor);
}

struct FaultCase {
    const char* what;
    const char* fixture;
    std::function<void(Scene&)> arrange;
    // Runs inside the save at the moment given; may change the scene's expectations.
    std::optional<SaveMoment> moment;
    std::function<void(Scene&, int newFile)> interfere;
    Verdict verdict;
    const char* says;  // in the failure's description
};

// The compressed source of a workbook's module as its stream stores it: past its
// text offset, where the save copies it without decoding it.
Bytes StoredSourceOf(const std::string& fixture, const std::string& module) {
    const Bytes file = ReadBytes(testing::FixturePath(fixture));
    const cfb::Entry root = cfb::ReadCompoundFile(file, fixture);
    const cfb::Entry& vba = *root.Find("_VBA_PROJECT_CUR")->Find("VBA");
    const vba::DirStream dir = vba::ParseDir(vba::Decompress(vba.Find("dir")->data));
    for (const vba::DirModule& record : dir.modules)
        if (record.name == module) {
            const Bytes& stream = vba.Find(record.streamName)->data;
            return Bytes(stream.begin() + record.textOffset, stream.end());
        }
    return {};
}

const std::vector<FaultCase>& Cases() {
    static const std::vector<FaultCase> cases = {
        {"the read-back after writing fails", "with-vba-xls/SimpleMacro.xls", nullptr, SaveMoment::kWritten,
         [](Scene&, int newFile) { ASSERT_EQ(::pwrite(newFile, std::string(4096, '\0').data(), 4096, 0), 4096); },
         Verdict::kRefused, "read back"},
        {"the package's read-back finds an entry changed", "with-vba-ooxml/SimpleMacro.xlsm", nullptr,
         SaveMoment::kWritten,
         [](Scene&, int newFile) {
             // Flip a byte inside the first entry's stored data, past its local header.
             std::uint8_t header[30];
             ASSERT_EQ(::pread(newFile, header, sizeof header, 0), 30);
             const off_t data = 30 + (header[26] | header[27] << 8) + (header[28] | header[29] << 8);
             std::uint8_t byte = 0;
             ASSERT_EQ(::pread(newFile, &byte, 1, data + 2), 1);
             byte ^= 0x55;
             ASSERT_EQ(::pwrite(newFile, &byte, 1, data + 2), 1);
         },
         Verdict::kRefused, "read back"},
        {"the read-back finds a module the save left alone changed", "with-vba-xls/SimpleMacro.xls", nullptr,
         SaveMoment::kWritten,
         [](Scene&, int newFile) {
             // One byte inside Module1's compressed source, which the new file holds as the original does.
             const Bytes source = StoredSourceOf("with-vba-xls/SimpleMacro.xls", "Module1");
             ASSERT_GT(source.size(), 24u);
             struct stat info {};
             ASSERT_EQ(::fstat(newFile, &info), 0);
             Bytes written(static_cast<std::size_t>(info.st_size));
             ASSERT_EQ(::pread(newFile, written.data(), written.size(), 0), info.st_size);
             const auto at = std::search(written.begin(), written.end(), source.begin() + 8, source.begin() + 24);
             ASSERT_NE(at, written.end());
             std::uint8_t byte = at[8] ^ 0x20;
             ASSERT_EQ(::pwrite(newFile, &byte, 1, (at - written.begin()) + 8), 1);
         },
         Verdict::kRefused, "read back"},
        {"the disk fills", "with-vba-xls/SimpleMacro.xls",
         [](Scene& scene) {
             // A real full disk: a small file system with no room for the new file.
             ASSERT_EQ(::mount("tmpfs", scene.folder.Path().c_str(), "tmpfs", 0, "size=64k"), 0);
             scene.mounted = true;
             scene.Place("with-vba-xls/SimpleMacro.xls");  // 30 KB of 64 KB
             WriteBytes(scene.In("filler"), Bytes(20 * 1024, 0));
             scene.untouched[scene.In("filler")] = Bytes(20 * 1024, 0);
         },
         std::nullopt, nullptr, Verdict::kRefused, "could not be saved"},
        {"the file system is mounted read-only", "with-vba-xls/SimpleMacro.xls",
         [](Scene& scene) {
             // Root may write any file, so only the mount itself refuses: the message must say so.
             ASSERT_EQ(::mount("tmpfs", scene.folder.Path().c_str(), "tmpfs", 0, "size=1m"), 0);
             scene.mounted = true;
             scene.Place("with-vba-xls/SimpleMacro.xls");
             ::chmod(scene.file.c_str(), 0444);
             ASSERT_EQ(::mount(nullptr, scene.folder.Path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
         },
         std::nullopt, nullptr, Verdict::kRefused, "the file system it is on is mounted read-only"},
        {"another program replaces the file during the run", "with-vba-xls/SimpleMacro.xls", nullptr,
         SaveMoment::kBeforeReplace,
         [](Scene& scene, int) {
             WriteBytes(scene.In("their-version"), {'t', 'h', 'e', 'i', 'r', 's'});
             ASSERT_EQ(::rename(scene.In("their-version").c_str(), scene.file.c_str()), 0);
             scene.expected = Bytes{'t', 'h', 'e', 'i', 'r', 's'};
         },
         Verdict::kRefused, "changed by another program"},
        {"another program writes into the file during the run", "with-vba-ooxml/SimpleMacro.xlsm", nullptr,
         SaveMoment::kBeforeReplace,
         [](Scene& scene, int) {
             WriteInto(scene.file, "appended", O_APPEND);
             scene.expected->insert(scene.expected->end(), {'a', 'p', 'p', 'e', 'n', 'd', 'e', 'd'});
         },
         Verdict::kRefused, "changed by another program"},
        {"another program deletes the file during the run", "no-vba/empty.xls", nullptr, SaveMoment::kBeforeReplace,
         [](Scene& scene, int) {
             ASSERT_EQ(::unlink(scene.file.c_str()), 0);
             scene.expected.reset();
         },
         Verdict::kRefused, "deleted or renamed"},
        {"the link is pointed at another file during the run", "with-vba-xls/SimpleMacro.xls",
         [](Scene& scene) {
             const std::string other = scene.folder.Copy("no-vba/empty.xls", "other.xls");
             scene.untouched[other] = ReadBytes(other);
             scene.path = scene.In("link.xls");
             std::filesystem::create_symlink(scene.file, scene.path);
         },
         SaveMoment::kBeforeReplace,
         [](Scene& scene, int) {
             std::filesystem::remove(scene.path);
             std::filesystem::create_symlink(scene.In("other.xls"), scene.path);
         },
         Verdict::kRefused, "no longer leads"},
        {"the workbook is reached through a linked folder", "with-vba-xls/SimpleMacro.xls",
         [](Scene& scene) {
             std::filesystem::create_directory_symlink(scene.folder.Path(), scene.In("linked"));
             scene.path = scene.In("linked") + "/" + std::filesystem::path(scene.file).filename().string();
         },
         std::nullopt, nullptr, Verdict::kSaved, ""},
        {"the linked folder is pointed at another folder during the run", "with-vba-xls/SimpleMacro.xls",
         [](Scene& scene) {
             std::filesystem::create_directory(scene.In("other"));
             const std::string name = std::filesystem::path(scene.file).filename().string();
             const std::string other = scene.folder.Copy("no-vba/empty.xls", "other/" + name);
             scene.untouched[other] = ReadBytes(other);
             std::filesystem::create_directory_symlink(scene.folder.Path(), scene.In("linked"));
             scene.path = scene.In("linked") + "/" + name;
         },
         SaveMoment::kBeforeReplace,
         [](Scene& scene, int) {
             std::filesystem::remove(scene.In("linked"));
             std::filesystem::create_directory_symlink(scene.In("other"), scene.In("linked"));
         },
         Verdict::kRefused, "no longer leads"},
        {"a second run holds the file", "with-vba-ooxml/SimpleMacro.xlsm",
         [](Scene& scene) {
             scene.holder = MakeExcelFileFactory()->CreateApplication();
             scene.holder->Workbooks()->Open(scene.file);
         },
         std::nullopt, nullptr, Verdict::kRefused, "in use by another Tolvarin run"},
        {"the file belongs to another user and is not writable", "with-vba-xls/SimpleMacro.xls",
         [](Scene& scene) {
             ::chmod(scene.folder.Path().c_str(), 0777);  // the folder is writable to all
             ::chmod(scene.file.c_str(), 0644);
             scene.runAs = kNobody;
         },
         std::nullopt, nullptr, Verdict::kRefused, "right to change it"},
        {"the file is shared through its group with another owner", "with-vba-xls/SimpleMacro.xls",
         [](Scene& scene) {
             ::chmod(scene.folder.Path().c_str(), 0777);
             ASSERT_EQ(::chown(scene.file.c_str(), 0, kNoGroup), 0);
             ::chmod(scene.file.c_str(), 0664);
             scene.runAs = kNobody;
         },
         std::nullopt, nullptr, Verdict::kRefused, "could not keep that owner"},
        {"the user's own file in a folder of another", "with-vba-xls/SimpleMacro.xls",
         [](Scene& scene) {
             ::chmod(scene.folder.Path().c_str(), 0777);
             ASSERT_EQ(::chown(scene.file.c_str(), kNobody, kNoGroup), 0);
             scene.runAs = kNobody;
         },
         std::nullopt, nullptr, Verdict::kSaved, ""},
        {"a file with an access control list and extended attributes", "with-vba-ooxml/SimpleMacro.xlsm",
         [](Scene& scene) {
             const Bytes acl = ReadOnlyAclForNobody();
             ASSERT_EQ(::setxattr(scene.file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0);
             ASSERT_EQ(::setxattr(scene.file.c_str(), "user.tolvarin.note", "kept", 4, 0), 0);
         },
         std::nullopt, nullptr, Verdict::kSaved, ""},
        {"a hard-linked file", "with-vba-xls/SimpleMacro.xls",
         [](Scene& scene) {
             ASSERT_EQ(::link(scene.file.c_str(), scene.In("second-name.xls").c_str()), 0);
             scene.untouched[scene.In("second-name.xls")] = *scene.expected;
         },
         std::nullopt, nullptr, Verdict::kRefused, "hard links"},
        {"a name of 255 bytes", "with-vba-ooxml/SimpleMacro.xlsm",
         [](Scene& scene) { scene.Place("with-vba-ooxml/SimpleMacro.xlsm", std::string(250, 'n') + ".xlsm"); },
         std::nullopt, nullptr, Verdict::kSaved, ""},
    };
    return cases;
}

TEST(SaveFaults, EndSavedAndCompleteOrRefusedAndByteIdentical) {
    for (const FaultCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        Scene scene;
        scene.Place(c.fixture);
        if (c.arrange) c.arrange(scene);
        if (::testing::Test::HasFatalFailure()) continue;
        const std::size_t componentsBefore = testing::Read(scene.file).size();
        const auto attributesBefore = Attributes(scene.file);
        struct stat before {};
        ::stat(scene.file.c_str(), &before);

        if (c.interfere)
            SetSaveFaultForTesting([&](SaveMoment moment, int newFile) {
                if (moment == *c.moment) c.interfere(scene, newFile);
            });
        const Outcome outcome = scene.runAs ? SaveAs(*scene.runAs, scene.path) : SaveHere(scene.path);
        SetSaveFaultForTesting(nullptr);

        if (c.verdict == Verdict::kSaved) {
            ASSERT_TRUE(outcome.saved) << outcome.failure;
            const auto components = testing::Read(scene.file);
            ASSERT_EQ(components.size(), componentsBefore + 1);
            EXPECT_EQ(components.back().code, testing::kMacro);
            struct stat after {};
            ::stat(scene.file.c_str(), &after);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(Attributes(scene.file), attributesBefore);
        } else {
            EXPECT_FALSE(outcome.saved);
            EXPECT_NE(outcome.failure.find(scene.path), std::string::npos) << outcome.failure;
            EXPECT_NE(outcome.failure.find(c.says), std::string::npos) << outcome.failure;
            if (scene.expected)
                EXPECT_TRUE(ReadBytes(scene.file) == *scene.expected) << "the workbook changed";
            else
                EXPECT_FALSE(std::filesystem::exists(scene.file));
        }
        for (const auto& [name, bytes] : scene.untouched) EXPECT_TRUE(ReadBytes(name) == bytes) << name;
        for (const std::string& name : scene.folder.Names())
            EXPECT_NE(name.rfind(".~tolvarin-", 0), 0u) << "left behind: " << name;
    }
}

// A leftover of a save killed while its new file had a name is removed by the next
// save of that workbook, unless a live run still holds it.
TEST(SaveFaults, TheNextSaveRemovesALeftoverNoLiveRunHolds) {
    TempFolder folder;
    const std::string path = folder.Copy("no-vba/empty.xls");
    const std::string leftover = folder.Path() + "/" + HiddenNameFor("empty.xls");
    WriteBytes(leftover, Bytes(1000, 'x'));
    testing::AddMacro(path);
    EXPECT_FALSE(std::filesystem::exists(leftover));

    WriteBytes(leftover, Bytes(1000, 'x'));
    const int held = ::open(leftover.c_str(), O_RDWR);
    ASSERT_EQ(LockForSaving(held, true), "");
    const Bytes before = ReadBytes(path);
    const Outcome outcome = SaveHere(path);
    EXPECT_FALSE(outcome.saved);
    EXPECT_NE(outcome.failure.find("another Tolvarin run is saving it"), std::string::npos) << outcome.failure;
    EXPECT_TRUE(ReadBytes(path) == before);
    EXPECT_TRUE(std::filesystem::exists(leftover));
    ::close(held);
}

}  // namespace
}  // namespace tolvarin::excelfile

namespace tolvarin::excelfile {
namespace {

// Saves handed to a group replace nothing until the group commits; then every
// workbook is saved, except one that another program changed meanwhile, which is
// reported and keeps that program's version.
TEST(SaveGroups, ReplaceNothingBeforeTheCommitAndEachOnItsOwnAfter) {
    TempFolder folder;
    const std::vector<std::string> fixtures = {"no-vba/empty.xls", "with-vba-xls/SimpleMacro.xls",
                                               "with-vba-ooxml/SimpleMacro.xlsm", "no-vba/empty.xltm"};
    auto factory = MakeExcelFileFactory();
    auto group = factory->CreateSaveGroup();
    std::vector<std::string> paths;
    std::vector<Bytes> originals;
    std::vector<std::string> outcomes(fixtures.size(), "not told");
    for (std::size_t i = 0; i < fixtures.size(); ++i) {
        paths.push_back(folder.Copy(fixtures[i]));
        originals.push_back(ReadBytes(paths.back()));
        auto excel = factory->CreateApplication();
        auto book = excel->Workbooks()->Open(paths.back());
        book->VBProject()->VBComponents()->Add(vbext_ct_StdModule)->CodeModule()->AddFromString(testing::kMacro);
        book->SaveInto(*group, [&outcomes, i](const Failure* failure) { outcomes[i] = failure ? failure->what() : ""; });
        excel->Quit();
    }
    EXPECT_EQ(group->Pending(), fixtures.size());
    for (std::size_t i = 0; i < fixtures.size(); ++i) {
        EXPECT_TRUE(ReadBytes(paths[i]) == originals[i]) << paths[i];
        EXPECT_EQ(outcomes[i], "not told");
        // Still held: another run cannot take it meanwhile.
        const int probe = ::open(paths[i].c_str(), O_RDWR);
        EXPECT_EQ(LockForSaving(probe, true), "it is in use by another Tolvarin run");
        ::close(probe);
    }
    WriteInto(paths[1], "theirs", O_APPEND);
    const Bytes theirs = ReadBytes(paths[1]);

    group->Commit();
    EXPECT_EQ(group->Pending(), 0u);
    for (std::size_t i = 0; i < fixtures.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        if (i == 1) {
            EXPECT_NE(outcomes[i].find("changed by another program"), std::string::npos) << outcomes[i];
            EXPECT_TRUE(ReadBytes(paths[i]) == theirs);
            continue;
        }
        EXPECT_EQ(outcomes[i], "");
        EXPECT_EQ(testing::Read(paths[i]).back().code, testing::kMacro);
        // Let go once saved: the next run saves it.
        testing::AddMacro(paths[i]);
    }
    for (const std::string& name : folder.Names()) EXPECT_NE(name.rfind(".~tolvarin-", 0), 0u) << name;
}

// Saves made on other threads wait in held groups: such a group never puts a file
// in place, not even when asked to commit or when the workbook is opened again;
// dropped, it leaves the original as it was and no file beside it; absorbed, its
// save is the run's group's like any other.
TEST(SaveGroups, AHeldSaveReachesItsOriginalOnlyThroughTheGroupThatAbsorbsIt) {
    TempFolder folder;
    auto factory = MakeExcelFileFactory();
    const std::vector<std::string> paths = {folder.Copy("no-vba/empty.xls", "dropped.xls"),
                                            folder.Copy("with-vba-ooxml/SimpleMacro.xlsm", "absorbed.xlsm")};
    std::vector<Bytes> originals;
    std::vector<std::shared_ptr<SaveGroup>> held;
    std::vector<std::string> outcomes(paths.size(), "not told");
    std::vector<std::thread> workers;
    for (const std::string& path : paths) {
        originals.push_back(ReadBytes(path));
        held.push_back(factory->CreateHeldSaveGroup());
        ASSERT_NE(held.back(), nullptr);
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        workers.emplace_back([&, i] {
            auto excel = factory->CreateApplication();
            auto book = excel->Workbooks()->Open(paths[i]);
            book->VBProject()->VBComponents()->Add(vbext_ct_StdModule)->CodeModule()->AddFromString(testing::kMacro);
            book->SaveInto(*held[i], [&outcomes, i](const Failure* failure) { outcomes[i] = failure ? failure->what() : ""; });
            held[i]->Commit();
            excel->Quit();
        });
    }
    for (std::thread& worker : workers) worker.join();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(held[i]->Pending(), 1u);
        EXPECT_FALSE(held[i]->Full());
        EXPECT_TRUE(ReadBytes(paths[i]) == originals[i]) << paths[i];
        EXPECT_EQ(outcomes[i], "not told");
    }

    held[0].reset();
    auto group = factory->CreateSaveGroup();
    group->Absorb(*held[1]);
    EXPECT_EQ(held[1]->Pending(), 0u);
    EXPECT_EQ(group->Pending(), 1u);
    group->Commit();

    EXPECT_EQ(outcomes[0], "not told");
    EXPECT_TRUE(ReadBytes(paths[0]) == originals[0]);
    testing::AddMacro(paths[0]);  // let go of: the next run saves it
    EXPECT_EQ(outcomes[1], "");
    EXPECT_EQ(testing::Read(paths[1]).back().code, testing::kMacro);
    std::vector<std::string> names = folder.Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"absorbed.xlsm", "dropped.xls"}));
}

// A disk slow to take a group's files does not hold up the caller's events: they
// go on while the flush waits, and the saves still end saved.
TEST(SaveGroups, TheCallerGoesOnWhileTheGroupWaitsForTheDisk) {
    TempFolder folder;
    auto factory = MakeExcelFileFactory();
    auto group = factory->CreateSaveGroup();
    std::vector<std::string> paths;
    std::vector<std::string> outcomes(2, "not told");
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        paths.push_back(folder.Copy("no-vba/empty.xls", "book" + std::to_string(i) + ".xls"));
        auto excel = factory->CreateApplication();
        auto book = excel->Workbooks()->Open(paths.back());
        book->VBProject()->VBComponents()->Add(vbext_ct_StdModule)->CodeModule()->AddFromString(testing::kMacro);
        book->SaveInto(*group, [&outcomes, i](const Failure* failure) { outcomes[i] = failure ? failure->what() : ""; });
        excel->Quit();
    }
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> flushedElsewhere{true};
    SetSaveFaultForTesting([&](SaveMoment moment, int) {
        if (moment != SaveMoment::kFlushing) return;
        if (std::this_thread::get_id() == caller) flushedElsewhere = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    });
    int turns = 0;
    group->SetWhileWaiting([&] { ++turns; });
    group->Commit();
    SetSaveFaultForTesting(nullptr);

    EXPECT_TRUE(flushedElsewhere);
    EXPECT_GE(turns, 10);  // 300 ms of flushing, a turn every 10 ms
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(outcomes[i], "") << paths[i];
        EXPECT_EQ(testing::Read(paths[i]).back().code, testing::kMacro);
    }
}

}  // namespace
}  // namespace tolvarin::excelfile

namespace tolvarin::excelfile {
namespace {

// A run holds its workbook from opening it until it closes it (Quit closes all),
// even while objects of that workbook are still referenced.
TEST(SaveLocks, AWorkbookIsHeldFromOpenUntilClosed) {
    TempFolder folder;
    const std::string path = folder.Copy("with-vba-xls/SimpleMacro.xls");
    auto first = MakeExcelFileFactory()->CreateApplication();
    auto book = first->Workbooks()->Open(path);
    auto components = book->VBProject()->VBComponents();
    const Outcome meanwhile = SaveHere(path);
    EXPECT_FALSE(meanwhile.saved);
    EXPECT_NE(meanwhile.failure.find("in use by another Tolvarin run"), std::string::npos) << meanwhile.failure;
    first->Quit();
    EXPECT_TRUE(SaveHere(path).saved);
}

}  // namespace
}  // namespace tolvarin::excelfile
