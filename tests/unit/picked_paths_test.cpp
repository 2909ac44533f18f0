#include "shell/picked_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace quorvalent {
namespace {

namespace fs = std::filesystem;

class PickedPathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("qv-picked-" + std::to_string(std::random_device{}()));
        fs::create_directories(root_ / "docs");
        std::ofstream(root_ / "docs" / "picked.txt") << "x";
        std::ofstream(root_ / "docs" / "other.txt") << "y";
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

TEST_F(PickedPathsTest, AGrantCoversExactlyThePickedFileAndTheRightAccess) {
    grant_read(root_ / "docs" / "picked.txt");
    EXPECT_TRUE(may_read(root_ / "docs" / "picked.txt"));
    // The same file spelled another way is the same grant.
    EXPECT_TRUE(may_read(root_ / "docs" / "." / ".." / "docs" / "picked.txt"));
    EXPECT_FALSE(may_read(root_ / "docs" / "other.txt"));
    EXPECT_FALSE(may_read(root_ / "docs"));
    EXPECT_FALSE(may_write(root_ / "docs" / "picked.txt"));

    grant_write(root_ / "docs" / "new.md");  // the save dialog picks paths that need not exist yet
    EXPECT_TRUE(may_write(root_ / "docs" / "new.md"));
    EXPECT_FALSE(may_read(root_ / "docs" / "new.md"));
    EXPECT_FALSE(may_write(root_ / "docs" / "new.md.exe"));
}

TEST_F(PickedPathsTest, ALinkDoesNotReachTheFileItPointsAtUnlessThatWasPicked) {
    fs::create_symlink(root_ / "docs" / "other.txt", root_ / "docs" / "link.txt");
    grant_read(root_ / "docs" / "link.txt");
    // The grant is for the file the link resolved to when it was picked.
    EXPECT_TRUE(may_read(root_ / "docs" / "other.txt"));
    fs::remove(root_ / "docs" / "link.txt");
    fs::create_symlink(root_ / "docs" / "picked.txt", root_ / "docs" / "link.txt");
    EXPECT_FALSE(may_read(root_ / "docs" / "link.txt"));
    EXPECT_FALSE(may_read(""));
}

}  // namespace
}  // namespace quorvalent
