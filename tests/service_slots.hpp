// Platform services between test cases: ResetServices<T...>() empties the process's slots of
// those services (engine/service_slots.hpp), so that each one's next Get() makes a fresh
// default, as a new process of the game would have.
#pragma once

#include "engine/service_slots.hpp"

template <typename... Services>
void ResetServices() {
  (engine::ServiceSlots::Of<Services>().reset(), ...);
}
