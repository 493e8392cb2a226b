// The look of a kick and of a goal: a camera punch and a puff of dust on each kick, a slow
// push-in on the pass that reaches the goal and the net's ripple when the ball arrives. Each
// one is set here in a few fields and drawn by the renderer alone: no transform moves and no
// game random number is taken, so play, the bot and the logs stay as they are. The punch and
// push-in keep still while the "reduce motion" setting is on.
#pragma once

namespace football {

inline constexpr const char* kKickDustName = "KickDust";  // the puff's object (made with the ball)
inline constexpr float kNetRipple = 0.25f;                // the back net's first swing, metres

// A kick of the ball from where it rests; `winningPass` when the pass goes to the goal.
void OnKick(bool winningPass);
// The ball has arrived in the goal's net.
void OnBallInNet();

}  // namespace football
