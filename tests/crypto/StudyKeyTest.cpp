/*
 * Runs StudyKey against real gpg keyrings: study plays the team that owns the private keys, and
 * key is the application's keyring in a temporary folder, meant to hold a public key. Keys made in
 * study go through importKey, installed reports what the application then holds, and encrypt or
 * encryptEach produce data that study decrypts again. The refusal tests check the error text and
 * also that the earlier state survives. Creation times and a faked clock set the age of keys, so
 * no test waits for an expiry.
 */
#include "crypto/StudyKey.h"

#include "testsupport/GnupgTestHome.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <sys/stat.h>

namespace quillbay {
namespace {

using test::GnupgTestHome;

// Gives seconds since the epoch as text; a negative count lies in the past. The cast widens days
// before the multiplication, which would overflow a 32-bit int beyond 24855 days.
std::string daysFromNow(int days) {
    return std::to_string(std::time(nullptr) + std::time_t(days) * 86400);
}

class StudyKeyTest : public ::testing::Test {
protected:
    // gtest calls this before the members are destroyed, so data still names the folder whose
    // agent must be stopped.
    void TearDown() override { test::stopGnupgAgent(StudyKey::homeIn(data.path())); }

    // Must stay above key, whose initializer reads data.path(): members are built in order of
    // declaration.
    test::TempDir data;
    GnupgTestHome study;
    StudyKey key{StudyKey::homeIn(data.path())};
};

TEST_F(StudyKeyTest, ImportedKeyEncryptsWhatOnlyThePrivateKeyDecrypts) {
    const std::string fpr = study.makeKey("Study Team <study@example.org>");
    const auto imported = key.importKey(study.exportPublic(fpr));
    ASSERT_TRUE(imported.ok()) << imported.error;
    EXPECT_EQ(imported.key->fingerprint, fpr);
    EXPECT_EQ(imported.key->userId, "Study Team <study@example.org>");
    EXPECT_EQ(imported.key->expires, 0);
    EXPECT_EQ(imported.key->displayFingerprint().size(), 40u + 9u + 1u);
    EXPECT_EQ(key.installed().key->fingerprint, fpr);

    // The application's own keyring, private to its user.
    struct stat st {};
    ASSERT_EQ(stat(key.home().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The NUL is pushed separately because appending a literal stops at its first NUL. Together
    // with the CR LF and the bytes that are not valid UTF-8, it checks that content survives byte
    // for byte.
    std::string plain = "QDRID,first_name\r\n7,Zebulon Quartermaine\r\n";
    plain.push_back('\0');
    plain += "\xff\xfe binary tail";
    const auto encrypted = key.encrypt(plain);
    ASSERT_TRUE(encrypted.data) << encrypted.error;
    EXPECT_EQ(encrypted.data->find("Zebulon"), std::string::npos);
    const auto decrypted = study.decrypt(*encrypted.data);
    ASSERT_EQ(decrypted.status, 0) << decrypted.err;
    EXPECT_EQ(decrypted.out, plain);

    // Several files at once, an empty one among them.
    std::vector<std::string> files{plain, "", "second file\n"};
    // encryptEach replaces the strings in place, so the plain texts are copied first.
    const std::vector<std::string> originals = files;
    ASSERT_EQ(key.encryptEach(files), "");
    ASSERT_EQ(files.size(), 3u);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto each = study.decrypt(files[i]);
        ASSERT_EQ(each.status, 0) << each.err;
        EXPECT_EQ(each.out, originals[i]) << i;
    }
}

TEST_F(StudyKeyTest, ANewKeyReplacesTheOldAndRemovingLeavesNone) {
    const std::string first = study.makeKey("First Study <first@example.org>");
    const std::string second = study.makeKey("Second Study <second@example.org>");
    ASSERT_TRUE(key.importKey(study.exportPublic(first)).ok());
    const auto replaced = key.importKey(study.exportPublic(second));
    ASSERT_TRUE(replaced.ok()) << replaced.error;
    EXPECT_EQ(key.installed().key->fingerprint, second);
    // Asks gpg itself, since installed() could report the second key while the first still sat in
    // the keyring.
    const auto listed = test::runProgram(
        {"gpg", "--homedir", key.home().string(), "--batch", "--with-colons", "--list-keys"});
    EXPECT_EQ(listed.out.find(first), std::string::npos);

    EXPECT_TRUE(key.remove());
    EXPECT_FALSE(key.hasKey());
    EXPECT_FALSE(key.installed().ok());
    const auto encrypted = key.encrypt("data");
    EXPECT_FALSE(encrypted.data);
    EXPECT_EQ(encrypted.error, "No study key is set.");
}

TEST_F(StudyKeyTest, UnusableKeysAreRefusedAndTheInstalledKeyStays) {
    const std::string good = study.makeKey("Study Team <study@example.org>");
    ASSERT_TRUE(key.importKey(study.exportPublic(good)).ok());

    // Made ten days ago with a life of one day, so it ran out nine days ago.
    const std::string expired = study.makeKey("Expired <expired@example.org>", "future-default",
                                              "default", "1d", daysFromNow(-10));
    const std::string revoked = study.makeKey("Revoked <revoked@example.org>");
    study.revoke(revoked);
    const std::string signOnly = study.makeKey("Sign Only <sign@example.org>", "ed25519", "sign");
    const std::string secret = study.makeKey("Secret <secret@example.org>");

    struct Case {
        const char* name;
        std::string data;
        std::string message;
    };
    // Messages are matched as fragments. The last case joins two keys that are each unusable, so
    // it also pins that the count is reported ahead of expiry or a missing encryption subkey.
    const std::vector<Case> cases{
        {"not a key", "QDRID,first_name\n7,Zebulon\n", "The file holds no OpenPGP public key."},
        {"expired", study.exportPublic(expired),
         "The key of Expired <expired@example.org> (" +
             StudyKeyInfo{expired, {}, 0}.displayFingerprint() +
             ") has expired and cannot be used."},
        {"revoked", study.exportPublic(revoked), "has been revoked and cannot be used."},
        {"cannot encrypt", study.exportPublic(signOnly),
         "cannot encrypt: it has no usable encryption subkey."},
        {"private key", study.exportSecret(secret), "The file holds a private key."},
        {"two keys", study.exportPublic(expired) + study.exportPublic(signOnly),
         "The file holds 2 keys; it must hold the study key alone."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto refused = key.importKey(c.data);
        EXPECT_FALSE(refused.ok());
        EXPECT_NE(refused.error.find(c.message), std::string::npos) << refused.error;
        const auto installed = key.installed();
        ASSERT_TRUE(installed.ok()) << installed.error;
        EXPECT_EQ(installed.key->fingerprint, good);
    }
    // No private key material entered the application's keyring.
    std::error_code ec;
    const auto privateKeys = key.home() / "private-keys-v1.d";
    EXPECT_TRUE(!std::filesystem::exists(privateKeys, ec) ||
                std::filesystem::is_empty(privateKeys, ec));
}

TEST_F(StudyKeyTest, AKeyThatExpiredSinceItsImportNoLongerEncrypts) {
    // Created ten days ago for 20 days, the key has ten left and passes the import.
    const std::string fpr = study.makeKey("Study Team <study@example.org>", "future-default",
                                          "default", "20d", daysFromNow(-10));
    ASSERT_TRUE(key.importKey(study.exportPublic(fpr)).ok());
    // The study shortens the key's life to a day that has passed; the device learns of it.
    ASSERT_EQ(
        study.gpg({"--faked-system-time", daysFromNow(-5), "--quick-set-expire", fpr, "1d"}).status,
        0);
    // Uses gpg directly because importKey refuses expired keys. The new life of one day counts
    // from the faked clock five days back, so it ended four days ago.
    const auto updated = test::runProgram(
        {"gpg", "--homedir", key.home().string(), "--batch", "--import"}, study.exportPublic(fpr));
    ASSERT_EQ(updated.status, 0) << updated.err;

    // hasKey tells of presence alone; installed also judges usability, and still fills in key
    // beside the error.
    EXPECT_TRUE(key.hasKey());
    const auto installed = key.installed();
    EXPECT_FALSE(installed.ok());
    EXPECT_NE(installed.error.find("has expired and cannot be used."), std::string::npos)
        << installed.error;
    EXPECT_EQ(installed.key->fingerprint, fpr);
    const auto encrypted = key.encrypt("QDRID\n7\n");
    EXPECT_FALSE(encrypted.data);
    EXPECT_EQ(encrypted.error, installed.error);
    std::vector<std::string> files{"QDRID\n7\n"};
    EXPECT_EQ(key.encryptEach(files), installed.error);
    EXPECT_EQ(files.front(), "QDRID\n7\n");
}

} // namespace
} // namespace quillbay
