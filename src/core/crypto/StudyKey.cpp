/*
 * Keeps one OpenPGP public key in a GnuPG home of its own and encrypts data to it through GPGME.
 * An import first inspects the offered bytes, then imports them, checks the key again as the
 * keyring holds it, and only then deletes the other keys. Encryption opens a new context, takes
 * the first key of the home and checks it again before use. The keyring on disk is the only
 * lasting state, so each operation reads it afresh. Failures come back as localized text or a
 * false result, and imports and removals stop the GnuPG agent when they end.
 */
#include "crypto/StudyKey.h"

#include "support/Localize.h"
#include "support/Log.h"

#include <gpgme.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program; stopAgent passes it on so that gpgconf inherits
// the environment.
extern char** environ;

namespace quillbay {
namespace {

// A key file is a few kilobytes; anything far larger is not one.
constexpr std::uintmax_t kMaxKeyFileSize = 1 << 20;

// The localized text with %1, %2 replaced by the values in one pass.
std::string fill(std::string_view key, std::initializer_list<std::string_view> values) {
    // Inserted values are not scanned again, so a path that contains "%2" stays as it is. A
    // placeholder without a value is kept too: with one value, "%1: %2" has only its first part
    // replaced.
    const std::string pattern = localized(key);
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const std::size_t n = std::size_t(pattern[i + 1] - '1');
            if (n < values.size()) {
                out += *(values.begin() + n);
                ++i;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

std::string errorText(gpgme_error_t err) {
    // Copied into a string at once, because a later call may reuse the library's buffer.
    return gpgme_strerror(err);
}

bool initialiseGpgme() {
    // The first result holds for the whole process: if GnuPG is missing at the first call, later
    // calls also return false without trying again.
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        // The version check initialises the library; it must come before any other call.
        if (!gpgme_check_version(nullptr))
            return;
        ready = gpgme_engine_check_version(GPGME_PROTOCOL_OpenPGP) == GPG_ERR_NO_ERROR;
        if (!ready)
            log().error("GnuPG is not available for the study key");
    });
    return ready;
}

// Owns one reference to a GPGME key. It can be moved but not copied, and the moved-from object
// holds null, so the reference is released exactly once.
struct Key {
    gpgme_key_t key = nullptr;
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    Key(Key&& other) noexcept : key(other.key) { other.key = nullptr; }
    ~Key() {
        if (key)
            gpgme_key_unref(key);
    }
};

// Owns a GPGME data object and releases it unless take() has already done so.
struct Data {
    gpgme_data_t data = nullptr;
    Data() = default;
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;
    ~Data() {
        if (data)
            gpgme_data_release(data);
    }
    // The bytes written into a memory data object.
    std::string take() {
        std::size_t size = 0;
        // This call releases the data object and hands over its buffer. The pointer is therefore
        // cleared to keep the destructor from releasing it again, and the buffer goes back through
        // gpgme_free, the library's own counterpart.
        char* bytes = gpgme_data_release_and_get_mem(data, &size);
        data = nullptr;
        std::string out(bytes ? bytes : "", size);
        gpgme_free(bytes);
        return out;
    }
};

// A context on the home folder, made (0700) when missing: GnuPG silently imports nothing into
// a home it cannot use.
class Context {
public:
    // Does not report failure by throwing: the reason is stored in error_, and the handle may then
    // be null or half set up. Callers check ok() before they use get() or keys().
    explicit Context(const std::filesystem::path& home) {
        if (!initialiseGpgme()) {
            error_ = localized(
                QUILLBAY_TRANSLATE_NOOP("Quillbay", "GnuPG is not available on this device."));
            return;
        }
        std::error_code ec;
        // An existing folder is no error here. Its permissions are still replaced, so a home that
        // was open to others becomes private to the owner.
        std::filesystem::create_directories(home, ec);
        if (!ec)
            std::filesystem::permissions(home, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, ec);
        if (ec) {
            error_ =
                fill(QUILLBAY_TRANSLATE_NOOP("Quillbay", "The key folder %1 cannot be used: %2"),
                     {home.string(), ec.message()});
            return;
        }
        // Each step runs only if the one before succeeded, so err holds the first failure. Setting
        // the engine's home on this context keeps its work away from the user's default keyring.
        gpgme_error_t err = gpgme_new(&ctx_);
        if (!err)
            err = gpgme_set_protocol(ctx_, GPGME_PROTOCOL_OpenPGP);
        if (!err)
            err = gpgme_ctx_set_engine_info(ctx_, GPGME_PROTOCOL_OpenPGP, nullptr,
                                            home.string().c_str());
        if (err) {
            error_ = fill(QUILLBAY_TRANSLATE_NOOP("Quillbay", "GnuPG could not be started: %1"),
                          {errorText(err)});
            return;
        }
        // Output is binary rather than armored text, GnuPG makes no network lookups, and a
        // passphrase request is cancelled instead of opening a dialog that would block the call.
        gpgme_set_armor(ctx_, 0);
        gpgme_set_offline(ctx_, 1);
        gpgme_set_pinentry_mode(ctx_, GPGME_PINENTRY_MODE_CANCEL);
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    ~Context() {
        if (ctx_)
            gpgme_release(ctx_);
    }
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    gpgme_ctx_t get() const { return ctx_; }

    // The keys of the home's public keyring; listed (if given) says whether gpg could list it.
    std::vector<Key> keys(bool* listed = nullptr) const {
        std::vector<Key> found;
        if (listed)
            *listed = false;
        // If the listing cannot even start, the result is empty and listed stays false, which
        // tells this case from an empty keyring.
        if (gpgme_op_keylist_start(ctx_, nullptr, 0))
            return found;
        gpgme_error_t err = GPG_ERR_NO_ERROR;
        for (;;) {
            Key k;
            // The library hands over a reference with each key; k either passes it to the vector
            // or releases it.
            err = gpgme_op_keylist_next(ctx_, &k.key);
            if (err)
                break;
            found.push_back(std::move(k));
        }
        gpgme_op_keylist_end(ctx_);
        // End of file is the normal end. After another error the keys read so far are still
        // returned, but listed stays false.
        if (listed)
            *listed = gpgme_err_code(err) == GPG_ERR_EOF;
        return found;
    }

private:
    gpgme_ctx_t ctx_ = nullptr;
    std::string error_;
};

StudyKeyInfo infoOf(gpgme_key_t key) {
    StudyKeyInfo info;
    // The first subkey is the primary key, so its fingerprint can stand in when the key's own
    // field is not filled.
    if (key->fpr)
        info.fingerprint = key->fpr;
    else if (key->subkeys && key->subkeys->fpr)
        info.fingerprint = key->subkeys->fpr;
    if (key->uids && key->uids->uid)
        info.userId = key->uids->uid;
    if (key->subkeys)
        info.expires = key->subkeys->expires;
    return info;
}

// Why the key cannot be the study key; empty when it can.
std::string problemOf(gpgme_key_t key) {
    // The order of the checks decides which message the user sees when several apply; a private
    // key is named first.
    const StudyKeyInfo info = infoOf(key);
    const std::string named = info.userId.empty()
                                  ? info.displayFingerprint()
                                  : info.userId + " (" + info.displayFingerprint() + ")";
    if (key->secret)
        return localized(QUILLBAY_TRANSLATE_NOOP(
            "Quillbay", "The file holds a private key. Give this device only the public half "
                        "of the study key (gpg --armor --export)."));
    if (key->revoked)
        return fill(QUILLBAY_TRANSLATE_NOOP("Quillbay",
                                            "The key of %1 has been revoked and cannot be used."),
                    {named});
    if (key->expired)
        return fill(
            QUILLBAY_TRANSLATE_NOOP("Quillbay", "The key of %1 has expired and cannot be used."),
            {named});
    if (key->disabled || key->invalid)
        return fill(QUILLBAY_TRANSLATE_NOOP(
                        "Quillbay", "The key of %1 is disabled or invalid and cannot be used."),
                    {named});
    // One usable encryption subkey is enough, so an expired one beside it does no harm. A key that
    // can only sign fails here.
    bool canEncrypt = false;
    for (gpgme_subkey_t sub = key->subkeys; sub; sub = sub->next)
        if (sub->can_encrypt && !sub->revoked && !sub->expired && !sub->disabled && !sub->invalid)
            canEncrypt = true;
    if (!canEncrypt)
        return fill(
            QUILLBAY_TRANSLATE_NOOP(
                "Quillbay", "The key of %1 cannot encrypt: it has no usable encryption subkey."),
            {named});
    return {};
}

// The keys in a file's data, read without importing them.
std::vector<Key> keysInData(const Context& ctx, std::string_view keyData, std::string& error) {
    std::vector<Key> found;
    Data data;
    // The final 0 means that the bytes are not copied: keyData must stay alive as long as this
    // object.
    gpgme_error_t err = gpgme_data_new_from_mem(&data.data, keyData.data(), keyData.size(), 0);
    if (!err)
        err = gpgme_op_keylist_from_data_start(ctx.get(), data.data, 0);
    if (err) {
        error = fill(QUILLBAY_TRANSLATE_NOOP("Quillbay", "The key file could not be read: %1"),
                     {errorText(err)});
        return found;
    }
    // An error here ends the list without setting the error text, so bytes in which no key is
    // found give an empty list, which importKey turns into its own message.
    for (;;) {
        Key k;
        err = gpgme_op_keylist_next(ctx.get(), &k.key);
        if (err)
            break;
        found.push_back(std::move(k));
    }
    gpgme_op_keylist_end(ctx.get());
    return found;
}

// Deletes every key of the home but the one with this fingerprint.
bool deleteKeysExcept(const Context& ctx, const std::string& keep) {
    // A failed deletion does not stop the loop, so as many keys as possible go. An empty
    // fingerprint to keep matches none and clears the whole home. The keys are listed in full
    // first, since the context runs one operation at a time.
    bool ok = true;
    for (const Key& k : ctx.keys()) {
        if (k.key->fpr && keep == k.key->fpr)
            continue;
        if (gpgme_op_delete_ext(ctx.get(), k.key, GPGME_DELETE_FORCE))
            ok = false;
    }
    return ok;
}

} // namespace

std::string StudyKeyInfo::displayFingerprint() const {
    std::string out;
    // Groups of four with a wider gap in the middle: 40 characters give ten groups, with two
    // spaces before the character at index 20.
    for (std::size_t i = 0; i < fingerprint.size(); ++i) {
        if (i > 0 && i % 4 == 0)
            out += (i == fingerprint.size() / 2) ? "  " : " ";
        out += fingerprint[i];
    }
    return out;
}

std::filesystem::path StudyKey::homeIn(const std::filesystem::path& dataFolder) {
    return dataFolder / "gnupg";
}

StudyKey::StudyKey(std::filesystem::path home) : home_(std::move(home)) {}

StudyKey::Outcome StudyKey::importKeyFile(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec)
        return {std::nullopt,
                fill(QUILLBAY_TRANSLATE_NOOP("Quillbay", "The key file %1 cannot be read: %2"),
                     {file.string(), ec.message()})};
    // The size is tested before the buffer is allocated, so choosing a huge file by mistake costs
    // no memory.
    if (size > kMaxKeyFileSize)
        return {std::nullopt, localized(QUILLBAY_TRANSLATE_NOOP(
                                  "Quillbay", "The file holds no OpenPGP public key."))};
    std::ifstream in(file, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // This also fails when the file could not be opened or has become shorter since its size was
    // taken.
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        return {std::nullopt,
                fill(QUILLBAY_TRANSLATE_NOOP("Quillbay", "The key file %1 cannot be read."),
                     {file.string()})};
    return importKey(bytes);
}

namespace {

// gpg starts an agent for an import or a deletion, and leaves it running; nothing later needs
// it (encrypting to a public key does not), so it is stopped when the operation ends.
struct AgentStop {
    const StudyKey& key;
    ~AgentStop() { key.stopAgent(); }
};

} // namespace

StudyKey::Outcome StudyKey::importKey(std::string_view keyData) {
    // Declared before the context, so it is destroyed after it: the agent is stopped once the
    // context is released, on every return path.
    const AgentStop stop{*this};
    Context ctx(home_);
    if (!ctx.ok())
        return {std::nullopt, ctx.error()};

    // Look before importing: a private key, several keys or an unusable one never enter the
    // keyring, so the installed key stays as it was.
    std::string error;
    const std::vector<Key> offered = keysInData(ctx, keyData, error);
    if (!error.empty())
        return {std::nullopt, error};
    if (offered.empty())
        return {std::nullopt, localized(QUILLBAY_TRANSLATE_NOOP(
                                  "Quillbay", "The file holds no OpenPGP public key."))};
    // All keys are searched for a private one before they are counted, so a file with a public and
    // a private key gets the warning about the private key.
    for (const Key& k : offered)
        if (k.key->secret)
            return {std::nullopt, problemOf(k.key)};
    if (offered.size() > 1)
        return {std::nullopt,
                fill(QUILLBAY_TRANSLATE_NOOP(
                         "Quillbay", "The file holds %1 keys; it must hold the study key alone."),
                     {std::to_string(offered.size())})};
    if (std::string problem = problemOf(offered.front().key); !problem.empty())
        return {std::nullopt, problem};
    const std::string fingerprint = offered.front().key->fpr ? offered.front().key->fpr : "";

    // A new object starts at the first byte again; keysInData read through one of its own.
    Data data;
    gpgme_error_t err = gpgme_data_new_from_mem(&data.data, keyData.data(), keyData.size(), 0);
    if (!err)
        err = gpgme_op_import(ctx.get(), data.data);
    gpgme_import_result_t result = err ? nullptr : gpgme_op_import_result(ctx.get());
    // A key that is already in the keyring still counts as considered, so importing the same file
    // twice succeeds.
    if (err || !result || result->considered < 1 || result->not_imported > 0)
        return {
            std::nullopt,
            fill(QUILLBAY_TRANSLATE_NOOP("Quillbay", "The key could not be imported: %1"),
                 {err ? errorText(err)
                      : localized(QUILLBAY_TRANSLATE_NOOP("Quillbay", "GnuPG did not take it."))})};

    // The key as the keyring now holds it is the one that encrypts: check it once more.
    Key imported;
    // Import merges into a key already present, so the stored key can differ from the offered one,
    // for example by a revocation the file lacks. The last argument 0 asks for the public key.
    err = gpgme_get_key(ctx.get(), fingerprint.c_str(), &imported.key, 0);
    if (err || !imported.key)
        return {std::nullopt,
                fill(QUILLBAY_TRANSLATE_NOOP("Quillbay", "The key could not be imported: %1"),
                     {errorText(err)})};
    if (std::string problem = problemOf(imported.key); !problem.empty()) {
        // Only the refused key is taken out again; keys with other fingerprints stay installed.
        gpgme_op_delete_ext(ctx.get(), imported.key, GPGME_DELETE_FORCE);
        return {std::nullopt, problem};
    }
    // Other keys go only after the new one has passed both checks, so a failure further up leaves
    // them in place.
    if (!deleteKeysExcept(ctx, fingerprint))
        log().warn("An earlier study key could not be removed from {}", home_.string());
    StudyKeyInfo info = infoOf(imported.key);
    log().info("Study key {} imported", info.fingerprint);
    return {std::move(info), {}};
}

bool StudyKey::hasKey() const {
    std::error_code ec;
    // Tested before the context is made, because its constructor would create the folder.
    if (!std::filesystem::exists(home_, ec))
        return false;
    // A keyring that cannot be read counts as holding a key, so that what would be encrypted
    // is stopped with the error rather than sent in clear.
    Context ctx(home_);
    if (!ctx.ok())
        return true;
    bool listed = false;
    const bool any = !ctx.keys(&listed).empty();
    // False needs a complete listing without keys.
    return any || !listed;
}

StudyKey::Outcome StudyKey::installed() const {
    Context ctx(home_);
    if (!ctx.ok())
        return {std::nullopt, ctx.error()};
    const std::vector<Key> keys = ctx.keys();
    if (keys.empty())
        return {std::nullopt,
                localized(QUILLBAY_TRANSLATE_NOOP("Quillbay", "No study key is set."))};
    // Both parts can be filled: an expired key is returned with its details and the problem, so
    // having the details does not mean that the key can be used.
    return {infoOf(keys.front().key), problemOf(keys.front().key)};
}

bool StudyKey::remove() {
    std::error_code ec;
    // Without a home there is nothing to remove, which counts as success.
    if (!std::filesystem::exists(home_, ec))
        return true;
    const AgentStop stop{*this};
    Context ctx(home_);
    if (!ctx.ok())
        return false;
    // After the deletion the keyring is listed again, so success does not rest on the return codes
    // alone.
    const bool ok = deleteKeysExcept(ctx, {}) && ctx.keys().empty();
    if (ok)
        log().info("Study key removed");
    return ok;
}

namespace {

// The data encrypted to the key, or the error.
StudyKey::Encrypted encryptTo(const Context& ctx, gpgme_key_t key, std::string_view plain) {
    // GPGME expects the recipient list to end with a null pointer.
    gpgme_key_t recipients[2] = {key, nullptr};
    Data in;
    Data out;
    gpgme_error_t err = gpgme_data_new_from_mem(&in.data, plain.data(), plain.size(), 0);
    if (!err)
        err = gpgme_data_new(&out.data);
    if (!err)
        // The key was imported on purpose by whoever set up the device: trust it as it is.
        err =
            gpgme_op_encrypt(ctx.get(), recipients, GPGME_ENCRYPT_ALWAYS_TRUST, in.data, out.data);
    if (err) {
        // A rejected recipient carries its own reason, which says more than the general error of
        // the operation.
        const gpgme_encrypt_result_t result = gpgme_op_encrypt_result(ctx.get());
        if (result && result->invalid_recipients)
            return {std::nullopt,
                    fill(QUILLBAY_TRANSLATE_NOOP("Quillbay", "The study key cannot encrypt: %1"),
                         {errorText(result->invalid_recipients->reason)})};
        return {std::nullopt,
                fill(QUILLBAY_TRANSLATE_NOOP("Quillbay", "The data could not be encrypted: %1"),
                     {errorText(err)})};
    }
    return {out.take(), {}};
}

// The home's key if it can encrypt now, else the error.
std::optional<Key> usableKey(const Context& ctx, std::string& error) {
    // The context is checked here, so callers can pass one that failed to open and get its error
    // back.
    if (!ctx.ok()) {
        error = ctx.error();
        return std::nullopt;
    }
    std::vector<Key> keys = ctx.keys();
    if (keys.empty()) {
        error = localized(QUILLBAY_TRANSLATE_NOOP("Quillbay", "No study key is set."));
        return std::nullopt;
    }
    // Checked at every use, because a key that was valid when imported may have expired since.
    error = problemOf(keys.front().key);
    if (!error.empty())
        return std::nullopt;
    // Keys cannot be copied, so the first is moved out and the rest are released with the vector.
    return std::move(keys.front());
}

} // namespace

StudyKey::Encrypted StudyKey::encrypt(std::string_view plain) const {
    Context ctx(home_);
    std::string error;
    const auto key = usableKey(ctx, error);
    if (!key)
        return {std::nullopt, error};
    return encryptTo(ctx, key->key, plain);
}

std::string StudyKey::encryptEach(std::vector<std::string>& data) const {
    Context ctx(home_);
    std::string error;
    const auto key = usableKey(ctx, error);
    if (!key)
        return error;
    // Results are gathered apart and swapped in only at the end: if the third of five texts fails,
    // data still holds all five as they were. One context and one key serve the whole batch, and
    // an empty return means success.
    std::vector<std::string> encrypted;
    encrypted.reserve(data.size());
    for (const std::string& plain : data) {
        Encrypted e = encryptTo(ctx, key->key, plain);
        if (!e.data)
            return e.error;
        encrypted.push_back(std::move(*e.data));
    }
    data = std::move(encrypted);
    return {};
}

// A best effort: failures are neither reported nor logged, so the result of the import or removal
// is not affected.
void StudyKey::stopAgent() const {
    std::error_code ec;
    if (!std::filesystem::exists(home_, ec) || !initialiseGpgme())
        return;
    const char* gpgconf = gpgme_get_dirinfo("gpgconf-name");
    if (!gpgconf)
        return;
    // Run directly, no shell: the home's path is an argument, never command text.
    std::string program = gpgconf;
    // The spawn call takes non-const character pointers, so the arguments live in local strings
    // that outlast it. Naming the home limits the stop to its own agent and leaves the user's
    // running.
    std::string homedirOption = "--homedir";
    std::string home = home_.string();
    std::string kill = "--kill";
    std::string all = "all";
    char* argv[] = {program.data(), homedirOption.data(), home.data(),
                    kill.data(),    all.data(),           nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return;
    int status = 0;
    // Waiting reaps the child so that no zombie remains; a wait interrupted by a signal is
    // repeated. The exit status is not used.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // gpgconf returns once the agent has been told; it is gone when its socket is.
    const auto socket = home_ / "S.gpg-agent";
    // Waits at most 200 times 10 ms, about two seconds, and then returns even if the socket is
    // still there.
    for (int i = 0; i < 200 && std::filesystem::exists(socket, ec); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace quillbay
