#pragma once
// Widgets named as the language files know them: the object name that translation finds them
// by.

#include <QLabel>
#include <QString>

// The widget (or timer) with its object name.
template <typename Object>
Object* Named(Object* object, const char* name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// A label with its built-in caption and object name, giving the focus to its buddy.
inline QLabel* NamedLabel(QWidget* owner, const char* name, const char* caption, QWidget* buddy)
{
    auto* label = Named(new QLabel(QString::fromUtf8(caption), owner), name);
    label->setBuddy(buddy);
    return label;
}
