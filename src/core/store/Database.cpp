#include "store/Database.h"

#include "store/Migrations.h"
#include "store/Operation.h"
#include "support/Log.h"
#include "support/Paths.h"
#include "support/Text.h"

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace quillbay {

Database::Database(const std::filesystem::path& dataFolder) : Database(dataFolder, Options{}) {}

namespace {

// A missing info.db is made private to the user before SQLite makes it its own: SQLite gives
// its journals the permissions of the database file. An existing entry (a link included) is
// left as it is.
void createPrivateFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

Database::Database(const std::filesystem::path& dataFolder, Options options)
    : db(dataFolder / "info.db", options.connection),
      migrationsDir_(options.migrationsDir.empty() ? migrationsDir() : options.migrationsDir) {
    createPrivateFile(db.path());
    runMigrations();
    log().info("database created with path {}", db.path().string());
}

Database::KeepOpen::KeepOpen(Database& store) : store_(store) {
    std::lock_guard<std::mutex> lock(store_.mutex_);
    ++store_.keptOpen_;
}

Database::KeepOpen::~KeepOpen() {
    std::lock_guard<std::mutex> lock(store_.mutex_);
    if (--store_.keptOpen_ == 0)
        store_.db.close();
}

namespace {

// The whole file as text, or none when it cannot be read or is not 7-bit ASCII.
std::optional<std::string> readAsciiFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    std::string content = s.str();
    if (!text::isAscii(content))
        return std::nullopt;
    return content;
}

} // namespace

void Database::runMigrations() {
    Operation op(*this);
    if (!op->beginTransaction()) {
        log().error("Migrations not run: no exclusive transaction ({})", op->lastErrorMessage());
        return;
    }
    double current = 0;
    if (op->tableExists("settings")) {
        auto v =
            op->stringForQuery("select setting_value from settings where setting_key = 'version'");
        current = v ? text::leadingNumber(*v) : 0;
    }
    for (const auto& script : migrations::listScripts(migrationsDir_)) {
        if (!(script.version > current))
            continue;
        auto content = readAsciiFile(migrationsDir_ / script.name);
        if (!content) {
            log().error("Migration {} could not be read as ASCII text", script.name);
            continue;
        }
        if (!op->executeBatch(*content))
            log().error("Migration {} failed: {}", script.name, op->lastErrorMessage());
    }
    if (!op->commit())
        log().error("Migrations not committed: {}", op->lastErrorMessage());
}

} // namespace quillbay
