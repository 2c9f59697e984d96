#include "platform/excelfile/ooxml/DeflateSplice.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <random>
#include <set>

namespace tolvarin::excelfile::ooxml {
namespace {

// How other writers' streams look: zlib at every level and strategy, with small
// and large blocks.
struct Writer {
    int level;
    int strategy;
    int memoryLevel;  // sets the block size: 1 gives short blocks, 9 long ones
};

std::vector<std::uint8_t> Compress(const std::string& content, const Writer& writer) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, writer.level, Z_DEFLATED, -15, writer.memoryLevel, writer.strategy), Z_OK);
    std::vector<std::uint8_t> out(deflateBound(&stream, content.size()));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Unpacks a raw deflate stream; "<damaged>" when it does not end properly.
std::string Inflate(const std::vector<std::uint8_t>& compressed) {
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
    std::string out;
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    int result = Z_OK;
    while (result == Z_OK) {
        char piece[65536];
        stream.next_out = reinterpret_cast<Bytef*>(piece);
        stream.avail_out = sizeof piece;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(piece, sizeof piece - stream.avail_out);
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END ? out : "<damaged>";
}

std::uint32_t Crc(const std::string& text) {
    return static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(text.data()), text.size()));
}

// Sheet rows: long and repetitive, as a sheet's XML is.
std::string Rows(std::size_t bytes, std::mt19937& random) {
    std::string text = "<?xml version=\"1.0\"?><worksheet><sheetData>";
    for (int row = 1; text.size() < bytes; ++row)
        text += "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row) + "\"><v>" +
                std::to_string(random() % 100000) + "</v></c></row>";
    return text;
}

std::string Noise(std::size_t bytes, std::mt19937& random) {
    std::string text(bytes, '\0');
    for (auto& c : text) c = static_cast<char>(random());
    return text;
}

// Rows with embedded pictures' worth of noise: writers store such stretches in
// stored blocks, which pad to a byte boundary wherever they fall.
std::string Mixed(std::size_t bytes, std::mt19937& random) {
    std::string text;
    while (text.size() < bytes) text += Rows(40000 + random() % 40000, random) + Noise(5000 + random() % 70000, random);
    return text;
}

// The splice fed the old stream in pieces of `piece` bytes, as a reader of a ZIP
// entry hands it over; nullopt when there is no splice.
std::optional<std::vector<std::uint8_t>> Splice(const std::vector<std::uint8_t>& old, const std::string& content,
                                                std::size_t oldHead, const std::string& newHead, std::size_t piece) {
    std::size_t at = 0;
    auto splice = DeflateSplice::Make(
        [&](std::uint8_t* into, std::size_t capacity) {
            const std::size_t count = std::min({capacity, piece, old.size() - at});
            std::copy_n(old.begin() + static_cast<std::ptrdiff_t>(at), count, into);
            at += count;
            return count;
        },
        content.size(), Crc(content), oldHead, newHead);
    if (!splice) return std::nullopt;
    const std::string expected = newHead + content.substr(oldHead);
    EXPECT_EQ(splice->Size(), expected.size());
    EXPECT_EQ(splice->Crc(), Crc(expected));
    std::vector<std::uint8_t> made = splice->Beginning();
    made.insert(made.end(), old.begin() + static_cast<std::ptrdiff_t>(splice->KeptFrom()), old.end());
    EXPECT_EQ(made.size(), splice->CompressedSize(old.size()));
    return made;
}

// For any writer, content and new beginning, a spliced stream unpacks to the new
// beginning and the old rest, byte for byte, with the size and CRC the splice says.
TEST(DeflateSplice, TheSplicedStreamUnpacksToTheNewBeginningAndTheOldRest) {
    const std::vector<Writer> writers = {
        {1, Z_DEFAULT_STRATEGY, 8}, {6, Z_DEFAULT_STRATEGY, 8}, {9, Z_DEFAULT_STRATEGY, 8},
        {9, Z_DEFAULT_STRATEGY, 1}, {6, Z_FIXED, 8},            {6, Z_HUFFMAN_ONLY, 8},
        {6, Z_RLE, 8},              {0, Z_DEFAULT_STRATEGY, 8},  // stored blocks only
    };
    constexpr int kRounds = 5;
    std::mt19937 random(21);
    int spliced = 0;
    for (const Writer& writer : writers) {
        for (int round = 0; round < kRounds; ++round) {
            const std::string content = round % 3 == 2   ? Noise(200000, random)
                                        : round % 3 == 1 ? Mixed(500000, random)
                                                         : Rows(100000 + random() % 700000, random);
            const std::size_t oldHead = random() % 400;
            std::string newHead = content.substr(0, oldHead);
            newHead.insert(std::min<std::size_t>(newHead.size(), 38), "<sheetPr codeName=\"Sheet" + std::to_string(round) + "\"/>");
            const auto old = Compress(content, writer);
            auto made = Splice(old, content, oldHead, newHead, 1 + random() % 70000);
            if (!made) continue;  // no block boundary on a byte boundary far enough in
            EXPECT_EQ(Inflate(*made), newHead + content.substr(oldHead))
                << "level " << writer.level << " strategy " << writer.strategy << " round " << round;
            // Most of the old stream is kept as it was.
            EXPECT_LT(made->size(), old.size() / 4 * 5 + 1000);
            ++spliced;
        }
    }
    // One block boundary in eight falls on a byte boundary; most of these parts have one.
    EXPECT_GE(spliced, static_cast<int>(writers.size()) * kRounds * 3 / 4) << spliced;
}

