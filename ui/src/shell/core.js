// The two calls into the shell. The shell places its internals on window before
// any script of the page runs; they are read on each call, not captured at load.

export function invoke(cmd, args = {}, options) {
  return window.__QUORVANTA_INTERNALS__.invoke(cmd, args, options);
}

export function transformCallback(callback, once = false) {
  return window.__QUORVANTA_INTERNALS__.transformCallback(callback, once);
}
