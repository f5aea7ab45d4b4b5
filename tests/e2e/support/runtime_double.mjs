// The driver of the WebView2 runtime double (tests/fixtures/webview2_double):
// a loopback server that the double's DLL connects to, one connection per
// environment. Each environment gets its own Chromium, each controller its
// own page in it; the page's requests go to the DLL (and so to the host),
// the host's calls come back as page actions. Every wait is bounded and
// named, every failure is recorded in `errors`, and stop() ends every
// Chromium started here and fails when an error nobody expected was recorded
// (so a driver failure fails the test that owns it). No timer outlives what it
// waits for, so a test file ends when its tests end.
import net from 'node:net';
import { randomBytes } from 'node:crypto';
import { chromium } from 'playwright-core';

const chromiumArgs = ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];
// How long the host may take to answer a request or a new-window question,
// and how long a page action may take, before the driver gives up on it
// (startRuntimeDouble's `limits` may shorten them for the driver's own tests).
const defaultLimits = { answerMs: 30000, actionMs: 30000, unresponsiveEveryMs: 5000 };
// Launching and connecting to a Chromium takes a few seconds; a loaded
// machine can take many.
const launchLimitMs = 60000;
const navigationLimitMs = 60000;
const closeLimitMs = 10000;
const E_FAIL = 0x80004005;
// The DLL's answers to the driver's questions.
const answerOps = new Set(['response', 'newWindowAnswer', 'permissionAnswer', 'downloadAnswer', 'moveFocusAnswer']);
// COREWEBVIEW2_PERMISSION_KIND by name, and COREWEBVIEW2_PERMISSION_STATE's names.
const permissionKinds = ['unknown', 'microphone', 'camera', 'geolocation', 'notifications', 'other-sensors',
  'clipboard-read', 'multiple-automatic-downloads', 'file-read-write', 'autoplay', 'local-fonts',
  'midi-system-exclusive-messages', 'window-management'];
const permissionStates = ['default', 'allow', 'deny'];
const focusReasons = { programmatic: 0, next: 1, previous: 2 };
// COREWEBVIEW2_WEB_ERROR_STATUS for the browser's errors a navigation may end with.
const webErrors = [[/ERR_NAME_NOT_RESOLVED|ERR_CONNECTION_REFUSED|ERR_ADDRESS_UNREACHABLE/, 6], [/ERR_TIMED_OUT/, 7],
  [/ERR_CONNECTION_ABORTED|ERR_CONNECTION_RESET/, 9], [/ERR_ABORTED/, 14], [/ERR_CERT/, 5]];
