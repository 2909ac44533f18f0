/*
 * Tests FileService's fs.* commands through service_testing::call, on a temporary tree with an app
 * folder and an outside folder. The service's FileScope covers only the app folder. Inside it,
 * reading and creating folders pass but writing files is refused. Outside it, only the file
 * granted for reading and the file granted for writing can be reached. The tests check the JSON
 * answers and the error texts for failed system calls and bad arguments. They also check that
 * refused calls leave the disk unchanged.
 */
#include "shell/file_service.h"
#include "bridge_test_support.h"
#include "shell/picked_paths.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace quorvalent {
namespace {
namespace fs = std::filesystem;
using service_testing::call;

class FileServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(app_ / "sub");
        fs::create_directories(outside_);
        // The text mixes CRLF and LF endings, a non-ASCII line and an empty line, and has no final
        // newline, so line splitting and byte-exact reading can both be checked.
        std::ofstream(app_ / "lines.txt", std::ios::binary) << "first\r\n第二行\n\nlast";
        // The length 3 is given explicitly because the first byte is NUL.
        std::ofstream(app_ / "bytes.bin", std::ios::binary) << std::string("\x00\xff\x10", 3);
        std::ofstream(outside_ / "picked.md") << "picked";
        std::ofstream(outside_ / "other.md") << "other";
        // A link inside the app folder to a file there; the listing reports it with isSymlink
        // true.
        fs::create_symlink(app_ / "lines.txt", app_ / "link.txt");
        grant_read((outside_ / "picked.md").string());
        // out.md does not exist yet; the write grant is for a path still to be created.
        grant_write((outside_ / "out.md").string());
    }

    std::string path(const fs::path& p) const { return p.string(); }
    static std::string contents(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    QTemporaryDir dir_;
    // Made canonical so the paths passed in match their resolved form.
    fs::path root_ = fs::canonical(dir_.path().toStdString());
    fs::path app_ = root_ / "app";
    fs::path outside_ = root_ / "outside";
    // Only app_ is an app folder for this service.
    FileService service_{FileScope({app_})};
};

TEST_F(FileServiceTest, ReadsInsideTheAppFolders) {
    // Binary content comes back as a JSON string.
    EXPECT_EQ(call(service_, "fs.read_file", {{"path", path(app_ / "bytes.bin")}}).json(), "AP8Q");
    EXPECT_EQ(call(service_, "fs.read_text_file", {{"path", path(app_ / "lines.txt")}}).json(),
              "first\r\n第二行\n\nlast");
    // Lines are split on both "\r\n" and "\n". The empty line is kept, and the last line is
    // returned even without a newline.
    EXPECT_EQ(call(service_, "fs.read_text_file_lines", {{"path", path(app_ / "lines.txt")}}).json(),
              (Json{"first", "第二行", "", "last"}));
    EXPECT_EQ(call(service_, "fs.exists", {{"path", path(app_ / "lines.txt")}}).json(), true);
    // A missing file inside the scope answers false rather than failing.
    EXPECT_EQ(call(service_, "fs.exists", {{"path", path(app_ / "missing.txt")}}).json(), false);

    Json listing = call(service_, "fs.read_dir", {{"path", path(app_)}}).json();
    // Sorted by name because the order of directory entries is not fixed.
    std::sort(listing.begin(), listing.end(),
              [](const Json& a, const Json& b) { return a["name"] < b["name"]; });
    // link.txt points to a file yet reports isFile false and isSymlink true, so the link itself is
    // described.
    EXPECT_EQ(listing.dump(), R"([{"isDirectory":false,"isFile":true,"isSymlink":false,"name":"bytes.bin"},)"
                              R"({"isDirectory":false,"isFile":true,"isSymlink":false,"name":"lines.txt"},)"
                              R"({"isDirectory":false,"isFile":false,"isSymlink":true,"name":"link.txt"},)"
                              R"({"isDirectory":true,"isFile":false,"isSymlink":false,"name":"sub"}])");

    const auto missing = call(service_, "fs.read_text_file", {{"path", path(app_ / "missing.txt")}});
    EXPECT_FALSE(missing.ok);
    // A failed system call reports the operation, the path and the system's error text.
    EXPECT_EQ(missing.text, "cannot read " + path(app_ / "missing.txt") + ": No such file or directory");
    // A folder passed to fs.read_file is refused as "not a file".
    EXPECT_EQ(call(service_, "fs.read_file", {{"path", path(app_ / "sub")}}).text,
              "not a file: " + path(app_ / "sub"));
}

