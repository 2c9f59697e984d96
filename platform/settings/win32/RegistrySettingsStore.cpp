/*
 * Reads and writes string values under one subkey of HKEY_CURRENT_USER, converting keys and values
 * to UTF-16 with Wide and back with Narrow. Get never fails outward, since any read failure yields
 * the caller's default, while Save turns a failing write into a Failure.
 */
#include "platform/settings/win32/RegistrySettingsStore.h"

#include <windows.h>

#include <vector>

#include "platform/Failure.h"
#include "platform/excelfile/text/WidePaths.h"

namespace tolvarin::settings {

namespace {

using excelfile::text::Narrow;
using excelfile::text::Wide;

}  // namespace

RegistrySettingsStore::RegistrySettingsStore(std::string subKey) : subKey_(std::move(subKey)) {}

std::string RegistrySettingsStore::DefaultKey() {
    return std::string("Software\\") + kApplicationName + "\\" + kSectionName;
}

std::string RegistrySettingsStore::Get(const std::string& key, const std::string& defaultText) {
    const std::wstring subKey = Wide(subKey_);
    const std::wstring name = Wide(key);
    DWORD size = 0;
    // The first call passes no buffer and only learns the value's size in bytes, terminator
    // included.
    if (::RegGetValueW(HKEY_CURRENT_USER, subKey.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
        ERROR_SUCCESS)
        return defaultText;
    // One extra zero-filled wchar_t keeps the text terminated; if the value grew between the two
    // calls, the second call fails and the default is returned.
    std::vector<wchar_t> value(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (::RegGetValueW(HKEY_CURRENT_USER, subKey.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, value.data(),
                       &size) != ERROR_SUCCESS)
        return defaultText;
    // Reading stops at the first null, so any text after an embedded null is dropped.
    return Narrow(value.data());
}

void RegistrySettingsStore::Save(const std::string& key, const std::string& text) {
    const std::wstring value = Wide(text);
    const LSTATUS status =
        ::RegSetKeyValueW(HKEY_CURRENT_USER, Wide(subKey_).c_str(), Wide(key).c_str(), REG_SZ, value.c_str(),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    // Access denied maps to NoPermission and any other failure to FileAccess, with the system's
    // message in the text.
    if (status != ERROR_SUCCESS)
        throw Failure(status == ERROR_ACCESS_DENIED ? FailureKind::NoPermission : FailureKind::FileAccess, {},
                      "the setting \"" + key + "\" could not be saved in the registry (" +
                          excelfile::text::SystemMessage(static_cast<unsigned long>(status)) + ")");
}

}  // namespace tolvarin::settings
