// Matching a refusal that ends in an insult word, which the run's generator picks.
#pragma once

#include <string>

#include "service/insult.h"

namespace test_support {

// Whether text is prefix, then one of the insult words, then suffix.
inline bool insulting(const std::string& text, const std::string& prefix,
                      const std::string& suffix = "!") {
  if (text.size() < prefix.size() + suffix.size() || text.compare(0, prefix.size(), prefix) != 0 ||
      text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  const std::string word = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
  for (const char* w : service::insult_words) {
    if (word == w) return true;
  }
  return false;
}

// Whether text is expected with "{insult}" standing for any one of the insult words (and
// expected itself when it holds none).
inline bool matches_with_insult(const std::string& expected, const std::string& text) {
  const std::size_t at = expected.find("{insult}");
  if (at == std::string::npos) return expected == text;
  return insulting(text, expected.substr(0, at), expected.substr(at + 8));
}

}  // namespace test_support
