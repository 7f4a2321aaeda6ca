// Run in the demo's window by walk.sh (scripts/demo -- --test-eval=…): walks the screens
// as a person would, through the page's own controls, and reports through "test_report":
// "shot <name>" when a screen is ready for its screenshot (then it pauses), "note <text>",
// "fail <text>" and "done". The account is the one of tests/support/demo/demo.json.
(async function () {
  const EMAIL = 'demo@quorvanta.example';
  const PASSWORD = 'demo1234';
  const CODE = '246810';
  const SHOT_PAUSE_MS = 1500;

  const internals = window.__QUORVANTA_INTERNALS__;
  const report = (line) => internals.invoke('test_report', { line: line });
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  async function until(what, find, ms = 15000) {
    const end = Date.now() + ms;
    for (;;) {
      const found = find();
      if (found) return found;
      if (Date.now() > end) throw new Error('timed out waiting for ' + what);
      await sleep(100);
    }
  }
  const all = (selector) => Array.from(document.querySelectorAll(selector));
  const withText = (selector, text) => all(selector).find((el) => el.textContent.includes(text));
  const button = (text) => withText('button', text);

  // React listens for the input event; the value goes in through the native setter.
  function type(input, value) {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  }
  async function shot(name) {
    await sleep(300);  // let the last frame paint
    await report('shot ' + name);
    await sleep(SHOT_PAUSE_MS);
  }
  const statusLabel = () => document.querySelector('.qv-status-label')?.textContent ?? '';
  const dashboardLoaded = () =>
    document.querySelector('.qv-dashboard') && !withText('.qv-muted', 'Загрузка') && document.querySelector('.qv-sub-card');

  try {
    // Sign-in, a wrong device code, then the right one.
    type(await until('the sign-in screen', () => document.querySelector('input[placeholder="Почта"]')), EMAIL);
    type(document.querySelector('input[placeholder="Пароль"]'), PASSWORD);
    await shot('sign-in');
    button('Войти').click();
    const code = await until('the device code screen', () => document.querySelector('input[placeholder="000000"]'));
    type(code, '111111');
    button('Подтвердить').click();
    await until('the wrong code refused', () => document.querySelector('.qv-error'));
    await shot('device-code-wrong');
    type(code, CODE);
    await shot('device-code');
    button('Подтвердить').click();
    await until('the main screen', dashboardLoaded);
    await shot('dashboard');

    // Connect and disconnect, where there is a subscription.
    if (withText('.qv-sub-card', 'Осталось дней')) {
      const second = all('.qv-server-row')[1];
      if (second) {
        second.click();
        await until('the second server chosen', () => second.classList.contains('qv-server-row-selected'));
      }
      document.querySelector('.qv-connect-circle').click();
      await until('an answer to connecting', () =>
        statusLabel() === 'Подключено' || document.querySelector('.qv-connect-area .qv-error'));
      await shot(statusLabel() === 'Подключено' ? 'connected' : 'connect-refused');
      if (statusLabel() === 'Подключено') {
        document.querySelector('.qv-connect-circle').click();
        await until('disconnected', () => statusLabel() === 'Отключено');
      }
    }

    // Plans, where the subscription card offers them.
    const offer = document.querySelector('.qv-sub-card button');
    if (!offer) {
      await report('note no way to the plans screen with this subscription');
    } else {
      offer.click();
      await until('the plans', () => document.querySelector('.qv-plan-card'));
      await shot('plans');
      withText('.qv-plan-card', 'Бесплатно').querySelector('button').click();
      const afterTrial = await until('the trial answered', () =>
        (dashboardLoaded() && 'dashboard') || (document.querySelector('.qv-error') && 'refused'));
      if (afterTrial === 'dashboard') {
        await shot('dashboard-after-trial');
        button('Продлить подписку').click();
        await until('the plans', () => document.querySelector('.qv-plan-card'));
      } else {
        await shot('plans-trial-refused');
      }
      button('Купить').click();
      await until('the waiting view', () => withText('h1', 'Ожидаем оплату'));
      await shot('payment-waiting');
      await until('the payment', dashboardLoaded, 30000);
      await shot('dashboard-after-payment');
    }

    // Settings: revoke the other device, then sign out.
    document.querySelector('[aria-label="Настройки"]').click();
    await until('the sessions', () => all('.qv-session-row').length === 2);
    await shot('settings');
    withText('.qv-session-row', 'Выйти').querySelector('button').click();
    await until('the revoked session gone', () => all('.qv-session-row').length === 1);
    await shot('settings-revoked');
    button('Выйти из аккаунта').click();
    await until('the sign-in screen', () => document.querySelector('input[placeholder="Почта"]'));
    await shot('signed-out');
  } catch (e) {
    await report('fail ' + e.message);
  }
  await report('done');
})();
