/*
 * Keeps the program's string settings in an INI file through QSettings, with KeyOf placing every
 * key under one group. Get reads a key or falls back to a default. Save writes one value, flushes
 * the file at once, and turns an access or format error into a thrown Failure. The two
 * constructors differ only in where the file lives: the user's own store, or a named file.
 */
#include "platform/ui/qt/QtSettingsStore.h"

#include <QSettings>

#include "platform/Failure.h"

namespace tolvarin::settings {

namespace {
QString KeyOf(const std::string& key) {
    return QString(kSectionName) + '/' + QString::fromStdString(key);
}
}  // namespace

QtSettingsStore::QtSettingsStore()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, kApplicationName,
                                            kSectionName)) {}

QtSettingsStore::QtSettingsStore(const QString& iniFile)
    : settings_(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

QtSettingsStore::~QtSettingsStore() = default;

std::string QtSettingsStore::Get(const std::string& key, const std::string& defaultText) {
    const QString name = KeyOf(key);
    // contains is checked first, so a key saved as empty text gives back empty text rather than
    // the default.
    if (!settings_->contains(name)) return defaultText;
    return settings_->value(name).toString().toStdString();
}

void QtSettingsStore::Save(const std::string& key, const std::string& text) {
    settings_->setValue(KeyOf(key), QString::fromStdString(text));
    settings_->sync();
    switch (settings_->status()) {
        case QSettings::NoError: return;
        case QSettings::AccessError:
            throw Failure(errors::kPermissionDenied,
                          "Permission denied: the settings could not be saved to " + FileName().toStdString());
        case QSettings::FormatError:
            throw Failure(errors::kPermissionDenied,
                          "The settings file is damaged and was not saved: " + FileName().toStdString());
    }
}

QString QtSettingsStore::FileName() const { return settings_->fileName(); }

}  // namespace tolvarin::settings
