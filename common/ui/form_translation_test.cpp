/*
 * Checks form translation against a fixture language file kept in the test data directory, which
 * SetUp makes the application directory so that LoadLanguage("fixture") finds it. TestForm builds
 * one window holding a control of each kind the keys address, each with an objectName for the
 * lookups; other tests build windows of their own. LanguageFileLimit instead writes a small file
 * and an oversized one into a temporary directory, and swaps in a message box runner that records
 * requests rather than showing them. TearDown frees the language and Qt's translation, so no test
 * sees another test's texts.
 */
#include "common/ui/form_translation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/app_paths.h"
#include "common/lang_text.h"
#include "common/test_support.h"
#include "common/ui/message_box.h"
#include "common/ui/qt_translation.h"
#include "common/ui/test_app.h"

namespace {

// The objectName matters because translation finds widgets by it alone. The parent owns the
// widget, which joins the parent's layout only if there is one; the plain windows in the error
// test just hold their children.
template <typename T>
T* Add(QWidget* parent, const char* name) {
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    if (parent->layout()) parent->layout()->addWidget(w);
    return w;
}

// A window with one control of every kind the language file can translate.
struct TestForm {
    // A parentless widget, so it is listed by QApplication::topLevelWidgets, which
    // TranslateAllWindows scans, even though it is never shown.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLabel* lblName;
    QLabel* stName;
    QLabel* lblKind;
    QLabel* lblUnicode;
    QPushButton* btnOk;
    QPushButton* btnTwoLines;
    QCheckBox* checkFast;
    QRadioButton* rbHex;
    QGroupBox* gbMode;
    QGroupBox* rgRadix;
    QTabWidget* tabs;
    QWidget* tabGeneral;
    QWidget* tabSound;
    QMenu* miFile;
    QAction* miOpen;
    QTreeWidget* listViewTape;
    QTableWidget* sgRegs;
    QTreeWidget* treePages;
    QComboBox* cbModel;

    TestForm() {
        window->setObjectName("FormTest");
        // The built-in title, checked again when no language file can be found.
        window->setWindowTitle("Skúšobné okno");
        new QVBoxLayout(window.get());
        // The sub-menu and its action get objectNames too, since findChildren reaches them beneath
        // the menu bar.
        auto* menuBar = Add<QMenuBar>(window.get(), "MainMenu");
        miFile = menuBar->addMenu("Súbor");
        miFile->setObjectName("MiFile");
        miOpen = miFile->addAction("Otvoriť...");
        miOpen->setObjectName("MiOpen");
        lblName = Add<QLabel>(window.get(), "LblName");
        stName = Add<QLabel>(window.get(), "StName");
        lblKind = Add<QLabel>(window.get(), "LblKind");
        // Built-in text that must survive, to show that no key applies to this label.
        lblKind->setText("built in");
        lblUnicode = Add<QLabel>(window.get(), "LblUnicode");
        btnOk = Add<QPushButton>(window.get(), "BtnOk");
        btnTwoLines = Add<QPushButton>(window.get(), "BtnTwoLines");
        checkFast = Add<QCheckBox>(window.get(), "CheckFast");
        rbHex = Add<QRadioButton>(window.get(), "RbHex");
        gbMode = Add<QGroupBox>(window.get(), "GbMode");
        rgRadix = Add<QGroupBox>(window.get(), "RgRadix");
        tabs = Add<QTabWidget>(window.get(), "PageControl");
        // addTab moves the page into the tab widget's stack, so SetTabPageCaption's upward walk
        // reaches the QTabWidget.
        tabGeneral = new QWidget;
        tabGeneral->setObjectName("TabGeneral");
        tabs->addTab(tabGeneral, "Všeobecné");
        // a page of a page control without tabs, as the settings window keeps them
        auto* pages = Add<QStackedWidget>(window.get(), "Pages");
        // Only the stack and the window lie above this page, and PageControl is a sibling, so only
        // the page's windowTitle can change.
        tabSound = new QWidget;
        tabSound->setObjectName("TabSound");
        pages->addWidget(tabSound);
        // Three header columns, so a test can show that a column with no key keeps its header.
        listViewTape = Add<QTreeWidget>(window.get(), "ListViewTape");
        listViewTape->setHeaderLabels({"Meno", "Štart", "Dĺžka"});
        sgRegs = Add<QTableWidget>(window.get(), "SgRegs");
        sgRegs->setColumnCount(2);
        sgRegs->setHorizontalHeaderLabels({"Reg", "Hodnota"});
        treePages = Add<QTreeWidget>(window.get(), "TreePages");
        // In pre-order the nodes are index 0 for the first top-level node, 1 and 2 for its two
        // children, and 3 for the last top-level node.
        auto* machine = new QTreeWidgetItem(treePages, QStringList{"Stroj"});
        new QTreeWidgetItem(machine, QStringList{"Model"});
        new QTreeWidgetItem(machine, QStringList{"Zobrazenie"});
        new QTreeWidgetItem(treePages, QStringList{"Zvuk"});
        cbModel = Add<QComboBox>(window.get(), "CbModel");
        cbModel->addItems({"PMD 85-1", "PMD 85-2", "PMD 85-3"});
        // Selects the item the fixture translates, to check that the index stays and the shown
        // text follows the new item text.
        cbModel->setCurrentIndex(1);
    }
};

// Walks in the same pre-order as SetTreeNode's count, and gives an empty string past the last
// node.
QString TreeText(QTreeWidget* tree, int node) {
    QTreeWidgetItemIterator it(tree);
    for (int i = 0; i < node && *it; ++i) ++it;
    return *it ? (*it)->text(0) : QString();
}

}  // namespace

