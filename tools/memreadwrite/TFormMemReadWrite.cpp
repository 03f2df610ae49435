/*
 * Builds the modal load/save dialog and keeps its widgets and the MemReadWrite logic in step.
 * Numbers go from the fields into logic_ through Fields and ReadFieldsSilently, and come back from
 * logic_ into the fields through ShowValues and ShowLength. Setup must come before a showing.
 * setVisible then runs PrepareShow: on the first showing it reads the saved settings into logic_
 * and the widgets, and on every showing it sets the title, checks the load file and chooses which
 * controls are visible. OK passes the fields to logic_.Transfer, with the dialog itself as the
 * MemReadWriteUi that answers its questions and warnings; done and the destructor write the
 * settings back.
 */
#include "TFormMemReadWrite.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/file_helpers.h"
#include "common/lang_text.h"
#include "common/settings_xml.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/form_translation.h"
#include "common/ui/message_box.h"
#include "common/ui/named_label.h"
#include "common/ui/number_edit.h"
#include "common/ui/window_position.h"

// Global handle to the dialog. The destructor clears it only when it still points at the object
// being destroyed.
TFormMemReadWrite* FormMemReadWrite = nullptr;

namespace {

// Index of the RAM entry in CbReadFrom. Any other index is taken as ROM when the choice goes into
// logic_.
constexpr int kSourceRam = 0;   // CbReadFrom items: RAM, ROM

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Creates a number field limited to five characters, which fits the forms the tests show: five
// decimal digits, or # followed by four hex digits. Reading and writing the number goes through
// the NumberEdit attached for the given width.
QLineEdit* NumberField(QWidget* owner, const char* name, const char* hint, NumberWidth width)
{
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setToolTip(QString::fromUtf8(hint));
    edit->setMaxLength(5);
    NumberEdit::Attach(edit, width, false);
    return edit;
}

// Gives -1 when the field has no NumberEdit. -1 lies outside every range ReadValues accepts, so
// such a field counts as invalid.
int FieldValue(const QLineEdit* edit)
{
    const NumberEdit* number = NumberEdit::Of(edit);
    return number ? number->Value() : -1;
}

// The radix is set before the value so that the value is written in the chosen radix. Does nothing
// for a field without a NumberEdit.
void ShowField(QLineEdit* edit, bool hex, int value)
{
    if (NumberEdit* number = NumberEdit::Of(edit)) {
        number->SetHex(hex);
        number->SetValue(value);
    }
}

}  // namespace

