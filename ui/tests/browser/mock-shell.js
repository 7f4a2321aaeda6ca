// Injected into the page before its scripts run, in place of the program's shell.
// Plain browser script: no imports. Commands answer after a short delay, as real ones do.
(() => {
  const user = { id: 7, email: 'anna@example.test', is_verified: true, marzban_username: null, created_at: '2024-05-01T10:00:00Z' };
  const server = (server_id, name, flag, city) => ({
    name, flag, city, protocol: 'vless', tag: server_id, host: '', port: 443, link: '', server_id, ping_ms: null,
  });
  let status = { state: 'disconnected', server_id: null, server_name: null, connected_since: null, error: null };
  let signedIn = false;

  const handlers = {
    try_resume_session: () => (signedIn ? user : null),
    login: ({ email }) => ({ kind: 'DeviceVerificationRequired', email }),
    verify_device: ({ email, code }) => {
      if (code !== '123456') throw { Api: 'Неверный код' };
      signedIn = true;
      user.email = email;
      return user;
    },
    resend_code: () => null,
    get_subscription: () => ({
      has_subscription: true, status: 'active', expire_at: '2024-06-01', days_left: 2,
      subscription_url: '', vless_link: '',
      servers: [
        server('nl-1', 'Нидерланды', '🇳🇱', 'Amsterdam'),
        server('de-1', 'Германия', '🇩🇪', 'Frankfurt'),
        server('fi-1', 'Финляндия', '🇫🇮', 'Helsinki'),
      ],
      used_traffic_gb: 12.345, data_limit: 0, username: 'anna', frozen: false, frozen_until: null, trial_used: true,
    }),
    vpn_status: () => status,
    connect_vpn: ({ serverId }) => {
      const chosen = handlers.get_subscription().servers.find((s) => s.server_id === serverId);
      status = { state: 'connected', server_id: chosen.server_id, server_name: chosen.name, connected_since: new Date().toISOString(), error: null };
      return status;
    },
    disconnect_vpn: () => {
      status = { state: 'disconnected', server_id: null, server_name: null, connected_since: null, error: null };
      return status;
    },
    get_plans: () => [
      { key: 'trial', name: 'Пробный период, 3 дня', price: 0, old_price: null, days: 3, trial: true },
      { key: 'month', name: '1 месяц', price: 299, old_price: 399, days: 30, trial: false },
      { key: 'year', name: '12 месяцев', price: 2490, old_price: null, days: 365, trial: false },
    ],
    create_payment: ({ planKey }) =>
      planKey === 'trial'
        ? { kind: 'Trial', subscription_url: '', vless_link: '' }
        : { kind: 'Redirect', payment_id: 'pay-1', confirmation_url: '' },
    get_payment_status: () => ({ status: 'pending', plan_key: 'month' }),
    get_sessions: () => [
      { id: 1, device_name: 'Рабочий ноутбук', ip_address: '203.0.113.5', last_seen: '', created_at: '', is_current: true },
      { id: 2, device_name: 'Домашний ПК', ip_address: '198.51.100.7', last_seen: '', created_at: '', is_current: false },
    ],
    revoke_session: () => null,
    logout: () => {
      signedIn = false;
      status = { state: 'disconnected', server_id: null, server_name: null, connected_since: null, error: null };
      return null;
    },
    'plugin:event|listen': () => (window.__shell.nextEventId += 1),
    'plugin:event|unlisten': () => null,
  };

  const callbacks = new Map();
  // A test may replace a handler: window.__shell.handlers.get_subscription = () => …
  window.__shell = { calls: [], violations: [], nextEventId: 0, handlers };
  document.addEventListener('securitypolicyviolation', (e) => {
    window.__shell.violations.push(`${e.violatedDirective} ${e.blockedURI}`);
  });

  window.__QUORVANTA_INTERNALS__ = {
    invoke(cmd, args, options) {
      window.__shell.calls.push({ cmd, args: JSON.parse(JSON.stringify(args)), options: options ?? null });
      return new Promise((resolve, reject) => {
        setTimeout(() => {
          const handler = handlers[cmd];
          if (!handler) return reject(`Command ${cmd} not found`);
          try {
            resolve(handler(args));
          } catch (error) {
            reject(error);
          }
        }, 30);
      });
    },
    transformCallback(fn, once) {
      const id = callbacks.size + 1;
      callbacks.set(id, { fn, once });
      return id;
    },
  };
  window.__QUORVANTA_EVENT_INTERNALS__ = { unregisterListener() {} };
})();
