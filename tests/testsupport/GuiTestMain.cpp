// Entry point of the GUI test programs: every test starts on a data folder and settings of its
// own (ctest runs each in its own process; a whole program run in one process gives each test a
// fresh folder too), on the offscreen platform unless another one is asked for.
#include "controller/DataController.h"
#include "testsupport/TestSupport.h"
#include "ui/platform/MailPasswords.h"
#include "ui/platform/UserDefaults.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Points the shared controller, the data location and the settings at a new folder before
// each test, so no test sees what an earlier one of the same process stored.
class FreshDataFolder : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        dir_ = std::make_unique<quillbay::test::TempDir>();
        const auto config = QString::fromStdString((dir_->path() / "config").string());
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((dir_->path() / "data").string()));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
        quillbay::UserDefaults::standardUserDefaults().reopen();
        quillbay::DataController::setDataFolder(dir_->path());
    }

private:
    std::unique_ptr<quillbay::test::TempDir> dir_;
};

} // namespace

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
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshDataFolder);
    return RUN_ALL_TESTS();
}
