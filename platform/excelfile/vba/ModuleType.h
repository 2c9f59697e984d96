#pragma once
// The kinds of module a VBA project holds. Each value is the component type Excel
// reports for that kind (VBComponent.Type, vbext_ComponentType), so the contract
// hands the kind out as that number and the engine works with the names.
namespace tolvarin::excelfile::vba {

enum class ModuleType : int {
    Standard = 1,   // a procedural module (MODULETYPE 0x0021)
    Class = 2,      // a class module
    Form = 3,       // a designer: a user form
    Document = 100  // the module of the workbook or of one sheet
};

// The number Excel gives the kind, for the contract's Type.
constexpr int ComponentTypeNumber(ModuleType type) { return static_cast<int>(type); }

}  // namespace tolvarin::excelfile::vba
