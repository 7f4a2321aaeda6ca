// Link opener: a primary-button click on a link that asks for a new window (target
// "_blank", or Ctrl/Shift held) opens the address with the desktop's default program.
(function () {
  'use strict';
  var schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var path = event.composedPath();
    var link = null;
    for (var i = 0; i < path.length; i++) {
      if (path[i] && path[i].nodeName && path[i].nodeName.toUpperCase() === 'A') {
        link = path[i];
        break;
      }
    }
    if (!link || !link.href) return;
    if (!(link.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    var url;
    try {
      url = new URL(link.href);
    } catch (e) {
      return;
    }
    if (schemes.indexOf(url.protocol) < 0) return;
    event.preventDefault();
    window.__QUORVANTA_INTERNALS__.invoke('plugin:opener|open_url', { url: url.href });
  });
})();
