#include "platform/excelfile/vba/Compression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/Failure.h"
#include "platform/excelfile/vba/StorableSource.h"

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

// A module of long base64 literals, as macros carrying a file write them: random
// text that hardly repeats, `lines` lines of `width` characters each.
std::string Base64Module(int lines, std::size_t width, unsigned seed) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 random(seed);
    std::string s = "Function Payload() As String\r\n    Dim s As String\r\n";
    for (int line = 0; line < lines; ++line) {
        s += "    s = s & \"";
        for (std::size_t i = 0; i < width; ++i) s += kAlphabet[random() % 64];
        s += "\"\r\n";
    }
    return s + "    Payload = s\r\nEnd Function\r\n";
}

// Each chunk of a container as MS-OVBA bounds it: tokens of a compressed chunk in
// at most 4096 bytes, a raw chunk only for a whole 4096 bytes of text, every chunk
// but the last unpacking to exactly 4096 bytes and the last to at most that.
// Returns the text and how many chunks were raw.
std::pair<Bytes, int> ReadChunks(const Bytes& container) {
    Bytes text;
    int raw = 0;
    EXPECT_FALSE(container.empty());
    for (std::size_t pos = 1; pos < container.size();) {
        EXPECT_EQ(text.size() % 4096, 0u) << "a chunk before this one held less than 4096 bytes";
        EXPECT_LE(pos + 2, container.size());
        const unsigned header = container[pos] | (container[pos + 1] << 8);
        EXPECT_EQ(header & 0x7000, 0x3000u);
        const std::size_t size = (header & 0x0FFF) + 3;
        EXPECT_LE(pos + size, container.size());
        const Bytes alone = [&] {
            Bytes chunk{0x01};
            chunk.insert(chunk.end(), container.begin() + static_cast<std::ptrdiff_t>(pos),
                         container.begin() + static_cast<std::ptrdiff_t>(pos + size));
            return Decompress(chunk);
        }();
        if ((header & 0x8000) == 0) {
            ++raw;
            EXPECT_EQ(size, 4098u);
        }
        EXPECT_LE(alone.size(), 4096u);
        text.insert(text.end(), alone.begin(), alone.end());
        pos += size;
    }
    return {text, raw};
}

// Every text comes back exactly: compressed chunks wherever the tokens fit (a short
// last chunk of up to 3,640 bytes always does, as literals), the raw form only for
// whole chunks. A short last chunk that does not compress has no exact form;
// its module source is completed with CR LF pairs to a whole chunk or one byte
// past, never padded with 0x00.
TEST(CompressionTest, EveryStoredTextReadsBackExactly) {
    const auto random = [](std::size_t size, unsigned seed) { return RandomBytes(size, seed); };
    struct Case {
        std::string what;
        Bytes text;
        bool completed;  // with CR LF pairs
        int rawChunks;
    };
    const std::vector<Case> cases = {
        {"3,640 random bytes", random(3640, 1), false, 0},
        {"3,641 random bytes", random(3641, 2), true, 1},
        // One three-byte repeat saves the byte that makes the tokens fit.
        {"3,641 random bytes with a repeat", random(3641, 1), false, 0},
        {"3,900 random bytes", random(3900, 3), true, 1},
        {"4,095 random bytes", random(4095, 4), true, 1},
        {"4,096 random bytes", random(4096, 5), false, 1},
        {"4,097 random bytes", random(4097, 6), false, 1},
        {"two chunks and 3,641 random bytes", random(2 * 4096 + 3641, 6), true, 3},
        {"two chunks and 3,640 random bytes", random(2 * 4096 + 3640, 8), false, 2},
        {"a 3.9 KB module of base64 lines", B(Base64Module(4, 940, 9)), true, 1},
        {"a 4.0 KB module of base64 lines", B(Base64Module(4, 960, 10)), true, 1},
        {"a 12 KB module of base64 lines", B(Base64Module(13, 900, 11)), true, 3},
        {"source code", B(SourceLike(3 * 4096 + 3900)), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t pairs = CompletingLineEnds(c.text.data(), c.text.size());
        EXPECT_EQ(pairs > 0, c.completed);
        EXPECT_EQ(HasExactForm(c.text.data(), c.text.size()), !c.completed);
        Bytes stored = c.text;
        for (std::size_t i = 0; i < pairs; ++i) stored.insert(stored.end(), {'\r', '\n'});
        if (c.completed) {
            EXPECT_LE(stored.size() % 4096, 1u) << "more line ends than the chunk needs";
            EXPECT_THROW(Compress(c.text), Failure) << "a short raw chunk would need 0x00 padding";
        }
        const Bytes container = Compress(stored);
        const auto [chunks, raw] = ReadChunks(container);
        EXPECT_EQ(raw, c.rawChunks);
        EXPECT_TRUE(chunks == stored);
        const Bytes back = Decompress(container);
        ASSERT_EQ(back.size(), stored.size());
        EXPECT_TRUE(back == stored);
    }
}

// What a module's source is stored as: the text in the code page, completed only
// when nothing else holds it exactly.
TEST(CompressionTest, ModuleSourceIsCompletedOnlyWhereNeeded) {
    const std::string module = Base64Module(4, 940, 9);
    const std::string stored = StorableSourceBytes(module, 1252);
    ASSERT_GT(stored.size(), module.size());
    EXPECT_EQ(stored.substr(0, module.size()), module);
    EXPECT_EQ(stored.find_first_not_of("\r\n", module.size()), std::string::npos);
    EXPECT_EQ((stored.size() - module.size()) % 2, 0u);
    EXPECT_EQ(S(Decompress(Compress(B(stored)))), stored);

    const std::string code = SourceLike(3900);
    EXPECT_EQ(StorableSourceBytes(code, 1252), code);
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
        EXPECT_EQ(failure.Kind(), FailureKind::OverBudget) << failure.what();
    }
}

}  // namespace
}  // namespace tolvarin::excelfile::vba
