// Command bridge of the window's page: calls travel to the shell over a script message
// handler with reply; the reply is an {ok, value | error} envelope in JSON text, so a
// rejection carries the command's own error value.
(function () {
  'use strict';
  if (window.__QUORVANTA_INTERNALS__) return;
  var channel = window.webkit.messageHandlers.quorvantaBridge;
  var callbacks = new Map();
  var listeners = new Map();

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
    var message;
    try {
      message = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(String(e));
    }
    return channel.postMessage(message).then(function (text) {
      var envelope = JSON.parse(text);
      if (!envelope.ok) throw envelope.error;
      if (cmd === 'plugin:event|listen' && args && typeof args.event === 'string') {
        var byId = listeners.get(args.event) || new Map();
        byId.set(envelope.value, args.handler);
        listeners.set(args.event, byId);
      }
      return envelope.value;
    });
  }

  function unregisterListener(event, eventId) {
    var byId = listeners.get(event);
    if (!byId || !byId.has(eventId)) return;
    callbacks.delete(byId.get(eventId));
    byId.delete(eventId);
  }

  Object.defineProperty(window, '__QUORVANTA_INTERNALS__', {
    value: Object.freeze({ invoke: invoke, transformCallback: transformCallback, runCallback: runCallback }),
  });
  Object.defineProperty(window, '__QUORVANTA_EVENT_INTERNALS__', {
    value: Object.freeze({ unregisterListener: unregisterListener }),
  });
})();