const webErrorStatus = (message) => webErrors.find(([pattern]) => pattern.test(message))?.[1] ?? 0;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function bounded(promise, ms, what) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: timed out after ${ms} ms`)), ms);
  });
  return Promise.race([Promise.resolve(promise).catch((e) => { throw new Error(`${what}: ${e.message}`); }), limit])
    .finally(() => clearTimeout(timer));
}

// Failures that are the page's own outcome rather than the driver's: its
// document went away under a script or a message (a navigation), or a
// navigation was aborted or replaced by another (as the host may ask).
const documentGone = /Execution context was destroyed|Cannot find context with specified id|frame was detached|Inspected target navigated/i;
const pageSwapped = /Not attached to an active page/i;
const noPicture = /Unable to capture screenshot/i;
const noPictureLimitMs = 2000;
const navigationOutcome = /net::ERR_|interrupted by another navigation|frame was detached/i;

// What every page sees before any of the host's document-creation scripts:
// chrome.webview, and window.close/window.open turned into requests to the host.
function shim({ binding, deliver, keysOff }) {
  if (window.chrome && window.chrome.webview) return;
  // Chromium acts on the browser's keys the page leaves alone (F5 reloads
  // even here); while the host has them off, the page keeps them.
  window.addEventListener('keydown', (e) => {
    const browserKey = e.key === 'F5' || (e.ctrlKey && ['r', 'R', 'p', 'P', 'f', 'F'].includes(e.key)) ||
      (e.altKey && (e.key === 'ArrowLeft' || e.key === 'ArrowRight'));
    if (window[keysOff] && browserKey) e.preventDefault();
  }, true);
  // Each document names itself in its calls, so that the driver can report
  // its commit before anything it says (see fromPage).
  const documentId = `${performance.timeOrigin}:${Math.random()}`;
  const call = (kind, payload) => window[binding](kind, payload, documentId);
  const webview = new EventTarget();
  webview.postMessage = (message) => {
    const json = JSON.stringify(message);
    call('post', json === undefined ? 'null' : json);
  };
  Object.defineProperty(window, deliver, {
    value: (data) => webview.dispatchEvent(new MessageEvent('message', { data })),
  });
  if (!window.chrome) window.chrome = {};
  Object.defineProperty(window.chrome, 'webview', { value: webview, enumerable: true });
  if (window === window.top) {
    window.close = () => { call('close', ''); };
    window.open = (url) => {
      call('open', new URL(String(url ?? ''), location.href).href);
      return null;
    };
  }
}

// The host's headers ([name, value] pairs) as Playwright takes them.
function headerObject(pairs) {
  const out = {};
  for (const [name, value] of pairs) {
    const key = name.toLowerCase();
    out[key] = key in out ? out[key] + (key === 'set-cookie' ? '\n' : ', ') + value : value;
  }
  return out;
}

// Windows virtual-key codes to the page's key and code names (the keys a
// person uses on this page; letters and digits by rule).
const namedKeys = {
  8: ['Backspace', 'Backspace'], 9: ['Tab', 'Tab'], 13: ['Enter', 'Enter'], 16: ['Shift', 'ShiftLeft'],
  17: ['Control', 'ControlLeft'], 18: ['Alt', 'AltLeft'], 27: ['Escape', 'Escape'], 32: [' ', 'Space'],
  33: ['PageUp', 'PageUp'], 34: ['PageDown', 'PageDown'], 35: ['End', 'End'], 36: ['Home', 'Home'],
  37: ['ArrowLeft', 'ArrowLeft'], 38: ['ArrowUp', 'ArrowUp'], 39: ['ArrowRight', 'ArrowRight'],
  40: ['ArrowDown', 'ArrowDown'], 46: ['Delete', 'Delete'], 115: ['F4', 'F4'], 116: ['F5', 'F5'],
};
const shiftBit = 8;

// The browser's own keys, which the runtime acts on while the host leaves
// AreBrowserAcceleratorKeysEnabled at its default (TRUE): F5 and Ctrl+R
// reload, Alt+Left and Alt+Right go back and forward, Ctrl+P prints, Ctrl+F
// finds. With the setting off the page alone gets them (the shim keeps
// Chromium from acting on them).
function browserAccelerator(view, { type, vk, modifiers = 0 }) {
  if (type !== 'rawKeyDown' || view.settings?.areBrowserAcceleratorKeysEnabled === false) return null;
  const alt = (modifiers & 1) !== 0;
  const ctrl = (modifiers & 2) !== 0;
  if (vk === 116 || (ctrl && vk === 82)) return 'reload';
  if (alt && vk === 37) return 'back';
  if (alt && vk === 39) return 'forward';
  if (ctrl && vk === 80) return 'print';
  if (ctrl && vk === 70) return 'find';
  return null;
}

// A `key` message from the DLL (WM_KEYDOWN, WM_CHAR, WM_KEYUP) as the
// browser's key event of the same kind.
function keyEvent({ type, vk, text, modifiers = 0, autoRepeat = false }) {
  if (type === 'char') {
    return { type, text, unmodifiedText: text, key: text === '\r' ? 'Enter' : text, modifiers };
  }
  let [key, code] = namedKeys[vk] ?? ['Unidentified', ''];
  if (vk >= 65 && vk <= 90) {
    const letter = String.fromCharCode(vk);
    [key, code] = [modifiers & shiftBit ? letter : letter.toLowerCase(), 'Key' + letter];
  } else if (vk >= 48 && vk <= 57) {
    [key, code] = [String.fromCharCode(vk), 'Digit' + String.fromCharCode(vk)];
  }
  return { type, key, code, windowsVirtualKeyCode: vk, nativeVirtualKeyCode: vk, modifiers, autoRepeat };
}

export async function startRuntimeDouble({ locale = 'en-US', limits = {} } = {}) {
  const { answerMs: answerLimitMs, actionMs: actionLimitMs, unresponsiveEveryMs } = { ...defaultLimits, ...limits };
  const log = [];
  const errors = [];
  const views = [];
  const environments = [];
  const expected = [];
  // Calls the DLL refused as the runtime would (a call off the environment's
  // thread): { conn, call, hresult, reason }.
  const refusals = [];
  // Creations to fail on demand: the next `count` of each complete with `hresult`.
  const failing = { environment: [], controller: [] };
  const takeFailure = (what) => failing[what].shift();
  // What went wrong in the driver, each with its connection and operation.
  // A failure after its web view or environment was closed, or after its
  // browser was made to fail, is how that end shows, not a fault: it goes to
  // `afterEnd` instead, for a reader who wants to see it.
  const afterEnd = [];
  function record(env, view, what, e) {
    const line = `conn ${env.conn} ${what}: ${e?.message ?? e}`;
    (env.closed || env.gone || view?.closed ? afterEnd : errors).push(line);
  }
  const names = { binding: '__wv2double_' + randomBytes(6).toString('hex'), deliver: '__wv2in_' + randomBytes(6).toString('hex'),
    keysOff: '__wv2keys_' + randomBytes(6).toString('hex') };

  const server = net.createServer((socket) => connect(socket));
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const { port } = server.address();

  function connect(socket) {
    const env = {
      conn: environments.length + 1, socket, browserServer: null, context: null, views: new Map(),
      answers: new Map(), nextRequestId: 0, queue: Promise.resolve(), closed: false,
      send(message) { if (!socket.destroyed) socket.write(JSON.stringify(message) + '\n'); },
    };
    environments.push(env);
    socket.setNoDelay(true);
    let pending = '';
    socket.on('data', (chunk) => {
      pending += chunk.toString('utf8');
      for (let end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
        const line = pending.slice(0, end);
        pending = pending.slice(end + 1);
        let message;
        try { message = JSON.parse(line); } catch { errors.push(`conn ${env.conn} wire: not JSON: ${line.slice(0, 200)}`); continue; }
        log.push({ conn: env.conn, ...message });
        receive(env, message);
      }
    });
    // A program that exits or is killed resets its connection; that shows
    // in the log, and the close that follows ends the environment.
    socket.on('error', (e) => { log.push({ conn: env.conn, op: 'socketError', message: e.message }); });
    socket.on('close', () => { end(env); });
  }

  // Answers go straight to whoever waits for them; everything else runs in
  // order, since the host's calls build on each other.
  function receive(env, message) {
    if (message.op === 'framePainted') {
      const view = env.views.get(message.id);
      if (view?.frames) {
        view.frames.inFlight = false;
        view.frames.shownMs.push(Date.now() - view.frames.sentAt);
        if (view.frames.shownMs.length > 200) view.frames.shownMs.shift();
        sendFrame(view);
      }
      return;
    }
    if (answerOps.has(message.op)) {
      settleAnswer(env, message.requestId, message);
      return;
    }
    env.queue = env.queue.then(() => handle(env, message)).catch((e) => {
      record(env, env.views.get(message.id), message.op, e);
    });
  }

  // A question to the host (a request, a new window) and its answer, or null
  // when none comes in time (recorded: the host must answer each) or the
  // environment ends first. The timer goes with the answer.
  function ask(env, message) {
    const requestId = ++env.nextRequestId;
    const answer = new Promise((resolve) => {
      const timer = setTimeout(() => {
        if (!env.answers.delete(requestId)) return;
        record(env, env.views.get(message.id), message.op,
          new Error(`no answer from the host within ${answerLimitMs} ms for ${message.uri ?? requestId}`));
        resolve(null);
      }, answerLimitMs);
      env.answers.set(requestId, { resolve, timer });
    });
    env.send({ ...message, requestId });
    return answer;
  }

  function settleAnswer(env, requestId, message) {
    const waiting = env.answers.get(requestId);
    if (!waiting) return;
    env.answers.delete(requestId);
    clearTimeout(waiting.timer);
    waiting.resolve(message);
  }

  async function handle(env, message) {
    if (env.closed) return;
    if (message.op === 'refused') {
      refusals.push({ conn: env.conn, call: message.call, hresult: message.hresult, reason: message.reason });
      return;
    }
    if (message.op === 'hello') return hello(env, message);
    if (message.op === 'createController') return createController(env, message);
    const view = env.views.get(message.id);
    if (!view) throw new Error(`no web view ${message.id}`);
    const { page, cdp } = view;
    switch (message.op) {
      case 'bounds':
        view.bounds = message;
        await applyBounds(view);
        return;
      case 'mouse': {
        const scale = view.bounds?.scale > 0 ? view.bounds.scale : 1;
        await bounded(cdp.send('Input.dispatchMouseEvent', {
          type: message.type, x: message.x / scale, y: message.y / scale, button: message.button,
          buttons: message.buttons, clickCount: message.clickCount, modifiers: message.modifiers,
          deltaX: message.deltaX, deltaY: message.deltaY,
        }), actionLimitMs, 'mouse input');
        return;
      }
      case 'key': {
        await bounded(cdp.send('Input.dispatchKeyEvent', keyEvent(message)), actionLimitMs, 'key input');
        const accelerator = browserAccelerator(view, message);
        if (accelerator) runAccelerator(view, accelerator);
        return;
      }
      case 'background':
        view.background = message;
        await applyBackground(view);
        return;
      case 'visible':
        view.visible = message.value;
        view.visibility.push({ visible: message.value, atMs: Date.now() });
        return;
      case 'settings':
        view.settings = message;
        await applyAcceleratorSetting(view);
        return;
      case 'externalDrop': view.allowExternalDrop = message.value; return;
      case 'filter': view.filters.push(message.uri); return;
      case 'focus':
        view.focus.push({ reason: message.reason, atMs: Date.now() });
        await bounded(page.bringToFront(), actionLimitMs, 'bringToFront');
        return;
      case 'addScript':
        view.scripts.push(message.script);
        await bounded(page.addInitScript({ content: message.script }), actionLimitMs, 'addInitScript');
        env.send({ op: 'scriptAdded', scriptId: message.scriptId });
        return;
      case 'navigate':
        navigate(view, message.uri, 'navigate');
        return;
      case 'reload':
        // The document the web view shows, again (after its renderer
        // failed, the one it showed then).
        navigate(view, view.source ?? 'about:blank', 'reload');
        return;
      case 'executeScript':
        // A script that throws, or whose document goes away under it, gives
        // null as in the runtime; a failure of the driver is recorded, and the
        // host still gets its answer.
        bounded(cdp.send('Runtime.evaluate', { expression: message.script, returnByValue: true }), actionLimitMs,
          'executeScript')
          .then((r) => (r.exceptionDetails || r.result.value === undefined ? 'null' : JSON.stringify(r.result.value)))
          .catch((e) => {
            // A renderer crashed under the script takes its page with it.
            if (!documentGone.test(e.message) && cdp === view.cdp) record(env, view, 'executeScript', e);
            return 'null';
          })
          .then((json) => env.send({ op: 'scriptResult', callId: message.callId, json }));
        return;
      case 'postMessage': {
        const data = 'json' in message ? JSON.parse(message.json) : message.string;
        // A message to a document that goes away meanwhile is lost with it.
        await bounded(page.mainFrame().evaluate(([name, value]) => window[name]?.(value), [names.deliver, data]),
          actionLimitMs, 'postMessage').catch((e) => {
          if (documentGone.test(e.message) || page !== view.page) view.dropped.push({ op: 'postMessage', message: e.message });
          else throw e;
        });
        return;
      }
      case 'close':
        view.closed = true;
        stopFrames(view);
        await bounded(page.close(), closeLimitMs, 'close');
        return;
      default:
        throw new Error('unknown op ' + message.op);
    }
  }

  // The page's pictures for the DLL to show in the host's window: every
  // change Chromium paints (its screencast), at most one frame on the wire at
  // a time (the newest waits; older ones are dropped), each at the web view's
  // device pixels. The screencast is not always at the device scale (a scaled
  // web view often gets it at 100 %): then each change it reports is taken
  // again as a screenshot at the full scale, one at a time.
  async function startFrames(view) {
    if (view.frames) return;
    const frames = view.frames = {
      inFlight: false, next: null, capturing: false, again: false, sent: 0, sentAt: 0, shownMs: [], stopped: false, lost: [],
      paintedMs: 0, noPictureSince: 0, retry: null,
    };
    view.cdp.on('Page.screencastFrame', (frame) => {
      bounded(view.cdp.send('Page.screencastFrameAck', { sessionId: frame.sessionId }), actionLimitMs, 'screencastFrameAck')
        .catch((e) => { if (!frames.stopped) record(view.env, view, 'frames', e); });
      if (frames.stopped) return;
      frames.paintedMs = Date.now();
      // A PNG's size is in its first chunk: bytes 16-23.
      const head = Buffer.from(frame.data.slice(0, 32), 'base64');
      if (head.readUInt32BE(16) === view.bounds?.width && head.readUInt32BE(20) === view.bounds?.height) {
        offerFrame(view, frame.data);
      } else {
        captureFrame(view);
      }
    });
    await bounded(view.cdp.send('Page.startScreencast', { format: 'png', everyNthFrame: 1 }), actionLimitMs,
      'startScreencast');
  }

  function captureFrame(view) {
    const frames = view.frames;
    if (frames.capturing) { frames.again = true; return; }
    frames.capturing = true;
    const started = Date.now();
    screenshot(view)
      .then((png) => {
        frames.noPictureSince = 0;
        if (!frames.stopped) offerFrame(view, png);
      })
      .catch((e) => {
        // While a navigation swaps the page's renderer a screenshot finds no
        // page; the new document's first change brings the next picture.
        if (frames.stopped) return;
        if (pageSwapped.test(e.message)) return frames.lost.push(e.message);
        // A document just committed has no picture until it is first drawn;
        // its first frame, not come yet, brings the next. A commit heard
        // while the capture ran is one too: the commit is heard late (at the
        // document's first event or call), so a frame since may still be the
        // old document's.
        const committed = view.events.findLast((x) => x.event === 'committed');
        if (noPicture.test(e.message) && committed &&
          (committed.atMs >= started || !(frames.paintedMs >= committed.atMs))) {
          return frames.lost.push(e.message);
        }
        // Chromium also has no picture for a moment after a frame it reported
        // (seen 7 and 23 ms after a commit, the page drawn once): the capture
        // is taken again every 50 ms, and counts as failed only when there is
        // still no picture after 2 s.
        if (noPicture.test(e.message)) {
          frames.noPictureSince ||= started;
          if (Date.now() - frames.noPictureSince < noPictureLimitMs) {
            frames.lost.push(e.message);
            clearTimeout(frames.retry);
            frames.retry = setTimeout(() => { if (!frames.stopped) captureFrame(view); }, 50);
            frames.retry.unref();
            return;
          }
        }
        // What the page was doing, for a capture that never came back.
        const b = view.bounds;
        record(view.env, view, 'frames', new Error(`${e.message} (capture started ${Date.now() - started} ms ago, ` +
          `${committed ? `${started - committed.atMs} ms after the last commit` : 'before any commit'}, ` +
          `bounds ${b?.width}x${b?.height} at ${b?.scale}, ${frames.sent} frames sent` +
          `${frames.noPictureSince ? `, no picture for ${Date.now() - frames.noPictureSince} ms` : ''})`));
      })
      .finally(() => {
        frames.capturing = false;
        if (frames.again && !frames.stopped) { frames.again = false; captureFrame(view); }
      });
  }

  // Screenshots, changes of the page's metrics and navigation commits take
  // turns, one at a time per page. Chromium takes a screenshot of an emulated page by changing its
  // metrics for the moment and then putting back those it saw at the start:
  // a metrics change sent meanwhile is lost (a web view given its scale and
  // then its bounds kept a 1x1 viewport), and two screenshots at once have
  // left mixed-scale pictures of a 175 % page, which a still page then never
  // replaces. The frames' own coalescing (`again`) stays: it keeps a burst of
  // changes to one capture.
  function inTurn(view, action) {
    const turn = view.turns.then(() => bounded(action(), actionLimitMs, 'page metrics, screenshot or navigation commit'));
    view.turns = turn.catch(() => {});
    return turn;
  }

  // The page's picture at the web view's scale, as a base64 PNG.
  function screenshot(view) {
    return inTurn(view, () => view.cdp.send('Page.captureScreenshot', { format: 'png' })).then((r) => r.data);
  }

  function stopFrames(view) {
    if (!view.frames) return;
    clearTimeout(view.frames.retry);
    view.frames.stopped = true;
    view.frames.next = null;
  }

  function offerFrame(view, png) {
    view.frames.next = png;
    sendFrame(view);
  }

  function sendFrame(view) {
    const frames = view.frames;
    if (frames.inFlight || !frames.next || frames.stopped || view.env.closed || !view.bounds) return;
    const png = frames.next;
    frames.next = null;
    frames.inFlight = true;
    frames.sent += 1;
    frames.sentAt = Date.now();
    view.env.send({ op: 'frame', id: view.id, width: view.bounds.width, height: view.bounds.height, png });
  }

  async function hello(env, message) {
    env.runtimeVersion = message.runtimeVersion ?? '';
    const failure = takeFailure('environment');
    if (failure !== undefined) {
      env.send({ op: 'failed', hresult: failure });
      return;
    }
    try {
      const launching = chromium.launchServer({ executablePath: '/usr/bin/chromium', headless: true, args: chromiumArgs });
      // A Chromium that comes up after the time limit is still ended.
      let late = false;
      launching.then((s) => {
        if (late) s.close().catch((e) => afterEnd.push(`conn ${env.conn} late Chromium close: ${e.message}`));
      }, () => {});
      env.browserServer = await bounded(launching, launchLimitMs, 'hello: launch Chromium').catch((e) => {
        late = true;
        throw e;
      });
      const browser = await bounded(chromium.connect(env.browserServer.wsEndpoint()), launchLimitMs, 'hello: connect');
      // The environment's language option, like the runtime; else the tests' locale.
      env.context = await bounded(browser.newContext({ locale: message.language || locale, viewport: null }),
        actionLimitMs, 'hello: newContext');
      const cdp = await bounded(browser.newBrowserCDPSession(), actionLimitMs, 'hello: browser session');
      const { userAgent } = await bounded(cdp.send('Browser.getVersion'), actionLimitMs, 'hello: Browser.getVersion');
      await bounded(cdp.detach(), actionLimitMs, 'hello: detach');
      env.send({ op: 'ready', browserVersion: message.runtimeVersion || browser.version(), userAgent });
    } catch (e) {
      record(env, null, 'hello', e);
      env.send({ op: 'failed', hresult: E_FAIL });
    }
  }

  async function createController(env, message) {
    const failure = takeFailure('controller');
    if (failure !== undefined) {
      env.send({ op: 'controllerFailed', id: message.id, hresult: failure });
      return;
    }
    try {
      await makeView(env, message);
      env.send({ op: 'controllerCreated', id: message.id });
    } catch (e) {
      record(env, null, 'createController', e);
      env.send({ op: 'controllerFailed', id: message.id, hresult: E_FAIL });
    }
  }

  async function makeView(env, message) {
    const view = {
      n: views.length + 1, env, id: message.id, page: null, cdp: null, runtimeVersion: env.runtimeVersion,
      committed: false, closed: false, filters: [], bounds: null, settings: null, background: null, visible: true,
      // A controller starts visible and allowing external drops (the SDK's defaults).
      visibility: [{ visible: true, atMs: Date.now(), initial: true }], allowExternalDrop: true,
      turns: Promise.resolve(), navigations: [], dropped: [], scripts: [], source: null, processFailures: [],
      unresponsive: null, events: [], focus: [], accelerators: [],
    };
    view.screenshot = () => screenshot(view);
    views.push(view);
    env.views.set(message.id, view);
    try {
      await openPage(view, 'createController');
    } catch (e) {
      view.closed = true;
      throw e;
    }
  }

  // The web view's page: a new one at creation, and again after its
  // renderer failed (the runtime starts a new renderer for the web view),
  // with everything the host gave the old one: its scripts, bounds and
  // background. It shows nothing until the host navigates or reloads.
  async function openPage(view, what) {
    const env = view.env;
    const page = await bounded(env.context.newPage(), actionLimitMs, `${what}: newPage`);
    const cdp = await bounded(env.context.newCDPSession(page), actionLimitMs, `${what}: newCDPSession`);
    Object.assign(view, {
      // document: the one that spoke last; null once a commit is reported
      // and its document has not yet spoken; undefined before any commit.
      page, cdp, committed: false, frames: null, turns: Promise.resolve(), document: undefined, documents: new Set(),
      earlyCommits: 0,
    });
    // The document's commit, its DOMContentLoaded and its load, for the
    // DLL's navigation events (the page's empty first document is none).
    const current = () => view.page === page && page.url() !== 'about:blank';
    page.on('framenavigated', (frame) => {
      if (view.page !== page || frame !== page.mainFrame() || frame.url() === 'about:blank') return;
      // Reported already, by the document's first call.
      if (view.earlyCommits > 0) { view.earlyCommits -= 1; return; }
      view.document = null;  // the next document that speaks is this one
      commit(view, frame.url());
    });
    page.on('domcontentloaded', () => {
      if (!current()) return;
      view.events.push({ event: 'domContentLoaded', atMs: Date.now() });
      env.send({ op: 'domContentLoaded', id: view.id });
    });
    page.on('load', () => {
      if (!current()) return;
      const navigation = view.navigations.at(-1);
      if (navigation && navigation.completedMs === null) navigation.completedMs = Date.now();
      view.events.push({ event: 'navigationCompleted', atMs: Date.now() });
      env.send({ op: 'navigationCompleted', id: view.id, isSuccess: true, webErrorStatus: 0 });
    });
    await bounded(page.exposeBinding(names.binding, (source, kind, payload, documentId) =>
      fromPage(view, source.frame, kind, payload, documentId)),
      actionLimitMs, `${what}: exposeBinding`);
    await bounded(page.addInitScript(shim, names), actionLimitMs, `${what}: addInitScript`);
    for (const script of view.scripts) {
      await bounded(page.addInitScript({ content: script }), actionLimitMs, `${what}: addInitScript`);
    }
    await bounded(page.route('**/*', (route) => relay(view, route).catch((e) => {
      record(env, view, 'request', e);
      return route.abort().catch((f) => record(env, view, 'request', f));
    })), actionLimitMs, `${what}: route`);
    if (view.background) await applyBackground(view);
    if (view.bounds) await applyBounds(view);
    view.keysOff = false;
    view.keysOffScript = null;
    await applyAcceleratorSetting(view);
  }

  // The page's part of AreBrowserAcceleratorKeysEnabled: the shim's flag, in
  // this document and every next one.
  async function applyAcceleratorSetting(view) {
    const off = view.settings?.areBrowserAcceleratorKeysEnabled === false;
    if (off === view.keysOff) return;
    view.keysOff = off;
    const { cdp } = view;
    if (view.keysOffScript) {
      await bounded(cdp.send('Page.removeScriptToEvaluateOnNewDocument', { identifier: view.keysOffScript }),
        actionLimitMs, 'settings: browser keys');
    }
    const source = `window[${JSON.stringify(names.keysOff)}] = ${off};`;
    view.keysOffScript = (await bounded(cdp.send('Page.addScriptToEvaluateOnNewDocument', { source }), actionLimitMs,
      'settings: browser keys')).identifier;
    await bounded(cdp.send('Runtime.evaluate', { expression: source }), actionLimitMs, 'settings: browser keys');
  }

  async function applyBounds(view) {
    const { width, height, scale: given } = view.bounds;
    const scale = given > 0 ? given : 1;
    await inTurn(view, () => view.cdp.send('Emulation.setDeviceMetricsOverride', {
      width: Math.max(1, Math.round(width / scale)), height: Math.max(1, Math.round(height / scale)),
      deviceScaleFactor: scale, mobile: false,
    }));
    await startFrames(view);
  }

  async function applyBackground(view) {
    const { r, g, b, a } = view.background;
    await bounded(view.cdp.send('Emulation.setDefaultBackgroundColorOverride', { color: { r, g, b, a: a / 255 } }),
      actionLimitMs, 'background');
  }

  // A navigation the host asked for, recorded with its times. Not awaited:
  // its requests need answers that come after this.
  function navigate(view, uri, what) {
    const navigation = { uri, startMs: Date.now(), committedMs: null, completedMs: null, error: null, by: what };
    view.navigations.push(navigation);
    bounded(view.page.goto(uri, { waitUntil: 'commit', timeout: navigationLimitMs }), navigationLimitMs + 5000, 'goto')
      .then(() => { navigation.committedMs = Date.now(); })
      .catch((e) => {
        navigation.error = e.message;
        if (!navigationOutcome.test(e.message)) record(view.env, view, what, e);
        // A navigation the host cancelled or aborted has been completed by
        // the DLL; any other failure completes here, unsuccessfully.
        if (/net::ERR_/.test(e.message) && !/net::ERR_ABORTED/.test(e.message)) {
          view.env.send({ op: 'navigationCompleted', id: view.id, isSuccess: false, webErrorStatus: webErrorStatus(e.message) });
        }
      });
  }

  // The runtime's process failures other than the browser's, reported to
  // the web view's ProcessFailed handlers.
  function reportFailure(view, kind) {
    view.processFailures.push({ kind, atMs: Date.now() });
    view.env.send({ op: 'processFailed', kind, id: view.id });
  }

  // One request of the page, answered by the host through the DLL.
  async function relay(view, route) {
    const request = route.request();
    let navigation = false;
    // A service worker's requests have no frame (frame() throws): never a navigation.
    try { navigation = request.isNavigationRequest() && request.frame() === view.page.mainFrame(); } catch {}
    const answer = await ask(view.env, {
      op: 'request', id: view.id, uri: request.url(), method: request.method(), headers: request.headers(),
      navigation, resourceType: request.resourceType(),
    });
    if (!answer || answer.abort) return bounded(route.abort('aborted'), actionLimitMs, 'request: abort');
    const respond = () => (answer.continue ? bounded(route.continue(), actionLimitMs, 'request: continue') : bounded(route.fulfill({
      status: answer.status, headers: headerObject(answer.headers ?? []), body: Buffer.from(answer.body ?? '', 'base64'),
    }), actionLimitMs, 'request: fulfill'));
    if (!navigation) return respond();
    // Chromium never answers a screenshot that is under way when the page
    // commits a new document, so the document's response and its commit take
    // their turn with the screenshots.
    const page = view.page;
    return inTurn(view, async () => {
      const settled = navigationSettled(page, request);
      try {
        await respond();
        await settled.done;
      } finally {
        settled.stop();
      }
    });
  }

  // A main-frame navigation request is done with the page's document once
  // it commits (its error page too), is aborted without one (a 204, a
  // download, another navigation), or is redirected (the next hop is a
  // request of its own).
  function navigationSettled(page, request) {
    let resolve;
    const done = new Promise((r) => { resolve = r; });
    const handlers = {
      framenavigated: (frame) => { if (frame === page.mainFrame()) resolve(); },
      requestfailed: (r) => { if (r === request && /ERR_ABORTED/.test(r.failure()?.errorText ?? '')) resolve(); },
      request: (r) => { if (r.redirectedFrom() === request) resolve(); },
      close: () => resolve(),
      crash: () => resolve(),
    };
    for (const [event, handler] of Object.entries(handlers)) page.on(event, handler);
    return { done, stop: () => { for (const [event, handler] of Object.entries(handlers)) page.off(event, handler); } };
  }

  // A document's commit for the DLL (ContentLoading and the rest).
  function commit(view, uri) {
    view.committed = true;
    view.source = uri;
    view.events.push({ event: 'committed', uri, atMs: Date.now() });
    view.env.send({ op: 'committed', id: view.id, uri });
  }

  async function fromPage(view, frame, kind, payload, documentId) {
    const env = view.env;
    const top = frame === view.page.mainFrame();
    // As in the runtime, the web view hears only its top-level document.
    if (!top || env.closed) return;
    // The runtime raises a document's ContentLoading before any of its
    // scripts run, so the host hears the commit before the document speaks.
    // Playwright may hand over a new document's first call before the
    // commit's event: the commit is reported then, and not again.
    // A document that has been replaced is heard no more.
    if (documentId && documentId !== view.document) {
      if (view.documents.has(documentId)) return;
      if (view.document !== null) {
        view.earlyCommits += 1;
        commit(view, frame.url());
      }
      view.document = documentId;
      view.documents.add(documentId);
    }
    if (kind === 'post') env.send({ op: 'webMessage', id: view.id, source: frame.url(), json: payload });
    else if (kind === 'close') env.send({ op: 'windowClose', id: view.id });
    else if (kind === 'open') await ask(env, { op: 'newWindow', id: view.id, uri: payload });
  }

  async function end(env) {
    if (env.closed) return;
    env.closed = true;
    for (const view of env.views.values()) clearInterval(view.unresponsive);
    for (const { resolve, timer } of env.answers.values()) {
      clearTimeout(timer);
      resolve(null);
    }
    env.answers.clear();
    await env.queue;
    await closeBrowser(env);
  }

  async function closeBrowser(env) {
    const s = env.browserServer;
    env.browserServer = null;
    if (!s) return;
    await bounded(s.close(), closeLimitMs, 'browser close').catch(async (e) => {
      errors.push(`conn ${env.conn} ${e.message}`);
      await bounded(s.kill(), closeLimitMs, 'browser kill').catch((f) => errors.push(`conn ${env.conn} ${f.message}`));
    });
  }

  // A browser key the runtime would act on. Chromium acts on those it has
  // itself (F5 and Ctrl+R reload through the host's NavigationStarting, as
  // in the runtime); each is recorded, the print dialog and find bar too,
  // which cannot show here.
  function runAccelerator(view, accelerator) {
    view.accelerators.push({ accelerator, atMs: Date.now() });
  }

  // One of the runtime's process failures, on web view `view` (1-based;
  // the newest by default) and its environment:
  // - 'browser-exited': that environment's Chromium is killed; the DLL fails
  //   every object of the environment (kind 0).
  // - 'render-exited': the page's renderer is crashed for real; the web view
  //   gets a new, empty page that shows the old document again once the host
  //   reloads or navigates (kind 1).
  // - 'render-unresponsive': reported now and again every
  //   `limits.unresponsiveEveryMs` (5 s) until pageRecovered(), as the
  //   runtime repeats it every few seconds (kind 2). The page itself stays
  //   responsive.
  // - 'frame-render-exited', 'utility-exited': reported once (kinds 3 and 4).
  async function processFailure(kind, { view: n = views.length } = {}) {
    const view = views[n - 1];
    if (!view && kind !== 'browser-exited') throw new Error(`processFailure: no web view ${n}`);
    switch (kind) {
      case 'browser-exited': {
        const env = view?.env ?? environments.at(-1);
        if (!env?.browserServer) throw new Error('processFailure: no environment with a running browser');
        const s = env.browserServer;
        env.browserServer = null;
        env.gone = true;
        for (const v of env.views.values()) clearInterval(v.unresponsive);
        await bounded(s.kill(), closeLimitMs, 'processFailure: kill');
        env.send({ op: 'processFailed', kind: 0 });
        return;
      }
      case 'render-exited': {
        // In turn with the host's calls, so that none reaches the dead page,
        // and the new page is there before the host hears of the failure.
        const done = view.env.queue.then(async () => {
          const old = view.page;
          stopFrames(view);
          // Chromium has been seen to end its whole browser when a renderer
          // crashes while its screencast or a screenshot is under way: both
          // stop first (the screenshot in turn).
          await inTurn(view, () => view.cdp.send('Page.stopScreencast'));
          const crashed = new Promise((resolve) => { old.once('crash', resolve); old.once('close', resolve); });
          // Page.crash ends the renderer; its answer never comes.
          view.cdp.send('Page.crash').catch(() => {});
          await bounded(crashed, actionLimitMs, 'processFailure: renderer crash');
          await openPage(view, 'processFailure');
          old.close().catch(() => {});
          reportFailure(view, 1);
        });
        view.env.queue = done.catch((e) => record(view.env, view, 'processFailure', e));
        return done;
      }
      case 'render-unresponsive':
        reportFailure(view, 2);
        clearInterval(view.unresponsive);
        view.unresponsive = setInterval(() => {
          if (view.env.closed || view.env.gone || view.closed) clearInterval(view.unresponsive);
          else reportFailure(view, 2);
        }, unresponsiveEveryMs);
        return;
      case 'frame-render-exited': reportFailure(view, 3); return;
      case 'utility-exited': reportFailure(view, 4); return;
      default: throw new Error(`processFailure: no such kind '${kind}'`);
    }
  }

  function liveView(n, what) {
    const view = views[n - 1];
    if (!view || view.closed || view.env.closed || view.env.gone) throw new Error(`${what}: no live web view ${n}`);
    return view;
  }

  async function page(n = 1, limitMs = 60000) {
    const until = Date.now() + limitMs;
    for (;;) {
      const view = views[n - 1];
      if (view?.committed) return view.page;
      if (Date.now() > until) {
        // What the DLL had asked for by then, so that a failure says how far the host got.
        const ops = log.filter((m) => m.op !== 'framePainted').map((m) => `${m.conn}:${m.op}`).slice(-40).join(' ') || 'nothing';
        throw new Error(`timed out waiting for web view ${n} to commit its first navigation; the DLL sent ${ops}` +
          (errors.length ? `; errors: ${errors.join('; ')}` : ''));
      }
      await sleep(50);
    }
  }

  return {
    port,
    env: { TESMARIND_RUNTIME_DOUBLE: `127.0.0.1:${port}` },
    log,
    errors,
    afterEnd,
    refusals,
    // The next `count` environment or controller creations complete with
    // `hresult` (the DLL's handler gets it), in the order asked for.
    failNext(what, count, hresult = E_FAIL) {
      if (!(what in failing)) throw new Error(`failNext: no such creation '${what}'`);
      for (let i = 0; i < count; i++) failing[what].push(hresult >>> 0);
    },
    // Errors a test provokes on purpose: stop() does not count those matching.
    expectErrors(pattern) { expected.push(pattern); },
    unexpectedErrors: () => errors.filter((e) => !expected.some((p) => p.test(e))),
    page,
    pages: () => views.map((v) => v.page),
    // The n-th web view as the host set it up: bounds, settings, background,
    // visibility, filters; its `screenshot()` takes turns with the window's pictures
    // and the host's bounds.
    view: (n) => views[n - 1],
    crashBrowser: () => processFailure('browser-exited'),
    // The page of web view n asks for a permission (`kind` by its name in
    // COREWEBVIEW2_PERMISSION_KIND, e.g. 'geolocation'); resolves with the
    // state the host left ('default', 'allow', 'deny') and whether the
    // runtime's own prompt would have shown (state 'default').
    async permissionRequest(n, kind, uri) {
      const view = liveView(n, 'permissionRequest');
      const index = permissionKinds.indexOf(kind);
      if (index < 0) throw new Error(`permissionRequest: no such kind '${kind}'`);
      const answer = await ask(view.env, { op: 'permission', id: view.id, kind: index, uri: uri ?? view.source ?? '' });
      if (!answer) throw new Error('permissionRequest: no answer from the host');
      const state = permissionStates[answer.state] ?? String(answer.state);
      return { state, promptShown: state === 'default' };
    },
    // A download starts in web view n; resolves with whether the host
    // cancelled or handled it, and whether the runtime's download UI would
    // have shown (neither).
    async download(n, uri) {
      const view = liveView(n, 'download');
      const answer = await ask(view.env, { op: 'download', id: view.id, uri, resultFilePath: '' });
      if (!answer) throw new Error('download: no answer from the host');
      return { cancelled: answer.cancelled, handled: answer.handled, uiShown: !answer.cancelled && !answer.handled };
    },
    // The focus is about to leave web view n ('next': Tab past the page's
    // last element, 'previous', 'programmatic'): raises MoveFocusRequested
    // on its controller; resolves with whether the host handled it.
    async moveFocusRequested(n, reason = 'next') {
      const view = liveView(n, 'moveFocusRequested');
      if (!(reason in focusReasons)) throw new Error(`moveFocusRequested: no such reason '${reason}'`);
      const answer = await ask(view.env, { op: 'moveFocusRequested', id: view.id, reason: focusReasons[reason] });
      if (!answer) throw new Error('moveFocusRequested: no answer from the host');
      return { handled: answer.handled };
    },
    processFailure,
    // The page answers again: the repeated "unresponsive" reports stop.
    pageRecovered({ view: n = views.length } = {}) {
      const view = views[n - 1];
      if (!view) throw new Error(`pageRecovered: no web view ${n}`);
      clearInterval(view.unresponsive);
      view.unresponsive = null;
    },
    injectWebMessage(n, source, json) {
      const view = views[n - 1];
      if (!view) throw new Error(`no web view ${n}`);
      view.env.send({ op: 'webMessage', id: view.id, source, json });
    },
    // Ends everything; rejects when errors were recorded that the test did
    // not declare with expectErrors().
    async stop() {
      const closed = new Promise((resolve) => server.close(resolve));
      for (const env of environments) env.socket.destroy();
      await bounded(closed, closeLimitMs, 'driver close').catch((e) => errors.push(e.message));
      await Promise.all(environments.map((env) => bounded(end(env), 2 * closeLimitMs, 'environment end').catch((e) => {
        errors.push(`conn ${env.conn} ${e.message}`);
        return closeBrowser(env);
      })));
      const unexpected = errors.filter((e) => !expected.some((p) => p.test(e)));
      if (unexpected.length) throw new Error(`the runtime double's driver recorded errors: ${unexpected.join('; ')}`);
    },
  };
}
