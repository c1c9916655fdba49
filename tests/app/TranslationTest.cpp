// The interface in the surveyor's language: every text lupdate collects has its Spanish
// translation, the core's texts are marked so that lupdate sees them, and the application
// speaks the system's language unless the setting names another.
#include "model/OrvoPerson.h"
#include "nodes/NodeFields.h"
#include "support/Paths.h"
#include "testsupport/AppHarness.h"
#include "ui/platform/Localization.h"
#include "ui/shell/SettingsDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

using namespace quillbay;
using namespace quillbay::test;
namespace fs = std::filesystem;

namespace {

// This program runs on a system set to Spanish: set before main() makes the QApplication.
[[maybe_unused]] const bool kSpanishSystem = [] {
    // LC_ALL outranks LC_MESSAGES, and both outrank LANG, so they are cleared first: a value
    // inherited from the caller's shell would otherwise win over the Spanish set below.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", "es_ES.UTF-8", 1);
    setenv("LANGUAGE", "es", 1);
    return true;
}();

// One message of a .ts file. The type is the attribute of its translation element, such as
// "unfinished", and empty where the element has none.
struct Message {
    QString context, source, translation, type;
};

// Reads a .ts file in one pass over its start elements. A name sets the context for the messages
// that follow it, each message opens an entry, and source and translation fill the newest entry,
// so they must stand inside a message.
std::vector<Message> readTs(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    std::vector<Message> messages;
    QXmlStreamReader xml(&file);
    QString context;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            messages.push_back({context, {}, {}, {}});
        } else if (xml.name() == QLatin1String("source")) {
            messages.back().source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // The attribute has to be read first: readElementText() moves the reader on to the end
            // tag, where the attributes of the start tag are no longer at hand.
            messages.back().type = xml.attributes().value("type").toString();
            messages.back().translation = xml.readElementText();
        }
    }
    // Malformed XML also makes atEnd() true and ends the loop early; only hasError() tells that
    // from a file read to its end.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return messages;
}

// The placeholders of a text (%1 ... %9 and the core's %@), each as often as it stands.
std::map<QString, int> placeholders(const QString& text) {
    // Counting by placeholder leaves the order free, since a translation may turn a sentence
    // round: "%1 of %2" and "%2: %1" both give {%1: 1, %2: 1}. One that is dropped or doubled
    // makes the maps differ.
    std::map<QString, int> found;
    static const QRegularExpression pattern(QStringLiteral("%[1-9@]"));
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        ++found[it.next().captured()];
    return found;
}

// Finds a widget by object name and gives the text it shows: the placeholder of a line edit, not
// what was typed into it, or the caption of a button. An unknown name fails the test but lets it
// go on with an empty string.
QString text(QWidget* parent, const char* name) {
    if (auto* edit = parent->findChild<QLineEdit*>(name))
        return edit->placeholderText();
    if (auto* button = parent->findChild<QPushButton*>(name))
        return button->text();
    ADD_FAILURE() << "no widget " << name;
    return {};
}

// Installs both sample sets in the shared database, the one the application uses, so it has to run
// before the login is built. A failed ASSERT_TRUE leaves this helper only, not the test that
// called it.
void installSampleSets() {
    for (const char* sample : {"sample-wave.txt", "sample-wave-headings.txt"}) {
        const QuestionSetLines lines =
            QuestionSetFile::readFile(resourceDir() / "questionsets" / sample);
        ASSERT_TRUE(lines);
        QuestionSetInstaller(DataController::sharedDataController().database())
            .install(lines.lines);
    }
}

} // namespace

// Runs the lupdate script on a copy in a scratch folder, so the file in the source tree is not the
// one handed over for updating. A text that is new in the sources comes out of lupdate as
// unfinished, which the loop below reports.
TEST(SpanishTranslation, EveryTextLupdateFindsHasATranslationWithTheSamePlaceholders) {
    TempDir scratch;
    const fs::path ts = scratch / "quillbay_es.ts";
    fs::copy_file(fs::path(QUILLBAY_SOURCE) / "resources/translations/quillbay_es.ts", ts);
    // The quotes keep a path with spaces in one piece. Output and errors both go to the log, which
    // is printed if the script fails and searched for warnings if it succeeds.
    const std::string command = std::string("LUPDATE='") + QUILLBAY_LUPDATE + "' '" +
                                QUILLBAY_SOURCE + "/scripts/lupdate' '" + ts.string() + "' >'" +
                                (scratch / "lupdate.log").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << readFile(scratch / "lupdate.log");
    // A tr() whose class lupdate cannot place would be filed under a context that the running
    // program never asks for.
    const std::string log = readFile(scratch / "lupdate.log");
    EXPECT_EQ(log.find("unknown namespace"), std::string::npos) << log;
    EXPECT_EQ(log.find("Cannot invoke tr()"), std::string::npos) << log;

    const auto messages = readTs(QString::fromStdString(ts.string()));
    // Without a lower bound, a file that yielded no messages would pass, as the loop below would
    // have nothing to check.
    EXPECT_GE(messages.size(), 150u); // the screens' and the core's texts were all found
    int untranslated = 0;
    for (const Message& m : messages) {
        const std::string where = m.context.toStdString() + ": \"" + m.source.toStdString() + "\"";
        // Either sign is enough, the type or an empty translation. The continue leaves out the
        // placeholder check, so that one untranslated text is not reported twice.
        if (m.type == QLatin1String("unfinished") || m.translation.isEmpty()) {
            ++untranslated;
            ADD_FAILURE() << "no Spanish translation for " << where
                          << " (run scripts/lupdate and translate it in "
                             "resources/translations/quillbay_es.ts)";
            continue;
        }
        EXPECT_EQ(placeholders(m.translation), placeholders(m.source))
            << where << " -> \"" << m.translation.toStdString() << "\"";
    }
    EXPECT_EQ(untranslated, 0);
}

