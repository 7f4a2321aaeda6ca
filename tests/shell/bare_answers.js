// For measure.sh: answers the page's calls in the bare window with what the program answers
// for the stand-in service's account, so the baseline shows the same main screen and polls
// the status as the program does, with nothing behind the bridge. Every answer is a new
// object, as one parsed from the bridge's reply would be.
(function () {
  'use strict';
  var record = window.__QUORVANTA_INTERNALS__.invoke;
  var answers = {
    try_resume_session:
      '{"id":7,"email":"a@example.org","is_verified":true,"marzban_username":null,"created_at":"2026-01-02T03:04:05Z"}',
    get_subscription:
      '{"has_subscription":true,"status":"active","expire_at":null,"days_left":null,"subscription_url":"",' +
      '"vless_link":"","servers":[{"name":"Alpha","flag":"NL","city":"Amsterdam","protocol":"vless","tag":"main",' +
      '"host":"198.51.100.7","port":443,"link":"","server_id":"a","ping_ms":null}],"used_traffic_gb":0.0,' +
      '"data_limit":0,"username":null,"frozen":false,"frozen_until":null,"trial_used":false}',
    vpn_status: '{"state":"disconnected","server_id":null,"server_name":null,"connected_since":null,"error":null}',
  };
  window.__QUORVANTA_INTERNALS__ = {
    invoke: function (cmd, args, options) {
      if (!Object.prototype.hasOwnProperty.call(answers, cmd)) return record(cmd, args, options);
      record(cmd, args, options);
      return Promise.resolve(JSON.parse(answers[cmd]));
    },
    transformCallback: function () {
      return 1;
    },
  };
})();
