// Entry point of the GUI test programs: every test runs in its own process with its own data
// folder, on the offscreen platform unless another one is asked for.
#include "controller/DataController.h"
#include "testsupport/TestSupport.h"
#include "ui/platform/MailPasswords.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    quillbay::test::TempDir dataDir;
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((dataDir.path() / "config").string()));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((dataDir.path() / "data").string()));
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString((dataDir.path() / "config").string()));
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Quillbay");
    QApplication::setApplicationName("QuillbayTest");
    quillbay::DataController::setDataFolder(dataDir.path());
    // Tests never touch the keyring of the machine they run on.
    quillbay::MailPasswords::setKeychainEnabled(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
