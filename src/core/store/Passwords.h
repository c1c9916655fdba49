#pragma once

#include <string>
#include <string_view>

namespace quillbay::passwords {

// Salted one-way hash (Argon2id, libsodium's PHC string "$argon2id$v=19$...").
// Empty text when hashing fails.
std::string hash(std::string_view password);

// The cost of new hashes, for the whole process. Interactive (the default) is libsodium's
// interactive level. Minimal is the lowest cost Argon2id allows: only for the fuzz targets,
// which test the store's logic, not the hash, and would otherwise spend all their time
// hashing. Stored hashes carry their cost, so verification works with either.
enum class HashCost { Interactive, Minimal };
void setHashCost(HashCost cost);

// The value is in the stored hashed form rather than clear text.
bool isHashed(std::string_view stored);

// The "pw" setting's normalisation: blanks and line ends trimmed from both ends.
std::string normaliseSetting(std::string_view password);
// A question set's normalisation: every CR and LF removed.
std::string normaliseQuestionSet(std::string_view password);

// The typed text, exactly as typed, against a stored value: verified by the hash when the
// value is hashed; otherwise compared in constant time with the clear text after the given
// normalisation.
bool verify(std::string_view typed, std::string_view stored,
            std::string (*normalise)(std::string_view));

} // namespace quillbay::passwords
