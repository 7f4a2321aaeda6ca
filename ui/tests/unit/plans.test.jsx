import { act, cleanup, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { PlansScreen } from '../../src/screens/PlansScreen.jsx';
import { deferred, fail, installShell } from './shell.js';
import { fakePollTimers, flush, advance } from './timers.js';

fakePollTimers();

const press = (element) => act(async () => element.click());

function plan(fields) {
  return { key: 'month', name: 'Месяц', price: 299, old_price: null, days: 30, trial: false, ...fields };
}

const TRIAL = plan({ key: 'trial', name: 'Пробный период', price: 0, days: 3, trial: true });
const MONTH = plan({ key: 'month', name: 'Месяц', price: 299, old_price: 399 });
const YEAR = plan({ key: 'year', name: 'Год', price: 2490.5 });

async function mount(handlers = {}) {
  const shell = installShell({ get_plans: () => [TRIAL, MONTH, YEAR], ...handlers });
  const props = { onBack: vi.fn(), onActivated: vi.fn() };
  const view = render(<PlansScreen {...props} />);
  await flush();
  return { shell, props, view };
}

const cards = () => [...document.querySelectorAll('.qv-plan-card')];

describe('PlansScreen list', () => {
  it('shows one card per plan in order, the trial marked', async () => {
    await mount();
    expect(screen.getByText('Тарифы').className).toBe('qv-title');
    expect(cards().map((c) => c.className)).toEqual([
      'qv-plan-card qv-plan-trial',
      'qv-plan-card',
      'qv-plan-card',
    ]);
    expect(cards().map((c) => c.querySelector('.qv-plan-name').textContent)).toEqual(['Пробный период', 'Месяц', 'Год']);
    const [trialButton, monthButton] = cards().map((c) => c.querySelector('button'));
    expect([trialButton.textContent, trialButton.className]).toEqual(['Активировать', 'qv-btn qv-btn-primary']);
    expect([monthButton.textContent, monthButton.className]).toEqual(['Купить', 'qv-btn qv-btn-secondary']);
  });

  it.each([
    [plan({ price: 299, old_price: 399 }), '299₽', '399₽'],
    [plan({ price: 299, old_price: null }), '299₽', null],
    [plan({ price: 299, old_price: 0 }), '299₽', null],
    [plan({ price: 300.0, old_price: 450.5 }), '300₽', '450.5₽'],
    [plan({ price: 0, trial: true, old_price: 99 }), 'Бесплатно', null],
  ])('price line of %j', async (shown, price, oldPrice) => {
    await mount({ get_plans: () => [shown] });
    const line = document.querySelector('.qv-plan-price');
    const old = line.querySelector('.qv-plan-old-price');
    expect(old ? old.textContent : null).toBe(oldPrice);
    expect(line.textContent).toBe(price + (oldPrice ?? ''));
  });

  it('an empty plan list shows nothing; a failed one shows its text', async () => {
    await mount({ get_plans: () => [] });
    expect(cards()).toEqual([]);
    expect(document.querySelector('.qv-error')).toBeNull();
    cleanup();
    await mount({ get_plans: fail('Unauthorized') });
    expect(screen.getByText('Сессия истекла, войдите снова.').className).toBe('qv-error');
    expect(cards()).toEqual([]);
  });

  it('goes back', async () => {
    const { props } = await mount();
    await press(screen.getByText('← Назад'));
    expect(props.onBack).toHaveBeenCalledOnce();
  });
});

describe('PlansScreen payment', () => {
  it('a trial is activated at once, without polling', async () => {
    const { shell, props } = await mount({ create_payment: () => ({ kind: 'Trial', subscription_url: '', vless_link: '' }) });
    await press(screen.getByRole('button', { name: 'Активировать' }));
    expect(shell.argsOf('create_payment')).toEqual([{ planKey: 'trial' }]);
    expect(props.onActivated).toHaveBeenCalledOnce();
    await advance(10000);
    expect(shell.argsOf('get_payment_status')).toEqual([]);
  });

  it('only the chosen plan\'s button is busy while its payment is created', async () => {
    const pending = deferred();
    await mount({ create_payment: () => pending.promise });
    const [, monthButton, yearButton] = cards().map((c) => c.querySelector('button'));
    await press(monthButton);
    expect(monthButton.disabled).toBe(true);
    expect(monthButton.querySelector('.qv-spinner')).toBeTruthy();
    expect(yearButton.disabled).toBe(false);
    await act(async () => pending.reject({ Api: 'Тариф недоступен' }));
    expect(screen.getByText('Тариф недоступен').className).toBe('qv-error');
    expect(monthButton.disabled).toBe(false);
    expect(cards()).toHaveLength(3);
  });

  it('after a redirect it waits, polling every 3,000 ms until "succeeded"', async () => {
    const statuses = ['pending', 'waiting_for_capture', 'succeeded'];
    const { shell, props } = await mount({
      create_payment: () => ({ kind: 'Redirect', payment_id: 'pay-42', confirmation_url: 'https://pay.example.test/x' }),
      get_payment_status: fail({ Network: 'down' }),
    });
    await press(cards()[1].querySelector('button'));
    expect(shell.argsOf('create_payment')).toEqual([{ planKey: 'month' }]);
    expect(screen.getByText('Ожидаем оплату')).toBeTruthy();
    expect(screen.getByText('Завершите оплату в браузере — экран обновится автоматически')).toBeTruthy();
    expect(document.querySelector('.qv-plan-card')).toBeNull();

    await advance(2999);
    expect(shell.argsOf('get_payment_status')).toEqual([]);
    await advance(1);
    expect(shell.argsOf('get_payment_status')).toEqual([{ paymentId: 'pay-42' }]);
    expect(screen.getByText('Ожидаем оплату')).toBeTruthy();

    shell.handlers.get_payment_status = () => ({ status: statuses.shift(), plan_key: 'month' });
    await advance(6000);
    expect(props.onActivated).not.toHaveBeenCalled();
    expect(screen.getByText('Ожидаем оплату')).toBeTruthy();
    await advance(3000);
    expect(props.onActivated).toHaveBeenCalledOnce();
    const polls = shell.argsOf('get_payment_status').length;
    await advance(9000);
    expect(shell.argsOf('get_payment_status')).toHaveLength(polls);
  });

  it('the check button reports only "succeeded"', async () => {
    const { shell, props } = await mount({
      create_payment: () => ({ kind: 'Redirect', payment_id: 'pay-7', confirmation_url: '' }),
      get_payment_status: () => ({ status: 'Succeeded', plan_key: null }),
    });
    await press(cards()[1].querySelector('button'));
    const check = screen.getByRole('button', { name: 'Я оплатил, проверить' });
    expect(check.className).toBe('qv-btn qv-btn-secondary');
    await press(check);
    shell.handlers.get_payment_status = fail({ Api: 'не найден' });
    await press(check);
    expect(props.onActivated).not.toHaveBeenCalled();
    expect(document.querySelector('.qv-error')).toBeNull();

    shell.handlers.get_payment_status = () => ({ status: 'succeeded', plan_key: null });
    await press(check);
    expect(props.onActivated).toHaveBeenCalledOnce();
    expect(shell.argsOf('get_payment_status')).toEqual([
      { paymentId: 'pay-7' },
      { paymentId: 'pay-7' },
      { paymentId: 'pay-7' },
    ]);
  });

  it('leaving the waiting view stops the polling, and a late answer is not reported', async () => {
    const late = deferred();
    const { shell, props, view } = await mount({
      create_payment: () => ({ kind: 'Redirect', payment_id: 'pay-1', confirmation_url: '' }),
      get_payment_status: () => late.promise,
    });
    await press(cards()[2].querySelector('button'));
    await advance(3000);
    await press(screen.getByText('Назад'));
    expect(props.onBack).toHaveBeenCalledOnce();
    view.unmount();
    await act(async () => late.resolve({ status: 'succeeded', plan_key: null }));
    await advance(30000);
    expect(shell.argsOf('get_payment_status')).toHaveLength(1);
    expect(props.onActivated).not.toHaveBeenCalled();
  });

  it.each([
    ['a redirect', { kind: 'Redirect', payment_id: 'pay-9', confirmation_url: '' }],
    ['a trial', { kind: 'Trial', subscription_url: '', vless_link: '' }],
  ])('%s answered after the screen was left starts no poll and reports nothing', async (_, answer) => {
    const pending = deferred();
    const { shell, props, view } = await mount({
      create_payment: () => pending.promise,
      get_payment_status: () => ({ status: 'pending', plan_key: 'month' }),
    });
    await press(cards()[1].querySelector('button'));
    await press(screen.getByText('← Назад'));
    expect(props.onBack).toHaveBeenCalledOnce();
    view.unmount();
    await act(async () => pending.resolve(answer));
    await advance(30000);
    expect(shell.argsOf('get_payment_status')).toEqual([]);
    expect(props.onActivated).not.toHaveBeenCalled();
  });
});
