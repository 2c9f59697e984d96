#include "platform/excelfile/cfb/CompoundFile.h"

#include <gsf/gsf.h>

#include <algorithm>
#include <memory>

#include "platform/Failure.h"

namespace tolvarin::excelfile::cfb {

namespace {

constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Deeper nesting than this is no workbook; stopping here keeps recursion bounded.
constexpr int kMaxDepth = 32;

struct GObjectUnref {
    void operator()(void* object) const {
        if (object) g_object_unref(object);
    }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* error) const {
        if (error) g_error_free(error);
    }
};

// libgsf reports damage it meets on its log as well as in its results; the results
// become our failures, so the log lines would only be noise on a user's console.
void QuietLibgsfLog() {
    static const bool once = [] {
        g_log_set_handler("libgsf:msole", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                          [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
        return true;
    }();
    (void)once;
}

Failure Damaged(const std::string& displayName, const std::string& what) {
    return Failure(errors::kEngineFailure,
                   "\"" + displayName + "\" is damaged or truncated: " + what);
}

std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// libgsf reads what it can of a cut-off file and leaves out what it cannot, so a
// truncated workbook would look like a smaller one. The allocation table tells
// which sectors are in use; every one of them must lie inside the file. Returns
// the allocation table.
std::vector<std::uint32_t> CheckSectorsInsideFile(const std::vector<std::uint8_t>& bytes, const std::string& displayName) {
    constexpr std::uint32_t kFree = 0xFFFFFFFF, kEndOfChain = 0xFFFFFFFE;
    const unsigned shift = bytes[0x1E] | bytes[0x1F] << 8;
    if (shift != 9 && shift != 12) throw Damaged(displayName, "its sector size is not one a compound file uses");
    const std::uint64_t sectorSize = 1ull << shift;
    const std::uint64_t perSector = sectorSize / 4;
    auto present = [&](std::uint64_t sector) { return (sector + 1) * sectorSize < bytes.size(); };
    const std::uint64_t sectorsInFile = bytes.size() / sectorSize + 1;

    std::vector<std::uint32_t> fatSectors;
    const std::uint32_t fatCount = Le32(bytes, 0x2C);
    if (fatCount > sectorsInFile) throw Damaged(displayName, "its allocation table is larger than the file");
    for (std::uint32_t i = 0; i < 109 && fatSectors.size() < fatCount; ++i) fatSectors.push_back(Le32(bytes, 0x4C + 4 * i));
    std::uint32_t difat = Le32(bytes, 0x44);
    for (std::uint64_t hops = 0; fatSectors.size() < fatCount && difat != kEndOfChain && difat != kFree; ++hops) {
        if (hops > sectorsInFile || !present(difat) || (difat + 2) * sectorSize > bytes.size())
            throw Damaged(displayName, "the file ends inside its allocation table");
        const std::size_t base = static_cast<std::size_t>((difat + 1) * sectorSize);
        for (std::uint64_t i = 0; i + 1 < perSector && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(Le32(bytes, base + 4 * i));
        difat = Le32(bytes, base + static_cast<std::size_t>(4 * (perSector - 1)));
    }
    std::vector<std::uint32_t> table(fatSectors.size() * perSector, kFree);
    for (std::size_t k = 0; k < fatSectors.size(); ++k) {
        const std::uint32_t fat = fatSectors[k];
        if (fat == kFree || fat == kEndOfChain) continue;
        if ((fat + 2) * sectorSize > bytes.size()) throw Damaged(displayName, "the file ends inside its allocation table");
        const std::size_t base = static_cast<std::size_t>((fat + 1) * sectorSize);
        for (std::uint64_t j = 0; j < perSector; ++j) {
            const std::uint64_t sector = k * perSector + j;
            table[sector] = Le32(bytes, base + static_cast<std::size_t>(4 * j));
            if (table[sector] != kFree && !present(sector)) throw Damaged(displayName, "the file ends before sectors it uses");
        }
    }
    return table;
}

// libgsf lists a storage's entries sorted by name; the file's own directory lists
// them in the order they were made, and writing them in that order keeps the new
// file's directory like the original's. Best effort: anything odd keeps libgsf's order.
struct DirectoryEntry {
    std::string name;
    std::uint32_t left, right, child;
};

std::vector<DirectoryEntry> ReadDirectory(const std::vector<std::uint8_t>& bytes, const std::vector<std::uint32_t>& fat) {
    const std::uint64_t sectorSize = 1ull << (bytes[0x1E] | bytes[0x1F] << 8);
    std::vector<DirectoryEntry> entries;
    std::uint32_t sector = Le32(bytes, 0x30);
    for (std::size_t hops = 0; sector < fat.size() && hops <= fat.size(); ++hops, sector = fat[sector]) {
        const std::uint64_t base = (sector + 1ull) * sectorSize;
        if (base + sectorSize > bytes.size()) break;
        for (std::uint64_t at = base; at < base + sectorSize; at += 128) {
            const std::size_t offset = static_cast<std::size_t>(at);
            const unsigned length = bytes[offset + 64] | bytes[offset + 65] << 8;
            DirectoryEntry entry{"", Le32(bytes, offset + 68), Le32(bytes, offset + 72), Le32(bytes, offset + 76)};
            if (length >= 2 && length <= 64) {
                gchar* utf8 = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(&bytes[offset]),
                                              static_cast<glong>(length / 2 - 1), nullptr, nullptr, nullptr);
                if (utf8) entry.name = utf8;
                g_free(utf8);
            }
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

void KeepDirectoryOrder(Entry& storage, std::uint32_t treeRoot, const std::vector<DirectoryEntry>& directory,
                        std::vector<bool>& visited) {
    std::vector<std::pair<std::uint32_t, const DirectoryEntry*>> listed;
    std::vector<std::uint32_t> pending{treeRoot};
    while (!pending.empty()) {
        const std::uint32_t index = pending.back();
        pending.pop_back();
        if (index >= directory.size() || visited[index]) continue;
        visited[index] = true;
        listed.emplace_back(index, &directory[index]);
        pending.push_back(directory[index].left);
        pending.push_back(directory[index].right);
    }
    auto indexOf = [&](const Entry& child) {
        for (const auto& [index, entry] : listed)
            if (entry->name == child.name) return index;
        return std::uint32_t(0xFFFFFFFF);
    };
    std::stable_sort(storage.children.begin(), storage.children.end(),
                     [&](const Entry& a, const Entry& b) { return indexOf(a) < indexOf(b); });
    for (Entry& child : storage.children) {
        const std::uint32_t index = indexOf(child);
        if (child.isStorage && index < directory.size())
            KeepDirectoryOrder(child, directory[index].child, directory, visited);
    }
}

class TreeReader {
public:
    TreeReader(std::uint64_t fileSize, const std::string& displayName)
        : budget_(fileSize), displayName_(displayName) {}

    void ReadStorage(GsfInfile* storage, Entry& into, int depth) {
        if (depth > kMaxDepth) throw Damaged(displayName_, "storages are nested too deeply");
        into.isStorage = true;
        guint8 clsid[16];
        if (GSF_IS_INFILE_MSOLE(storage) &&
            gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(storage), clsid))
            std::copy(clsid, clsid + 16, into.clsid.begin());
        const int count = gsf_infile_num_children(storage);
        for (int i = 0; i < count; ++i) {
            GPtr<GsfInput> child(gsf_infile_child_by_index(storage, i));
            if (!child) throw Damaged(displayName_, "an entry of the directory cannot be read");
            Entry entry;
            const char* name = gsf_input_name(child.get());
            entry.name = name ? name : "";
            if (GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0)
                ReadStorage(GSF_INFILE(child.get()), entry, depth + 1);
            else
                ReadStream(child.get(), entry);
            into.children.push_back(std::move(entry));
        }
    }

private:
    void ReadStream(GsfInput* stream, Entry& into) {
        const gsf_off_t size = gsf_input_size(stream);
        // A sound compound file holds no more stream bytes than the file has; shared
        // or looping sector chains would claim more.
        if (size < 0 || static_cast<std::uint64_t>(size) > budget_)
            throw Damaged(displayName_, "stream \"" + into.name + "\" claims more bytes than the file holds");
        budget_ -= static_cast<std::uint64_t>(size);
        into.data.resize(static_cast<std::size_t>(size));
        std::size_t done = 0;
        while (done < into.data.size()) {
            const std::size_t chunk = std::min<std::size_t>(into.data.size() - done, 1 << 20);
            if (!gsf_input_read(stream, chunk, into.data.data() + done))
                throw Damaged(displayName_, "stream \"" + into.name + "\" cannot be read to its end");
            done += chunk;
        }
    }

    std::uint64_t budget_;
    const std::string& displayName_;
};

void WriteChildren(const Entry& storage, GsfOutfile* out, const std::string& displayName) {
    if (GSF_IS_OUTFILE_MSOLE(out))
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(out), storage.clsid.data());
    for (const Entry& child : storage.children) {
        GPtr<GsfOutput> output(gsf_outfile_new_child(out, child.name.c_str(), child.isStorage));
        if (!output) throw Failure(errors::kEngineFailure, "Cannot write entry \"" + child.name + "\" of \"" + displayName + "\"");
        if (child.isStorage) {
            WriteChildren(child, GSF_OUTFILE(output.get()), displayName);
        } else if (!child.data.empty() &&
                   !gsf_output_write(output.get(), child.data.size(), child.data.data())) {
            throw Failure(errors::kEngineFailure, "Cannot write stream \"" + child.name + "\" of \"" + displayName + "\"");
        }
        if (!gsf_output_close(output.get()))
            throw Failure(errors::kEngineFailure, "Cannot write entry \"" + child.name + "\" of \"" + displayName + "\"");
    }
}

void WriteTree(const Entry& root, GsfOutput* sink, const std::string& displayName) {
    GPtr<GsfOutfile> out(gsf_outfile_msole_new(sink));
    if (!out) throw Failure(errors::kEngineFailure, "Cannot start writing \"" + displayName + "\"");
    WriteChildren(root, out.get(), displayName);
    if (!gsf_output_close(GSF_OUTPUT(out.get())))
        throw Failure(errors::kEngineFailure, "Cannot finish writing \"" + displayName + "\"");
}

}  // namespace

bool LooksLikeCompoundFile(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= sizeof kSignature && std::equal(kSignature, kSignature + 8, bytes.begin());
}

Entry ReadCompoundFile(const std::vector<std::uint8_t>& bytes, const std::string& displayName) {
    if (!LooksLikeCompoundFile(bytes)) throw Damaged(displayName, "it is not a compound file");
    // 512 bytes of header and at least one sector of directory and allocation table.
    if (bytes.size() < 1536) throw Damaged(displayName, "the file is too short for a compound file");
    const std::vector<std::uint32_t> fat = CheckSectorsInsideFile(bytes, displayName);
    QuietLibgsfLog();
    GPtr<GsfInput> input(gsf_input_memory_new(bytes.data(), static_cast<gsf_off_t>(bytes.size()), FALSE));
    GError* rawError = nullptr;
    GPtr<GsfInfile> infile(gsf_infile_msole_new(input.get(), &rawError));
    std::unique_ptr<GError, GErrorFree> error(rawError);
    if (!infile) {
        std::string why = error && error->message ? error->message : "its structure cannot be read";
        throw Damaged(displayName, why);
    }
    Entry root;
    root.name = "Root Entry";
    TreeReader(bytes.size(), displayName).ReadStorage(infile.get(), root, 0);
    const std::vector<DirectoryEntry> directory = ReadDirectory(bytes, fat);
    if (!directory.empty()) {
        std::vector<bool> visited(directory.size(), false);
        visited[0] = true;
        KeepDirectoryOrder(root, directory[0].child, directory, visited);
    }
    return root;
}

std::vector<std::uint8_t> WriteCompoundFile(const Entry& root) {
    GPtr<GsfOutput> memory(gsf_output_memory_new());
    WriteTree(root, memory.get(), "compound file");
    const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory.get()));
    const gsf_off_t size = gsf_output_size(memory.get());
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

void WriteCompoundFile(const Entry& root, std::FILE* file, const std::string& displayName) {
    GPtr<GsfOutput> sink(gsf_output_stdio_new_FILE(displayName.c_str(), file, TRUE));
    if (!sink) throw Failure(errors::kEngineFailure, "Cannot write \"" + displayName + "\"");
    WriteTree(root, sink.get(), displayName);
}

}  // namespace tolvarin::excelfile::cfb
