// The install-attribution SDK: one instance per API key, told to connect at start-up and on
// every return from the background. The API key is a credential: nothing here logs it.
// The desktop implementation records the install once per data folder and logs each connect.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace platform {

class Attribution {
 public:
  using Factory = std::function<std::unique_ptr<Attribution>(const std::string& apiKey)>;

  virtual ~Attribution() = default;

  // The SDK's instance for apiKey: made on first use, the same one afterwards.
  static Attribution& Instance(const std::string& apiKey);
  // Replaces how instances are made; an empty factory restores the desktop one. Drops the
  // instances made so far.
  static void SetFactory(Factory factory);

  // Reports the app's start (or its return from the background) to the attribution service.
  virtual void Connect() = 0;
};

class DesktopAttribution final : public Attribution {
 public:
  // Attribution keys are 32 upper-case letters and digits.
  static bool IsWellFormedKey(const std::string& apiKey);

  explicit DesktopAttribution(std::string apiKey);
  void Connect() override;

  int connects() const { return connects_; }  // successful connects so far
  bool keyValid() const { return keyValid_; }

 private:
  std::string apiKey_;  // a credential: never log it
  bool keyValid_;
  int connects_ = 0;
};

}  // namespace platform
