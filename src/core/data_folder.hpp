// The persistent data folder of one game process: it is created private to the user, and a
// lock file in it keeps a second game process off the same folder, so that two games never
// fight over the save file and the settings.
#pragma once

#include <optional>
#include <string>

class DataFolderLock {
 public:
  static constexpr const char* kFileName = "passchain.lock";

  // Creates dir (and its parents, readable by the user only) when missing and takes its lock.
  // Nothing, with *error set to one line, when another process holds the lock ("the game is
  // already running with the data folder ...") or the folder cannot be used. The files of a
  // folder held by another process are not touched.
  static std::optional<DataFolderLock> Acquire(const std::string& dir, std::string* error);

  DataFolderLock(DataFolderLock&& other) noexcept;
  DataFolderLock& operator=(DataFolderLock&& other) noexcept;
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;
  ~DataFolderLock();  // releases the lock; the lock file stays

  const std::string& folder() const { return folder_; }

 private:
  DataFolderLock(int fd, std::string folder) : fd_(fd), folder_(std::move(folder)) {}
  int fd_ = -1;
  std::string folder_;
};
