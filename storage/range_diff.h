// The first step of a commit, on plain buffers: the bytes a transaction holds for one range of
// a file, held against the bytes the file holds there, as the spans the journal keeps of it
// (storage/journal.h): the range's unchanged bytes before its first change in a span of their
// own, every run of changed bytes (with fewer than kMergeGap alike bytes inside it) a span,
// each later span going on with the range, and the unchanged bytes after its last change,
// so that recovery writes the range again whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "storage/status.h"

namespace storage {

// Bytes that a change left as they were, between bytes it changed, are journaled with them
// when there are fewer than this: a span's head costs about as much.
inline constexpr std::size_t kMergeGap = 8;

// Where the spans go: the span's offset in the file, the bytes the file held there (fewer
// where it ended), the bytes written there, and whether it goes on with the range of the
// span before it. A failure stops the diff and is passed up. One call a span, straight to
// its implementation (the journal's encoder, most often).
class SpanSink {
 public:
  virtual Status span(std::uint64_t offset, std::string_view before, std::string_view after,
                      bool joined) = 0;

 protected:
  ~SpanSink() = default;
};

// The spans of one held range: its bytes held at start. The calls come in the order of the
// offsets: diff() for each piece of it inside what the file held, past_end() for what lies
// past that, then finish().
class RangeSpans {
 public:
  // held and sink must outlive this object.
  RangeSpans(std::uint64_t start, std::string_view held, SpanSink& sink)
      : start_(start), held_(held), sink_(sink), put_to_(start) {}

  // The piece of the range at p: held are the range's bytes there, below the file's, n of
  // each. Each run of bytes that differ goes to the sink. into_tail: the range goes on past
  // what the file held, which ends with this piece; a run that ends fewer than kMergeGap bytes
  // before that end goes on into the bytes past it (tail_from() says where it starts) and is
  // put by past_end().
  Status diff(std::uint64_t p, const char* held, const char* below, std::size_t n, bool into_tail);
  // The range's bytes from below_end (where the file ended) to its end, all new: one span, from
  // tail_from() when a run goes on into them, its bytes before (below from there to below_end)
  // given.
  Status past_end(std::uint64_t below_end, std::string_view tail_before);
  // The unchanged bytes after the last change, when anything changed.
  Status finish();

  bool differs() const { return differs_; }
  const std::optional<std::uint64_t>& tail_from() const { return tail_from_; }

 private:
  Status put(std::uint64_t at, std::string_view was, std::string_view now);

  std::uint64_t start_;
  std::string_view held_;
  SpanSink& sink_;
  bool begun_ = false;    // a span of the range was put
  bool differs_ = false;  // a byte differs
  std::uint64_t put_to_;  // the end of the range's last span
  std::optional<std::uint64_t> tail_from_;
};

}  // namespace storage
