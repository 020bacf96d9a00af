#include "varlo/seams/menus.hpp"

namespace varlo {

Binds default_binds() { return {}; }

}  // namespace varlo
