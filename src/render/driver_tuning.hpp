// Settings handed to the GL driver before the window's context is made (process environment
// the driver reads when it loads).
#pragma once

namespace render {

// Called once, before SDL's video subsystem starts and the GL driver loads.
void TuneDriverBeforeContext();

}  // namespace render
