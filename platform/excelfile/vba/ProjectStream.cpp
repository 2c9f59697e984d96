/*
 * Reads and edits a VBA project's PROJECT stream as raw bytes. DetectLineEnd picks the stream's
 * line end and SplitLines cuts the stream into lines with it. ParseProjectStream and
 * AddModuleLines both read only up to the first line that opens a bracketed section.
 * ParseProjectStream gathers the id, the listed items and the decrypted CMG, DPB and GC values
 * that LockedForViewing weighs. NewProjectStream writes a fresh stream, and AddNameMapEntries
 * appends to the separate PROJECTwm name map.
 */
#include "platform/excelfile/vba/ProjectStream.h"

#include <algorithm>
#include <string_view>

#include "platform/excelfile/vba/CodePage.h"
#include "platform/excelfile/vba/DataEncryption.h"
#include "platform/excelfile/text/Unicode.h"

namespace tolvarin::excelfile::vba {

namespace {

struct Line {
    std::size_t start, end, next;  // content [start, end), next line at next
};

// Only the first CR or LF decides. It is followed by the other byte of the pair for a two-byte end
// ("\r\n" or "\n\r"); a doubled "\r\r" counts as one CR ending an empty line. A stream with no
// line end at all gets "\r\n".
std::string DetectLineEnd(const Bytes& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\r' && s[i] != '\n') continue;
        if (i + 1 < s.size() && (s[i + 1] == '\r' || s[i + 1] == '\n') && s[i + 1] != s[i])
            return std::string{static_cast<char>(s[i]), static_cast<char>(s[i + 1])};
        return std::string{static_cast<char>(s[i])};
    }
    return "\r\n";
}

// Lines end in the stream's own sequence where it stands, else in any single CR or LF.
std::vector<Line> SplitLines(const Bytes& s, const std::string& lineEnd) {
    std::vector<Line> lines;
    // No more lines than line-end bytes, and one after the last.
    lines.reserve(static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](std::uint8_t b) { return b == '\r' || b == '\n'; })) + 1);
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t end = start;
        while (end < s.size() && s[end] != '\r' && s[end] != '\n') ++end;
        std::size_t next = end;
        if (end < s.size()) {
            const bool ownEnd = lineEnd.size() == 2 && end + 1 < s.size() &&
                                s[end] == static_cast<std::uint8_t>(lineEnd[0]) &&
                                s[end + 1] == static_cast<std::uint8_t>(lineEnd[1]);
            next = end + (ownEnd ? 2 : 1);
        }
        lines.push_back({start, end, next});
        start = next;
    }
    return lines;
}

std::string_view LineText(const Bytes& s, const Line& line) {
    return {reinterpret_cast<const char*>(s.data()) + line.start, line.end - line.start};
}

// Both sides fold ASCII lower case to upper, so "module=" matches "Module=". A text shorter than
// the prefix fails.
bool StartsWith(std::string_view text, const char* prefix) {
    std::size_t i = 0;
    for (; prefix[i] != 0; ++i) {
        if (i >= text.size()) return false;
        char a = text[i], b = prefix[i];
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
        if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
        if (a != b) return false;
    }
    return true;
}

// The quotes are stripped only when both ends carry one; a lone quote stays in the value.
std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
    return value;
}

bool IsItemLine(std::string_view line) {
    return StartsWith(line, "Module=") || StartsWith(line, "Document=") || StartsWith(line, "Class=") ||
           StartsWith(line, "BaseClass=") || StartsWith(line, "Package=");
}

}  // namespace

bool ProjectStream::LockedForViewing() const {
    // A GC value that decrypts to the single byte 0 locks the project on its own.
    if (visibility && visibility->size() == 1 && (*visibility)[0] == 0x00) return true;
    // A password the editor guards counts as locked even where GC still says
    // visible: the project's owner meant it closed, and refusing is the safe side.
    const bool hasPassword = password && !(password->size() == 1 && (*password)[0] == 0x00) && !password->empty();
    // Only a four-byte CMG counts, with bit 0x01 or 0x04 set in its first byte.
    const bool editorProtected = protectionState && protectionState->size() == 4 && ((*protectionState)[0] & 0x05) != 0;
    return hasPassword && editorProtected;
}