TEST(SpanishTranslation, TextsLookedUpInTheCoreAreMarkedWhereTheyStand) {
    // localized("text") with a bare literal is a text that lupdate never collects: it is
    // written localized(QUILLBAY_TRANSLATE_NOOP("Quillbay", "text")).
    static const QRegularExpression bare(
        QStringLiteral(R"(\b(localized|localizedFormat|localizedString|fill)\(\s*")"));
    // The pattern wants a quote after the parenthesis, with white space or a line break allowed
    // between: fill("Age") matches, localized(key) and the marked form do not. The \b keeps out
    // longer names that end the same way, such as refill(.
    int found = 0;
    for (const char* folder : {"src/core", "src/ui"}) {
        for (const auto& entry :
             fs::recursive_directory_iterator(fs::path(QUILLBAY_SOURCE) / folder)) {
            const auto ext = entry.path().extension();
            if (ext != ".cpp" && ext != ".h")
                continue;
            const QString source = QString::fromStdString(readFile(entry.path()));
            for (auto it = bare.globalMatch(source); it.hasNext();) {
                const auto match = it.next();
                ++found;
                ADD_FAILURE() << entry.path().string() << " line "
                              << source.left(match.capturedStart()).count('\n') + 1
                              << ": a text looked up without QUILLBAY_TRANSLATE_NOOP";
            }
        }
    }
    EXPECT_EQ(found, 0);
}

TEST(SpanishTranslation, TheApplicationSpeaksTheSystemsLanguageOnTheLogin) {
    ASSERT_TRUE(installInterfaceTranslations());
    installSampleSets();
    // The address names a file that does not exist, and the update check is expected to end
    // without an alert, so the login can be read without answering one first.
    RunningApp app(fixtureUrl("login/no-such-file.txt"));
    LoginViewController* login = app.login();
    ASSERT_NE(login, nullptr);
    ASSERT_EQ(app.waitForUpdateCheck(login), nullptr);
    EXPECT_EQ(login->title(), "Inicio de sesión en Quillbay");
    EXPECT_EQ(text(login, "usernameTextField"), "Nombre de usuario");
    EXPECT_EQ(text(login, "passwordTextField"), "Contraseña");
    EXPECT_EQ(text(login, "loginButton"), "Iniciar sesión");
    EXPECT_EQ(text(login, "registerButton"), "Registrarse");
    EXPECT_EQ(text(login, "settingsButton"), "Ajustes");
    // The core's texts, through the same string table.
    EXPECT_EQ(titleForType(FieldTypeFirstName), std::optional<std::string>("Nombre"));
    EXPECT_EQ(OrvoPerson().fullName(), "Sin nombre");

    typeInto(login->findChild<QLineEdit*>("usernameTextField"), "Encuestadora");
    drainEvents();
    // The window is drawn on every run, but the picture is saved only when QUILLBAY_SCREENSHOT_DIR
    // names a folder. Quality 0 asks for a small PNG and costs no detail, as the format is
    // lossless.
    const QImage shot = app.delegate.window()->grab().toImage();
    const QByteArray dir = qgetenv("QUILLBAY_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        EXPECT_TRUE(
            shot.save(QDir(QString::fromLocal8Bit(dir)).filePath("login-es.png"), "PNG", 0));
    }
}

TEST(SpanishTranslation, TheLanguageSettingOverridesTheSystemsLanguage) {
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // An empty setting leaves the system's language, spaces around a code do not matter, and a
    // known code wins over the system. The unknown "zz" ends in English, which is the system's
    // language in that call.
    EXPECT_EQ(interfaceLocale("", spanish).language(), QLocale::Spanish);
    EXPECT_EQ(interfaceLocale(" en ", spanish).language(), QLocale::English);
    EXPECT_EQ(interfaceLocale("es", english).language(), QLocale::Spanish);
    EXPECT_EQ(interfaceLocale("zz", english).language(), QLocale::English);
    EXPECT_EQ(availableLanguages(), QStringList({"en", "es"}));

    // Settings stores the choice; the next start speaks it.
    {
        SettingsDialog dialog;
        auto* language = dialog.findChild<QComboBox*>("languageComboBox");
        ASSERT_NE(language, nullptr);
        // Nothing has been chosen yet, so the first row stands selected; the languages themselves
        // are found by the code kept as item data.
        EXPECT_EQ(language->currentIndex(), 0); // the system's language
        const int englishRow = language->findData(QStringLiteral("en"));
        // findData() gives -1 for a code that is not in the list, and selecting -1 would clear the
        // box instead of choosing English.
        ASSERT_GE(englishRow, 0);
        EXPECT_EQ(language->itemText(englishRow), "English");
        EXPECT_EQ(language->itemText(language->findData(QStringLiteral("es"))), "Español");
        language->setCurrentIndex(englishRow);
        // Called directly, with no click on a button: once it returns, the key has to be among the
        // changed ones and the value in the user defaults.
        dialog.accept();
        EXPECT_TRUE(dialog.changedKeys().contains(QString::fromLatin1(kLanguageKey)));
    }
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey(QString::fromLatin1(kLanguageKey)),
              "en");
    // The system is still Spanish, so the false here and the English login below can only come
    // from the stored setting.
    EXPECT_FALSE(installInterfaceTranslations());
    RunningApp app(fixtureUrl("login/no-such-file.txt"));
    ASSERT_NE(app.login(), nullptr);
    EXPECT_EQ(app.login()->title(), "Quillbay Login");
    EXPECT_EQ(text(app.login(), "loginButton"), "Log In");
}
