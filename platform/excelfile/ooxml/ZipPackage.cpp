#include "platform/excelfile/ooxml/ZipPackage.h"

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/Failure.h"
#include "platform/excelfile/text/Unicode.h"

namespace tolvarin::excelfile::ooxml {

namespace {

// No part a workbook engine reads is near this; a larger claim is damage or a bomb.
constexpr zip_uint64_t kMaxPartSize = 512ull << 20;

Failure Damaged(const std::string& displayName, const std::string& what) {
    return Failure(errors::kEngineFailure, "\"" + displayName + "\" is damaged or truncated: " + what);
}

std::string ErrorText(zip_error_t* error) {
    return zip_error_strerror(error);
}

// A save copies every entry it does not change as stored, so each must be there
// whole; reading it raw costs one pass over the file and no inflating.
void CheckStoredWhole(zip_t* zip, zip_uint64_t index, const std::string& name, const std::string& displayName) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_COMP_SIZE))
        throw Damaged(displayName, "entry " + name + " cannot be read");
    zip_file_t* file = zip_fopen_index(zip, index, ZIP_FL_COMPRESSED);
    if (!file) throw Damaged(displayName, "entry " + name + " cannot be read: " + zip_strerror(zip));
    std::vector<std::uint8_t> scratch(64 * 1024);
    zip_uint64_t done = 0;
    zip_int64_t got = 0;
    while ((got = zip_fread(file, scratch.data(), scratch.size())) > 0) done += static_cast<zip_uint64_t>(got);
    zip_fclose(file);
    if (got < 0 || done != stat.comp_size) throw Damaged(displayName, "entry " + name + " runs past the end of the file");
}

}  // namespace

struct ZipPackage::Archive {
    zip_t* zip = nullptr;
    ~Archive() {
        if (zip) zip_discard(zip);
    }
};

bool ZipPackage::LooksLikeZip(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K' &&
           ((bytes[2] == 3 && bytes[3] == 4) || (bytes[2] == 5 && bytes[3] == 6));
}

ZipPackage::ZipPackage(std::vector<std::uint8_t> bytes, std::string displayName)
    : bytes_(std::move(bytes)), displayName_(std::move(displayName)) {
    if (!LooksLikeZip(bytes_)) throw Damaged(displayName_, "it is not a ZIP package");
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &error);
    if (!source) {
        std::string why = ErrorText(&error);
        zip_error_fini(&error);
        throw Damaged(displayName_, why);
    }
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!zip) {
        zip_source_free(source);
        std::string why = ErrorText(&error);
        zip_error_fini(&error);
        throw Damaged(displayName_, why);
    }
    zip_error_fini(&error);
    archive_ = new Archive{zip};
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (!name) {
            delete archive_;
            archive_ = nullptr;
            throw Damaged(displayName_, "an entry of the ZIP directory cannot be read");
        }
        names_.emplace_back(name);
    }
    try {
        for (zip_uint64_t i = 0; i < names_.size(); ++i) CheckStoredWhole(zip, i, names_[i], displayName_);
    } catch (...) {
        delete archive_;
        archive_ = nullptr;
        throw;
    }
    budget_ = text::ReadBudget::ForInput(bytes_.size());
}

ZipPackage::ZipPackage(ZipPackage&& other) noexcept
    : bytes_(std::move(other.bytes_)),
      displayName_(std::move(other.displayName_)),
      names_(std::move(other.names_)),
      changes_(std::move(other.changes_)),
      added_(std::move(other.added_)),
      archive_(other.archive_),
      budget_(other.budget_) {
    other.archive_ = nullptr;
}

ZipPackage& ZipPackage::operator=(ZipPackage&& other) noexcept {
    if (this != &other) {
        delete archive_;
        bytes_ = std::move(other.bytes_);
        displayName_ = std::move(other.displayName_);
        names_ = std::move(other.names_);
        changes_ = std::move(other.changes_);
        added_ = std::move(other.added_);
        archive_ = other.archive_;
        budget_ = other.budget_;
        other.archive_ = nullptr;
    }
    return *this;
}

ZipPackage::~ZipPackage() { delete archive_; }

std::optional<std::string> ZipPackage::FindEntry(const std::string& name) const {
    auto visible = [&](const std::string& entry) {
        auto change = changes_.find(entry);
        return change == changes_.end() || change->second.has_value();
    };
    for (const auto& entry : names_)
        if (text::SamePartName(entry, name) && visible(entry)) return entry;
    for (const auto& entry : added_)
        if (text::SamePartName(entry, name) && visible(entry)) return entry;
    return std::nullopt;
}

