// The insult words with which most refusals end.
#pragma once

#include <cstddef>
#include <iterator>

#include "context/context.h"

namespace service {

inline constexpr const char* insult_words[] = {"futar",  "ork",          "squirm",   "rat",
                                               "worm",   "son of a fed", "smurf",    "alien",
                                               "stuper", "freak",        "meshugga", "sissy"};

// One of the insult words: the entry at a draw of the run's generator modulo their count.
inline const char* pick_insult(context::RunContext& ctx) {
  return insult_words[static_cast<std::size_t>(ctx.random.draw()) % std::size(insult_words)];
}

}  // namespace service
