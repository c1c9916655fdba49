#pragma once

#include <QLocale>
#include <QString>

namespace quillbay {

// Screens mark their texts with tr() (or QCoreApplication::translate), the English text being the
// key; the English text shows when there is no translation. The Qt-free core's texts go through
// quillbay::localized(), which this routes to QCoreApplication::translate("Quillbay", key).

// Routes the core's localized() through Qt's translators. Idempotent.
void installLocalizer();

// Installs the application's translator for the locale (compiled-in ":/i18n/quillbay_<lang>.qm")
// and the localizer above. Answers whether a translation for the locale was found; the
// application works in English either way.
bool installTranslations(const QLocale& locale = QLocale());

// QCoreApplication::translate("Quillbay", text): the core's string table context.
QString localizedString(const char* text);

} // namespace quillbay
