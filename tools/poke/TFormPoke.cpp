#include "TFormPoke.h"

#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHelpEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QToolTip>
#include <QVBoxLayout>

#include <filesystem>

#include "common/app_paths.h"
#include "common/file_helpers.h"
#include "common/lang_text.h"
#include "common/settings_xml.h"
#include "common/text_stream.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/form_translation.h"
#include "common/ui/message_box.h"
#include "common/ui/named_label.h"
#include "common/ui/number_edit.h"
#include "common/ui/window_position.h"
#include "settings/logic/model_index.h"

TFormPoke* FormPoke = nullptr;

namespace {

constexpr const char* kSection = "FormPoke";
constexpr const char* kElement = "Poke";
constexpr const char* kNoteHint = "DoubleClick na poznámku označí/odznačí položky v danej skupine";
constexpr const char* kDragFormat = "application/x-zoravex-poke-entry";

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The list of pokes: a left press remembers its point, a drag from there may be dropped only
// onto the list itself.
class PokeListBox : public QListWidget {
public:
    PokeListBox(QWidget* parent, std::function<void(const QPoint&)> pressed, std::function<void(const QPoint&)> dropped)
        : QListWidget(parent), pressed_(std::move(pressed)), dropped_(std::move(dropped))
    {
        setAcceptDrops(true);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            pressAt_ = event->position().toPoint();
            pressed_(pressAt_);
        }
        QListWidget::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (event->buttons().testFlag(Qt::LeftButton) && itemAt(pressAt_) &&
            (event->position().toPoint() - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
            auto* drag = new QDrag(this);
            auto* data = new QMimeData;
            data->setData(QString::fromLatin1(kDragFormat), {});
            drag->setMimeData(data);
            drag->exec(Qt::MoveAction);
            return;
        }
        QListWidget::mouseMoveEvent(event);
    }
    // The list's hint is about the notes: it shows only over one.
    bool viewportEvent(QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return QListWidget::viewportEvent(event);
        auto* help = static_cast<QHelpEvent*>(event);
        const QListWidgetItem* item = itemAt(help->pos());
        if (item && !item->flags().testFlag(Qt::ItemIsUserCheckable))
            QToolTip::showText(help->globalPos(), toolTip(), viewport());
        else
            QToolTip::hideText();
        return true;
    }
    void dragEnterEvent(QDragEnterEvent* event) override { Accept(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { Accept(event); }
    void dropEvent(QDropEvent* event) override
    {
        if (event->source() != this)
            return;
        event->acceptProposedAction();
        dropped_(event->position().toPoint());
    }

private:
    void Accept(QDragMoveEvent* event)
    {
        if (event->source() == this && count() > 0)
            event->acceptProposedAction();
        else
            event->ignore();
    }

    std::function<void(const QPoint&)> pressed_;
    std::function<void(const QPoint&)> dropped_;
    QPoint pressAt_;
};

QPushButton* Button(QWidget* owner, const char* name, const char* caption, int tag = 0)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), owner);
    button->setObjectName(QString::fromLatin1(name));
    button->setProperty("Tag", tag);
    button->setAutoDefault(false);
    return button;
}

QLineEdit* NumberField(QWidget* owner, const char* name, NumberWidth width)
{
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(QString::fromLatin1(name));
    NumberEdit::Attach(edit, width, true);
    return edit;
}

int FieldValue(const QLineEdit* edit) { return NumberEdit::Of(edit)->Value(); }

}  // namespace

