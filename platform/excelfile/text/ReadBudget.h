#pragma once
// How many bytes reading one workbook may unpack (ZIP parts inflated, VBA
// containers decompressed), all taken together: a small file that claims
// gigabytes, or one stream that many records point at, is refused before it
// costs more memory than a multiple of the file's size and a constant.
#include <cstdint>
#include <string>

#include "platform/Failure.h"

namespace tolvarin::excelfile::text {

class ReadBudget {
public:
    // A workbook's XML compresses about tenfold and VBA source about threefold;
    // 16 times the file leaves room for the densest real ones, and the constant
    // for small files holding large modules.
    static constexpr std::uint64_t kPerInputByte = 16;
    static constexpr std::uint64_t kConstant = 64ull << 20;

    static ReadBudget ForInput(std::uint64_t inputSize) { return ReadBudget(kConstant + kPerInputByte * inputSize); }
    explicit ReadBudget(std::uint64_t bytes) : total_(bytes), left_(bytes) {}

    // Takes bytes about to be unpacked; throws Failure when they would exceed the budget.
    void Take(std::uint64_t bytes) {
        if (bytes > left_)
            throw Failure(FailureKind::OverBudget, {},
                          "its compressed content unpacks to more than " + std::to_string(total_ >> 20) +
                              " MB, far more than a workbook of its size holds; it was not read further");
        left_ -= bytes;
    }
    std::uint64_t Left() const { return left_; }

private:
    std::uint64_t total_;
    std::uint64_t left_;
};

}  // namespace tolvarin::excelfile::text
