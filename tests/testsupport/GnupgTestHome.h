#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quillbay::test {

// A temporary GnuPG home of the test's own, with a short path (gpg-agent refuses a home whose
// socket path is too long), where the test makes key pairs and decrypts with the real gpg
// command. The destructor stops the home's agent before removing the folder.
class GnupgTestHome {
public:
    GnupgTestHome();
    ~GnupgTestHome();
    GnupgTestHome(const GnupgTestHome&) = delete;
    GnupgTestHome& operator=(const GnupgTestHome&) = delete;

    const std::filesystem::path& path() const { return path_; }

    struct Run {
        int status = -1;
        std::string out;
        std::string err;
    };
    // Runs gpg on this home (batch, no passphrase prompts) with the given arguments and input.
    Run gpg(const std::vector<std::string>& args, const std::string& input = {}) const;

    // Makes a key pair without a passphrase; gives its fingerprint. algo and usage as for
    // gpg --quick-gen-key ("future-default", "default"; "ed25519", "sign"); fakedTime
    // ("20200101T000000") makes it as if then.
    std::string makeKey(const std::string& userId, const std::string& algo = "future-default",
                        const std::string& usage = "default", const std::string& expire = "never",
                        const std::string& fakedTime = {});
    std::string exportPublic(const std::string& fingerprint) const;
    std::string exportSecret(const std::string& fingerprint) const;
    // Revokes the key with the revocation certificate gpg made along with it.
    void revoke(const std::string& fingerprint);
    // The plain data, or empty with the status failed.
    Run decrypt(const std::string& encrypted) const;

private:
    std::filesystem::path path_;
};

// Runs a program (no shell) with the input on its standard input; gives status and output.
GnupgTestHome::Run runProgram(const std::vector<std::string>& argv, const std::string& input = {});

// Stops the agent of a GnuPG home (gpgconf --kill all) and waits for it.
void stopGnupgAgent(const std::filesystem::path& home);

} // namespace quillbay::test
