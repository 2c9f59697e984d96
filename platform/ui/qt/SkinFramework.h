#pragma once
// The skin layer: a Qt style sheet file loaded and applied to a window. Its members
// keep the numbers of the skin control they stand in for.
#include <string>

#include <QString>

class QWidget;

namespace tolvarin::ui {

class SkinFramework {
public:
    // Member 2: loads the skin file; the second argument names a section of a
    // multi-skin file and is unused by style sheets. Fails when the file cannot be read.
    void LoadSkin(const std::string& path, const std::string& section);

    // Properties 1, 5 and 10: option settings the window sets before applying. A style
    // sheet needs none of them, so they are kept and reported, nothing more.
    int Options() const { return options_; }
    void SetOptions(int options) { options_ = options; }
    bool Property5() const { return property5_; }
    void SetProperty5(bool on) { property5_ = on; }
    bool Property10() const { return property10_; }
    void SetProperty10(bool on) { property10_ = on; }

    // Member 3: applies the loaded skin to the window. Fails when none is loaded.
    void ApplyWindow(QWidget* window);

    // Relative url(...) names in a sheet, made absolute against the skin's folder.
    static QString ResolvePictureNames(const QString& sheet, const QString& skinFolder);

    bool Loaded() const { return loaded_; }
    const std::string& StyleSheet() const { return sheet_; }

private:
    std::string sheet_;
    bool loaded_ = false;
    int options_ = 0;
    bool property5_ = false;
    bool property10_ = false;
};

}  // namespace tolvarin::ui

namespace tolvarin {

// Skins the window from "x/o.cjs" in the program folder; without that file the
// window keeps its design colours.
void ApplySkin(QWidget* window, ui::SkinFramework& skin, const std::string& programFolder);

}  // namespace tolvarin
