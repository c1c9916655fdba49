#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbay {

// What a study key is shown as, so that it can be checked by voice or on paper.
struct StudyKeyInfo {
    std::string fingerprint;  // 40 hexadecimal digits, upper case
    std::string userId;       // the key's first user id, "Study Team <study@example.org>"
    std::int64_t expires = 0; // seconds since the epoch; 0 when the key never expires

    // The fingerprint in groups of four digits, as gpg prints it.
    std::string displayFingerprint() const;
};

// The study's OpenPGP public key, kept in a GnuPG home folder of the application's own (never
// the user's keyring), and the encryption of data to it. Data are encrypted in memory and
// handed to gpg through pipes, so no clear copy is written anywhere.
//
// The home holds at most one key: importing replaces the one before, and only a public key
// that is neither expired nor revoked and can encrypt is taken. Every operation reports its
// failure as a message for the user; none throws.
class StudyKey {
public:
    // Where the application keeps its study key: "gnupg" in the data folder.
    static std::filesystem::path homeIn(const std::filesystem::path& dataFolder);

    explicit StudyKey(std::filesystem::path home);

    const std::filesystem::path& home() const { return home_; }

    // The key, or why it cannot be used (error set; the key given too when there is one).
    struct Outcome {
        std::optional<StudyKeyInfo> key;
        std::string error;
        bool ok() const { return key.has_value() && error.empty(); }
    };

    // Imports the key data of a file (armoured or binary) as the study key. A refused key
    // leaves the installed one as it was.
    Outcome importKey(std::string_view keyData);
    Outcome importKeyFile(const std::filesystem::path& file);

    // Whether a key is installed (also when it has expired since), or the keyring is there but
    // cannot be read: either way what goes out must be encrypted or stopped.
    bool hasKey() const;
    // The installed key as it stands now: an error when there is none, or (with the key) when
    // it has expired or been revoked since it was imported.
    Outcome installed() const;
    // Removes the installed key; true when none is left.
    bool remove();

    // The data encrypted (binary OpenPGP) to the installed key, or the error that stopped it.
    struct Encrypted {
        std::optional<std::string> data;
        std::string error;
    };
    Encrypted encrypt(std::string_view plain) const;
    // Encrypts each of the data in place, all or none: the error that stopped it, else empty.
    std::string encryptEach(std::vector<std::string>& data) const;

    // Stops the gpg-agent that gpg may have started for this home (before the folder goes).
    void stopAgent() const;

private:
    std::filesystem::path home_;
};

} // namespace quillbay
