// Interview data private to the user, and one process per data folder.
#include "support/PrivateFiles.h"
#include "store/Database.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quillbay;
using quillbay::test::TempDir;
namespace fs = std::filesystem;

namespace {

// lstat looks at a link itself, not its target. The 07777 mask drops the file type but keeps
// setuid, setgid and sticky, so a comparison with 0600u also fails on a stray special bit.
unsigned modeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The process's umask for a scope.
class ScopedUmask {
public:
    // The umask belongs to the whole process, so the old one must come back or later tests would
    // create files under this one.
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }

private:
    mode_t old_;
};

} // namespace

TEST(PrivateFiles, TheStoreMakesInfoDbAndItsJournalPrivateWhateverTheUmask) {
    ScopedUmask open(022);
    TempDir dir;
    Database store(dir.path());
    EXPECT_EQ(modeOf(dir / "info.db"), 0600u);
    // The journal takes the database file's permissions.
    Connection c(dir / "info.db");
    ASSERT_TRUE(c.open());
    ASSERT_TRUE(c.beginTransaction());
    // SQLite's rollback journal exists only while a write is pending, so its mode is read between
    // this insert and the commit.
    ASSERT_TRUE(c.executeUpdate("INSERT INTO settings VALUES ('k', 'v')"));
    ASSERT_TRUE(fs::exists(dir / "info.db-journal"));
    EXPECT_EQ(modeOf(dir / "info.db-journal"), 0600u);
    ASSERT_TRUE(c.commit());
}

TEST(PrivateFiles, CreatedPrivatelyAndExistingDataTightenedNeverThroughALink) {
    TempDir dir;
    TempDir outside;
    {
        // Under 022 the folders and files start out open to others, which gives tighten something
        // to change.
        ScopedUmask open(022);
        fs::create_directories(dir / "data" / "drafts");
        test::writeFile(dir / "data" / "info.db", "x");
        test::writeFile(dir / "data" / "drafts" / "1.eml", "x");
        test::writeFile(outside / "shared.txt", "x");
        fs::create_symlink(outside / "shared.txt", dir / "data" / "link");
    }
    EXPECT_EQ(modeOf(dir / "data" / "info.db"), 0644u);
    EXPECT_EQ(privatefiles::tighten(dir / "data"), 4); // the folder, drafts, two files
    EXPECT_EQ(modeOf(dir / "data"), 0700u);
    EXPECT_EQ(modeOf(dir / "data" / "drafts"), 0700u);
    EXPECT_EQ(modeOf(dir / "data" / "info.db"), 0600u);
    EXPECT_EQ(modeOf(dir / "data" / "drafts" / "1.eml"), 0600u);
    // The link is neither counted in the 4 nor followed: its target keeps 0644. The second run
    // returns 0 because only changed entries count.
    EXPECT_EQ(modeOf(outside / "shared.txt"), 0644u);
    EXPECT_EQ(privatefiles::tighten(dir / "data"), 0);

    const mode_t before = ::umask(022);
    privatefiles::createPrivately();
    test::writeFile(dir / "new.csv", "x");
    fs::create_directory(dir / "new");
    ::umask(before);
    EXPECT_EQ(modeOf(dir / "new.csv"), 0600u);
    EXPECT_EQ(modeOf(dir / "new"), 0700u);
}

TEST(PrivateFiles, TheFolderLockIsHeldOnceUntilItsHolderEnds) {
    TempDir dir;
    // Held by pointer so that reset() can end the lock mid-test. The refused second lock is still
    // alive when the third succeeds, so a failed attempt blocks nobody.
    auto first = std::make_unique<privatefiles::FolderLock>(dir.path());
    ASSERT_TRUE(first->held()) << first->error();
    EXPECT_EQ(modeOf(dir / privatefiles::FolderLock::kFileName), 0600u);
    privatefiles::FolderLock second(dir.path());
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(second.heldElsewhere());
    first.reset();
    privatefiles::FolderLock third(dir.path());
    EXPECT_TRUE(third.held());
}
