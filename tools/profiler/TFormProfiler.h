#pragma once
// The profiler window over Profiler (profiler.h), which holds the rows and is what the runtime
// calls before every instruction. Grid row r (from 0) shows item r; without items the grid
// keeps one empty row that cannot be selected. The edit fields below define a row to add; the
// timer writes the rows whose counters changed, every few seconds.
//
// Created once at start-up; the main window attaches Core() to the runtime and shows or hides
// the window (Alt+F). Profiling runs while "Povoliť profilovanie" is ticked, also while the
// window is hidden.

#include <QWidget>

#include "profiler.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;

class TFormProfiler : public QWidget {
    Q_OBJECT
public:
    // The least size; larger where the texts the window shows whole need it.
    static constexpr int kMinWidth = 630, kMinHeight = 220;

    explicit TFormProfiler(QWidget* parent = nullptr);
    ~TFormProfiler() override;

    void setVisible(bool visible) override;

    Profiler& Core() { return core_; }
    // The runtime's machine lock (Runtime::LockMachine), under which the rows change.
    void SetMachineLock(Profiler::MachineLock lock) { core_.SetMachineLock(std::move(lock)); }

    // ---- Handlers ----
    void FormShow();
    void SaveSettings();
    void TimerTimer() { RefreshRows(); }
    void SpinEditRefreshChange();
    void CheckHexClick();
    void CbTypeChange();
    void BtnAddClick();
    void BtnResetClick();
    void BtnDeleteClick();
    void StrGridClick();

    // Reads the edit fields in the given radix into the values last read; with report an
    // invalid entry shows the "err.Values" box. True when the entry is valid.
    bool ReadFields(bool hex, bool report);
    // Writes the row's cells when its counters changed since it was last written.
    void RefreshRow(int row);
    void RefreshRows();
    // The values the fields were last read as.
    const ProfilerEntry& LastRead() const { return fields_; }

    // Controls, named as the language files know them
    QCheckBox* CheckEnableProfiling;
    QLabel* LblRefresh;
    QSpinBox* SpinEditRefresh;
    QPushButton* BtnReset;
    QTableWidget* StrGrid;
    QLabel* LblName;
    QLineEdit* EditName;
    QLabel* LblType;
    QComboBox* CbType;
    QLabel* LblStart;
    QLineEdit* MeStart;
    QLabel* LblEnd;
    QLineEdit* MeEnd;
    QCheckBox* CheckHex;
    QPushButton* BtnAdd;
    QPushButton* BtnDelete;
    QTimer* Timer;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildWindow();
    // The columns, the name field and the window's least size by the texts they must show whole.
    void FitToTexts();
    // The fields' masks for the radix and the values last read shown in it.
    void ShowRadix();
    // The selected rows (first, last); false without a selection.
    bool SelectedRows(int& first, int& last) const;
    void SetWholeRowSelection(bool on);
    ProfilerRowLook Look() const;

    Profiler core_;
    ProfilerEntry fields_;
    bool firstShow_ = true;
    bool hex_ = false;   // the radix the fields are in
};
