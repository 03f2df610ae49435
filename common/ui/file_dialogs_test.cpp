/*
 * Tests the file dialogs both through a scripted runner and through Qt's real dialog. The fixture
 * sends Qt's user settings to a temporary folder and points AppDir at a temporary folder
 * containing "snap". It also swaps SettingsNodes for an in-memory document with General and
 * Snapshot, installs the ScriptedUser runner, and restores all of these in TearDown. Parameter
 * tables cover the start folder, filter conversion, name completion and names taken as typed. The
 * Qt dialog tests drive the modal dialog from zero-delay timers queued before it runs, and those
 * timers fire once its event loop starts.
 */
#include "common/ui/file_dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include "common/app_paths.h"
#include "common/lang_text.h"
#include "common/settings_xml.h"
#include "common/test_support.h"
#include "common/ui/file_dialog_test_support.h"
#include "common/ui/test_app.h"

namespace {

// Stands in for the user: records what the dialog was set up with and answers as told.
struct ScriptedUser {
    // A copy of the request as the runner received it, taken before any box or filter is changed,
    // so a test can check the setup even after Cancel.
    std::optional<FileDialogRequest> seen;
    // While false, the runner returns false as Cancel would and leaves request and chosen
    // untouched.
    bool confirm = false;
    QString choose;
    int filter = -1;  // the filter the user chooses; -1: leaves the first
    std::vector<bool> setOptions;  // boxes the user changes; empty: leaves them as shown

    FileDialogRunner Runner() {
        // The lambda captures this, so the installed runner must not outlive the ScriptedUser. The
        // fixture restores the previous runner in TearDown.
        return [this](QWidget*, FileDialogRequest& request, QString& chosen) {
            seen = request;
            if (!confirm) return false;
            for (size_t i = 0; i < setOptions.size() && i < request.options.size(); ++i)
                request.options[i].checked = setOptions[i];
            // QStringList::value returns an empty string for an index past the end, and Run then
            // falls back to the first filter.
            if (filter >= 0) request.chosenNameFilter = request.nameFilters.value(filter);
            chosen = choose;
            return true;
        };
    }
};

class FileDialogs : public ::testing::Test {
protected:
    // The settings path must be redirected before anything opens Qt's user settings, and the
    // assert confirms it was. AppDir is replaced so that relative paths resolve into the temporary
    // folder.
    void SetUp() override {
        TestApp();
        // Qt's own dialog writes the user's Qt settings, which every Qt program of that user
        // reads: the tests give it a folder of their own.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(qtConfig.Path()));
        ASSERT_TRUE(QtUserSettings().fileName().startsWith(QString::fromStdString(qtConfig.Path())));
        savedDir = AppDir;
        AppDir = dir.Path();
        std::filesystem::create_directories(dir / "snap");
        // General and Snapshot start empty, so every attribute read falls back to its default.
        ASSERT_TRUE(settings.load_string("<Zoravex><General/><Snapshot/></Zoravex>"));
        savedNodes = SettingsNodes;
        SettingsNodes = settings.document_element();
        savedRunner = SetFileDialogRunner(user.Runner());
    }
    void TearDown() override {
        // Undoes SetUp's swaps; FreeLanguage drops any language a test loaded.
        SetFileDialogRunner(savedRunner);
        SettingsNodes = savedNodes;
        FreeLanguage();
        AppDir = savedDir;
    }
    pugi::xml_node Snapshot() { return SettingsNodes.child("Snapshot"); }
    static QSettings QtUserSettings() { return QSettings(QSettings::UserScope, QStringLiteral("QtProject")); }
    // AppDir points at the test data only while the "fixture" store loads, and relative paths then
    // resolve into the temporary folder again.
    void LoadFixtureLanguage() {
        AppDir = std::string(ZV_TEST_DATA_DIR) + "/";
        LoadLanguageStore("fixture");
        AppDir = dir.Path();
    }

    TempDir qtConfig;
    TempDir dir;
    pugi::xml_document settings;
    ScriptedUser user;
    std::string savedDir;
    pugi::xml_node savedNodes;
    FileDialogRunner savedRunner;
};

}  // namespace

// Paths relative to the program folder; "<app>" stands for it in the expectations.
struct StartCase {
    // A given path may be empty or the "..." placeholder, and may be relative to AppDir or start
    // with "<app>".
    const char* given;
    bool snapshot;
    const char* folder;     // where the dialog starts
    const char* fileName;   // what its name box shows
    const char* pathAfter;  // the caller's variable after a Cancel
};

