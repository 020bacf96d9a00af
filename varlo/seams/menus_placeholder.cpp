#include "varlo/seams/menus.hpp"

namespace varlo {

void menu_frame(MenuFrame& /*frame*/) {}

}  // namespace varlo
