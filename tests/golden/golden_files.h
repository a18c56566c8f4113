// The checked-in golden files, as the golden tests read them.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/module_corpus.h"

namespace korvan_test {

inline constexpr const char* kRegenerate =
    "\nan intended change? write the golden files anew: cmake --build build --target golden-traces";

// The golden file's text, empty when there is none.
std::string ReadGolden(const std::string& module, const std::string& extension);
std::string MissingGolden(const std::string& module, const std::string& extension);
// Where two texts part: the first differing line, with two lines before it.
std::string FirstDifference(const std::string& expected, const std::string& actual);

}  // namespace korvan_test
