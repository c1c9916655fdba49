/*
 * Guards one piece of work on the store: the mutex is held and the connection opened for as long
 * as an Operation lives.
 */
#pragma once

#include "store/Database.h"

namespace quillbay {

// The mutex is not recursive, so code holding an Operation must not create a second one on the
// same store.
class Database::Operation {
public:
    explicit Operation(Database& store)
        : lock_(store.mutex_), db_(store.db), keptOpen_(store.keptOpen_) {
        db_.open();
    }
    // Members are destroyed after this body, so the connection is closed while the lock is still
    // held.
    ~Operation() {
        if (keptOpen_ == 0)
            db_.close();
    }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
    Connection* operator->() { return &db_; }
    Connection& connection() { return db_; }

private:
    std::lock_guard<std::mutex> lock_;
    Connection& db_;
    // A reference, so the destructor sees the count as it stands at the end, not at the start.
    const int& keptOpen_;
};

// Bound values from record fields.
inline BoundValue textValue(const OptionalText& t) {
    return t;
}
inline BoundValue textValue(const std::string& t) {
    return std::optional<std::string>(t);
}

} // namespace quillbay