TFormMemReadWrite::TFormMemReadWrite(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormMemReadWrite"));
    setModal(true);

    EditFile = new QLineEdit(this);
    EditFile->setObjectName(QStringLiteral("EditFile"));
    EditFile->setMinimumWidth(260);
    BbSelectFile = new QToolButton(this);
    BbSelectFile->setObjectName(QStringLiteral("BbSelectFile"));
    BbSelectFile->setText(QStringLiteral("..."));
    LblFile = NamedLabel(this, "LblFile", "Súbor:", EditFile);
    MeStart = NumberField(this, "MeStart", "Začiatočná adresa", NumberWidth::Word);
    LblStart = NamedLabel(this, "LblStart", "Štart:", MeStart);
    MeLength = NumberField(this, "MeLength", "Dĺžka bloku", NumberWidth::Word);
    LblLength = NamedLabel(this, "LblLength", "Dĺžka:", MeLength);
    MePage = NumberField(this, "MePage", "Port mapovania pamäti", NumberWidth::Byte);
    LblPage = NamedLabel(this, "LblPage", "Mapovanie:", MePage);
    CheckRun = new QCheckBox(QString::fromUtf8("Spustiť od adresy"), this);
    CheckRun->setObjectName(QStringLiteral("CheckRun"));
    MeRun = NumberField(this, "MeRun", "Začiatočná adresa", NumberWidth::Word);
    // MeRun stays disabled until CheckRun is checked. From then on, PrepareShow and CheckRunClick
    // set its state.
    MeRun->setEnabled(false);
    CbReadFrom = new QComboBox(this);
    CbReadFrom->setObjectName(QStringLiteral("CbReadFrom"));
    CbReadFrom->addItems({QStringLiteral("RAM"), QStringLiteral("ROM")});
    CbReadFrom->setToolTip(QString::fromUtf8("Pri modeloch, kde sa pamäť stránkuje, určuje zdrojovú stránku"));
    LblReadFrom = NamedLabel(this, "LblReadFrom", "Čítať z:", CbReadFrom);
    CheckRemap = new QCheckBox(QString::fromUtf8("Preadresovať pamäť 0Cxxxh"), this);
    CheckRemap->setObjectName(QStringLiteral("CheckRemap"));
    CheckRemap->setToolTip(QString::fromUtf8(
        "Pamäť vedľa videopamäte sa preadresuje do jednej súvislej oblasti 0C000h - 0CFFFh"));
    CheckHex = new QCheckBox(QString::fromUtf8("Hexa hodnoty"), this);
    CheckHex->setObjectName(QStringLiteral("CheckHex"));
    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QString::fromUtf8("Zrušiť"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));

    auto* file = new QHBoxLayout;
    file->addWidget(EditFile, 1);
    file->addWidget(BbSelectFile);
    auto* grid = new QGridLayout;
    grid->addWidget(LblFile, 0, 0);
    grid->addLayout(file, 0, 1, 1, 3);
    grid->addWidget(LblStart, 1, 0);
    grid->addWidget(MeStart, 1, 1);
    grid->addWidget(LblLength, 1, 2);
    grid->addWidget(MeLength, 1, 3);
    grid->addWidget(LblPage, 2, 0);
    grid->addWidget(MePage, 2, 1);
    grid->addWidget(LblReadFrom, 2, 2);
    grid->addWidget(CbReadFrom, 2, 3);
    grid->addWidget(CheckRun, 3, 0, 1, 2);
    grid->addWidget(MeRun, 3, 3);
    grid->addWidget(CheckRemap, 4, 0, 1, 4);
    grid->addWidget(CheckHex, 5, 0, 1, 4);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // textEdited fires only when the user types, not on setText. fileNameEdited_ therefore marks
    // only names the user changed, and only those names are re-measured by EditFileExit.
    connect(EditFile, &QLineEdit::textEdited, this, [this] { EditFileChange(); });
    connect(EditFile, &QLineEdit::editingFinished, this, [this] { EditFileExit(); });
    connect(BbSelectFile, &QToolButton::clicked, this, [this] { BbSelectFileClick(); });
    connect(CheckHex, &QCheckBox::clicked, this, [this] { CheckHexClick(); });
    connect(CheckRun, &QCheckBox::clicked, this, [this] { CheckRunClick(); });
    // These options have no other effect on the window, so they go straight into logic_.
    connect(CheckRemap, &QCheckBox::toggled, this, [this](bool on) { logic_.SetRemapping(on); });
    // This also fires when PrepareShow calls setCurrentIndex, which keeps logic_.SourceRam in line
    // with the box.
    connect(CbReadFrom, &QComboBox::currentIndexChanged, this,
            [this](int index) { logic_.SetSourceRam(index == kSourceRam); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { reject(); });

    TranslateWindow(this);
}

TFormMemReadWrite::~TFormMemReadWrite()
{
    // The settings are written again here. WriteSettings does nothing while the settings were
    // never read, so a dialog that was never shown leaves them untouched.
    SaveSettings();
    if (FormMemReadWrite == this)
        FormMemReadWrite = nullptr;
}

void TFormMemReadWrite::Setup(int model, ChipMemory* memory, int direction)
{
    // Only passes the values on. The widgets take the new model and direction at the next
    // PrepareShow.
    logic_.Setup(model, memory, direction);
}

bool TFormMemReadWrite::PrepareLoadFile(const std::string& path)
{
    // The window would only clear the name of what is no file to load (a folder, a pipe, a
    // device, a name that is gone) and show OK disabled: the load's own message says why.
    if (FileSizeOf(path) < 0) {
        ShowLangMessage(isVisible() ? this : parentWidget(), MemReadWrite::kSection, "err.OpenFile.Title",
                        "err.OpenFile.Message", BoxIcon::Warning);
        return false;
    }
    // PrepareShow has to run first. On the first showing it reads the settings, which would
    // otherwise overwrite the file name and length set just after.
    PrepareShow();
    logic_.PrepareLoadFile(path);
    EditFile->setText(Q(logic_.FileName()));
    ShowLength();
    // Takes the start, page and run fields into logic_ together with the length just shown, so the
    // members match what the fields show.
    ReadFieldsSilently();
    BtnOK->setEnabled(true);
    // setText counts as no edit, so the flag is cleared for EditFileExit.
    fileNameEdited_ = false;
    return true;
}

