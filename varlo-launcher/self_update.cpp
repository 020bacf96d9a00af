#include "varlo-launcher/self_update.hpp"

namespace varlo {

SelfUpdateResult self_update_launcher(const std::filesystem::path&, std::string_view) { return NothingToUpdate{}; }

}  // namespace varlo
