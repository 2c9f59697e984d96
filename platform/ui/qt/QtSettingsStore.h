#pragma once
// The settings store over QSettings in INI form: organisation "Quillmere", and the
// values in group "Tolvarin".
#include <QString>
#include <memory>

#include "platform/settings/SettingsStore.h"

class QSettings;

namespace tolvarin::settings {

class QtSettingsStore : public SettingsStore {
public:
    // The user's own store (on Linux ~/.config/Quillmere/Tolvarin.ini).
    QtSettingsStore();
    // A store kept in the given INI file, for tests and other sandboxes.
    explicit QtSettingsStore(const QString& iniFile);
    ~QtSettingsStore() override;

    std::string Get(const std::string& key, const std::string& defaultText) override;
    // Written through to the file at once; throws Failure when it cannot be written.
    void Save(const std::string& key, const std::string& text) override;

    QString FileName() const;

private:
    std::unique_ptr<QSettings> settings_;
};

}  // namespace tolvarin::settings
