// Run in the page by qv-shell-test-app (--test-eval) for the exit test: reports the
// deep-link facility's current link, signs in and connects, then "done".
(async function () {
  const internals = window.__QUORVANTA_INTERNALS__;
  const report = (check, fields) =>
    internals.invoke('test_report', { line: JSON.stringify(Object.assign({ check: check }, fields)) });
  const settle = (promise) =>
    promise.then((value) => ({ ok: true, value: value }), (error) => ({ ok: false, error: error }));

  await report('deep-link', await settle(internals.invoke('plugin:deep-link|get_current', {})));
  await report('login', await settle(internals.invoke('login', { email: 'a@example.org', password: 'pw' })));
  await report('connect', await settle(internals.invoke('connect_vpn', { serverId: null })));
  await report('done', {});
})();
