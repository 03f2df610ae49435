// The desktop's opener is started only while the data and settings folders it takes its
// programs from are this user's own; otherwise a box in the shipped texts says what was not
// opened and why.

#include "common/ui/desktop_opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>

#include <QUrl>

#include "common/app_paths.h"
#include "common/lang_text.h"
#include "common/test_support.h"
#include "common/ui/desktop_opener_test_support.h"
#include "common/ui/message_box.h"
#include "common/ui/test_app.h"

namespace fs = std::filesystem;

namespace {

// Stands for another user as owner of planted folders and links; only root may give them to it.
constexpr uid_t kNobody = 65534;

// A row of the table: how to lay out the folders, and the folder the box must name and why, both
// null when the address is to be opened.
struct OpenerCase {
    const char* name;
    // Lays out base/data and base/config (base ends with "/"); a reason to skip, or empty.
    std::function<std::string(const std::string& base)> plant;
    const char* refusedAt;   // the folder the box names, in base; nullptr when opened
    const char* reason;
};

class DesktopOpenerFolders : public ::testing::TestWithParam<OpenerCase> {
protected:
    void SetUp() override {
        // The box text comes from the shipped english texts under the source tree's data folder,
        // so AppDir points there during the test and is put back in TearDown.
        TestApp();
        savedDir_ = AppDir;
        AppDir = std::string(ZV_SOURCE_DIR) + "/data/";
        LoadLanguageStore("english");
        // Every box is recorded instead of shown and answered Ok, so a refusal never waits on a
        // user.
        savedBoxes_ = SetMessageBoxRunner([this](QWidget*, const MessageBoxRequest& request) {
            boxes.push_back(request);
            return BoxResult::Ok;
        });
    }
    void TearDown() override {
        SetMessageBoxRunner(savedBoxes_);
        FreeLanguage();
        AppDir = savedDir_;
    }

    // Members are made before SetUp runs, so the recording opener replaces the real one for the
    // whole test and puts the previous one back when the fixture goes.
    TempDir dir;
    std::vector<MessageBoxRequest> boxes;
    RecordingDesktopOpener opener;

private:
    std::string savedDir_;
    MessageBoxRunner savedBoxes_;
};

TEST_P(DesktopOpenerFolders, AreThisUsersOwnOrNothingStarts) {
    // The folders are planted before the variables point at them.
    const std::string skip = GetParam().plant(dir.Path());
    if (!skip.empty()) GTEST_SKIP() << skip;
    // Both values are absolute, so UserDataFolder and UserConfigFolder take them instead of the
    // home folder's defaults.
    const ScopedEnvironmentVariable data("XDG_DATA_HOME", dir / "data");
    const ScopedEnvironmentVariable config("XDG_CONFIG_HOME", dir / "config");
    const QUrl address(QStringLiteral("https://example.org/zoravex"));

    const DesktopOpen result = OpenInDesktop(nullptr, "FormMain", address);

    // Opened: the recorder got exactly this address and no box appeared.
    if (GetParam().refusedAt == nullptr) {
        EXPECT_EQ(result, DesktopOpen::kOpened);
        ASSERT_EQ(opener.opened.size(), 1u);
        EXPECT_EQ(opener.opened[0], address);
        EXPECT_TRUE(boxes.empty());
        return;
    }
    EXPECT_EQ(result, DesktopOpen::kRefused);
    EXPECT_TRUE(opener.opened.empty());
    // Refused: one box, whose message has the address as %1 and the folder with its reason as %2.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Not opened");
    EXPECT_EQ(boxes[0].text, "https://example.org/zoravex was not opened: the desktop's opener takes the program that "
                             "opens it from this user's data and settings folders, and the folder " +
                                 dir.Path() + GetParam().refusedAt + " is not this user's own, as " + GetParam().reason +
                                 ".");
    EXPECT_EQ(boxes[0].icon, BoxIcon::Error);
}

std::string MakeOwnFolders(const std::string& base) {
    fs::create_directory(base + "data");
    fs::create_directory(base + "config");
    return {};
}

INSTANTIATE_TEST_SUITE_P(Table, DesktopOpenerFolders, ::testing::Values(
    OpenerCase{"ThisUsersFolders", MakeOwnFolders, nullptr, nullptr},
    OpenerCase{"AnotherUsersDataFolder",
               [](const std::string& base) {
                   MakeOwnFolders(base);
                   // Here a failing chown, not the effective user id, decides the skip.
                   if (::chown((base + "data").c_str(), kNobody, kNobody) != 0)
                       return std::string("another user's folder needs root to make");
                   return std::string();
               },
               "data", "it belongs to another user"},
    OpenerCase{"AnotherUsersLinkAsTheSettingsFolder",
               [](const std::string& base) {
                   fs::create_directory(base + "data");
                   fs::create_directory(base + "settings");
                   // The real folder is "settings"; the box names "config", the link itself, since
                   // it is the other user's link that stops the walk.
                   fs::create_directory_symlink("settings", base + "config");
                   if (::lchown((base + "config").c_str(), kNobody, kNobody) != 0)
                       return std::string("another user's link needs root to make");
                   return std::string();
               },
               "config", "it is another user's link"},
    OpenerCase{"ASettingsFolderAllMayWrite",
               [](const std::string& base) {
                   // The chmod below to 0777, with no sticky bit, makes the settings folder one
                   // others may write.
                   MakeOwnFolders(base);
                   ::chmod((base + "config").c_str(), 0777);
                   return std::string();
               },
               "config", "another user may write in it"}),
    [](const ::testing::TestParamInfo<OpenerCase>& info) { return std::string(info.param.name); });

}  // namespace
