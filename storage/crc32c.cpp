// The Castagnoli CRC, by the processor's own CRC-32C instruction where it has one, else eight
// bytes at a time in portable code ("slicing by 8"): eight tables of 256 entries, made at
// compile time, where table k gives the CRC of a byte followed by k zero bytes, so that eight
// bytes are folded into the register with eight look-ups and no loop over their bits.
//
// The instructions (SSE4.2's crc32 on x86-64, CRC32C* of the ARMv8 CRC extension on aarch64)
// work on the same reflected register as the tables, so both give the same bits. The build
// targets the base instruction set of each processor, which has neither: each is compiled into
// one function of its own, for that instruction set only, and the program asks the processor
// once, on the first call, whether it may run it.
#include "storage/crc32c.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <nmmintrin.h>
#define ORVANTIS_CRC32C_SSE42 1
#elif defined(__aarch64__) && defined(__linux__) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#include <arm_acle.h>
#include <sys/auxv.h>
#define ORVANTIS_CRC32C_ARMV8 1
#endif

namespace storage {
namespace {

constexpr std::uint32_t kReflectedPolynomial = 0x82F63B78u;  // 0x1EDC6F41 with its bits reversed

using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables make_tables() {
  Tables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t r = i;
    for (int bit = 0; bit < 8; ++bit) r = (r & 1u) != 0 ? (r >> 1) ^ kReflectedPolynomial : r >> 1;
    t[0][i] = r;
  }
  for (std::size_t k = 1; k < 8; ++k) {
    for (std::size_t i = 0; i < 256; ++i) t[k][i] = t[0][t[k - 1][i] & 0xffu] ^ (t[k - 1][i] >> 8);
  }
  return t;
}

constexpr Tables kTables = make_tables();

// Four bytes as a little-endian number, whatever the host's byte order.
std::uint32_t load_le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

#if defined(ORVANTIS_CRC32C_SSE42) || defined(ORVANTIS_CRC32C_ARMV8)
// Eight bytes as the processor loads them, from any address: the instructions below take them
// so, on the little-endian processors they are compiled for, the first byte lowest.
std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
#endif

#if defined(ORVANTIS_CRC32C_SSE42)
__attribute__((target("sse4.2"))) std::uint32_t crc32c_sse42(std::uint32_t crc, const void* data,
                                                             std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::uint64_t r = ~crc;
  for (; n >= 8; n -= 8, p += 8) r = _mm_crc32_u64(r, load64(p));
  auto r32 = static_cast<std::uint32_t>(r);
  for (; n > 0; --n, ++p) r32 = _mm_crc32_u8(r32, *p);
  return ~r32;
}
#endif

#if defined(ORVANTIS_CRC32C_ARMV8)
__attribute__((target("+crc"))) std::uint32_t crc32c_armv8(std::uint32_t crc, const void* data,
                                                           std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::uint32_t r = ~crc;
  for (; n >= 8; n -= 8, p += 8) r = __crc32cd(r, load64(p));
  for (; n > 0; --n, ++p) r = __crc32cb(r, *p);
  return ~r;
}
#endif

using Crc32cFunction = std::uint32_t (*)(std::uint32_t, const void*, std::size_t);

struct Implementation {
  Crc32cFunction function;
  const char* name;
};

Implementation choose() {
#if defined(ORVANTIS_CRC32C_SSE42)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("sse4.2")) return {crc32c_sse42, "sse4.2"};
#elif defined(ORVANTIS_CRC32C_ARMV8)
  if ((getauxval(AT_HWCAP) & HWCAP_CRC32) != 0) return {crc32c_armv8, "armv8-crc"};
#endif
  return {crc32c_portable, "portable"};
}

// Chosen on the first call, whichever comes first (a static's initialiser runs once, even when
// two threads reach it together).
const Implementation& chosen() {
  static const Implementation implementation = choose();
  return implementation;
}

}  // namespace

std::uint32_t crc32c_portable(std::uint32_t crc, const void* data, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::uint32_t r = ~crc;
  for (; n >= 8; n -= 8, p += 8) {
    const std::uint32_t lo = r ^ load_le32(p);
    const std::uint32_t hi = load_le32(p + 4);
    r = kTables[7][lo & 0xffu] ^ kTables[6][(lo >> 8) & 0xffu] ^ kTables[5][(lo >> 16) & 0xffu] ^
        kTables[4][lo >> 24] ^ kTables[3][hi & 0xffu] ^ kTables[2][(hi >> 8) & 0xffu] ^
        kTables[1][(hi >> 16) & 0xffu] ^ kTables[0][hi >> 24];
  }
  for (; n > 0; --n, ++p) r = kTables[0][(r ^ *p) & 0xffu] ^ (r >> 8);
  return ~r;
}

std::uint32_t crc32c(std::uint32_t crc, const void* data, std::size_t n) {
  return chosen().function(crc, data, n);
}

const char* crc32c_implementation() { return chosen().name; }

}  // namespace storage
