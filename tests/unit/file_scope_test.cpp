/*
 * Tests FileScope, which decides whether a path may be read, written or used as an app folder. The
 * fixture builds a temporary tree with these parts: a config app folder, a data app folder that
 * does not exist yet, an outside folder, a sibling folder whose name starts like the app folder,
 * and symbolic links crossing the boundary in both directions. It then grants one picked file for
 * reading and one for writing. Malformed paths are refused first. Other paths are compared in
 * canonical form against the app folders and the exact picked grants. path_is_within compares
 * folders by whole components.
 */
#include "shell/file_scope.h"
#include "shell/page_path.h"
#include "shell/picked_paths.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace quorvalent {
namespace {
namespace fs = std::filesystem;

// A home with the app's folders, a sibling folder whose name starts like an
// app folder, and files outside that links inside point to.
class FileScopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(config_ / "notes");
        fs::create_directories(outside_);
        // This folder's name is the config folder's name plus "-evil", so its paths begin with the
        // same string as the config folder.
        fs::create_directories(root_ / "config" / "com.quorvalent.desktop-evil");
        touch(config_ / "notes" / "a.txt");
        touch(outside_ / "secret.txt");
        touch(outside_ / "picked.txt");
        touch(root_ / "config" / "com.quorvalent.desktop-evil" / "x.txt");
        // The four links are: one from inside to an outside file, one from inside to the outside
        // folder, one from outside into the app folder, and one pointing at nothing.
        fs::create_symlink(outside_ / "secret.txt", config_ / "link-out.txt");
        fs::create_symlink(outside_, config_ / "dir-out");
        fs::create_symlink(config_ / "notes" / "a.txt", outside_ / "link-in.txt");
        fs::create_symlink(root_ / "nowhere.txt", config_ / "dangling.txt");
        // Grants are made through free functions rather than through scope_, and scope_.check
        // still sees them.
        grant_read((outside_ / "picked.txt").string());
        // Picked through a path with dots: the grant is kept in canonical form.
        grant_write((outside_ / "sub" / ".." / "save.md").string());
    }

    static void touch(const fs::path& path) { std::ofstream(path) << "x"; }

    // "ok" or the refusal text.
    std::string check(const std::string& path, FileAccess access) const {
        // Turns the outcome into one string, "ok" or the PathRefused text.
        try {
            scope_.check(path, access);
            return "ok";
        } catch (const PathRefused& error) {
            return error.what();
        }
    }

    // dir_ is declared first because root_ and the paths after it are built from it; members
    // initialise in declaration order.
    QTemporaryDir dir_;
    // Made canonical so the expected strings match the resolved form, even if the temp folder's
    // own path passes through a link.
    fs::path root_ = fs::canonical(dir_.path().toStdString());
    fs::path config_ = root_ / "config" / "com.quorvalent.desktop";
    fs::path data_ = root_ / "data" / "com.quorvalent.desktop";  // not created yet
    fs::path outside_ = root_ / "outside";
    // Declared after config_ and data_, which it needs already set.
    FileScope scope_{{config_, data_}};
};

