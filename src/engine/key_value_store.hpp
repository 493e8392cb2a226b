// Key-value store (placeholder until the storage module lands).
#pragma once
#include <string>
namespace engine {
class KeyValueStore {
 public:
  explicit KeyValueStore(std::string path) : path_(std::move(path)) {}
 private:
  std::string path_;
};
}  // namespace engine