class FormTranslation : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        // The directory is saved here and restored in TearDown, so later tests read their files
        // from their own places.
        savedDir = AppDir;
        AppDir = std::string(ZV_TEST_DATA_DIR) + "/";
    }
    void TearDown() override {
        // Frees the loaded language and returns Qt to its English texts.
        FreeLanguage();
        UseQtTranslation({});
        AppDir = savedDir;
    }
    std::string savedDir;
};

TEST_F(FormTranslation, TranslatesEveryKindOfControlOfAWindow) {
    TestForm form;
    LoadLanguage("fixture");

    EXPECT_EQ(form.window->windowTitle(), "Translated window");
    // A form Hint reaches the window itself, and its line break comes from ExpandNewlines.
    EXPECT_EQ(form.window->toolTip(), "Window\nhint");
    // captions keep their backslashes, but for a button's; hints turn them into line breaks
    EXPECT_EQ(form.lblName->text(), "C:\\tapes\\a.ptp");
    EXPECT_EQ(form.btnTwoLines->text(), "Register\nRestore");
    EXPECT_EQ(form.rbHex->text(), "Hex\\Dec");
    EXPECT_EQ(form.btnOk->toolTip(), "First line\nSecond line");
    EXPECT_EQ(form.stName->text(), "Static text");
    EXPECT_EQ(form.btnOk->text(), "OK");
    // Leading and trailing spaces and the ";" survive, as captions are taken as they stand.
    EXPECT_EQ(form.checkFast->text(), "  Fast; really  ");
    EXPECT_EQ(form.gbMode->title(), "Mode");
    EXPECT_EQ(form.rgRadix->title(), "Radix");
    EXPECT_EQ(form.tabs->tabText(0), "General");
    EXPECT_EQ(form.tabSound->windowTitle(), "Sound");
    EXPECT_EQ(form.miFile->title(), "&File");
    EXPECT_EQ(form.miOpen->text(), "&Open...");
    // The menu action's tool tip must not be the hint, because menu entries take no hint.
    EXPECT_NE(form.miOpen->toolTip(), "Menu items take no hint");
    // Non-ASCII text arrives intact through the UTF-8 conversion.
    EXPECT_EQ(form.lblUnicode->text(), "Zvoľte jazyk");

    QTreeWidgetItem* header = form.listViewTape->headerItem();
    EXPECT_EQ(header->text(0), "Name");
    // The middle column keeps its built-in header; only the columns with keys change.
    EXPECT_EQ(header->text(1), "Štart");
    EXPECT_EQ(header->text(2), "Length");
    EXPECT_EQ(form.sgRegs->horizontalHeaderItem(0)->text(), "Reg");
    EXPECT_EQ(form.sgRegs->horizontalHeaderItem(1)->text(), "Value");

    // nodes are counted over the whole tree, children included
    EXPECT_EQ(TreeText(form.treePages, 0), "Machine");
    EXPECT_EQ(TreeText(form.treePages, 1), "Model");
    EXPECT_EQ(TreeText(form.treePages, 2), "Display");
    EXPECT_EQ(TreeText(form.treePages, 3), "Sound");

    // The item's text changes while the selection stays on it, so the current text shows the
    // translation.
    EXPECT_EQ(form.cbModel->itemText(1), "PMD 85-2 (translated)");
    EXPECT_EQ(form.cbModel->currentIndex(), 1);
    EXPECT_EQ(form.cbModel->currentText(), "PMD 85-2 (translated)");
}

