#pragma once
// Small helpers the settings pages build their controls with: every control is made with
// its name as objectName and its built-in (Slovak) caption.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <string>
#include <string_view>

inline QString Qs(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
inline std::string Std(const QString& text) { return text.toStdString(); }

template <class T>
T* Named(QWidget* parent, const char* name) {
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

template <class T>
T* Captioned(QWidget* parent, const char* name, const char* caption) {
    T* w = Named<T>(parent, name);
    if constexpr (std::is_same_v<T, QGroupBox>)
        w->setTitle(QString::fromUtf8(caption));
    else
        w->setText(QString::fromUtf8(caption));
    return w;
}

inline QComboBox* List(QWidget* parent, const char* name, std::initializer_list<const char*> items) {
    auto* combo = Named<QComboBox>(parent, name);
    for (const char* item : items) combo->addItem(QString::fromUtf8(item));
    if (combo->count() > 0) combo->setCurrentIndex(0);
    return combo;
}

// Sets a list's item without running its handlers, as code does.
inline void SetItem(QComboBox* combo, int index) {
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

// A control that some models hide keeps its room, so that the window is sized alike for all.
inline void KeepRoomWhenHidden(QWidget* w) {
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    w->setSizePolicy(policy);
}
