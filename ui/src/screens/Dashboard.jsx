import { useEffect, useRef, useState } from 'react';
import { backend } from '../backend.js';
import { errorText } from '../errorText.js';
import { ErrorBox } from '../components/ErrorBox.jsx';
import { Logo, PowerIcon, SettingsIcon } from '../components/icons.jsx';
import { SubscriptionCard } from './SubscriptionCard.jsx';

export const STATUS_LABELS = {
  disconnected: 'Отключено',
  connecting: 'Подключение…',
  connected: 'Подключено',
  disconnecting: 'Отключение…',
  error: 'Ошибка подключения',
};

const STATUS_POLL_MS = 2000;

const DISCONNECTED = {
  state: 'disconnected',
  server_id: null,
  server_name: null,
  connected_since: null,
  error: null,
};

// Status records hold text and null only, so a shallow comparison tells equal answers apart.
function sameStatus(a, b) {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  const keys = Object.keys(a);
  return keys.length === Object.keys(b).length && keys.every((key) => Object.is(a[key], b[key]));
}

function isTransition(state) {
  return state === 'connecting' || state === 'disconnecting';
}

function ServerRow({ server, selected, onSelect }) {
  return (
    <button
      type="button"
      className={selected ? 'qv-server-row qv-server-row-selected' : 'qv-server-row'}
      onClick={onSelect}
    >
      <span className="qv-server-flag">{server.flag}</span>
      <span className="qv-server-name">{server.name}</span>
      {selected && <span className="qv-server-check">✓</span>}
    </button>
  );
}

export function Dashboard({ onOpenSettings, onOpenPlans }) {
  const [subscription, setSubscription] = useState(null);
  const [subscriptionError, setSubscriptionError] = useState('');
  const [status, setStatus] = useState(DISCONNECTED);
  // The status last asked for, so that a poll answering what is already shown renders
  // nothing: even a state update that React bails out of costs a scheduled render.
  const latestStatus = useRef(DISCONNECTED);
  const [selectedServer, setSelectedServer] = useState(null);
  const [busy, setBusy] = useState(false);
  const [actionError, setActionError] = useState('');
  const pollTimer = useRef(null);

  function showStatus(next) {
    if (sameStatus(latestStatus.current, next)) return;
    latestStatus.current = next;
    setStatus(next);
  }

  useEffect(() => {
    backend.getSubscription().then(
      (sub) => {
        setSubscription(sub);
        setSubscriptionError('');
        if (sub.servers.length > 0) setSelectedServer(sub.servers[0].server_id);
      },
      (e) => setSubscriptionError(errorText(e)),
    );

    // The core notices an engine that ended by itself only when asked, so keep asking.
    const refreshStatus = () => backend.vpnStatus().then(showStatus, () => {});
    refreshStatus();
    clearInterval(pollTimer.current);
    pollTimer.current = setInterval(refreshStatus, STATUS_POLL_MS);
    return () => {
      clearInterval(pollTimer.current);
      pollTimer.current = null;
    };
  }, []);

  async function toggleConnection() {
    setActionError('');
    if (status.state === 'connected' || status.state === 'connecting') {
      setBusy(true);
      try {
        showStatus(await backend.disconnectVpn());
      } catch {
        // The status stays as it was; the next poll tells the truth.
      } finally {
        setBusy(false);
      }
      return;
    }
    if (!subscription || !subscription.has_subscription) {
      onOpenPlans();
      return;
    }
    setBusy(true);
    showStatus({ ...latestStatus.current, state: 'connecting' });
    try {
      showStatus(await backend.connectVpn(selectedServer));
    } catch (e) {
      setActionError(errorText(e));
      showStatus({ ...latestStatus.current, state: 'error' });
    } finally {
      setBusy(false);
    }
  }

  const { state } = status;
  const showServerName =
    typeof status.server_name === 'string' &&
    status.server_name !== '' &&
    (state === 'connected' || isTransition(state));
  const servers = subscription ? subscription.servers : [];

  return (
    <div className="qv-dashboard">
      <div className="qv-topbar">
        <div className="qv-brand">
          <Logo size={26} />
          <span>Quorvanta VPN</span>
        </div>
        <button type="button" className="qv-icon-btn" aria-label="Настройки" onClick={onOpenSettings}>
          <SettingsIcon />
        </button>
      </div>

      <div className="qv-connect-area">
        <button
          type="button"
          className={`qv-connect-circle qv-state-${state}`}
          disabled={busy || isTransition(state)}
          onClick={toggleConnection}
        >
          <PowerIcon />
        </button>
        <div className="qv-status-label">{STATUS_LABELS[state]}</div>
        {showServerName && <div className="qv-status-server">{status.server_name}</div>}
        <ErrorBox text={actionError || status.error} />
      </div>

      <div className="qv-servers">
        <div className="qv-section-title">Серверы</div>
        <ErrorBox text={subscriptionError} />
        {!subscription && !subscriptionError && <div className="qv-muted">Загрузка…</div>}
        {subscription && servers.length === 0 && <div className="qv-muted">Нет доступных серверов</div>}
        {servers.length > 0 && (
          <div className="qv-server-list">
            {servers.map((server) => (
              <ServerRow
                key={server.server_id}
                server={server}
                selected={server.server_id === selectedServer}
                onSelect={() => setSelectedServer(server.server_id)}
              />
            ))}
          </div>
        )}
      </div>

      <SubscriptionCard subscription={subscription} onOpenPlans={onOpenPlans} />
    </div>
  );
}
