// Fuzz target: the decoder of the account's note on any bytes. Bytes it takes are a note of
// this version whole, so the account they give is written back as the very same bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "context/account_note.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<context::AccountNote> note = context::decode_account_note(bytes);
  if (!note) return 0;
  if (context::encode_account_note(note->account, note->in_history) != bytes) __builtin_trap();
  return 0;
}
