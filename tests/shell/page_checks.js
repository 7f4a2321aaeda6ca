// Run in the window's page by qv-shell-test-app (--test-eval). Each check reports one JSON
// line {"check": name, ...} through the test command "test_report"; "done" comes last.
(async function () {
  const internals = window.__QUORVANTA_INTERNALS__;
  const report = (check, fields) =>
    internals.invoke('test_report', { line: JSON.stringify(Object.assign({ check: check }, fields)) });
  const settle = (promise) =>
    promise.then((value) => ({ ok: true, value: value }), (error) => ({ ok: false, error: error }));

  // A drag that reaches the page (the window test drags from outside at any time).
  let dragEnters = 0;
  window.addEventListener('dragenter', () => {
    dragEnters += 1;
    report('drag-entered', { count: dragEnters });
  });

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

  await run('link-clicks', async () => {
    // Whether the link opener took each click over (it cancels the ones it opens); this
    // listener comes after it and keeps the page from following any link.
    let taken = null;
    const after = (e) => { taken = e.defaultPrevented; e.preventDefault(); };
    window.addEventListener('click', after);
    const click = (href, target, init, preventFirst) => {
      const link = document.createElement('a');
      link.href = href;
      if (target) link.target = target;
      link.appendChild(document.createElement('span'));
      document.body.appendChild(link);
      if (preventFirst) link.addEventListener('click', (e) => e.preventDefault(), { once: true });
      taken = null;
      link.firstChild.dispatchEvent(new MouseEvent('click', Object.assign({ bubbles: true, cancelable: true }, init)));
      link.remove();
      return preventFirst ? 'handled by the page' : taken;
    };
    const result = {
      blankHttps: click('https://pay.example/blank', '_blank', {}),
      ctrlHttp: click('http://pay.example/ctrl', '', { ctrlKey: true }),
      shiftMailto: click('mailto:a@pay.example', '', { shiftKey: true }),
      blankTel: click('tel:+100', '_blank', {}),
      plain: click('https://pay.example/plain', '', {}),
      alt: click('https://pay.example/alt', '_blank', { altKey: true }),
      meta: click('https://pay.example/meta', '_blank', { metaKey: true }),
      middle: click('https://pay.example/middle', '_blank', { button: 1 }),
      otherScheme: click('ftp://pay.example/ftp', '_blank', {}),
      handledByPage: click('https://pay.example/handled', '_blank', {}, true),
    };
    window.removeEventListener('click', after);
    return result;
  });

  await report('done', {});

  // Last, since a navigation let through ends this script with its page. A file or link
  // dropped onto the window asks for the same navigation as these: none may replace the
  // page, while the page itself may still reload.
  const page = location.href;
  const away = ['https://127.0.0.1:9/dropped-link', 'file:///etc/hostname', 'about:blank',
                'data:text/html,<p>dropped</p>'];
  for (const url of away) {
    location.assign(url);
    await new Promise((resolve) => setTimeout(resolve, 400));
  }
  const form = document.createElement('form');
  form.action = 'https://127.0.0.1:9/form';
  document.body.appendChild(form);
  form.submit();
  await new Promise((resolve) => setTimeout(resolve, 400));
  form.remove();
  await report('navigation-away', { page: page, now: location.href, stillThere: !!document.getElementById('root') });
})();
