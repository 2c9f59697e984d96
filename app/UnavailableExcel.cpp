/*
 * Wraps the making of the Excel factory: a factory that is made is handed back, while a null
 * result or a thrown exception yields a factory whose CreateApplication always throws a
 * cannot-create-object failure carrying the reason.
 */
#include "app/UnavailableExcel.h"

#include <functional>

#include "base/ErrorReport.h"

namespace tolvarin {

namespace {

class UnavailableExcel : public excelfile::ExcelFactory {
public:
    explicit UnavailableExcel(std::string reason) : reason_(std::move(reason)) {}
    std::shared_ptr<excelfile::Application> CreateApplication() override {
        throw Failure(errors::kCannotCreateObject, reason_);
    }

private:
    std::string reason_;
};

}  // namespace

std::shared_ptr<excelfile::ExcelFactory> MakeExcelFactoryOrUnavailable(
    const std::function<std::shared_ptr<excelfile::ExcelFactory>()>& make) {
    try {
        if (auto factory = make()) return factory;
        return std::make_shared<UnavailableExcel>("ActiveX component can't create object");
    } catch (...) {
        // CurrentFailureDescription rethrows the exception in flight, so it is only valid here
        // inside the catch block.
        return std::make_shared<UnavailableExcel>(CurrentFailureDescription());
    }
}

}  // namespace tolvarin
