/*
 * Judges whether a folder path is this user's own: it walks the path from the root one part at a
 * time, holding each folder by an O_PATH descriptor and looking up the next part relative to it,
 * so each name is judged where it is actually found. Symbolic links are expanded into the pending
 * parts, starting again from the root for an absolute target. Each folder entered is checked for
 * its owner and for write access by others, with the sticky bit and a private group as exceptions.
 * The first distrust found is returned with the path as shown; FolderDistrustText words it, and
 * the XDG helpers give the folders to check.
 */
#include "common/trusted_folder.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <string_view>
#include <vector>

#include "common/lang_text.h"
#include "common/path_parts.h"

namespace {

struct UserEntry {
    bool known = false;
    std::string name;
    gid_t group = 0;
};

// Looks up the effective user, doubling the buffer while getpwuid_r says it is too small; a failed
// lookup gives known false.
UserEntry ThisUser() {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    int error;
    while ((error = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (error != 0 || found == nullptr) return {};
    return {true, found->pw_name, found->pw_gid};
}

// With an access ACL the group bits are the mask of every named user and group, not the owning
// group's own.
bool HasAccessAcl(int folder) {
    const std::string named = "/proc/self/fd/" + std::to_string(folder);
    // The folder held is named through its /proc/self/fd entry, so the attribute is read from that
    // folder and not from a path. A result of 0 or more means the attribute exists; any error
    // counts as no ACL.
    return ::getxattr(named.c_str(), "system.posix_acl_access", nullptr, 0) >= 0;
}

struct HeldFolder {
    int fd;
    std::string shown;
    bool shared;   // others may write it, but the sticky bit keeps what is not theirs from them
};

class HeldFolders {
public:
    HeldFolders() = default;
    HeldFolders(const HeldFolders&) = delete;
    HeldFolders& operator=(const HeldFolders&) = delete;
    ~HeldFolders() { Clear(); }

    void Clear() {
        while (!held_.empty()) Leave();
    }
    // Closes the deepest folder held; Depth must be above 0.
    void Leave() {
        ::close(held_.back().fd);
        held_.pop_back();
    }
    size_t Depth() const { return held_.size(); }
    HeldFolder& Last() { return held_.back(); }

    // Holds the folder at fd (owned from here on) and judges it by the rule.
    FolderTrust Enter(int fd, std::string shown) {
        // The folder is held even when it is judged against, so it is closed with the rest.
        held_.push_back({fd, std::move(shown), false});
        HeldFolder& folder = held_.back();
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) return {FolderDistrust::kUnusable, folder.shown};
        // Only folders owned by root or this user pass.
        if (st.st_uid != 0 && st.st_uid != ::geteuid()) return {FolderDistrust::kOtherOwner, folder.shown};
        // Group write counts as others writing unless the group is this user's private group and
        // no ACL widens it.
        const bool groupWrites =
            (st.st_mode & S_IWGRP) != 0 && (!IsThisUsersPrivateGroup(st.st_gid) || HasAccessAcl(fd));
        if ((st.st_mode & S_IWOTH) == 0 && !groupWrites) return {};
        // Write by others passes only with the sticky bit; the folder is then marked shared for
        // the caller to weigh.
        if ((st.st_mode & S_ISVTX) == 0) return {FolderDistrust::kOthersWrite, folder.shown};
        folder.shared = true;
        return {};
    }

    FolderTrust EnterRoot() {
        // An absolute path or link target starts again at a fresh root, closing every folder held.
        Clear();
        const int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return {FolderDistrust::kUnusable, "/"};
        return Enter(fd, "/");
    }

private:
    std::vector<HeldFolder> held_;
};

std::string Beneath(const std::string& folder, const std::string& part) {
    // At the root no slash is doubled: "/" and "etc" give "/etc".
    return folder == "/" ? "/" + part : folder + "/" + part;
}

std::string XdgFolder(const char* variable, const char* underHome) {
    const char* set = std::getenv(variable);
    std::string folder;
    // Only an absolute value of the variable is used; otherwise HOME plus the given suffix.
    if (set != nullptr && set[0] == '/') {
        folder = set;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::string(home != nullptr ? home : "") + underHome;
    }
    // The result ends with one slash; with neither variable set it is the suffix alone, such as
    // "/.config/".
    if (folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

// A list that cannot be read whole counts as one with others in it.
bool IsThisUsersPrivateGroup(gid_t gid) {
    const UserEntry me = ThisUser();
    // Only this user's primary group can be private.
    if (!me.known || me.group != gid) return false;
    group entry{};
    group* found = nullptr;
    std::vector<char> buffer(65536);
    int error;
    while ((error = ::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    // A failed group lookup counts as shared, as does any listed member other than this user.
    if (error != 0) return false;
    if (found != nullptr)
        for (char** member = found->gr_mem; *member != nullptr; ++member)
            if (me.name != *member) return false;
    bool alone = true;
    passwd user{};
    passwd* next = nullptr;
    std::vector<char> userBuffer(65536);
    ::setpwent();
    // Every password entry is read: another account with this primary group, or a read error, ends
    // the walk as not alone; ENOENT is the normal end.
    while (alone) {
        error = ::getpwent_r(&user, userBuffer.data(), userBuffer.size(), &next);
        if (error == ENOENT) break;
        if (error != 0 || next == nullptr) alone = false;
        else if (next->pw_gid == gid && next->pw_uid != ::geteuid()) alone = false;
    }
    ::endpwent();
    return alone;
}

FolderTrust CheckThisUsersFolder(const std::string& path, MissingFolders missing) {
    std::string absolute = path;
    // A relative path is taken from the working folder; without one the path as given is unusable.
    if (absolute.empty() || absolute[0] != '/') {
        char working[PATH_MAX];
        if (::getcwd(working, sizeof working) == nullptr) return {FolderDistrust::kUnusable, path};
        absolute = std::string(working) + "/" + path;
    }
    std::deque<std::string> pending;
    PrependPathParts(absolute, pending);
    HeldFolders held;
    if (FolderTrust root = held.EnterRoot(); !root.Trusted()) return root;
    for (int links = 0; !pending.empty();) {
        const std::string part = std::move(pending.front());
        pending.pop_front();
        if (part == ".") continue;   // a path that ends with "/" names the folder itself
        if (part == "..") {
            // the folder above was judged on the way down
            if (held.Depth() > 1) held.Leave();
            continue;
        }
        const std::string shown = Beneath(held.Last().shown, part);
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW looks at a link itself, so it is judged before it is followed.
        if (::fstatat(held.Last().fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return {FolderDistrust::kUnusable, shown};
            // Any mode but kMake stops the walk at a missing part, judged only by the folder
            // above.
            if (missing != MissingFolders::kMake) {
                // Nothing lies below; only a folder that others may write lets them make it,
                // which a make would see.
                if (missing == MissingFolders::kLeave && held.Last().shared)
                    return {FolderDistrust::kOthersWrite, held.Last().shown};
                return {};
            }
            // What another user made at the name meanwhile is judged as any folder found.
            if ((::mkdirat(held.Last().fd, part.c_str(), 0700) != 0 && errno != EEXIST) ||
                ::fstatat(held.Last().fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                return {FolderDistrust::kUnusable, shown};
        }
        if (S_ISLNK(st.st_mode)) {
            // A link is followed only when root or this user owns it.
            if (st.st_uid != 0 && st.st_uid != ::geteuid()) return {FolderDistrust::kOthersLink, shown};
            char target[PATH_MAX];
            const ssize_t length = ::readlinkat(held.Last().fd, part.c_str(), target, sizeof target);
            // More than 40 links, an empty target, or one that filled the buffer and may be cut
            // off, make the path unusable.
            if (++links > 40 || length <= 0 || length == static_cast<ssize_t>(sizeof target))
                return {FolderDistrust::kUnusable, shown};
            const std::string_view text(target, static_cast<size_t>(length));
            if (text[0] == '/')
                if (FolderTrust root = held.EnterRoot(); !root.Trusted()) return root;
            // The target's parts go in front of those left, so "a/link/b" with link naming "x/y"
            // goes on as x, y, b beneath a.
            PrependPathParts(text, pending);
            continue;
        }
        // Anything but a folder or a link ends the walk as unusable.
        if (!S_ISDIR(st.st_mode)) return {FolderDistrust::kUnusable, shown};
        // Made a link since the look, the part is not followed: the open fails.
        const int fd = ::openat(held.Last().fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return {FolderDistrust::kUnusable, shown};
        // The first folder judged against ends the walk.
        if (FolderTrust entered = held.Enter(fd, shown); !entered.Trusted()) return entered;
    }
    // The folder itself is used: a sticky bit does not keep others from putting files in it.
    if (held.Last().shared) return {FolderDistrust::kOthersWrite, held.Last().shown};
    return {};
}

std::string FolderDistrustText(FolderDistrust distrust) {
    switch (distrust) {
    case FolderDistrust::kNone: return {};
    case FolderDistrust::kOtherOwner: return LangText("Common", "text.UntrustedFolder.OtherOwner");
    case FolderDistrust::kOthersWrite: return LangText("Common", "text.UntrustedFolder.OthersWrite");
    case FolderDistrust::kOthersLink: return LangText("Common", "text.UntrustedFolder.OthersLink");
    case FolderDistrust::kUnusable: return LangText("Common", "text.UntrustedFolder.Unusable");
    }
    return {};
}

std::string UserDataFolder() { return XdgFolder("XDG_DATA_HOME", "/.local/share"); }

std::string UserConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", "/.config"); }

FolderTrust CheckDesktopOpenerFolders() {
    // Both folders are checked, missing parts left as they are; the first one judged against is
    // returned.
    for (const std::string& folder : {UserDataFolder(), UserConfigFolder()}) {
        FolderTrust trust = CheckThisUsersFolder(folder, MissingFolders::kLeave);
        if (!trust.Trusted()) return trust;
    }
    return {};
}
