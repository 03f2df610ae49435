#pragma once
// Tests only: which texts of a window a user would see cut. Every shown label, button, check
// box, radio button and group box must be at least its size hint (a wrapping label at least
// its height for its width); every cell and header section of a shown item view at least what
// its delegate or its header's style asks for the text.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTreeView>
#include <QWidget>

#include <string>
#include <vector>

namespace textfit {

inline std::string Name(const QWidget* w)
{
    const QString name = w->objectName().isEmpty() ? QStringLiteral("(unnamed)") : w->objectName();
    return (name + QLatin1Char(' ') + QLatin1String(w->metaObject()->className())).toStdString();
}

inline std::string SizeText(QSize size) { return std::to_string(size.width()) + "x" + std::to_string(size.height()); }

inline void CheckControl(const QWidget* w, std::vector<std::string>& cut)
{
    const bool control = qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
                         qobject_cast<const QGroupBox*>(w);
    if (!control)
        return;
    const QSize hint = w->sizeHint();
    if (!hint.isValid())
        return;
    // Only texts can be cut: a lamp or a picture is what its owner makes it.
    const auto* label = qobject_cast<const QLabel*>(w);
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    if ((label && label->text().isEmpty()) || (button && button->text().isEmpty()))
        return;
    const int neededHeight = label && label->wordWrap() ? w->heightForWidth(w->width()) : hint.height();
    const bool wraps = label && label->wordWrap();
    if ((!wraps && w->width() < hint.width()) || w->height() < neededHeight)
        cut.push_back(Name(w) + " is " + SizeText(w->size()) + ", needs " +
                      SizeText(QSize(wraps ? w->width() : hint.width(), neededHeight)));
}

inline void CheckView(QAbstractItemView* view, std::vector<std::string>& cut)
{
    QAbstractItemModel* model = view->model();
    if (!model)
        return;
    QHeaderView* header = nullptr;
    if (auto* tree = qobject_cast<QTreeView*>(view); tree && !tree->isHeaderHidden())
        header = tree->header();
    if (auto* table = qobject_cast<QTableView*>(view); table && table->horizontalHeader()->isVisible())
        header = table->horizontalHeader();
    if (header) {
        for (int section = 0; section < model->columnCount(); ++section) {
            if (header->isSectionHidden(section))
                continue;
            QStyleOptionHeader option;
            option.initFrom(header);
            option.section = section;
            option.text = model->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
            option.fontMetrics = header->fontMetrics();
            const QSize needed = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header);
            if (header->sectionSize(section) < needed.width())
                cut.push_back(Name(view) + " header " + std::to_string(section) + " \"" + option.text.toStdString() +
                              "\" is " + std::to_string(header->sectionSize(section)) + " wide, needs " +
                              std::to_string(needed.width()));
        }
    }
    // Every cell, its row shown or scrolled away.
    std::vector<QModelIndex> pending{QModelIndex()};
    while (!pending.empty()) {
        const QModelIndex parent = pending.back();
        pending.pop_back();
        for (int row = 0; row < model->rowCount(parent); ++row) {
            for (int column = 0; column < model->columnCount(parent); ++column) {
                const QModelIndex index = model->index(row, column, parent);
                if (header && header->isSectionHidden(column))
                    continue;
                if (auto* tree = qobject_cast<QTreeView*>(view); tree && (tree->isRowHidden(row, parent) ||
                                                                          (parent.isValid() && !tree->isExpanded(parent))))
                    continue;
                QStyleOptionViewItem option;
                option.initFrom(view);
                option.font = view->font();
                option.fontMetrics = view->fontMetrics();
                option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(16, 16);
                option.features |= QStyleOptionViewItem::HasDisplay;
                const QSize needed = view->itemDelegateForIndex(index)->sizeHint(option, index);
                const QRect shown = view->visualRect(index);
                if (shown.width() < needed.width() || shown.height() < needed.height())
                    cut.push_back(Name(view) + " cell " + std::to_string(row) + "," + std::to_string(column) + " \"" +
                                  index.data().toString().toStdString() + "\" is " + SizeText(shown.size()) +
                                  ", needs " + SizeText(needed));
            }
            const QModelIndex first = model->index(row, 0, parent);
            if (model->hasChildren(first))
                pending.push_back(first);
        }
    }
}

// The cut texts of the window's shown controls, one line each; none when everything reads whole.
inline std::vector<std::string> CutTexts(QWidget* window)
{
    std::vector<std::string> cut;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* w : widgets) {
        if (!w->isVisible())
            continue;
        CheckControl(w, cut);
        // A header is an item view without a delegate: its sections are checked with its view.
        if (auto* view = qobject_cast<QAbstractItemView*>(w); view && !qobject_cast<QHeaderView*>(view))
            CheckView(view, cut);
    }
    return cut;
}

}  // namespace textfit