// Names each table row in gtest's output.
void PrintTo(const StartCase& c, std::ostream* os) {
    *os << (c.snapshot ? "snapshot " : "general ") << '"' << c.given << '"';
}

class DialogStartRule : public FileDialogs, public ::testing::WithParamInterface<StartCase> {
protected:
    QString App(const char* text) {
        std::string s = text;
        // Replaces the five characters of "<app>" with the temporary folder's path, so
        // "<app>snap/" becomes that path followed by "snap/".
        if (s.starts_with("<app>")) s = dir.Path() + s.substr(5);
        return QString::fromStdString(s);
    }
};

// The scripted user cancels, so this checks the start folder, the preset name and the rewritten
// path all on Cancel.
TEST_P(DialogStartRule, StartsInThePathsFolderOrTheProgramFolder) {
    const StartCase& c = GetParam();
    std::string path = App(c.given).toStdString();
    bool flag = false;
    const bool ok = c.snapshot ? ExecuteSnapOpenDialog(nullptr, "FormSnap", path, flag)
                               : ExecuteOpenDialog(nullptr, "Open", "All|*.*", "", path);
    EXPECT_FALSE(ok);
    ASSERT_TRUE(user.seen);
    EXPECT_EQ(user.seen->directory, App(c.folder));
    EXPECT_EQ(user.seen->fileName, App(c.fileName));
    EXPECT_EQ(QString::fromStdString(path), App(c.pathAfter));
}

// Example rows: "gone/a.psn" has no folder, so a general dialog starts at AppDir with no name
// while the snapshot dialog still presets "a.psn". "..." stays as it is and only the snapshot
// dialog shows it. The backslash row expects the same result as the slash row.
INSTANTIATE_TEST_SUITE_P(Table, DialogStartRule, ::testing::Values(
    StartCase{"", false, "<app>", "", ""},
    StartCase{"...", false, "<app>", "", "..."},
    StartCase{"snap/a.psn", false, "<app>snap/", "a.psn", "<app>snap/a.psn"},
    StartCase{"snap\\a.psn", false, "<app>snap/", "a.psn", "<app>snap/a.psn"},
    StartCase{"<app>snap/b.psn", false, "<app>snap/", "b.psn", "<app>snap/b.psn"},
    StartCase{"gone/a.psn", false, "<app>", "", "<app>gone/a.psn"},
    // the snapshot dialogs show the name part whatever became of the folder
    StartCase{"", true, "<app>", "", ""},
    StartCase{"...", true, "<app>", "...", "..."},
    StartCase{"snap/a.psn", true, "<app>snap/", "a.psn", "<app>snap/a.psn"},
    StartCase{"gone/a.psn", true, "<app>", "a.psn", "<app>gone/a.psn"}));

struct FilterCase {
    const char* filter;
    QStringList qt;
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << '"' << c.filter << '"'; }

class FileFilter : public ::testing::TestWithParam<FilterCase> {};

// Compares the converted list with the expected Qt filters.
TEST_P(FileFilter, BecomesQtNameFilters) { EXPECT_EQ(ConvertFileFilter(GetParam().filter), GetParam().qt); }

// The description is kept and the ';'-separated patterns are joined with spaces, so "*.*" becomes
// "*". An empty description is replaced by the patterns, a trailing description without patterns
// is dropped, and an empty filter gives no list.
INSTANTIATE_TEST_SUITE_P(Table, FileFilter, ::testing::Values(
    FilterCase{"Tapes (*.ptp;*.pmd)|*.ptp;*.pmd|All files|*.*",
               {"Tapes (*.ptp;*.pmd) (*.ptp *.pmd)", "All files (*)"}},
    FilterCase{"ROM|*.ROM", {"ROM (*.ROM)"}},
    FilterCase{"|*.rmm; *.mrm", {"*.rmm *.mrm (*.rmm *.mrm)"}},
    FilterCase{"Súbory pásky|*.ptp|Orphan", {"Súbory pásky (*.ptp)"}},
    FilterCase{"", {}}));

