#include "TFormTapeBrowser.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QKeyEvent>
#include <QProgressBar>
#include <QTreeWidget>

#include <filesystem>
#include <thread>
#include <vector>

#include "IifTape.h"
#include "common/app_paths.h"
#include "common/lang_text.h"
#include "common/settings_xml.h"
#include "common/test_support.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/message_box.h"
#include "common/ui/test_app.h"
#include "tape_record.h"

namespace {

using Bytes = std::vector<uint8_t>;

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    WriteWholeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Bytes HeaderBlock(const char* name, const Bytes& data, bool badHeaderSum = false)
{
    Bytes out;
    PtpHeader header = MakePtpHeader(1, '?', 0x8000, static_cast<uint16_t>(data.size() - 1), name);
    if (badHeaderSum)
        header.checksum ^= 1;
    AppendHeaderRecord(out, header);
    Bytes body = data;
    body.push_back(ByteSum(data.data(), data.size()));
    AppendPtpRecord(out, body.data(), body.size());
    return out;
}

Bytes Headless(const Bytes& data)
{
    Bytes out;
    AppendPtpRecord(out, data.data(), data.size());
    return out;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

class TapeBrowserWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        savedAppDir_ = AppDir;
        AppDir = std::string(ZV_TEST_DATA_DIR) + "/";
        LoadLanguageStore("fixture");
        WriteWholeFile(dir / "Zoravex.xml", "<?xml version=\"1.0\"?>\n<Zoravex version=\"1\">\n  <TapeBrowser/>\n</Zoravex>\n");
        ASSERT_EQ(SettingsDoc.Open(dir / "Zoravex.xml", "1"), kSettingsOk);
        SettingsNodes = SettingsDoc.Root();
        savedBoxes_ = SetMessageBoxRunner([this](QWidget*, const MessageBoxRequest& request) {
            boxes.push_back(request);
            return BoxResult::Cancel;
        });
        savedDialogs_ = SetFileDialogRunner([](QWidget*, FileDialogRequest&, QString&) { return false; });
    }
    void TearDown() override
    {
        SetMessageBoxRunner(savedBoxes_);
        SetFileDialogRunner(savedDialogs_);
        SettingsNodes = pugi::xml_node();
        SettingsDoc.Close();
        FreeLanguage();
        AppDir = savedAppDir_;
    }

    pugi::xml_node Element() const { return XmlFindNode(SettingsNodes, "TapeBrowser"); }

    template <class T>
    static T* Child(QWidget& window, const char* name)
    {
        T* child = window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    TempDir dir;
    std::vector<MessageBoxRequest> boxes;

private:
    std::string savedAppDir_;
    MessageBoxRunner savedBoxes_;
    FileDialogRunner savedDialogs_;
};

TEST_F(TapeBrowserWindow, ListsTheTapeWithItsFaultsAndCaption)
{
    const std::string path = dir / "games.ptp";
    WriteBytes(path, Join({HeaderBlock("GOOD", {1, 2, 3}), HeaderBlock("BAD", {4}, true), Headless({5, 6})}));
    TFormTapeBrowser window;
    window.OpenTapeFile(path);
    window.show();

    auto* list = Child<QTreeWidget>(window, "ListViewTape");
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "01/? GOOD    ");
    EXPECT_EQ(list->topLevelItem(0)->text(1), "32768 (8000h)");
    EXPECT_EQ(list->topLevelItem(2)->text(0), "...");
    EXPECT_EQ(list->topLevelItem(1)->toolTip(0), "Bad header sum");
    EXPECT_EQ(window.windowTitle(), "Tape - games.ptp");
    EXPECT_TRUE(Child<QAbstractButton>(window, "SBtnPlay")->isEnabled());
    EXPECT_TRUE(Child<QAbstractButton>(window, "SBtnStop")->isChecked());
    window.hide();
}

