#pragma once
// Tests only: a list view's rows as a user reads and picks them.

#include <QAbstractItemView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QString>

namespace listview {

// The rows the view holds now.
inline int Rows(const QAbstractItemView* view) { return view->model()->rowCount(); }

inline QVariant Data(const QAbstractItemView* view, int row, int column, int role)
{
    return view->model()->index(row, column).data(role);
}

inline QString Text(const QAbstractItemView* view, int row, int column)
{
    return Data(view, row, column, Qt::DisplayRole).toString();
}

inline QString Tip(const QAbstractItemView* view, int row) { return Data(view, row, 0, Qt::ToolTipRole).toString(); }

inline QIcon Icon(const QAbstractItemView* view, int row)
{
    return Data(view, row, 0, Qt::DecorationRole).value<QIcon>();
}

inline bool IsSelected(const QAbstractItemView* view, int row)
{
    return view->selectionModel()->isRowSelected(row, {});
}

// The rows selected, counted from the selection's ranges.
inline int SelectedCount(const QAbstractItemView* view)
{
    int count = 0;
    for (const QItemSelectionRange& range : view->selectionModel()->selection())
        count += range.height();
    return count;
}

// Whether the row stands, whole or in part, where the view shows its rows.
inline bool InView(const QAbstractItemView* view, int row)
{
    return view->viewport()->rect().intersects(view->visualRect(view->model()->index(row, 0)));
}

// Adds the row to the selection, as a click with Ctrl held does.
inline void Select(QAbstractItemView* view, int row)
{
    view->selectionModel()->select(view->model()->index(row, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The row becomes the current one alone, as a click on it makes it.
inline void SetCurrent(QAbstractItemView* view, int row)
{
    view->selectionModel()->setCurrentIndex(view->model()->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

}  // namespace listview
