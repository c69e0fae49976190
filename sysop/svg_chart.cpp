// The report's charts: a frame of titled axes with round steps, bars or lines over it, a
// legend.
#include "sysop/svg_chart.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "gamedb/control_characters.h"

namespace sysop {

namespace {

// The chart's size and the room around its plot for the axes' labels and titles and the
// legend.
constexpr double kWidth = 656, kHeight = 290;
constexpr double kLeft = 96, kRight = 16, kTop = 34, kBottom = 72;
constexpr double kPlotWidth = kWidth - kLeft - kRight, kPlotHeight = kHeight - kTop - kBottom;
// The width of one character of a label under the x axis, about.
constexpr double kLabelWidth = 7.2;

std::string px(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

// The length of the UTF-8 sequence that begins at text[i], or 0 when none begins there.
std::size_t utf8_length(std::string_view text, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = b(i);
  std::size_t n = c >= 0xf0 && c <= 0xf4 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
  if (c >= 0xf5 || n == 0 || i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xc0) != 0x80) return 0;
  }
  // No overlong forms, no surrogates, nothing past U+10FFFF.
  if (n == 3 && c == 0xe0 && b(i + 1) < 0xa0) return 0;
  if (n == 3 && c == 0xed && b(i + 1) >= 0xa0) return 0;
  if (n == 4 && c == 0xf0 && b(i + 1) < 0x90) return 0;
  if (n == 4 && c == 0xf4 && b(i + 1) >= 0x90) return 0;
  return n;
}

// The y axis as drawn: a figure's height on the plot.
struct Axis : ChartScale {
  explicit Axis(const ChartScale& s) : ChartScale(s) {}
  double y(std::int64_t v) const {
    return kTop + (static_cast<double>(top) - static_cast<double>(v)) * kPlotHeight /
                      (static_cast<double>(top) - static_cast<double>(bottom));
  }
};

// v rounded down (up) to a whole number of steps, for v of any sign.
std::int64_t step_below(std::int64_t v, std::int64_t step) {
  const std::int64_t q = v / step;
  return (v % step != 0 && v < 0 ? q - 1 : q) * step;
}
std::int64_t step_above(std::int64_t v, std::int64_t step) {
  const std::int64_t q = v / step;
  return (v % step != 0 && v > 0 ? q + 1 : q) * step;
}

// -v, or the largest int64 for the one v that has no negation.
std::int64_t magnitude_of(std::int64_t v) {
  return v == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max()
                                                       : (v < 0 ? -v : v);
}

// The frame: the title for screen readers, the legend, the y axis's lines, figures and title,
// and the labels under the x axis (every one, or evenly some of them) with their notes and
// the x axis's title.
std::string frame(const std::string& title, const std::vector<std::string>& labels,
                  const std::vector<Series>& series, const Axis& a, const ChartAxes& axes) {
  std::string s =
      "<svg class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" viewBox=\"0 0 " +
      px(kWidth) + " " + px(kHeight) + "\" width=\"" + px(kWidth) + "\" height=\"" + px(kHeight) +
      "\" aria-label=\"" + html_escape(title) + "\">\n<title>" + html_escape(title) + "</title>\n";
  double x = kLeft;
  for (const Series& ser : series) {
    s += "<rect x=\"" + px(x) + "\" y=\"10\" width=\"12\" height=\"12\" fill=\"" + ser.colour +
         "\"/><text x=\"" + px(x + 17) + "\" y=\"20.5\" class=\"legend\">" + html_escape(ser.name) +
         "</text>\n";
    x += 28 + 7.5 * static_cast<double>(ser.name.size());
  }
  for (std::int64_t v = a.bottom;; v += a.step) {
    const std::string y = px(a.y(v));
    s += "<line class=\"grid\" x1=\"" + px(kLeft) + "\" x2=\"" + px(kLeft + kPlotWidth) +
         "\" y1=\"" + y + "\" y2=\"" + y + "\"/><text class=\"tick\" x=\"" + px(kLeft - 6) +
         "\" y=\"" + px(a.y(v) + 4) + "\" text-anchor=\"end\">" + grouped(v) + "</text>\n";
    if (a.top - v < a.step) break;  // the top reached (no step past it, which may overflow)
  }
  // The base line: at zero when the axis holds it, else along the bottom of a fitted axis.
  const std::string base = px(a.bottom <= 0 && a.top >= 0 ? a.y(0) : a.y(a.bottom));
  s += "<line class=\"axis\" x1=\"" + px(kLeft) + "\" x2=\"" + px(kLeft + kPlotWidth) + "\" y1=\"" +
       base + "\" y2=\"" + base + "\"/>\n";
  if (!axes.y_title.empty()) {
    const std::string mid = px(kTop + kPlotHeight / 2);
    s += "<text class=\"axis-title\" x=\"14\" y=\"" + mid + "\" transform=\"rotate(-90 14 " + mid +
         ")\" text-anchor=\"middle\">" + html_escape(axes.y_title) + "</text>\n";
  }
  const std::size_t n = labels.size();
  const double group = n == 0 ? kPlotWidth : kPlotWidth / static_cast<double>(n);
  // Labels side by side need their width and a gap: the rest are left out evenly.
  std::size_t longest = 1;
  for (const std::string& label : labels) longest = std::max(longest, label.size());
  for (const std::string& note : axes.notes) longest = std::max(longest, note.size());
  const double room = kLabelWidth * static_cast<double>(longest) + 12;
  const auto fit = static_cast<std::size_t>(std::max(1.0, kPlotWidth / room));
  const std::size_t every = n <= fit ? 1 : (n + fit - 1) / fit;
  for (std::size_t i = 0; i < n; ++i) {
    if (i % every != 0) continue;
    const std::string at = px(kLeft + (static_cast<double>(i) + 0.5) * group);
    s += "<text class=\"label\" x=\"" + at + "\" y=\"" + px(kTop + kPlotHeight + 18) +
         "\" text-anchor=\"middle\">" + html_escape(labels[i]) + "</text>\n";
    if (i < axes.notes.size()) {
      s += "<text class=\"note\" x=\"" + at + "\" y=\"" + px(kTop + kPlotHeight + 33) +
           "\" text-anchor=\"middle\">" + html_escape(axes.notes[i]) + "</text>\n";
    }
  }
  if (!axes.x_title.empty()) {
    s += "<text class=\"axis-title\" x=\"" + px(kLeft + kPlotWidth / 2) + "\" y=\"" +
         px(kHeight - 8) + "\" text-anchor=\"middle\">" + html_escape(axes.x_title) + "</text>\n";
  }
  return s;
}

std::string mark_title(const std::string& label, const Series& ser, std::int64_t v) {
  return "<title>" + html_escape(label) + ", " + html_escape(ser.name) + ": " + grouped(v) +
         "</title>";
}

}  // namespace

