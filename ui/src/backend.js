import { invoke } from './shell/core.js';

// One method per command of the core, with exactly the argument object it reads.
export const backend = {
  login: (email, password) => invoke('login', { email, password }),
  verifyDevice: (email, code) => invoke('verify_device', { email, code }),
  register: (email, password, refCode) =>
    invoke('register', { email, password, refCode: refCode ?? null }),
  resendCode: (email) => invoke('resend_code', { email }),
  tryResumeSession: () => invoke('try_resume_session', {}),
  logout: () => invoke('logout', {}),
  getSessions: () => invoke('get_sessions', {}),
  revokeSession: (sessionId) => invoke('revoke_session', { sessionId }),
  getSubscription: () => invoke('get_subscription', {}),
  getPlans: () => invoke('get_plans', {}),
  createPayment: (planKey) => invoke('create_payment', { planKey }),
  getPaymentStatus: (paymentId) => invoke('get_payment_status', { paymentId }),
  connectVpn: (serverId) => invoke('connect_vpn', { serverId: serverId ?? null }),
  disconnectVpn: () => invoke('disconnect_vpn', {}),
  vpnStatus: () => invoke('vpn_status', {}),
};
