// The line said for each ignored word of a command line.
#include "context/ignored_words.h"

namespace context {

void say_ignored_words(RunContext& ctx, const std::vector<std::string>& words) {
  for (const std::string& w : words) {
    ctx.err << "orvantis: the word \"" << w
            << "\" is neither maint nor debug and is ignored (a game directory is given "
               "with -C DIR).\n";
  }
}

}  // namespace context