std::string html_escape(std::string_view raw) {
  const std::string text = gamedb::caret_notation(raw);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '&':
        out += "&amp;";
        continue;
      case '<':
        out += "&lt;";
        continue;
      case '>':
        out += "&gt;";
        continue;
      case '"':
        out += "&quot;";
        continue;
      case '\'':
        out += "&#39;";
        continue;
      default:
        break;
    }
    if (static_cast<unsigned char>(c) < 0x80) {
      out += c;
      continue;
    }
    const std::size_t n = utf8_length(text, i);
    if (n == 0) {
      out += "\xef\xbf\xbd";  // U+FFFD
      continue;
    }
    out.append(text, i, n);
    i += n - 1;
  }
  return out;
}

std::string grouped(std::int64_t n) {
  const std::uint64_t magnitude =
      n < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  const std::string digits = std::to_string(magnitude);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

ChartScale chart_scale(const std::vector<Series>& series, YScale scale) {
  std::int64_t low = 0, high = 0;
  bool any = false;
  for (const Series& s : series) {
    for (std::int64_t v : s.values) {
      low = any ? std::min(low, v) : v;
      high = any ? std::max(high, v) : v;
      any = true;
    }
  }
  // Figures that 0 would leave flat along the top (or, all below zero, along the bottom).
  const bool fitted = scale == YScale::kFitted && any &&
                      ((low > 0 && low > high / 2) || (high < 0 && high < low / 2));
  ChartScale a;
  if (fitted) {
    // Halves, so that no spread near the ends of the int64 range overflows.
    const std::int64_t half_spread = high / 2 - low / 2;
    const std::int64_t magnitude = high > 0 ? high : magnitude_of(low);
    a.step =
        axis_step(half_spread > 0 ? 2 * half_spread : std::max<std::int64_t>(magnitude / 100, 1));
    a.bottom = step_below(low, a.step);
    a.top = step_above(high, a.step);
    if (a.top == a.bottom) {  // one figure, on a step: a step either side of it
      a.bottom -= a.step;
      a.top += a.step;
    }
    return a;
  }
  low = std::min<std::int64_t>(low, 0);
  high = std::max<std::int64_t>(high, 0);
  a.step = axis_step(std::max(high, magnitude_of(low)));
  a.top = high > 0 ? step_above(high, a.step) : 0;
  a.bottom = low < 0 ? step_below(low, a.step) : 0;
  if (a.top == a.bottom) a.top = a.bottom + a.step;
  return a;
}

std::int64_t axis_step(std::int64_t top) {
  // The smallest of 1, 2 and 5 times a power of ten that reaches top in five steps or fewer.
  for (std::int64_t power = 1;; power *= 10) {
    for (std::int64_t m : {1, 2, 5}) {
      if (top <= 5 * m * power) return m * power;
    }
    if (power > std::numeric_limits<std::int64_t>::max() / 100) return power * 10;
  }
}

std::string bar_chart(const std::string& title, const std::vector<std::string>& labels,
                      const std::vector<Series>& series, const ChartAxes& axes) {
  // Bars stand on zero: their axis always holds it.
  const Axis a(chart_scale(series, YScale::kFromZero));
  std::string s = frame(title, labels, series, a, axes);
  const double group =
      labels.empty() ? kPlotWidth : kPlotWidth / static_cast<double>(labels.size());
  const double bar = group * 0.75 / static_cast<double>(std::max<std::size_t>(series.size(), 1));
  for (std::size_t i = 0; i < labels.size(); ++i) {
    for (std::size_t k = 0; k < series.size(); ++k) {
      const std::int64_t v = series[k].values[i];
      const double top = a.y(std::max<std::int64_t>(v, 0)),
                   bottom = a.y(std::min<std::int64_t>(v, 0));
      const double x =
          kLeft + static_cast<double>(i) * group + group * 0.125 + static_cast<double>(k) * bar;
      s += "<rect class=\"bar\" x=\"" + px(x) + "\" y=\"" + px(top) + "\" width=\"" + px(bar) +
           "\" height=\"" + px(bottom - top) + "\" fill=\"" + series[k].colour +
           "\" data-value=\"" + std::to_string(v) + "\">" + mark_title(labels[i], series[k], v) +
           "</rect>\n";
    }
  }
  return s + "</svg>\n";
}

std::string line_chart(const std::string& title, const std::vector<std::string>& labels,
                       const std::vector<Series>& series, const ChartAxes& axes) {
  const Axis a(chart_scale(series, axes.scale));
  std::string s = frame(title, labels, series, a, axes);
  const double group =
      labels.empty() ? kPlotWidth : kPlotWidth / static_cast<double>(labels.size());
  for (const Series& ser : series) {
    std::string points;
    for (std::size_t i = 0; i < labels.size(); ++i) {
      if (!points.empty()) points += ' ';
      points += px(kLeft + (static_cast<double>(i) + 0.5) * group) + "," + px(a.y(ser.values[i]));
    }
    s += "<polyline class=\"line\" fill=\"none\" stroke=\"" + ser.colour +
         "\" stroke-width=\"2.5\" points=\"" + points + "\"/>\n";
    for (std::size_t i = 0; i < labels.size(); ++i) {
      s += "<circle class=\"point\" cx=\"" + px(kLeft + (static_cast<double>(i) + 0.5) * group) +
           "\" cy=\"" + px(a.y(ser.values[i])) + "\" r=\"3.5\" fill=\"" + ser.colour +
           "\" data-value=\"" + std::to_string(ser.values[i]) + "\">" +
           mark_title(labels[i], ser, ser.values[i]) + "</circle>\n";
    }
  }
  return s + "</svg>\n";
}

std::string figures_table(const std::string& caption, const std::string& label_heading,
                          const std::vector<std::string>& labels, const std::vector<Series>& series,
                          const std::vector<std::string>& notes, const std::string& note_heading) {
  std::string t = "<p class=\"caption\">" + html_escape(caption) + "</p>\n<table aria-label=\"" +
                  html_escape(caption) + "\">\n<thead><tr><th scope=\"col\">" +
                  html_escape(label_heading) + "</th>";
  if (!notes.empty()) t += "<th scope=\"col\">" + html_escape(note_heading) + "</th>";
  for (const Series& s : series) t += "<th scope=\"col\">" + html_escape(s.name) + "</th>";
  t += "</tr></thead>\n<tbody>\n";
  for (std::size_t i = 0; i < labels.size(); ++i) {
    t += "<tr><th scope=\"row\">" + html_escape(labels[i]) + "</th>";
    if (!notes.empty()) {
      t += "<td class=\"note\">" + (i < notes.size() ? html_escape(notes[i]) : std::string()) +
           "</td>";
    }
    for (const Series& s : series) t += "<td>" + grouped(s.values[i]) + "</td>";
    t += "</tr>\n";
  }
  return t + "</tbody>\n</table>\n";
}

}  // namespace sysop
