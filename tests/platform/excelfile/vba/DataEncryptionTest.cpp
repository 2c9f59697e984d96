#include "platform/excelfile/vba/DataEncryption.h"

#include <gtest/gtest.h>

namespace tolvarin::excelfile::vba {
namespace {

// The PROJECT stream example published with the format: an unprotected, visible project.
const std::string kProjectId = "{917DED54-440B-4FD1-A5C1-74ACF261E600}";

TEST(DataEncryptionTest, PublishedExampleBothWays) {
    struct Case {
        std::string hex;
        std::vector<std::uint8_t> data;
    };
    const Case cases[] = {
        {"0705D8E3D8EDDBF1DBF1DBF1DBF1", {0, 0, 0, 0}},  // CMG: no protection
        {"0E0CD1ECDFF4E7F5E7F5E7", {0}},                  // DPB: no password
        {"1517CAF1D6F9D7F9D706", {0xFF}},                 // GC: visible
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecryptProjectValue(c.hex), c.data) << c.hex;
        const auto seed = static_cast<std::uint8_t>(std::stoi(c.hex.substr(0, 2), nullptr, 16));
        // The ignored bytes are the writer's free choice; the seed, version and
        // the key made from the project id are not.
        const std::string ours = EncryptProjectValue(c.data, kProjectId, seed);
        EXPECT_EQ(ours.size(), c.hex.size());
        EXPECT_EQ(ours.substr(0, 6), c.hex.substr(0, 6));
        EXPECT_EQ(DecryptProjectValue(ours), c.data);
    }
}

TEST(DataEncryptionTest, RejectsWhatIsNoEncryptedValue) {
    for (const char* hex : {"", "0", "XYZ1", "0705", "0705D8E3D8EDDBF1DBF1DBF1DB", "0905D8E3D8EDDBF1DBF1DBF1DBF1"})
        EXPECT_FALSE(DecryptProjectValue(hex).has_value()) << hex;
    for (int seed = 0; seed < 256; seed += 17) {
        const std::vector<std::uint8_t> data{1, 2, 3, 250};
        EXPECT_EQ(DecryptProjectValue(EncryptProjectValue(data, kProjectId, static_cast<std::uint8_t>(seed))), data);
    }
}

}  // namespace
}  // namespace tolvarin::excelfile::vba
