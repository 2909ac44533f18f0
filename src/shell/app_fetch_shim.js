// fetch() of the app's own files. In this web view fetch() of the app scheme
// fails while XMLHttpRequest works, so requests for quorvalent://localhost/
// go over XHR and come back as a real Response; every other URL goes to the
// platform fetch. Runs as a page script before the page's own scripts, and in
// workers as their first import (module) or importScripts (classic) of
// "app-fetch-shim.js": scripts injected into pages do not reach workers.
(function () {
  'use strict';
  var scope = typeof self !== 'undefined' ? self : globalThis;
  var installed =
    typeof Symbol === 'function' ? Symbol.for('quorvalent.appFetchShim') : '__appFetchShim';
  if (
    scope[installed] ||
    typeof scope.fetch !== 'function' ||
    typeof XMLHttpRequest !== 'function'
  ) {
    return;
  }

  var APP_PREFIX = 'quorvalent://localhost/';
  var NULL_BODY_STATUS = [101, 103, 204, 205, 304];
  var platformFetch = scope.fetch;

  function requestUrl(input) {
    if (typeof Request === 'function' && input instanceof Request) return input.url;
    if (typeof URL === 'function' && input instanceof URL) return input.href;
    return String(input);
  }

  function appUrl(input) {
    var href;
    try {
      href = new URL(requestUrl(input), scope.location.href).href;
    } catch (error) {
      return null;
    }
    return href.toLowerCase().indexOf(APP_PREFIX) === 0 ? href : null;
  }

  function abortError() {
    return new DOMException('The user aborted a request.', 'AbortError');
  }

  function responseHeaders(xhr) {
    var headers = new Headers();
    xhr
      .getAllResponseHeaders()
      .split('\r\n')
      .forEach(function (line) {
        var colon = line.indexOf(':');
        if (colon <= 0) return;
        try {
          headers.append(line.slice(0, colon).trim(), line.slice(colon + 1).trim());
        } catch (error) {
          // A header the Headers class refuses is left out.
        }
      });
    return headers;
  }

  function appFetch(url, input, init) {
    var options = init || {};
    var fromRequest = typeof Request === 'function' && input instanceof Request ? input : null;
    var method = String(options.method || (fromRequest ? fromRequest.method : 'GET')).toUpperCase();
    var signal = options.signal || (fromRequest ? fromRequest.signal : null);
    var headers = new Headers(options.headers || (fromRequest ? fromRequest.headers : undefined));
    var body = method === 'GET' || method === 'HEAD' ? null : options.body;

    return new Promise(function (resolve, reject) {
      if (signal && signal.aborted) {
        reject(abortError());
        return;
      }
      var xhr = new XMLHttpRequest();
      var stream = null;
      var answered = false;

      // The body stream is open from the headers on; the file arrives whole.
      function answer() {
        if (answered) return;
        answered = true;
        var status = xhr.status || 200;
        var nullBody = NULL_BODY_STATUS.indexOf(status) >= 0;
        var response = new Response(
          nullBody
            ? null
            : new ReadableStream({
                start: function (controller) {
                  stream = controller;
                },
                cancel: function () {
                  xhr.abort();
                },
              }),
          { status: status, statusText: xhr.statusText, headers: responseHeaders(xhr) },
        );
        Object.defineProperty(response, 'url', { value: url });
        resolve(response);
      }

      function fail(error) {
        if (signal) signal.removeEventListener('abort', onAbort);
        if (!answered) {
          answered = true;
          reject(error);
        } else if (stream) {
          try {
            stream.error(error);
          } catch (ignored) {
            // The stream was already closed or cancelled.
          }
        }
      }

      function onAbort() {
        xhr.abort();
      }

      xhr.open(method, url, true);
      xhr.responseType = 'arraybuffer';
      headers.forEach(function (value, name) {
        xhr.setRequestHeader(name, value);
      });
      xhr.onreadystatechange = function () {
        if (xhr.readyState === XMLHttpRequest.HEADERS_RECEIVED) answer();
      };
      xhr.onload = function () {
        if (signal) signal.removeEventListener('abort', onAbort);
        answer();
        if (!stream) return;
        try {
          if (xhr.response && xhr.response.byteLength > 0)
            stream.enqueue(new Uint8Array(xhr.response));
          stream.close();
        } catch (ignored) {
          // The reader cancelled the stream.
        }
      };
      xhr.onerror = function () {
        fail(new TypeError('Failed to fetch'));
      };
      xhr.onabort = function () {
        fail(abortError());
      };
      if (signal) signal.addEventListener('abort', onAbort);
      xhr.send(body === undefined ? null : body);
    });
  }

  function fetchWithAppFiles(input, init) {
    var url = appUrl(input);
    if (url === null) return platformFetch.call(scope, input, init);
    return appFetch(url, input, init);
  }

  Object.defineProperty(scope, installed, { value: true });
  scope.fetch = fetchWithAppFiles;
})();
