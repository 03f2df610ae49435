#pragma once
// Columns of item views that show their texts whole in whatever font the desktop gives: each
// column as wide as its header and every one of its cells ask, and never narrower than a floor
// the window chooses (the width it is drawn with, or the longest text the column is meant to
// hold), so that the window need not change its size as rows come and go.

#include <vector>

class QAbstractItemView;
class QHeaderView;
class QString;

// The width a cell of the view needs for text; with icon, beside an icon of the view's icon size.
int CellWidth(const QAbstractItemView* view, const QString& text, bool icon = false);

// Sets each column of the view (header: its header) to the widest of its floor, its header
// text and its cells, the rows scrolled away included. Returns the columns' width together.
int FitColumns(QAbstractItemView* view, QHeaderView* header, const std::vector<int>& floors);

// The same over the cells of the rows from first to last only, for a list too long to measure
// whole; with widenOnly no column becomes narrower than it is.
int FitColumnsToRows(QAbstractItemView* view, QHeaderView* header, const std::vector<int>& floors, int first,
                     int last, bool widenOnly);

// The width the view needs to show columns this wide together without scrolling sideways.
int ViewWidthFor(const QAbstractItemView* view, int columnsWidth);
