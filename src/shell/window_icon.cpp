/*
 * Renders the logo into a WindowIcon::kSize square with cairo, working in 40-unit coordinates
 * scaled to the pixel size. It draws a gradient-filled rounded square, then strokes a white shield
 * outline and a check mark. The cairo surface is then converted pixel by pixel into the icon's
 * straight-alpha RGBA bytes.
 */
#include "shell/window_icon.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace qv::shell {
namespace {

// Traces four quarter-circle corners clockwise from the top right; each arc joins the last with a
// straight edge. The new sub-path keeps any earlier point from being joined in. With size 40 and
// radius 11, the corner centres lie at 11 and 29.
void rounded_rect(cairo_t* cr, double size, double radius) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, size - radius, radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, size - radius, size - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, radius, size - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, radius, radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

}  // namespace

WindowIcon draw_window_icon() {
  constexpr int n = WindowIcon::kSize;
  WindowIcon icon;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, n, n);
  cairo_t* cr = cairo_create(surface);
  // The logo is drawn on a 40-unit square.
  cairo_scale(cr, n / 40.0, n / 40.0);

  // The gradient runs diagonally from the top-left corner to the bottom-right one.
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 40, 40);
  cairo_pattern_add_color_stop_rgb(gradient, 0, 0x4f / 255.0, 0x86 / 255.0, 0xf5 / 255.0);
  cairo_pattern_add_color_stop_rgb(gradient, 1, 0x6c / 255.0, 0x63 / 255.0, 0xff / 255.0);
  rounded_rect(cr, 40, 11);
  cairo_set_source(cr, gradient);
  cairo_fill(cr);
  cairo_pattern_destroy(gradient);

  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 2);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // Shield: M20 8L30 12.5V19C30 25.5 25.9 30.9 20 32.5C14.1 30.9 10 25.5 10 19V12.5L20 8Z
  cairo_move_to(cr, 20, 8);
  cairo_line_to(cr, 30, 12.5);
  cairo_line_to(cr, 30, 19);
  cairo_curve_to(cr, 30, 25.5, 25.9, 30.9, 20, 32.5);
  cairo_curve_to(cr, 14.1, 30.9, 10, 25.5, 10, 19);
  cairo_line_to(cr, 10, 12.5);
  cairo_close_path(cr);
  cairo_stroke(cr);
  // Check mark: M15.5 19.5L18.5 22.5L24.5 16
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, 15.5, 19.5);
  cairo_line_to(cr, 18.5, 22.5);
  cairo_line_to(cr, 24.5, 16);
  cairo_stroke(cr);

  cairo_destroy(cr);
  cairo_surface_flush(surface);
  // Cairo holds premultiplied native-endian ARGB; the icon is straight RGBA bytes.
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < n; ++y) {
    // Rows are stride bytes apart, and a stride may be larger than n times 4.
    const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
    for (int x = 0; x < n; ++x) {
      const uint32_t p = row[x];
      const unsigned a = p >> 24;
      auto channel = [&](int shift) -> std::uint8_t {
        const unsigned c = (p >> shift) & 0xff;
        // Undoes premultiplication with rounding. For example, c 64 and a 128 give (16320 + 64) /
        // 128 = 128. A fully transparent pixel gives 0, and min caps the result at 255.
        return a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (c * 255 + a / 2) / a));
      };
      std::uint8_t* out = &icon.rgba[static_cast<size_t>((y * n + x) * 4)];
      // Read as a native 32-bit word, red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to
      // 7, with alpha above them.
      out[0] = channel(16);
      out[1] = channel(8);
      out[2] = channel(0);
      out[3] = static_cast<std::uint8_t>(a);
    }
  }
  cairo_surface_destroy(surface);
  return icon;
}

}  // namespace qv::shell