// ---- Showing ----

void TFormMemReadWrite::setVisible(bool visible)
{
    // Prepared before the window system has the window, so that the window manager gets its
    // place with it.
    if (visible && isHidden())
        PrepareShow();
    QDialog::setVisible(visible);
}

void TFormMemReadWrite::PrepareShow()
{
    const pugi::xml_node element = XmlFindNode(SettingsNodes, MemReadWrite::kSettingsElement);
    // True only until ReadSettings has run once. The widgets are therefore filled from the
    // settings on the first showing only, and later showings keep what the user left in them.
    const bool firstShow = logic_.SettingsPending();
    if (firstShow) {
        logic_.ReadSettings(element);
        EditFile->setText(Q(logic_.FileName()));
        // Index 1 is ROM.
        CbReadFrom->setCurrentIndex(logic_.SourceRam() ? kSourceRam : 1);
        CheckHex->setChecked(logic_.Hex());
        CheckRemap->setChecked(logic_.Remapping());
    }
    setWindowTitle(Q(LangText(MemReadWrite::kSection,
                              logic_.IsSave() ? "text.SaveMemToFile.Caption" : "text.LoadFileToMem.Caption")));
    // For a load, the name in the field is checked again on every showing. A missing file clears
    // the name and leaves OK disabled; an existing file sets the length to its size, capped at
    // 10000h.
    if (!logic_.IsSave()) {
        logic_.SetFileName(EditFile->text().toStdString());
        BtnOK->setEnabled(logic_.CheckLoadFile());
        EditFile->setText(Q(logic_.FileName()));
    }
    CheckRun->setEnabled(!logic_.IsSave());
    // The run address can only be typed for a load with CheckRun checked.
    MeRun->setEnabled(!logic_.IsSave() && CheckRun->isChecked());
    // Comes after CheckLoadFile so that the length field shows the file's length.
    ShowValues();
    CbReadFrom->setVisible(logic_.ReadFromVisible());
    LblReadFrom->setVisible(logic_.ReadFromVisible());
    CheckRemap->setVisible(logic_.RemapVisible());
    MePage->setVisible(logic_.PageVisible());
    LblPage->setVisible(logic_.PageVisible());
    fileNameEdited_ = false;
    // With its controls as it shows them, the window has the size it shows with.
    if (firstShow)
        RestoreWindowPosition(this, element);
}

MemReadWrite::Fields TFormMemReadWrite::Fields() const
{
    return {FieldValue(MeStart), FieldValue(MeLength), FieldValue(MePage), FieldValue(MeRun)};
}

void TFormMemReadWrite::ReadFieldsSilently()
{
    // ReadValues' result is dropped, so no warning appears here. Only Transfer on OK reports bad
    // values.
    logic_.ReadValues(Fields());
}

void TFormMemReadWrite::ShowValues()
{
    const bool hex = logic_.Hex();
    ShowField(MeStart, hex, logic_.Start());
    // A length of 10000h shows as 0 (10000h & FFFFh), which ReadValues reads back as 10000h.
    ShowField(MeLength, hex, logic_.LengthFieldValue());
    ShowField(MePage, hex, logic_.Page());
    ShowField(MeRun, hex, logic_.RunAddress());
}

void TFormMemReadWrite::ShowLength()
{
    // Only the length changes when a file is picked, so the other fields keep what was typed.
    ShowField(MeLength, logic_.Hex(), logic_.LengthFieldValue());
}

// ---- Handlers ----

void TFormMemReadWrite::EditFileChange()
{
    fileNameEdited_ = true;
}

void TFormMemReadWrite::EditFileExit()
{
    const std::string name = EditFile->text().toStdString();
    logic_.SetFileName(name);
    // Only a load whose name was typed is re-measured. A save, or a load whose name was not typed,
    // just needs a non-empty name for OK.
    if (!logic_.IsSave() && fileNameEdited_) {
        // An empty name gives -1 without asking the file system. A relative name is resolved
        // against the program folder first.
        const int64_t size = name.empty() ? -1 : FileSizeOf(MakeAbsolutePath(name));
        BtnOK->setEnabled(size >= 0);
        if (size >= 0) {
            // The fields are read first so that the typed start, page and run values are kept in
            // logic_ while the length changes.
            ReadFieldsSilently();
            logic_.PrepareLoadFile(MakeAbsolutePath(name));
            // The name as typed replaces the one PrepareLoadFile derived, so logic_ matches the
            // field's text.
            logic_.SetFileName(name);
            ShowLength();
            // Takes the length back as the field now shows it. For example, a file of 10000h bytes
            // or more shows 0, which reads back as 10000h.
            ReadFieldsSilently();
        }
    } else {
        BtnOK->setEnabled(!name.empty());
    }
    fileNameEdited_ = false;
}

