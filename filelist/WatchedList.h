#pragma once
// The file list as the procedures change it, telling a watcher after every change of
// its rows (added, removed, cleared, moved), so that what hangs on the rows (the
// count in the header, the rows "Clear List" may put back) follows whoever changed
// them. A row's status is no change of the list.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Controls.h"

namespace tolvarin {

class WatchedList : public ui::ListView {
public:
    WatchedList(ui::ListView& rows, std::function<void()> changed) : rows_(rows), changed_(std::move(changed)) {}

    int Count() const override { return rows_.Count(); }
    void Add(const std::string& text) override {
        rows_.Add(text);
        changed_();
    }
    void Remove(int index) override {
        rows_.Remove(index);
        changed_();
    }
    void Clear() override {
        rows_.Clear();
        changed_();
    }
    std::string Text(int index) const override { return rows_.Text(index); }
    void SetText(int index, const std::string& text) override {
        rows_.SetText(index, text);
        changed_();
    }
    int SelectedIndex() const override { return rows_.SelectedIndex(); }
    std::vector<int> SelectedIndexes() const override { return rows_.SelectedIndexes(); }
    void Select(int index) override { rows_.Select(index); }
    void EnsureVisible(int index) override { rows_.EnsureVisible(index); }
    ui::RowStatus Status(int index) const override { return rows_.Status(index); }
    void SetStatus(int index, const ui::RowStatus& status) override { rows_.SetStatus(index, status); }

private:
    ui::ListView& rows_;
    std::function<void()> changed_;
};

}  // namespace tolvarin
