/*
 * Checks the SHA-256 of memory and of files against known digests in lowercase hex. The lengths
 * are picked around the 64-byte block, where padding takes different paths, and the file test
 * repeats two of the inputs so that both routes must agree.
 */
#include "launcher/sha256.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace {

// The length is passed along, so the empty text hashes zero bytes.
std::string sha256_of(const std::string& text) {
    return orvane::sha256_hex(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(Sha256, StandardTestVectors) {
    EXPECT_EQ(sha256_of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256_of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(
        sha256_of("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
                  "mnopqrstnopqrstu"),
        "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1");
    // 55 and 56 bytes: the padding just fits, or needs a block of its own.
    EXPECT_EQ(sha256_of(std::string(55, 'a')), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318");
    // The padding needs at least 9 bytes, a marker and an 8-byte length: 55 + 9 = 64 fills one
    // block, 56 + 9 = 65 spills into a second.
    EXPECT_EQ(sha256_of(std::string(56, 'a')), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a");
    // 1000000 is 15625 whole blocks, so the padding forms a block alone.
    EXPECT_EQ(sha256_of(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, FileDigestAcrossReadChunks) {
    orvane::test::TempDir dir;
    orvane::test::write_text(dir.path() / "a.bin", std::string(1000000, 'a'));
    orvane::test::write_text(dir.path() / "empty.bin", "");
    EXPECT_EQ(orvane::sha256_file_hex((dir.path() / "a.bin").wstring()),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    EXPECT_EQ(orvane::sha256_file_hex((dir.path() / "empty.bin").wstring()),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // A file that can't be read gives an empty text, distinct from the digest of an empty file.
    EXPECT_EQ(orvane::sha256_file_hex((dir.path() / "missing.bin").wstring()), "");
}

}  // namespace
