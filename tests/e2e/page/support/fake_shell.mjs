// A scripted stand-in for the shell's script interface, injected before any
// script of the page. Each command answers from a table: a result, a
// rejection, an immediate throw, or "pending" (settled later by the test).
// Every call is recorded, and events are pushed in with window.__fake.emit.
// Without a config argument it reads one from the page address (?fake=<JSON>),
// so one page can be reloaded into scenario after scenario.
export function fakeShell(given) {
  const config = given || JSON.parse(new URLSearchParams(location.search).get('fake') || '{}');
  const commands = config.commands || {};
  const calls = [];
  const listeners = {};
  const waiting = {};
  const record = (entry) => calls.push(JSON.parse(JSON.stringify(entry)));

  if (config.languages) {
    const list = config.languages;
    const first = 'language' in config ? config.language : list[0];
    Object.defineProperty(Navigator.prototype, 'languages', { configurable: true, get: () => list.slice() });
    Object.defineProperty(Navigator.prototype, 'language', { configurable: true, get: () => first });
  }

  window.__violations = [];
  document.addEventListener('securitypolicyviolation', (e) => {
    window.__violations.push(e.violatedDirective + ' ' + e.blockedURI);
  });

  window.__fake = {
    calls,
    commands,
    emit(payload) {
      for (const handler of listeners['installer:event'] || []) handler(payload);
    },
    settle(command, outcome) {
      const entry = (waiting[command] || []).shift();
      if (!entry) throw new Error('no pending ' + command);
      if ('reject' in outcome) entry.reject(new Error(outcome.reject));
      else entry.resolve(outcome.result);
    },
    pending(command) { return (waiting[command] || []).length; },
    listening(channel) { return (listeners[channel] || []).length; },
  };

  const windowCall = (name) => () => { record({ command: 'window.' + name }); return Promise.resolve(); };

  window.__TESMARIND__ = {
    invoke(command, args) {
      record({ command, args: args === undefined ? null : args });
      const behaviour = commands[command] || { result: { success: true } };
      if ('throws' in behaviour) throw new Error(behaviour.throws);
      if (behaviour.pending) {
        return new Promise((resolve, reject) => { (waiting[command] ||= []).push({ resolve, reject }); });
      }
      if ('reject' in behaviour) return Promise.reject(new Error(behaviour.reject));
      return Promise.resolve(JSON.parse(JSON.stringify(behaviour.result ?? null)));
    },
    listen(channel, handler) {
      record({ listen: channel });
      (listeners[channel] ||= []).push(handler);
      return Promise.resolve(() => {
        listeners[channel] = listeners[channel].filter((h) => h !== handler);
      });
    },
    window: {
      minimize: windowCall('minimize'),
      close: windowCall('close'),
      startDragging: windowCall('startDragging'),
    },
  };
}
