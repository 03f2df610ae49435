#pragma once
// A flat list of rows made when a view asks for them: functions give a cell's text, the icon of
// a row's first column and its tip, each alone, and nothing is kept per row here. The view is
// a table that looks and answers keys as a list does, told of every row at once: it holds eight
// bytes a row (a tree view holds some forty, and takes five times as long to be given them), so
// the end of a list of millions of rows is one key or one drag of the scroll bar away, and a
// selection of all of them is one range. Its columns hold whole the texts of the rows as they
// come into view.

#include <functional>
#include <vector>

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QIcon>
#include <QStringList>
#include <QTableView>

#include "common/row_runs.h"

class QHeaderView;

class LazyListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // What the list shows of a row, each asked for alone as a view draws or searches it.
    struct Cells {
        std::function<QString(int row, int column)> text;
        std::function<QIcon(int row)> icon;    // before the first column's text
        std::function<QString(int row)> tip;   // over the whole row
    };
    // Rows a typed text is looked for in, from the current one on: a view searches only so far,
    // so that a key answers at once on any list.
    static constexpr int kFindRows = 65536;

    // One column for each header text, aligned as given (left where none is given).
    LazyListModel(const QStringList& headers, std::vector<Qt::Alignment> alignments, Cells cells,
                  QObject* parent = nullptr);

    // The list has been replaced by rows rows: views start again from its first.
    void Reset(int rows);
    // One row's data changed.
    void RowChanged(int row);
    int Rows() const { return rows_; }
    // The first row from row from on, past the last row on from the first, within kFindRows rows,
    // whose first column begins with text, in any case; -1 when none does.
    int FindRow(const QString& text, int from) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;

private:
    QStringList headers_;
    std::vector<Qt::Alignment> alignments_;
    Cells cells_;
    int rows_ = 0;
};

// The view of a LazyListModel: a table without grid or row numbers, whose rows are as high as
// their texts and icons ask, whose Home and End go to the first and last row, Left and Right
// scroll sideways, and whose typed keys look for a row by its first column (within
// LazyListModel::kFindRows rows).
class LazyListView : public QTableView {
    Q_OBJECT
public:
    explicit LazyListView(QWidget* parent = nullptr);

    QHeaderView* header() const { return horizontalHeader(); }
    void keyboardSearch(const QString& search) override;
    void setSelectionModel(QItemSelectionModel* selectionModel) override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void changeEvent(QEvent* event) override;

private:
    void FitRowHeight();

    QString typed_;          // the keys typed in a row, each soon after the one before
    QElapsedTimer typedAt_;
};

// Shows the model (a LazyListModel, or another flat list that makes its rows as they are drawn)
// in the view, scrolled by rows, and keeps each column as wide as its floor, its header and the
// texts of the rows seen since the list was last reset ask: the columns widen as rows come into
// view, by scrolling or resizing, or change. The view is made at least as wide as the floors and
// the headers ask.
void ShowLazyList(LazyListView* view, QAbstractItemModel* model, std::vector<int> floors);

// Each column as wide as its floor, its header and the rows now in view ask, as after a reset.
void FitLazyListColumns(LazyListView* view);

// The selected rows, as the selection's runs.
RowRuns SelectedRows(const LazyListView* view);

// The row is scrolled to, standing rowsAbove rows below the top where the list allows.
void ScrollRowNearTop(LazyListView* view, int row, int rowsAbove);

// Selects the rows alone, a range for each run, the first row current, without scrolling; signals
// go out as for a selection made by hand.
void SelectRows(LazyListView* view, const RowRuns& rows);
