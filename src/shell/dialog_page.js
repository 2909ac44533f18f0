// Routes the page's blocking dialogs to the native message dialog. alert
// returns at once; confirm returns a promise of the answer (true only on yes).
(function () {
  'use strict';
  var bridge = window.__QUORVALENT__;
  if (!bridge) return;

  function text(args) {
    return args.length === 0 || args[0] === undefined ? '' : String(args[0]);
  }

  window.alert = function () {
    bridge.invoke('dialog.message', { message: text(arguments) }).catch(function () {});
  };

  window.confirm = function () {
    return bridge.invoke('dialog.ask', { message: text(arguments) }).then(
      function (answer) {
        return answer === true;
      },
      function () {
        return false;
      },
    );
  };
})();