// General starts without the places attribute, so the side bar is wanted. An open dialog never
// asks to replace, and a save carries askOverwrite through unchanged.
TEST_F(FileDialogs, OpenAndSaveDialogsAreSetUpAsAsked) {
    user.confirm = true;
    user.choose = QString::fromStdString(dir / "snap/x.rom");
    std::string path;
    ASSERT_TRUE(ExecuteOpenDialog(nullptr, "Otvoriť ROM", "ROM|*.rom", "ROM", path));
    EXPECT_EQ(path, dir / "snap/x.rom");
    EXPECT_FALSE(user.seen->save);
    EXPECT_EQ(user.seen->title, "Otvoriť ROM");
    EXPECT_EQ(user.seen->nameFilters, QStringList{"ROM (*.rom)"});
    EXPECT_EQ(user.seen->defaultSuffix, "ROM");
    EXPECT_FALSE(user.seen->confirmOverwrite);
    EXPECT_TRUE(user.seen->showSidebar);
    EXPECT_TRUE(user.seen->options.empty());

    for (bool ask : {true, false}) {
        ASSERT_TRUE(ExecuteSaveDialog(nullptr, "Save", "WAV|*.wav", "WAV", path, ask));
        EXPECT_TRUE(user.seen->save);
        EXPECT_EQ(user.seen->confirmOverwrite, ask);
    }
}

// A relative typed name is joined to the temporary folder, and so is the expected saved name.
struct SavedNameCase {
    bool save;
    const char* filter;
    const char* defaultExt;
    int chosenFilter;  // -1: the user left the first
    const char* typed;
    const char* saved;
};

void PrintTo(const SavedNameCase& c, std::ostream* os) {
    *os << (c.save ? "save " : "open ") << '"' << c.typed << "\" under \"" << c.filter << "\" filter " << c.chosenFilter;
}

class SavedName : public FileDialogs, public ::testing::WithParamInterface<SavedNameCase> {};

// The runner returns the name exactly as given, so any extension comes from the completion in Run.
TEST_P(SavedName, AnExtensionlessNameTakesTheChosenFiltersExtension) {
    const SavedNameCase& c = GetParam();
    user.confirm = true;
    user.filter = c.chosenFilter;
    user.choose = QString::fromStdString(dir / c.typed);
    std::string path;
    ASSERT_TRUE(c.save ? ExecuteSaveDialog(nullptr, "Save", c.filter, c.defaultExt, path, true)
                       : ExecuteOpenDialog(nullptr, "Open", c.filter, c.defaultExt, path));
    EXPECT_EQ(path, dir / c.saved);
}

// Example: "out" under filter 0 "PNG (*.png)" with default "bmp" becomes "out.png", because bmp is
// not listed. Under "Tapes (*.pmd *.ptp)" with no default, the first pattern gives "tape.pmd".
// With no filters at all, "game" takes the default "psn".
INSTANTIATE_TEST_SUITE_P(Table, SavedName, ::testing::Values(
    SavedNameCase{true, "PNG|*.png|BMP|*.bmp", "bmp", 0, "out", "out.png"},
    SavedNameCase{true, "PNG|*.png|BMP|*.bmp", "bmp", 1, "out", "out.bmp"},
    SavedNameCase{true, "PNG|*.png|BMP|*.bmp", "bmp", -1, "out", "out.png"},
    SavedNameCase{true, "PNG|*.png|BMP|*.bmp", "bmp", 1, "out.png", "out.png"},
    SavedNameCase{true, "PNG|*.png|BMP|*.bmp", "bmp", 1, "snap/out", "snap/out.bmp"},
    // a filter of several extensions keeps the default one when it lists it
    SavedNameCase{true, "Tapes|*.pmd;*.ptp|All files|*.*", "ptp", 0, "tape", "tape.ptp"},
    SavedNameCase{true, "Tapes|*.pmd;*.ptp|All files|*.*", "", 0, "tape", "tape.pmd"},
    // every file: the default extension, or none
    SavedNameCase{true, "Tapes|*.ptp|All files|*.*", "ptp", 1, "tape", "tape.ptp"},
    SavedNameCase{true, "All files|*.*", "", 0, "whole", "whole"},
    SavedNameCase{true, "", "psn", -1, "game", "game.psn"},
    // an open dialog hands back the file as chosen
    SavedNameCase{false, "PNG|*.png", "png", 0, "out", "out"}));

