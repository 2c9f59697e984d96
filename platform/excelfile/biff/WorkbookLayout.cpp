#include "platform/excelfile/biff/WorkbookLayout.h"

#include <algorithm>
#include <limits>

#include "platform/Failure.h"
#include "platform/excelfile/biff/BiffString.h"

namespace tolvarin::excelfile::biff {
namespace {

// The records the globals substream puts before ObProj (in this order, most of
// them optional): WriteProtect, FilePass, Template, INTERFACE, WriteAccess,
// FileSharing, CodePage, Lel, DSF, Excel9File, RRTabId. Excel also writes an
// Addin record right after the BOF of an add-in.
bool ComesBeforeObProj(std::uint16_t type) {
    switch (type) {
        case 0x0086:  // WriteProtect
        case rt::kFilePass:
        case 0x0060:  // Template
        case 0x0087:  // Addin
        case 0x00E1:  // InterfaceHdr
        case 0x00C1:  // Mms
        case 0x00E2:  // InterfaceEnd
        case 0x005C:  // WriteAccess
        case 0x005B:  // FileSharing
        case 0x0042:  // CodePage
        case 0x01B9:  // Lel
        case 0x0161:  // DSF
        case 0x01C0:  // Excel9File
        case 0x013D:  // RRTabId
            return true;
        default:
            return IsContinuation(type);
    }
}

// The records a sheet substream may hold after its CodeName: WebPub, CellWatch,
// SheetExt, the shared-feature and table records, and the Excel 2007 additions
// (HeaderFooter, PLV and, in chart sheets, CrtMlFrt) that Excel writes at the end.
bool ComesAfterSheetCodeName(std::uint16_t type) {
    switch (type) {
        case 0x0801:  // WebPub
        case 0x086C:  // CellWatch
        case 0x0862:  // SheetExt
        case 0x0867:  // FeatHdr
        case 0x0868:  // Feat
        case 0x0871:  // FeatHdr11
        case 0x0872:  // Feature11
        case 0x0877:  // List12
        case 0x0878:  // Feature12
        case 0x088B:  // PLV
        case 0x089C:  // HeaderFooter
        case 0x089E:  // CrtMlFrt
        case 0x089F:  // CrtMlFrtContinue
            return true;
        default:
            return false;
    }
}

[[noreturn]] void ThrowOldFormat() {
    throw Failure(FailureKind::Unsupported, {},
                  "the workbook is in the Excel 5.0/95 format or older, which cannot hold a macro "
                  "project this program can change");
}

[[noreturn]] void ThrowEncrypted() {
    throw Failure(FailureKind::Unsupported, {}, "the workbook is encrypted (protected with a password to open)");
}

void CheckGlobalsBof(const std::vector<std::uint8_t>& stream) {
    if (stream.size() < 8) ThrowDamaged("it is too short to be a workbook");
    if (stream.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        ThrowDamaged("its workbook part is larger than the format allows");
    }
    const std::uint16_t type = ReadU16(stream, 0);
    if (type == rt::kBofBiff2 || type == rt::kBofBiff3 || type == rt::kBofBiff4) ThrowOldFormat();
    if (type != rt::kBof) ThrowDamaged("it does not begin like a workbook");
    const std::uint16_t version = ReadU16(stream, 4);
    if (version < bof::kBiff8) ThrowOldFormat();
    if (version != bof::kBiff8) ThrowDamaged("it names a format version this program does not know");
    if (ReadU16(stream, 6) != bof::kGlobals) ThrowDamaged("it does not begin with the workbook's global part");
}

// The position before the first record at or after `from` that `skip` does not pass over.
std::uint32_t FirstNotSkipped(const std::vector<Record>& records, std::size_t from,
                              bool (*skip)(std::uint16_t)) {
    std::size_t i = from;
    while (i + 1 < records.size() && skip(records[i].type)) ++i;
    return records[i].offset;
}

void ReadGlobals(const std::vector<std::uint8_t>& stream, WorkbookLayout& layout) {
    WalkSubstream(stream, 0, [&](const Record& record) {
        // Everything after FilePass is ciphertext; nothing further is read.
        if (record.type == rt::kFilePass) ThrowEncrypted();
        layout.globals.push_back(record);
    });
    const std::vector<Record>& records = layout.globals;
    std::size_t obProjIndex = 0;
    for (std::size_t i = 1; i < records.size(); ++i) {
        const Record& record = records[i];
        if (record.depth != 1) continue;
        switch (record.type) {
            case rt::kObProj:
                if (!layout.hasObProj) obProjIndex = i;
                layout.hasObProj = true;
                break;
            case rt::kObNoMacros:
                layout.hasObNoMacros = true;
                break;
            case rt::kCodeName:
                if (!layout.hasCodeName) {
                    std::size_t at = 0;
                    layout.codeName = ReadUnicodeString(RecordBody(stream, record), at);
                    layout.hasCodeName = true;
                }
                break;
            case rt::kBoundSheet8:
                layout.boundSheets.push_back(record);
                break;
            case rt::kExtSst:
                layout.extSstRecords.push_back(record);
                break;
            default:
                break;
        }
    }
    // Excel writes ObProj, then ObNoMacros when present, then the CodeName.
    layout.obProjGoesAt = FirstNotSkipped(records, 1, ComesBeforeObProj);
    const auto obProjOrBefore = [](std::uint16_t type) {
        return ComesBeforeObProj(type) || type == rt::kObProj || type == rt::kObNoMacros;
    };
    const std::size_t from = layout.hasObProj ? obProjIndex + 1 : 1;
    layout.codeNameGoesAt = FirstNotSkipped(records, from, obProjOrBefore);
}

SheetInfo ReadBoundSheet(const std::vector<std::uint8_t>& stream, const Record& record) {
    const RecordBody body(stream, record);
    if (body.Size() < 8) ThrowDamaged("an entry of its sheet list is cut short");
    SheetInfo sheet;
    sheet.streamPosition = body.U32(0);
    sheet.hiddenState = body.Byte(4) & 0x03;
    sheet.sheetType = body.Byte(5);
    std::size_t at = 6;
    sheet.name = ReadShortUnicodeString(body, at);
    return sheet;
}

SheetLayout ReadSheet(const std::vector<std::uint8_t>& stream, const SheetInfo& info) {
    SheetLayout sheet;
    sheet.info = info;
    // The start of the run of records at the substream's end that belong after a
    // CodeName; 0 while the latest record is not one of them.
    std::uint32_t trailingRun = 0;
    bool runContinues = false;
    const Record eof = WalkSubstream(stream, info.streamPosition, [&](const Record& record) {
        if (record.type == rt::kIndex) sheet.indexRecords.push_back(record);
        if (record.depth != 1) {
            trailingRun = 0;
            runContinues = false;
            return;
        }
        if (record.type == rt::kBof) {
            sheet.bofKind = ReadU16(stream, record.BodyOffset() + 2);
            if (sheet.bofKind == bof::kGlobals) ThrowDamaged("a sheet begins like the workbook's global part");
        } else if (record.type == rt::kCodeName && !sheet.hasCodeName) {
            std::size_t at = 0;
            sheet.info.codeName = ReadUnicodeString(RecordBody(stream, record), at);
            sheet.hasCodeName = true;
        } else if (record.type == rt::kWsBool && record.length >= 1) {
            // fDialog: this "worksheet" is an Excel 5 dialog sheet.
            sheet.info.dialogSheet = sheet.bofKind == bof::kWorksheetOrDialog &&
                                     (stream[record.BodyOffset()] & 0x10) != 0;
        }
        if (record.type == rt::kEof) return;
        if (ComesAfterSheetCodeName(record.type)) {
            if (trailingRun == 0) trailingRun = record.offset;
            runContinues = true;
        } else if (!(IsContinuation(record.type) && runContinues)) {
            trailingRun = 0;
            runContinues = false;
        }
    });
    sheet.codeNameGoesAt = trailingRun != 0 ? trailingRun : eof.offset;
    sheet.end = eof.End();
    return sheet;
}

// Sheets lie after the globals and apart from one another; a sheet list that
// points twice at one place, or into another part, would have us write one
// sheet's records into another. Walking them in stream order, each starting
// where the one before ended or later, also reads every byte at most once.
void ReadSheets(const std::vector<std::uint8_t>& stream, WorkbookLayout& layout) {
    std::vector<SheetInfo> infos;
    infos.reserve(layout.boundSheets.size());
    for (const Record& record : layout.boundSheets) infos.push_back(ReadBoundSheet(stream, record));
    std::vector<std::size_t> order(infos.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return infos[a].streamPosition < infos[b].streamPosition;
    });
    layout.sheets.resize(infos.size());
    std::uint32_t free = layout.globals.back().End();
    for (const std::size_t i : order) {
        if (infos[i].streamPosition < free) ThrowDamaged("its sheet list points into the middle of a part");
        layout.sheets[i] = ReadSheet(stream, infos[i]);
        free = layout.sheets[i].end;
    }
}

}  // namespace

WorkbookLayout ReadWorkbookLayout(const std::vector<std::uint8_t>& stream) {
    CheckGlobalsBof(stream);
    WorkbookLayout layout;
    ReadGlobals(stream, layout);
    if (layout.boundSheets.empty()) ThrowDamaged("it has no sheets");
    ReadSheets(stream, layout);
    return layout;
}

WorkbookInfo ReadWorkbookGlobals(const std::vector<std::uint8_t>& stream) {
    const WorkbookLayout layout = ReadWorkbookLayout(stream);
    WorkbookInfo info;
    info.codeName = layout.codeName;
    info.hasObProj = layout.hasObProj;
    info.hasObNoMacros = layout.hasObNoMacros;
    for (const SheetLayout& sheet : layout.sheets) info.sheets.push_back(sheet.info);
    return info;
}

bool TakesCodeName(const SheetInfo& sheet) {
    return sheet.sheetType == 2 || (sheet.sheetType == 0 && !sheet.dialogSheet);
}

}  // namespace tolvarin::excelfile::biff
