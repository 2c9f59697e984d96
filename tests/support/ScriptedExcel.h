#pragma once
// An in-memory Excel for the error paths: workbooks described by the test, opened,
// changed and saved without files, with every call recorded in order. Code modules
// answer the editor's procedure queries as the engine's module text does.
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/excelfile/ExcelContract.h"
#include "platform/excelfile/vba/CodeModuleText.h"

namespace tolvarin::testing {

// One module as the double stores it. Its code is kept as separate lines with no line ends; the
// code modules rebuild the text from these lines whenever they are asked.
struct ScriptedComponent {
    std::string name;
    int type = excelfile::vbext_ct_StdModule;
    std::vector<std::string> lines;  // the code as the editor shows it
    bool unreadable = false;         // its code module cannot be had
    bool typeUnreadable = false;     // its Type cannot be read
};

// One workbook, as it sits on the "disk" and as the working copy an open workbook edits. The
// failure fields are read at call time, so a test can set them after the workbook is opened.
struct ScriptedFile {
    std::vector<ScriptedComponent> components;
    std::string openFailure;  // when not empty, Open fails with this description
    bool refuseAccess = false;  // VBProject fails with 1004
    long projectFailure = 0;    // when not 0, VBComponents fails with this number
    bool saveFails = false;
    // The number of successful saves of the workbook. Each Save takes the disk's count plus one,
    // so a test can read how many saves reached the disk.
    int saves = 0;
};

class ScriptedExcel;

namespace scripted_detail {

inline Failure NotSet() { return Failure(errors::kObjectNotSet, "Object variable or With block variable not set"); }

class CodeModule : public excelfile::CodeModule {
public:
    // Holds a reference into the component vector of one ScriptedFile, so edits land in the open
    // workbook's copy. That copy must outlive this module.
    explicit CodeModule(ScriptedComponent& component) : component_(component) {}
    long CountOfDeclarationLines() override { return Text().CountOfDeclarationLines(); }
    long CountOfLines() override { return Text().CountOfLines(); }
    std::string ProcOfLine(long line, int& kind) override { return Text().ProcOfLine(line, kind); }
    long ProcBodyLine(const std::string& name, int kind) override { return Text().ProcBodyLine(name, kind); }
    long ProcStartLine(const std::string& name, int kind) override { return Text().ProcStartLine(name, kind); }
    long ProcCountLines(const std::string& name, int kind) override { return Text().ProcCountLines(name, kind); }
    std::string Lines(long startLine, long count) override { return Text().Lines(startLine, count); }
    // Splits on "\r\n" and appends each piece as a new last line. Text that ends in "\r\n" also
    // appends one empty line: "Sub A()\r\nEnd Sub\r\n" adds three lines, the last of them "".
    void AddFromString(const std::string& text) override {
        std::size_t from = 0;
        for (;;) {
            std::size_t at = text.find("\r\n", from);
            component_.lines.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
            if (at == std::string::npos) break;
            from = at + 2;
        }
    }
    // Edits go through the engine's module text and are then split back into lines. This keeps
    // deletions and insertions on the same line numbering that the queries report.
    void DeleteLines(long startLine, long count) override {
        auto text = Text();
        text.DeleteLines(startLine, count);
        component_.lines = excelfile::vba::SplitLines(text.Code());
    }
    void InsertLines(long line, const std::string& added) override {
        auto text = Text();
        text.InsertLines(line, added);
        component_.lines = excelfile::vba::SplitLines(text.Code());
    }

private:
    // The engine's own module text answers the procedure queries, so the double
    // and the engine follow one grammar.
    excelfile::vba::CodeModuleText Text() const {
        // Each line gets a "\r\n" after it, the last line included, so lines {"a","b"} become
        // "a\r\nb\r\n".
        std::string code;
        for (const std::string& line : component_.lines) code += line + "\r\n";
        return excelfile::vba::CodeModuleText(code);
    }
    ScriptedComponent& component_;
};

class Component : public excelfile::VBComponent {
public:
    // Keeps a 0-based index, not a copy, so every call reads the component's current state. Name
    // and Type therefore follow any change made after Item returned.
    Component(std::shared_ptr<ScriptedFile> memory, std::size_t index) : memory_(std::move(memory)), index_(index) {}
    int Type() override {
        const auto& component = memory_->components.at(index_);
        if (component.typeUnreadable) throw Failure(errors::kInvalidProcedureCall, "The type of " + component.name + " cannot be read");
        return component.type;
    }
    std::string Name() override { return memory_->components.at(index_).name; }
    std::shared_ptr<excelfile::CodeModule> CodeModule() override {
        auto& component = memory_->components.at(index_);
        // The unreadable flag is checked only here, so a component's Name and Type stay readable
        // while its code cannot be had.
        if (component.unreadable) throw Failure(errors::kEngineFailure, "The code of " + component.name + " cannot be read");
        return std::make_shared<scripted_detail::CodeModule>(component);
    }

private:
    std::shared_ptr<ScriptedFile> memory_;
    std::size_t index_;
};

class Components : public excelfile::VBComponents {
public:
    explicit Components(std::shared_ptr<ScriptedFile> memory) : memory_(std::move(memory)) {}
    long Count() override { return static_cast<long>(memory_->components.size()); }
    std::shared_ptr<excelfile::VBComponent> Item(long index) override {
        // The collection is 1-based, as in Excel. Item(1) is components[0], and both 0 and
        // Count()+1 throw.
        if (index < 1 || index > Count()) throw Failure(errors::kSubscriptOutOfRange, "Subscript out of range");
        return std::make_shared<Component>(memory_, static_cast<std::size_t>(index - 1));
    }
    // Takes the lowest free "ModuleN" name. With Module1 and Module3 present, the new module is
    // Module2.
    std::shared_ptr<excelfile::VBComponent> Add(int type) override {
        if (type != excelfile::vbext_ct_StdModule) throw Failure(errors::kInvalidProcedureCall, "Invalid procedure call or argument");
        int number = 1;
        auto taken = [&](const std::string& name) {
            return std::any_of(memory_->components.begin(), memory_->components.end(),
                               [&](const ScriptedComponent& c) { return c.name == name; });
        };
        while (taken("Module" + std::to_string(number))) ++number;
        memory_->components.push_back({"Module" + std::to_string(number), type, {}, false});
        return std::make_shared<Component>(memory_, memory_->components.size() - 1);
    }

private:
    std::shared_ptr<ScriptedFile> memory_;
};

class Project : public excelfile::VBProject {
public:
    explicit Project(std::shared_ptr<ScriptedFile> memory) : memory_(std::move(memory)) {}
    std::shared_ptr<excelfile::VBComponents> VBComponents() override {
        // Throws whatever number the test put in projectFailure, so one field can stand for any
        // refusal code.
        if (memory_->projectFailure != 0) throw Failure(memory_->projectFailure, "The project is locked");
        return std::make_shared<Components>(memory_);
    }

private:
    std::shared_ptr<ScriptedFile> memory_;
};

}  // namespace scripted_detail

// The double of the Excel factory: holds the "disk" of described workbooks and the
// record of calls that every instance made.
class ScriptedExcel : public excelfile::ExcelFactory {
public:
    // When set, CreateApplication throws after logging "Create" and does not count the instance.
    bool failCreate = false;
    // The "disk": workbook path to its description. Open looks paths up here exactly as given, so
    // a path spelled differently counts as missing.
    std::map<std::string, ScriptedFile> files;
    // Every logged call from every instance, in the order made, for example "Create", "Open
    // C:\\a.xls Editable:=True", "Save C:\\a.xls", "Close without saving", "Quit".
    std::vector<std::string> calls;
    int created = 0;
    int quits = 0;

