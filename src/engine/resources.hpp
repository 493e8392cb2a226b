// Resources: data assets read from the assets folder, and templates (registered builders of
// object trees) that are instantiated by path.
//
// Data assets live at <assets>/resources/<path>.json. Paths are relative and may not leave the
// assets folder ("..", absolute paths are refused with a warning). The template registry is
// process-wide; registering a path again replaces its builder in place, so a Template* handed
// out earlier stays valid.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>

#include <nlohmann/json.hpp>

#include "engine/texture.hpp"

namespace engine {

class SceneObject;

// A registered builder of an object tree, and the component type its root carries (if declared).
class Template {
 public:
  // Creates the tree under parent (nullptr: a root of the active scene) and returns its root.
  using Builder = std::function<SceneObject*(SceneObject* parent)>;

  const std::string& path() const { return path_; }
  // True when the root was declared to carry exactly a T (not a class derived from T).
  template <typename T>
  bool RootIs() const {
    return rootType_ && *rootType_ == std::type_index(typeid(T));
  }
  const std::optional<std::type_index>& rootType() const { return rootType_; }
  const Builder& builder() const { return builder_; }

 private:
  friend class Resources;
  std::string path_;
  Builder builder_;
  std::optional<std::type_index> rootType_;
};

class Resources {
 public:
  // Full path of a file under the assets folder; empty (with a warning) when `relative` is
  // absolute or climbs out with "..".
  static std::string AssetPath(const std::string& relative);
  // The data asset <assets>/resources/<path>.json. Nothing when the file does not exist (no
  // log: callers decide), or when it cannot be read or parsed (a warning names the file and why).
  static std::optional<nlohmann::json> LoadJson(const std::string& path);
  // The text file <assets>/resources/<path>.<ext> (ext with or without its dot); same rules.
  static std::optional<std::string> LoadText(const std::string& path, const std::string& ext = ".txt");
  // The image <assets>/resources/<path>.png (or .jpg); nothing when missing, a warning when broken.
  static std::shared_ptr<Texture> LoadTexture(const std::string& path);

  // Registers (or replaces) the template at path; its root carries the component RootComponent.
  template <typename RootComponent>
  static void RegisterTemplate(const std::string& path, Template::Builder builder) {
    Register(path, std::move(builder), std::type_index(typeid(RootComponent)));
  }
  // Registers (or replaces) a template whose root type is not declared.
  static void RegisterTemplate(const std::string& path, Template::Builder builder) {
    Register(path, std::move(builder), std::nullopt);
  }
  // The template registered at path (exact spelling), or nullptr.
  static const Template* LoadTemplate(const std::string& path);
  // Forgets the template at path; pointers to it then refer to a template that builds nothing.
  static void UnregisterTemplate(const std::string& path);

 private:
  static void Register(const std::string& path, Template::Builder builder, std::optional<std::type_index> root);
};

// Builds the template's tree under parent inside a construction batch: Awake/OnEnable run for
// the new objects, in creation order, once the whole tree exists. Returns the root, or nullptr
// (with a warning) when the builder made nothing.
SceneObject* Instantiate(const Template& tmpl, SceneObject* parent = nullptr);

}  // namespace engine
