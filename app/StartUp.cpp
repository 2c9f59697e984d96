/*
 * Start-up helpers: a one-in-a-hundred chance of opening the home page, the application title cut
 * down from the product name, and a random source seeded from the local clock.
 */
#include "app/StartUp.h"

#include <time.h>

#include <chrono>
#include <memory>
#include <random>

namespace tolvarin {

void OccasionalHomePage(AppContext& form) {
    // Random() lies in [0, 1), so truncating times 100 and adding 1 gives 1..100; a draw of 0.065
    // gives 6 + 1 = 7.
    const int draw = static_cast<int>(form.Random() * 100) + 1;
    if (draw == 7) form.Shell->OpenAddress(kHomePageAddress);
}

std::string AppTitleFor(const std::string& productName) {
    std::string title = productName;
    auto cutLastWord = [&] {
        const auto blank = title.rfind(' ');
        if (blank == std::string::npos) return false;
        title.erase(blank);
        return true;
    };
    // A name without a blank stays whole; otherwise one word is always cut, and more only while
    // the title is over 40 characters and still holds a blank.
    if (!cutLastWord()) return title;
    while (title.size() > 40 && cutLastWord()) {
    }
    return title;
}

void SetAppTitle(ui::Prompts& prompts) { prompts.SetApplicationTitle(AppTitleFor(kProductName)); }

namespace {

// Whole seconds since midnight, local time.
unsigned SecondsSinceMidnight() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<unsigned>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
}

}  // namespace

std::function<double()> ClockSeededRandom() {
    // The returned function shares one generator, so each call advances the same sequence; two
    // starts within the same second draw the same numbers.
    auto generator = std::make_shared<std::mt19937>(SecondsSinceMidnight());
    return [generator] { return std::uniform_real_distribution<double>(0.0, 1.0)(*generator); };
}

}  // namespace tolvarin
