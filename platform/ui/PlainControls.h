/*
 * Keeps the list, combo box, text box, pointer and timer interfaces in memory, with no window. The
 * list holds rows and statuses in two parallel vectors that every change grows, shrinks or clears
 * together, so a status stays with its row. Bad indexes throw std::out_of_range. Extra getters let
 * tests read the state back, and the timer ticks only when Fire is called.
 */
#pragma once
// Controls without a window: what the command line hands the procedures, and what
// tests use where no widget is needed.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/RepeatingTimer.h"

namespace tolvarin::ui {

// 1-based like the interface: row n sits at rows_[n - 1], and selected_ and revealed_ use 0 for
// none.
class PlainListView : public ListView {
public:
    int Count() const override { return static_cast<int>(rows_.size()); }
    void Add(const std::string& text) override {
        rows_.push_back(text);
        statuses_.emplace_back();
    }
    void Remove(int index) override {
        check(index);
        rows_.erase(rows_.begin() + (index - 1));
        statuses_.erase(statuses_.begin() + (index - 1));
        // Removing the selected row clears the selection, and removing a row above it shifts it
        // up; for example, selected 5 with row 2 removed gives 4.
        if (selected_ == index) selected_ = 0;
        else if (selected_ > index) --selected_;
    }
    void Clear() override {
        rows_.clear();
        statuses_.clear();
        selected_ = 0;
    }
    std::string Text(int index) const override { check(index); return rows_[index - 1]; }
    void SetText(int index, const std::string& text) override { check(index); rows_[index - 1] = text; }
    int SelectedIndex() const override { return selected_; }
    void Select(int index) override { check(index); selected_ = index; }
    void EnsureVisible(int index) override {
        check(index);
        // Nothing scrolls here; the row asked for is only recorded for LastRevealed.
        revealed_ = index;
    }
    RowStatus Status(int index) const override { check(index); return statuses_[index - 1]; }
    void SetStatus(int index, const RowStatus& status) override { check(index); statuses_[index - 1] = status; }
    const std::vector<std::string>& Rows() const { return rows_; }
    const std::vector<RowStatus>& Statuses() const { return statuses_; }
    int LastRevealed() const { return revealed_; }

private:
    void check(int index) const {
        if (index < 1 || index > Count()) throw std::out_of_range("Index out of bounds");
    }
    std::vector<std::string> rows_;
    std::vector<RowStatus> statuses_;
    int selected_ = 0;
    int revealed_ = 0;
};

// 0-based, with -1 for no selection; tooltips and captions run parallel to items, and a new item's
// caption starts as its own text.
class PlainComboBox : public ComboBox {
public:
    void Clear() override {
        items_.clear();
        toolTips_.clear();
        captions_.clear();
        index_ = -1;
    }
    void AddItem(const std::string& text) override {
        items_.push_back(text);
        toolTips_.emplace_back();
        captions_.push_back(text);
    }
    int ListCount() const override { return static_cast<int>(items_.size()); }
    int ListIndex() const override { return index_; }
    void SetListIndex(int index) override {
        // -1 is allowed and deselects; anything outside 0 to ListCount() - 1 throws, so on an
        // empty box only -1 passes.
        if (index < -1 || index >= ListCount()) throw std::out_of_range("Invalid property value");
        index_ = index;
    }
    // at throws std::out_of_range for a bad index, as check does in the list.
    std::string List(int index) const override { return items_.at(index); }
    void SetFocus() override { focused_ = true; }
    void SetItemToolTip(int index, const std::string& text) override { toolTips_.at(index) = text; }
    std::string ItemToolTip(int index) const override { return toolTips_.at(index); }
    void SetItemCaption(int index, const std::string& caption) override { captions_.at(index) = caption; }
    std::string ItemCaption(int index) const override { return captions_.at(index); }
    bool Focused() const { return focused_; }

private:
    std::vector<std::string> items_;
    std::vector<std::string> toolTips_;
    std::vector<std::string> captions_;
    int index_ = -1;
    bool focused_ = false;
};

class PlainTextBox : public TextBox {
public:
    std::string Text() const override { return text_; }
    void SetText(const std::string& text) override { text_ = text; }

private:
    std::string text_;
};

class PlainWindowPointer : public WindowPointer {
public:
    int MousePointer() const override { return pointer_; }
    void SetMousePointer(int pointer) override { pointer_ = pointer; }

private:
    int pointer_ = kPointerDefault;
};

// A timer that ticks only when told to: where no event loop runs, the caller plays
// the passing of time.
class PlainRepeatingTimer : public RepeatingTimer {
public:
    // Replaces any earlier tick and interval; nothing is called until Fire.
    void Start(int intervalMs, std::function<void()> tick) override {
        interval_ = intervalMs;
        tick_ = std::move(tick);
    }
    void Stop() override { tick_ = nullptr; }
    bool Active() const override { return static_cast<bool>(tick_); }
    int Interval() const { return interval_; }
    // One tick, when running.
    void Fire() {
        // Copies the tick first, so a tick that calls Stop or Start does not destroy the function
        // while it runs.
        const std::function<void()> tick = tick_;
        if (tick) tick();
    }

private:
    std::function<void()> tick_;
    int interval_ = 0;
};

}  // namespace tolvarin::ui
