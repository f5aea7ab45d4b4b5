#include "lib/shell_script.hpp"

namespace tesmarind {

// The interface the page relies on (the same as written down in web/api.js):
//   invoke(command, args?) -> Promise<any>, rejects with Error(message)
//   listen(channel, handler) -> Promise<() => Promise<void>>, handler({event, data})
//   window.minimize() / window.close() / window.startDragging() -> Promise<void>
//   elements marked data-drag-region start a window drag on a primary-button press
//   (not when the press is on a control inside them).
// Calls and answers travel as web messages: the page posts the JSON text of a
// call, the program answers with a JSON object (shell_protocol.hpp).
std::string_view shellScript() {
  return R"JS((function () {
  'use strict';
  if (window.__TESMARIND__ || !window.chrome || !window.chrome.webview) return;
  var webview = window.chrome.webview;
  var pending = new Map();
  var handlers = new Map();
  var nextId = 1;

  webview.addEventListener('message', function (event) {
    var message = event.data;
    if (!message || typeof message !== 'object') return;
    if (typeof message.id === 'number') {
      var call = pending.get(message.id);
      if (!call) return;
      pending.delete(message.id);
      if (message.ok) call.resolve(message.value);
      else call.reject(new Error(String(message.error)));
      return;
    }
    var listeners = handlers.get(message.channel);
    if (!listeners) return;
    Array.from(listeners.values()).forEach(function (handler) {
      try { handler(message.payload); } catch (e) { setTimeout(function () { throw e; }); }
    });
  });

  function send(message) {
    return new Promise(function (resolve, reject) {
      message.id = nextId++;
      pending.set(message.id, { resolve: resolve, reject: reject });
      webview.postMessage(JSON.stringify(message));
    });
  }

  function invoke(command, args) {
    return send({ kind: 'invoke', command: String(command), args: args === undefined ? {} : args });
  }

  function listen(channel, handler) {
    channel = String(channel);
    return send({ kind: 'listen', channel: channel }).then(function (listener) {
      if (!handlers.has(channel)) handlers.set(channel, new Map());
      handlers.get(channel).set(listener, handler);
      return function unlisten() {
        var listeners = handlers.get(channel);
        if (!listeners || !listeners.delete(listener)) return Promise.resolve();
        return send({ kind: 'unlisten', channel: channel, listener: listener })
          .then(function () {}, function () {});
      };
    });
  }

  function windowCall(action) {
    return send({ kind: 'window', action: action }).then(function () {});
  }

  var appWindow = Object.freeze({
    minimize: function () { return windowCall('minimize'); },
    close: function () { return windowCall('close'); },
    startDragging: function () { return windowCall('startDragging'); }
  });

  Object.defineProperty(window, '__TESMARIND__', {
    value: Object.freeze({ invoke: invoke, listen: listen, window: appWindow }),
    writable: false, configurable: false, enumerable: false
  });

  document.addEventListener('mousedown', function (event) {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    if (!event.target.closest('[data-drag-region]')) return;
    if (event.target.closest('button, a, input, select, textarea, [role="button"]')) return;
    event.preventDefault();
    appWindow.startDragging().catch(function () {});
  });

  // The window has a fixed size: keyboard and wheel zoom stay off (the web
  // view's own zoom control is off too).
  window.addEventListener('wheel', function (event) {
    if (event.ctrlKey) event.preventDefault();
  }, { passive: false });
  window.addEventListener('keydown', function (event) {
    if ((event.ctrlKey || event.metaKey) && ['+', '-', '=', '0', '_'].indexOf(event.key) >= 0)
      event.preventDefault();
  });
})();
)JS";
}

}  // namespace tesmarind
