// Charts for the report page, drawn as inline SVG by our own code: bars and lines over labels
// on the x axis, with a y axis of round steps from zero. Every mark carries its figure (a
// data-value attribute and a title that a browser shows on hover), and every text is
// HTML-escaped, so that a chart can go straight into a page.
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

// Text made safe for HTML and SVG, as element text and in quoted attributes: & < > " and '
// become references, control characters are shown in caret notation, and bytes that are no
// UTF-8 become U+FFFD.
std::string html_escape(std::string_view text);

// A bar chart: a group for each label, one bar in it per series (rect elements of class
// "bar"), titled title for screen readers. REQUIRES every series to hold a value per label.
std::string bar_chart(const std::string& title, const std::vector<std::string>& labels,
                      const std::vector<Series>& series);

// A line chart: a polyline for each series over the labels in order, with a dot (circle of
// class "point") at each figure.
std::string line_chart(const std::string& title, const std::vector<std::string>& labels,
                       const std::vector<Series>& series);

// The same figures as a table after a line of caption: a row per label, a column per series.
std::string figures_table(const std::string& caption, const std::string& label_heading,
                          const std::vector<std::string>& labels,
                          const std::vector<Series>& series);

// The step between the y axis's lines for figures up to top: the smallest of 1, 2 or 5 times
// a power of ten that reaches top in at most five steps (1 when top is 0 or less).
std::int64_t axis_step(std::int64_t top);

}  // namespace sysop
