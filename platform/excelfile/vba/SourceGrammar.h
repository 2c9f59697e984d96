#pragma once
// The VBA source grammar that everything reading module text shares: where a
// physical line ends, which lines go on in the next one, where statements split,
// what an Attribute line is, and which statements declare or end a procedure.
// The code-module queries, the macro catalogue and the command line's source
// reader all decide these questions here, so they cannot disagree.
//
// Procedure kinds are the editor's: 0 Sub or Function, 1 Property Let,
// 2 Property Set, 3 Property Get.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarin::excelfile::vba {

// Physical lines: CR LF, a lone CR and a lone LF each end a line; a final line
// end ends the last line and starts no new one.
std::vector<std::string> SplitLines(std::string_view text);

// A stored or exported module's Attribute line (Attribute VB_Name = "Module1",
// Attribute Item.VB_UserMemId = 0): the editor hides it. It starts in the first
// column with the word Attribute.
bool IsAttributeLine(std::string_view line);

// The attribute an Attribute line sets ("VB_Name", "Item.VB_UserMemId"); empty for
// any other line.
std::string_view AttributeName(std::string_view line);

// The first line of a class or form export ("VERSION 1.0 CLASS", "VERSION 5.00"):
// such a file is no standard module's text.
bool IsExportVersionHeader(std::string_view line);

// A physical line that goes on in the next one: it ends in a space and an underscore.
bool ContinuesOnNextLine(std::string_view line);

// A logical line: physical lines first..last (counted from 1) joined where each
// but the last continues, the underscores dropped.
struct LogicalLine {
    long first = 0;
    long last = 0;
    std::string text;
};
std::vector<LogicalLine> JoinContinuations(const std::vector<std::string>& lines);

// Blank, or nothing but a comment (' or Rem).
bool IsCommentOrBlank(std::string_view logicalLine);

// The leading words of each statement of a logical line. Colons outside strings,
// date literals and comments separate statements; a statement's words stop at
// its first token that is no word; a leading line number is a word of its own;
// a comment or a directive (#If, #Const) ends the line.
std::vector<std::vector<std::string>> StatementWords(std::string_view logicalLine);

struct ProcedureDeclaration {
    std::string name;
    int kind = 0;
    std::string keyword;  // as the editor spells it: Sub, Function, Property Get, Property Let, Property Set
};

// The procedure a statement declares (Sub, Function, Property Get/Let/Set, after
// Public/Private/Friend/Static and a line number); nullopt for any other
// statement, Declare statements among them.
std::optional<ProcedureDeclaration> DeclaredProcedure(const std::vector<std::string>& statementWords);

// End Sub, End Function or End Property, after a line number or not.
bool EndsProcedure(const std::vector<std::string>& statementWords);

// What a procedure's text declares, as "Property Let Value" or "Sub Quick": the
// declaration's keyword and the name. Empty when the text declares no procedure.
// Comments and conditional-compilation directives may stand above the declaration.
std::string ProcedureHeading(const std::string& procedureText);

// Conditional compilation. The directives pair up as blocks: #If opens one,
// #ElseIf and #Else start its further branches, #End If closes it. #Const sets a
// compiler constant and belongs to no block.
enum class DirectiveKind { If, ElseIf, Else, EndIf, Const };

struct Directive {
    DirectiveKind kind = DirectiveKind::If;
    std::string condition;  // #If and #ElseIf: the text between the keyword and Then
};

// The directive a logical line holds: blanks may lead, keywords compare without
// regard to case, #EndIf is #End If, and a comment may follow. nullopt for any
// other line.
std::optional<Directive> ConditionalDirective(std::string_view logicalLine);

// What a directive's condition is, when it is written as a constant: False and 0
// are false, True and any other whole number are true. Anything else (a compiler
// constant such as VBA7, an expression) is unknown here; no evaluator is built.
enum class ConstantCondition { False, True, Unknown };
ConstantCondition ConstantValue(std::string_view condition);

// One procedure of a module; lines count from 1.
//
// A procedure whose declaration differs by platform is written with its header in
// a conditional block that closes before the body:
//     #If VBA7 Then
//     Sub Hello(ByVal p As LongPtr)
//     #Else
//     Sub Hello(ByVal p As Long)
//     #End If
//         ...
//     End Sub
// Such a block is part of the procedure: its text starts at the #If (headLine), so
// that whoever takes or replaces the procedure's text takes the whole block and
// leaves the module's #If and #End If paired. The first declaration is the one the
// editor answers with (bodyLine); the later ones in the block are no procedures of
// their own.
struct ProcedureSpan {
    std::string name;
    int kind = 0;
    std::string keyword;        // of its declaration: Sub, Function, Property Get, Property Let, Property Set
    long startLine = 0;         // its first line: the comments and blank lines above its head
    long headLine = 0;          // where its own text starts: the declaration, or the #If of the block around it
    long bodyLine = 0;          // the declaration statement
    long endStatementLine = 0;  // the last physical line of its End statement, or of the module without one
    long lastLine = 0;          // the last line it owns: the last procedure owns the lines after its End
    // Its End statement stands in a branch that a constant condition leaves out
    // (#If False, #If 0, the branches after #If True): the procedure never compiles.
    bool compiledOut = false;
};

// The first place where a module's #If, #ElseIf, #Else and #End If do not pair up.
struct UnpairedDirective {
    long line = 0;            // the directive's first physical line
    std::string description;  // "#End If without #If", "#If without #End If", "#Else after #Else"
};

struct ModuleOutline {
    std::vector<ProcedureSpan> procedures;  // top to bottom
    long declarationLines = 0;              // the lines before the first procedure's first line
    std::optional<UnpairedDirective> unpaired;  // nullopt when every block is closed and in order
};

// The procedures of a module's shown text, one pass over its lines. Lines between
// one procedure's End and the next one's comments belong to the next procedure.
ModuleOutline OutlineModule(const std::vector<std::string>& lines);

// A procedure's own text: from its head (its declaration, or the #If of the block
// around it) through the line that holds its End statement (a procedure without
// one runs to the text's end). The text given may start with the lines above the
// head (comments, the previous procedure's trailing lines): they are left out.
// Lines are joined with CR LF, without a final line end.
std::string ThroughEndStatement(const std::string& procedureText);

}  // namespace tolvarin::excelfile::vba
