#pragma once
// Owns one GLib source attached to a main context; private to the POSIX back ends.
#include <glib-unix.h>
#include <glib.h>

#include <chrono>
#include <utility>

namespace qv {

class GlibSource {
 public:
  GlibSource() = default;
  GlibSource(GlibSource&& other) noexcept : source_(std::exchange(other.source_, nullptr)) {}
  GlibSource& operator=(GlibSource&& other) noexcept {
    if (this != &other) {
      reset();
      source_ = std::exchange(other.source_, nullptr);
    }
    return *this;
  }
  GlibSource(const GlibSource&) = delete;
  GlibSource& operator=(const GlibSource&) = delete;
  ~GlibSource() { reset(); }

  // Calls `callback(fd, condition, data)` whenever `fd` is readable or hung up.
  static GlibSource fd_watch(GMainContext* context, int fd, int priority, GUnixFDSourceFunc callback, void* data) {
    return attach(context, g_unix_fd_source_new(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR)),
                  priority, G_SOURCE_FUNC(callback), data);
  }

  // Calls `callback(data)` once `delay` has passed (and again after each further delay
  // while it answers G_SOURCE_CONTINUE).
  static GlibSource timer(GMainContext* context, std::chrono::milliseconds delay, GSourceFunc callback, void* data) {
    return attach(context, g_timeout_source_new(static_cast<guint>(delay.count())), G_PRIORITY_DEFAULT, callback,
                  data);
  }

  explicit operator bool() const { return source_ != nullptr; }
  // Detaches the source; safe from within its own callback.
  void reset() {
    if (source_ == nullptr) return;
    g_source_destroy(source_);
    g_source_unref(std::exchange(source_, nullptr));
  }

 private:
  static GlibSource attach(GMainContext* context, GSource* source, int priority, GSourceFunc callback, void* data) {
    g_source_set_priority(source, priority);
    g_source_set_callback(source, callback, data, nullptr);
    g_source_attach(source, context);
    GlibSource owned;
    owned.source_ = source;
    return owned;
  }

  GSource* source_ = nullptr;
};

}  // namespace qv
