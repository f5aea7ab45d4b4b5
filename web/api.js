/*
 * The page's bridge to the native side, and its texts.
 *
 * Script interface the shell injects (before any script of the page runs):
 *
 *   window.__TESMARIND__ = {
 *     invoke(command, args) -> Promise<any>
 *         Runs the named native command (snake case, e.g. "get_state") with a
 *         JSON argument object (the page always passes one, {} when the
 *         command takes none; a missing one counts as {}). Resolves with
 *         the command's JSON result (an object, or null); rejects with an
 *         Error whose message is the failure text.
 *     listen(channel, handler) -> Promise<() => Promise<void>>
 *         Subscribes to a named event channel ("installer:event"); handler is
 *         called with each event's payload object {event, data}. Resolves with
 *         a function that unsubscribes.
 *     window: {
 *       minimize()       -> Promise<void>   minimise the current window
 *       close()          -> Promise<void>   ask the current window to close
 *                                           (the native close rules apply)
 *       startDragging()  -> Promise<void>   begin moving the window with the
 *                                           mouse (primary button held)
 *     }
 *   }
 *
 * Drag area: any element carrying the attribute `data-drag-region` starts a
 * window drag when the primary mouse button goes down on it (the shell does
 * this itself; the page only marks the element). Buttons inside such an
 * element do not start a drag.
 *
 * The page talks to nothing else. Everything below reaches the native side
 * only through this object.
 */
(function () {
  'use strict';

  const SUPPORTED = ['es', 'en'];
  const FALLBACK = 'en';
  const PLACEHOLDER = /\{\{([A-Za-z0-9_]+)\}\}/g;

  // Settled once the texts file has loaded (or failed to); empty until then,
  // so lookups made before that return their keys.
  let texts = {};

  function shell() {
    const s = window.__TESMARIND__;
    if (!s) throw new Error('the shell interface is not available');
    return s;
  }

  function invoke(command, args) {
    return shell().invoke(command, args === undefined ? {} : args);
  }

  function pickLanguage() {
    let list = navigator.languages;
    if (!list || list.length === 0) list = [navigator.language || FALLBACK];
    for (const entry of list) {
      const code = String(entry || '').toLowerCase().split('-')[0];
      if (SUPPORTED.includes(code)) return code;
    }
    return FALLBACK;
  }

  function t(key, vars) {
    let node = texts;
    for (const part of String(key).split('.')) {
      if (node === null || typeof node !== 'object' || !Object.prototype.hasOwnProperty.call(node, part)) {
        node = undefined;
        break;
      }
      node = node[part];
    }
    if (typeof node !== 'string') return key;
    if (!vars) return node;
    return node.replace(PLACEHOLDER, (whole, name) =>
      Object.prototype.hasOwnProperty.call(vars, name) && vars[name] !== undefined
        ? String(vars[name])
        : whole);
  }

  window.api = {
    getState: () => invoke('get_state'),
    onEvent: (callback) => shell().listen('installer:event', callback),
    install: (opts) => invoke('install', { opts }),
    repair: () => invoke('repair'),
    closeLauncher: () => invoke('close_launcher'),
    retry: () => invoke('retry'),
    cancel: () => invoke('cancel'),
    chooseFolder: () => invoke('choose_folder'),
    openLicense: () => invoke('open_license'),
    openLauncher: () => invoke('open_launcher'),
    minimize: () => shell().window.minimize(),
    quit: () => shell().window.close(),
    t,
  };
  window.t = t;

  const lang = pickLanguage();
  document.documentElement.lang = lang;

  function startScreens() {
    const script = document.createElement('script');
    script.src = 'installer.js';
    document.body.appendChild(script);
  }

  fetch('locales/' + lang + '.json')
    .then((response) => {
      if (!response.ok) throw new Error('texts file: HTTP ' + response.status);
      return response.json();
    })
    .then((parsed) => { texts = parsed && typeof parsed === 'object' ? parsed : {}; })
    .catch(() => { texts = {}; })
    .then(startScreens);
})();