// The block boundaries of a stream, by where the next block's bytes begin (the
// byte after the one the boundary falls in), with the bits of that byte still to read.
std::map<std::uint64_t, int> Boundaries(const std::vector<std::uint8_t>& compressed) {
    std::map<std::uint64_t, int> boundaries;
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    std::vector<std::uint8_t> out(1 << 16);
    for (;;) {
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        if (inflate(&stream, Z_BLOCK) != Z_OK) break;
        if (stream.data_type & 128) boundaries[stream.total_in] = stream.data_type & 7;
    }
    inflateEnd(&stream);
    return boundaries;
}

// Kept blocks begin on every even bit of a byte: the empty blocks that carry the new
// beginning there are right for each.
TEST(DeflateSplice, EmptyBlocksCarryTheNewBeginningToEveryEvenBit) {
    std::mt19937 random(3);
    const std::string content = Rows(400000, random);
    const auto old = Compress(content, {6, Z_DEFAULT_STRATEGY, 1});  // short blocks
    const auto boundaries = Boundaries(old);
    std::set<int> bitsLeft;
    for (std::size_t oldHead = 100; oldHead + 100000 < content.size(); oldHead += 3001) {
        std::size_t at = 0;
        const std::string newHead = "<sheetPr codeName=\"Sheet1\"/>";
        auto splice = DeflateSplice::Make(
            [&](std::uint8_t* into, std::size_t capacity) {
                const std::size_t count = std::min(capacity, old.size() - at);
                std::copy_n(old.begin() + static_cast<std::ptrdiff_t>(at), count, into);
                at += count;
                return count;
            },
            content.size(), Crc(content), oldHead, newHead);
        ASSERT_TRUE(splice) << oldHead;
        ASSERT_TRUE(boundaries.count(splice->KeptFrom())) << oldHead;
        bitsLeft.insert(boundaries.at(splice->KeptFrom()));
        std::vector<std::uint8_t> made = splice->Beginning();
        made.insert(made.end(), old.begin() + static_cast<std::ptrdiff_t>(splice->KeptFrom()), old.end());
        EXPECT_EQ(Inflate(made), newHead + content.substr(oldHead)) << oldHead;
    }
    EXPECT_EQ(bitsLeft, (std::set<int>{0, 2, 4, 6}));
}

// Without a block boundary a window past the change, or with a stream that is cut
// short or is no deflate data, there is no splice: the part is then packed whole.
TEST(DeflateSplice, WithoutABoundaryFarEnoughPastTheChangeThereIsNoSplice) {
    std::mt19937 random(7);
    const std::string content = Rows(1000000, random);
    const auto whole = Compress(content, {6, Z_DEFAULT_STRATEGY, 1});
    EXPECT_TRUE(Splice(whole, content, 10, "<new>", 4096));

    const std::string shortPart = Rows(20000, random);
    EXPECT_FALSE(Splice(Compress(shortPart, {6, Z_DEFAULT_STRATEGY, 8}), shortPart, 10, "<new>", 4096));
    // A change near the end leaves no boundary a window past it.
    EXPECT_FALSE(Splice(whole, content, content.size() - 1000, "<new>", 4096));
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + 2000);
    EXPECT_FALSE(Splice(cut, content, 10, "<new>", 4096));
    const std::vector<std::uint8_t> garbage(100000, 0xFF);
    EXPECT_FALSE(Splice(garbage, content, 10, "<new>", 4096));
}

}  // namespace
}  // namespace tolvarin::excelfile::ooxml
