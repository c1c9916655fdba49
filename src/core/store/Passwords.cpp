/*
 * Hashes passwords with libsodium and checks typed text against stored values, which may be hashes
 * or clear text. The prefix of the stored value decides which check runs. Hashing and checking
 * both initialise the library first, and fail when that fails.
 */
#include "store/Passwords.h"

#include "support/Text.h"

#include <sodium.h>

#include <atomic>
#include <stdexcept>

namespace quillbay::passwords {
namespace {
bool sodiumReady() {
    // Runs once, even with several threads calling. sodium_init gives 1 when the library was
    // already initialised, so only a negative result is a failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::atomic<HashCost> hashCost{HashCost::Interactive};
} // namespace

void setHashCost(HashCost cost) {
    hashCost = cost;
}

std::string hash(std::string_view password) {
    if (!sodiumReady())
        return {};
    char out[crypto_pwhash_STRBYTES];
    const bool minimal = hashCost == HashCost::Minimal;
    if (crypto_pwhash_str(out, password.data(), password.size(),
                          minimal ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          minimal ? crypto_pwhash_MEMLIMIT_MIN
                                  : crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return out;
}

bool isHashed(std::string_view stored) {
    // hash() makes the first form; libsodium's verification reads both.
    return stored.starts_with("$argon2id$") || stored.starts_with("$argon2i$");
}

std::string normaliseSetting(std::string_view password) {
    return text::trim(password);
}

std::string normaliseQuestionSet(std::string_view password) {
    std::string out;
    out.reserve(password.size());
    for (char c : password)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

bool verify(std::string_view typed, std::string_view stored,
            std::string (*normalise)(std::string_view)) {
    if (!sodiumReady())
        return false;
    if (isHashed(stored)) {
        std::string s(stored); // verify needs a terminated string
        return crypto_pwhash_str_verify(s.c_str(), typed.data(), typed.size()) == 0;
    }
    // Only the stored side is normalised: with normaliseSetting, a stored " abc " matches a typed
    // "abc" but not a typed "abc ".
    const std::string clear = normalise(stored);
    if (clear.size() != typed.size())
        return false;
    // The sizes are equal here, so the comparison stays within both texts.
    return clear.empty() || sodium_memcmp(clear.data(), typed.data(), clear.size()) == 0;
}

} // namespace quillbay::passwords
