// Look-ups by type through the component index while the kinds behind a type empty and fill
// again: what a look-up learned about an empty kind must not hide the components made later.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/runtime.hpp"
#include "engine/scene_object.hpp"

using namespace engine;

namespace {

// Each type is asked for only in this file, so every test's first look-up of it is the
// index's first (the index belongs to the test's runtime).
class Shape : public Component {};
class Square : public Shape {};
class Circle : public Shape {};
class Unrelated : public Component {};

struct Emptying {
  const char* name;
  // Runs after every Square has been destroyed; `frame` ends a frame.
  std::function<void(const std::function<void()>& frame)> between;
};
void PrintTo(const Emptying& c, std::ostream* os) { *os << c.name; }

class ComponentIndexTest : public ::testing::TestWithParam<Emptying> {
 protected:
  void Frame() { rt.Step(1.0 / 60); }
  template <typename T>
  T* Make(const std::string& name) {
    return SceneObject::Create(name)->AddComponent<T>();
  }
  Runtime rt;
};

const Emptying kEmptyings[] = {
    {"BaseFirstAskedOnceTheKindIsPruned",
     [](const std::function<void()>& frame) {
       frame();  // the dead are pruned: the Square list is empty
       EXPECT_EQ(SceneObject::FindComponent<Shape>(), nullptr);
       EXPECT_TRUE(SceneObject::FindComponents<Shape>().empty());
     }},
    {"BaseFirstAskedWhileTheLastOneIsDying",
     [](const std::function<void()>& frame) {
       EXPECT_EQ(SceneObject::FindComponent<Shape>(), nullptr);
       frame();
       EXPECT_EQ(SceneObject::FindComponent<Shape>(), nullptr);
     }},
    {"EmptiedTwiceWithALookUpEachTime",
     [](const std::function<void()>& frame) {
       frame();
       EXPECT_EQ(SceneObject::FindComponent<Shape>(), nullptr);
       Destroy(&SceneObject::Create("again")->AddComponent<Square>()->gameObject());
       frame();
       EXPECT_EQ(SceneObject::FindComponent<Shape>(), nullptr);
     }},
    {"AnotherKindRefilledInBetween",
     [](const std::function<void()>& frame) {
       Destroy(SceneObject::Find("unrelated"));
       frame();
       EXPECT_EQ(SceneObject::FindComponent<Shape>(), nullptr);
       SceneObject::Create("unrelated again")->AddComponent<Unrelated>();
       EXPECT_EQ(SceneObject::FindComponent<Shape>(), nullptr);
     }},
};

}  // namespace

TEST_P(ComponentIndexTest, ALookUpByBaseFindsTheFirstComponentMadeAfterItsKindEmptied) {
  Make<Unrelated>("unrelated");
  Destroy(&Make<Square>("first square")->gameObject());
  Destroy(&Make<Square>("second square")->gameObject());
  GetParam().between([this] { Frame(); });

  Square* made = Make<Square>("new square");
  EXPECT_EQ(SceneObject::FindComponent<Shape>(), made);
  EXPECT_EQ(SceneObject::FindComponents<Shape>(), std::vector<Shape*>{made});
  EXPECT_EQ(SceneObject::FindComponent<Square>(), made);
  Frame();
  EXPECT_EQ(SceneObject::FindComponent<Shape>(), made) << "still found once the frame has ended";

  // A sibling kind made after the look-ups joins the answer, in creation order.
  Circle* circle = Make<Circle>("circle");
  EXPECT_EQ(SceneObject::FindComponents<Shape>(), (std::vector<Shape*>{made, circle}));
  EXPECT_TRUE(SceneObject::FindComponents<Unrelated>().size() <= 1u) << "no shape is taken for an unrelated type";
}

INSTANTIATE_TEST_SUITE_P(Emptyings, ComponentIndexTest, ::testing::ValuesIn(kEmptyings),
                         [](const auto& p) { return std::string(p.param.name); });
