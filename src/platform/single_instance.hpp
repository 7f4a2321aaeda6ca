#pragma once
// One running instance per user session: a lock held by the running instance and an
// endpoint through which a second start hands over its working folder and arguments
// (handover_text.hpp) and waits until the running instance has handled them.
//
// Windows: the named mutex "<identifier>-sim" is the lock; the endpoint is a hidden
// message-only window of class "<identifier>-sic" and title "<identifier>-siw", to which a
// second start sends the text with SendMessageW as WM_COPYDATA under the data identifier
// 1542.
// POSIX: the lock is a flock()ed file "<identifier>-sim" and the endpoint a Unix stream
// socket "<identifier>-siw", both in $XDG_RUNTIME_DIR (or a private 0700 folder under
// /tmp); only peers of the same user are heard.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/handover_text.hpp"
#include "util/expected.hpp"

namespace qv {

class SingleInstance {
 public:
  enum class Role {
    First,       // holds the lock; listen() opens the endpoint
    HandedOver,  // a running instance took the hand-over; this process ends
    Ordinary,    // the lock is held but no endpoint answers: start without the guard
  };

  // Called once for each hand-over that arrives whole, on the thread that runs the UI
  // loop (below). It must not destroy the SingleInstance; it may call release().
  using Callback = std::function<void(Handover)>;

  SingleInstance();
  ~SingleInstance();  // release()
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Takes the lock named after `identifier`. When another instance holds it, hands
  // `message` to that instance's endpoint and comes back once the instance has handled it
  // (HandedOver), or at once when no endpoint answers (Ordinary). Call once.
  Expected<Role, std::string> start(std::string_view identifier, const Handover& message);

  // First instance only: opens the endpoint and from now on delivers every whole
  // hand-over to `callback` on the calling thread, which must be the one that runs the UI
  // loop; no thread is started. Until it is called, a second start finds no endpoint and
  // runs as an Ordinary instance.
  // - POSIX: the endpoint is watched from GLib's thread-default main context of the
  //   calling thread (the global default one on the GTK main thread), so the callback runs
  //   when that loop dispatches. A peer gets a few seconds to send its whole message, and
  //   only a few may wait at once.
  // - Windows: the hidden window is created on the calling thread, so its window procedure
  //   runs the callback when that thread's message loop dispatches the WM_COPYDATA; the
  //   second start waits in SendMessageW meanwhile.
  Expected<void, std::string> listen(Callback callback);

  // Closes the endpoint and releases the lock; nothing is delivered afterwards. Safe to
  // call more than once. Windows: call it on the thread that listened, which destroys the
  // hidden window at once; from another thread the window is only asked to close.
  void release();

  struct Native;  // the back end's state; complete only inside the back end

 private:
  std::unique_ptr<Native> native_;
};

}  // namespace qv