TEST_F(FileServiceTest, CreatesFolders) {
    // Success answers with the JSON text null.
    EXPECT_EQ(call(service_, "fs.mkdir", {{"path", path(app_ / "new")}}).text, "null");
    EXPECT_TRUE(fs::is_directory(app_ / "new"));
    // Creating a folder that already exists fails with the system error.
    EXPECT_EQ(call(service_, "fs.mkdir", {{"path", path(app_ / "new")}}).text,
              "cannot create folder " + path(app_ / "new") + ": File exists");
    // Without recursive, a missing parent makes mkdir fail; with recursive true both levels are
    // created.
    EXPECT_FALSE(call(service_, "fs.mkdir", {{"path", path(app_ / "a" / "b")}}).ok);
    EXPECT_TRUE(call(service_, "fs.mkdir", {{"path", path(app_ / "a" / "b")}, {"recursive", true}}).ok);
    EXPECT_TRUE(fs::is_directory(app_ / "a" / "b"));
    // recursive must be a real boolean; the string "yes" is rejected.
    EXPECT_EQ(call(service_, "fs.mkdir", {{"path", path(app_ / "c")}, {"recursive", "yes"}}).text,
              "invalid args for command fs.mkdir: `recursive` must be a boolean");
}

TEST_F(FileServiceTest, OutsideTheAppFoldersOnlyPickedPathsAreReached) {
    EXPECT_EQ(call(service_, "fs.read_text_file", {{"path", path(outside_ / "picked.md")}}).json(), "picked");
    EXPECT_EQ(
        call(service_, "fs.write_text_file", {{"path", path(outside_ / "out.md")}, {"contents", "# 标题\n"}})
            .text,
        "null");
    EXPECT_EQ(contents(outside_ / "out.md"), "# 标题\n");

    // other.md has no grant and picked.md has only a read grant. Files in the app folder cannot be
    // written, and the outside folder itself cannot be listed or created in.
    const struct {
        std::string name;
        Json args;
    } refused[] = {
        {"fs.read_text_file", {{"path", path(outside_ / "other.md")}}},
        {"fs.read_file", {{"path", path(outside_ / "other.md")}}},
        {"fs.read_text_file_lines", {{"path", path(outside_ / "picked.md")}}},
        {"fs.exists", {{"path", path(outside_ / "other.md")}}},
        {"fs.read_dir", {{"path", path(outside_)}}},
        {"fs.mkdir", {{"path", path(outside_ / "made")}}},
        {"fs.write_text_file", {{"path", path(outside_ / "other.md")}, {"contents", "changed"}}},
        {"fs.write_text_file", {{"path", path(outside_ / "picked.md")}, {"contents", "changed"}}},
        {"fs.write_text_file", {{"path", path(app_ / "lines.txt")}, {"contents", "changed"}}},
    };
    for (const auto& c : refused) {
        const auto answer = call(service_, c.name, c.args);
        EXPECT_FALSE(answer.ok) << c.name;
        // Each refusal text ends with the path exactly as passed.
        EXPECT_EQ(answer.text, "path not allowed: " + c.args["path"].get<std::string>()) << c.name;
    }
    // The refused writes and mkdir left the files and folders as they were.
    EXPECT_EQ(contents(outside_ / "other.md"), "other");
    EXPECT_EQ(contents(outside_ / "picked.md"), "picked");
    EXPECT_FALSE(fs::exists(outside_ / "made"));

    EXPECT_EQ(call(service_, "fs.read_file", Json::object()).text,
              "invalid args for command fs.read_file: `path` must be a string");
    EXPECT_EQ(call(service_, "fs.write_text_file", {{"path", path(outside_ / "out.md")}}).text,
              "invalid args for command fs.write_text_file: `contents` must be a string");
    // fs.remove is not a command of this service, so call answers "not handled".
    EXPECT_EQ(call(service_, "fs.remove", {{"path", path(app_ / "lines.txt")}}).text, "not handled");
}

}  // namespace
}  // namespace quorvalent
