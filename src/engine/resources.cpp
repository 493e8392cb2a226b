// Data assets from the assets folder and the process-wide template registry.
#include "engine/resources.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "engine/file_util.hpp"
#include "engine/json_parse.hpp"
#include "engine/log.hpp"
#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"

namespace engine {
namespace fs = std::filesystem;

namespace {

std::map<std::string, std::unique_ptr<Template>>& Registry() {
  static std::map<std::string, std::unique_ptr<Template>> r;
  return r;
}

// A relative path that stays inside its folder: no root, no "..".
bool StaysInside(const std::string& relative) {
  const fs::path p(relative);
  if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
  for (const auto& part : p)
    if (part == "..") return false;
  return true;
}

enum class ReadResult { Ok, Missing, Failed };

// Reads a whole file; Missing when nothing is there, Failed (warning logged) when unreadable.
ReadResult ReadWhole(const std::string& path, std::string& out) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (status.type() == fs::file_type::not_found) return ReadResult::Missing;
  if (ec) {
    Log::Warning("Cannot read resource " + path + ": " + ec.message());
    return ReadResult::Failed;
  }
  std::string error;
  std::optional<std::string> bytes = ReadFile(path, &error, kMaxReadBytes, FinalLink::Follow);
  if (!bytes) {
    Log::Warning("Resource unreadable: " + error);
    return ReadResult::Failed;
  }
  out = std::move(*bytes);
  return ReadResult::Ok;
}

// Ends a construction batch even when the builder throws.
struct BatchScope {
  Runtime& rt;
  explicit BatchScope(Runtime& r) : rt(r) { rt.BeginBatch(); }
  ~BatchScope() { rt.EndBatch(); }
  BatchScope(const BatchScope&) = delete;
  BatchScope& operator=(const BatchScope&) = delete;
};

}  // namespace

std::string Resources::AssetPath(const std::string& relative) {
  if (!StaysInside(relative)) {
    Log::Warning("Refused asset path '" + relative + "': it leaves the assets folder");
    return {};
  }
  return (fs::path(Runtime::Current().assetsDir()) / relative).string();
}

std::optional<nlohmann::json> Resources::LoadJson(const std::string& path) {
  const std::string file = AssetPath("resources/" + path + ".json");
  if (file.empty()) return std::nullopt;
  std::string text;
  if (ReadWhole(file, text) != ReadResult::Ok) return std::nullopt;
  try {
    return ParseJson(text);
  } catch (const nlohmann::json::parse_error& e) {
    Log::Warning("Resource " + file + " is not valid JSON (byte " + std::to_string(e.byte) + "): " + e.what());
  } catch (const nlohmann::json::exception& e) {
    // A number too large for a double ("1e999") is refused with an out-of-range error instead.
    Log::Warning("Resource " + file + " is not valid JSON: " + e.what());
  }
  return std::nullopt;
}

std::optional<std::string> Resources::LoadText(const std::string& path, const std::string& ext) {
  std::string suffix = ext;
  if (!suffix.empty() && suffix.front() != '.') suffix.insert(suffix.begin(), '.');
  const std::string file = AssetPath("resources/" + path + suffix);
  if (file.empty()) return std::nullopt;
  std::string text;
  if (ReadWhole(file, text) != ReadResult::Ok) return std::nullopt;
  return text;
}

std::shared_ptr<Texture> Resources::LoadTexture(const std::string& path) {
  for (const char* ext : {".png", ".jpg", ".jpeg"}) {
    const std::string file = AssetPath("resources/" + path + ext);
    if (file.empty()) return nullptr;
    std::error_code ec;
    if (fs::exists(file, ec)) return Texture::Load(file);
  }
  return nullptr;
}

void Resources::Register(const std::string& path, Template::Builder builder, std::optional<std::type_index> root) {
  auto& slot = Registry()[path];
  if (!slot) slot = std::make_unique<Template>();
  slot->path_ = path;
  slot->builder_ = std::move(builder);
  slot->rootType_ = root;
}

const Template* Resources::LoadTemplate(const std::string& path) {
  auto it = Registry().find(path);
  if (it == Registry().end() || !it->second->builder_) return nullptr;
  return it->second.get();
}

void Resources::UnregisterTemplate(const std::string& path) {
  auto it = Registry().find(path);
  if (it == Registry().end()) return;
  // The Template object stays, so pointers held elsewhere do not dangle.
  it->second->builder_ = nullptr;
  it->second->rootType_.reset();
}

SceneObject* Instantiate(const Template& tmpl, SceneObject* parent) {
  if (!tmpl.builder()) {
    Log::Warning("Template '" + tmpl.path() + "' has no builder");
    return nullptr;
  }
  Runtime& rt = Runtime::Current();
  SceneObject* root = nullptr;
  {
    BatchScope batch(rt);
    root = tmpl.builder()(parent);
    // A builder that ignored its parent still gets its tree placed where it was asked.
    if (root && parent && root->parent() != parent) root->SetParent(parent, false);
  }
  if (!root) {
    Log::Warning("Template '" + tmpl.path() + "' built nothing");
    return nullptr;
  }
  // An Awake of the new tree may have destroyed it again.
  if (root->destroying()) return nullptr;
  if (const auto& type = tmpl.rootType()) {
    bool found = false;
    for (const auto& c : root->components()) {
      const Component& comp = *c;
      if (std::type_index(typeid(comp)) == *type) found = true;
    }
    if (!found) Log::Warning("Template '" + tmpl.path() + "': its root '" + root->name() + "' lacks its declared component");
  }
  return root;
}

}  // namespace engine
