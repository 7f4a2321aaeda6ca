import { useState } from 'react';
import { backend } from '../backend.js';
import { errorText } from '../errorText.js';
import { Button } from '../components/Button.jsx';
import { ErrorBox } from '../components/ErrorBox.jsx';
import { Logo } from '../components/icons.jsx';
import { ScreenFrame } from '../components/ScreenFrame.jsx';
import { TextInput } from '../components/TextInput.jsx';

export function LoginScreen({ onLoggedIn, onNeedsVerification }) {
  const [mode, setMode] = useState('login');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [showHint, setShowHint] = useState(false);

  const registering = mode === 'register';

  async function submit(event) {
    event.preventDefault();
    setError('');
    if (!email || !password) {
      setError('Заполните почту и пароль');
      return;
    }
    setBusy(true);
    try {
      if (registering) {
        await backend.register(email, password);
        // The fields keep their texts so the person can sign in right away.
        setShowHint(true);
        setMode('login');
      } else {
        const result = await backend.login(email, password);
        if (result.kind === 'LoggedIn') onLoggedIn(result.user);
        else onNeedsVerification(result.email);
      }
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  }

  function switchMode() {
    setError('');
    setShowHint(false);
    setMode(registering ? 'login' : 'register');
  }

  return (
    <ScreenFrame>
      <div className="qv-login-top">
        <Logo size={40} />
        <h1 className="qv-title">Quorvanta VPN</h1>
        <p className="qv-subtitle">{registering ? 'Создайте аккаунт' : 'Войдите в аккаунт'}</p>
      </div>
      {showHint && (
        <div className="qv-hint">
          Почти готово — проверьте почту и подтвердите email, потом войдите.
        </div>
      )}
      <form className="qv-form" onSubmit={submit}>
        <TextInput
          type="email"
          placeholder="Почта"
          value={email}
          onChange={(e) => setEmail(e.target.value)}
          autoFocus
        />
        <TextInput
          type="password"
          placeholder="Пароль"
          value={password}
          onChange={(e) => setPassword(e.target.value)}
        />
        <ErrorBox text={error} />
        <Button type="submit" loading={busy}>
          {registering ? 'Зарегистрироваться' : 'Войти'}
        </Button>
      </form>
      <button type="button" className="qv-link" onClick={switchMode}>
        {registering ? 'Уже есть аккаунт? Войти' : 'Нет аккаунта? Зарегистрироваться'}
      </button>
    </ScreenFrame>
  );
}
