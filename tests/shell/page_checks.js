// Run in the window's page by qv-shell-test-app (--test-eval). Each check reports one JSON
// line {"check": name, ...} through the test command "test_report"; "done" comes last.
(async function () {
  const internals = window.__QUORVANTA_INTERNALS__;
  const report = (check, fields) =>
    internals.invoke('test_report', { line: JSON.stringify(Object.assign({ check: check }, fields)) });
  const settle = (promise) =>
    promise.then((value) => ({ ok: true, value: value }), (error) => ({ ok: false, error: error }));

  async function run(name, body) {
    try {
      await report(name, await body());
    } catch (e) {
      await report(name, { exception: String(e) });
    }
  }

  await run('served-index', async () => {
    const response = await fetch('/index.html');
    return { status: response.status, type: response.headers.get('content-type'),
             csp: response.headers.get('content-security-policy') };
  });

  await run('missing-asset', async () => {
    const response = await fetch('/assets/no-such-file.js');
    return { status: response.status };
  });

  await run('inline-script', async () => {
    const violations = [];
    document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
    const script = document.createElement('script');
    script.textContent = 'window.__inlineRan = true;';
    document.head.appendChild(script);
    await new Promise((resolve) => setTimeout(resolve, 200));
    return { ran: window.__inlineRan === true, violations: violations };
  });

  await run('concurrent-calls', async () => {
    const calls = [];
    for (let i = 0; i < 50; i++) {
      const value = { index: i, text: 'call ' + i, nested: [i, { even: i % 2 === 0 }] };
      calls.push(settle(internals.invoke('test_echo', { value: value, delayMs: (i * 7) % 40 })));
    }
    const answers = await Promise.all(calls);
    // The shell writes object members in key order, so compare member by member.
    const wrong = answers.filter((a, i) => {
      const v = a.ok && a.value && a.value.value;
      return !v || v.index !== i || v.text !== 'call ' + i || v.nested.length !== 2 || v.nested[0] !== i ||
        v.nested[1].even !== (i % 2 === 0);
    });
    const statuses = await Promise.all(Array.from({ length: 10 }, () => settle(internals.invoke('vpn_status', {}))));
    return { answered: answers.length, wrong: wrong.length, statuses: statuses };
  });

  await run('refused-and-unknown', async () => ({
    alwaysOnTop: await settle(internals.invoke('plugin:window|set_always_on_top', { value: true })),
    log: await settle(internals.invoke('plugin:log|log', { message: 'x' })),
    allowedNotOffered: await settle(internals.invoke('plugin:window|inner_size', {})),
    unknownOwn: await settle(internals.invoke('Vpn_status', {})),
    badArgs: await settle(internals.invoke('revoke_session', { sessionId: '12' })),
    deepLink: await settle(internals.invoke('plugin:deep-link|get_current', {})),
    openerOutOfScope: await settle(internals.invoke('plugin:opener|open_url', { url: 'file:///etc/passwd' })),
  }));

  await run('events', async () => {
    const heard = [];
    const handler = internals.transformCallback((message) => heard.push(message), false);
    const listen = await settle(internals.invoke('plugin:event|listen',
      { event: 'test://ping', target: { kind: 'Any' }, handler: handler }));
    await internals.invoke('plugin:event|emit', { event: 'test://ping', payload: { n: 1 } });
    await new Promise((resolve) => setTimeout(resolve, 300));
    window.__QUORVANTA_EVENT_INTERNALS__.unregisterListener('test://ping', listen.value);
    await internals.invoke('plugin:event|unlisten', { event: 'test://ping', eventId: listen.value });
    await internals.invoke('plugin:event|emit', { event: 'test://ping', payload: { n: 2 } });
    await new Promise((resolve) => setTimeout(resolve, 300));
    return { listen: listen, heard: heard };
  });

  await report('done', {});
})();
