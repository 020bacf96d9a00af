#pragma once

#include <functional>
#include <string>
#include <thread>

#include "platform/result.hpp"

namespace varlo {

// Starts `body` on a new thread that debuggers and the system's process
// lists show under `name` (Linux keeps its first 15 bytes). When the system
// cannot make the thread, the failure is its error text.
Result<std::thread> start_named_thread(std::string name, std::function<void()> body);

}  // namespace varlo
