// For measure.sh: signs in through the bridge and reloads, so the page comes up on its
// main screen.
window.__QUORVANTA_INTERNALS__.invoke('login', { email: 'a@example.org', password: 'pw' })
  .then(() => location.reload());
