// --encrypt-to: the study's public key that exported files are encrypted to.
#include "EncryptTo.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quillbay::admin {

EncryptionKey::EncryptionKey() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quillbay-admin-XXXXXX").string();
    if (mkdtemp(pattern.data()))
        key_.emplace(std::filesystem::path(pattern) / "gnupg");
}

// The agent is stopped before its home folder goes. That home lies inside the temporary folder, so
// the parent is what has to be removed.
EncryptionKey::~EncryptionKey() {
    if (!key_)
        return;
    key_->stopAgent();
    std::error_code ec;
    std::filesystem::remove_all(key_->home().parent_path(), ec);
}

// No value means carry on, with key untouched if the option is absent; a number is the exit code
// to return. A failed import leaves key set, so callers test the result, not the pointer.
std::optional<int> openEncryptionKey(const Invocation& inv, std::unique_ptr<EncryptionKey>& key) {
    const auto keyFile = inv.value("--encrypt-to");
    if (!keyFile)
        return std::nullopt;
    if (keyFile->empty())
        return inv.fail("give the study's public key file with --encrypt-to KEYFILE", ExitUsage);
    key = std::make_unique<EncryptionKey>();
    // Reports the errno left by mkdtemp, so nothing that could change it belongs between the
    // construction and this message.
    if (!key->get())
        return inv.fail("cannot make a temporary folder for the key: " +
                        std::string(std::strerror(errno)));
    const auto imported = key->get()->importKeyFile(*keyFile);
    if (!imported.ok())
        return inv.fail("cannot encrypt to " + *keyFile + ": " + imported.error);
    inv.out << "Encrypting to " << printable(imported.key->userId) << " ("
            << imported.key->displayFingerprint() << ")\n";
    return std::nullopt;
}

} // namespace quillbay::admin