TEST_F(FileScopeTest, DecidesOnTheCanonicalPath) {
    const std::string config = config_.string();
    const std::string outside = outside_.string();
    const std::string refused = "path not allowed: ";
    // Each case gives a path, an access kind and the expected result. A refusal echoes the path
    // exactly as given, not its canonical form. A path under an app folder passes even if it does
    // not exist yet, including data_. A link from outside that lands inside counts as inside, and
    // links leading out are refused.
    const struct {
        std::string path;
        FileAccess access;
        std::string expected;
    } cases[] = {
        // Inside the app's folders.
        {config + "/notes/a.txt", FileAccess::Read, "ok"},
        {config + "/notes/a.txt", FileAccess::AppFolder, "ok"},
        {config, FileAccess::AppFolder, "ok"},
        {config + "/notes/../notes/./a.txt", FileAccess::Read, "ok"},
        {config + "/new/deeper", FileAccess::AppFolder, "ok"},
        {data_.string() + "/later.txt", FileAccess::Read, "ok"},
        {outside + "/link-in.txt", FileAccess::AppFolder, "ok"},  // a link from outside that lands inside
        // Escapes.
        {config + "/../../outside/secret.txt", FileAccess::Read,
         refused + config + "/../../outside/secret.txt"},
        {config + "/link-out.txt", FileAccess::Read, refused + config + "/link-out.txt"},
        {config + "/dir-out/secret.txt", FileAccess::Read, refused + config + "/dir-out/secret.txt"},
        {config + "/new/../../../outside/x", FileAccess::AppFolder,
         refused + config + "/new/../../../outside/x"},
        {root_.string() + "/config/com.quorvalent.desktop-evil/x.txt", FileAccess::Read,
         refused + root_.string() + "/config/com.quorvalent.desktop-evil/x.txt"},
        {outside + "/secret.txt", FileAccess::Read, refused + outside + "/secret.txt"},
        {"/etc/passwd", FileAccess::Read, refused + "/etc/passwd"},
        // Writing is never granted inside the app's folders.
        {config + "/notes/a.txt", FileAccess::Write, refused + config + "/notes/a.txt"},
        // Picked files: exact grants, each for its own kind of access.
        {outside + "/picked.txt", FileAccess::Read, "ok"},
        {outside + "/./picked.txt", FileAccess::Read, "ok"},
        {outside + "/picked.txt", FileAccess::AppFolder, refused + outside + "/picked.txt"},
        {outside + "/picked.txt", FileAccess::Write, refused + outside + "/picked.txt"},
        {outside + "/save.md", FileAccess::Write, "ok"},
        {outside + "/save.md", FileAccess::Read, refused + outside + "/save.md"},
        {outside + "/save.md.bak", FileAccess::Write, refused + outside + "/save.md.bak"},
        // Malformed paths, refused before anything else.
        {"", FileAccess::Read, "path is empty"},
        {config + "/notes/a.txt" + std::string(1, '\0') + ".png", FileAccess::Read,
         "path contains a NUL character"},
        {"notes/a.txt", FileAccess::Read, "path must be absolute"},
        {"../outside/secret.txt", FileAccess::Read, "path must be absolute"},
        {"~/.config/com.quorvalent.desktop/notes/a.txt", FileAccess::Read, "path must be absolute"},
        {"C:\\Users\\x\\a.txt", FileAccess::Read, "path must be absolute"},
        {"//server/share/a.txt", FileAccess::Read, "network and device paths are not allowed"},
        {"\\\\server\\share\\a.txt", FileAccess::Read, "network and device paths are not allowed"},
        {"\\\\.\\PhysicalDrive0", FileAccess::Read, "network and device paths are not allowed"},
        {config + "/dangling.txt", FileAccess::Read, "path is a dangling symbolic link"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check(c.path, c.access), c.expected) << c.path;
    }
}

TEST_F(FileScopeTest, APickedFileReplacedByALinkLosesItsGrant) {
    // picked.txt keeps its name but now resolves to secret.txt. Because the grant matches the
    // canonical path, it no longer applies.
    fs::remove(outside_ / "picked.txt");
    fs::create_symlink(outside_ / "secret.txt", outside_ / "picked.txt");
    EXPECT_EQ(check((outside_ / "picked.txt").string(), FileAccess::Read),
              "path not allowed: " + (outside_ / "picked.txt").string());
}

TEST(PathIsWithin, ComparesWholeParts) {
    // Equal paths count as within, and a trailing slash on the base is ignored. "/a/bc" is not
    // within "/a/b" even though the string starts with it. Every absolute path is within "/".
    EXPECT_TRUE(path_is_within("/a/b", "/a/b"));
    EXPECT_TRUE(path_is_within("/a/b/c", "/a/b"));
    EXPECT_TRUE(path_is_within("/a/b/c", "/a/b/"));
    EXPECT_FALSE(path_is_within("/a/bc", "/a/b"));
    EXPECT_FALSE(path_is_within("/a", "/a/b"));
    EXPECT_TRUE(path_is_within("/anything", "/"));
}

}  // namespace
}  // namespace quorvalent
