// Walks the built page in a real Chromium under the program's content security policy:
// sign-in, device code, main screen, connect, plans, settings and sign-out.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serveDist } from './static-server.mjs';

const repo = fileURLToPath(new URL('../../../', import.meta.url));
const dist = join(repo, 'dist');
const shots = join(repo, 'test-output', 'page');
const CHROMIUM = process.env.CHROMIUM_PATH || '/usr/bin/chromium';
const WAIT = { timeout: 15000 };

let server;
let profile;
let context;
let page;
const problems = [];

before(async () => {
  mkdirSync(shots, { recursive: true });
  server = await serveDist(dist);
  profile = mkdtempSync(join(tmpdir(), 'qv-page-chromium-'));
  context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    viewport: { width: 400, height: 660 },
    deviceScaleFactor: 1,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  await context.addInitScript({ content: readFileSync(new URL('./mock-shell.js', import.meta.url), 'utf8') });
  // Nothing but the local server may be asked for anything.
  await context.route('**/*', (route) =>
    route.request().url().startsWith(server.origin) ? route.continue() : route.abort(),
  );
  page = context.pages()[0] ?? (await context.newPage());
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('requestfailed', (request) => problems.push(`request failed: ${request.url()}`));
  await page.goto(`${server.origin}/`);
});

