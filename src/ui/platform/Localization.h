#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

namespace quillbay {

// Screens mark their texts with tr() (or QCoreApplication::translate), the English text being the
// key; the English text shows when there is no translation. The Qt-free core's texts go through
// quillbay::localized(), which this routes to QCoreApplication::translate("Quillbay", key).
// scripts/lupdate collects both into resources/translations/quillbay_<lang>.ts, which the build
// compiles in as ":/i18n/quillbay_<lang>.qm".

// The user-defaults key of the interface language ("en", "es"); without a value the
// application speaks the system's language when it has a translation for it, else English.
inline constexpr const char* kLanguageKey = "language";

// Routes the core's localized() through Qt's translators. Idempotent.
void installLocalizer();

// Installs the application's translator for the locale (compiled-in ":/i18n/quillbay_<lang>.qm"),
// Qt's own for its dialogs' buttons where the system has it, and the localizer above, in place of
// those installed before. Answers whether a translation for the locale was found; the
// application works in English either way.
bool installTranslations(const QLocale& locale = QLocale());

// The languages the interface speaks: "en" and one code per compiled-in translation.
QStringList availableLanguages();

// The locale of the interface: that of the language setting when it names one, else the system's.
QLocale interfaceLocale(const QString& languageSetting, const QLocale& system = QLocale::system());

// installTranslations() for the stored language setting and the system's locale, as the
// application does at start.
bool installInterfaceTranslations();

// QCoreApplication::translate("Quillbay", text): the core's string table context.
QString localizedString(const char* text);

} // namespace quillbay
