import { StrictMode } from 'react';
import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { App } from '../../src/App.jsx';
import { USER, deferred, fail, installShell, subscription } from './shell.js';
import { fakePollTimers, advance } from './timers.js';

fakePollTimers();

const DEEP_LINK = 'deep-link://new-url';
const press = (element) => act(async () => element.click());
const onDashboard = () => document.querySelector('.qv-dashboard') !== null;

// The listener module is loaded by a dynamic import, so registration takes a few turns.
async function listenerCount(shell, n) {
  await waitFor(() => expect(shell.listeners.size).toBe(n));
}

async function start(handlers = {}) {
  const shell = installShell(handlers);
  const view = render(<App />);
  await waitFor(() => expect(document.querySelector('.qv-boot')).toBeNull());
  return { shell, view };
}

describe('App start', () => {
  it('shows the boot spinner until try_resume_session answers', async () => {
    const pending = deferred();
    installShell({ try_resume_session: () => pending.promise });
    render(<App />);
    const spinner = document.querySelector('.qv-boot .qv-spinner');
    expect(spinner.style.width).toBe('24px');
    await act(async () => pending.resolve(null));
    expect(screen.getByPlaceholderText('Почта')).toBeTruthy();
  });

  it.each([
    ['null', () => null, 'login'],
    ['"Unauthorized"', fail('Unauthorized'), 'login'],
    ['a network error', fail({ Network: 'down' }), 'login'],
    ['a user', () => USER, 'dashboard'],
  ])('try_resume_session answering %s leads to the %s screen, asked exactly once', async (_, resume, expected) => {
    const { shell } = await start({ try_resume_session: resume });
    expect(onDashboard()).toBe(expected === 'dashboard');
    expect(Boolean(document.querySelector('.qv-login-top .qv-title'))).toBe(expected === 'login');
    await advance(4000);
    expect(shell.argsOf('try_resume_session')).toEqual([{}]);
  });
});

describe('App under strict mode', () => {
  // Development runs every effect twice: the session is still asked once, and the
  // listener of the first run is removed, not kept beside the second.
  it('asks try_resume_session once and keeps a single listener', async () => {
    const shell = installShell();
    render(
      <StrictMode>
        <App />
      </StrictMode>,
    );
    await screen.findByPlaceholderText('Почта');
    await waitFor(() => expect(shell.argsOf('plugin:event|listen')).toHaveLength(2));
    await waitFor(() => expect(shell.argsOf('plugin:event|unlisten')).toHaveLength(1));
    expect(shell.listeners.size).toBe(1);
    expect(shell.argsOf('try_resume_session')).toHaveLength(1);
  });
});

describe('App screens', () => {
  it('walks sign-in, device code, dashboard, plans, settings and sign-out', async () => {
    const { shell } = await start({
      login: () => ({ kind: 'DeviceVerificationRequired', email: 'anna@example.test' }),
      verify_device: () => USER,
      get_plans: () => [],
    });
    const user = userEvent.setup();
    await user.type(screen.getByPlaceholderText('Почта'), 'anna@example.test');
    await user.type(screen.getByPlaceholderText('Пароль'), 'secret{Enter}');
    await screen.findByText('Новое устройство');

    // Back shows a fresh sign-in form.
    await user.click(screen.getByText('Назад'));
    expect(screen.getByPlaceholderText('Почта').value).toBe('');
    await user.type(screen.getByPlaceholderText('Почта'), 'anna@example.test');
    await user.type(screen.getByPlaceholderText('Пароль'), 'secret{Enter}');
    await user.type(await screen.findByPlaceholderText('000000'), '123456{Enter}');
    await waitFor(() => expect(onDashboard()).toBe(true));

    await press(document.querySelector('.qv-icon-btn'));
    expect(screen.getByText('Настройки').className).toBe('qv-title');
    await press(screen.getByText('← Назад'));
    expect(onDashboard()).toBe(true);
    // Each return to the main screen loads it anew.
    expect(shell.argsOf('get_subscription')).toHaveLength(2);

    await press(document.querySelector('.qv-icon-btn'));
    const polls = shell.argsOf('vpn_status').length;
    await advance(6000);
    expect(shell.argsOf('vpn_status')).toHaveLength(polls);

    await press(screen.getByRole('button', { name: 'Выйти из аккаунта' }));
    await screen.findByPlaceholderText('Почта');
    expect(screen.getByPlaceholderText('Почта').value).toBe('');
    expect(screen.getByPlaceholderText('Пароль').value).toBe('');
    await advance(6000);
    expect(shell.argsOf('vpn_status')).toHaveLength(polls);
    expect(shell.argsOf('logout')).toEqual([{}]);
  });

  it('plans opened from the dashboard return to it on back and on activation', async () => {
    await start({
      try_resume_session: () => USER,
      get_subscription: () => subscription({ days_left: 2 }),
      get_plans: () => [{ key: 'trial', name: 'Пробный', price: 0, old_price: null, days: 3, trial: true }],
      create_payment: () => ({ kind: 'Trial', subscription_url: '', vless_link: '' }),
    });
    await press(await screen.findByRole('button', { name: 'Продлить подписку' }));
    expect(screen.getByText('Тарифы')).toBeTruthy();
    await press(screen.getByText('← Назад'));
    expect(onDashboard()).toBe(true);
    await press(await screen.findByRole('button', { name: 'Продлить подписку' }));
    await press(await screen.findByRole('button', { name: 'Активировать' }));
    expect(onDashboard()).toBe(true);
  });
});

