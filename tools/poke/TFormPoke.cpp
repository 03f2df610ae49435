/*
 * A modal dialog for building a list of pokes (an address and a byte, with an optional remap flag)
 * and note lines. The user ticks the entries to use, saves or opens the list as a file, and writes
 * the ticked ones into the machine's memory. The entries live in list_, a PokeList, which
 * PokeListModel shows row by row in a PokeListBox. Every change goes through the model's Insert,
 * Delete, Move, Changed or Replaced, so the view learns just which rows changed. Dragging within
 * the list reorders entries, and the radix box reformats both fields and all entry texts. The
 * window position is read on the first show and stored when the dialog ends or is destroyed.
 */
#include "TFormPoke.h"

#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractListModel>
#include <QHeaderView>
#include <QStyle>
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
#include "common/output_files.h"
#include "common/settings_xml.h"
#include "common/text_stream.h"
#include "common/ui/column_fit.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/form_translation.h"
#include "common/ui/lazy_list_model.h"
#include "common/ui/message_box.h"
#include "common/ui/named_label.h"
#include "common/ui/number_edit.h"
#include "common/ui/window_position.h"
#include "settings/logic/model_index.h"

// The dialog instance used elsewhere; the destructor clears it only when it points at this one.
TFormPoke* FormPoke = nullptr;

namespace {

// Section used for this window's settings lookups and language texts.
constexpr const char* kSection = "FormPoke";
constexpr const char* kElement = "Poke";
// Tool tip of the list, which viewportEvent shows only while the cursor is over a note.
constexpr const char* kNoteHint = "DoubleClick na poznámku označí/odznačí položky v danej skupine";
// MIME format of a drag within the list. The payload is empty, and the form finds the dragged row
// from the press point instead.
constexpr const char* kDragFormat = "application/x-zoravex-poke-entry";

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A row shows a note's first kShownNoteBytes bytes: a note of megabytes, laid out at every paint,
// would hold the window. The note keeps its whole text.
constexpr size_t kShownNoteBytes = 1024;

QString ShownText(const std::string& text)
{
    if (text.size() <= kShownNoteBytes)
        return Q(text);
    // text is longer than kShownNoteBytes here, so text[cut] is in range.
    size_t cut = kShownNoteBytes;
    // UTF-8 continuation bytes have the form 10xxxxxx, and stepping back over them puts the cut at
    // the start of a character. E.g. a two-byte character starting at byte 1023 leaves 1023 bytes
    // shown.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;   // not inside a character
    // U+2026, an ellipsis, marks that the text was cut.
    return QString::fromUtf8(text.data(), qsizetype(cut)) + QChar(0x2026);
}

// The list of pokes: a left press remembers its point, a drag from there may be dropped only
// onto the list itself.
class PokeListBox : public LazyListView {
public:
    // pressed is told of each left press and dropped of each accepted drop point; the view accepts
    // drops so it can reorder its own rows.
    PokeListBox(QWidget* parent, std::function<void(const QPoint&)> pressed, std::function<void(const QPoint&)> dropped)
        : LazyListView(parent), pressed_(std::move(pressed)), dropped_(std::move(dropped))
    {
        setAcceptDrops(true);
    }

protected:
    // Keeps the press point for mouseMoveEvent and reports it through pressed_ before the base
    // view handles the press.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            pressAt_ = event->position().toPoint();
            pressed_(pressAt_);
        }
        LazyListView::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // A drag starts only with the left button held, a press that was on a row and a move of at
        // least the start-drag distance. exec blocks until the drag ends, and the move is not
        // passed to the base view.
        if (event->buttons().testFlag(Qt::LeftButton) && indexAt(pressAt_).isValid() &&
            (event->position().toPoint() - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
            auto* drag = new QDrag(this);
            auto* data = new QMimeData;
            data->setData(QString::fromLatin1(kDragFormat), {});
            drag->setMimeData(data);
            drag->exec(Qt::MoveAction);
            return;
        }
        LazyListView::mouseMoveEvent(event);
    }
    // The list's hint is about the notes: it shows only over one.
    bool viewportEvent(QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return LazyListView::viewportEvent(event);
        // The cast holds because only ToolTip events reach here; returning true marks the event
        // handled even when the tip is hidden.
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex at = indexAt(help->pos());
        // Notes are the only rows without ItemIsUserCheckable, so this picks them out.
        if (at.isValid() && !at.flags().testFlag(Qt::ItemIsUserCheckable))
            QToolTip::showText(help->globalPos(), toolTip(), viewport());
        else
            QToolTip::hideText();
        return true;
    }
    // QDragEnterEvent derives from QDragMoveEvent, so both go through Accept.
    void dragEnterEvent(QDragEnterEvent* event) override { Accept(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { Accept(event); }
    void dropEvent(QDropEvent* event) override
    {
        // A drop from any other source is left unaccepted and changes nothing.
        if (event->source() != this)
            return;
        event->acceptProposedAction();
        dropped_(event->position().toPoint());
    }

private:
    void Accept(QDragMoveEvent* event)
    {
        // Only this view's own drags, and only while the list has rows, are accepted.
        if (event->source() == this && model()->rowCount() > 0)
            event->acceptProposedAction();
        else
            event->ignore();
    }

    std::function<void(const QPoint&)> pressed_;
    std::function<void(const QPoint&)> dropped_;
    QPoint pressAt_;
};

// tag is kept as the Tag property, which the click handlers read to tell append (0) from insert at
// the selection (1). autoDefault off keeps a focused button from becoming the dialog's default for
// Enter.
QPushButton* Button(QWidget* owner, const char* name, const char* caption, int tag = 0)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), owner);
    button->setObjectName(QString::fromLatin1(name));
    button->setProperty("Tag", tag);
    button->setAutoDefault(false);
    return button;
}

