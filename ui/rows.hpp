#pragma once

// Rows the toolkit only has in one direction: items laid from the right
// edge leftwards (each measured before any is drawn), items that wrap to a
// new line when the row is full, and the width left on the current line.
// Entry points: RowItem, right_to_left_row, WrappingRow, rest_width.

#include <functional>
#include <span>

namespace varlo::ui {

struct RowItem {
    float width = 0.0f;  // as measured by the caller (text size plus frame padding)
    std::function<void()> draw;
};

// Draws the items on one line so that the first ends at the right edge of
// the content region, the next to its left, and so on.
void right_to_left_row(std::span<const RowItem> items);

// Items on lines filling the available width; an item that does not fit
// starts a new line unless it is the line's first.
class WrappingRow {
public:
    WrappingRow();
    void item(const RowItem& item);

private:
    float left_ = 0.0f;
    float right_ = 0.0f;
    float line_end_ = 0.0f;
    bool first_ = true;
};

// Width from the cursor to the right edge of the content region.
float rest_width();

}  // namespace varlo::ui