    // Defined at the end of the file, because it constructs scripted_detail::Application, which is
    // complete only there.
    std::shared_ptr<excelfile::Application> CreateApplication() override;

    // The components of a file on the "disk", by name.
    std::vector<std::string> ComponentNames(const std::string& path) const {
        std::vector<std::string> names;
        for (const auto& component : files.at(path).components) names.push_back(component.name);
        return names;
    }
    // Joins the lines with "\r\n" and adds no trailing line end. This differs from the text the
    // code modules build, which ends every line. A missing name yields a marker string instead of
    // throwing.
    std::string ModuleCode(const std::string& path, const std::string& name) const {
        for (const auto& component : files.at(path).components)
            if (component.name == name) {
                std::string text;
                for (std::size_t i = 0; i < component.lines.size(); ++i) text += (i ? "\r\n" : "") + component.lines[i];
                return text;
            }
        return "<no module " + name + ">";
    }
};

namespace scripted_detail {

class OpenWorkbook : public excelfile::Workbook {
public:
    // The member order matters here. path_ is declared before memory_, so it is already set when
    // the disk entry is copied. Open has checked that the entry exists.
    OpenWorkbook(ScriptedExcel& excel, std::string path)
        : excel_(excel), path_(std::move(path)), memory_(std::make_shared<ScriptedFile>(excel.files.at(path_))) {}
    std::string FullName() override { return path_; }
    std::shared_ptr<excelfile::VBProject> VBProject() override {
        if (memory_->refuseAccess)
            throw Failure(errors::kAccessRefused, "Programmatic access to Visual Basic Project is not trusted");
        return std::make_shared<Project>(memory_);
    }
    // A failing save throws after it has been logged and before anything reaches the disk. The
    // disk entry and its save count then stay exactly as they were.
    void Save() override {
        excel_.calls.push_back("Save " + path_);
        if (memory_->saveFails) throw Failure(errors::kPermissionDenied, "Permission denied: " + path_);
        // The count comes from the disk entry, not from this copy. Two workbooks opened on one
        // path therefore count up together, and the later Save overwrites everything the earlier
        // one wrote.
        memory_->saves = excel_.files.at(path_).saves + 1;
        excel_.files[path_] = *memory_;
    }
    // Logs the call and fails under the same flag as Save, but never writes. It lets a caller
    // learn that a save would be refused before attempting it.
    void CheckSave() override {
        excel_.calls.push_back("CheckSave " + path_);
        if (memory_->saveFails) throw Failure(errors::kPermissionDenied, "Permission denied: " + path_);
    }
    void Close(bool saveChanges) override {
        excel_.calls.push_back(std::string("Close ") + (saveChanges ? "saving" : "without saving"));
    }

private:
    ScriptedExcel& excel_;
    std::string path_;
    std::shared_ptr<ScriptedFile> memory_;
};

class OpenWorkbooks : public excelfile::Workbooks {
public:
    explicit OpenWorkbooks(ScriptedExcel& excel) : excel_(excel) {}
    std::shared_ptr<excelfile::Workbook> Open(const std::string& fileName, std::optional<bool> editable) override {
        // The Editable argument is logged only when given. Open("b.xls", false) logs "Open b.xls
        // Editable:=False", and Open("b.xls", {}) logs just "Open b.xls".
        excel_.calls.push_back("Open " + fileName + (editable ? (*editable ? " Editable:=True" : " Editable:=False") : ""));
        auto it = excel_.files.find(fileName);
        // Both a missing file and a described open failure throw kAccessRefused. The two cases
        // differ only in their text.
        if (it == excel_.files.end()) throw Failure(errors::kAccessRefused, "'" + fileName + "' could not be found.");
        if (!it->second.openFailure.empty()) throw Failure(errors::kAccessRefused, it->second.openFailure);
        // Opening the same path twice lists it twice, and each entry gets its own separate copy of
        // the disk entry.
        open_.push_back(std::make_shared<OpenWorkbook>(excel_, fileName));
        return open_.back();
    }
    long Count() override { return static_cast<long>(open_.size()); }
    std::shared_ptr<excelfile::Workbook> Item(long index) override {
        if (index < 1 || index > Count()) throw Failure(errors::kSubscriptOutOfRange, "Subscript out of range");
        return open_[static_cast<std::size_t>(index - 1)];
    }

private:
    ScriptedExcel& excel_;
    std::vector<std::shared_ptr<excelfile::Workbook>> open_;
};

class Application : public excelfile::Application {
public:
    // One Workbooks collection is made per application, so every workbook opened through it stays
    // listed in Count and Item until the application goes away.
    explicit Application(ScriptedExcel& excel) : excel_(excel), workbooks_(std::make_shared<OpenWorkbooks>(excel)) {}
    std::string Name() override { return "Microsoft Excel"; }
    std::shared_ptr<excelfile::Workbooks> Workbooks() override { return workbooks_; }
    void SetDisplayAlerts(bool displayAlerts) override {
        excel_.calls.push_back(std::string("DisplayAlerts ") + (displayAlerts ? "True" : "False"));
    }
    // Quit logs the call and counts it but closes no workbooks, so unsaved copies are simply
    // dropped.
    void Quit() override {
        excel_.calls.push_back("Quit");
        ++excel_.quits;
    }

private:
    ScriptedExcel& excel_;
    std::shared_ptr<excelfile::Workbooks> workbooks_;
};

}  // namespace scripted_detail

inline std::shared_ptr<excelfile::Application> ScriptedExcel::CreateApplication() {
    // Logged before the failure check, so a refused creation still appears in calls while created
    // is not increased.
    calls.push_back("Create");
    if (failCreate) throw Failure(errors::kCannotCreateObject, "ActiveX component can't create object");
    ++created;
    return std::make_shared<scripted_detail::Application>(*this);
}

}  // namespace tolvarin::testing
