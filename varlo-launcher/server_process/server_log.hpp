#pragma once

// The server's log: the newest lines up to a capacity, oldest first, kept
// side by side in memory so a view can take them as one span. Dropping the
// oldest line only moves a start mark; the dropped lines are let go in one
// go once as many have gathered as the log holds, so a frame that takes
// thousands of lines costs a move per line, not a shift of the whole log.
// Entry points: ServerLog, push, lines, clear.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace varlo {

class ServerLog {
public:
    explicit ServerLog(std::size_t capacity) : capacity_(capacity) {}

    void push(std::string line) {
        if (size() >= capacity_) ++start_;
        if (start_ >= capacity_) {
            lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(start_));
            start_ = 0;
        }
        lines_.push_back(std::move(line));
    }
    void clear() {
        lines_.clear();
        start_ = 0;
    }

    std::span<const std::string> lines() const { return std::span(lines_).subspan(start_); }
    std::size_t size() const { return lines_.size() - start_; }
    bool empty() const { return size() == 0; }
    const std::string& operator[](std::size_t index) const { return lines_[start_ + index]; }
    const std::string& front() const { return lines_[start_]; }
    const std::string& back() const { return lines_.back(); }
    auto begin() const { return lines().begin(); }
    auto end() const { return lines().end(); }

private:
    std::size_t capacity_;
    std::size_t start_ = 0;
    std::vector<std::string> lines_;
};

}  // namespace varlo
