import { useEffect, useState } from 'react';
import { backend } from '../backend.js';
import { errorText } from '../errorText.js';
import { Button } from '../components/Button.jsx';
import { ErrorBox } from '../components/ErrorBox.jsx';
import { ScreenFrame } from '../components/ScreenFrame.jsx';
import { ScreenHeader } from '../components/ScreenHeader.jsx';

function SessionRow({ session, onRevoke }) {
  return (
    <div className="qv-session-row">
      <div>
        <div className="qv-session-name">
          {session.device_name}{' '}
          {session.is_current && <span className="qv-badge">это устройство</span>}
        </div>
        <div className="qv-session-ip">{session.ip_address}</div>
      </div>
      {!session.is_current && (
        <button type="button" className="qv-link" onClick={onRevoke}>
          Выйти
        </button>
      )}
    </div>
  );
}

export function SettingsScreen({ user, onBack, onLoggedOut }) {
  const [sessions, setSessions] = useState([]);
  const [error, setError] = useState('');
  const [signingOut, setSigningOut] = useState(false);

  useEffect(() => {
    backend.getSessions().then(setSessions, (e) => setError(errorText(e)));
  }, []);

  function revoke(id) {
    backend.revokeSession(id).then(
      () => setSessions((list) => list.filter((s) => s.id !== id)),
      (e) => setError(errorText(e)),
    );
  }

  // logout always answers (it tells the service, then forgets the session regardless).
  async function signOut() {
    setSigningOut(true);
    await backend.logout();
    onLoggedOut();
  }

  return (
    <ScreenFrame>
      <ScreenHeader title="Настройки" onBack={onBack} />
      <div className="qv-account-card">
        <div className="qv-section-title">Аккаунт</div>
        <div className="qv-account-email">{user.email}</div>
      </div>
      <ErrorBox text={error} />
      <div className="qv-section-title">Устройства</div>
      <div className="qv-sessions-list">
        {sessions.map((session) => (
          <SessionRow key={session.id} session={session} onRevoke={() => revoke(session.id)} />
        ))}
      </div>
      <Button variant="danger" className="qv-logout-btn" loading={signingOut} onClick={signOut}>
        Выйти из аккаунта
      </Button>
    </ScreenFrame>
  );
}
