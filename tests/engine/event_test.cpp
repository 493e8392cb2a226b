// Multicast events: order, identity, and changes made while invoking.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/event.hpp"
#include "engine/runtime.hpp"

using namespace engine;

namespace {

// Records handler calls as strings, so a test can compare the exact order in which an Event ran
// them. Handlers are added by Bind() or as lambdas, then Invoke() runs them while some add or
// remove handlers, and the last test destroys a handler's object between two calls.
struct Listener {
  std::vector<std::string>* out;
  std::string name;
  Event<int>* event = nullptr;
  void OnValue(int v) { out->push_back(name + std::to_string(v)); }
  void OnValueOnce(int v) {
    out->push_back(name + "once" + std::to_string(v));
    *event -= Bind(this, &Listener::OnValueOnce);
  }
};

TEST(EventTest, HandlersRunInOrderAndSameBindingRemoves) {
  std::vector<std::string> out;
  Event<int> e;
  Listener a{&out, "a"}, b{&out, "b"};
  e += Bind(&a, &Listener::OnValue);
  e += Bind(&b, &Listener::OnValue);
  e.Invoke(1);
  // A fresh Bind() of the same object and method must match the one added earlier.
  e -= Bind(&a, &Listener::OnValue);
  e.Invoke(2);
  EXPECT_EQ(out, (std::vector<std::string>{"a1", "b1", "b2"}));
}

TEST(EventTest, HandlerThatRemovesItselfWhileInvoked) {
  std::vector<std::string> out;
  Event<int> e;
  Listener a{&out, "a", &e}, b{&out, "b", &e};
  e += Bind(&a, &Listener::OnValueOnce);
  e += Bind(&b, &Listener::OnValue);
  e.Invoke(1);
  e.Invoke(2);
  EXPECT_EQ(out, (std::vector<std::string>{"aonce1", "b1", "b2"}));
  EXPECT_FALSE(e.Contains(Bind(&a, &Listener::OnValueOnce).key));
}

TEST(EventTest, ChangesDuringInvokeTakeEffectNextCallButRemovedAreSkipped) {
  std::vector<std::string> out;
  Event<int> e;
  // Declared first because the lambda captures it by reference; its key exists only after the
  // second Add().
  HandlerKey second;
  e.Add([&](int v) {
    out.push_back("first" + std::to_string(v));
    e.Add([&](int w) { out.push_back("added" + std::to_string(w)); });
    e.Remove(second);
  });
  second = e.Add([&](int v) { out.push_back("second" + std::to_string(v)); });
  e.Invoke(1);
  EXPECT_EQ(out, (std::vector<std::string>{"first1"}));
  out.clear();
  // Registers another "added" handler, which would run from a third call on, and removes a key
  // that is already gone.
  e.Invoke(2);
  EXPECT_EQ(out, (std::vector<std::string>{"first2", "added2"}));
}

struct Comp : Component {
  int calls = 0;
  void Handle() { ++calls; }
};

TEST(EventTest, HandlerOfDestroyedObjectIsSkipped) {
  Runtime rt;
  Event<> e;
  auto* o = SceneObject::Create("o");
  auto* c = o->AddComponent<Comp>();
  e += Bind(c, &Comp::Handle);
  e.Invoke();
  EXPECT_EQ(c->calls, 1);
  DestroyImmediate(o);
  e.Invoke();  // would touch freed memory at the end of the frame; must be skipped
  // The component is not read after its destruction, so getting here is the whole check.
  SUCCEED();
}

}  // namespace
