#pragma once
// A label with its built-in caption and object name, giving the focus to its buddy; the
// language file translates it by that name.

#include <QLabel>
#include <QString>

inline QLabel* NamedLabel(QWidget* owner, const char* name, const char* caption, QWidget* buddy)
{
    auto* label = new QLabel(QString::fromUtf8(caption), owner);
    label->setObjectName(QString::fromLatin1(name));
    label->setBuddy(buddy);
    return label;
}
