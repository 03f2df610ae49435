/*
 * Tests the message-box layer with a recording runner in place of the Qt box. Each fixture test
 * loads the "fixture" language store from the test data folder, and its runner appends every
 * request to shown and returns answer. The cases cover keys looked up in a section with arguments
 * inserted, answers passed back, missing keys, and helper reports raised on and off the GUI
 * thread. One case runs the real Qt box, driven by a timer.
 */
#include "common/ui/message_box.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include "common/app_paths.h"
#include "common/file_helpers.h"
#include "common/lang_text.h"
#include "common/messages.h"
#include "common/test_support.h"
#include "common/ui/test_app.h"

namespace {

class MessageBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        savedDir = AppDir;
        AppDir = std::string(ZV_TEST_DATA_DIR) + "/";
        LoadLanguageStore("fixture");
        // The runner this replaces is kept so that TearDown can put it back, and later suites see
        // the box they had.
        savedRunner = SetMessageBoxRunner([this](QWidget*, const MessageBoxRequest& request) {
            shown.push_back(request);
            return answer;
        });
    }
    void TearDown() override {
        // Drops the reporter that InstallMessageBoxReporter may have set, so reports from later
        // tests no longer reach this fixture's runner once the fixture is gone.
        SetMessageReporter({});
        SetMessageBoxRunner(savedRunner);
        FreeLanguage();
        AppDir = savedDir;
    }

    std::vector<MessageBoxRequest> shown;
    BoxResult answer = BoxResult::Ok;
    std::string savedDir;
    MessageBoxRunner savedRunner;
};

}  // namespace

TEST_F(MessageBoxes, TakeTitleAndTextFromTheirLanguageKeys) {
    EXPECT_EQ(ShowLangMessage(nullptr, "formmessages", "err.Copy.Title", "err.Copy.Message", BoxIcon::Error,
                              BoxButtons::Ok, "C:\\a\\%2.bin", "/tmp/b.bin"),
              BoxResult::Ok);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].icon, BoxIcon::Error);
    EXPECT_EQ(shown[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(shown[0].title, "Copy\nfailed");
    // the arguments keep their backslashes, and a "%2" the first one brings in is replaced
    EXPECT_EQ(shown[0].text, "Cannot copy C:\\a\\/tmp/b.bin.bin\nto %2.");
}

TEST_F(MessageBoxes, QuestionsReturnTheAnswer) {
    // Whatever answer is set before the call must come back unchanged, whichever button it stands
    // for.
    for (BoxResult a : {BoxResult::Yes, BoxResult::No, BoxResult::Cancel}) {
        answer = a;
        EXPECT_EQ(ShowLangMessage(nullptr, "FormMessages", "text.Replace.Title", "text.Replace.Message",
                                  BoxIcon::Question, BoxButtons::YesNoCancel, "a.ptp"),
                  a);
    }
    EXPECT_EQ(shown.back().text, "Replace a.ptp?");
    EXPECT_EQ(shown.back().buttons, BoxButtons::YesNoCancel);
}

TEST_F(MessageBoxes, MissingKeysGiveAnEmptyBox) {
    // A key the language store lacks gives an empty string, and the box is still shown with it.
    ShowLangMessage(nullptr, "FormMessages", "err.None.Title", "err.None.Message", BoxIcon::Warning);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "");
    EXPECT_EQ(shown[0].text, "");
}

TEST_F(MessageBoxes, TheHelpersMessagesBecomeBoxes) {
    InstallMessageBoxReporter();
    TempDir dir;
    WriteWholeFile(dir / "Lang/box.ini",
                   "[FormSettings]\nerr.CreateMedium.Title=Error\nerr.CreateMedium.Message=Cannot create the file.\n");
    AppDir = dir.Path();
    LoadLanguageStore("box");
    // The folder does not exist, so creating the file fails. Its report, under the FormSettings
    // keys of box.ini, arrives through the installed reporter as an error box with OK.
    EXPECT_FALSE(CreateMediumFile(dir / "no/such/folder/a.p32", 368640, 0xE5, "FormSettings"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].icon, BoxIcon::Error);
    EXPECT_EQ(shown[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(shown[0].title, "Error");
    EXPECT_EQ(shown[0].text, "Cannot create the file.");
}

TEST_F(MessageBoxes, AMessageFromAnotherThreadWaitsForTheGuiThread) {
    InstallMessageBoxReporter();
    std::thread other([] { ReportMessage(MessageIcon::Warning, "Title", "From elsewhere"); });
    other.join();
    // The report from the other thread is only queued; it reaches the runner when the GUI thread
    // handles its events.
    EXPECT_TRUE(shown.empty());
    QApplication::processEvents();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].icon, BoxIcon::Warning);
    EXPECT_EQ(shown[0].text, "From elsewhere");
}

TEST(QtMessageBox, ShowsTextsAsTheyStandAndReturnsTheButton) {
    TestApp();
    const MessageBoxRunner saved = SetMessageBoxRunner({});
    QString shownText;
    Qt::TextFormat format = Qt::AutoText;
    // The zero timer fires inside the box's own modal loop, where the box is the active modal
    // widget, and clicking No ends that loop.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shownText = box->text();
        format = box->textFormat();
        box->button(QMessageBox::No)->click();
    });
    const BoxResult result = ShowMessageBox(nullptr, {BoxIcon::Question, BoxButtons::YesNoCancel, "Title", "<b>a.ptp</b>"});
    SetMessageBoxRunner(saved);
    EXPECT_EQ(result, BoxResult::No);
    EXPECT_EQ(shownText, "<b>a.ptp</b>");
    EXPECT_EQ(format, Qt::PlainText);
}
