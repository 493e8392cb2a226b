/*
 * Runs the engine on a stack-held runtime, then returns 0.
 */
#include "engine/runtime.hpp"
int main() { engine::Runtime rt; rt.Run(1); return 0; }
