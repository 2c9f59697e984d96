#include "app/StartUp.h"

#include <QTime>
#include <filesystem>
#include <memory>
#include <random>

#include "platform/ui/qt/WindowLook.h"
#include "platform/ui/qt/SkinFramework.h"

namespace tolvarin {

void ApplySkin(QWidget* window, ui::SkinFramework& skin, const std::string& programFolder) {
    const std::string skinFile = programFolder + "/x/o.cjs";
    std::error_code error;
    if (!std::filesystem::is_regular_file(skinFile, error)) return;
    ApplyFormColors(window);
    skin.LoadSkin(skinFile, "");
    skin.SetOptions(skin.Options() | 1);
    skin.SetProperty5(true);
    skin.SetProperty10(true);
    skin.ApplyWindow(window);
}

void OccasionalHomePage(AppContext& form) {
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
    if (!cutLastWord()) return title;
    while (title.size() > 40 && cutLastWord()) {
    }
    return title;
}

void SetAppTitle(ui::Prompts& prompts) { prompts.SetApplicationTitle(AppTitleFor(kProductName)); }

std::function<double()> ClockSeededRandom() {
    auto generator = std::make_shared<std::mt19937>(static_cast<unsigned>(QTime::currentTime().msecsSinceStartOfDay() / 1000));
    return [generator] { return std::uniform_real_distribution<double>(0.0, 1.0)(*generator); };
}

}  // namespace tolvarin
