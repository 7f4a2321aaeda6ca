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
