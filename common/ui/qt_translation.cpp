/*
 * Installs Qt's base-module translation for a locale, keeping at most one installed at a time. A
 * process-wide record holds the translator and its locale, so asking again for the same locale
 * does nothing, and asking for another first removes and frees the old one. Lookups under
 * QPlatformTheme that find nothing are retried under QDialogButtonBox.
 */
#include "common/ui/qt_translation.h"

#include <memory>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// Some of Qt's translations, Slovak among them, still file the standard buttons' texts (Yes,
// Cancel, Open, ...) under the button box, where Qt 6 no longer looks for them.
class QtBaseTranslator final : public QTranslator {
public:
    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override {
        QString text = QTranslator::translate(context, sourceText, disambiguation, n);
        if (text.isEmpty() && qstrcmp(context, "QPlatformTheme") == 0)
            text = QTranslator::translate("QDialogButtonBox", sourceText, disambiguation, n);
        return text;
    }
};

struct Installed {
    QString locale;
    std::unique_ptr<QTranslator> translator;
};

Installed& Current() {
    static Installed installed;
    return installed;
}

}  // namespace

bool UseQtTranslation(const QString& locale) {
    Installed& current = Current();
    if (current.translator && current.locale == locale) return true;
    if (current.translator) {
        QCoreApplication::removeTranslator(current.translator.get());
        current.translator.reset();
        current.locale.clear();
    }
    // The old translator is already gone here, so an empty locale, like a failed load below,
    // leaves Qt's English.
    if (locale.isEmpty()) return false;
    auto translator = std::make_unique<QtBaseTranslator>();
    if (!translator->load(QStringLiteral("qtbase_") + locale, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    // Qt does not own the translator; the record keeps it alive until the next call removes it.
    QCoreApplication::installTranslator(translator.get());
    current.translator = std::move(translator);
    current.locale = locale;
    return true;
}