after(async () => {
  await context?.close();
  await server?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

const shot = (name) => page.screenshot({ path: join(shots, `${name}.png`) });
const calls = (cmd) => page.evaluate((name) => window.__shell.calls.filter((c) => c.cmd === name), cmd);
const style = (selector, property) =>
  page.$eval(selector, (el, prop) => getComputedStyle(el).getPropertyValue(prop), property);

async function assertNoPageScroll() {
  const sizes = await page.evaluate(() => [document.documentElement.scrollHeight, window.innerHeight]);
  assert.ok(sizes[0] <= sizes[1], `page scrolls: ${sizes}`);
}

test('sign-in screen in the dark theme', async () => {
  await page.getByPlaceholder('Почта').waitFor(WAIT);
  assert.equal(await style('body', 'background-color'), 'rgb(10, 10, 12)');
  assert.equal(await style('body', 'color'), 'rgb(242, 242, 244)');
  assert.equal(await style('body', 'user-select'), 'none');
  assert.equal(await style('.qv-btn-primary', 'background-image'), 'linear-gradient(135deg, rgb(79, 134, 245) 0%, rgb(108, 99, 255) 100%)');
  assert.equal(await page.evaluate(() => document.activeElement.placeholder), 'Почта');
  assert.deepEqual(await calls('try_resume_session'), [{ cmd: 'try_resume_session', args: {}, options: null }]);
  await assertNoPageScroll();
  await shot('01-login');
});

test('device code screen', async () => {
  // The e-mail field's own validation stops a text that is no address.
  await page.getByPlaceholder('Почта').fill('anna');
  await page.getByPlaceholder('Пароль').fill('secret');
  await page.getByRole('button', { name: 'Войти' }).click();
  assert.equal(await page.$eval('input[type=email]', (el) => el.validity.typeMismatch), true);
  assert.deepEqual(await calls('login'), []);
  assert.equal(await page.locator('.qv-error').count(), 0);

  await page.getByPlaceholder('Почта').fill('anna@example.test');
  await page.getByPlaceholder('Пароль').fill('secret');
  await page.getByRole('button', { name: 'Войти' }).click();
  const code = page.getByPlaceholder('000000');
  await code.waitFor(WAIT);
  assert.equal(await page.locator('.qv-subtitle').textContent(), 'Код отправлен на anna@example.test');

  // A wrong code shows the service's text.
  await code.fill('111111');
  await page.getByRole('button', { name: 'Подтвердить' }).click();
  await page.getByText('Неверный код').waitFor(WAIT);

  // A code pasted with a gap keeps all six digits: the field's maxlength alone would
  // cut the pasted text to "123 45" first.
  await page.evaluate(() => {
    const scratch = document.createElement('textarea');
    scratch.value = '123 456';
    document.body.append(scratch);
    scratch.select();
    document.execCommand('copy');
    scratch.remove();
  });
  await code.fill('');
  await code.focus();
  await page.keyboard.press('Control+V');
  await page.waitForFunction(() => document.activeElement.value === '123456', null, WAIT);
  // Typing keeps digits only and stops at six.
  await code.fill('');
  await code.pressSequentially('98-76 54 3');
  assert.equal(await code.inputValue(), '987654');
  await code.fill('');
  await code.pressSequentially('123456');
  await shot('02-verify');
  await page.getByRole('button', { name: 'Подтвердить' }).click();
});

test('main screen, connect', async () => {
  await page.locator('.qv-server-row').first().waitFor(WAIT);
  assert.equal(await page.locator('.qv-status-label').textContent(), 'Отключено');
  assert.equal(await page.locator('.qv-sub-value-warn').textContent(), '2');
  assert.equal(await style('.qv-sub-value-warn', 'color'), 'rgb(245, 158, 11)');
  assert.match(await page.locator('.qv-sub-card').textContent(), /12\.3 ГБ/);
  await assertNoPageScroll();
  await shot('03-dashboard');

  await page.locator('.qv-server-row').nth(1).click();
  await page.locator('.qv-connect-circle').click();
  await page.locator('.qv-state-connected').waitFor(WAIT);
  assert.equal(await page.locator('.qv-status-label').textContent(), 'Подключено');
  assert.equal(await page.locator('.qv-status-server').textContent(), 'Германия');
  // The circle eases into its colours over 0.2 s.
  await page.waitForFunction(
    () => getComputedStyle(document.querySelector('.qv-connect-circle')).color === 'rgb(34, 197, 94)',
    null,
    WAIT,
  );
  assert.deepEqual((await calls('connect_vpn')).map((c) => c.args), [{ serverId: 'de-1' }]);
  // The status poll keeps running every 2 s.
  const before = (await calls('vpn_status')).length;
  await page.waitForFunction((n) => window.__shell.calls.filter((c) => c.cmd === 'vpn_status').length > n, before, WAIT);
  await shot('04-connected');
});

test('plans and the payment wait', async () => {
  await page.getByRole('button', { name: 'Продлить подписку' }).click();
  await page.locator('.qv-plan-card').first().waitFor(WAIT);
  assert.equal(await page.locator('.qv-plan-price').nth(1).textContent(), '299₽399₽');
  assert.equal(await style('.qv-plan-old-price', 'text-decoration-line'), 'line-through');
  await shot('05-plans');

  await page.getByRole('button', { name: 'Купить' }).first().click();
  await page.getByText('Ожидаем оплату').waitFor(WAIT);
  await shot('06-payment-wait');
  await page.getByRole('button', { name: 'Назад' }).click();
  await page.locator('.qv-dashboard').waitFor(WAIT);
});

test('leaving the plans while a payment is made starts no payment poll', async () => {
  await page.evaluate(() => {
    const handlers = window.__shell.handlers;
    window.__shell.createPayment = handlers.create_payment;
    handlers.create_payment = (args) =>
      new Promise((resolve) => setTimeout(() => resolve(window.__shell.createPayment(args)), 1500));
  });
  await page.getByRole('button', { name: 'Продлить подписку' }).click();
  await page.getByRole('button', { name: 'Купить' }).first().click();
  await page.waitForTimeout(200);
  await page.getByRole('button', { name: '← Назад' }).click();
  await page.locator('.qv-dashboard').waitFor(WAIT);
  const polls = (await calls('get_payment_status')).length;
  // The payment's answer comes at 1.5 s; a poll would follow 3 s after it.
  await page.waitForTimeout(5500);
  assert.equal((await calls('get_payment_status')).length, polls, 'a payment poll runs after the plans were left');
  await page.evaluate(() => {
    window.__shell.handlers.create_payment = window.__shell.createPayment;
  });
});

test('settings and sign-out', async () => {
  await page.getByRole('button', { name: 'Настройки' }).click();
  await page.locator('.qv-session-row').first().waitFor(WAIT);
  assert.equal(await page.locator('.qv-account-email').textContent(), 'anna@example.test');
  assert.equal(await page.locator('.qv-badge').textContent(), 'это устройство');
  await assertNoPageScroll();
  await shot('07-settings');

  await page.getByRole('button', { name: 'Выйти из аккаунта' }).click();
  await page.getByPlaceholder('Почта').waitFor(WAIT);
  assert.equal(await page.getByPlaceholder('Почта').inputValue(), '');
  const polls = (await calls('vpn_status')).length;
  await page.waitForTimeout(2500);
  assert.equal((await calls('vpn_status')).length, polls, 'status polling goes on after sign-out');
  await shot('08-signed-out');
});

// Its edges in the window's pixels, and whether its own text runs past its box.
async function boxOf(selector) {
  return page.$eval(selector, (el) => {
    const r = el.getBoundingClientRect();
    return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, spills: el.scrollWidth > el.clientWidth };
  });
}

async function assertInsideWindow(selector) {
  const box = await boxOf(selector);
  assert.ok(box.left >= 0 && box.right <= 400 && box.top >= 0 && box.bottom <= 660 && !box.spills,
    `${selector} leaves the window: ${JSON.stringify(box)}`);
}

// 70 characters with no point to break at.
const LONG_EMAIL = `${'a'.repeat(57)}@example.test`;

test('a long e-mail address wraps inside the window', async () => {
  await page.getByPlaceholder('Почта').fill(LONG_EMAIL);
  await page.getByPlaceholder('Пароль').fill('secret');
  await page.getByRole('button', { name: 'Войти' }).click();
  await page.getByPlaceholder('000000').waitFor(WAIT);
  assert.equal(await page.locator('.qv-subtitle').textContent(), `Код отправлен на ${LONG_EMAIL}`);
  await assertInsideWindow('.qv-subtitle');
  await shot('09-verify-long-email');
  await page.getByPlaceholder('000000').fill('123456');
  await page.getByRole('button', { name: 'Подтвердить' }).click();
  await page.getByRole('button', { name: 'Настройки' }).click();
  await page.locator('.qv-session-row').first().waitFor(WAIT);
  assert.equal(await page.locator('.qv-account-email').textContent(), LONG_EMAIL);
  await assertInsideWindow('.qv-account-email');
  const card = await boxOf('.qv-account-card');
  const email = await boxOf('.qv-account-email');
  assert.ok(email.right <= card.right && email.bottom <= card.bottom, 'the address leaves its card');
  await assertNoPageScroll();
  await shot('10-settings-long-email');
  await page.getByRole('button', { name: '← Назад' }).click();
});

// The core's own texts can take several lines, and the card must still be whole.
const ENGINE_ERROR =
  'failed to start VPN engine: cannot start /home/someone/.local/share/com.quorvanta.vpn/binaries/sing-box: ' +
  'No such file or directory (os error 2)';

test('every state of the main screen fits the window', async () => {
  const states = [
    { name: 'frozen, 2 days, a connect error', sub: { frozen: true, days_left: 2 }, connectError: ENGINE_ERROR },
    { name: 'frozen, 0 days, a longer error, five servers', sub: { frozen: true, days_left: null }, servers: 5,
      connectError: `${ENGINE_ERROR}; ${ENGINE_ERROR}` },
    { name: 'the engine ended, 1 day left', sub: { frozen: true, days_left: 1 },
      status: { state: 'error', error: ENGINE_ERROR } },
    { name: 'connected, frozen, 3 days', sub: { frozen: true, days_left: 3 },
      status: { state: 'connected', server_id: 'de-1', server_name: 'Германия' } },
    { name: 'no subscription', sub: { has_subscription: false, trial_used: false, servers: [] } },
    { name: 'the subscription failed to load', subError: ENGINE_ERROR },
  ];
  for (const state of states) {
    await page.evaluate((s) => {
      const shell = window.__shell;
      const base = shell.original ?? (shell.original = { ...shell.handlers });
      Object.assign(shell.handlers, base);
      const flags = ['🇳🇱', '🇩🇪', '🇫🇮', '🇸🇪', '🇵🇱'];
      shell.handlers.get_subscription = () => {
        if (s.subError) throw { Api: s.subError };
        const sub = { ...base.get_subscription(), ...s.sub };
        if (s.servers) {
          sub.servers = flags.slice(0, s.servers).map((flag, i) => ({ ...base.get_subscription().servers[0],
            server_id: `s-${i}`, name: `Сервер ${i + 1}`, flag }));
        }
        return sub;
      };
      const idle = { state: 'disconnected', server_id: null, server_name: null, connected_since: null, error: null };
      shell.handlers.vpn_status = () => ({ ...idle, ...s.status });
      shell.handlers.connect_vpn = () => {
        throw { Api: s.connectError };
      };
    }, state);
    // The main screen loads everything afresh each time it is shown.
    await page.getByRole('button', { name: 'Настройки' }).click();
    await page.getByRole('button', { name: '← Назад' }).click();
    await page.locator('.qv-dashboard').waitFor(WAIT);
    await page.locator('.qv-sub-card, .qv-servers .qv-error').first().waitFor(WAIT);
    if (state.status) await page.locator(`.qv-state-${state.status.state}`).waitFor(WAIT);
    if (state.connectError) {
      await page.locator('.qv-connect-circle').click();
      await page.locator('.qv-connect-area .qv-error').waitFor(WAIT);
    }
    const name = state.name.replace(/\W+/g, '-');
    await shot(`11-dashboard-${name}`);
    const inside = await page.evaluate(() =>
      [...document.querySelectorAll('.qv-dashboard *')]
        .filter((el) => !el.closest('.qv-server-list') || el.classList.contains('qv-server-list'))
        .map((el) => ({ cls: el.className.baseVal ?? el.className, box: el.getBoundingClientRect().toJSON() }))
        .filter(({ box }) => box.bottom > 660 || box.left < 0 || box.right > 400),
    );
    assert.deepEqual(inside, [], `${state.name}: past the window's edges`);
    if (!state.subError) {
      // The card keeps its margin of 20 below it.
      const card = await boxOf('.qv-sub-card');
      assert.ok(card.bottom <= 640, `${state.name}: the card ends at ${card.bottom}`);
    }
    await assertNoPageScroll();
  }
  await page.evaluate(() => Object.assign(window.__shell.handlers, window.__shell.original));
});

test('no console error, no policy violation, only the page files requested', async () => {
  assert.deepEqual(problems, []);
  assert.deepEqual(await page.evaluate(() => window.__shell.violations), []);
  const files = [...new Set(server.requests)].sort();
  assert.equal(files.length, 4, files.join(' '));
  assert.ok(files.includes('/'));
  assert.ok(files.some((f) => /^\/assets\/index-[\w-]+\.js$/.test(f)));
  assert.ok(files.some((f) => /^\/assets\/index-[\w-]+\.css$/.test(f)));
  assert.ok(files.some((f) => /^\/assets\/deep-link-[\w-]+\.js$/.test(f)));
});

test('the policy is in force: an inline script is refused', async () => {
  const ran = await page.evaluate(async () => {
    window.__inlineRan = false;
    const script = document.createElement('script');
    script.textContent = 'window.__inlineRan = true;';
    document.body.append(script);
    await new Promise((resolve) => setTimeout(resolve, 100));
    return window.__inlineRan;
  });
  assert.equal(ran, false);
  assert.ok((await page.evaluate(() => window.__shell.violations)).some((v) => v.startsWith('script-src')));
});