describe('App deep-link listener', () => {
  it('registers through the listener module with the shell\'s listen call', async () => {
    const { shell } = await start();
    await listenerCount(shell, 1);
    const [[cmd, args]] = shell.calls.filter(([name]) => name === 'plugin:event|listen');
    expect(cmd).toBe('plugin:event|listen');
    expect(args).toEqual({ event: DEEP_LINK, target: { kind: 'Any' }, handler: expect.any(Number) });
    expect(window.__QUORVANTA_INTERNALS__.transformCallback).toHaveBeenCalledWith(expect.any(Function), false);
  });

  it('the event brings a signed-in user back to the dashboard from any screen', async () => {
    const { shell } = await start({
      try_resume_session: () => USER,
      get_subscription: () => subscription({ days_left: 2 }),
    });
    // One registration for the first render, one for the signed-in user; only the last stays.
    await waitFor(() => expect(shell.argsOf('plugin:event|listen')).toHaveLength(2));
    await listenerCount(shell, 1);

    await press(document.querySelector('.qv-icon-btn'));
    expect(onDashboard()).toBe(false);
    await act(async () => shell.emit(DEEP_LINK, ['quorvanta://payment/done']));
    expect(onDashboard()).toBe(true);

    await press(await screen.findByRole('button', { name: 'Продлить подписку' }));
    await act(async () => shell.emit(DEEP_LINK, ['quorvanta://payment/done']));
    expect(onDashboard()).toBe(true);
  });

  it('while signed out the event changes nothing', async () => {
    const { shell } = await start();
    await listenerCount(shell, 1);
    await press(screen.getByText('Нет аккаунта? Зарегистрироваться'));
    await act(async () => shell.emit(DEEP_LINK, ['quorvanta://payment/done']));
    expect(screen.getByText('Создайте аккаунт')).toBeTruthy();
  });

  it('signing out removes the old listener and registers one for the signed-out state', async () => {
    const { shell } = await start({ try_resume_session: () => USER });
    await listenerCount(shell, 1);
    await waitFor(() => expect(shell.argsOf('plugin:event|listen')).toHaveLength(2));
    const [signedInId] = [...shell.listeners.keys()];
    const { unregisterListener } = window.__QUORVANTA_EVENT_INTERNALS__;
    unregisterListener.mockClear();

    await press(document.querySelector('.qv-icon-btn'));
    await press(screen.getByRole('button', { name: 'Выйти из аккаунта' }));
    await screen.findByPlaceholderText('Почта');
    await waitFor(() => expect(shell.argsOf('plugin:event|listen')).toHaveLength(3));
    await listenerCount(shell, 1);
    expect(unregisterListener).toHaveBeenCalledWith(DEEP_LINK, signedInId);
    expect(shell.argsOf('plugin:event|unlisten')).toContainEqual({ event: DEEP_LINK, eventId: signedInId });

    // The new listener knows nobody is signed in.
    await act(async () => shell.emit(DEEP_LINK, ['quorvanta://payment/done']));
    expect(screen.getByPlaceholderText('Почта')).toBeTruthy();
  });

  it('a registration answered after the user changed is removed at once', async () => {
    const held = deferred();
    const shell = installShell({ login: () => ({ kind: 'LoggedIn', user: USER }) });
    const listen = shell.handlers['plugin:event|listen'];
    const ids = [];
    let registrations = 0;
    // The first registration (made while signed out) answers only when the test says so.
    shell.handlers['plugin:event|listen'] = (args) => {
      registrations += 1;
      const register = () => {
        const id = listen(args);
        ids.push(id);
        return id;
      };
      return registrations === 1 ? held.promise.then(register) : register();
    };
    render(<App />);
    const user = userEvent.setup();
    await user.type(await screen.findByPlaceholderText('Почта'), 'anna@example.test');
    await user.type(screen.getByPlaceholderText('Пароль'), 'secret{Enter}');
    await waitFor(() => expect(onDashboard()).toBe(true));
    await waitFor(() => expect(ids).toHaveLength(1)); // the signed-in user's

    await act(async () => held.resolve());
    await waitFor(() => expect(ids).toHaveLength(2));
    await waitFor(() => expect(shell.argsOf('plugin:event|unlisten')).toEqual([{ event: DEEP_LINK, eventId: ids[1] }]));
    expect([...shell.listeners.keys()]).toEqual([ids[0]]);
  });

  it('unmounting removes the listener; a failing registration is ignored', async () => {
    const { shell, view } = await start();
    await listenerCount(shell, 1);
    view.unmount();
    await listenerCount(shell, 0);
    expect(shell.argsOf('plugin:event|unlisten')).toHaveLength(1);

    cleanup();
    const errors = vi.spyOn(console, 'error');
    const failing = await start({ 'plugin:event|listen': fail('event.listen not allowed') });
    await waitFor(() => expect(failing.shell.argsOf('plugin:event|listen')).toHaveLength(1));
    expect(screen.getByPlaceholderText('Почта')).toBeTruthy();
    expect(errors).not.toHaveBeenCalled();
  });
});
