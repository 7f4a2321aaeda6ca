import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SettingsScreen } from '../../src/screens/SettingsScreen.jsx';
import { USER, deferred, fail, installShell } from './shell.js';

afterEach(cleanup);

const flush = () => act(async () => {});
const press = (element) => act(async () => element.click());

const SESSIONS = [
  { id: 1, device_name: 'Рабочий ноутбук', ip_address: '203.0.113.5', last_seen: '', created_at: '', is_current: true },
  { id: 2, device_name: 'Домашний ПК', ip_address: '198.51.100.7', last_seen: '', created_at: '', is_current: false },
  { id: 3, device_name: 'Телефон', ip_address: '192.0.2.1', last_seen: '', created_at: '', is_current: false },
];

async function mount(handlers = {}) {
  const shell = installShell({ get_sessions: () => SESSIONS, ...handlers });
  const props = { onBack: vi.fn(), onLoggedOut: vi.fn() };
  render(<SettingsScreen user={USER} {...props} />);
  await flush();
  return { shell, props };
}

const rows = () => [...document.querySelectorAll('.qv-session-row')];

describe('SettingsScreen', () => {
  it('shows the account and the sessions, the current one badged and without a revoke link', async () => {
    await mount();
    expect(document.querySelector('.qv-account-email').textContent).toBe(USER.email);
    expect([...document.querySelectorAll('.qv-section-title')].map((t) => t.textContent)).toEqual(['Аккаунт', 'Устройства']);
    expect(rows().map((r) => r.querySelector('.qv-session-name').textContent)).toEqual([
      'Рабочий ноутбук это устройство',
      'Домашний ПК ',
      'Телефон ',
    ]);
    expect(rows()[0].querySelector('.qv-badge').textContent).toBe('это устройство');
    expect(rows()[1].querySelector('.qv-badge')).toBeNull();
    expect(rows().map((r) => r.querySelector('.qv-session-ip').textContent)).toEqual(SESSIONS.map((s) => s.ip_address));
    expect(rows().map((r) => r.querySelector('button.qv-link')?.textContent ?? null)).toEqual([null, 'Выйти', 'Выйти']);
  });

  it('a failed session load shows its text', async () => {
    await mount({ get_sessions: fail({ Network: 'refused' }) });
    expect(screen.getByText('Ошибка сети. Проверьте подключение.').className).toBe('qv-error');
    expect(rows()).toEqual([]);
  });

  it('a revoke removes the row without loading the list again; a failed one keeps it and its text stays', async () => {
    const { shell } = await mount({ revoke_session: fail('Unauthorized') });
    await press(rows()[1].querySelector('button'));
    expect(shell.argsOf('revoke_session')).toEqual([{ sessionId: 2 }]);
    expect(screen.getByText('Сессия истекла, войдите снова.')).toBeTruthy();
    expect(rows()).toHaveLength(3);

    shell.handlers.revoke_session = () => null;
    await press(rows()[2].querySelector('button'));
    expect(shell.argsOf('revoke_session')).toEqual([{ sessionId: 2 }, { sessionId: 3 }]);
    expect(rows().map((r) => r.querySelector('.qv-session-name').firstChild.textContent)).toEqual([
      'Рабочий ноутбук',
      'Домашний ПК',
    ]);
    expect(screen.getByText('Сессия истекла, войдите снова.')).toBeTruthy();
    expect(shell.argsOf('get_sessions')).toHaveLength(1);
  });

  it('signing out shows the spinner until logout answers, then reports', async () => {
    const pending = deferred();
    const { props } = await mount({ logout: () => pending.promise });
    const button = screen.getByRole('button', { name: 'Выйти из аккаунта' });
    expect(button.className).toBe('qv-btn qv-btn-danger qv-logout-btn');
    await press(button);
    expect(button.disabled).toBe(true);
    expect(button.querySelector('.qv-spinner').getAttribute('aria-label')).toBe('loading');
    expect(props.onLoggedOut).not.toHaveBeenCalled();
    await act(async () => pending.resolve(null));
    expect(props.onLoggedOut).toHaveBeenCalledOnce();
  });

  it('goes back', async () => {
    const { props } = await mount();
    await press(screen.getByText('← Назад'));
    expect(props.onBack).toHaveBeenCalledOnce();
  });
});
