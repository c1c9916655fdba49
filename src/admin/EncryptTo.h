#pragma once

#include "AdminCommand.h"
#include "crypto/StudyKey.h"

#include <memory>
#include <optional>

namespace quillbay::admin {

// The key of --encrypt-to KEYFILE, imported into a GnuPG home of this run's own (never the
// user's keyring) that is removed, with its agent, when the object goes.
class EncryptionKey {
public:
    EncryptionKey();
    ~EncryptionKey();
    EncryptionKey(const EncryptionKey&) = delete;
    EncryptionKey& operator=(const EncryptionKey&) = delete;

    // Nullptr when the temporary home could not be made.
    StudyKey* get() { return key_ ? &*key_ : nullptr; }

private:
    std::optional<StudyKey> key_;
};

// Reads --encrypt-to, when given, and checks its key before anything is read or written,
// saying on out whom the files are encrypted to. Gives the exit code when the command must
// stop (the key refused, with the reason on err); key stays empty without the option.
std::optional<int> openEncryptionKey(const Invocation& inv, std::unique_ptr<EncryptionKey>& key);

} // namespace quillbay::admin