// The runner cancels both dialogs, and only the requests it saw are checked.
TEST_F(FileDialogs, ThePlacesBarSettingHidesTheSideBar) {
    XmlWriteBool(SettingsNodes.child("General"), "show-place-bar-on-file-dialog", false);
    std::string path;
    bool packed = false, monitor = false;
    ExecuteOpenDialog(nullptr, "", "", "", path);
    EXPECT_FALSE(user.seen->showSidebar);
    ExecuteSnapSaveDialog(nullptr, "FormSnap", path, packed, monitor);
    EXPECT_FALSE(user.seen->showSidebar);
}

// The attributes are missing and setOptions is empty, so the boxes keep their defaults: compressed
// true, monitor false. Those defaults are what gets stored. The file lies under AppDir, so the
// node text holds it relative.
TEST_F(FileDialogs, SnapshotSaveStoresTheBoxesOnOkEvenWhenUntouched) {
    LoadFixtureLanguage();
    user.confirm = true;
    user.choose = QString::fromStdString(dir / "snap/game.psn");
    std::string path = "snap/old.psn";
    bool packed = false, monitor = true;
    ASSERT_TRUE(ExecuteSnapSaveDialog(nullptr, "FormSnap", path, packed, monitor));

    EXPECT_EQ(user.seen->title, "Save snapshot");
    EXPECT_EQ(user.seen->nameFilters, QStringList{"Snapshots (*.psn) (*.psn)"});
    EXPECT_EQ(user.seen->defaultSuffix, "psn");
    EXPECT_TRUE(user.seen->confirmOverwrite);
    EXPECT_FALSE(user.seen->nativeAllowed);
    ASSERT_EQ(user.seen->options.size(), 2u);
    EXPECT_EQ(user.seen->options[0].caption, "Save compressed");
    EXPECT_EQ(user.seen->options[1].caption, "Save the monitor too");

    // the attributes were missing: the boxes showed the defaults, which are now stored
    EXPECT_TRUE(packed);
    EXPECT_FALSE(monitor);
    EXPECT_STREQ(Snapshot().attribute("save-snapshot-compressed").value(), "true");
    EXPECT_STREQ(Snapshot().attribute("save-snapshot-with-monitor").value(), "false");
    EXPECT_EQ(path, dir / "snap/game.psn");
    EXPECT_STREQ(Snapshot().text().get(), "snap/game.psn");
}

// The runner cancels before applying setOptions, so the stored attributes and text stay as
// written. The path is still made absolute.
TEST_F(FileDialogs, SnapshotSaveCancelledStoresNothing) {
    XmlWriteBool(Snapshot(), "save-snapshot-compressed", false);
    XmlWriteBool(Snapshot(), "save-snapshot-with-monitor", true);
    XmlWriteText(Snapshot(), "snap/kept.psn");
    user.setOptions = {true, false};
    std::string path = "snap/new.psn";
    bool packed = false, monitor = false;
    EXPECT_FALSE(ExecuteSnapSaveDialog(nullptr, "FormSnap", path, packed, monitor));

    ASSERT_EQ(user.seen->options.size(), 2u);
    EXPECT_FALSE(user.seen->options[0].checked);
    EXPECT_TRUE(user.seen->options[1].checked);
    EXPECT_FALSE(packed);
    EXPECT_FALSE(monitor);
    EXPECT_STREQ(Snapshot().attribute("save-snapshot-compressed").value(), "false");
    EXPECT_STREQ(Snapshot().attribute("save-snapshot-with-monitor").value(), "true");
    EXPECT_STREQ(Snapshot().text().get(), "snap/kept.psn");
    EXPECT_EQ(path, dir / "snap/new.psn");
}

// The chosen file lies outside AppDir, so the node text keeps it absolute. The box starts at its
// default, unchecked, and the user checks it.
TEST_F(FileDialogs, SnapshotOpenStoresTheChosenBoxAndAnOutsideFileAsAbsolute) {
    LoadFixtureLanguage();
    TempDir outside;
    user.confirm = true;
    user.choose = QString::fromStdString(outside / "elsewhere.psn");
    user.setOptions = {true};
    std::string path;
    bool dontRun = false;
    ASSERT_TRUE(ExecuteSnapOpenDialog(nullptr, "FormSnap", path, dontRun));

    EXPECT_EQ(user.seen->title, "Open snapshot");
    EXPECT_EQ(user.seen->options.at(0).caption, "Don't run, show the debugger");
    EXPECT_FALSE(user.seen->options.at(0).checked);
    EXPECT_FALSE(user.seen->save);
    EXPECT_TRUE(dontRun);
    EXPECT_STREQ(Snapshot().attribute("dont-run-snapshot-on-load").value(), "true");
    EXPECT_EQ(Snapshot().text().get(), outside / "elsewhere.psn");
}