// Makes a line edit run by NumberEdit at the given width; values are read and set through
// NumberEdit::Of.
QLineEdit* NumberField(QWidget* owner, const char* name, NumberWidth width)
{
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(QString::fromLatin1(name));
    NumberEdit::Attach(edit, width, true);
    return edit;
}

int FieldValue(const QLineEdit* edit) { return NumberEdit::Of(edit)->Value(); }

}  // namespace

// The poke list as the list box shows it: a row is made from its entry only when the view draws
// it, and an edit tells the view of the rows it touches, so that neither a long list nor a
// change of radix makes every row again.
class PokeListModel : public QAbstractListModel {
public:
    using Ticked = std::function<void(int row, bool checked)>;

    // list is borrowed and must outlive the model. ticked forwards the user's ticks, and owner
    // supplies the font and palette for note rows.
    PokeListModel(PokeList& list, Ticked ticked, QWidget* owner)
        : QAbstractListModel(owner), list_(list), ticked_(std::move(ticked)), owner_(owner)
    {
    }

    // Returns false and changes nothing when the list is full. An index outside 0..Size appends,
    // e.g. -1 with 5 entries inserts at row 5.
    bool Insert(int index, const PokeItem& item)
    {
        if (list_.Full())
            return false;
        const int row = index < 0 || index > list_.Size() ? list_.Size() : index;
        // Bracketing the change lets the view adjust for just the one new row.
        beginInsertRows({}, row, row);
        list_.Insert(row, item);
        endInsertRows();
        return true;
    }
    void Delete(int row)
    {
        // Out-of-range rows such as -1 (nothing selected) are ignored.
        if (row < 0 || row >= list_.Size())
            return;
        beginRemoveRows({}, row, row);
        list_.Delete(row);
        endRemoveRows();
    }
    void Move(int from, int to)
    {
        // from == to must be rejected here, because beginMoveRows refuses a destination equal to
        // from or from + 1.
        if (from < 0 || from >= list_.Size() || to < 0 || to >= list_.Size() || from == to)
            return;
        // The view counts the place among the rows before the move.
        beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
        // list_ takes the final index, unlike the view: moving row 1 to 3 passes destination 4
        // above and to = 3 here.
        list_.Move(from, to);
        endMoveRows();
    }
    // Texts or ticks changed: the view draws again the rows it shows.
    void Changed()
    {
        // An empty list has no valid index to report, so nothing is emitted.
        if (list_.Size() > 0)
            emit dataChanged(index(0), index(list_.Size() - 1));
    }
    // Used when list_ is replaced wholesale (clear or load); the view drops its rows and selection
    // and queries the model afresh.
    void Replaced()
    {
        beginResetModel();
        endResetModel();
    }

