// Web requests (placeholder until the HTTP module lands).
#pragma once
namespace engine {
class WebRequestPump {
 public:
  void Poll() {}
};
}  // namespace engine
