// The words of a command line that are neither an option nor a game word, said once at the
// start of a run or a check.
#pragma once

#include <string>
#include <vector>

#include "context/context.h"

namespace context {

// A line on ctx.err for each of words, in their order: the word, that it is ignored, and how a
// game directory is given instead.
void say_ignored_words(RunContext& ctx, const std::vector<std::string>& words);

}  // namespace context
