import { useEffect, useRef, useState } from 'react';
import { backend } from '../backend.js';
import { errorText } from '../errorText.js';
import { Button } from '../components/Button.jsx';
import { ErrorBox } from '../components/ErrorBox.jsx';
import { ScreenFrame } from '../components/ScreenFrame.jsx';
import { ScreenHeader } from '../components/ScreenHeader.jsx';

const PAYMENT_POLL_MS = 3000;

function PlanPrice({ plan }) {
  if (plan.trial) return <div className="qv-plan-price">Бесплатно</div>;
  const hasOldPrice = plan.old_price != null && plan.old_price !== 0;
  return (
    <div className="qv-plan-price">
      <span>{`${plan.price}₽`}</span>
      {hasOldPrice && <span className="qv-plan-old-price">{`${plan.old_price}₽`}</span>}
    </div>
  );
}

function PlanCard({ plan, creating, onChoose }) {
  return (
    <div className={plan.trial ? 'qv-plan-card qv-plan-trial' : 'qv-plan-card'}>
      <div className="qv-plan-info">
        <div className="qv-plan-name">{plan.name}</div>
        <PlanPrice plan={plan} />
      </div>
      <Button variant={plan.trial ? 'primary' : 'secondary'} loading={creating} onClick={onChoose}>
        {plan.trial ? 'Активировать' : 'Купить'}
      </Button>
    </div>
  );
}

export function PlansScreen({ onBack, onActivated }) {
  const [plans, setPlans] = useState([]);
  const [error, setError] = useState('');
  const [creatingKey, setCreatingKey] = useState(null);
  const [paymentId, setPaymentId] = useState(null);
  const pollTimer = useRef(null);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    backend.getPlans().then(setPlans, (e) => setError(errorText(e)));
    return () => {
      mounted.current = false;
      clearInterval(pollTimer.current);
      pollTimer.current = null;
    };
  }, []);

  // An answer that arrives after the screen was left must not pull the app back.
  function reportActivated() {
    if (mounted.current) onActivated();
  }

  function reportIfPaid(status) {
    if (status.status !== 'succeeded') return;
    clearInterval(pollTimer.current);
    pollTimer.current = null;
    reportActivated();
  }

  function startPolling(id) {
    clearInterval(pollTimer.current);
    pollTimer.current = setInterval(() => {
      backend.getPaymentStatus(id).then(reportIfPaid, () => {});
    }, PAYMENT_POLL_MS);
  }

  async function choose(plan) {
    setError('');
    setCreatingKey(plan.key);
    try {
      const result = await backend.createPayment(plan.key);
      // Left while the payment was being made: the clean-up has run, so a poll started
      // now would never be cleared.
      if (!mounted.current) return;
      if (result.kind === 'Trial') {
        reportActivated();
      } else {
        // The core has already opened the payment page in the browser.
        setPaymentId(result.payment_id);
        startPolling(result.payment_id);
      }
    } catch (e) {
      if (mounted.current) setError(errorText(e));
    } finally {
      if (mounted.current) setCreatingKey(null);
    }
  }

  function checkNow() {
    backend.getPaymentStatus(paymentId).then(reportIfPaid, () => {});
  }

  if (paymentId !== null) {
    return (
      <ScreenFrame>
        <div className="qv-login-top">
          <h1 className="qv-title">Ожидаем оплату</h1>
          <p className="qv-subtitle">Завершите оплату в браузере — экран обновится автоматически</p>
        </div>
        <Button variant="secondary" onClick={checkNow}>
          Я оплатил, проверить
        </Button>
        <button type="button" className="qv-link" onClick={onBack}>
          Назад
        </button>
      </ScreenFrame>
    );
  }

  return (
    <ScreenFrame>
      <ScreenHeader title="Тарифы" onBack={onBack} />
      <ErrorBox text={error} />
      <div className="qv-plans-list">
        {plans.map((plan) => (
          <PlanCard
            key={plan.key}
            plan={plan}
            creating={creatingKey === plan.key}
            onChoose={() => choose(plan)}
          />
        ))}
      </div>
    </ScreenFrame>
  );
}
