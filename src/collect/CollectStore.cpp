/*
 * Keeps studies, enrolment codes, devices and surveys in PostgreSQL for both the server and the
 * command line. Every public operation goes through withTransaction, which opens the connection
 * when first needed, commits, and repeats the work after a lost connection or a serialization
 * failure. A study gets a code from createEnrolmentCode, enrol trades the code for a device and
 * its token, and upload then identifies the device by that token. Codes and tokens reach the
 * database only as SHA-256 hashes, so neither can be read back later. Refusals are thrown as
 * Refused, and inside a transaction that also undoes the work.
 */
#include "collect/CollectStore.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

namespace quillbay::collect {

namespace {

// Letters and digits that cannot be mistaken for each other when read out or typed.
constexpr char CodeAlphabet[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";

std::string newEnrolmentCode() {
    std::string code;
    for (int i = 0; i < 16; ++i) {
        // A dash goes before characters 4, 8 and 12, which gives four groups of four: 16
        // characters and 3 dashes, 19 in all.
        if (i > 0 && i % 4 == 0) {
            code += '-';
        }
        // sizeof counts the closing NUL, hence the minus one: 31 usable characters, with indexes 0
        // to 30. randombytes_uniform picks each equally often, which a plain remainder would not.
        code += CodeAlphabet[randombytes_uniform(sizeof CodeAlphabet - 1)];
    }
    return code;
}

// The code as typed, without spaces and dashes, in capitals.
std::string normalisedCode(const std::string& code) {
    // Applied both when a code is stored and when it is spent, since the hashes match only if both
    // sides normalise alike: "abcd-efgh" and "ABCD EFGH" both become "ABCDEFGH". Changing it would
    // make the codes already handed out unusable.
    std::string out;
    for (unsigned char c : code) {
        if (c == '-' || std::isspace(c)) {
            continue;
        }
        out += static_cast<char>(std::toupper(c));
    }
    return out;
}

// Reading a NULL field as std::string would throw; times that are not set yet come back as NULL.
std::string textOrEmpty(const pqxx::field& field) {
    return field.is_null() ? std::string() : field.as<std::string>();
}

std::int64_t studyID(pqxx::work& tx, const std::string& study, bool create) {
    if (create) {
        // DO NOTHING lets two callers create the same study at once without an error. It also
        // means that an existing row would not be returned from the INSERT, so the id is read by a
        // separate SELECT in either case.
        tx.exec_params("INSERT INTO study (name) VALUES ($1) ON CONFLICT (name) DO NOTHING", study);
    }
    const pqxx::result r = tx.exec_params("SELECT id FROM study WHERE name = $1", study);
    if (r.empty()) {
        throw Refused(404, "there is no study named \"" + study + "\"");
    }
    return r[0][0].as<std::int64_t>();
}

} // namespace

// The text is twice as long as the count of bytes: 32 bytes give 64 characters. Each byte gives
// its high four bits first, so 0x3f becomes "3f".
std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    randombytes_buf(buffer.data(), buffer.size());
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : buffer) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

CollectStore::CollectStore(std::string conninfo) : conninfo_(std::move(conninfo)) {
    // sodium_init gives 1 when the library is already running, as it is for every store after the
    // first, so only a negative result is a failure. No database connection is made here.
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium cannot start");
    }
}

// An upload is one call of the schema's collect_upload, prepared once per connection: it is the
// collector's busiest path, and a prepared statement is neither parsed nor planned again.
void CollectStore::prepare(pqxx::connection& connection) {
    connection.prepare("upload", "SELECT outcome, revision, study FROM collect_upload($1, "
                                 "$2::uuid, $3, $4, $5)");
}