TEST_F(FormTranslation, MatchesKindsAndPropertiesExactly) {
    TestForm form;
    LoadLanguage("fixture");
    // The label keeps its built-in text: kinds and properties are compared exactly, so no fixture
    // key reaches it.
    EXPECT_EQ(form.lblKind->text(), "built in");
}

TEST_F(FormTranslation, AnErrorEndsOnlyItsOwnWindowsSection) {
    // All three windows exist at once, so one LoadLanguage call translates each from its own
    // section.
    QWidget broken;
    broken.setObjectName("FormBroken");
    auto* first = Add<QLabel>(&broken, "LblFirst");
    auto* items = Add<QComboBox>(&broken, "CbItems");
    items->addItems({"a", "b"});
    auto* after = Add<QLabel>(&broken, "LblAfter");
    QWidget second;
    second.setObjectName("FormSecond");
    auto* other = Add<QLabel>(&second, "LblOther");
    auto* other2 = Add<QLabel>(&second, "LblOther2");
    auto* otherCombo = Add<QComboBox>(&second, "CbOther");
    otherCombo->addItem("x");
    TestForm form;

    LoadLanguage("fixture");

    EXPECT_EQ(first->text(), "Applied before the error");
    // Item 1 is unchanged: the combo key failed, and that failure ended the FormBroken section.
    EXPECT_EQ(items->itemText(1), "b");
    // A key after the failing one in the same section is never applied.
    EXPECT_EQ(after->text(), "");
    // The second window's section is still applied after the broken section ended.
    EXPECT_EQ(other->text(), "Second window");
    EXPECT_EQ(other2->text(), "");
    // the section after the broken one, and the one of a missing window, change nothing else
    EXPECT_EQ(form.window->windowTitle(), "Translated window");
    EXPECT_EQ(form.lblName->text(), "C:\\tapes\\a.ptp");
}

TEST_F(FormTranslation, AWindowMadeLaterIsTranslatedFromTheLoadedFile) {
    LoadLanguage("fixture");
    // Created after the language was loaded, so LoadLanguage never reached this window.
    TestForm form;
    EXPECT_EQ(form.btnOk->text(), "");
    TranslateWindow(form.window.get());
    EXPECT_EQ(form.btnOk->text(), "OK");
}

TEST_F(FormTranslation, TheLanguageFileIsFoundWhateverTheCaseOfTheName) {
    TestForm form;
    // The language name in a different case still finds the file.
    LoadLanguage("FIXTURE");
    EXPECT_EQ(form.window->windowTitle(), "Translated window");
    EXPECT_EQ(form.btnOk->text(), "OK");
}

TEST_F(FormTranslation, WithoutALanguageFileTheBuiltInCaptionsStay) {
    TestForm form;
    // The result is not checked here; only the built-in captions staying matters.
    LoadLanguage("no-such-language");
    EXPECT_EQ(form.window->windowTitle(), "Skúšobné okno");
    EXPECT_EQ(form.tabs->tabText(0), "Všeobecné");
    EXPECT_EQ(form.cbModel->itemText(1), "PMD 85-2");
}

// A language file too large to read is told in a box naming it, in the language in use, which
// stays; a window's name written again in a file translates it from its later section.
class LanguageFileLimit : public FormTranslation {
protected:
    void SetUp() override {
        FormTranslation::SetUp();
        // Replaced after the base SetUp, so only the two files written below exist under Lang/.
        AppDir = dir.Path();
        // Two sections whose names differ only in case, to check that the later one decides the
        // title.
        WriteWholeFile(dir / "Lang/small.ini",
                       "[Common]\nerr.LanguageTooLarge.Title=Too large\nerr.LanguageTooLarge.Message=Not read: %1\n"
                       "[FormTest]\nform.x.Caption=first\n[formtest]\nform.x.Caption=Small\n");
        // The comment line of kMaxIniFileSize characters pushes the file past the limit, while its
        // section would set the title "Huge" if the file were read.
        WriteWholeFile(dir / "Lang/huge.ini", "[FormTest]\nform.x.Caption=Huge\n;" + std::string(kMaxIniFileSize, 'x'));
        // Records each request and answers Ok, so no dialog blocks the test; the previous runner
        // comes back in TearDown before the base TearDown frees the language.
        saved = SetMessageBoxRunner([this](QWidget*, const MessageBoxRequest& request) {
            boxes.push_back(request);
            return BoxResult::Ok;
        });
    }
    void TearDown() override {
        SetMessageBoxRunner(saved);
        FormTranslation::TearDown();
    }
    TempDir dir;
    MessageBoxRunner saved;
    std::vector<MessageBoxRequest> boxes;
};

