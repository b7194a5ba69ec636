// Type guards: AS gives what dynamic_cast gives, the first time and every
// time after, for single and multiple inheritance, subobjects at an offset,
// const records and more pairs of types than a guard's table has slots.
#include <gtest/gtest.h>

#include <vector>

#include "kernel/Lang.hpp"

namespace {

struct Msg {
  virtual ~Msg() = default;
  int id = 0;
};
struct FrameMsg : Msg {};
struct DisplayMsg : FrameMsg {};
struct OtherMsg : Msg {};

// A record with a second polymorphic base, placed after the first.
struct Named {
  virtual ~Named() = default;
  char name[24] = {};
};
struct NamedFrameMsg : FrameMsg, Named {};

// Twenty distinct message types, more than a guard table holds.
template <int N>
struct Many : Msg {};

template <int... N>
std::vector<Msg*> MakeMany(std::integer_sequence<int, N...>) {
  return {new Many<N>()...};
}

TEST(LangTest, GuardsAnswerAsDynamicCastEveryTime) {
  DisplayMsg display;
  OtherMsg other;
  NamedFrameMsg named;
  Msg* cases[] = {&display, &other, &named, static_cast<FrameMsg*>(&named), nullptr};
  for (int round = 0; round < 3; ++round) {
    for (Msg* m : cases) {
      EXPECT_EQ(AS<FrameMsg>(m), dynamic_cast<FrameMsg*>(m));
      EXPECT_EQ(AS<DisplayMsg*>(m), dynamic_cast<DisplayMsg*>(m));
      EXPECT_EQ(AS<OtherMsg>(m), dynamic_cast<OtherMsg*>(m));
      EXPECT_EQ(AS<Named>(m), dynamic_cast<Named*>(m));
      EXPECT_EQ(IS<NamedFrameMsg>(m), dynamic_cast<NamedFrameMsg*>(m) != nullptr);
      const Msg* c = m;
      EXPECT_EQ(AS<const FrameMsg>(c), dynamic_cast<const FrameMsg*>(c));
    }
  }
}

TEST(LangTest, GuardsFindSubobjectsAtAnOffset) {
  NamedFrameMsg a, b;
  Named* na = &a;
  Named* nb = &b;
  ASSERT_NE(static_cast<void*>(na), static_cast<void*>(&a));  // the second base lies further on
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(AS<NamedFrameMsg>(na), &a);
    EXPECT_EQ(AS<NamedFrameMsg>(nb), &b);
    EXPECT_EQ(AS<FrameMsg>(na), static_cast<FrameMsg*>(&a));  // across to the other base
    EXPECT_EQ(AS<Msg>(nb), static_cast<Msg*>(&b));
    EXPECT_EQ(AS<OtherMsg>(na), nullptr);
  }
}

TEST(LangTest, GuardsKeepRightWhenTypesShareSlots) {
  std::vector<Msg*> many = MakeMany(std::make_integer_sequence<int, 20>());
  DisplayMsg display;
  many.push_back(&display);
  for (int round = 0; round < 4; ++round)
    for (Msg* m : many) {
      EXPECT_EQ(AS<FrameMsg>(m), dynamic_cast<FrameMsg*>(m));
      EXPECT_EQ(AS<Many<7>>(m), dynamic_cast<Many<7>*>(m));
    }
  for (Msg* m : many)
    if (m != &display) delete m;
}

TEST(LangTest, UpcastsNeedNoTest) {
  DisplayMsg display;
  DisplayMsg* d = &display;
  EXPECT_EQ(AS<Msg>(d), static_cast<Msg*>(&display));
  DisplayMsg* none = nullptr;
  EXPECT_EQ(AS<FrameMsg>(none), nullptr);
}

}  // namespace
