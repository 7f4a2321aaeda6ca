#include "shell/gtk/main_window.hpp"

#include <gdk/x11/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace qv::shell {
namespace {

struct WindowData {
  WindowConfig config;
  WindowIcon icon;
  bool centred = false;
};

// X11 has no icon API in GTK 4: set _NET_WM_ICON (width, height, then ARGB pixels).
void set_x11_icon(Display* display, Window xid, const WindowIcon& icon) {
  std::vector<unsigned long> data;
  data.reserve(2 + WindowIcon::kSize * WindowIcon::kSize);
  data.push_back(WindowIcon::kSize);
  data.push_back(WindowIcon::kSize);
  for (size_t i = 0; i < icon.rgba.size(); i += 4) {
    const unsigned long r = icon.rgba[i], g = icon.rgba[i + 1], b = icon.rgba[i + 2], a = icon.rgba[i + 3];
    data.push_back((a << 24) | (r << 16) | (g << 8) | b);
  }
  XChangeProperty(display, xid, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
}

// GTK 4 cannot place a window; on X11 the surface is moved to the monitor's centre.
void centre_x11(GtkWindow* window, Display* display, Window xid, GdkSurface* surface, const WindowConfig& config) {
  GdkDisplay* gdk_display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkMonitor* monitor = gdk_display_get_monitor_at_surface(gdk_display, surface);
  if (!monitor) {
    GListModel* monitors = gdk_display_get_monitors(gdk_display);
    if (g_list_model_get_n_items(monitors) == 0) return;
    monitor = GDK_MONITOR(g_list_model_get_item(monitors, 0));
    g_object_unref(monitor);  // the list keeps it
  }
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_surface_get_scale_factor(surface);
  const int x = area.x * scale + (area.width * scale - config.width * scale) / 2;
  const int y = area.y * scale + (area.height * scale - config.height * scale) / 2;
  XMoveWindow(display, xid, x < 0 ? 0 : x, y < 0 ? 0 : y);
}

void on_map(GtkWidget* widget, gpointer user_data) {
  auto* data = static_cast<WindowData*>(user_data);
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
  if (!surface || !GDK_IS_X11_SURFACE(surface)) return;
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  const Window xid = gdk_x11_surface_get_xid(surface);
  set_x11_icon(display, xid, data->icon);
  if (data->config.center && !data->centred) {
    data->centred = true;
    centre_x11(GTK_WINDOW(widget), display, xid, surface, data->config);
  }
  XFlush(display);
}

}  // namespace

GtkWindow* create_window(const WindowConfig& config, const WindowIcon& icon, WebKitWebView* view) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  // The web view asks for the minimum size. GTK 4 has no maximum size of its own: a
  // window whose maximum is its minimum is held there by not being resizable.
  gtk_widget_set_size_request(GTK_WIDGET(view), config.min_width, config.min_height);
  const bool fixed_size = config.max_width == config.min_width && config.max_height == config.min_height;
  gtk_window_set_resizable(window, config.resizable && !fixed_size);
  gtk_window_set_child(window, GTK_WIDGET(view));
  auto* data = new WindowData{config, icon};
  g_signal_connect_data(window, "map", G_CALLBACK(on_map), data,
                        [](gpointer d, GClosure*) { delete static_cast<WindowData*>(d); }, GConnectFlags{});
  return window;
}

}  // namespace qv::shell