TEST_F(LanguageFileLimit, AFileTooLargeIsToldAndTheLanguageInUseStays) {
    TestForm form;
    ASSERT_TRUE(LoadLanguage("small"));
    EXPECT_EQ(form.window->windowTitle(), "Small");
    EXPECT_TRUE(boxes.empty());

    EXPECT_FALSE(LoadLanguage("huge"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, BoxIcon::Error);
    EXPECT_EQ(boxes[0].title, "Too large");
    // The box names the full path of the refused file.
    EXPECT_EQ(boxes[0].text, "Not read: " + dir / "Lang/huge.ini");
    EXPECT_EQ(form.window->windowTitle(), "Small");
    // Texts of the Common section still come from small.ini, so the store was not replaced.
    EXPECT_EQ(LangText("Common", "err.LanguageTooLarge.Title"), "Too large");
}

TEST_F(LanguageFileLimit, BeforeAnyLanguageTheBoxSaysItInEnglish) {
    TestForm form;
    EXPECT_FALSE(LoadLanguage("huge"));
    ASSERT_EQ(boxes.size(), 1u);
    // No language file could give the texts yet, so the English fallback in LoadLanguage fills
    // both title and message.
    EXPECT_EQ(boxes[0].title, "Language not loaded");
    EXPECT_EQ(boxes[0].text, "The language file " + dir / "Lang/huge.ini" + " is larger than 1 MiB, so it was not read.");
    // A refused file translates nothing, so the built-in title stays.
    EXPECT_EQ(form.window->windowTitle(), "Skúšobné okno");
}

TEST(QtLocaleOfLanguage, SlovakHasQtsSlovakAndEveryOtherLanguageQtsEnglish) {
    EXPECT_EQ(QtLocaleOfLanguage("slovensky"), "sk");
    EXPECT_EQ(QtLocaleOfLanguage("Slovensky"), "sk");
    EXPECT_EQ(QtLocaleOfLanguage("english"), "");
    EXPECT_EQ(QtLocaleOfLanguage("fixture"), "");
    EXPECT_EQ(QtLocaleOfLanguage(""), "");
}

TEST_F(FormTranslation, QtsOwnButtonsSpeakTheLoadedLanguage) {
    // Qt's button texts come from its own translation files, so without the Slovak one there is
    // nothing to check.
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_sk.qm"))
        GTEST_SKIP() << "Qt's Slovak translation (Debian's qt6-translations-l10n) is not installed";
    AppDir = std::string(ZV_SOURCE_DIR) + "/data/";
    // Builds fresh dialogs on each call, so their texts come from whatever translation is
    // installed at that moment.
    auto texts = [] {
        QMessageBox question(QMessageBox::Question, "?", "?", QMessageBox::Yes | QMessageBox::No);
        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        return std::pair(question.button(QMessageBox::Yes)->text(), buttons.button(QDialogButtonBox::Cancel)->text());
    };

    LoadLanguage("slovensky");
    EXPECT_EQ(texts(), std::pair(QString("Án&o"), QString("Zrušiť")));
    // Switching to english removes Qt's Slovak again.
    LoadLanguage("english");
    EXPECT_EQ(texts(), std::pair(QString("&Yes"), QString("Cancel")));
}

TEST_F(FormTranslation, ALocaleWithoutQtsTranslationLeavesQtsEnglish) {
    UseQtTranslation("sk");
    // A locale Qt has no translation for fails, and Qt's English then shows even though Slovak was
    // installed before.
    EXPECT_FALSE(UseQtTranslation("xx"));
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), "Cancel");
}