// The work may run up to four times, for attempts 0 to 3, so it must build its result afresh and
// leave no effects outside the database. Any other exception passes straight through, and the
// transaction rolls back as tx is destroyed. Calls must not be nested: the connection carries one
// transaction at a time.
template <typename Tx, typename F> auto CollectStore::withTransaction(F&& work) {
    for (int attempt = 0;; ++attempt) {
        try {
            if (!connection_ || !connection_->is_open()) {
                connection_ = std::make_unique<pqxx::connection>(conninfo_);
                // Prepared statements belong to their connection, so each new connection needs its
                // own before upload can use it.
                prepare(*connection_);
            }
            Tx tx(*connection_);
            // A void result cannot be held in a variable across the commit, so work without a
            // result takes its own branch.
            if constexpr (std::is_void_v<decltype(work(tx))>) {
                work(tx);
                tx.commit();
                return;
            } else {
                auto result = work(tx);
                tx.commit();
                return result;
            }
        } catch (const pqxx::broken_connection&) {
            // A restarted database drops every connection; libpqxx reports it more than once
            // before a new connection succeeds.
            connection_.reset();
            if (attempt >= 3) {
                throw;
            }
        } catch (const pqxx::serialization_failure&) {
            // The connection is still good after this failure; only the transaction is run again,
            // at once and without a pause.
            if (attempt >= 3) {
                throw;
            }
        }
    }
}

void CollectStore::migrate(const std::filesystem::path& migrationsDir) {
    // The map orders scripts by number, so 2.sql runs before 10.sql, which sorting by file name
    // would reverse. Files with other endings or with names that are not all digits are passed
    // over.
    std::map<int, std::filesystem::path> scripts;
    for (const auto& entry : std::filesystem::directory_iterator(migrationsDir)) {
        const auto name = entry.path().filename().string();
        if (entry.path().extension() != ".sql") {
            continue;
        }
        const auto stem = entry.path().stem().string();
        if (stem.empty() || !std::all_of(stem.begin(), stem.end(), ::isdigit)) {
            continue;
        }
        scripts.emplace(std::stoi(stem), entry.path());
    }
    if (scripts.empty()) {
        throw std::runtime_error("no migration scripts in " + migrationsDir.string());
    }
    // All pending scripts and their version rows commit together, so a failing script leaves the
    // schema as it was. A script must therefore not commit by itself or use statements that
    // PostgreSQL refuses inside a transaction. The lock ends with the transaction.
    withTransaction([&](pqxx::work& tx) {
        // One collector migrates at a time; the others wait and then find nothing to do.
        tx.exec("SELECT pg_advisory_xact_lock(7201003)");
        tx.exec("CREATE TABLE IF NOT EXISTS collect_schema_version ("
                "version integer PRIMARY KEY, applied_at timestamptz NOT NULL DEFAULT now())");
        // An empty version table counts as 0. With versions 1 and 2 recorded and scripts 1 to 3 in
        // the folder, current is 2 and only 3.sql runs. A script added later under a number below
        // the highest one recorded would be skipped, so new scripts need the next higher number.
        const pqxx::result r =
            tx.exec("SELECT coalesce(max(version), 0) FROM collect_schema_version");
        const int current = r[0][0].as<int>();
        for (const auto& [version, path] : scripts) {
            if (version <= current) {
                continue;
            }
            std::ifstream in(path, std::ios::binary);
            std::stringstream sql;
            sql << in.rdbuf();
            tx.exec(sql.str());
            tx.exec_params("INSERT INTO collect_schema_version (version) VALUES ($1)", version);
        }
    });
}

std::string CollectStore::createEnrolmentCode(const std::string& study, int validDays) {
    if (study.empty()) {
        throw Refused(400, "a study needs a name");
    }
    // Made outside the transaction, so that a repeated attempt stores the same code that is
    // returned.
    const std::string code = newEnrolmentCode();
    withTransaction([&](pqxx::work& tx) {
        const auto id = studyID(tx, study, true);
        tx.exec_params("INSERT INTO enrolment (code_hash, study_id, expires_at) "
                       "VALUES ($1, $2, now() + make_interval(days => $3))",
                       sha256Hex(normalisedCode(code)), id, validDays);
    });
    return code;
}