TEST_F(TapeBrowserWindow, EditModeKeepsTheWindowOpenUntilItIsLeft)
{
    const std::string path = dir / "games.ptp";
    WriteBytes(path, HeaderBlock("GOOD", {1, 2, 3}));
    TFormTapeBrowser window;
    window.OpenTapeFile(path);
    window.show();

    Child<QAbstractButton>(window, "SBtnEditTape")->click();
    ASSERT_TRUE(window.IsEditMode());
    EXPECT_FALSE(Child<QAbstractButton>(window, "SBtnPlay")->isEnabled());
    EXPECT_FALSE(Child<QAbstractButton>(window, "SBtnInsertTape")->isEnabled());

    QKeyEvent altT(QEvent::KeyPress, Qt::Key_T, Qt::AltModifier, QStringLiteral("t"));
    QApplication::sendEvent(Child<QTreeWidget>(window, "ListViewTape"), &altT);
    EXPECT_TRUE(window.isVisible()) << "Alt+T beeps in edit mode";
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.IsEditMode());

    Child<QAbstractButton>(window, "SBtnEditTape")->click();
    EXPECT_FALSE(window.IsEditMode());
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_STREQ(Element().attribute("auto-stop").value(), "cursor");
    EXPECT_STREQ(Element().text().get(), path.c_str());
}

TEST_F(TapeBrowserWindow, SettingsStayUntouchedWhenNeverShownOrPlayed)
{
    {
        TFormTapeBrowser window;
        window.OpenTapeFile(dir / "any.ptp");
    }
    EXPECT_FALSE(Element().first_attribute());
}

TEST_F(TapeBrowserWindow, ABlockThatCannotBeReadIsReportedInABox)
{
    const std::string path = dir / "gone.ptp";
    WriteBytes(path, HeaderBlock("GONE", {1}));
    TFormTapeBrowser window;
    IifTape tape(1, IifTape::kVersion1);
    window.SetTapeInterface(&tape);
    window.OpenTapeFile(path);
    window.show();   // the first showing loads the tape again
    std::filesystem::remove(path);
    window.SBtnPlayClick();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Tape error");
    EXPECT_EQ(boxes[0].text, "Cannot open " + path);
    EXPECT_EQ(boxes[0].icon, BoxIcon::Error);
    EXPECT_FALSE(window.IsPlayDown());
    window.SetTapeInterface(nullptr);
    window.hide();
}

// The emulation thread moves the play cursor; the list shows it once the GUI thread has taken
// the queued news.
TEST_F(TapeBrowserWindow, TheEmulationThreadsProgressReachesTheListThroughTheEventQueue)
{
    const std::string path = dir / "two.ptp";
    // a tape file is at least 65 bytes long
    WriteBytes(path, Join({Headless(Bytes(30, 1)), Headless(Bytes(30, 2)), Headless(Bytes(30, 3))}));
    TFormTapeBrowser window;
    IifTape tape(1, IifTape::kVersion2);
    window.SetTapeInterface(&tape);
    window.OpenTapeFile(path);
    window.show();
    window.Logic().SetAutoStop(TapeBrowser::kStopAtEnd);
    Child<QAbstractButton>(window, "SBtnFlashLoad")->click();
    window.SBtnPlayClick();
    ASSERT_TRUE(window.IsPlayDown());

    auto* list = Child<QTreeWidget>(window, "ListViewTape");
    const QImage withCursor = list->topLevelItem(0)->icon(0).pixmap(16, 12).toImage();
    std::thread emulation([&tape] {
        tape.Clock(0, 10);   // takes the request to play
        uint8_t byte = 0;
        for (int i = 0; i < 30; ++i)   // the first block; its end starts the second
            tape.FastNextByte(byte);
    });
    emulation.join();
    EXPECT_EQ(list->topLevelItem(0)->icon(0).pixmap(16, 12).toImage(), withCursor) << "nothing before the queue runs";
    QCoreApplication::processEvents();
    EXPECT_EQ(list->topLevelItem(1)->icon(0).pixmap(16, 12).toImage(), withCursor);
    EXPECT_NE(list->topLevelItem(0)->icon(0).pixmap(16, 12).toImage(), withCursor);
    EXPECT_EQ(Child<QProgressBar>(window, "ProgressBar")->maximum(), 30);
    window.SBtnStopClick();
    window.SetTapeInterface(nullptr);
    window.hide();
}

}  // namespace