// No language is loaded, so the captions and title come out empty. The runner cancels, which
// leaves dontRun as it was.
TEST_F(FileDialogs, MissingLanguageTextsGiveEmptyCaptions) {
    std::string path;
    bool dontRun = true;
    ExecuteSnapOpenDialog(nullptr, "FormSnap", path, dontRun);
    ASSERT_EQ(user.seen->options.size(), 1u);
    EXPECT_EQ(user.seen->options[0].caption, "");
    EXPECT_TRUE(user.seen->title.isEmpty());
    EXPECT_TRUE(dontRun);
}

// The Qt dialog itself, built but not run.
class QtFileDialog : public FileDialogs, public ::testing::WithParamInterface<bool> {};

// The dialog is built and shown only to lay out its widgets; it is never executed. With the side
// bar, the first box lines up with the name box. Without it, the box starts further left and the
// bar is hidden or absent.
TEST_P(QtFileDialog, CarriesTheOptionBoxesAtTheLeftEdgeWithoutTheSideBar) {
    const bool sidebar = GetParam();
    FileDialogRequest request;
    request.save = true;
    request.title = "Save snapshot";
    request.nameFilters = ConvertFileFilter("Snapshots (*.psn)|*.psn|All files (*.*)|*.*");
    request.defaultSuffix = "psn";
    request.directory = QString::fromStdString(dir / "snap");
    request.fileName = "a.psn";
    request.confirmOverwrite = true;
    request.showSidebar = sidebar;
    request.nativeAllowed = false;
    request.options = {{"Save compressed", true}, {"Save also Monitor", false}};
    std::unique_ptr<QFileDialog> dialog = BuildFileDialog(nullptr, request);

    EXPECT_EQ(dialog->windowTitle(), "Save snapshot");
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    // confirmOverwrite true clears DontConfirmOverwrite, and nativeAllowed false forces Qt's own
    // dialog.
    EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    // FollowFilter picked "psn" from the first filter, which lists it.
    EXPECT_EQ(dialog->defaultSuffix(), "psn");
    EXPECT_EQ(dialog->nameFilters(), (QStringList{"Snapshots (*.psn) (*.psn)", "All files (*.*) (*)"}));
    // the list shows the descriptions as the language file gives them
    auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_TRUE(types);
    EXPECT_EQ(types->itemText(0), "Snapshots (*.psn)");
    EXPECT_EQ(types->itemText(1), "All files (*.*)");

    dialog->show();
    QApplication::processEvents();
    auto* first = dialog->findChild<QCheckBox*>("CheckOption1");
    auto* second = dialog->findChild<QCheckBox*>("CheckOption2");
    auto* nameEdit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_TRUE(first && second && nameEdit);
    EXPECT_EQ(first->text(), "Save compressed");
    EXPECT_TRUE(first->isChecked());
    EXPECT_FALSE(second->isChecked());
    EXPECT_TRUE(first->isVisible());
    EXPECT_GT(second->mapTo(dialog.get(), QPoint()).y(), first->mapTo(dialog.get(), QPoint()).y());
    const int boxX = first->mapTo(dialog.get(), QPoint()).x();
    const int nameX = nameEdit->mapTo(dialog.get(), QPoint()).x();
    if (sidebar) {
        EXPECT_EQ(boxX, nameX);
    } else {
        EXPECT_LT(boxX, nameX);
        auto* bar = dialog->findChild<QWidget*>("sidebar");
        EXPECT_TRUE(bar == nullptr || !bar->isVisible());
    }
    EXPECT_EQ(nameEdit->text(), "a.psn");
    dialog->hide();
}

// Runs once with the side bar and once without.
INSTANTIATE_TEST_SUITE_P(SideBar, QtFileDialog, ::testing::Bool());

// The places bar of Qt's dialog lives in the user's Qt settings, shared by every Qt program of
// that user. Parameter: the user has places of their own, or no Qt settings yet.
class QtPlacesSetting : public FileDialogs, public ::testing::WithParamInterface<bool> {
protected:
    // Every other field keeps its default; nativeAllowed false makes the side bar a Qt widget that
    // can be found.
    FileDialogRequest Request(bool sidebar) {
        FileDialogRequest request;
        request.directory = QString::fromStdString(dir.Path());
        request.showSidebar = sidebar;
        request.nativeAllowed = false;
        return request;
    }
};

