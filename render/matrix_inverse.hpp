#pragma once

// The general inverse of a 4 x 4 matrix (column by column, as the passes
// take it): the adjugate divided by the determinant. A singular matrix
// gives non-finite entries, which the sky then draws as nothing useful but
// never reads out of bounds. Entry point: inverse_matrix.

#include "render/shader_constants.hpp"

namespace varlo {

Matrix4 inverse_matrix(const Matrix4& m);

}  // namespace varlo
