// Which folders are this user's own, walked from "/" into a temporary folder where the user
// nobody's folders and links are planted (as root; a user whom permissions bind skips those).

#include "common/trusted_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "common/test_support.h"

namespace fs = std::filesystem;

namespace {

// The owner, and group, given to planted folders and links to stand for another user; chown and
// lchown to it succeed only as root, which is why those cases skip otherwise.
constexpr uid_t kNobody = 65534;

// A folder with exactly the mode, whatever the umask.
void MakeFolder(const std::string& path, mode_t mode) {
    // create_directories makes missing parents with the umask's modes and only the last part is
    // chmod-ed, so just that part gets exactly mode, sticky bit included; for "theirs/share" the
    // folder "theirs" keeps the default.
    fs::create_directories(path);
    ::chmod(path.c_str(), mode);
}

// An access ACL that lets nobody write the folder as its owner may; false where the file
// system takes none.
bool LetNobodyWrite(const std::string& path) {
    // One ACL entry as the xattr value lays it out: a tag, its permissions and the id it names.
    struct Entry {
        uint16_t tag, permissions;
        uint32_t id;
    };
    constexpr uint32_t kUndefined = 0xFFFFFFFF;
    const uint32_t version = 2;
    const Entry entries[] = {{0x01, 7, kUndefined}, {0x02, 7, kNobody}, {0x04, 5, kUndefined},
                             {0x10, 7, kUndefined}, {0x20, 5, kUndefined}};
    // The value is the version word followed by all five entries, copied as raw bytes in this
    // machine's order.
    std::vector<char> value(reinterpret_cast<const char*>(&version), reinterpret_cast<const char*>(&version + 1));
    value.insert(value.end(), reinterpret_cast<const char*>(entries), reinterpret_cast<const char*>(entries + 5));
    // A failing setxattr, whatever its cause, is reported as a file system taking no ACL, and the
    // case then skips.
    return ::setxattr(path.c_str(), "system.posix_acl_access", value.data(), value.size(), 0) == 0;
}

// One row of the table below: what to plant, what to check, how missing folders are handled, and
// the reason and stopping place expected.
struct FolderCase {
    const char* name;
    // Lays out what the case needs in base (which ends with "/"); a reason to skip, or empty.
    std::function<std::string(const std::string& base)> plant;
    const char* path;   // what is checked, in base
    MissingFolders missing;
    FolderDistrust distrust;
    const char* where;  // where the walk stops, in base; ignored when trusted
};

class ThisUsersFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(ThisUsersFolder, IsTrustedOnlyWhenNoOtherUserCanChangeItOrTheWayToIt) {
    TempDir dir;
    const std::string base = dir.Path();
    // Planting comes first, so a case that then skips may already have laid out part of its
    // folders in the temporary folder.
    const std::string skip = GetParam().plant(base);
    if (!skip.empty()) GTEST_SKIP() << skip;
    const FolderTrust trust = CheckThisUsersFolder(base + GetParam().path, GetParam().missing);
    EXPECT_EQ(trust.distrust, GetParam().distrust);
    // Where the walk stopped is compared only for a distrusted result, since a trusted one has no
    // stopping place.
    if (GetParam().distrust != FolderDistrust::kNone) {
        EXPECT_EQ(trust.where, base + GetParam().where);
    }
}

// Empty means the case runs; any text is the reason to skip.
std::string NeedsRoot() {
    return ::geteuid() == 0 ? "" : "another user's folder or link needs root to make";
}

std::string NeedsPrivateGroup() {
    return IsThisUsersPrivateGroup(::getegid()) ? "" : "this user's group has other members here";
}

INSTANTIATE_TEST_SUITE_P(Table, ThisUsersFolder, ::testing::Values(
    FolderCase{"AnotherUsersFolderOnTheWay",
               [](const std::string& base) {
                   // Only "share" gets the mode; the walk from "/" reaches "theirs" first and
                   // stops there, so where is "theirs" and not "theirs/share".
                   MakeFolder(base + "theirs/share", 0755);
                   (void)::chown((base + "theirs").c_str(), kNobody, kNobody);
                   return NeedsRoot();
               },
               "theirs/share", MissingFolders::kLeave, FolderDistrust::kOtherOwner, "theirs"},
    FolderCase{"AnotherUsersLinkOnTheWay",
               [](const std::string& base) {
                   MakeFolder(base + "mine/share", 0755);
                   // The link's target is relative, so it resolves to the sibling "mine"; lchown
                   // then gives the link itself, not the folder, to the other user.
                   fs::create_directory_symlink("mine", base + "link");
                   (void)::lchown((base + "link").c_str(), kNobody, kNobody);
                   return NeedsRoot();
               },
               "link/share", MissingFolders::kLeave, FolderDistrust::kOthersLink, "link"},
    FolderCase{"ThisUsersLinkToAnotherUsersFolder",
               [](const std::string& base) {
                   MakeFolder(base + "theirs", 0755);
                   (void)::chown((base + "theirs").c_str(), kNobody, kNobody);
                   // Here the link is this user's and is followed, so the walk stops at the folder
                   // it leads to and where names "theirs".
                   fs::create_directory_symlink("theirs", base + "link");
                   return NeedsRoot();
               },
               "link", MissingFolders::kLeave, FolderDistrust::kOtherOwner, "theirs"},
    FolderCase{"AFolderAllMayWrite",
               [](const std::string& base) {
                   // Without the sticky bit a folder all may write refuses the way even with
                   // kMake.
                   MakeFolder(base + "open", 0777);
                   return std::string();
               },
               "open/share", MissingFolders::kMake, FolderDistrust::kOthersWrite, "open"},
    FolderCase{"AFolderAGroupWithAnotherMemberMayWrite",
               [](const std::string& base) {
                   // The chown below passes -1 as the owner, which leaves the owner as it is, so
                   // only the group becomes the other user's; with mode 0775 that group may write.
                   MakeFolder(base + "shared", 0775);
                   (void)::chown((base + "shared").c_str(), -1, kNobody);
                   return NeedsRoot();
               },
               "shared", MissingFolders::kLeave, FolderDistrust::kOthersWrite, "shared"},
    FolderCase{"AFolderThisUsersPrivateGroupMayWrite",
               [](const std::string& base) {
                   // The group is set to this process's own, which counts as private only where
                   // NeedsPrivateGroup finds no other member.
                   MakeFolder(base + "mine", 0775);
                   (void)::chown((base + "mine").c_str(), -1, ::getegid());
                   return NeedsPrivateGroup();
               },
               "mine", MissingFolders::kLeave, FolderDistrust::kNone, ""},
    FolderCase{"AnAclLetsAnotherUserWriteBesideThePrivateGroup",
               [](const std::string& base) {
                   MakeFolder(base + "mine", 0775);
                   (void)::chown((base + "mine").c_str(), -1, ::getegid());
                   // The ACL is tried before the private group is checked, so a file system
                   // without ACLs skips with that reason.
                   if (!LetNobodyWrite(base + "mine")) return std::string("the file system takes no ACL");
                   return NeedsPrivateGroup();
               },
               "mine", MissingFolders::kLeave, FolderDistrust::kOthersWrite, "mine"},
    FolderCase{"AStickyFolderOnTheWay",
               [](const std::string& base) {
                   // The sticky "tmp" lies on the way and the folder below it is this user's 0700
                   // folder, so the walk passes.
                   MakeFolder(base + "tmp", 01777);
                   MakeFolder(base + "tmp/mine", 0700);
                   return std::string();
               },
               "tmp/mine", MissingFolders::kLeave, FolderDistrust::kNone, ""},
    FolderCase{"AStickyFolderAllMayWriteItself",
               [](const std::string& base) {
                   // A sticky folder passes only on the way: as the folder checked itself, others
                   // may still write in it.
                   MakeFolder(base + "tmp", 01777);
                   return std::string();
               },
               "tmp", MissingFolders::kLeave, FolderDistrust::kOthersWrite, "tmp"},
    FolderCase{"AMissingFolderAnotherUserMayMake",
               [](const std::string& base) {
                   // With kLeave, "later" is missing inside a folder others may write, so another
                   // user could make it first; the walk blames "tmp".
                   MakeFolder(base + "tmp", 01777);
                   return std::string();
               },
               "tmp/later/share", MissingFolders::kLeave, FolderDistrust::kOthersWrite, "tmp"},
    FolderCase{"AMissingFolderToBeMadeInAStickyFolder",
               [](const std::string& base) {
                   // The same layout with kCheckBeforeMaking is trusted, since what kMake would
                   // make there is judged as it is made.
                   MakeFolder(base + "tmp", 01777);
                   return std::string();
               },
               "tmp/later/share", MissingFolders::kCheckBeforeMaking, FolderDistrust::kNone, ""},
    FolderCase{"AMissingFolderToBeMadeBelowAnotherUsersFolder",
               [](const std::string& base) {
                   MakeFolder(base + "theirs", 0755);
                   (void)::chown((base + "theirs").c_str(), kNobody, kNobody);
                   return NeedsRoot();
               },
               "theirs/later/share", MissingFolders::kCheckBeforeMaking, FolderDistrust::kOtherOwner, "theirs"},
    FolderCase{"AFolderAnotherUserMadeFirstInAStickyFolder",
               [](const std::string& base) {
                   // Another user's "share" already stands where kMake would make one, so the walk
                   // refuses it rather than going on into it.
                   MakeFolder(base + "tmp", 01777);
                   MakeFolder(base + "tmp/share", 0700);
                   (void)::chown((base + "tmp/share").c_str(), kNobody, kNobody);
                   return NeedsRoot();
               },
               "tmp/share/mime", MissingFolders::kMake, FolderDistrust::kOtherOwner, "tmp/share"},
    FolderCase{"AFileOnTheWay",
               [](const std::string& base) {
                   // A regular file where a folder should be stops the walk as unusable, at the
                   // file.
                   WriteWholeFile(base + "file", "x");
                   return std::string();
               },
               "file/share", MissingFolders::kMake, FolderDistrust::kUnusable, "file"}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

// Made one part at a time, each for this user alone, whatever the umask lets through.
TEST(ThisUsersFolder, MissingFoldersAreMadeForThisUserAlone) {
    TempDir dir;
    // Clearing the umask lets any mode the code asks for through unchanged, so 0700 on each part
    // shows the code asks for 0700 itself; the old umask is put back right after.
    const mode_t umask = ::umask(0);
    const FolderTrust trust = CheckThisUsersFolder(dir / "a/b/c", MissingFolders::kMake);
    ::umask(umask);
    EXPECT_TRUE(trust.Trusted()) << trust.where;
    for (const char* made : {"a", "a/b", "a/b/c"}) {
        struct stat st {};
        // lstat, not stat, so that a link standing where a part was made would fail the folder
        // check.
        ASSERT_EQ(::lstat((dir / made).c_str(), &st), 0) << made;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << made;
        // The mask 07777 keeps the setuid, setgid and sticky bits too, so none of them may be set
        // either.
        EXPECT_EQ(st.st_mode & 07777, 0700u) << made;
    }
}

// A missing folder where only this user may make it is trusted, and left missing.
TEST(ThisUsersFolder, AFolderLeftMissingIsTrustedAndNotMade) {
    TempDir dir;
    // The fresh temporary folder is this user's own, so a missing a/b lies where only this user
    // may make it; neither mode may make "a", and each round sees the folder as the last left it.
    for (MissingFolders missing : {MissingFolders::kLeave, MissingFolders::kCheckBeforeMaking}) {
        EXPECT_TRUE(CheckThisUsersFolder(dir / "a/b", missing).Trusted());
        EXPECT_FALSE(fs::exists(dir / "a"));
    }
}

}  // namespace