TEST_P(QtPlacesSetting, ADialogWithoutTheBarLeavesThemForTheNextDialog) {
    const bool ownPlaces = GetParam();
    std::filesystem::create_directories(dir / "tapes");
    const QStringList places{QUrl::fromLocalFile(QString::fromStdString(dir / "tapes")).toString(),
                             QUrl::fromLocalFile(QString::fromStdString(dir / "snap")).toString()};
    if (ownPlaces) {
        QSettings qt = QtUserSettings();
        qt.setValue("FileDialog/shortcuts", places);
        qt.setValue("FileDialog/sidebarWidth", 90);
    }

    // Deleting the barless dialog runs the keeper's destructor, which must put the places back
    // before the second dialog reads them.
    std::unique_ptr<QFileDialog> dialog = BuildFileDialog(nullptr, Request(false));
    dialog->show();
    QApplication::processEvents();
    dialog->reject();
    dialog.reset();

    if (ownPlaces) {
        QSettings qt = QtUserSettings();
        EXPECT_EQ(qt.value("FileDialog/shortcuts").toStringList().join(' ').toStdString(), places.join(' ').toStdString());
        EXPECT_EQ(qt.value("FileDialog/sidebarWidth").toInt(), 90);
    }
    dialog = BuildFileDialog(nullptr, Request(true));
    dialog->show();
    QApplication::processEvents();
    auto* bar = dialog->findChild<QListView*>("sidebar");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_GT(bar->width(), 0);
    // Even with no places of its own, a shown bar must list some rows.
    EXPECT_GT(bar->model()->rowCount(), 0);
    if (ownPlaces) {
        EXPECT_EQ(QUrl::toStringList(dialog->sidebarUrls()).join(' ').toStdString(), places.join(' ').toStdString());
    }
    dialog->reject();
}

INSTANTIATE_TEST_SUITE_P(OwnPlaces, QtPlacesSetting, ::testing::Bool());

TEST_F(FileDialogs, TheQtDialogHandsBackTheChosenFileAndTheBoxes) {
    // An empty runner makes Run show Qt's dialog.
    SetFileDialogRunner({});
    WriteWholeFile(dir / "snap/game.psn", "x");
    XmlWriteBool(Snapshot(), "save-snapshot-compressed", true);
    // Queued before the dialog runs, this fires inside its modal loop. The first box starts
    // checked because the stored compressed is true; the test unchecks it and checks the second.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QCheckBox*>("CheckOption1")->setChecked(false);
        dialog->findChild<QCheckBox*>("CheckOption2")->setChecked(true);
        dialog->selectFile("other");
        // a question the dialog should not ask would otherwise hold the test
        QTimer::singleShot(0, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "unexpected question: " << box->text().toStdString();
                box->reject();
            }
        });
        QMetaObject::invokeMethod(dialog, "accept");
    });
    std::string path = "snap/game.psn";
    bool packed = true, monitor = false;
    ASSERT_TRUE(ExecuteSnapSaveDialog(nullptr, "FormSnap", path, packed, monitor));
    // "other" has no dot and is no pipe or device, so the default "psn" is added.
    EXPECT_EQ(path, dir / "snap/other.psn");  // the default extension was added
    EXPECT_FALSE(packed);
    EXPECT_TRUE(monitor);
}

TEST_F(FileDialogs, TheQtDialogGivesATypedNameTheExtensionOfTheFilterTheUserChose) {
    SetFileDialogRunner({});
    WriteWholeFile(dir / "snap/out.bmp", "old");
    QString asked;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(types, nullptr);
        // as the user picks the second filter from the list
        types->setCurrentIndex(1);
        emit types->activated(1);
        emit types->textActivated(types->currentText());
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText("out");
        // the question names the file that is there under the completed name
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                asked = box->text();
                box->button(QMessageBox::Yes)->click();
            }
        });
        QMetaObject::invokeMethod(dialog, "accept");
    });
    std::string path = dir / "snap/picture.png";
    // The start path lies in "snap", so the dialog opens there and "out" is saved in it.
    ASSERT_TRUE(ExecuteSaveDialog(nullptr, "Save", "PNG pictures|*.png|BMP pictures|*.bmp", "png", path, true));
    EXPECT_EQ(path, dir / "snap/out.bmp");
    EXPECT_TRUE(asked.contains("out.bmp")) << asked.toStdString();
}

