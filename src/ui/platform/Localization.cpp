#include "ui/platform/Localization.h"

#include "support/Localize.h"

#include <QCoreApplication>
#include <QTranslator>

namespace quillbay {

void installLocalizer() {
    setLocalizer([](std::string_view key) {
        const std::string text(key);
        return QCoreApplication::translate("Quillbay", text.c_str()).toStdString();
    });
}

bool installTranslations(const QLocale& locale) {
    installLocalizer();
    static QTranslator* translator = nullptr;
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
    }
    auto* t = new QTranslator(QCoreApplication::instance());
    if (!t->load(locale, QStringLiteral("quillbay"), QStringLiteral("_"),
                 QStringLiteral(":/i18n"))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    translator = t;
    return true;
}

QString localizedString(const char* text) {
    return QCoreApplication::translate("Quillbay", text);
}

} // namespace quillbay
