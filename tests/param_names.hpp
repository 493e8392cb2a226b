// Readable names for parameterized tests, so that a failure names its case instead of a byte
// dump of the parameter: the case's own `name` member.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace testnames {

struct ByName {
  template <typename P>
  std::string operator()(const ::testing::TestParamInfo<P>& param) const {
    return std::string(param.param.name);
  }
};

}  // namespace testnames
