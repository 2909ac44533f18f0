// Sends a left click on an http, https, mailto or tel link that would open a
// new window (target "_blank", or Ctrl or Shift held) to the default browser
// instead of the web view. Runs after the page's own handlers (bubbling to the
// window), so a click the page handled is seen as handled.
(function () {
  'use strict';
  var bridge = window.__QUORVALENT__;
  if (!bridge) return;
  var openable = { 'http:': true, 'https:': true, 'mailto:': true, 'tel:': true };

  function linkOf(event) {
    var path = event.composedPath();
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node && typeof node.nodeName === 'string' && node.nodeName.toUpperCase() === 'A')
        return node;
    }
    return null;
  }

  // SVG links keep their address and target in animated strings.
  function plain(value) {
    if (value && typeof value === 'object') value = value.baseVal;
    return typeof value === 'string' ? value : '';
  }

  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var link = linkOf(event);
    if (!link) return;
    var address = plain(link.href);
    if (!address) return;
    if (plain(link.target) !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    var url;
    try {
      url = new URL(address, document.baseURI);
    } catch (error) {
      return;
    }
    if (!openable[url.protocol]) return;
    event.preventDefault();
    bridge.invoke('opener.open_url', { url: url.href }).catch(function () {});
  });
})();
