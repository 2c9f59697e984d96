#pragma once
// The helpers of the main window's start-up sequence.
#include <functional>
#include <string>

#include "base/AppContext.h"

namespace tolvarin {

constexpr const char* kProductName = "Tolvarin";
constexpr const char* kHomePageAddress = "https://www.quillmere.example/tolvarin/";

// One start in a hundred (a draw of 7 from 1..100) opens the home page with the desktop's handler.
void OccasionalHomePage(AppContext& form);

// The application title made from a product name: its last word cut off, and more
// words while it is longer than 40 characters. A one-word name stays as it is.
std::string AppTitleFor(const std::string& productName);
void SetAppTitle(ui::Prompts& prompts);

// Draws in [0, 1) from a generator seeded with the seconds since midnight.
std::function<double()> ClockSeededRandom();

}  // namespace tolvarin
