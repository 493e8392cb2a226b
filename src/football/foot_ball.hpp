// A marker for the ball object; it has no state and no behaviour.
#pragma once

#include "engine/component.hpp"

class FootBall : public engine::Component {};