TFormPoke::TFormPoke(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormPoke"));
    setWindowTitle(QStringLiteral("Poke"));
    setModal(true);

    MeAddress = NumberField(this, "MeAddress", NumberWidth::Word);
    LblAddress = NamedLabel(this, "LblAddress", "Adresa:", MeAddress);
    MeValue = NumberField(this, "MeValue", NumberWidth::Byte);
    LblValue = NamedLabel(this, "LblValue", "Hodnota:", MeValue);
    BtnAdd = Button(this, "BtnAdd", "Pridať", 0);
    BtnInsert = Button(this, "BtnInsert", "Vložiť", 1);
    CheckHex = new QCheckBox(QStringLiteral("Hexa hodnoty"), this);
    CheckHex->setObjectName(QStringLiteral("CheckHex"));
    CheckHex->setChecked(true);
    CheckRemap = new QCheckBox(QString::fromUtf8("Preadresovať pamäť 0C000h - 0CFFFh"), this);
    CheckRemap->setObjectName(QStringLiteral("CheckRemap"));
    CheckRemap->setEnabled(false);
    EditNote = new QLineEdit(this);
    EditNote->setObjectName(QStringLiteral("EditNote"));
    LblNote = NamedLabel(this, "LblNote", "Poznámka:", EditNote);
    BtnAddNote = Button(this, "BtnAddNote", "Pridať", 0);
    BtnInsertNote = Button(this, "BtnInsertNote", "Vložiť", 1);
    ClbPokeList = new PokeListBox(
        this, [this](const QPoint& at) { ClbPokeListMouseDown(at); },
        [this](const QPoint& at) { ClbPokeListDragDrop(at); });
    ClbPokeList->setObjectName(QStringLiteral("ClbPokeList"));
    ClbPokeList->setToolTip(QString::fromUtf8(kNoteHint));
    ClbPokeList->setMinimumSize(260, 200);
    BtnClear = Button(this, "BtnClear", "Vyčistiť");
    BtnDelete = Button(this, "BtnDelete", "Zmazať");
    BtnSavePoke = Button(this, "BtnSavePoke", "Uložiť");
    BtnLoadPoke = Button(this, "BtnLoadPoke", "Otvoriť");
    BtnOK = Button(this, "BtnOK", "Poke");
    BtnCancel = Button(this, "BtnCancel", "Zatvoriť");
    for (QPushButton* b : {BtnInsert, BtnInsertNote, BtnDelete, BtnSavePoke, BtnOK})
        b->setEnabled(false);

    auto* grid = new QGridLayout;
    grid->addWidget(LblAddress, 0, 0);
    grid->addWidget(MeAddress, 0, 1);
    grid->addWidget(LblValue, 0, 2);
    grid->addWidget(MeValue, 0, 3);
    grid->addWidget(BtnAdd, 0, 4);
    grid->addWidget(BtnInsert, 0, 5);
    grid->addWidget(CheckHex, 1, 0, 1, 2);
    grid->addWidget(CheckRemap, 1, 2, 1, 4);
    grid->addWidget(LblNote, 2, 0);
    grid->addWidget(EditNote, 2, 1, 1, 3);
    grid->addWidget(BtnAddNote, 2, 4);
    grid->addWidget(BtnInsertNote, 2, 5);
    auto* listButtons = new QVBoxLayout;
    for (QPushButton* b : {BtnClear, BtnDelete, BtnSavePoke, BtnLoadPoke})
        listButtons->addWidget(b);
    listButtons->addStretch();
    auto* list = new QHBoxLayout;
    list->addWidget(ClbPokeList, 1);
    list->addLayout(listButtons);
    auto* closing = new QHBoxLayout;
    closing->addStretch();
    closing->addWidget(BtnOK);
    closing->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(list, 1);
    layout->addLayout(closing);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(CheckHex, &QCheckBox::clicked, this, [this] { CheckHexClick(true); });
    for (QPushButton* b : {BtnAdd, BtnInsert})
        connect(b, &QPushButton::clicked, this, [this, b] { BtnAddClick(b->property("Tag").toInt()); });
    for (QPushButton* b : {BtnAddNote, BtnInsertNote})
        connect(b, &QPushButton::clicked, this, [this, b] { BtnAddNoteClick(b->property("Tag").toInt()); });
    connect(BtnDelete, &QPushButton::clicked, this, [this] { BtnDeleteClick(); });
    connect(BtnClear, &QPushButton::clicked, this, [this] { BtnClearClick(); });
    connect(BtnSavePoke, &QPushButton::clicked, this, [this] { BtnSavePokeClick(); });
    connect(BtnLoadPoke, &QPushButton::clicked, this, [this] { BtnLoadPokeClick(); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(ClbPokeList, &QListWidget::currentRowChanged, this, [this] { ClbPokeListClick(); });
    connect(ClbPokeList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!refreshing_)
            ClbPokeListClickCheck(ClbPokeList->row(item), item->checkState() == Qt::Checked);
    });
    connect(ClbPokeList, &QListWidget::itemDoubleClicked, this, [this] { ClbPokeListDblClick(); });

    TranslateWindow(this);
}

