#include "platform/excelfile/cfb/CompoundFile.h"

#include <gsf/gsf.h>

#include <algorithm>
#include <memory>

#include "platform/Failure.h"
#include "platform/excelfile/cfb/Damaged.h"
#include "platform/excelfile/cfb/Directory.h"
#include "platform/excelfile/cfb/LibraryLog.h"

namespace tolvarin::excelfile::cfb {

namespace {

constexpr std::uint8_t kSignature[kSignatureLength] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Deeper nesting than this is no workbook; stopping here keeps recursion bounded.
constexpr int kMaxDepth = 32;
constexpr std::uint64_t kReadWholeAtMost = 1 << 20;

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

// The tree libgsf read must hold exactly the entries the directory's own tree
// reaches, each stream whole; it takes the directory's order, which is the order
// the entries were made in (libgsf sorts them by name), so a rewritten file keeps
// its directory like the original's.
void MatchDirectory(Entry& storage, std::uint32_t index, const std::vector<DirectoryEntry>& directory,
                    const std::string& displayName) {
    const DirectoryEntry& listed = directory[index];
    std::vector<Entry> ordered;
    ordered.reserve(listed.children.size());
    for (std::uint32_t childIndex : listed.children) {
        const DirectoryEntry& child = directory[childIndex];
        auto found = std::find_if(storage.children.begin(), storage.children.end(),
                                  [&](const Entry& e) { return e.name == child.name && e.isStorage == child.isStorage; });
        if (found == storage.children.end())
            throw Damaged(displayName, "entry \"" + child.name + "\" cannot be read");
        if (!child.isStorage && found->data.size() != child.size)
            throw Damaged(displayName, "stream \"" + child.name + "\" cannot be read whole");
        ordered.push_back(std::move(*found));
        storage.children.erase(found);
        if (child.isStorage) MatchDirectory(ordered.back(), childIndex, directory, displayName);
    }
    if (!storage.children.empty())
        throw Damaged(displayName, "entry \"" + storage.children.front().name + "\" is not in its directory");
    storage.children = std::move(ordered);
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
        // What the reader refuses is never written, so a file we write always reads back.
        if (const std::string why = ForbiddenNameReason(child.name); !why.empty())
            throw Failure(errors::kEngineFailure, "Cannot write entry \"" + child.name + "\" of \"" + displayName +
                                                      "\": its name " + why);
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
    LibraryLog log;
    try {
        GPtr<GsfOutfile> out(gsf_outfile_msole_new(sink));
        if (!out) throw Failure(errors::kEngineFailure, "Cannot start writing \"" + displayName + "\"");
        WriteChildren(root, out.get(), displayName);
        if (!gsf_output_close(GSF_OUTPUT(out.get())))
            throw Failure(errors::kEngineFailure, "Cannot finish writing \"" + displayName + "\"");
    } catch (const Failure&) {
        if (log.First().empty()) throw;
    }
    if (!log.First().empty())
        throw Failure(errors::kEngineFailure, "Cannot write \"" + displayName + "\": " + log.First());
}

}  // namespace

bool LooksLikeCompoundFile(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= kSignatureLength && std::equal(kSignature, kSignature + kSignatureLength, bytes.begin());
}

Entry ReadCompoundFile(const std::vector<std::uint8_t>& bytes, const std::string& displayName) {
    return ReadCompoundFile(FileBytes(bytes), displayName);
}

Entry ReadCompoundFile(const FileBytes& file, const std::string& displayName) {
    // A small file read whole in one call costs less than the library's many seeks
    // and reads of the same bytes; a large one is read as it is needed, so that it is
    // never held whole beside its streams.
    if (!file.InMemory() && file.Size() <= kReadWholeAtMost) {
        const std::vector<std::uint8_t> bytes = file.Read(0, static_cast<std::size_t>(file.Size()), displayName);
        return ReadCompoundFile(FileBytes(bytes), displayName);
    }
    if (file.Size() < kSignatureLength || !LooksLikeCompoundFile(file.Read(0, kSignatureLength, displayName)))
        throw Damaged(displayName, "it is not a compound file");
    // 512 bytes of header and at least one sector of directory and allocation table.
    if (file.Size() < 1536) throw Damaged(displayName, "the file is too short for a compound file");
    const std::vector<DirectoryEntry> directory = ReadCheckedDirectory(file, displayName);
    LibraryLog log;
    // What libgsf logged says more than its results do; and a file it complained
    // about, even when it went on, is not one to write back.
    const auto complaint = [&](const std::string& fallback) {
        return Damaged(displayName, log.First().empty() ? fallback
                                                        : "its structure cannot be read (libgsf: " + log.First() + ")");
    };
    GPtr<GsfInput> input(file.NewLibraryInput(displayName));
    GError* rawError = nullptr;
    GPtr<GsfInfile> infile(gsf_infile_msole_new(input.get(), &rawError));
    std::unique_ptr<GError, GErrorFree> error(rawError);
    if (!infile) throw complaint(error && error->message ? error->message : "its structure cannot be read");
    Entry root;
    root.name = "Root Entry";
    try {
        TreeReader(file.Size(), displayName).ReadStorage(infile.get(), root, 0);
        MatchDirectory(root, 0, directory, displayName);
    } catch (const Failure&) {
        if (log.First().empty()) throw;
        throw complaint("");
    }
    if (!log.First().empty()) throw complaint("");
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
