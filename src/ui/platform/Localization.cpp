/*
 * Picks the interface language, installs the translators for it and serves texts from them.
 * installInterfaceTranslations() reads the stored setting, interfaceLocale() makes a locale of it
 * and installTranslations() loads the files. The installed translators live in one static list,
 * which a later call empties before it loads anew.
 */
#include "ui/platform/Localization.h"

#include "support/Localize.h"
#include "ui/platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>
#include <vector>

namespace quillbay {
namespace {

// The translators installed by installTranslations(), removed when it runs again.
std::vector<std::unique_ptr<QTranslator>>& installedTranslators() {
    // Qt doesn't take ownership of an installed translator, so this list keeps them alive.
    static std::vector<std::unique_ptr<QTranslator>> translators;
    return translators;
}

} // namespace

void installLocalizer() {
    setLocalizer([](std::string_view key) {
        // A string_view need not end in a null byte, which translate() requires; hence the copy.
        const std::string text(key);
        return QCoreApplication::translate(kLocalizedContext, text.c_str()).toStdString();
    });
}

bool installTranslations(const QLocale& locale) {
    installLocalizer();
    auto& translators = installedTranslators();
    for (const auto& t : translators)
        QCoreApplication::removeTranslator(t.get());
    translators.clear();

    auto own = std::make_unique<QTranslator>();
    // By now the earlier translators are gone, so a failed load leaves the source texts showing
    // rather than the previous language.
    if (!own->load(locale, QStringLiteral("quillbay"), QStringLiteral("_"),
                   QStringLiteral(":/i18n")))
        return false;
    QCoreApplication::installTranslator(own.get());
    translators.push_back(std::move(own));
    // The standard buttons of Qt's dialogs (Save, Cancel) in the same language.
    auto qt = std::make_unique<QTranslator>();
    // A missing Qt file is no failure: the result tells only of the application's own translation.
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt.get());
        translators.push_back(std::move(qt));
    }
    return true;
}

QStringList availableLanguages() {
    QStringList languages{QStringLiteral("en")};
    const QStringList files =
        QDir(QStringLiteral(":/i18n"))
            .entryList({QStringLiteral("quillbay_*.qm")}, QDir::Files, QDir::Name);
    for (QString file : files) {
        // "quillbay_es.qm" loses its last 3 characters here, then its first 9, which leaves "es".
        file.chop(3); // ".qm"
        languages << file.mid(int(qstrlen("quillbay_")));
    }
    return languages;
}

QLocale interfaceLocale(const QString& languageSetting, const QLocale& system) {
    const QString language = languageSetting.trimmed();
    if (language.isEmpty())
        return system;
    const QLocale chosen(language);
    // An unknown code gives the C locale: the system's language then applies.
    return chosen.language() == QLocale::C ? system : chosen;
}

bool installInterfaceTranslations() {
    const QString setting =
        UserDefaults::standardUserDefaults().stringForKey(QString::fromLatin1(kLanguageKey));
    return installTranslations(interfaceLocale(setting));
}

QString localizedString(const char* text) {
    return QCoreApplication::translate(kLocalizedContext, text);
}

} // namespace quillbay