std::vector<std::uint8_t> ZipPackage::Read(const std::string& name) const {
    auto change = changes_.find(name);
    if (change != changes_.end()) {
        if (!change->second) throw Failure(errors::kEngineFailure, "\"" + displayName_ + "\" has no part " + name);
        return *change->second;
    }
    zip_t* zip = archive_->zip;
    const zip_int64_t index = zip_name_locate(zip, name.c_str(), ZIP_FL_ENC_RAW);
    if (index < 0) throw Failure(errors::kEngineFailure, "\"" + displayName_ + "\" has no part " + name);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        throw Damaged(displayName_, "part " + name + " cannot be read");
    if (stat.size > kMaxPartSize) throw Damaged(displayName_, "part " + name + " claims an implausible size");
    budget_.Take(stat.size);
    zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0);
    if (!file) throw Damaged(displayName_, "part " + name + " cannot be read: " + zip_strerror(zip));
    std::vector<std::uint8_t> content(static_cast<std::size_t>(stat.size));
    zip_uint64_t done = 0;
    while (done < stat.size) {
        const zip_int64_t got = zip_fread(file, content.data() + done, stat.size - done);
        if (got <= 0) {
            std::string why = got < 0 ? zip_file_strerror(file) : "it ends early";
            zip_fclose(file);
            throw Damaged(displayName_, "part " + name + " cannot be read: " + why);
        }
        done += static_cast<zip_uint64_t>(got);
    }
    // Reading one byte more lets libzip check the CRC and shows a size that lied.
    std::uint8_t extra;
    const zip_int64_t tail = zip_fread(file, &extra, 1);
    std::string tailError = tail < 0 ? zip_file_strerror(file) : "";
    zip_fclose(file);
    if (tail != 0) throw Damaged(displayName_, "part " + name + " cannot be read: " + (tail > 0 ? "it is longer than its recorded size" : tailError));
    return content;
}

std::string ZipPackage::ReadText(const std::string& name) const {
    auto bytes = Read(name);
    return std::string(bytes.begin(), bytes.end());
}

void ZipPackage::Put(const std::string& name, std::vector<std::uint8_t> content) {
    const bool original = std::find(names_.begin(), names_.end(), name) != names_.end();
    if (!original && std::find(added_.begin(), added_.end(), name) == added_.end()) added_.push_back(name);
    changes_[name] = std::move(content);
}

void ZipPackage::PutText(const std::string& name, const std::string& text) {
    Put(name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

void ZipPackage::Remove(const std::string& name) {
    auto added = std::find(added_.begin(), added_.end(), name);
    if (added != added_.end()) {
        added_.erase(added);
        changes_.erase(name);
        return;
    }
    changes_[name] = std::nullopt;
}

std::vector<std::uint8_t> ZipPackage::Write() const {
    auto fail = [&](const std::string& why) {
        return Failure(errors::kEngineFailure, "Cannot write the new content of \"" + displayName_ + "\": " + why);
    };
    zip_error_t error;
    zip_error_init(&error);
    // libzip rewrites the archive in a buffer it owns, so the target gets its own copy
    // of the original; our bytes stay as they are for reading and for another try.
    void* copy = std::malloc(bytes_.empty() ? 1 : bytes_.size());
    if (!copy) throw fail("out of memory");
    std::memcpy(copy, bytes_.data(), bytes_.size());
    zip_source_t* target = zip_source_buffer_create(copy, bytes_.size(), 1, &error);
    if (!target) {
        std::free(copy);
        throw fail(ErrorText(&error));
    }
    zip_t* zip = zip_open_from_source(target, 0, &error);
    if (!zip) {
        zip_source_free(target);
        std::string why = ErrorText(&error);
        zip_error_fini(&error);
        throw fail(why);
    }
    zip_error_fini(&error);
    zip_source_keep(target);
    auto abandon = [&](const std::string& why) {
        zip_discard(zip);
        zip_source_free(target);
        return fail(why);
    };
    for (const auto& [name, content] : changes_) {
        const zip_int64_t index = zip_name_locate(zip, name.c_str(), ZIP_FL_ENC_RAW);
        if (!content) {
            if (index >= 0 && zip_delete(zip, static_cast<zip_uint64_t>(index)) != 0) throw abandon(zip_strerror(zip));
            continue;
        }
        if (index < 0) continue;  // new entries go last, below
        zip_source_t* data = zip_source_buffer(zip, content->data(), content->size(), 0);
        if (!data || zip_file_replace(zip, static_cast<zip_uint64_t>(index), data, 0) != 0) {
            if (data) zip_source_free(data);
            throw abandon(zip_strerror(zip));
        }
    }
    for (const auto& name : added_) {
        const auto& content = *changes_.at(name);
        zip_source_t* data = zip_source_buffer(zip, content.data(), content.size(), 0);
        if (!data || zip_file_add(zip, name.c_str(), data, ZIP_FL_ENC_UTF_8) < 0) {
            if (data) zip_source_free(data);
            throw abandon(zip_strerror(zip));
        }
    }
    if (zip_close(zip) != 0) throw abandon(zip_strerror(zip));

    std::vector<std::uint8_t> written;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(target, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) || zip_source_open(target) != 0) {
        zip_source_free(target);
        throw fail("the written package cannot be read back");
    }
    written.resize(static_cast<std::size_t>(stat.size));
    const zip_int64_t got = zip_source_read(target, written.data(), written.size());
    zip_source_close(target);
    zip_source_free(target);
    if (got < 0 || static_cast<zip_uint64_t>(got) != stat.size) throw fail("the written package cannot be read back");
    return written;
}

}  // namespace tolvarin::excelfile::ooxml
