#pragma once

#include "store/Database.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace quillbay::test {

// A store on info.db in a fresh folder, with the application's migrations.
class StoreTest : public ::testing::Test {
protected:
    TempDir dir;
    std::unique_ptr<Database> store = std::make_unique<Database>(dir.path());
};

} // namespace quillbay::test
