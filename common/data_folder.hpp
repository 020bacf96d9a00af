#pragma once

#include <filesystem>

namespace varlo {

// The per-user folder that every program of one user shares. Read anew from
// the environment at each call; the folder is neither created nor checked.
std::filesystem::path data_folder();

}  // namespace varlo
