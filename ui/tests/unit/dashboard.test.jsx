import { Profiler } from 'react';
import { act, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { Dashboard } from '../../src/screens/Dashboard.jsx';
import { SERVERS, deferred, fail, installShell, subscription, vpnStatus } from './shell.js';
import { fakePollTimers, flush, advance } from './timers.js';

fakePollTimers();

const circle = () => document.querySelector('.qv-connect-circle');
const label = () => document.querySelector('.qv-status-label').textContent;
const press = (element) => act(async () => element.click());

async function mount(handlers = {}) {
  const shell = installShell(handlers);
  const props = { onOpenSettings: vi.fn(), onOpenPlans: vi.fn() };
  const view = render(<Dashboard {...props} />);
  await flush();
  return { shell, props, view };
}

describe('Dashboard status', () => {
  it('asks for the subscription and the status at once, then polls every 2,000 ms until unmounted', async () => {
    const { shell, view } = await mount();
    expect(shell.calls.map(([cmd]) => cmd)).toEqual(['get_subscription', 'vpn_status']);
    await advance(1999);
    expect(shell.argsOf('vpn_status')).toHaveLength(1);
    await advance(1);
    expect(shell.argsOf('vpn_status')).toHaveLength(2);
    await advance(4000);
    expect(shell.argsOf('vpn_status')).toHaveLength(4);

    view.unmount();
    await advance(10000);
    expect(shell.argsOf('vpn_status')).toHaveLength(4);
    expect(shell.argsOf('get_subscription')).toHaveLength(1);
  });

  it('shows each poll answer and ignores failed polls', async () => {
    const { shell } = await mount();
    expect(label()).toBe('Отключено');
    expect(circle().className).toBe('qv-connect-circle qv-state-disconnected');

    shell.handlers.vpn_status = () =>
      vpnStatus('connected', { server_id: 'de-1', server_name: 'Франкфурт', connected_since: '2024-05-01T10:00:00Z' });
    await advance(2000);
    expect(label()).toBe('Подключено');
    expect(document.querySelector('.qv-status-server').textContent).toBe('Франкфурт');
    expect(circle().className).toContain('qv-state-connected');

    shell.handlers.vpn_status = fail('Unauthorized');
    await advance(2000);
    expect(label()).toBe('Подключено');
    expect(document.querySelector('.qv-error')).toBeNull();

    shell.handlers.vpn_status = () =>
      vpnStatus('error', { server_id: 'de-1', server_name: 'Франкфурт', error: 'VPN engine exited unexpectedly' });
    await advance(2000);
    expect(label()).toBe('Ошибка подключения');
    expect(document.querySelector('.qv-status-server')).toBeNull();
    expect(screen.getByText('VPN engine exited unexpectedly').className).toBe('qv-error');
  });

  it.each(['connecting', 'disconnecting'])('a %s status from a poll disables the button', async (state) => {
    const { shell } = await mount({ vpn_status: () => vpnStatus(state, { server_name: 'Франкфурт' }) });
    expect(circle().disabled).toBe(true);
    expect(circle().className).toContain(`qv-state-${state}`);
    expect(document.querySelector('.qv-status-server').textContent).toBe('Франкфурт');
    await press(circle());
    expect(shell.argsOf('connect_vpn')).toEqual([]);
    expect(shell.argsOf('disconnect_vpn')).toEqual([]);
  });
});

describe('Dashboard polls that change nothing', () => {
  // Commits of the screen: a poll answering the shown status must not render it again.
  async function mountCounted(handlers = {}) {
    const shell = installShell(handlers);
    const commits = { count: 0 };
    render(
      <Profiler id="dashboard" onRender={() => commits.count++}>
        <Dashboard onOpenSettings={vi.fn()} onOpenPlans={vi.fn()} />
      </Profiler>,
    );
    await flush();
    await advance(2000); // the first poll may still differ from the start value
    return { shell, commits };
  }

  it.each([
    ['disconnected', vpnStatus('disconnected')],
    ['connected', vpnStatus('connected', { server_id: 'nl-1', server_name: 'Амстердам', connected_since: '2024-05-01T10:00:00Z' })],
    ['error', vpnStatus('error', { error: 'VPN engine exited unexpectedly' })],
  ])('equal %s answers, each a new object, commit nothing', async (_, answer) => {
    const { shell, commits } = await mountCounted({ vpn_status: () => ({ ...answer }) });
    const before = commits.count;
    await advance(10000);
    expect(shell.argsOf('vpn_status')).toHaveLength(7);
    expect(commits.count).toBe(before);
  });

  it('an answer that differs in one field is shown at once', async () => {
    const { shell, commits } = await mountCounted();
    const before = commits.count;
    shell.handlers.vpn_status = () => vpnStatus('disconnected', { error: 'VPN engine exited unexpectedly' });
    await advance(2000);
    expect(commits.count).toBe(before + 1);
    expect(screen.getByText('VPN engine exited unexpectedly').className).toBe('qv-error');
    shell.handlers.vpn_status = () => vpnStatus('disconnected');
    await advance(2000);
    expect(document.querySelector('.qv-error')).toBeNull();
  });

  it('a poll equal to the status before a connect still replaces the "connecting" state', async () => {
    const pending = deferred();
    await mountCounted({ connect_vpn: () => pending.promise });
    await press(circle());
    expect(label()).toBe('Подключение…');
    await advance(2000);
    expect(label()).toBe('Отключено');
    expect(circle().disabled).toBe(true);
  });
});

describe('Dashboard connect button', () => {
  it('connects to the first server, showing "connecting" until the answer', async () => {
    const pending = deferred();
    const { shell } = await mount({ connect_vpn: () => pending.promise });
    await press(circle());
    expect(shell.argsOf('connect_vpn')).toEqual([{ serverId: 'nl-1' }]);
    expect(label()).toBe('Подключение…');
    expect(circle().disabled).toBe(true);

    await act(async () => pending.resolve(vpnStatus('connected', { server_id: 'nl-1', server_name: 'Амстердам' })));
    expect(label()).toBe('Подключено');
    expect(circle().disabled).toBe(false);
    expect(document.querySelector('.qv-status-server').textContent).toBe('Амстердам');
  });

  it('a poll answered during the connect shows the core state while the button stays disabled', async () => {
    const pending = deferred();
    const { shell } = await mount({ connect_vpn: () => pending.promise });
    await press(circle());
    await advance(2000);
    expect(shell.argsOf('vpn_status')).toHaveLength(2);
    expect(label()).toBe('Отключено');
    expect(circle().disabled).toBe(true);
    await act(async () => pending.resolve(vpnStatus('connected', { server_name: 'Амстердам' })));
    expect(label()).toBe('Подключено');
  });

  it('connects to the chosen server and marks it', async () => {
    const { shell } = await mount({ connect_vpn: () => vpnStatus('connected') });
    const rows = document.querySelectorAll('.qv-server-row');
    expect([...rows].map((r) => r.className)).toEqual(['qv-server-row qv-server-row-selected', 'qv-server-row']);
    expect(within(rows[0]).getByText('✓').className).toBe('qv-server-check');

    await press(rows[1]);
    expect(rows[1].className).toBe('qv-server-row qv-server-row-selected');
    expect(rows[0].querySelector('.qv-server-check')).toBeNull();
    expect(shell.calls.filter(([cmd]) => cmd !== 'vpn_status' && cmd !== 'get_subscription')).toEqual([]);

    await press(circle());
    expect(shell.argsOf('connect_vpn')).toEqual([{ serverId: 'de-1' }]);
  });

  it.each([
    [{ Api: 'Подписка заморожена' }, 'Подписка заморожена'],
    [{ Api: 'failed to start engine' }, 'failed to start engine'],
    ['Unauthorized', 'Сессия истекла, войдите снова.'],
  ])('a refused connect (%j) shows its text and the error state', async (rejection, text) => {
    const { shell } = await mount({ connect_vpn: fail(rejection) });
    await press(circle());
    expect(screen.getByText(text).className).toBe('qv-error');
    expect(label()).toBe('Ошибка подключения');
    expect(circle().className).toContain('qv-state-error');

    // The next poll brings back the core's state; the text stays until the next press.
    await advance(2000);
    expect(label()).toBe('Отключено');
    expect(screen.getByText(text)).toBeTruthy();

    shell.handlers.connect_vpn = () => vpnStatus('connected');
    await press(circle());
    expect(screen.queryByText(text)).toBeNull();
    expect(shell.argsOf('connect_vpn')).toHaveLength(2);
  });

  it('in the error state a press connects again', async () => {
    const { shell } = await mount({
      vpn_status: () => vpnStatus('error', { error: 'VPN engine exited unexpectedly' }),
      connect_vpn: () => vpnStatus('connected'),
    });
    await press(circle());
    expect(shell.argsOf('connect_vpn')).toHaveLength(1);
    expect(shell.argsOf('disconnect_vpn')).toEqual([]);
  });

  it('disconnects when connected; a failed disconnect leaves the status', async () => {
    const connected = vpnStatus('connected', { server_id: 'nl-1', server_name: 'Амстердам' });
    const { shell } = await mount({ vpn_status: () => connected, disconnect_vpn: () => vpnStatus('disconnected') });
    await press(circle());
    expect(shell.argsOf('disconnect_vpn')).toEqual([{}]);
    expect(label()).toBe('Отключено');

    shell.handlers.vpn_status = () => connected;
    await advance(2000);
    shell.handlers.disconnect_vpn = fail({ Api: 'nope' });
    await press(circle());
    expect(label()).toBe('Подключено');
    expect(document.querySelector('.qv-error')).toBeNull();
    expect(circle().disabled).toBe(false);
    expect(shell.argsOf('connect_vpn')).toEqual([]);
  });

  it.each([
    ['no active subscription', { get_subscription: () => subscription({ has_subscription: false, servers: [] }) }],
    ['a failed subscription load', { get_subscription: fail({ Network: 'down' }) }],
  ])('with %s the button opens the plans without connecting', async (_, handlers) => {
    const { shell, props } = await mount(handlers);
    await press(circle());
    expect(props.onOpenPlans).toHaveBeenCalledOnce();
    expect(shell.argsOf('connect_vpn')).toEqual([]);
    expect(label()).toBe('Отключено');
  });

  it('with no servers it says so and connects with a null server id', async () => {
    const { shell } = await mount({
      get_subscription: () => subscription({ servers: [] }),
      connect_vpn: fail({ Api: 'Нет доступных серверов' }),
    });
    expect(document.querySelector('.qv-servers .qv-muted').textContent).toBe('Нет доступных серверов');
    expect(document.querySelector('.qv-server-list')).toBeNull();
    await press(circle());
    expect(JSON.stringify(shell.argsOf('connect_vpn'))).toBe('[{"serverId":null}]');
    expect(document.querySelector('.qv-connect-area .qv-error').textContent).toBe('Нет доступных серверов');
  });
});

describe('Dashboard servers and subscription card', () => {
  it('shows "Загрузка…" until the subscription arrives, then the servers in order', async () => {
    const pending = deferred();
    await mount({ get_subscription: () => pending.promise });
    expect(document.querySelector('.qv-muted').textContent).toBe('Загрузка…');
    expect(document.querySelector('.qv-sub-card')).toBeNull();
    await act(async () => pending.resolve(subscription()));
    expect(screen.queryByText('Загрузка…')).toBeNull();
    expect([...document.querySelectorAll('.qv-server-name')].map((n) => n.textContent)).toEqual(
      SERVERS.map((s) => s.name),
    );
    expect(document.querySelector('.qv-server-flag').textContent).toBe('🇳🇱');
  });

  it('a failed subscription load shows its text and hides the card', async () => {
    await mount({ get_subscription: fail({ Decode: 'missing field `has_subscription`' }) });
    expect(screen.getByText('Неожиданный ответ сервера.').className).toBe('qv-error');
    expect(screen.queryByText('Загрузка…')).toBeNull();
    expect(document.querySelector('.qv-sub-card')).toBeNull();
  });

  it.each([
    [{ days_left: 25 }, '25', 'qv-sub-value', false],
    [{ days_left: 4 }, '4', 'qv-sub-value', false],
    [{ days_left: 3 }, '3', 'qv-sub-value-warn', true],
    [{ days_left: 0 }, '0', 'qv-sub-value-warn', true],
    [{ days_left: -2 }, '-2', 'qv-sub-value-warn', true],
    [{ days_left: null }, '0', 'qv-sub-value-warn', true],
  ])('%j shows %s days as %s', async (fields, days, className, renew) => {
    const { props } = await mount({ get_subscription: () => subscription(fields) });
    const rows = [...document.querySelectorAll('.qv-sub-card .qv-sub-row')];
    expect(rows[0].textContent).toBe(`Осталось дней${days}`);
    expect(rows[0].children[1].className).toBe(className);
    const button = screen.queryByRole('button', { name: 'Продлить подписку' });
    expect(Boolean(button)).toBe(renew);
    if (renew) {
      expect(button.className).toBe('qv-btn qv-btn-secondary');
      await press(button);
      expect(props.onOpenPlans).toHaveBeenCalledOnce();
    }
  });

  it.each([
    [12.345, '12.3 ГБ'],
    [0, '0.0 ГБ'],
    [12, '12.0 ГБ'],
    [0.96, '1.0 ГБ'],
  ])('used traffic %s is shown as %s', async (used, text) => {
    await mount({ get_subscription: () => subscription({ used_traffic_gb: used }) });
    const row = document.querySelectorAll('.qv-sub-card .qv-sub-row')[1];
    expect(row.children[0].textContent).toBe('Трафик использован');
    expect(row.children[1].textContent).toBe(text);
  });

  it('a frozen subscription shows the hint', async () => {
    await mount({ get_subscription: () => subscription({ frozen: true }) });
    expect(screen.getByText('Подписка заморожена').className).toBe('qv-hint');
  });

  it.each([
    [false, 'Активировать 3 дня бесплатно'],
    [true, 'Выбрать тариф'],
  ])('without a subscription (trial used: %s) the card offers %s', async (trialUsed, offer) => {
    const { props } = await mount({
      get_subscription: () => subscription({ has_subscription: false, servers: [], trial_used: trialUsed }),
    });
    expect(document.querySelector('.qv-sub-row').textContent).toBe('Нет активной подписки');
    const button = screen.getByRole('button', { name: offer });
    expect(button.className).toBe('qv-btn qv-btn-primary');
    await press(button);
    expect(props.onOpenPlans).toHaveBeenCalledOnce();
  });

  it('the settings button opens the settings', async () => {
    const { props } = await mount();
    await press(screen.getByRole('button', { name: 'Настройки' }));
    expect(props.onOpenSettings).toHaveBeenCalledOnce();
  });
});
