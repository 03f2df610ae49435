#pragma once
// Whether a folder is this user's own: one that no other user can change under the program, so
// that what the program writes there, or what a program it starts reads or writes there, cannot
// be sent elsewhere or chosen by someone else. Root under sudo keeps the user's HOME, and with it
// the user's data and settings folders: a desktop tool root starts on such a folder follows the
// links that user plants there.
//
// The rule, for every folder from "/" down to the folder, links followed: the folder is root's or
// this user's; no other user may write it (group write only where the group is this user's own
// private group: this user's primary group, with no other member and no other user's primary
// group, as Debian's umask 002 makes folders; and with no ACL that could let another user in);
// every link on the way is root's or this user's. A folder above the last that others may write
// but whose sticky bit keeps them from taking away or replacing what is not theirs (/tmp) may lie
// on the way; the next folder must then be this user's or root's, as always.

#include <sys/types.h>

#include <string>

enum class FolderDistrust {
    kNone,
    kOtherOwner,    // a folder on the way is another user's
    kOthersWrite,   // another user may write a folder on the way (or make the missing folder)
    kOthersLink,    // the way goes through another user's link
    kUnusable,      // a part is no folder, cannot be looked at, or could not be made
};

struct FolderTrust {
    FolderDistrust distrust = FolderDistrust::kNone;
    std::string where;   // the folder or link the walk stopped at, as the path names it
    bool Trusted() const { return distrust == FolderDistrust::kNone; }
};

enum class MissingFolders {
    // A missing folder is trusted when it lies where only root or this user may make it;
    // nothing is made.
    kLeave,
    // A missing folder is trusted when kMake may make it: the folder above it passes as a folder
    // on the way, a sticky one too, since what is made is judged as it is made; nothing is made.
    // Tells a folder to be made from a refused one before any is made.
    kCheckBeforeMaking,
    // A missing folder is made, one part at a time with mode 0700, each looked at as it is made.
    kMake,
};

// The rule above for the folder at path (a relative one from the working folder).
FolderTrust CheckThisUsersFolder(const std::string& path, MissingFolders missing);

// The group is this user's private group, as the rule above says.
bool IsThisUsersPrivateGroup(gid_t gid);

// The reason, in the loaded language ([Common] text.UntrustedFolder.*); empty when trusted.
std::string FolderDistrustText(FolderDistrust distrust);

// The user's data folder: $XDG_DATA_HOME when it is absolute, else ~/.local/share; ends with "/".
std::string UserDataFolder();

// The user's settings folder: $XDG_CONFIG_HOME when it is absolute, else ~/.config; ends with "/".
std::string UserConfigFolder();

// The desktop's opener (xdg-open) takes the program that opens an address or a file from the
// user's data and settings folders: the first of them that is not this user's own, or trusted.
FolderTrust CheckDesktopOpenerFolders();
