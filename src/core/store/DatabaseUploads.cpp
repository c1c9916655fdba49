// What this device has sent to the study server.
#include "store/Database.h"

#include "store/Operation.h"

#include <ctime>

namespace quillbay {

// An empty map means that nothing is recorded; nullopt means that the read failed, so a caller can
// tell the two apart.
std::optional<std::map<std::string, std::string>> Database::getUploadedSurveys() {
    Operation op(*this);
    auto rs = op->executeQuery("SELECT uuid, content_hash FROM survey_uploads");
    if (!rs) {
        return std::nullopt;
    }
    std::map<std::string, std::string> out;
    while (rs->next()) {
        out[rs->stringForColumn("uuid").value_or("")] =
            rs->stringForColumn("content_hash").value_or("");
    }
    // next() stops on an error as it does after the last row. Without this test a partly filled
    // map would pass for the full one.
    if (rs->failed()) {
        return std::nullopt;
    }
    return out;
}

// Sending a uuid again replaces a row that conflicts on a unique key, with the new hash and the
// current time.
bool Database::markSurveyUploaded(const std::string& uuid, const std::string& contentHash) {
    Operation op(*this);
    return op->executeUpdate(
        "INSERT OR REPLACE INTO survey_uploads (uuid, content_hash, sent_at) VALUES (?, ?, ?)",
        {textValue(uuid), textValue(contentHash), static_cast<std::int64_t>(std::time(nullptr))});
}

} // namespace quillbay