// A saved name against what already lies under it, through the replaceable runner and through
// Qt's dialog, typed as a user types it.
using filedialogtest::Lies;

// lies is what the test support creates at the "at" path before the test runs.
struct TypedNameCase {
    Lies lies;
    const char* at;     // where it lies, in the dialog's folder
    const char* typed;  // "<fd>": the held file's descriptor
    const char* saved;  // a relative name lies in the dialog's folder
    bool asked;         // Qt's dialog asked before replacing
};

void PrintTo(const TypedNameCase& c, std::ostream* os) { *os << '"' << c.typed << "\" over \"" << c.at << '"'; }

class SavedTypedName : public FileDialogs, public ::testing::WithParamInterface<TypedNameCase> {
protected:
    void SetUp() override {
        FileDialogs::SetUp();
        // heldFd is closed in TearDown only when it is not negative.
        heldFd = filedialogtest::MakeWhatLies(GetParam().lies, dir / GetParam().at);
    }
    void TearDown() override {
        if (heldFd >= 0) ::close(heldFd);
        FileDialogs::TearDown();
    }
    QString Typed() const { return filedialogtest::Typed(GetParam().typed, heldFd); }
    std::string Expected() const {
        const std::string saved = filedialogtest::Typed(GetParam().saved, heldFd).toStdString();
        // An absolute expected name is kept as it is; a relative one is joined to the temporary
        // folder.
        return saved.starts_with('/') ? saved : dir / saved;
    }
    // Saves under the one WAV filter with default "wav" and asks before replacing.
    bool Save(std::string& path) { return ExecuteSaveDialog(nullptr, "Save", "WAV sound|*.wav", "wav", path, true); }

    int heldFd = -1;
};

// A relative typed name is handed to the runner already joined to the temporary folder.
TEST_P(SavedTypedName, TakesAPipeADeviceOrAHeldDescriptorAsTypedFromTheRunner) {
    user.confirm = true;
    user.choose = Typed().startsWith('/') ? Typed() : QString::fromStdString(dir / Typed().toStdString());
    std::string path;
    ASSERT_TRUE(Save(path));
    EXPECT_EQ(path, Expected());
}

// The test support types the name into Qt's dialog and records the text of any question it is
// asked.
TEST_P(SavedTypedName, TakesAPipeADeviceOrAHeldDescriptorAsTypedInQtsDialog) {
    SetFileDialogRunner({});
    filedialogtest::FileDialogUser typing;
    typing.TypesAndAccepts(Typed());
    std::string path;
    ASSERT_TRUE(Save(path));
    EXPECT_EQ(path, Expected());
    EXPECT_EQ(!typing.question.isEmpty(), GetParam().asked) << typing.question.toStdString();
}

// Example rows: a FIFO, a link to one, /dev/null or a held descriptor is saved under the name as
// typed, with no question. "take" becomes "take.wav", and Qt asks only when take.wav exists. A
// regular file "plain" does not count as taken as typed, so the name becomes "plain.wav", which
// does not exist, and nothing is asked.
INSTANTIATE_TEST_SUITE_P(Table, SavedTypedName, ::testing::Values(
    TypedNameCase{Lies::kFifo, "wfifo", "wfifo", "wfifo", false},
    TypedNameCase{Lies::kLinkToFifo, "wlink", "wlink", "wlink", false},
    TypedNameCase{Lies::kFifo, "pipe.wav", "pipe.wav", "pipe.wav", false},
    TypedNameCase{Lies::kNothing, "", "/dev/null", "/dev/null", false},
    TypedNameCase{Lies::kNothing, "", "/dev/stdout", "/dev/stdout", false},
    // a held descriptor is written where it stands even when it is a regular file
    TypedNameCase{Lies::kHeldFile, "held", "/dev/fd/<fd>", "/dev/fd/<fd>", false},
    TypedNameCase{Lies::kNothing, "", "take", "take.wav", false},
    TypedNameCase{Lies::kFile, "take.wav", "take", "take.wav", true},
    TypedNameCase{Lies::kFile, "plain", "plain", "plain.wav", false}));
