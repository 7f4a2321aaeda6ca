// A stand-in for the shell's internals objects: every command call is recorded and
// answered by a handler of the test; events are delivered the way the shell does it.
import { vi } from 'vitest';

export const USER = {
  id: 7,
  email: 'anna@example.test',
  is_verified: true,
  marzban_username: null,
  created_at: '2024-05-01T10:00:00Z',
};

export const SERVERS = [
  { name: 'Амстердам', flag: '🇳🇱', city: 'Amsterdam', protocol: 'vless', tag: 'nl', host: '', port: 443, link: '', server_id: 'nl-1', ping_ms: null },
  { name: 'Франкфурт', flag: '🇩🇪', city: 'Frankfurt', protocol: 'vless', tag: 'de', host: '', port: 443, link: '', server_id: 'de-1', ping_ms: 20 },
];

export function subscription(fields = {}) {
  return {
    has_subscription: true,
    status: 'active',
    expire_at: null,
    days_left: 25,
    subscription_url: '',
    vless_link: '',
    servers: SERVERS,
    used_traffic_gb: 1.5,
    data_limit: 0,
    username: null,
    frozen: false,
    frozen_until: null,
    trial_used: true,
    ...fields,
  };
}

export function vpnStatus(state, fields = {}) {
  return { state, server_id: null, server_name: null, connected_since: null, error: null, ...fields };
}

// A promise the test settles by hand, to look at a screen while a call is running.
export function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export function installShell(handlers = {}) {
  const calls = [];
  const callbacks = new Map();
  const listeners = new Map(); // eventId -> { event, handler }
  let nextCallbackId = 1;
  let nextEventId = 100;

  const shell = {
    calls,
    listeners,
    handlers: {
      try_resume_session: () => null,
      get_subscription: () => subscription(),
      vpn_status: () => vpnStatus('disconnected'),
      get_plans: () => [],
      get_sessions: () => [],
      logout: () => null,
      'plugin:event|listen': ({ event, handler }) => {
        const eventId = nextEventId++;
        listeners.set(eventId, { event, handler });
        return eventId;
      },
      'plugin:event|unlisten': () => null,
      ...handlers,
    },
    argsOf(cmd) {
      return calls.filter(([name]) => name === cmd).map(([, args]) => args);
    },
    emit(event, payload) {
      for (const [id, listener] of listeners) {
        if (listener.event === event) callbacks.get(listener.handler)({ event, id, payload });
      }
    },
  };

  window.__QUORVANTA_INTERNALS__ = {
    invoke: vi.fn((cmd, args, options) => {
      calls.push([cmd, args, options]);
      const handler = shell.handlers[cmd];
      if (!handler) return Promise.reject(`Command ${cmd} not found`);
      try {
        return Promise.resolve(handler(args));
      } catch (error) {
        return Promise.reject(error);
      }
    }),
    transformCallback: vi.fn((fn) => {
      const id = nextCallbackId++;
      callbacks.set(id, fn);
      return id;
    }),
  };
  window.__QUORVANTA_EVENT_INTERNALS__ = {
    unregisterListener: vi.fn((event, eventId) => listeners.delete(eventId)),
  };
  return shell;
}

// Rejects the way the shell does, with the error value itself.
export function fail(value) {
  return () => {
    throw value;
  };
}
