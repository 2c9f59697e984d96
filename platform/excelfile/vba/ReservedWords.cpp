#include "platform/excelfile/vba/ReservedWords.h"

#include <algorithm>
#include <array>

#include "platform/excelfile/text/Unicode.h"

namespace tolvarin::excelfile::vba {

namespace {

// The reserved identifiers of MS-VBAL 3.3.5.2 (<reserved-identifier>), grouped
// by the grammar rule that lists them. A word some rules share is listed once,
// under its first rule.
constexpr std::array kReservedIdentifiers = {
    // statement-keyword
    "Call", "Case", "Close", "Const", "Declare", "DefBool", "DefByte", "DefCur", "DefDate", "DefDbl", "DefInt",
    "DefLng", "DefLngLng", "DefLngPtr", "DefObj", "DefSng", "DefStr", "DefVar", "Dim", "Do", "Else", "ElseIf",
    "End", "EndIf", "Enum", "Erase", "Event", "Exit", "For", "Friend", "Function", "Get", "Global", "GoSub",
    "GoTo", "If", "Implements", "Input", "Let", "Lock", "Loop", "LSet", "Next", "On", "Open", "Option", "Print",
    "Private", "Public", "Put", "RaiseEvent", "ReDim", "Resume", "Return", "RSet", "Seek", "Select", "Set",
    "Static", "Stop", "Sub", "Type", "Unlock", "Wend", "While", "With", "Write",
    // rem-keyword
    "Rem",
    // marker-keyword
    "Any", "As", "ByRef", "ByVal", "Each", "In", "New", "Shared", "Until", "WithEvents", "Optional",
    "ParamArray", "Preserve", "Spc", "Tab", "Then", "To",
    // operator-identifier
    "AddressOf", "And", "Eqv", "Imp", "Is", "Like", "Mod", "Not", "Or", "TypeOf", "Xor",
    // reserved-name
    "Abs", "CBool", "CByte", "CCur", "CDate", "CDbl", "CDec", "CInt", "CLng", "CLngLng", "CLngPtr", "CSng",
    "CStr", "CVar", "CVErr", "Date", "Debug", "DoEvents", "Fix", "Int", "Len", "LenB", "Me", "PSet", "Scale",
    "Sgn", "String",
    // special-form
    "Array", "Circle", "InputB", "LBound", "UBound",
    // reserved-type-identifier
    "Boolean", "Byte", "Currency", "Double", "Integer", "Long", "LongLong", "LongPtr", "Single", "Variant",
    // literal-identifier
    "True", "False", "Nothing", "Empty", "Null",
    // reserved-for-implementation-use
    "Attribute", "LINEINPUT", "VB_Base", "VB_Control", "VB_Creatable", "VB_Customizable", "VB_Description",
    "VB_Exposed", "VB_Ext_KEY", "VB_GlobalNameSpace", "VB_HelpID", "VB_Invoke_Func", "VB_Invoke_Property",
    "VB_Invoke_PropertyPut", "VB_Invoke_PropertyPutRef", "VB_MemberFlags", "VB_Name", "VB_PredeclaredId",
    "VB_ProcData", "VB_TemplateDerived", "VB_UserMemId", "VB_VarDescription", "VB_VarHelpID",
    "VB_VarMemberFlags", "VB_VarProcData", "VB_VarUserMemId",
    // future-reserved
    "CDecl", "Decimal", "DefDec",
};

}  // namespace

bool IsReservedIdentifier(std::string_view name) {
    // Every reserved word is ASCII: an ASCII name can only match one of its own
    // length. Others go through the full comparison, where case folding may change
    // a character's length.
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return std::any_of(kReservedIdentifiers.begin(), kReservedIdentifiers.end(), [&](std::string_view word) {
        return (!ascii || word.size() == name.size()) && text::SameVbaName(name, word);
    });
}

}  // namespace tolvarin::excelfile::vba