    // A flat list, so any valid parent has no children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : list_.Size(); }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= list_.Size())
            return {};
        // Entries() is indexed by row, and the bound check above keeps the row inside it.
        const PokeEntry& entry = list_.Entries()[size_t(index.row())];
        const bool note = entry.item.IsNote();
        switch (role) {
        case Qt::DisplayRole:
            return ShownText(entry.item.text);
        case Qt::CheckStateRole:
            // With no check state a note gets no check box.
            if (note)
                return {};
            return entry.checked ? Qt::Checked : Qt::Unchecked;
        // A note is a header line: bold on the colour of a button.
        case Qt::FontRole:
            if (!note)
                return {};
            {
                QFont font = owner_->font();
                font.setBold(true);
                return font;
            }
        case Qt::BackgroundRole:
            if (!note)
                return {};
            return owner_->palette().color(QPalette::Button);
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid() || index.row() >= list_.Size())
            return Qt::NoItemFlags;
        const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // Notes lack ItemIsUserCheckable; setData and the list box's tool tip both rely on that.
        return list_.Entries()[size_t(index.row())].item.IsNote() ? flags : flags | Qt::ItemIsUserCheckable;
    }

    // A tick the user gives or takes.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        // Only tick changes on checkable rows are taken, so notes and other roles are refused.
        if (role != Qt::CheckStateRole || !flags(index).testFlag(Qt::ItemIsUserCheckable))
            return false;
        // The list is updated through the form's callback, which also recomputes OK; then only
        // this row's check state is redrawn.
        ticked_(index.row(), value.toInt() == Qt::Checked);
        emit dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }

private:
    // Borrowed from the form, whose destructor deletes the model before clearing the list.
    PokeList& list_;
    Ticked ticked_;
    QWidget* owner_;
};

TFormPoke::TFormPoke(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormPoke"));
    setWindowTitle(QStringLiteral("Poke"));
    setModal(true);

    // The address takes a word-width number and the value a byte-width one.
    MeAddress = NumberField(this, "MeAddress", NumberWidth::Word);
    LblAddress = NamedLabel(this, "LblAddress", "Adresa:", MeAddress);
    MeValue = NumberField(this, "MeValue", NumberWidth::Byte);
    LblValue = NamedLabel(this, "LblValue", "Hodnota:", MeValue);
    // Tags 0 and 1 choose append or insert at the selection in BtnAddClick and BtnAddNoteClick.
    BtnAdd = Button(this, "BtnAdd", "Pridať", 0);
    BtnInsert = Button(this, "BtnInsert", "Vložiť", 1);
    CheckHex = new QCheckBox(QStringLiteral("Hexa hodnoty"), this);
    CheckHex->setObjectName(QStringLiteral("CheckHex"));
    CheckHex->setChecked(true);
    CheckRemap = new QCheckBox(QString::fromUtf8("Preadresovať pamäť 0C000h - 0CFFFh"), this);
    CheckRemap->setObjectName(QStringLiteral("CheckRemap"));
    // Stays disabled until FormShow finds a machine model that offers remapping.
    CheckRemap->setEnabled(false);
    EditNote = new QLineEdit(this);
    EditNote->setObjectName(QStringLiteral("EditNote"));
    LblNote = NamedLabel(this, "LblNote", "Poznámka:", EditNote);
    BtnAddNote = Button(this, "BtnAddNote", "Pridať", 0);
    BtnInsertNote = Button(this, "BtnInsertNote", "Vložiť", 1);
    // The list box reports presses to ClbPokeListMouseDown and drops to ClbPokeListDragDrop.
    ClbPokeList = new PokeListBox(
        this, [this](const QPoint& at) { ClbPokeListMouseDown(at); },
        [this](const QPoint& at) { ClbPokeListDragDrop(at); });
    ClbPokeList->setObjectName(QStringLiteral("ClbPokeList"));
    ClbPokeList->setToolTip(QString::fromUtf8(kNoteHint));
    ClbPokeList->setMinimumHeight(200);
    ClbPokeList->header()->hide();
    // One selected row at a time; CurrentRow drives insert, delete and the group toggle.
    ClbPokeList->setSelectionMode(QAbstractItemView::SingleSelection);
    // No in-place editing; ticks still arrive through setData as CheckStateRole changes.
    ClbPokeList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ClbPokeList->header()->setStretchLastSection(false);
    rows_ = new PokeListModel(
        list_, [this](int row, bool checked) { ClbPokeListClickCheck(row, checked); }, this);
    // Its rows all of one height, so that a long list is laid out without measuring each row;
    // the column at least as wide as the box, and wider for the notes that come into view.
    const int boxWidth = 260 - ClbPokeList->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ClbPokeList) -
                         2 * ClbPokeList->frameWidth();
    ShowLazyList(ClbPokeList, rows_, {boxWidth});
    // Only the inserted rows are measured for the column width, so adding an entry to a long list
    // does not measure the whole list.
    connect(rows_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        FitColumnsToRows(ClbPokeList, ClbPokeList->header(), {}, first, last, true);
    });
    BtnClear = Button(this, "BtnClear", "Vyčistiť");
    BtnDelete = Button(this, "BtnDelete", "Zmazať");
    BtnSavePoke = Button(this, "BtnSavePoke", "Uložiť");
    BtnLoadPoke = Button(this, "BtnLoadPoke", "Otvoriť");
    BtnOK = Button(this, "BtnOK", "Poke");
    BtnCancel = Button(this, "BtnCancel", "Zatvoriť");
    // Insert and delete need a selected row, save needs an entry and OK needs a ticked one; each
    // is enabled later once that holds.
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
    // The dialog takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // A click switches the radix of both fields and every entry text; FormShow calls the same
    // method but leaves the entry texts alone.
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
    // A change of the current row enables or disables the selection buttons.
    connect(ClbPokeList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { ClbPokeListClick(); });
    connect(ClbPokeList, &QAbstractItemView::doubleClicked, this, [this] { ClbPokeListDblClick(); });

    TranslateWindow(this);
}

