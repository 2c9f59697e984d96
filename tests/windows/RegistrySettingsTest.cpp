// The settings in the user's registry hive, under Wine.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/settings/win32/RegistrySettingsStore.h"

namespace tolvarin::settings {
namespace {

// One key is used for both stores and for the clean-up, so the reopened store reads what the first
// one wrote.
constexpr const char* kTestKey = "Software\\Quillmere\\TolvarinTest";

// The tree is deleted first, so values left by an earlier run cannot make the first check pass.
TEST(RegistrySettings, ValuesComeBackAsSavedAndMissingOnesAsTheDefault) {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Quillmere\\TolvarinTest");
    RegistrySettingsStore store(kTestKey);
    EXPECT_EQ(store.Get("Folder", "none"), "none");
    const struct {
        const char* key;
        const char* text;
    } cases[] = {
        {"Folder", "C:\\Users\\\xD0\x90\xD0\xBD\xD1\x8F\\Books"},  // a name in Cyrillic
        {"Empty", ""},
        {"Macro", "Sub \xE4\xBA\x88\xE7\xAE\x97()"},  // CJK
    };
    for (const auto& c : cases) store.Save(c.key, c.text);
    // A second store reads the registry afresh. This shows the values were stored in the registry
    // and did not merely stay in the first object's memory.
    RegistrySettingsStore reopened(kTestKey);
    for (const auto& c : cases) EXPECT_EQ(reopened.Get(c.key, "default"), c.text) << c.key;
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Quillmere\\TolvarinTest");
}

}  // namespace
}  // namespace tolvarin::settings
