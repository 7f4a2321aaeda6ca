import { beforeEach, describe, expect, it } from 'vitest';
import { backend } from '../../src/backend.js';
import { installShell } from './shell.js';

describe('backend', () => {
  let shell;
  beforeEach(() => {
    shell = installShell();
  });

  // The core reads exactly these keys; a wrong or missing key is refused by its bridge.
  it.each([
    ['login', () => backend.login('a@b.c', 'pw'), { email: 'a@b.c', password: 'pw' }],
    ['verify_device', () => backend.verifyDevice('a@b.c', '123456'), { email: 'a@b.c', code: '123456' }],
    ['register', () => backend.register('a@b.c', 'pw'), { email: 'a@b.c', password: 'pw', refCode: null }],
    ['register', () => backend.register('a@b.c', 'pw', 'FRIEND'), { email: 'a@b.c', password: 'pw', refCode: 'FRIEND' }],
    ['resend_code', () => backend.resendCode('a@b.c'), { email: 'a@b.c' }],
    ['try_resume_session', () => backend.tryResumeSession(), {}],
    ['logout', () => backend.logout(), {}],
    ['get_sessions', () => backend.getSessions(), {}],
    ['revoke_session', () => backend.revokeSession(12), { sessionId: 12 }],
    ['get_subscription', () => backend.getSubscription(), {}],
    ['get_plans', () => backend.getPlans(), {}],
    ['create_payment', () => backend.createPayment('month'), { planKey: 'month' }],
    ['get_payment_status', () => backend.getPaymentStatus('pay-1'), { paymentId: 'pay-1' }],
    ['connect_vpn', () => backend.connectVpn('de-1'), { serverId: 'de-1' }],
    ['connect_vpn', () => backend.connectVpn(null), { serverId: null }],
    ['connect_vpn', () => backend.connectVpn(undefined), { serverId: null }],
    ['disconnect_vpn', () => backend.disconnectVpn(), {}],
    ['vpn_status', () => backend.vpnStatus(), {}],
  ])('%s is called with its argument object', async (cmd, call, args) => {
    shell.handlers[cmd] = () => 'ok';
    await call();
    expect(shell.calls).toHaveLength(1);
    const [name, sent, options] = shell.calls[0];
    expect(name).toBe(cmd);
    // Compared as JSON: what the bridge receives, "null" members included.
    expect(JSON.stringify(sent)).toBe(JSON.stringify(args));
    expect(options).toBeUndefined();
  });

  it('passes a result through and rejects with the error value unchanged', async () => {
    shell.handlers.get_plans = () => [{ key: 'm' }];
    await expect(backend.getPlans()).resolves.toEqual([{ key: 'm' }]);
    shell.handlers.get_plans = () => {
      throw { Api: 'нет' };
    };
    await expect(backend.getPlans()).rejects.toEqual({ Api: 'нет' });
  });
});
