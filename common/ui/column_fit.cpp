/*
 * Sizes item view columns to their header and cell texts in the current font and style. CellWidth
 * asks the style for an item's size as the view would draw it; FitColumnsToRows resizes each shown
 * header section to the largest of its floor, header hint and the cells' size hints, and
 * FitColumns runs it over every row. ViewWidthFor adds the scroll bar and frame to such a total.
 * Each measured cell width includes one pixel for a table's grid line.
 */
#include "column_fit.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <algorithm>

namespace {

// A table draws its grid lines inside each column.
int GridWidth(const QAbstractItemView* view)
{
    const auto* table = qobject_cast<const QTableView*>(view);
    // One pixel when the view is a table that draws its grid, else zero.
    return table && table->showGrid() ? 1 : 0;
}

}  // namespace

int CellWidth(const QAbstractItemView* view, const QString& text, bool icon)
{
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.fontMetrics = view->fontMetrics();
    option.text = text;
    option.features = QStyleOptionViewItem::HasDisplay;
    if (icon) {
        option.features |= QStyleOptionViewItem::HasDecoration;
        // A view with no valid icon size is measured with a 16 by 16 icon.
        option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(16, 16);
    }
    return view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), view).width() + GridWidth(view);
}

int FitColumns(QAbstractItemView* view, QHeaderView* header, const std::vector<int>& floors)
{
    const QAbstractItemModel* model = view->model();
    // With no model, last becomes -1 and no row is measured.
    return FitColumnsToRows(view, header, floors, 0, model ? model->rowCount() - 1 : -1, false);
}

int FitColumnsToRows(QAbstractItemView* view, QHeaderView* header, const std::vector<int>& floors, int first,
                     int last, bool widenOnly)
{
    const QAbstractItemModel* model = view->model();
    const int columns = model ? model->columnCount() : 0;
    first = std::max(first, 0);
    // The range is clamped to the model's rows; a last before first measures no cells.
    last = std::min(last, model ? model->rowCount() - 1 : -1);
    int total = 0;
    for (int column = 0; column < columns; ++column) {
        // Hidden columns are neither resized nor counted in the total.
        if (header->isSectionHidden(column))
            continue;
        // A column beyond floors has floor 0. E.g. floor 80, header hint 60 and widest cell 95
        // plus 1 for the grid give 96.
        int width = std::max(column < int(floors.size()) ? floors[size_t(column)] : 0, header->sectionSizeHint(column));
        if (widenOnly)
            width = std::max(width, header->sectionSize(column));
        for (int row = first; row <= last; ++row)
            width = std::max(width, view->sizeHintForIndex(model->index(row, column)).width() + GridWidth(view));
        // A section already at the width is left alone.
        if (width != header->sectionSize(column))
            header->resizeSection(column, width);
        total += width;
    }
    return total;
}

int ViewWidthFor(const QAbstractItemView* view, int columnsWidth)
{
    return columnsWidth + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view) + 2 * view->frameWidth();
}