TFormPoke::~TFormPoke()
{
    // Stores the window position only if it was read; see SaveSettings.
    SaveSettings();
    // The list box and its model read the list: they go first.
    delete ClbPokeList;
    delete rows_;
    list_.Clear();
    // Another instance may have replaced the global, so it is cleared only if it points here.
    if (FormPoke == this)
        FormPoke = nullptr;
}

// model_ decides whether remapping is offered and is passed to PokeList::Apply. memory_ may be
// null, and OK then writes nothing.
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
    // Spontaneous show events come from the window system; only a show made by the program resets
    // the form.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TFormPoke::ReadSettingsOnce()
{
    // Runs only while settingsPending_ is set, and clears it.
    if (!settingsPending_)
        return;
    RestoreWindowPosition(this, XmlFindNode(SettingsNodes, kElement));
    // Save and open dialogs start in the application folder until the user picks a file elsewhere.
    folder_ = AppDir;
    settingsPending_ = false;
}

void TFormPoke::FormShow()
{
    ReadSettingsOnce();
    // Remapping applies only to kModelConsul2717; on other models the box is disabled and
    // BtnAddClick ignores its tick.
    CheckRemap->setEnabled(model_ == kModelConsul2717);
    BtnOK->setEnabled(list_.AnyChecked());
    // Reformats the fields in the current radix without touching the list.
    CheckHexClick(false);
    MeAddress->setFocus();
}

void TFormPoke::done(int result)
{
    // accept and reject both end here, so OK and Close both store the window position.
    SaveSettings();
    QDialog::done(result);
}

void TFormPoke::SaveSettings()
{
    // Stores nothing until ReadSettingsOnce has run, so a window never shown does not overwrite
    // the stored position.
    if (!settingsPending_)
        StoreWindowPosition(this, XmlFindNode(SettingsNodes, kElement));
}

// ---------------------------------------------------------------- fields

bool TFormPoke::ReadFields(bool report)
{
    // fields_ checks both numbers and keeps them for the caller.
    fields_.Read(FieldValue(MeAddress), FieldValue(MeValue));
    if (!fields_.addressValid)
        MeAddress->setFocus();
    // The value field gets focus after the address field, so when both are invalid the value field
    // ends up focused.
    if (!fields_.valueValid)
        MeValue->setFocus();
    // Only a user action gets a warning; the silent read in CheckHexClick gets none.
    if (!fields_.Valid() && report)
        ShowLangMessage(this, kSection, "err.Values.Title", "err.Values.Message", BoxIcon::Warning);
    return fields_.Valid();
}

void TFormPoke::CheckHexClick(bool byClick)
{
    // The fields still show the radix they were typed in.
    ReadFields(false);
    // Both fields switch radix and are refilled with the values just read, so a number typed in
    // one radix is shown in the other.
    for (QLineEdit* edit : {MeAddress, MeValue})
        NumberEdit::Of(edit)->SetHex(Hex());
    NumberEdit::Of(MeAddress)->SetValue(fields_.address);
    NumberEdit::Of(MeValue)->SetValue(fields_.value);
    if (byClick) {
        // Every entry's text is rebuilt in the new radix and all rows are redrawn.
        list_.RefreshTexts(Hex());
        rows_->Changed();
    }
}

// ---------------------------------------------------------------- the list

int TFormPoke::CurrentRow() const { return ClbPokeList->currentIndex().row(); }

