// Opening a shared library at run time and filling a table of its functions, for the libraries
// the game loads only when it first needs them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace engine {

// Opens `file` (its symbols kept to itself) and has `resolve` look up the caller's functions in
// `handle`, naming in `missing` the first one it did not find. On success the library stays open:
// the caller keeps pointers into it. On a failure it is closed again and `why` says what failed
// (the loader's message, or which function the file lacks).
bool OpenLibrary(const std::string& file, const std::function<void(void* handle, std::string& missing)>& resolve,
                 std::string& why);

// A library's function table and the outcome of loading it, kept: the first Get tries, later ones
// answer the same until Forget. Not locked: its owner holds a lock around it.
template <typename Table>
class KeptTable {
 public:
  // The table, filling it with fill(table, why) unless a try has been made; nullptr with the
  // reason in *why when the try failed.
  template <typename Fill>
  const Table* Get(Fill&& fill, std::string* why) {
    if (!loaded_) {
      Table t;
      std::string error;
      loaded_ = fill(t, error);
      if (*loaded_) {
        table_ = t;
        why_.clear();
      } else {
        why_ = std::move(error);
      }
    }
    if (*loaded_) return &table_;
    if (why) *why = why_;
    return nullptr;
  }
  bool tried() const { return loaded_.has_value(); }
  void Forget() { loaded_.reset(); }

 private:
  std::optional<bool> loaded_;  // empty: not tried yet
  std::string why_;             // why the last try failed
  Table table_;                 // filled once a try succeeds; its libraries are never closed
};

}  // namespace engine
