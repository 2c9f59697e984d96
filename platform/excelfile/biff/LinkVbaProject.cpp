// Tying a VBA project into a Workbook stream: ObProj and CodeName records
// inserted, ObNoMacros removed once the project holds macros, every other record
// kept byte for byte and in order.
//
// Inserting or removing bytes moves everything after them, so every field that
// holds an absolute position in the stream is moved too. Those are:
//   BoundSheet8.lbPlyPos      where each sheet's BOF is;
//   Index.ibXF                where the sheet's DefColWidth is;
//   Index.rgibRw              where each DBCell is;
//   ExtSST.rgISSTInf[].ib     where each bucket of shared strings starts.
// Checked and left alone, because they hold no position in this stream:
//   DBCell.dbRtrw and rgdb    distances within a sheet's cell table, which no
//                             change falls inside (a sheet's CodeName goes after it,
//                             ObNoMacros is in the globals);
//   ExtSST.rgISSTInf[].cbOffset  a distance within the SST or CONTINUE record;
//   MsoDrawingGroup / MsoDrawing (OfficeArt): FBSE.foDelay points into a delay
//                             stream; Excel keeps each picture inside its FBSE instead;
//   Obj (ftPictFmla lPosInCtlStm) positions in the "Ctls" stream, not this one;
//   TxO, Note, HLink, Lbl, SupBook, SXStreamID, BOF, Window and the
//   rest: ids, sizes and cell references only.
#include <algorithm>

#include "platform/Failure.h"
#include "platform/excelfile/biff/BiffString.h"
#include "platform/excelfile/biff/WorkbookLayout.h"
#include "platform/excelfile/biff/WorkbookStream.h"

namespace tolvarin::excelfile::biff {
namespace {

// At `at`, `removed` bytes of the original go and `bytes` come in their place.
// Edits never overlap: each removes one whole record or nothing.
struct Edit {
    std::uint32_t at;
    std::uint32_t removed = 0;
    std::vector<std::uint8_t> bytes;
};

class ShiftedStream {
public:
    ShiftedStream(const std::vector<std::uint8_t>& original, std::vector<Edit> edits)
        : original_(original), edits_(std::move(edits)) {
        // At one place, insertions come before a removal and keep the order they were listed in.
        std::stable_sort(edits_.begin(), edits_.end(), [](const Edit& a, const Edit& b) {
            return a.at != b.at ? a.at < b.at : a.removed < b.removed;
        });
        std::int64_t shift = 0;
        for (const Edit& edit : edits_) {
            shift += static_cast<std::int64_t>(edit.bytes.size()) - edit.removed;
            shiftAfter_.push_back(shift);
        }
        bytes_.reserve(original.size() + static_cast<std::size_t>(std::max<std::int64_t>(shift, 0)));
        std::size_t copied = 0;
        for (const Edit& edit : edits_) {
            bytes_.insert(bytes_.end(), original.begin() + copied, original.begin() + edit.at);
            bytes_.insert(bytes_.end(), edit.bytes.begin(), edit.bytes.end());
            copied = edit.at + edit.removed;
        }
        bytes_.insert(bytes_.end(), original.begin() + copied, original.end());
    }

    // Where the original byte at `position` is now: moved by every edit at or before
    // it. A position inside removed bytes goes to what followed them.
    std::uint32_t NewPosition(std::uint32_t position) const {
        const auto after = std::upper_bound(edits_.begin(), edits_.end(), position,
                                            [](std::uint32_t p, const Edit& e) { return p < e.at; });
        const std::size_t count = static_cast<std::size_t>(after - edits_.begin());
        if (count == 0) return position;
        const Edit& last = edits_[count - 1];
        if (position < last.at + last.removed) position = last.at + last.removed;
        return static_cast<std::uint32_t>(position + shiftAfter_[count - 1]);
    }

    // Moves the absolute position held at `field` of `body` along with what it points at.
    void MovePositionField(const RecordBody& body, std::size_t field) {
        const std::uint32_t value = body.U32(field);
        // A value past the stream points at nothing here; it stays as it was.
        if (value >= original_.size()) return;
        const std::uint32_t moved = NewPosition(value);
        for (std::size_t k = 0; k < 4; ++k) {
            bytes_[NewPosition(body.StreamPosition(field + k))] = static_cast<std::uint8_t>(moved >> (8 * k));
        }
    }

    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    const std::vector<std::uint8_t>& original_;
    std::vector<Edit> edits_;
    std::vector<std::int64_t> shiftAfter_;  // net bytes added up to and including each edit
    std::vector<std::uint8_t> bytes_;
};

std::vector<std::uint8_t> ObProjRecord() {
    std::vector<std::uint8_t> record(4, 0);
    WriteU16(record, 0, rt::kObProj);
    return record;
}

}  // namespace

std::vector<std::uint8_t> LinkVbaProject(const std::vector<std::uint8_t>& stream,
                                         const std::string& workbookCodeName,
                                         const std::vector<std::string>& sheetCodeNames, bool projectHoldsMacros) {
    const WorkbookLayout layout = ReadWorkbookLayout(stream);
    if (sheetCodeNames.size() != layout.sheets.size()) {
        throw Failure(FailureKind::InvalidCall, {},
                      "the workbook has " + std::to_string(layout.sheets.size()) + " sheets but " +
                          std::to_string(sheetCodeNames.size()) + " code names were given");
    }

    std::vector<Edit> edits;
    if (!layout.hasObProj) edits.push_back({layout.obProjGoesAt, 0, ObProjRecord()});
    if (projectHoldsMacros) {
        // Excel trusts the flag and may ignore the project's code.
        for (const Record& record : layout.globals)
            if (record.type == rt::kObNoMacros && record.depth == 1) edits.push_back({record.offset, 4u + record.length, {}});
    }
    if (!layout.hasCodeName && !workbookCodeName.empty()) {
        edits.push_back({layout.codeNameGoesAt, 0, CodeNameRecord(workbookCodeName)});
    }
    for (std::size_t i = 0; i < layout.sheets.size(); ++i) {
        const SheetLayout& sheet = layout.sheets[i];
        if (sheet.hasCodeName || sheetCodeNames[i].empty() || !TakesCodeName(sheet.info)) continue;
        edits.push_back({sheet.codeNameGoesAt, 0, CodeNameRecord(sheetCodeNames[i])});
    }
    if (edits.empty()) return stream;

    ShiftedStream shifted(stream, std::move(edits));
    for (const Record& record : layout.boundSheets) {
        shifted.MovePositionField(RecordBody(stream, record), 0);
    }
    for (const SheetLayout& sheet : layout.sheets) {
        for (const Record& record : sheet.indexRecords) {
            // reserved, rwMic, rwMac, then ibXF and the DBCell positions.
            const RecordBody body(stream, record);
            if (body.Size() < 16) continue;
            shifted.MovePositionField(body, 12);
            for (std::size_t field = 16; field + 4 <= body.Size(); field += 4) {
                shifted.MovePositionField(body, field);
            }
        }
    }
    for (const Record& record : layout.extSstRecords) {
        // dsst, then 8-byte ISSTInf entries that begin with the position.
        const RecordBody body(stream, record);
        for (std::size_t entry = 2; entry + 8 <= body.Size(); entry += 8) shifted.MovePositionField(body, entry);
    }
    return shifted.Take();
}

}  // namespace tolvarin::excelfile::biff
