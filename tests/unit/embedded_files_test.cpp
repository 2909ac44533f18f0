/*
 * Tests the table of embedded web files. It covers how a request path maps to a table key,
 * decompressing an entry on each request, percent-decoding paths, and choosing a media type. The
 * fixture compresses four short texts with the real brotli encoder and builds EmbeddedFile entries
 * from those buffers. resolve reduces each lookup result to one string, so each case is a single
 * comparison.
 */
#include "shell/embedded_files.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace quorvalent {
namespace {

std::vector<std::uint8_t> brotli(const std::string& text) {
    // BrotliEncoderMaxCompressedSize gives the worst-case output size, and 16 bytes are added on
    // top. On return size holds the actual compressed length, and the vector is shrunk to it.
    std::size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
    std::vector<std::uint8_t> out(size);
    // Quality level 5, the default window and generic mode; the test fails if encoding does not
    // succeed.
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
    out.resize(size);
    return out;
}

class EmbeddedTableTest : public ::testing::Test {
protected:
    std::vector<std::uint8_t> index_ = brotli("<html>index</html>");
    std::vector<std::uint8_t> about_ = brotli("about page");
    std::vector<std::uint8_t> docs_ = brotli("docs index");
    std::vector<std::uint8_t> script_ = brotli("console.log(1)");
    std::array<EmbeddedFile, 4> files_{{
        {"/index.html", index_},
        {"/about.html", about_},
        {"/docs/index.html", docs_},
        {"/assets/index-abc123.js", script_},
    }};

    std::string resolve(std::string_view path) {
        const auto result = resolve_embedded_file(files_, path);
        // The variant result becomes either the matched key or "missing: " followed by the error
        // text.
        if (const auto* missing = std::get_if<AssetNotFound>(&result)) return "missing: " + missing->message;
        return std::string(std::get<const EmbeddedFile*>(result)->key);
    }
};

TEST_F(EmbeddedTableTest, LookupRules) {
    // "" and "/" map to the index. A name without an extension finds its ".html" file, a trailing
    // slash is dropped, and a folder finds its index.html. Escapes are decoded before matching,
    // and any other path falls back to "/index.html".
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index.html", "/index.html"},
        {"/about", "/about.html"},
        {"/about/", "/about.html"},
        {"/docs", "/docs/index.html"},
        {"/settings", "/index.html"},
        {"/assets/index-abc123.js", "/assets/index-abc123.js"},
        {"/assets/index%2Dabc123.js", "/assets/index-abc123.js"},
        {"/no/such/file.txt", "/index.html"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(resolve(path), expected) << path;
}

TEST_F(EmbeddedTableTest, MissingIndexIsAnError) {
    // With no "/index.html" in the table there is nothing to fall back to, so an unknown path
    // gives AssetNotFound. Its message holds the path without the leading slash.
    const std::array<EmbeddedFile, 1> only_script{{{"/app.js", script_}}};
    const auto result = resolve_embedded_file(only_script, "/settings");
    ASSERT_TRUE(std::holds_alternative<AssetNotFound>(result));
    EXPECT_EQ(std::get<AssetNotFound>(result).message, "asset not found: settings");
}

TEST_F(EmbeddedTableTest, DecompressesPerRequest) {
    // files_[3] is the script entry; decompression gives back the original text.
    const auto bytes = decompress_embedded_file(files_[3]);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "console.log(1)");
    const std::array<std::uint8_t, 3> garbage{1, 2, 3};
    // Bytes that are not a valid brotli stream make decompression throw runtime_error.
    EXPECT_THROW(decompress_embedded_file(EmbeddedFile{"/bad.js", garbage}), std::runtime_error);
}

TEST(PercentDecode, InvalidUtf8BecomesReplacementCharacter) {
    // "%20" becomes a space and a valid UTF-8 escape sequence is kept. A lone "%FF" is not valid
    // UTF-8 and becomes the replacement character. Bad escapes such as "%zz" or a cut-off "%4"
    // stay as written.
    EXPECT_EQ(percent_decode_path("/a%20b"), "/a b");
    EXPECT_EQ(percent_decode_path("/%E4%BD%A0"), "/\xE4\xBD\xA0");
    EXPECT_EQ(percent_decode_path("/%FFx"), "/\xEF\xBF\xBDx");
    EXPECT_EQ(percent_decode_path("/%zz%4"), "/%zz%4");
}

TEST(MediaType, SniffedThenByExtension) {
    const std::string png = "\x89PNG\r\n\x1a\n....";
    const std::string wasm = std::string("\0asm\1\0\0\0", 8);
    const auto bytes = [](const std::string& s) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    // Sniffed content decides for the .bin file holding PNG bytes, but a known extension such as
    // .svg wins over sniffed content. An unknown or missing extension gives text/html.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"/index.html", "<html>", "text/html"},      {"/assets/index-1.js", "export {}", "text/javascript"},
        {"/m.mjs", "export {}", "text/javascript"},  {"/assets/index-1.css", "body{}", "text/css"},
        {"/favicon.svg", "<svg/>", "image/svg+xml"}, {"/data.json", "{}", "application/json"},
        {"/picture.bin", png, "image/png"},          {"/core.wasm", wasm, "application/wasm"},
        {"/unknown.xyz", "text", "text/html"},       {"/noextension", "text", "text/html"},
        {"/icon.svg", png, "image/svg+xml"},
    };
    for (const auto& [key, content, expected] : cases)
        EXPECT_EQ(media_type_for(key, bytes(content)), expected) << key;
}

}  // namespace
}  // namespace quorvalent
