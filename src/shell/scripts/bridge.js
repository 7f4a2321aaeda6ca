// Command bridge of the window's page: each call goes to the shell as JSON text
// {id, cmd, args} over a script message handler; the shell settles it later by running
// answer(id, ok, value text), so a rejection carries the command's own error value.
(function () {
  'use strict';
  if (window.__QUORVANTA_INTERNALS__) return;
  // WebView2's channel on Windows, WebKit's script message handler elsewhere.
  var channel =
    window.chrome && window.chrome.webview ? window.chrome.webview : window.webkit.messageHandlers.quorvantaBridge;
  var callbacks = new Map();
  var listeners = new Map();
  var pending = new Map();
  var lastCall = 0;

  function newId() {
    var id;
    do {
      id = window.crypto.getRandomValues(new Uint32Array(1))[0];
    } while (id === 0 || callbacks.has(id));
    return id;
  }

  function transformCallback(fn, once) {
    var id = newId();
    callbacks.set(id, function (data) {
      if (once) callbacks.delete(id);
      if (typeof fn === 'function') return fn(data);
    });
    return id;
  }

  function runCallback(id, data) {
    var fn = callbacks.get(id);
    if (fn) fn(data);
  }

  function invoke(cmd, args, options) {
    var id = ++lastCall;
    var message;
    try {
      // The id first: the shell can name it without reading the rest.
      message = JSON.stringify({ id: id, cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(String(e));
    }
    return new Promise(function (resolve, reject) {
      pending.set(id, { resolve: resolve, reject: reject });
      try {
        channel.postMessage(message);
      } catch (e) {
        pending.delete(id);
        reject(String(e));
      }
    }).then(function (value) {
      if (cmd === 'plugin:event|listen' && args && typeof args.event === 'string') {
        var byId = listeners.get(args.event) || new Map();
        byId.set(value, args.handler);
        listeners.set(args.event, byId);
      }
      return value;
    });
  }

  // Called by the shell, once per call.
  function answer(id, ok, text) {
    var call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (ok) {
      call.resolve(JSON.parse(text));
    } else {
      call.reject(JSON.parse(text));
    }
  }

  function unregisterListener(event, eventId) {
    var byId = listeners.get(event);
    if (!byId || !byId.has(eventId)) return;
    callbacks.delete(byId.get(eventId));
    byId.delete(eventId);
  }

  Object.defineProperty(window, '__QUORVANTA_INTERNALS__', {
    value: Object.freeze({ invoke: invoke, transformCallback: transformCallback, runCallback: runCallback, answer: answer }),
  });
  Object.defineProperty(window, '__QUORVANTA_EVENT_INTERNALS__', {
    value: Object.freeze({ unregisterListener: unregisterListener }),
  });
})();
