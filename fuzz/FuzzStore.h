// What the fuzz targets over the store share: stopping on a broken invariant, and a store
// made fast for many short runs in one process.
#pragma once

#include "store/Connection.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace quillbay::fuzz {

inline void require(bool condition, const char* what) {
    if (condition)
        return;
    std::fprintf(stderr, "broken invariant: %s\n", what);
    std::abort();
}

extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void __libc_free(void*);

// SQLite's own memory from the C library's allocator rather than the sanitizer's, which records
// a stack for every allocation and dominated each run. SQLite itself is not instrumented, and
// it copies every value bound or read, so the code under test keeps its checked memory.
// Each block carries its size in a 16-byte header (keeps the alignment SQLite needs).
struct PlainSqliteMemory {
    static void* header(void* p) { return static_cast<char*>(p) - 16; }
    static void* xMalloc(int n) {
        auto* p = static_cast<char*>(__libc_malloc(static_cast<std::size_t>(n) + 16));
        if (!p)
            return nullptr;
        *reinterpret_cast<std::size_t*>(p) = static_cast<std::size_t>(n);
        return p + 16;
    }
    static void xFree(void* p) {
        if (p)
            __libc_free(header(p));
    }
    static void* xRealloc(void* p, int n) {
        auto* q = static_cast<char*>(__libc_realloc(header(p), static_cast<std::size_t>(n) + 16));
        if (!q)
            return nullptr;
        *reinterpret_cast<std::size_t*>(q) = static_cast<std::size_t>(n);
        return q + 16;
    }
    static int xSize(void* p) {
        return p ? static_cast<int>(*static_cast<std::size_t*>(header(p))) : 0;
    }
    static int xRoundup(int n) { return (n + 7) & ~7; }
    static int xInit(void*) { return SQLITE_OK; }
    static void xShutdown(void*) {}
    static void install() {
        static const sqlite3_mem_methods methods = {xMalloc,  xFree, xRealloc,  xSize,
                                                    xRoundup, xInit, xShutdown, nullptr};
        require(sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK, "SQLite memory");
    }
};

// Configures SQLite before its first use: one thread and no memory statistics (then it takes
// no mutex around each allocation), the plain allocator, and the shared cache, which lets the
// store's connections reuse a keeper connection's parsed schema instead of parsing it again on
// every operation's first statement.
inline void configureSqlite() {
    sqlite3_config(SQLITE_CONFIG_SINGLETHREAD);
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    PlainSqliteMemory::install();
    sqlite3_enable_shared_cache(1);
}

// A store in SQLite's in-memory "memdb" file system: durability is not what is fuzzed, and a
// file store would spend most of each run on opening, locking and journaling files. A file
// name starting with "/" makes the memory database shared by every connection of the
// process, so a keeper connection holds it while the store opens and closes its own around
// each operation.
inline Connection::Options memoryDatabase() {
    Connection::Options o;
    o.vfs = "memdb";
    return o;
}

} // namespace quillbay::fuzz
