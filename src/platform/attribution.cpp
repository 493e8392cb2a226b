/*
 * Keeps one attribution object per API key and, on the desktop, counts and logs connects. Instance
 * looks in a shared registry and builds what is absent through the factory set by SetFactory.
 * Connect then consults a stored flag to tell an install from a session.
 */
#include "platform/attribution.hpp"

#include <cctype>
#include <utility>

#include "engine/key_value_store.hpp"
#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "engine/service_slots.hpp"

namespace platform {
namespace {

constexpr const char* kInstallKey = "AttributionInstallReported";

struct Registry {
  Attribution::Factory factory;
  std::map<std::string, std::unique_ptr<Attribution>> instances;
};

Registry& TheRegistry() {
  auto& slot = engine::ServiceSlots::Of<Registry>();
  if (!slot) slot = std::make_unique<Registry>();
  return *slot;
}

}  // namespace

Attribution& Attribution::Instance(const std::string& apiKey) {
  Registry& r = TheRegistry();
  auto it = r.instances.find(apiKey);
  if (it == r.instances.end()) {
    // An unset factory, or one that returns null, falls back to the desktop implementation.
    std::unique_ptr<Attribution> made = r.factory ? r.factory(apiKey) : nullptr;
    if (!made) made = std::make_unique<DesktopAttribution>(apiKey);
    it = r.instances.emplace(apiKey, std::move(made)).first;
  }
  return *it->second;
}

void Attribution::SetFactory(Factory factory) {
  Registry& r = TheRegistry();
  // Destroys the cached instances, so references from earlier Instance calls become invalid.
  r.instances.clear();
  r.factory = std::move(factory);
}

bool DesktopAttribution::IsWellFormedKey(const std::string& apiKey) {
  if (apiKey.size() != 32) return false;
  // The unsigned type matters: isdigit is undefined for negative char values.
  for (unsigned char c : apiKey)
    if (!std::isdigit(c) && !(c >= 'A' && c <= 'Z')) return false;
  return true;
}

DesktopAttribution::DesktopAttribution(std::string apiKey)
    : apiKey_(std::move(apiKey)), keyValid_(IsWellFormedKey(apiKey_)) {}

void DesktopAttribution::Connect() {
  if (!keyValid_) {
    engine::Log::Warning("Install attribution: the API key is not 32 upper-case letters and digits; not connected");
    return;
  }
  ++connects_;
  // The install is reported once per data folder; every later connect is a session.
  if (engine::Runtime::HasCurrent()) {
    engine::KeyValueStore& store = engine::KeyValueStore::Get();
    // Without a current runtime this flag is neither read nor set, and the connect is logged as a
    // session.
    if (store.GetInt(kInstallKey, 0) != 1) {
      store.SetInt(kInstallKey, 1);
      engine::Log::Info("Install attribution: connected; install reported");
      return;
    }
  }
  engine::Log::Info("Install attribution: connected; session reported");
}

}  // namespace platform
