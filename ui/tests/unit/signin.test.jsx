import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LoginScreen } from '../../src/screens/LoginScreen.jsx';
import { VerifyScreen } from '../../src/screens/VerifyScreen.jsx';
import { USER, deferred, fail, installShell } from './shell.js';

afterEach(cleanup);

const flush = () => act(async () => {});

describe('LoginScreen', () => {
  let shell;
  let onLoggedIn;
  let onNeedsVerification;

  beforeEach(() => {
    shell = installShell();
    onLoggedIn = vi.fn();
    onNeedsVerification = vi.fn();
    render(<LoginScreen onLoggedIn={onLoggedIn} onNeedsVerification={onNeedsVerification} />);
  });

  const email = () => screen.getByPlaceholderText('Почта');
  const password = () => screen.getByPlaceholderText('Пароль');

  it('starts in sign-in mode with the e-mail field focused', () => {
    expect(screen.getByText('Войдите в аккаунт')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Войти' })).toBeTruthy();
    expect(screen.getByText('Нет аккаунта? Зарегистрироваться')).toBeTruthy();
    expect(document.activeElement).toBe(email());
    expect(email().type).toBe('email');
    expect(password().type).toBe('password');
  });

  it.each([
    ['empty password', 'anna@example.test', ''],
    ['empty e-mail', '', 'secret'],
    ['both empty', '', ''],
  ])('%s: asks to fill both and calls nothing', async (_, typedEmail, typedPassword) => {
    const user = userEvent.setup();
    if (typedEmail) await user.type(email(), typedEmail);
    if (typedPassword) await user.type(password(), typedPassword);
    await user.click(screen.getByRole('button', { name: 'Войти' }));
    expect(screen.getByText('Заполните почту и пароль').className).toBe('qv-error');
    expect(shell.calls).toEqual([]);
  });

  it('reports the user of a LoggedIn result', async () => {
    shell.handlers.login = () => ({ kind: 'LoggedIn', user: USER });
    const user = userEvent.setup();
    await user.type(email(), 'anna@example.test');
    await user.type(password(), 'secret{Enter}');
    await flush();
    expect(shell.argsOf('login')).toEqual([{ email: 'anna@example.test', password: 'secret' }]);
    expect(onLoggedIn).toHaveBeenCalledWith(USER);
    expect(onNeedsVerification).not.toHaveBeenCalled();
  });

  it('asks for device confirmation with the e-mail of the result, not the typed one', async () => {
    shell.handlers.login = () => ({ kind: 'DeviceVerificationRequired', email: 'ANNA@example.test' });
    const user = userEvent.setup();
    await user.type(email(), 'anna@example.test');
    await user.type(password(), 'secret');
    await user.click(screen.getByRole('button', { name: 'Войти' }));
    await flush();
    expect(onNeedsVerification).toHaveBeenCalledWith('ANNA@example.test');
    expect(onLoggedIn).not.toHaveBeenCalled();
  });

  it('disables only the submit button while the call runs, then shows the error text', async () => {
    const pending = deferred();
    shell.handlers.login = () => pending.promise;
    const user = userEvent.setup();
    await user.type(email(), 'anna@example.test');
    await user.type(password(), 'wrong');
    await user.click(screen.getByRole('button', { name: 'Войти' }));

    const submit = document.querySelector('button[type=submit]');
    expect(submit.disabled).toBe(true);
    expect(submit.querySelector('.qv-spinner')).toBeTruthy();
    expect(email().disabled).toBe(false);
    expect(screen.getByText('Нет аккаунта? Зарегистрироваться').disabled).toBe(false);

    await act(async () => pending.reject({ Api: 'Неверный email или пароль' }));
    expect(screen.getByText('Неверный email или пароль')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Войти' }).disabled).toBe(false);
    expect(onLoggedIn).not.toHaveBeenCalled();
  });

  it('registers with no referral code, then shows the hint in sign-in mode with the fields kept', async () => {
    shell.handlers.register = () => null;
    const user = userEvent.setup();
    await user.click(screen.getByText('Нет аккаунта? Зарегистрироваться'));
    expect(screen.getByText('Создайте аккаунт')).toBeTruthy();
    await user.type(email(), 'new@example.test');
    await user.type(password(), 'pw');
    await user.click(screen.getByRole('button', { name: 'Зарегистрироваться' }));
    await flush();

    expect(shell.calls.map(([cmd, args]) => [cmd, JSON.stringify(args)])).toEqual([
      ['register', '{"email":"new@example.test","password":"pw","refCode":null}'],
    ]);
    expect(screen.getByText('Почти готово — проверьте почту и подтвердите email, потом войдите.').className).toBe('qv-hint');
    expect(screen.getByRole('button', { name: 'Войти' })).toBeTruthy();
    expect(email().value).toBe('new@example.test');
    expect(password().value).toBe('pw');
  });

  it('keeps the mode on a failed registration', async () => {
    shell.handlers.register = fail({ Api: 'Email уже зарегистрирован' });
    const user = userEvent.setup();
    await user.click(screen.getByText('Нет аккаунта? Зарегистрироваться'));
    await user.type(email(), 'a@example.test');
    await user.type(password(), 'pw');
    await user.click(screen.getByRole('button', { name: 'Зарегистрироваться' }));
    await flush();
    expect(screen.getByText('Email уже зарегистрирован')).toBeTruthy();
    expect(screen.getByText('Создайте аккаунт')).toBeTruthy();
    expect(screen.queryByText(/Почти готово/)).toBeNull();
  });

  it('switching the mode clears the error and the hint but keeps the fields', async () => {
    shell.handlers.register = () => null;
    const user = userEvent.setup();
    await user.click(screen.getByText('Нет аккаунта? Зарегистрироваться'));
    await user.type(email(), 'a@example.test');
    await user.type(password(), 'pw');
    await user.click(screen.getByRole('button', { name: 'Зарегистрироваться' }));
    await flush();
    await user.clear(password());
    await user.click(screen.getByRole('button', { name: 'Войти' }));
    expect(screen.getByText('Заполните почту и пароль')).toBeTruthy();

    await user.click(screen.getByText('Нет аккаунта? Зарегистрироваться'));
    expect(screen.queryByText('Заполните почту и пароль')).toBeNull();
    expect(screen.queryByText(/Почти готово/)).toBeNull();
    expect(screen.getByText('Уже есть аккаунт? Войти')).toBeTruthy();
    expect(email().value).toBe('a@example.test');
  });
});

describe('VerifyScreen', () => {
  let shell;
  let onVerified;
  let onBack;

  beforeEach(() => {
    shell = installShell();
    onVerified = vi.fn();
    onBack = vi.fn();
    render(<VerifyScreen email="anna@example.test" onVerified={onVerified} onBack={onBack} />);
  });

  const code = () => screen.getByPlaceholderText('000000');

  it('shows where the code went and a focused numeric six-character field', () => {
    expect(screen.getByText('Новое устройство')).toBeTruthy();
    expect(screen.getByText('Код отправлен на anna@example.test')).toBeTruthy();
    expect(document.activeElement).toBe(code());
    expect(code().maxLength).toBe(6);
    expect(code().inputMode).toBe('numeric');
  });

  it.each([
    ['12 34 56', '123456'],
    ['123-456', '123456'],
    ['1234567', '123456'],
    ['a1b2c3', '123'],
    ['код', ''],
  ])('typing %j leaves %j', async (typed, kept) => {
    await userEvent.setup().type(code(), typed);
    expect(code().value).toBe(kept);
  });

  it.each([
    ['123 456', '123456'],
    ['12-34-56', '123456'],
    ['Ваш код: 654321.', '654321'],
    ['1234567890', '123456'],
  ])('pasting %j leaves %j', async (pasted, kept) => {
    const user = userEvent.setup();
    await user.click(code());
    await user.paste(pasted);
    expect(code().value).toBe(kept);
  });

  it('a replaced change event is filtered too', () => {
    fireEvent.change(code(), { target: { value: '9 8 7' } });
    expect(code().value).toBe('987');
  });

  it('asks for six digits and calls nothing for five', async () => {
    const user = userEvent.setup();
    await user.type(code(), '12345');
    await user.click(screen.getByRole('button', { name: 'Подтвердить' }));
    expect(screen.getByText('Введите 6-значный код из письма')).toBeTruthy();
    expect(shell.calls).toEqual([]);
  });

  it('shows the service text for a wrong code and keeps the code', async () => {
    shell.handlers.verify_device = fail({ Api: 'Неверный код' });
    const user = userEvent.setup();
    await user.type(code(), '111111{Enter}');
    await flush();
    expect(shell.argsOf('verify_device')).toEqual([{ email: 'anna@example.test', code: '111111' }]);
    expect(screen.getByText('Неверный код')).toBeTruthy();
    expect(code().value).toBe('111111');
    expect(onVerified).not.toHaveBeenCalled();
  });

  it('reports the confirmed user', async () => {
    shell.handlers.verify_device = () => USER;
    const user = userEvent.setup();
    await user.type(code(), '123456');
    await user.click(screen.getByRole('button', { name: 'Подтвердить' }));
    await flush();
    expect(onVerified).toHaveBeenCalledWith(USER);
  });

  it('changes the resend label only after a successful resend', async () => {
    shell.handlers.resend_code = fail({ Network: 'timed out' });
    const user = userEvent.setup();
    await user.click(screen.getByText('Отправить код ещё раз'));
    await flush();
    expect(screen.getByText('Ошибка сети. Проверьте подключение.')).toBeTruthy();
    expect(screen.getByText('Отправить код ещё раз')).toBeTruthy();

    shell.handlers.resend_code = () => null;
    await user.click(screen.getByText('Отправить код ещё раз'));
    await flush();
    expect(screen.queryByText('Ошибка сети. Проверьте подключение.')).toBeNull();
    expect(screen.getByText('Код отправлен повторно')).toBeTruthy();
    await user.click(screen.getByText('Код отправлен повторно'));
    await flush();
    expect(shell.argsOf('resend_code')).toEqual([
      { email: 'anna@example.test' },
      { email: 'anna@example.test' },
      { email: 'anna@example.test' },
    ]);
  });

  it('goes back', async () => {
    await userEvent.setup().click(screen.getByText('Назад'));
    expect(onBack).toHaveBeenCalledOnce();
  });
});