TFormPoke::~TFormPoke()
{
    SaveSettings();
    list_.Clear();
    if (FormPoke == this)
        FormPoke = nullptr;
}

void TFormPoke::SetMachine(int model, ChipMemory* memory)
{
    model_ = model;
    memory_ = memory;
}

bool TFormPoke::Hex() const { return CheckHex->isChecked(); }

// ---------------------------------------------------------------- show and close

void TFormPoke::setVisible(bool visible)
{
    // Placed before the window system has the window, for the window manager to put its frame
    // there.
    if (visible)
        ReadSettingsOnce();
    QDialog::setVisible(visible);
}

void TFormPoke::showEvent(QShowEvent* event)
{
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TFormPoke::ReadSettingsOnce()
{
    if (!settingsPending_)
        return;
    RestoreWindowPosition(this, XmlFindNode(SettingsNodes, kElement));
    folder_ = AppDir;
    settingsPending_ = false;
}

void TFormPoke::FormShow()
{
    ReadSettingsOnce();
    CheckRemap->setEnabled(model_ == kModelConsul2717);
    BtnOK->setEnabled(list_.AnyChecked());
    CheckHexClick(false);
    MeAddress->setFocus();
}

void TFormPoke::done(int result)
{
    SaveSettings();
    QDialog::done(result);
}

void TFormPoke::SaveSettings()
{
    if (!settingsPending_)
        StoreWindowPosition(this, XmlFindNode(SettingsNodes, kElement));
}

// ---------------------------------------------------------------- fields

bool TFormPoke::ReadFields(bool report)
{
    fields_.Read(FieldValue(MeAddress), FieldValue(MeValue));
    if (!fields_.addressValid)
        MeAddress->setFocus();
    if (!fields_.valueValid)
        MeValue->setFocus();
    if (!fields_.Valid() && report)
        ShowLangMessage(this, kSection, "err.Values.Title", "err.Values.Message", BoxIcon::Warning);
    return fields_.Valid();
}

void TFormPoke::CheckHexClick(bool byClick)
{
    // The fields still show the radix they were typed in.
    ReadFields(false);
    for (QLineEdit* edit : {MeAddress, MeValue})
        NumberEdit::Of(edit)->SetHex(Hex());
    NumberEdit::Of(MeAddress)->SetValue(fields_.address);
    NumberEdit::Of(MeValue)->SetValue(fields_.value);
    if (byClick) {
        list_.RefreshTexts(Hex());
        RefreshList();
    }
}

// ---------------------------------------------------------------- the list

void TFormPoke::RefreshList()
{
    refreshing_ = true;
    const int current = ClbPokeList->currentRow();
    ClbPokeList->clear();
    for (const PokeEntry& entry : list_.Entries()) {
        auto* item = new QListWidgetItem(Q(entry.item.text), ClbPokeList);
        if (entry.item.IsNote()) {
            // A header line: no check box, and the hint about its group.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
            item->setBackground(palette().color(QPalette::Button));
        } else {
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(entry.checked ? Qt::Checked : Qt::Unchecked);
        }
    }
    if (current >= 0 && current < ClbPokeList->count())
        ClbPokeList->setCurrentRow(current);
    refreshing_ = false;
}

void TFormPoke::EnableSelectionButtons(bool on)
{
    for (QPushButton* b : {BtnInsert, BtnInsertNote, BtnDelete})
        b->setEnabled(on);
}

void TFormPoke::BtnAddClick(int tag)
{
    if (!ReadFields(true))
        return;
    PokeItem item;
    item.address = fields_.address;
    item.value = fields_.value;
    item.remap = CheckRemap->isEnabled() && CheckRemap->isChecked();
    item.text = PokeEntryText(item, Hex());
    list_.Insert(tag == 1 ? ClbPokeList->currentRow() : -1, item);
    RefreshList();
    BtnSavePoke->setEnabled(true);
    MeAddress->setFocus();
}

void TFormPoke::BtnAddNoteClick(int tag)
{
    const std::string text = EditNote->text().toStdString();
    if (text.empty())
        return;
    PokeItem note;
    note.text = text;
    list_.Insert(tag == 1 ? ClbPokeList->currentRow() : -1, note);
    RefreshList();
    BtnSavePoke->setEnabled(true);
    MeAddress->setFocus();
}

void TFormPoke::BtnDeleteClick()
{
    list_.Delete(ClbPokeList->currentRow());
    RefreshList();
    ClbPokeList->setCurrentRow(-1);
    BtnOK->setEnabled(list_.AnyChecked());
    EnableSelectionButtons(false);
    BtnSavePoke->setEnabled(!list_.Empty());
}

void TFormPoke::BtnClearClick()
{
    list_.Clear();
    RefreshList();
    for (QPushButton* b : {BtnOK, BtnInsert, BtnInsertNote, BtnDelete, BtnSavePoke})
        b->setEnabled(false);
}

void TFormPoke::ClbPokeListClick() { EnableSelectionButtons(ClbPokeList->currentRow() >= 0); }

void TFormPoke::ClbPokeListClickCheck(int index, bool checked)
{
    list_.SetChecked(index, checked);
    BtnOK->setEnabled(list_.AnyChecked());
}

void TFormPoke::ClbPokeListDblClick()
{
    list_.ToggleGroup(ClbPokeList->currentRow());
    RefreshList();
    BtnOK->setEnabled(list_.AnyChecked());
}

void TFormPoke::ClbPokeListDragDrop(const QPoint& at)
{
    const QListWidgetItem* dragged = ClbPokeList->itemAt(pressPoint_);
    const QListWidgetItem* target = ClbPokeList->itemAt(at);
    if (!dragged || !target || dragged == target)
        return;
    const int to = ClbPokeList->row(target);
    list_.Move(ClbPokeList->row(dragged), to);
    RefreshList();
    ClbPokeList->setCurrentRow(to);
}

// ---------------------------------------------------------------- poke, save, open

void TFormPoke::BtnOKClick()
{
    if (!list_.AnyChecked())
        return;
    if (memory_) {
        auto apply = [this] { list_.Apply(*memory_, model_); };
        if (lock_)
            lock_(apply);
        else
            apply();
    }
    accept();
}

void TFormPoke::BtnSavePokeClick()
{
    std::string path = folder_;
    if (!ExecuteSaveDialog(this, LangText(kSection, "text.SaveDlg.Title"), LangText(kSection, "text.SaveDlg.Filter"), "",
                           path, true))
        return;
    folder_ = std::filesystem::path(path).parent_path().string() + "/";
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool saved = WriteReplacingFile(path, list_.FileText());
    QApplication::restoreOverrideCursor();
    if (!saved)
        ShowLangMessage(this, kSection, "err.Create.Title", "err.Create.Message", BoxIcon::Error);
}

void TFormPoke::BtnLoadPokeClick()
{
    std::string path = folder_;
    if (!ExecuteOpenDialog(this, LangText(kSection, "text.OpenDlg.Title"), LangText(kSection, "text.OpenDlg.Filter"), "",
                           path))
        return;
    folder_ = std::filesystem::path(path).parent_path().string() + "/";
    FileStream file;
    if (!file.OpenRead(path)) {
        ShowLangMessage(this, kSection, "err.OpenPoke1.Title", "err.OpenPoke1.Message", BoxIcon::Warning);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int badLine = list_.Load(file, Hex());
    RefreshList();
    QApplication::restoreOverrideCursor();
    if (badLine)
        ShowLangMessage(this, kSection, "err.OpenPoke2.Title", "err.OpenPoke2.Message", BoxIcon::Warning, BoxButtons::Ok,
                        std::to_string(badLine));
    ClbPokeList->setCurrentRow(-1);
    for (QPushButton* b : {BtnOK, BtnInsert, BtnInsertNote, BtnDelete})
        b->setEnabled(false);
    BtnSavePoke->setEnabled(!list_.Empty());
    MeAddress->setFocus();
}
