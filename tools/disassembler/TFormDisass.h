#pragma once
// The disassembler window over Disassembler (disassembler.h), which holds its logic: the list
// of memory areas with their kinds and offsets, the list file, and writing the areas to a text
// file of 8080 assembler statements.
//
// A companion of the debugger: the debugger's disassembler button opens it beside the debugger
// (registered as DebuggerCompanion::kDisassembler), each showing of the debugger hands it the
// radix and letter case (SetRadix, SetUpperCase), and the debugger hides it when the machine
// runs. The memory and the notation are the debugger's at the moment of writing; the 64 KB are
// copied under the machine lock first, so the machine may run while the text is made.

#include <QWidget>

#include "debugger_companion.h"
#include "disassembler.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class LazyListView;
class LazyListModel;

class TFormDisass : public QWidget, public DebuggerCompanion, private DisassemblerUi {
    Q_OBJECT
public:
    explicit TFormDisass(QWidget* parent = nullptr);
    ~TFormDisass() override;

    Disassembler& Logic() { return logic_; }

    // The debugger's radix: the three fields are read in the old one and shown in the new one
    // (a field that holds no word shows FFFFh).
    void SetRadix(bool decimal);
    void SetUpperCase(bool upper) { logic_.SetUpperCase(upper); }

    // ---- DebuggerCompanion ----
    QWidget* CompanionWindow() override { return this; }
    void DebuggerShown(Debugger& debugger) override;

    // ---- Handlers ----
    void FormShow();
    void CbAsSelect();
    void RbAdrLabClick();
    void BtnAddClick();
    void BtnDelClick();
    void BtnSaveClick();
    void BtnLoadClick();
    void BtnDisassClick();

    QLabel* LblFrom;
    QLineEdit* MeFrom;
    QLabel* LblTo;
    QLineEdit* MeTo;
    QLabel* LblOffset;
    QLineEdit* MeOffset;
    QLabel* LblAs;
    QComboBox* CbAs;
    QCheckBox* CheckDwLabel;
    LazyListView* LvList;
    QPushButton* BtnAdd;
    QPushButton* BtnDel;
    QPushButton* BtnSave;
    QPushButton* BtnLoad;
    QPushButton* BtnDisass;
    QRadioButton* RbAddrs;
    QRadioButton* RbLabels;
    QCheckBox* CheckHexDump;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // DisassemblerUi
    bool ChooseFile(bool save, std::string& path) override;
    void ShowMessage(std::string_view titleKey, std::string_view messageKey, bool information,
                     std::string_view arg, std::string_view arg2) override;
    void ShowBusy(bool busy) override;

    void RefreshList();
    QString AreaText(int row, int column) const;

    Disassembler logic_;
    LazyListModel* rows_;   // the list view's
    Debugger* debugger_ = nullptr;
};

// The window created at start-up.
extern TFormDisass* FormDisass;