void CollectStore::addQuestionSet(const std::string& study, const std::string& questionSet) {
    withTransaction([&](pqxx::work& tx) {
        const auto id = studyID(tx, study, true);
        tx.exec_params("INSERT INTO study_question_set (study_id, name) VALUES ($1, $2) "
                       "ON CONFLICT DO NOTHING",
                       id, questionSet);
    });
}

Enrolled CollectStore::enrol(const std::string& code, const std::string& label) {
    // "qbd_" and 64 hex digits, 68 characters in all. Only this return value ever holds the token
    // in clear.
    const std::string token = "qbd_" + randomHex(32);
    return withTransaction([&](pqxx::work& tx) {
        // Spending the code and making the device is one step: a code serves one device only.
        const pqxx::result r = tx.exec_params(
            "UPDATE enrolment SET used_at = now() WHERE code_hash = $1 AND used_at IS NULL "
            "AND expires_at > now() RETURNING study_id",
            sha256Hex(normalisedCode(code)));
        // Of two devices sending one code together, the second waits for the first to commit, then
        // finds used_at set and gets no row. If the INSERT below fails, the rollback makes the
        // code usable again.
        if (r.empty()) {
            throw Refused(403, "the enrolment code is unknown, used or expired");
        }
        const auto study = r[0][0].as<std::int64_t>();
        const pqxx::result d = tx.exec_params(
            "INSERT INTO device (study_id, label, token_hash) VALUES ($1, $2, $3) RETURNING id, "
            "(SELECT name FROM study WHERE id = $1)",
            study, label, sha256Hex(token));
        Enrolled e;
        e.deviceID = d[0][0].as<std::int64_t>();
        e.study = d[0][1].as<std::string>();
        e.token = token;
        return e;
    });
}

std::vector<Device> CollectStore::devices(const std::optional<std::string>& study) {
    return withTransaction([&](pqxx::work& tx) {
        // An empty optional is sent as NULL and lifts the filter; the ::text cast tells PostgreSQL
        // the parameter's type, which IS NULL alone does not. Times are formatted in UTC whatever
        // the session's time zone.
        const pqxx::result r = tx.exec_params(
            "SELECT d.id, s.name, d.label, to_char(d.enrolled_at AT TIME ZONE 'UTC', "
            "'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), to_char(d.last_upload_at AT TIME ZONE 'UTC', "
            "'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), to_char(d.revoked_at AT TIME ZONE 'UTC', "
            "'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), (SELECT count(*) FROM survey v WHERE "
            "v.device_id = d.id) FROM device d JOIN study s ON s.id = d.study_id "
            "WHERE $1::text IS NULL OR s.name = $1 ORDER BY d.id",
            study);
        std::vector<Device> out;
        for (const auto& row : r) {
            Device d;
            d.id = row[0].as<std::int64_t>();
            d.study = row[1].as<std::string>();
            d.label = row[2].as<std::string>();
            d.enrolledAt = textOrEmpty(row[3]);
            d.lastUploadAt = textOrEmpty(row[4]);
            d.revokedAt = textOrEmpty(row[5]);
            d.surveys = row[6].as<std::int64_t>();
            out.push_back(std::move(d));
        }
        return out;
    });
}

bool CollectStore::revoke(std::int64_t deviceID) {
    return withTransaction([&](pqxx::work& tx) {
        // coalesce keeps the time of the first revocation. A device that is already revoked still
        // counts as an affected row, so repeating the call gives true; false means that no device
        // has this id.
        const pqxx::result r = tx.exec_params(
            "UPDATE device SET revoked_at = coalesce(revoked_at, now()) WHERE id = $1", deviceID);
        return r.affected_rows() == 1;
    });
}

