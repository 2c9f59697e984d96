#include <gtest/gtest.h>

#include <QByteArray>
#include <random>
#include <string>

#include "app/Base64.h"

namespace tolvarin {
namespace {

// What the settings held before: Qt's own encoding, read back strictly.
std::optional<std::string> QtDecode(const std::string& text) {
    auto result = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                 QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return std::nullopt;
    return result.decoded.toStdString();
}

TEST(Base64, KnownTextsAndDamage) {
    EXPECT_EQ(EncodeBase64(""), "");
    EXPECT_EQ(EncodeBase64("f"), "Zg==");
    EXPECT_EQ(EncodeBase64("fo"), "Zm8=");
    EXPECT_EQ(EncodeBase64("foo"), "Zm9v");
    EXPECT_EQ(EncodeBase64(std::string("\xff\xfe\x00", 3)), "//4A");
    const struct {
        const char* text;
        std::optional<std::string> bytes;
    } cases[] = {
        {"Zm9vYg==", "foob"}, {"Zm9vYg", "foob"},      {"Zm9vYmE=", "fooba"}, {"Zg", "f"},
        {"Z", ""},            {"Zm9v!", std::nullopt}, {"Zm=v", std::nullopt}, {"Zg=", std::nullopt},
        {"Z===", std::nullopt}, {"Zm9v YQ==", std::nullopt}, {"=", std::nullopt}, {"Zg==Zg==", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeBase64(c.text), c.bytes) << c.text;
        EXPECT_EQ(QtDecode(c.text), c.bytes) << c.text;
    }
}

// Every text, good or damaged, reads as Qt read it, and every byte string written
// reads back as itself, so values stored by earlier versions keep their meaning.
TEST(Base64, AgreesWithQtOnRandomTexts) {
    std::mt19937 random(22);
    const std::string digits = "AZaz09+/==Q!\n ";
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(random() % 12, '\0');
        for (char& b : bytes) b = static_cast<char>(random());
        const std::string encoded = EncodeBase64(bytes);
        ASSERT_EQ(encoded, QByteArray::fromStdString(bytes).toBase64().toStdString());
        ASSERT_EQ(DecodeBase64(encoded), bytes);
        std::string text(random() % 10, 'A');
        for (char& c : text) c = digits[random() % digits.size()];
        ASSERT_EQ(DecodeBase64(text), QtDecode(text)) << text;
    }
}

}  // namespace
}  // namespace tolvarin