ProjectStream ParseProjectStream(const Bytes& stream) {
    ProjectStream result;
    result.lineEnd = DetectLineEnd(stream);
    for (const Line& l : SplitLines(stream, result.lineEnd)) {
        const std::string_view line = LineText(stream, l);
        // Id, items and protection values after this line are never read.
        if (!line.empty() && line[0] == '[') break;  // the host and workspace sections follow
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view value = line.substr(eq + 1);
        if (StartsWith(line, "ID=")) {
            // A missing ID= line leaves id as "".
            result.id = Unquote(value);
        } else if (StartsWith(line, "Module=")) {
            result.items.push_back({ProjectItem::Standard, std::string(value)});
        } else if (StartsWith(line, "Document=")) {
            // Everything from the first '/' is dropped, so "Sheet1/&H00000000" yields "Sheet1".
            result.items.push_back({ProjectItem::Document, std::string(value.substr(0, value.find('/')))});
        } else if (StartsWith(line, "Class=")) {
            result.items.push_back({ProjectItem::Class, std::string(value)});
        } else if (StartsWith(line, "BaseClass=")) {
            result.items.push_back({ProjectItem::Designer, std::string(value)});
        } else if (StartsWith(line, "CMG=")) {
            result.protectionState = DecryptProjectValue(Unquote(value));
        } else if (StartsWith(line, "DPB=")) {
            result.password = DecryptProjectValue(Unquote(value));
        } else if (StartsWith(line, "GC=")) {
            result.visibility = DecryptProjectValue(Unquote(value));
        }
    }
    return result;
}

Bytes AddModuleLines(const Bytes& stream, const std::vector<std::string>& nameBytes) {
    const std::string lineEnd = DetectLineEnd(stream);
    std::size_t insertAt = 0;
    bool needsLineEndFirst = false;
    bool sawItem = false;
    for (const Line& l : SplitLines(stream, lineEnd)) {
        const std::string_view line = LineText(stream, l);
        if (!line.empty() && line[0] == '[') break;
        // An ID= line sets the insertion point only while no item has been seen. With no item the
        // modules go after the ID line, and with neither they go at offset 0.
        if (IsItemLine(line) || (!sawItem && StartsWith(line, "ID="))) {
            sawItem = sawItem || IsItemLine(line);
            insertAt = l.next;
            // When the chosen line is the stream's last and has no line end, the added text must
            // start with one, or "Module=" would join that line.
            needsLineEndFirst = l.next == l.end;
        }
    }
    std::string added = needsLineEndFirst ? lineEnd : "";
    for (const std::string& name : nameBytes) added += "Module=" + name + lineEnd;
    // The stream is copied unchanged on both sides of insertAt; only the added lines are new.
    Bytes out(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(insertAt));
    out.insert(out.end(), added.begin(), added.end());
    out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(insertAt), stream.end());
    return out;
}

Bytes NewProjectStream(const std::string& projectId, const std::vector<std::string>& documentNameBytes) {
    // Every line here ends in CR LF, whatever the caller's other streams use.
    std::string text = "ID=\"" + projectId + "\"\r\n";
    for (const std::string& name : documentNameBytes) text.append("Document=").append(name).append("/&H00000000\r\n");
    text += "Name=\"VBAProject\"\r\n";
    text += "HelpContextID=\"0\"\r\n";
    text += "VersionCompatible32=\"393222000\"\r\n";
    // Unprotected: no protection bits, no password, visible.
    text.append("CMG=\"").append(EncryptProjectValue({0, 0, 0, 0}, projectId, 0x15)).append("\"\r\n");
    text.append("DPB=\"").append(EncryptProjectValue({0}, projectId, 0x2C)).append("\"\r\n");
    text.append("GC=\"").append(EncryptProjectValue({0xFF}, projectId, 0x43)).append("\"\r\n");
    text += "\r\n[Host Extender Info]\r\n";
    text += "&H00000001={3832D640-CF90-11CF-8E43-00A0C911005A};VBE;&H00000000\r\n";
    text += "\r\n[Workspace]\r\n";
    return Bytes(text.begin(), text.end());
}

Bytes AddNameMapEntries(const Bytes& stream, const std::vector<std::pair<std::string, std::string>>& names) {
    Bytes out = stream;
    // The map ends in a two-byte terminator; new entries go before it.
    const bool endsInTerminator =
        out.size() == 2 ? (out[0] == 0 && out[1] == 0)
                        : out.size() >= 4 && out[out.size() - 1] == 0 && out[out.size() - 2] == 0 &&
                              out[out.size() - 3] == 0 && out[out.size() - 4] == 0;
    if (endsInTerminator) out.resize(out.size() - 2);
    for (const auto& [mbcs, utf8] : names) {
        out.insert(out.end(), mbcs.begin(), mbcs.end());
        out.push_back(0);
        const auto utf16 = text::Utf16LeFromUtf8(utf8);
        // The throw drops only the local copy, so the caller's stream is untouched even when
        // earlier names were already appended.
        if (!utf16) throw Failure(FailureKind::InvalidCall, {}, "the name \"" + utf8 + "\" is not valid text");
        out.insert(out.end(), utf16->begin(), utf16->end());
        // These two zero bytes end the UTF-16 name; the pair after the loop ends the whole map.
        out.push_back(0);
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

}  // namespace tolvarin::excelfile::vba
