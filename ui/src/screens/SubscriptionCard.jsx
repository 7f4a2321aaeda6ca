import { Button } from '../components/Button.jsx';

const FEW_DAYS = 3;

export function SubscriptionCard({ subscription, onOpenPlans }) {
  if (!subscription) return null;

  if (!subscription.has_subscription) {
    return (
      <div className="qv-sub-card">
        <div className="qv-sub-row">Нет активной подписки</div>
        <Button onClick={onOpenPlans}>
          {subscription.trial_used ? 'Выбрать тариф' : 'Активировать 3 дня бесплатно'}
        </Button>
      </div>
    );
  }

  const days = subscription.days_left ?? 0;
  const fewDays = days <= FEW_DAYS;
  return (
    <div className="qv-sub-card">
      <div className="qv-sub-row">
        <span>Осталось дней</span>
        <span className={fewDays ? 'qv-sub-value-warn' : 'qv-sub-value'}>{days}</span>
      </div>
      <div className="qv-sub-row">
        <span>Трафик использован</span>
        <span className="qv-sub-value">{subscription.used_traffic_gb.toFixed(1)} ГБ</span>
      </div>
      {subscription.frozen && <div className="qv-hint">Подписка заморожена</div>}
      {fewDays && (
        <Button variant="secondary" onClick={onOpenPlans}>
          Продлить подписку
        </Button>
      )}
    </div>
  );
}
