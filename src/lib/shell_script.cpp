#include "lib/shell_script.hpp"

namespace tesmarind {

// The interface the page relies on (the same as written down in web/api.js):
//   invoke(command, args?) -> Promise<any>, rejects with Error(message)
//   listen(channel, handler) -> Promise<() => Promise<void>>, handler({event, data})
//   window.minimize() / window.close() / window.startDragging() -> Promise<void>
//   elements marked data-drag-region start a window drag on a primary-button press
//   (not when the press is on a control inside them).
std::string_view shellScript() {
  return R"JS((function () {
  'use strict';
  if (window.__TESMARIND__) return;
  var LOST = 'the connection to the program was lost';
  var pending = new Map();
  var handlers = new Map();
  var waiting = [];
  var nextId = 1;
  var socket = new WebSocket('ws://' + location.host + '/__tesmarind/socket');

  socket.addEventListener('open', function () {
    var queued = waiting;
    waiting = [];
    queued.forEach(function (text) { socket.send(text); });
  });
  socket.addEventListener('message', function (event) {
    var message;
    try { message = JSON.parse(event.data); } catch (e) { return; }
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
  socket.addEventListener('close', function () {
    pending.forEach(function (call) { call.reject(new Error(LOST)); });
    pending.clear();
  });

  function send(message) {
    return new Promise(function (resolve, reject) {
      message.id = nextId++;
      var text = JSON.stringify(message);
      if (socket.readyState === WebSocket.OPEN) socket.send(text);
      else if (socket.readyState === WebSocket.CONNECTING) waiting.push(text);
      else { reject(new Error(LOST)); return; }
      pending.set(message.id, { resolve: resolve, reject: reject });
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
    return send({ kind: 'window', action: action });
  }

  var appWindow = Object.freeze({
    minimize: function () { return windowCall('minimize').then(function () {}); },
    close: function () {
      return windowCall('close').then(function (answer) {
        if (answer && answer.closed) window.close();
      });
    },
    startDragging: function () { return windowCall('startDragging').then(function () {}); }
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

  // The window has a fixed size: keyboard and wheel zoom stay off.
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