void TFormMemReadWrite::BbSelectFileClick()
{
    // The file dialog opens at the current file as an absolute path, or with an empty path when
    // there is no name.
    std::string path = logic_.FileName().empty() ? std::string() : MakeAbsolutePath(logic_.FileName());
    const char* section = MemReadWrite::kSection;
    // A save target needs no size: the name is stored relative and OK is enabled.
    if (logic_.IsSave()) {
        if (!ExecuteSaveDialog(this, LangText(section, "text.SaveDlg.Title"), LangText(section, "text.SaveDlg.Filter"),
                               "", path, false))
            return;
        logic_.SetFileName(MakeRelativePath(path));
        EditFile->setText(Q(logic_.FileName()));
        BtnOK->setEnabled(true);
        return;
    }
    if (!ExecuteOpenDialog(this, LangText(section, "text.OpenDlg.Title"), LangText(section, "text.OpenDlg.Filter"), "",
                           path))
        return;
    // Same order as after a typed name: fields in, the file's size as the length, the length
    // shown, fields in again.
    ReadFieldsSilently();
    logic_.PrepareLoadFile(path);
    EditFile->setText(Q(logic_.FileName()));
    ShowLength();
    ReadFieldsSilently();
    BtnOK->setEnabled(true);
    fileNameEdited_ = false;
}

void TFormMemReadWrite::CheckHexClick()
{
    // What was typed is read in the radix it was typed in, then shown in the new one.
    ReadFieldsSilently();
    // SetHex comes before ShowValues so that every field is rewritten in the new radix. For
    // example, 01234 typed in decimal shows as #04D2.
    logic_.SetHex(CheckHex->isChecked());
    ShowValues();
}

void TFormMemReadWrite::CheckRunClick()
{
    // BtnOKClick reads CheckRun again, so the flag in logic_ follows the box even when the box
    // changed without a click.
    logic_.SetRunChecked(CheckRun->isChecked());
    MeRun->setEnabled(!logic_.IsSave() && CheckRun->isChecked());
}

void TFormMemReadWrite::BtnOKClick()
{
    // The name and the run flag are taken straight from the widgets before Transfer, whatever the
    // handlers tracked.
    logic_.SetFileName(EditFile->text().toStdString());
    logic_.SetRunChecked(CheckRun->isChecked());
    // The dialog passes itself as the MemReadWriteUi. kInvalid keeps the dialog open with focus on
    // the start field. kDone, kDeclined and kFailed all accept it, so a declined replace still
    // closes it as Accepted.
    if (logic_.Transfer(Fields(), *this) == MemReadWrite::Result::kInvalid) {
        MeStart->setFocus();
        return;
    }
    accept();
}

void TFormMemReadWrite::done(int result)
{
    // accept and reject both go through done, so the settings are written at each close and not
    // only when the dialog is destroyed.
    SaveSettings();
    QDialog::done(result);
}

void TFormMemReadWrite::SaveSettings()
{
    // The frame's position is stored as x and y next to the field values.
    const QPoint place = WindowFramePlace(this);
    // When XmlFindNode gives an empty node, WriteSettings skips it.
    logic_.WriteSettings(XmlFindNode(SettingsNodes, MemReadWrite::kSettingsElement), place.x(), place.y());
}

// ---- MemReadWriteUi ----

bool TFormMemReadWrite::AskReplace(const std::string& path)
{
    // Only Yes replaces. No, or any other result of the box, keeps the old file.
    return ShowLangMessage(this, MemReadWrite::kSection, "err.ExistsFile.Title", "err.ExistsFile.Message",
                           BoxIcon::Question, BoxButtons::YesNo, path) == BoxResult::Yes;
}

void TFormMemReadWrite::ShowWarning(std::string_view titleKey, std::string_view messageKey)
{
    ShowLangMessage(this, MemReadWrite::kSection, titleKey, messageKey, BoxIcon::Warning);
}
