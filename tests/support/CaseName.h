// A test-name part made from a case's description: its words run together, each capitalised, so
// "zp,X wraps in page zero" names the case ZpXWrapsInPageZero. For gtest's parameterised suites,
// whose names must be letters, digits and underscores.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace vorlix::test {

inline std::string caseName(std::string_view what) {
  std::string name;
  bool wordStart = true;
  for (const char ch : what) {
    const auto c = static_cast<unsigned char>(ch);
    if (!std::isalnum(c)) {
      wordStart = true;
      continue;
    }
    name += wordStart ? static_cast<char>(std::toupper(c)) : ch;
    wordStart = false;
  }
  return name;
}

// The generator for a suite whose parameter has a `what` description.
struct CaseNameOf {
  template <class Info>
  std::string operator()(const Info& info) const {
    return caseName(info.param.what);
  }
};

}  // namespace vorlix::test
