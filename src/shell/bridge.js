// Page side of the desktop bridge. Runs before any page script, in the main
// frame only; QWebChannel's client (prepended by the host) stays private here.
(function () {
  'use strict';
  if (window.__QUORVALENT__) return;

  var pending = new Map();
  var topicHandlers = new Map();
  var eventListeners = new Map();
  var nextId = 1;
  var host = null;
  var queued = [];

  function toBase64(view) {
    var bytes = new Uint8Array(view.buffer || view, view.byteOffset || 0, view.byteLength);
    var parts = [];
    for (var i = 0; i < bytes.length; i += 0x8000) {
      parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)));
    }
    return btoa(parts.join(''));
  }

  function deliverTopic(topic, payload) {
    var handlers = topicHandlers.get(topic);
    if (!handlers) return;
    handlers.forEach(function (handler) {
      try {
        handler(payload);
      } catch (error) {
        console.error(error);
      }
    });
  }

  function onReply(id, ok, text) {
    var entry = pending.get(id);
    if (!entry) return;
    pending.delete(id);
    if (!ok) {
      entry.reject(text);
      return;
    }
    try {
      entry.resolve(JSON.parse(text));
    } catch (error) {
      entry.reject('invalid answer from the host');
    }
  }

  function onMessage(topic, text) {
    var payload = null;
    try {
      payload = JSON.parse(text);
    } catch (error) {
      return;
    }
    deliverTopic(topic, payload);
  }

  function send(id, name, args, bytes) {
    if (host) host.call(id, name, args, bytes);
    else queued.push([id, name, args, bytes]);
  }

  function invoke(name, args) {
    return new Promise(function (resolve, reject) {
      var id = nextId++;
      var text;
      var bytes = false;
      try {
        if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
          text = toBase64(args);
          bytes = true;
        } else {
          text = JSON.stringify(args === undefined ? {} : args);
        }
      } catch (error) {
        reject('invalid args for command ' + String(name) + ': ' + String(error));
        return;
      }
      pending.set(id, { resolve: resolve, reject: reject });
      send(id, String(name), text, bytes);
    });
  }

  // Adds a handler to the set kept under `key`; returns the function that removes it.
  function addHandler(table, key, handler) {
    var handlers = table.get(key);
    if (!handlers) {
      handlers = new Set();
      table.set(key, handlers);
    }
    var entry = function (payload) {
      handler(payload);
    };
    handlers.add(entry);
    return function () {
      handlers.delete(entry);
    };
  }

  function subscribe(topic, handler) {
    return addHandler(topicHandlers, topic, handler);
  }

  function listen(event, handler) {
    return addHandler(eventListeners, String(event), handler);
  }

  subscribe('event', function (message) {
    if (!message || typeof message.event !== 'string') return;
    var handlers = eventListeners.get(message.event);
    if (!handlers) return;
    Array.from(handlers).forEach(function (handler) {
      try {
        handler(message.payload === undefined ? null : message.payload);
      } catch (error) {
        console.error(error);
      }
    });
  });

  new QWebChannel(qt.webChannelTransport, function (channel) {
    host = channel.objects.bridge;
    host.reply.connect(onReply);
    host.message.connect(onMessage);
    var waiting = queued;
    queued = [];
    waiting.forEach(function (call) {
      host.call(call[0], call[1], call[2], call[3]);
    });
  });

  Object.defineProperty(window, '__QUORVALENT__', {
    value: Object.freeze({ invoke: invoke, listen: listen, subscribe: subscribe }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
