// A marker for a point the aim line passes through; it has no game state.
#pragma once

#include "engine/component.hpp"

class CurvedLinePoint : public engine::Component {};
