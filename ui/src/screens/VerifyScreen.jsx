import { useState } from 'react';
import { backend } from '../backend.js';
import { errorText } from '../errorText.js';
import { Button } from '../components/Button.jsx';
import { ErrorBox } from '../components/ErrorBox.jsx';
import { Logo } from '../components/icons.jsx';
import { ScreenFrame } from '../components/ScreenFrame.jsx';
import { TextInput } from '../components/TextInput.jsx';

const CODE_LENGTH = 6;

export function codeDigits(text) {
  return text.replace(/[^0-9]/g, '').slice(0, CODE_LENGTH);
}

const codeStyle = { textAlign: 'center', letterSpacing: '6px', fontSize: '20px' };

export function VerifyScreen({ email, onVerified, onBack }) {
  const [code, setCode] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [resent, setResent] = useState(false);

  async function submit(event) {
    event.preventDefault();
    setError('');
    if (code.length !== CODE_LENGTH) {
      setError('Введите 6-значный код из письма');
      return;
    }
    setBusy(true);
    try {
      onVerified(await backend.verifyDevice(email, code));
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  }

  // The field's maxlength would cut a pasted "123 456" to "123 45" before any
  // filtering, so a paste is filtered as a whole and then put in place.
  function paste(event) {
    const pasted = event.clipboardData?.getData('text') ?? '';
    const field = event.currentTarget;
    const start = field.selectionStart ?? field.value.length;
    const end = field.selectionEnd ?? field.value.length;
    event.preventDefault();
    setCode(codeDigits(field.value.slice(0, start) + pasted + field.value.slice(end)));
  }

  async function resend() {
    setError('');
    try {
      await backend.resendCode(email);
      setResent(true);
    } catch (e) {
      setError(errorText(e));
    }
  }

  return (
    <ScreenFrame>
      <div className="qv-login-top">
        <Logo size={40} />
        <h1 className="qv-title">Новое устройство</h1>
        <p className="qv-subtitle">Код отправлен на {email}</p>
      </div>
      <form className="qv-form" onSubmit={submit}>
        <TextInput
          placeholder="000000"
          value={code}
          onChange={(e) => setCode(codeDigits(e.target.value))}
          onPaste={paste}
          maxLength={CODE_LENGTH}
          inputMode="numeric"
          autoFocus
          style={codeStyle}
        />
        <ErrorBox text={error} />
        <Button type="submit" loading={busy}>
          Подтвердить
        </Button>
      </form>
      <button type="button" className="qv-link" onClick={resend}>
        {resent ? 'Код отправлен повторно' : 'Отправить код ещё раз'}
      </button>
      <button type="button" className="qv-link" onClick={onBack}>
        Назад
      </button>
    </ScreenFrame>
  );
}
