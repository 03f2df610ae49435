#pragma once
// A flat list of rows for a tree view, made when the view asks for them: a function gives a
// row's texts, the icon of its first column and its tip, and nothing is kept per row here. The
// view is handed the rows in batches as it is scrolled towards them (fetchMore), so that a list
// of millions of rows shows at once and the view holds items only for the rows it has been
// given; a list of up to a batch is given whole. Its columns hold whole the texts of the rows as
// they come into view.

#include <functional>
#include <vector>

#include <QAbstractTableModel>
#include <QIcon>
#include <QStringList>

class QTreeView;

// What a list shows of one row.
struct LazyListRow {
    QStringList texts;   // a column's each
    QIcon icon;          // before the first column's text
    QString tip;         // over the whole row
};

class LazyListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using RowFunction = std::function<LazyListRow(int row)>;
    // Rows handed to a view at a time.
    static constexpr int kBatch = 65536;

    // One column for each header text, aligned as given (left where none is given).
    LazyListModel(const QStringList& headers, std::vector<Qt::Alignment> alignments, RowFunction rows,
                  QObject* parent = nullptr);

    // The list has been replaced by rows rows: views start again from its first.
    void Reset(int rows);
    // One row's data changed.
    void RowChanged(int row);
    // Views are given the rows up to row, so that it can be selected or scrolled to.
    void FetchUpTo(int row);
    // Every row of the list, given to views or not.
    int Rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    const LazyListRow& RowData(int row) const;

    QStringList headers_;
    std::vector<Qt::Alignment> alignments_;
    RowFunction rowFunction_;
    int rows_ = 0;
    int given_ = 0;   // rows handed to views
    // A view asks for one row's cells and roles in turn: the row last made is kept.
    mutable int madeRow_ = -1;
    mutable LazyListRow made_;
};

// Shows the model (a LazyListModel, or another flat list that makes its rows as they are drawn)
// in the view, scrolled by rows, all of one height, and keeps each column as wide as its floor,
// its header and the texts of the rows seen since the list was last reset ask: the columns widen
// as rows come into view, by scrolling or resizing, or change. The view is made at least as wide
// as the floors and the headers ask.
void ShowLazyList(QTreeView* view, QAbstractItemModel* model, std::vector<int> floors);

// Each column as wide as its floor, its header and the rows now in view ask, as after a reset.
void FitLazyListColumns(QTreeView* view);

// The selected rows, in list order.
std::vector<int> SelectedRows(const QTreeView* view);

// The row is given to the view and scrolled to, standing rowsAbove rows below the top where the
// list allows.
void ScrollRowNearTop(QTreeView* view, int row, int rowsAbove);

// Selects the rows alone, the first of them current, without scrolling; signals go out as for a
// selection made by hand.
void SelectRows(QTreeView* view, const std::vector<int>& rows);
