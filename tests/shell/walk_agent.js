// Run in the page by qv-shell-test-app (--test-eval) for the walk test (walk_test.cpp).
// It tells the test what the page shows and carries out the test's page actions; the
// test reads both from the report file (--test-report):
//
//   page {"text": <the page's visible text>, "fields": {<placeholder>: <value>}}
//       whenever that changes, once the frame that shows it has been drawn (password
//       fields are left out)
//   did <id> [x y]         an action is done ("locate" adds the element's centre)
//   fail <id> <message>    an action could not be done
//
// Actions come one a line from the steps file (--test-steps, asked for with "test_step"):
//   {"id": n, "click": <selector>, "text": <part of its text, optional>}
//   {"id": n, "type": <placeholder of an input>, "value": <text>}
//   {"id": n, "locate": <selector>, "text": <optional>}
// An action waits for its element (enabled, for a click) to be there.
(function () {
  const internals = window.__QUORVANTA_INTERNALS__;
  const report = (line) => internals.invoke('test_report', { line: line });
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const ELEMENT_WAIT_MS = 20000;
  const STEP_POLL_MS = 100;

  // The page as a person sees it: its text and what the text fields hold.
  function snapshot() {
    const fields = {};
    for (const input of document.querySelectorAll('input')) {
      if (input.type !== 'password') fields[input.placeholder] = input.value;
    }
    return JSON.stringify({ text: document.body.innerText, fields: fields });
  }

  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));

  // The transitions that the change started have ended, and two more frames were drawn:
  // the change is on the screen. (A frame first, so that the new styles and with them
  // their transitions exist.)
  async function drawn() {
    await frame();
    const finite = document.getAnimations().filter((a) => {
      const timing = a.effect && a.effect.getComputedTiming();
      return timing && timing.endTime !== Infinity;
    });
    await Promise.all(finite.map((a) => a.finished.catch(() => {})));
    await frame();
    await frame();
  }

  let last = '';
  let scheduled = false;
  function changed() {
    if (scheduled) return;
    scheduled = true;
    drawn().then(() => {
      scheduled = false;
      const now = snapshot();
      if (now !== last) {
        last = now;
        report('page ' + now);
      }
    });
  }
  new MutationObserver(changed).observe(document.body, {
    subtree: true,
    childList: true,
    characterData: true,
    attributes: true,
  });
  document.addEventListener('input', changed, true);
  changed();

  async function find(action, selector, wantEnabled) {
    const end = Date.now() + ELEMENT_WAIT_MS;
    for (;;) {
      const found = Array.from(document.querySelectorAll(selector)).find(
        (el) =>
          (action.text === undefined || el.textContent.includes(action.text)) && !(wantEnabled && el.disabled),
      );
      if (found) return found;
      if (Date.now() > end) {
        throw new Error('no ' + selector + (action.text === undefined ? '' : ' with "' + action.text + '"'));
      }
      await sleep(50);
    }
  }

  // React reads a field's value from the input event; the value goes in through the
  // native setter, as typing would put it.
  function type(input, value) {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  }

  async function act(action) {
    if (action.click !== undefined) {
      (await find(action, action.click, true)).click();
      return '';
    }
    if (action.type !== undefined) {
      type(await find({}, 'input[placeholder="' + action.type + '"]', false), action.value);
      return '';
    }
    if (action.locate !== undefined) {
      const box = (await find(action, action.locate, false)).getBoundingClientRect();
      return ' ' + Math.round(box.left + box.width / 2) + ' ' + Math.round(box.top + box.height / 2);
    }
    throw new Error('unknown action ' + JSON.stringify(action));
  }

  (async function () {
    for (let index = 0; ; ) {
      let action;
      try {
        action = await internals.invoke('test_step', { index: index });
      } catch (e) {
        await report('fail ? ' + String(e));
        return;
      }
      if (action === null) {
        await sleep(STEP_POLL_MS);
        continue;
      }
      index += 1;
      try {
        await report('did ' + action.id + (await act(action)));
      } catch (e) {
        await report('fail ' + action.id + ' ' + e.message);
      }
    }
  })();
})();
