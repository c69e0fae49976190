// Charts for the report page, drawn as inline SVG by our own code: bars and lines over labels
// on the x axis, with a y axis of round steps (from zero, or fitted to the figures so that a
// line of large figures that change little can be read), each axis titled with its units.
// Every mark carries its figure (a data-value attribute and a title that a browser shows on
// hover), and every text is HTML-escaped, so that a chart can go straight into a page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sysop {

// One series of figures, one per label, and the colour of its marks (a CSS colour).
struct Series {
  std::string name;
  std::vector<std::int64_t> values;
  std::string colour;
};

// Where the y axis starts.
enum class YScale {
  kFromZero,  // at 0 (below it for negative figures)
  kFitted,    // at a round step below the smallest figure, when 0 would leave the figures
              // flat along the top (the smallest more than half the largest); else at 0
};

// The titles of the axes and what goes under each label.
struct ChartAxes {
  std::string x_title;  // under the labels: what they are ("Game day")
  std::string y_title;  // beside the figures, with their unit ("Credits")
  // A second line under each label (the date of a game day), one per label; empty: none.
  std::vector<std::string> notes;
  YScale scale = YScale::kFromZero;
};

// The y axis over figures: its ends, on steps of axis_step.
struct ChartScale {
  std::int64_t bottom = 0, top = 1, step = 1;
};

// The y axis that the charts draw for series on the scale asked for: from zero, ends on whole
// steps of axis_step of the figures' largest magnitude; fitted, ends on whole steps of
// axis_step of their spread (of a hundredth of the figure when they are all one, which
// then lies a step from either end).
ChartScale chart_scale(const std::vector<Series>& series, YScale scale);

// Text made safe for HTML and SVG, as element text and in quoted attributes: & < > " and '
// become references, control characters are shown in caret notation, and bytes that are no
// UTF-8 become U+FFFD.
std::string html_escape(std::string_view text);

// A bar chart: a group for each label, one bar in it per series (rect elements of class
// "bar"), titled title for screen readers. REQUIRES every series to hold a value per label.
std::string bar_chart(const std::string& title, const std::vector<std::string>& labels,
                      const std::vector<Series>& series, const ChartAxes& axes = {});

// A line chart: a polyline for each series over the labels in order, with a dot (circle of
// class "point") at each figure.
std::string line_chart(const std::string& title, const std::vector<std::string>& labels,
                       const std::vector<Series>& series, const ChartAxes& axes = {});

// A whole number with its thousands set apart: 1,234,567.
std::string grouped(std::int64_t n);

// The same figures as a table after a line of caption: a row per label, a column per series;
// with notes (one per label) a column of them after the label's, headed note_heading.
std::string figures_table(const std::string& caption, const std::string& label_heading,
                          const std::vector<std::string>& labels, const std::vector<Series>& series,
                          const std::vector<std::string>& notes = {},
                          const std::string& note_heading = {});

// The step between the y axis's lines for figures up to top: the smallest of 1, 2 or 5 times
// a power of ten that reaches top in at most five steps (1 when top is 0 or less).
std::int64_t axis_step(std::int64_t top);

}  // namespace sysop