void TFormPoke::SetCurrentRow(int row)
{
    // Any row outside the list, such as -1, clears the current index.
    ClbPokeList->setCurrentIndex(row >= 0 && row < list_.Size() ? rows_->index(row) : QModelIndex());
}

void TFormPoke::EnableSelectionButtons(bool on)
{
    for (QPushButton* b : {BtnInsert, BtnInsertNote, BtnDelete})
        b->setEnabled(on);
}

void TFormPoke::InsertEntry(int tag, const PokeItem& item)
{
    // Checked here as well as in PokeListModel::Insert so that the user is told the limit.
    if (list_.Full()) {
        ShowLangMessage(this, kSection, "err.ListFull.Title", "err.ListFull.Message", BoxIcon::Warning, BoxButtons::Ok,
                        std::to_string(PokeList::kMostEntries));
        return;
    }
    // An entry inserted takes the selected one's place, and the selection stays at that place.
    const int current = CurrentRow();
    // The view moves its current index down with the old entry, so SetCurrentRow brings it back to
    // the new one. With row 2 selected, the new entry becomes row 2, the old one row 3, and row 2
    // is current again. Tag 0, or row -1, appends.
    rows_->Insert(tag == 1 ? current : -1, item);
    if (tag == 1)
        SetCurrentRow(current);
    // The list now has an entry to save.
    BtnSavePoke->setEnabled(true);
    MeAddress->setFocus();
}

void TFormPoke::BtnAddClick(int tag)
{
    // Invalid fields give a warning and nothing is added.
    if (!ReadFields(true))
        return;
    PokeItem item;
    item.address = fields_.address;
    item.value = fields_.value;
    // A tick left in a disabled remap box, such as under another machine model, is ignored.
    item.remap = CheckRemap->isEnabled() && CheckRemap->isChecked();
    // The entry text is made in the current radix now; CheckHexClick rebuilds it on a radix
    // change.
    item.text = PokeEntryText(item, Hex());
    InsertEntry(tag, item);
}

void TFormPoke::BtnAddNoteClick(int tag)
{
    const std::string text = EditNote->text().toStdString();
    // An empty note is ignored without a message.
    if (text.empty())
        return;
    // A note item sets only its text, leaving the rest of PokeItem at its defaults.
    PokeItem note;
    note.text = text;
    InsertEntry(tag, note);
}

void TFormPoke::BtnDeleteClick()
{
    // Delete ignores -1, so this does nothing without a selection.
    rows_->Delete(CurrentRow());
    // The selection is cleared, so the selection buttons go off as well.
    SetCurrentRow(-1);
    BtnOK->setEnabled(list_.AnyChecked());
    EnableSelectionButtons(false);
    BtnSavePoke->setEnabled(!list_.Empty());
}

void TFormPoke::BtnClearClick()
{
    // The list is emptied first and the model then reset, so no row of the old list is drawn
    // again.
    list_.Clear();
    rows_->Replaced();
    for (QPushButton* b : {BtnOK, BtnInsert, BtnInsertNote, BtnDelete, BtnSavePoke})
        b->setEnabled(false);
}

void TFormPoke::ClbPokeListClick() { EnableSelectionButtons(CurrentRow() >= 0); }

void TFormPoke::ClbPokeListClickCheck(int index, bool checked)
{
    // index comes from the model's setData, so it is a checkable row inside the list.
    list_.SetChecked(index, checked);
    BtnOK->setEnabled(list_.AnyChecked());
}

void TFormPoke::ClbPokeListDblClick()
{
    // ToggleGroup gets the double-clicked row; its ticks may change many rows, so all rows are
    // redrawn and OK is recomputed.
    list_.ToggleGroup(CurrentRow());
    rows_->Changed();
    BtnOK->setEnabled(list_.AnyChecked());
}

void TFormPoke::ClbPokeListDragDrop(const QPoint& at)
{
    // The dragged row is whichever row lies under pressPoint_; the target is the row under the
    // drop point.
    const QModelIndex dragged = ClbPokeList->indexAt(pressPoint_);
    const QModelIndex target = ClbPokeList->indexAt(at);
    // A press or drop outside the rows, or a drop onto the dragged row, changes nothing.
    if (!dragged.isValid() || !target.isValid() || dragged.row() == target.row())
        return;
    const int to = target.row();
    rows_->Move(dragged.row(), to);
    // The moved entry, now at the target row, becomes current.
    SetCurrentRow(to);
}

// ---------------------------------------------------------------- poke, save, open

