#pragma once
// The poke dialog over PokeList (poke_list.h), which holds its logic: a list of pokes grouped
// under notes, built, reordered by dragging, saved and opened as poke files; "Poke" writes the
// ticked ones into the emulated memory and closes the dialog.
//
// Modal. The main window's "Poke..." command pauses the emulation, calls SetMachine and shows
// it; the pokes are written under the machine lock it hands over (SetMachineLock), since the
// pause leaves the refresh ticks running. The list and the fields live as long as the program.

#include <QDialog>
#include <QPoint>

#include <functional>
#include <string>

#include "poke_list.h"

class ChipMemory;
class QCheckBox;
class QLabel;
class QLineEdit;
class LazyListView;
class PokeListModel;
class QPushButton;

class TFormPoke : public QDialog {
    Q_OBJECT
public:
    // Runs an action holding the machine lock.
    using MachineLock = std::function<void(const std::function<void()>&)>;

    explicit TFormPoke(QWidget* parent = nullptr);
    ~TFormPoke() override;

    void SetMachine(int model, ChipMemory* memory);
    void SetMachineLock(MachineLock lock) { lock_ = std::move(lock); }
    const PokeList& List() const { return list_; }

    // ---- Handlers ----
    void FormShow();
    void CheckHexClick(bool byClick);
    void BtnAddClick(int tag);       // 0 append, 1 insert before the selected entry
    void BtnAddNoteClick(int tag);
    void BtnDeleteClick();
    void BtnClearClick();
    void BtnOKClick();
    void BtnSavePokeClick();
    void BtnLoadPokeClick();
    void ClbPokeListClick();
    void ClbPokeListClickCheck(int index, bool checked);
    void ClbPokeListDblClick();
    void ClbPokeListMouseDown(const QPoint& at) { pressPoint_ = at; }
    // The entry pressed last moves to the place of the entry at the drop point.
    void ClbPokeListDragDrop(const QPoint& at);

    void done(int result) override;

    QLabel* LblAddress;
    QLineEdit* MeAddress;
    QLabel* LblValue;
    QLineEdit* MeValue;
    QPushButton* BtnAdd;
    QPushButton* BtnInsert;
    QCheckBox* CheckHex;
    QCheckBox* CheckRemap;
    QLabel* LblNote;
    QLineEdit* EditNote;
    QPushButton* BtnAddNote;
    QPushButton* BtnInsertNote;
    LazyListView* ClbPokeList;
    QPushButton* BtnClear;
    QPushButton* BtnDelete;
    QPushButton* BtnSavePoke;
    QPushButton* BtnLoadPoke;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ReadSettingsOnce();
    // Reads the fields in the radix they show; with report a bad one is named in a box and
    // gets the focus.
    bool ReadFields(bool report);
    bool Hex() const;
    int CurrentRow() const;
    void SetCurrentRow(int row);   // -1: none
    // Appends the entry (tag 0) or inserts it before the selected one (tag 1); refused with a box
    // when the list is full.
    void InsertEntry(int tag, const PokeItem& item);
    void EnableSelectionButtons(bool on);
    void SaveSettings();

    PokeList list_;
    PokeFields fields_;
    int model_ = -1;
    ChipMemory* memory_ = nullptr;
    MachineLock lock_;
    bool settingsPending_ = true;
    std::string folder_;   // of the last poke file
    QPoint pressPoint_;
    PokeListModel* rows_;   // the list box's model
};

// The dialog created at start-up.
extern TFormPoke* FormPoke;
