#pragma once
// The per-user settings on Windows: text values in the user's registry hive, under
// HKEY_CURRENT_USER\Software\<application>\<section>, where Windows programs keep
// theirs and roaming profiles carry them.
#include <string>

#include "platform/settings/SettingsStore.h"

namespace tolvarin::settings {

class RegistrySettingsStore : public SettingsStore {
public:
    // subKey below HKEY_CURRENT_USER; tests give one of their own.
    explicit RegistrySettingsStore(std::string subKey = DefaultKey());
    std::string Get(const std::string& key, const std::string& defaultText) override;
    // Throws Failure naming the key when the value cannot be written.
    void Save(const std::string& key, const std::string& text) override;

    static std::string DefaultKey();

private:
    std::string subKey_;
};

}  // namespace tolvarin::settings
