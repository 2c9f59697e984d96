// Tying a new VBA project into a Workbook stream: ObProj and CodeName records
// inserted, every other record kept byte for byte and in order.
//
// Inserting bytes moves everything after them, so every field that holds an
// absolute position in the stream is moved too. Those are:
//   BoundSheet8.lbPlyPos      where each sheet's BOF is;
//   Index.ibXF                where the sheet's DefColWidth is;
//   Index.rgibRw              where each DBCell is;
//   ExtSST.rgISSTInf[].ib     where each bucket of shared strings starts.
// Checked and left alone, because they hold no position in this stream:
//   DBCell.dbRtrw and rgdb    distances within a sheet's cell table, which no
//                             insertion falls inside (a sheet's CodeName goes after it);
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

struct Insertion {
    std::uint32_t at;  // the stream position the new bytes go before
    std::vector<std::uint8_t> bytes;
};

class ShiftedStream {
public:
    ShiftedStream(const std::vector<std::uint8_t>& original, std::vector<Insertion> insertions)
        : original_(original), insertions_(std::move(insertions)) {
        // Two insertions at one place keep the order they were listed in.
        std::stable_sort(insertions_.begin(), insertions_.end(),
                         [](const Insertion& a, const Insertion& b) { return a.at < b.at; });
        std::uint32_t total = 0;
        for (const Insertion& insertion : insertions_) {
            total += static_cast<std::uint32_t>(insertion.bytes.size());
            shiftAfter_.push_back(total);
        }
        bytes_.reserve(original.size() + total);
        std::size_t copied = 0;
        for (const Insertion& insertion : insertions_) {
            bytes_.insert(bytes_.end(), original.begin() + copied, original.begin() + insertion.at);
            bytes_.insert(bytes_.end(), insertion.bytes.begin(), insertion.bytes.end());
            copied = insertion.at;
        }
        bytes_.insert(bytes_.end(), original.begin() + copied, original.end());
    }

    // Where the original byte at `position` is now: moved by every insertion at or before it.
    std::uint32_t NewPosition(std::uint32_t position) const {
        const auto after = std::upper_bound(insertions_.begin(), insertions_.end(), position,
                                            [](std::uint32_t p, const Insertion& i) { return p < i.at; });
        const std::size_t count = static_cast<std::size_t>(after - insertions_.begin());
        return position + (count == 0 ? 0 : shiftAfter_[count - 1]);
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
    std::vector<Insertion> insertions_;
    std::vector<std::uint32_t> shiftAfter_;  // total inserted up to and including each insertion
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
                                         const std::vector<std::string>& sheetCodeNames) {
    const WorkbookLayout layout = ReadWorkbookLayout(stream);
    if (sheetCodeNames.size() != layout.sheets.size()) {
        throw Failure(errors::kInvalidProcedureCall,
                      "the workbook has " + std::to_string(layout.sheets.size()) + " sheets but " +
                          std::to_string(sheetCodeNames.size()) + " code names were given");
    }

    std::vector<Insertion> insertions;
    if (!layout.hasObProj) insertions.push_back({layout.obProjGoesAt, ObProjRecord()});
    if (!layout.hasCodeName && !workbookCodeName.empty()) {
        insertions.push_back({layout.codeNameGoesAt, CodeNameRecord(workbookCodeName)});
    }
    for (std::size_t i = 0; i < layout.sheets.size(); ++i) {
        const SheetLayout& sheet = layout.sheets[i];
        if (sheet.hasCodeName || sheetCodeNames[i].empty() || !TakesCodeName(sheet.info)) continue;
        insertions.push_back({sheet.codeNameGoesAt, CodeNameRecord(sheetCodeNames[i])});
    }
    if (insertions.empty()) return stream;

    ShiftedStream shifted(stream, std::move(insertions));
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
