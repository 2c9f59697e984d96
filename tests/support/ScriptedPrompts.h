#pragma once
// A prompts double: answers from a script, and a record of every box shown.
#include <deque>
#include <string>
#include <vector>

#include "platform/ui/Prompts.h"

namespace tolvarin::testing {

struct ShownBox {
    std::string kind;   // "MsgBox", "RunRefusalBox" (a plain box with the run's choices) or "InputBox"
    std::string text;   // message or prompt
    int style = 0;
    std::string title;  // as shown: an empty title became the application title
    std::string defaultText;
    std::string details;  // the unfoldable details of a message
};

class ScriptedPrompts : public ui::Prompts {
public:
    // Answers are used in order; with none left, a MsgBox answers OK (or No for a
    // question) and an InputBox answers its default text.
    std::deque<int> msgBoxAnswers;
    std::deque<std::string> inputAnswers;
    // Answers of the run's error report boxes; with none left, OK alone.
    std::deque<ui::ReportChoice> runReportAnswers;
    std::vector<ShownBox> shown;

    int MsgBox(const std::string& text, int style, const std::string& title) override {
        shown.push_back({"MsgBox", text, style, title.empty() ? title_ : title, {}, {}});
        if (!msgBoxAnswers.empty()) {
            int answer = msgBoxAnswers.front();
            msgBoxAnswers.pop_front();
            return answer;
        }
        return (style & 0xF) == ui::vbYesNo ? ui::vbNo : ui::vbOK;
    }

    // Recorded as the report box it is, with its style and title.
    ui::ReportChoice RunReportBox(const std::string& text, const std::string& title) override {
        shown.push_back({"MsgBox", text, ui::vbOKOnly + ui::vbExclamation, title.empty() ? title_ : title, {}, {}});
        if (runReportAnswers.empty()) return {};
        ui::ReportChoice answer = runReportAnswers.front();
        runReportAnswers.pop_front();
        return answer;
    }

    // Recorded as the plain box it is; answered from the run's report answers.
    ui::ReportChoice RunRefusalBox(const std::string& text) override {
        shown.push_back({"RunRefusalBox", text, ui::vbOKOnly, title_, {}, {}});
        if (runReportAnswers.empty()) return {};
        ui::ReportChoice answer = runReportAnswers.front();
        runReportAnswers.pop_front();
        return answer;
    }

    void MsgBoxWithDetails(const std::string& text, const std::string& details) override {
        shown.push_back({"MsgBox", text, ui::vbOKOnly, title_, {}, details});
    }

    std::string InputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultText) override {
        shown.push_back({"InputBox", prompt, 0, title.empty() ? title_ : title, defaultText, {}});
        if (!inputAnswers.empty()) {
            std::string answer = inputAnswers.front();
            inputAnswers.pop_front();
            return answer;
        }
        return defaultText;
    }

    void SetApplicationTitle(const std::string& title) override { title_ = title; }
    std::string ApplicationTitle() const override { return title_; }

    // The texts of the error reports shown, in order.
    std::vector<std::string> Reports() const {
        std::vector<std::string> out;
        for (const auto& box : shown)
            if (box.title == "Application Error") out.push_back(box.text);
        return out;
    }

private:
    std::string title_;
};

}  // namespace tolvarin::testing