void TFormPoke::BtnOKClick()
{
    // With nothing ticked the click does nothing and the dialog stays open.
    if (!list_.AnyChecked())
        return;
    if (memory_) {
        // PokeList::Apply writes the ticked entries for the machine model, run through lock_ when
        // one is set.
        auto apply = [this] { list_.Apply(*memory_, model_); };
        if (lock_)
            lock_(apply);
        else
            apply();
    }
    // The dialog closes as accepted even when there was no memory to write to.
    accept();
}

void TFormPoke::BtnSavePokeClick()
{
    std::string path = folder_;
    if (!ExecuteSaveDialog(this, LangText(kSection, "text.SaveDlg.Title"), LangText(kSection, "text.SaveDlg.Filter"), "",
                           path, true))
        return;
    // The next save or open starts in the chosen file's folder, even if this save fails.
    folder_ = std::filesystem::path(path).parent_path().string() + "/";
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::string text = list_.FileText();
    // Notes read as Windows-1250 are written as UTF-8, and every line gets CR LF: a list read
    // whole may not fit its file. A text the reader would stop in is not written, or the list
    // opened from it would lose the rest at its next save.
    const bool fits = int64_t(text.size()) <= PokeList::kMostBytes;
    // made means the file was opened; saved means it was written in full and committed.
    bool made = false;
    bool saved = false;
    if (fits) {
        OutputFile out(path, OutputFile::Mode::kReplace);
        made = out.IsOpen();
        // Commit runs only after a full Write, so a failed Write skips it.
        saved = made && out.Write(text.data(), text.size()) && out.Commit();
        // What was written goes before the box: on a full disk it would keep the disk full.
        if (made && !saved)
            out.Discard();
    }
    QApplication::restoreOverrideCursor();
    // A file made and not written to its end (a full disk) is told apart from one not made.
    if (!fits)
        ShowLangMessage(this, kSection, "err.SavePoke.Title", "err.SavePoke.Message", BoxIcon::Warning, BoxButtons::Ok,
                        std::to_string(text.size()), std::to_string(PokeList::kMostBytes));
    else if (!made)
        ShowLangMessage(this, kSection, "err.Create.Title", "err.Create.Message", BoxIcon::Error);
    else if (!saved)
        ShowLangMessage(this, kSection, "err.Write.Title", "err.Write.Message", BoxIcon::Error);
}

void TFormPoke::BtnLoadPokeClick()
{
    // Starts in the last folder, and is updated like the save path below.
    std::string path = folder_;
    if (!ExecuteOpenDialog(this, LangText(kSection, "text.OpenDlg.Title"), LangText(kSection, "text.OpenDlg.Filter"), "",
                           path))
        return;
    folder_ = std::filesystem::path(path).parent_path().string() + "/";
    FileStream file;
    // A file that cannot be opened leaves the list as it was.
    if (!file.OpenRead(path)) {
        ShowLangMessage(this, kSection, "err.OpenPoke1.Title", "err.OpenPoke1.Message", BoxIcon::Warning);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Load replaces list_ with the file's entries, making their texts in the current radix, and
    // reports how reading ended.
    const PokeFileRead read = list_.Load(file, Hex());
    // The model is reset even when reading stopped early, so the view shows what was read.
    rows_->Replaced();
    QApplication::restoreOverrideCursor();
    // Only one warning is shown: a full list first, then a text beyond kMostBytes, then any other
    // nonzero read.line. Each message names that line.
    if (read.full)
        ShowLangMessage(this, kSection, "err.OpenPoke3.Title", "err.OpenPoke3.Message", BoxIcon::Warning, BoxButtons::Ok,
                        std::to_string(PokeList::kMostEntries), std::to_string(read.line));
    else if (read.beyondBytes)
        ShowLangMessage(this, kSection, "err.OpenPoke4.Title", "err.OpenPoke4.Message", BoxIcon::Warning, BoxButtons::Ok,
                        std::to_string(PokeList::kMostBytes), std::to_string(read.line));
    else if (read.line)
        ShowLangMessage(this, kSection, "err.OpenPoke2.Title", "err.OpenPoke2.Message", BoxIcon::Warning, BoxButtons::Ok,
                        std::to_string(read.line));
    // After a load OK and the selection buttons start off, and save is enabled only if some entry
    // was read.
    SetCurrentRow(-1);
    for (QPushButton* b : {BtnOK, BtnInsert, BtnInsertNote, BtnDelete})
        b->setEnabled(false);
    BtnSavePoke->setEnabled(!list_.Empty());
    MeAddress->setFocus();
}
