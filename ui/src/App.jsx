import { useEffect, useRef, useState } from 'react';
import { backend } from './backend.js';
import { Spinner } from './components/Spinner.jsx';
import { Dashboard } from './screens/Dashboard.jsx';
import { LoginScreen } from './screens/LoginScreen.jsx';
import { PlansScreen } from './screens/PlansScreen.jsx';
import { SettingsScreen } from './screens/SettingsScreen.jsx';
import { VerifyScreen } from './screens/VerifyScreen.jsx';

// Screens: boot, login, verify (with the e-mail to confirm), dashboard, plans, settings.
export function App() {
  const [screen, setScreen] = useState({ name: 'boot' });
  const [user, setUser] = useState(null);
  const resumeAsked = useRef(false);

  // Asked once per page load; the ref keeps React's development double-run from asking twice.
  useEffect(() => {
    if (resumeAsked.current) return;
    resumeAsked.current = true;
    backend.tryResumeSession().then(
      (resumed) => {
        if (resumed != null) {
          setUser(resumed);
          setScreen({ name: 'dashboard' });
        } else {
          setScreen({ name: 'login' });
        }
      },
      () => setScreen({ name: 'login' }),
    );
  }, []);

  // A link of our scheme brings a signed-in user back to the main screen. The
  // listener is registered anew for each user value, so it knows whether one was set.
  useEffect(() => {
    const signedIn = user !== null;
    let cancelled = false;
    let unlisten = null;
    const stop = (fn) => Promise.resolve(fn()).catch(() => {});
    import('./shell/deep-link.js')
      .then(({ onOpenUrl }) =>
        onOpenUrl(() => {
          if (signedIn) setScreen({ name: 'dashboard' });
        }),
      )
      .then((fn) => {
        if (cancelled) stop(fn);
        else unlisten = fn;
      })
      .catch(() => {});
    return () => {
      cancelled = true;
      if (unlisten) stop(unlisten);
    };
  }, [user]);

  const signIn = (signedInUser) => {
    setUser(signedInUser);
    setScreen({ name: 'dashboard' });
  };
  const toDashboard = () => setScreen({ name: 'dashboard' });

  switch (screen.name) {
    case 'boot':
      return (
        <div className="qv-boot">
          <Spinner size={24} />
        </div>
      );
    case 'login':
      return (
        <LoginScreen
          onLoggedIn={signIn}
          onNeedsVerification={(email) => setScreen({ name: 'verify', email })}
        />
      );
    case 'verify':
      return (
        <VerifyScreen
          email={screen.email}
          onVerified={signIn}
          onBack={() => setScreen({ name: 'login' })}
        />
      );
    case 'plans':
      return <PlansScreen onBack={toDashboard} onActivated={toDashboard} />;
    case 'settings':
      if (user) {
        return (
          <SettingsScreen
            user={user}
            onBack={toDashboard}
            onLoggedOut={() => {
              setUser(null);
              setScreen({ name: 'login' });
            }}
          />
        );
      }
      break;
    default:
      break;
  }
  return (
    <Dashboard
      onOpenSettings={() => setScreen({ name: 'settings' })}
      onOpenPlans={() => setScreen({ name: 'plans' })}
    />
  );
}
