#pragma once
// Where a reporting procedure runs, as every error report and run detail names it:
// "in Pellquist2021/08/31.Form1.PushButton7_Click " (the trailing space leads
// into "at line …").
#include <string>
#include <string_view>

namespace tolvarin {

inline std::string ProcedureLocation(std::string_view module, std::string_view procedure) {
    return "in Pellquist2021/08/31." + std::string(module) + "." + std::string(procedure) + " ";
}

}  // namespace tolvarin
