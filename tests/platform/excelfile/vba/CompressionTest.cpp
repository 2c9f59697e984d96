#include "platform/excelfile/vba/Compression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "platform/Failure.h"

namespace tolvarin::excelfile::vba {
namespace {

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string S(const Bytes& b) { return std::string(b.begin(), b.end()); }

Bytes RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(random());
    return out;
}

// Module-like text: repetitive, as source code is.
std::string SourceLike(std::size_t n) {
    std::string s;
    for (int i = 0; s.size() < n; ++i)
        s += "    Cells(" + std::to_string(i) + ", 2).Value = Application.WorksheetFunction.Sum(Range(\"A" +
             std::to_string(i * 7) + "\"))\r\n";
    return s.substr(0, n);
}

TEST(CompressionTest, PublishedExamplesDecompress) {
    const Bytes plain{0x01, 0x19, 0xB0, 0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x00, 'i', 'j', 'k',
                      'l',  'm',  'n',  'o',  'p', 0x00, 'q', 'r', 's', 't', 'u', 'v', '.'};
    EXPECT_EQ(S(Decompress(plain)), "abcdefghijklmnopqrstuv.");
    // What the documented algorithm writes, byte for byte.
    EXPECT_EQ(Compress(B("abcdefghijklmnopqrstuv.")), plain);

    const Bytes normal{0x01, 0x2F, 0xB0, 0x00, 0x23, 0x61, 0x61, 0x61, 0x62, 0x63, 0x64, 0x65, 0x82,
                       0x66, 0x00, 0x70, 0x61, 0x67, 0x68, 0x69, 0x6A, 0x01, 0x38, 0x08, 0x61, 0x6B,
                       0x6C, 0x00, 0x20, 0x6D, 0x6E, 0x6F, 0x70, 0x06, 0x71, 0x02, 0x70, 0x04, 0x00,
                       0x72, 0x73, 0x74, 0x75, 0x76, 0x10, 0x77, 0x78, 0x79, 0x7A, 0x00, 0x2C};
    const std::string text = "#aaabcdefaaaaghijaaaaaklaaamnopqaaaaaaaaaaaarstuvwxyzaaa";
    EXPECT_EQ(S(Decompress(normal)), text);
    EXPECT_EQ(S(Decompress(Compress(B(text)))), text);
}

TEST(CompressionTest, RoundTripsAcrossChunkBoundaries) {
    for (std::size_t size : {0u, 1u, 3u, 4095u, 4096u, 4097u, 8192u, 3u * 4096u + 5u, 200000u}) {
        const Bytes data = B(SourceLike(size));
        const Bytes container = Compress(data);
        EXPECT_EQ(Decompress(container), data) << size;
        if (size >= 4096) EXPECT_LT(container.size(), data.size() / 2) << "text must really be compressed";
        // Every chunk of text is a compressed one (flag bit set).
        for (std::size_t pos = 1; pos < container.size();) {
            const unsigned header = container[pos] | (container[pos + 1] << 8);
            EXPECT_TRUE(header & 0x8000) << size;
            pos += (header & 0x0FFF) + 3;
        }
    }
}

TEST(CompressionTest, IncompressibleWholeChunksAreStoredRaw) {
    const Bytes data = RandomBytes(2 * 4096, 7);
    const Bytes container = Compress(data);
    EXPECT_EQ(container.size(), 1 + 2 * (2 + 4096));
    EXPECT_EQ(Decompress(container), data);
    const Bytes small = RandomBytes(3000, 11);
    EXPECT_EQ(Decompress(Compress(small)), small);
}

// A short last chunk that does not compress (long base64 literals end a module
// this way) takes the raw form, padded with zeros to 4096 bytes.
TEST(CompressionTest, EveryTextHasAForm) {
    for (std::size_t tail : {3641u, 3900u, 4095u}) {
        const Bytes data = RandomBytes(2 * 4096 + tail, static_cast<unsigned>(tail));
        const Bytes plain = Decompress(Compress(data));
        ASSERT_EQ(plain.size(), 3u * 4096u) << tail;
        EXPECT_TRUE(std::equal(data.begin(), data.end(), plain.begin())) << tail;
        EXPECT_TRUE(std::all_of(plain.begin() + static_cast<std::ptrdiff_t>(data.size()), plain.end(),
                                [](std::uint8_t b) { return b == 0; }))
            << tail;
    }
}

// Excel writes chunks whose copy tokens run a few bytes past 4096; they are read
// as one continuous stream, the offset taking 13 bits past 4096 bytes.
TEST(CompressionTest, AChunkRunningPast4096BytesIsRead) {
    const Bytes container{0x01, 0x05, 0xB0, 0x06, 'a', 0xFF, 0x0F, 0x02, 0x00};
    EXPECT_EQ(S(Decompress(container)), std::string(4099 + 5, 'a'));
}

TEST(CompressionTest, DamagedContainersFailCleanly) {
    const std::vector<Bytes> damaged = {
        {},                                    // empty
        {0x02, 0x19, 0xB0, 0x00, 'a'},         // wrong signature byte
        {0x01, 0x19},                          // header cut short
        {0x01, 0x19, 0xA0, 0x00, 'a'},         // chunk signature not 0b011
        {0x01, 0x03, 0xB0, 0x01, 0x00, 0x00},  // a copy token before any byte
        {0x01, 0x04, 0xB0, 0x02, 'a', 0x00},   // copy token cut short
        {0x01, 0xFF, 0x3F, 'a', 'b'},          // raw chunk cut short
    };
    for (const Bytes& container : damaged) EXPECT_THROW(Decompress(container), Failure) << container.size();

    // A token reaching further back than the chunk's start.
    EXPECT_THROW(Decompress(Bytes{0x01, 0x04, 0xB0, 0x02, 'a', 0xFF, 0xFF}), Failure);
}

// One budget for everything read from a workbook: many containers each within
// it alone still exhaust it together.
TEST(CompressionTest, OutputIsBoundedByTheBudget) {
    const Bytes data = B(std::string(100000, 'x'));
    const Bytes container = Compress(data);
    EXPECT_LT(container.size(), 1000u);
    EXPECT_EQ(Decompress(container).size(), data.size());
    text::ReadBudget small(50000);
    EXPECT_THROW(Decompress(container, small), Failure);

    text::ReadBudget shared(350000);
    for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(Decompress(container, shared)) << i;
    try {
        Decompress(container, shared);
        ADD_FAILURE() << "the fourth container was read";
    } catch (const Failure& failure) {
        EXPECT_NE(std::string(failure.what()).find("unpacks to more than"), std::string::npos) << failure.what();
    }
}

}  // namespace
}  // namespace tolvarin::excelfile::vba
