#pragma once
// The per-user settings store: text values by key under one application and
// section name. A failing save throws.
#include <string>

namespace tolvarin::settings {

constexpr const char* kApplicationName = "Quillmere";
constexpr const char* kSectionName = "Tolvarin";

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual std::string Get(const std::string& key, const std::string& defaultText) = 0;
    virtual void Save(const std::string& key, const std::string& text) = 0;
};

}  // namespace tolvarin::settings