UploadResult CollectStore::upload(const std::string& token, const SurveyDocument& document) {
    if (token.empty()) {
        throw Refused(401, "the request carries no device token");
    }
    // The hash is taken over the text serialised here, not over the bytes the device sent, so a
    // difference in layout alone does not change it.
    const std::string text = serializeSurveyDocument(document);
    const std::string hash = sha256Hex(text);
    // One statement is its own transaction: no BEGIN and COMMIT round trips around it.
    const pqxx::result r = withTransaction<pqxx::nontransaction>([&](pqxx::nontransaction& tx) {
        return tx.exec_prepared("upload", sha256Hex(token), document.uuid, document.questionSet,
                                hash, text);
    });
    // The result owns its rows, so it can be read after the transaction has ended.
    const std::string outcome = r[0][0].as<std::string>();
    if (outcome == "unknown") {
        throw Refused(401, "the device token is unknown");
    }
    if (outcome == "revoked") {
        throw Refused(403, "this device has been revoked");
    }
    if (outcome == "set") {
        throw Refused(422, "the study \"" + r[0][2].as<std::string>() +
                               "\" does not take the question set \"" + document.questionSet +
                               "\"");
    }
    if (outcome == "other-device") {
        throw Refused(409, "this survey was uploaded by another device");
    }
    UploadResult result;
    // Any outcome not named above counts as Stored. A new kind of refusal in collect_upload
    // therefore needs its own branch before this line.
    result.outcome =
        outcome == "unchanged" ? UploadResult::Outcome::Unchanged : UploadResult::Outcome::Stored;
    result.revision = r[0][1].as<int>();
    return result;
}

std::vector<StudyStatus> CollectStore::status() {
    // Must come before the transaction below, because devices runs one of its own on the same
    // connection.
    const auto all = devices(std::nullopt);
    return withTransaction([&](pqxx::work& tx) {
        std::vector<StudyStatus> out;
        const pqxx::result studies = tx.exec(
            "SELECT s.name, (SELECT count(*) FROM survey v WHERE v.study_id = s.id), "
            "to_char((SELECT max(last_received_at) FROM survey v WHERE v.study_id = s.id) AT "
            "TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"') FROM study s ORDER BY s.name");
        for (const auto& row : studies) {
            StudyStatus st;
            st.name = row[0].as<std::string>();
            st.surveys = row[1].as<std::int64_t>();
            st.lastUploadAt = textOrEmpty(row[2]);
            for (const auto& d : all) {
                // Names can serve as the key here because they are unique, which the ON CONFLICT
                // (name) in studyID relies on.
                if (d.study == st.name) {
                    st.devices.push_back(d);
                }
            }
            const pqxx::result sets = tx.exec_params(
                "SELECT q.name, (SELECT count(*) FROM survey v WHERE v.study_id = q.study_id AND "
                "v.question_set = q.name) FROM study_question_set q JOIN study s ON s.id = "
                "q.study_id WHERE s.name = $1 ORDER BY q.name",
                st.name);
            for (const auto& set : sets) {
                st.questionSets.push_back({set[0].as<std::string>(), set[1].as<std::int64_t>()});
            }
            out.push_back(std::move(st));
        }
        return out;
    });
}

std::vector<std::string> CollectStore::currentDocuments(const std::optional<std::string>& study) {
    return withTransaction([&](pqxx::work& tx) {
        // Joining on current_revision picks one row per survey and leaves older revisions out. The
        // uuid settles the order of surveys received at the same moment, so repeated exports list
        // them alike.
        const pqxx::result r = tx.exec_params(
            "SELECT r.document FROM survey v JOIN survey_revision r ON r.uuid = v.uuid AND "
            "r.revision = v.current_revision JOIN study s ON s.id = v.study_id WHERE $1::text "
            "IS NULL OR s.name = $1 ORDER BY v.first_received_at, v.uuid",
            study);
        std::vector<std::string> out;
        for (const auto& row : r) {
            out.push_back(row[0].as<std::string>());
        }
        return out;
    });
}

} // namespace quillbay::collect
