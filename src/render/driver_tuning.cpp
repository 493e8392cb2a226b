/*
 * Changes no driver setting and no environment variable: the call returns at once.
 */
#include "render/driver_tuning.hpp"

namespace render {

void TuneDriverBeforeContext() {}

}  // namespace render
