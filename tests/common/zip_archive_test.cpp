// Archives read over bytes in memory, as a downloaded release is: entry
// facts, reading in pieces with the checksum checked, and the reader's texts.

#include "common/zip_archive.hpp"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/pk3_writer.hpp"

namespace varlo {
namespace {

using testing::Pk3Entry;

std::string pieces_of(ZipArchive& archive, uint64_t index, Status* status, std::size_t* count = nullptr) {
    std::string read;
    std::size_t pieces = 0;
    *status = archive.read_entry_pieces(index, [&](std::span<const uint8_t> piece) -> Status {
        read.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        ++pieces;
        return {};
    });
    if (count != nullptr) *count = pieces;
    return read;
}

TEST(ZipArchive, ReadsEntriesOverBytesInMemoryPieceByPiece) {
    std::string big(300 * 1024, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 253);
    const std::string bytes = testing::pk3_bytes(
        {Pk3Entry("build/varlo", big), Pk3Entry("readme", "hi", false), Pk3Entry::link("varlo-ds", "/bin/sh")});
    Result<ZipArchive> archive = ZipArchive::open_bytes(bytes);
    ASSERT_TRUE(archive) << archive.error();
    ASSERT_EQ(archive->entry_count(), 3u);
    EXPECT_EQ(archive->stored_name(0), "build/varlo");
    ASSERT_TRUE(archive->entry_facts(0));
    EXPECT_EQ(archive->entry_facts(0)->size, big.size());
    EXPECT_FALSE(archive->entry_facts(0)->link);
    EXPECT_FALSE(archive->entry_facts(1)->link);
    EXPECT_TRUE(archive->entry_facts(2)->link);
    EXPECT_FALSE(archive->entry_facts(3));
    Status status;
    std::size_t pieces = 0;
    EXPECT_TRUE(pieces_of(*archive, 0, &status, &pieces) == big);
    EXPECT_TRUE(status) << status.error();
    EXPECT_GT(pieces, 1u);
    EXPECT_EQ(pieces_of(*archive, 1, &status), "hi");
    // A taker's failure stops the reading with its text.
    Status stopped = archive->read_entry_pieces(0, [](std::span<const uint8_t>) -> Status { return failure("full"); });
    EXPECT_EQ(stopped, Status(failure("full")));
}

TEST(ZipArchive, ReaderTextsForBytesThatAreNoArchiveOrADamagedEntry) {
    Result<ZipArchive> none = ZipArchive::open_bytes("this is not a zip archive at all");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "Not a zip archive");

    // A stored entry whose content is changed after writing: its CRC no
    // longer matches, which shows only once it has been read.
    std::string bytes = testing::pk3_bytes({Pk3Entry("varlo", std::string(1000, 'v'), false)});
    const std::size_t at = bytes.find(std::string(1000, 'v'));
    ASSERT_NE(at, std::string::npos);
    bytes[at + 500] = 'w';
    Result<ZipArchive> archive = ZipArchive::open_bytes(bytes);
    ASSERT_TRUE(archive) << archive.error();
    Status status;
    pieces_of(*archive, 0, &status);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "CRC error");

    const std::string locked = testing::pk3_bytes({Pk3Entry("varlo", "secret", true, "pass")});
    Result<ZipArchive> encrypted = ZipArchive::open_bytes(locked);
    ASSERT_TRUE(encrypted) << encrypted.error();
    pieces_of(*encrypted, 0, &status);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "No password provided");
}

}  // namespace
}  // namespace varlo
