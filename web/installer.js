// The installer's screens: one page state, rendered into the fixed elements of
// index.html, changed by the user's clicks and the engine's events. Every text
// comes from window.t and every native call goes through window.api.
(function () {
  'use strict';

  const api = window.api;
  const t = window.t;

  const OPEN_AFTER_MS = 5000;
  const TICK_MS = 250;
  const MB = 1048576;

  const $ = (id) => document.getElementById(id);
  const el = {
    app: $('app'),
    title: $('inst-title-text'),
    glyph: $('inst-glyph'),
    loader: $('inst-loader'),
    pct: $('inst-pct'),
    lead: $('inst-lead'),
    meter: $('inst-meter'),
    meterFill: $('inst-meter-fill'),
    countline: $('inst-countline'),
    countlineFill: $('inst-countline-fill'),
    body: $('inst-body'),
    figures: $('inst-figures'),
    bytes: $('inst-bytes'),
    rate: $('inst-rate'),
    detail: $('inst-detail'),
    row: $('inst-row'),
    shortcut: $('inst-shortcut'),
    shortcutText: $('inst-shortcut-text'),
    folder: $('inst-folder'),
    license: $('inst-license'),
    actions: $('inst-actions'),
    primary: $('btn-primary'),
    secondary: $('btn-secondary'),
    minimize: $('btn-minimize'),
    close: $('btn-close'),
  };

  const page = {
    state: 'loading',
    installed: null,
    folder: '',
    defaultFolder: '',
    folderProtected: false,
    size: null,
    progress: null,
    error: '',
    errorKind: '',
    deadline: 0,
    afterLauncher: null,
  };
  let asking = false;
  let opened = false;

  // Numbers follow the texts' own language; a texts file that could not be
  // read falls back to Spanish figures, the document's starting language.
  const code = t('lang.code');
  const numberLang = /^[a-z]{2}$/.test(code) ? code : 'es';
  document.documentElement.lang = numberLang;

  const ERROR_BODIES = {
    'checksum': 'errorDamaged',
    'disk': 'errorDisk',
    'uac': 'errorUac',
    'folder': 'errorFolder',
    'folder-busy': 'errorFolderBusy',
    'nsis': 'errorNsis',
    'missing': 'errorMissing',
    'open': 'errorOpenBody',
    'other-installer': 'errorOtherInstaller',
    'signature': 'errorSignature',
    'old-version': 'errorOldVersion',
  };
  const FOLDER_KINDS = ['folder', 'folder-busy'];
  const FINAL_KINDS = ['missing', 'open', 'old-version'];
  const RESULT_SCREENS = {
    LAUNCHER_OPEN: 'launcher-open',
    LAUNCHER_STUCK: 'launcher-stuck',
    MINECRAFT_OPEN: 'minecraft-open',
  };

  // ---- formatting ----

  function fixed(value, decimals) {
    try {
      return value.toLocaleString(numberLang, {
        minimumFractionDigits: decimals,
        maximumFractionDigits: decimals,
        useGrouping: false,
      });
    } catch (e) {
      return value.toFixed(decimals);
    }
  }

  const megabytes = (bytes) => fixed(bytes / MB, 1);
  const roundHalfUp = (x) => Math.floor(x + 0.5);

  function timeLeft(seconds) {
    if (seconds < 5) return t('update.etaSoon');
    if (seconds < 20) return t('update.etaSeconds', { n: roundHalfUp(seconds) });
    if (seconds < 58) return t('update.etaSeconds', { n: roundHalfUp(seconds / 5) * 5 });
    if (seconds < 90) return t('update.etaMinute');
    return t('update.etaMinutes', { n: roundHalfUp(seconds / 60) });
  }

  function speedLine(p) {
    if (!p || !(p.bytesPerSecond > 0)) return '';
    const rate = p.bytesPerSecond;
    const speed = rate >= MB
      ? t('update.speedMb', { n: fixed(rate / MB, 1) })
      : t('update.speedKb', { n: fixed(Math.max(1, roundHalfUp(rate / 1024)), 0) });
    if (!(p.total > 0) || p.transferred >= p.total) return speed;
    return t('update.speedAndEta', { speed, eta: timeLeft((p.total - p.transferred) / rate) });
  }

  function shortFolder(folder) {
    const parts = folder.split(/[\\/]+/).filter((part) => part !== '');
    if (parts.length > 2) return parts[0] + '\\\u2026\\' + parts[parts.length - 1];
    return folder;
  }

  const isRepair = () => page.installed !== null && page.afterLauncher === 'repair';

  // ---- view ----

  function errorBody() {
    if (page.errorKind === 'uac' && isRepair()) return t('installer.errorUacRepair');
    // An own member only: a kind such as "constructor" is just another unknown kind.
    const key = Object.prototype.hasOwnProperty.call(ERROR_BODIES, page.errorKind) ? ERROR_BODIES[page.errorKind] : 'errorBody';
    return t('installer.' + key);
  }

  function errorButtons(v) {
    const kind = page.errorKind;
    if (FOLDER_KINDS.includes(kind)) {
      v.primary = t('installer.chooseOther');
      v.secondary = t('installer.close');
    } else if (FINAL_KINDS.includes(kind)) {
      v.primary = t('installer.close');
    } else {
      v.primary = t('update.retry');
      v.secondary = kind === 'uac' && !isRepair() ? t('installer.chooseOther') : t('installer.close');
    }
  }

  function downloadingView(v) {
    const p = page.progress;
    v.meter = 'determinate';
    v.percent = p ? p.percent : 0;
    if (!p) {
      v.rate = t('update.connecting');
      return;
    }
    v.pct = t('update.percent', { n: p.percent });
    if (p.total > 0) v.bytes = t('update.bytes', { done: megabytes(p.transferred), total: megabytes(p.total) });
    v.rate = speedLine(p);
  }

  function view() {
    const v = {
      title: '', glyph: false, loader: false, pct: '', lead: '', body: '', detail: '',
      meter: 'none', percent: 0, countline: false, bytes: '', rate: '', row: false,
      primary: '', secondary: '', danger: false,
    };
    switch (page.state) {
      case 'welcome':
        v.title = t('installer.welcome');
        v.body = (page.size !== null
          ? t('installer.welcomeSize', { size: fixed(page.size, 1) })
          : t('installer.welcomeNoSize')) + ' ' +
          t(page.folderProtected ? 'installer.welcomeProtected' : 'installer.welcomeUser');
        v.row = true;
        v.primary = t('installer.install');
        break;
      case 'installed': {
        const version = page.installed && page.installed.version;
        v.title = t('installer.installed');
        v.body = version ? t('installer.installedBody', { version }) : t('installer.installedBodyNoVersion');
        v.primary = t('installer.open');
        v.secondary = t('installer.repair');
        break;
      }
      case 'downloading':
        v.title = t('installer.downloading');
        downloadingView(v);
        break;
      case 'cancel-confirm':
        v.title = t('installer.cancelQ');
        v.body = t('installer.cancelBody');
        v.primary = t('installer.keepGoing');
        v.secondary = t('installer.cancelInstall');
        v.danger = true;
        break;
      case 'installing':
        v.title = t('installer.installing');
        v.loader = true;
        v.meter = 'indeterminate';
        v.body = t('installer.installingBody');
        break;
      case 'done': {
        const left = Math.max(0, Math.ceil((page.deadline - Date.now()) / 1000));
        v.title = t('installer.done');
        v.lead = left > 1 ? t('installer.openIn', { n: left }) : t('installer.openInOne');
        v.countline = true;
        v.body = t(el.shortcut.checked ? 'installer.doneBody' : 'installer.doneBodyNoDesktop');
        v.primary = t('installer.openNow');
        break;
      }
      case 'error':
        v.title = t(page.errorKind === 'open' ? 'installer.errorOpen' : 'installer.error');
        v.glyph = true;
        v.body = errorBody();
        v.detail = page.error ? t('update.errDetail', { message: page.error }) : '';
        errorButtons(v);
        break;
      case 'launcher-open':
        v.title = t('installer.launcherOpen');
        v.body = t('installer.launcherOpenBody');
        v.primary = t('installer.closeAndGo');
        v.secondary = t('installer.cancel');
        break;
      case 'launcher-stuck':
        v.title = t('installer.launcherOpen');
        v.body = t('installer.launcherStuckBody');
        v.primary = t('update.retry');
        v.secondary = t('installer.cancel');
        break;
      case 'minecraft-open':
        v.title = t('installer.minecraftOpen');
        v.body = t('installer.minecraftOpenBody');
        v.primary = t('update.retry');
        v.secondary = t('installer.cancel');
        break;
      default:
        break;
    }
    return v;
  }

  // ---- applying a view (touching the page only where something changed) ----

  function setText(node, text) {
    if (node.textContent !== text) node.textContent = text;
  }
  function show(node, visible) {
    node.classList.toggle('hidden', !visible);
  }
  function showText(node, text) {
    setText(node, text);
    show(node, text !== '');
  }
  function setTitle(node, text) {
    if (node.title !== text) node.title = text;
  }

  function apply(v) {
    if (el.app.dataset.state !== page.state) el.app.dataset.state = page.state;

    setText(el.title, v.title);
    show(el.loader, v.loader);
    show(el.glyph, v.glyph);
    showText(el.pct, v.pct);
    showText(el.lead, v.lead);
    showText(el.body, v.body);
    showText(el.detail, v.detail);
    setTitle(el.detail, v.detail);

    show(el.meter, v.meter !== 'none');
    el.meter.classList.toggle('is-indeterminate', v.meter === 'indeterminate');
    if (v.meter === 'determinate') {
      const shift = 'translateX(' + -(100 - v.percent) + '%)';
      if (el.meterFill.style.transform !== shift) el.meterFill.style.transform = shift;
      el.meter.setAttribute('aria-valuenow', String(v.percent));
    } else {
      el.meterFill.style.transform = '';
      if (v.meter === 'indeterminate') el.meter.removeAttribute('aria-valuenow');
    }

    show(el.countline, v.countline);
    showText(el.bytes, v.bytes);
    showText(el.rate, v.rate);
    show(el.figures, v.meter === 'determinate' && (v.bytes !== '' || v.rate !== ''));

    show(el.row, v.row);
    const proposed = page.defaultFolder === '' || page.folder === page.defaultFolder;
    setText(el.folder, proposed
      ? t('installer.changeFolder')
      : t('installer.welcomeFolder', { folder: shortFolder(page.folder) }));
    setTitle(el.folder, proposed ? '' : page.folder);

    showText(el.primary, v.primary);
    showText(el.secondary, v.secondary);
    el.secondary.classList.toggle('is-danger', v.danger);
    show(el.actions, v.primary !== '' || v.secondary !== '');

    const installing = page.state === 'installing';
    el.close.disabled = installing;
    setTitle(el.close, installing ? t('installer.cantClose') : '');
  }

  function render() {
    apply(view());
  }

  // ---- screens and actions ----

  function restartCountdown() {
    el.countline.classList.remove('is-counting');
    void el.countline.offsetWidth; // a fresh layout makes the animation start over
    el.countlineFill.style.animationDuration = OPEN_AFTER_MS + 'ms';
    el.countline.classList.add('is-counting');
  }

  function go(next) {
    const old = page.state;
    page.state = next;
    if (next === 'done' && old !== 'done') {
      page.deadline = Date.now() + OPEN_AFTER_MS;
      // A launcher opened earlier (from the installed screen) must not keep
      // this run's automatic opening from happening.
      opened = false;
      restartCountdown();
    } else if (next !== 'done') {
      el.countline.classList.remove('is-counting');
    }
    render();
    if (old !== next && !el.primary.classList.contains('hidden')) el.primary.focus();
  }

  const back = () => go(page.installed ? 'installed' : 'welcome');

  function textOf(value) {
    return value === undefined || value === null ? '' : String(value);
  }
  function messageOf(failure) {
    if (failure && typeof failure === 'object' && 'message' in failure) return textOf(failure.message);
    return textOf(failure);
  }

  function fail(message, kind) {
    page.error = textOf(message);
    page.errorKind = textOf(kind);
    go('error');
  }

  // Single-flight call for the commands that start or continue a run.
  function ask(call) {
    if (asking) return;
    asking = true;
    let pending;
    try {
      pending = call();
    } catch (e) {
      asking = false;
      fail(messageOf(e));
      return;
    }
    Promise.resolve(pending).then((result) => {
      asking = false;
      const code = result !== null && typeof result === 'object' ? result.error : undefined;
      if (code === undefined || code === null) return;
      if (Object.prototype.hasOwnProperty.call(RESULT_SCREENS, code)) go(RESULT_SCREENS[code]);
      else fail(code);
    }, (failure) => {
      asking = false;
      fail(messageOf(failure));
    });
  }

  function clearRun() {
    page.progress = null;
    page.error = '';
    page.errorKind = '';
  }

  function startInstall() {
    clearRun();
    go('downloading');
    ask(() => api.install({ folder: page.folder, desktopShortcut: el.shortcut.checked }));
  }

  function startRepair() {
    page.afterLauncher = 'repair';
    clearRun();
    go('downloading');
    ask(() => api.repair());
  }

  // Calls whose outcome the screens do not look at: a failure arrives as an
  // event, or there is nothing to show for it.
  function quietly(call) {
    try {
      Promise.resolve(call()).catch(() => {});
    } catch (e) { /* nothing to show */ }
  }

  function openLauncher() {
    if (opened) return;
    opened = true;
    quietly(() => api.openLauncher());
  }

  const quit = () => quietly(() => api.quit());

  function onPrimary() {
    switch (page.state) {
      case 'welcome': startInstall(); break;
      case 'installed': opened = false; openLauncher(); break;
      case 'done': openLauncher(); break;
      case 'cancel-confirm': go('downloading'); break;
      case 'error':
        if (FOLDER_KINDS.includes(page.errorKind)) back();
        else if (FINAL_KINDS.includes(page.errorKind)) quit();
        else if (isRepair()) startRepair();
        else startInstall();
        break;
      case 'launcher-open': go('downloading'); ask(() => api.closeLauncher()); break;
      case 'launcher-stuck':
      case 'minecraft-open': startRepair(); break;
      default: break;
    }
  }

  function onSecondary() {
    switch (page.state) {
      case 'installed': startRepair(); break;
      case 'cancel-confirm': quietly(() => api.cancel()); back(); break;
      case 'error':
        if (page.errorKind === 'uac' && !isRepair()) back();
        else quit();
        break;
      case 'launcher-open':
      case 'launcher-stuck':
      case 'minecraft-open': back(); break;
      default: break;
    }
  }

  function onClose() {
    if (page.state === 'installing') return;
    if (page.state === 'downloading') go('cancel-confirm');
    else quit();
  }

  function onKey(event) {
    if (event.key !== 'Escape') return;
    if (page.state === 'downloading') go('cancel-confirm');
    else if (page.state === 'cancel-confirm') go('downloading');
  }

  function chooseFolder() {
    let pending;
    try {
      pending = Promise.resolve(api.chooseFolder());
    } catch (e) {
      return;
    }
    pending.then((answer) => {
      if (answer === null || answer === undefined) return;
      if (typeof answer === 'string') {
        page.folder = answer;
        page.folderProtected = false;
      } else {
        page.folder = textOf(answer.folder);
        page.folderProtected = answer.protected === true;
      }
      render();
    }, () => {});
  }

  // ---- events ----

  const numberOr0 = (value) => {
    const n = Number(value);
    return Number.isFinite(n) ? n : 0;
  };

  function onEvent(payload) {
    const message = payload !== null && typeof payload === 'object' ? payload : {};
    const data = message.data !== null && typeof message.data === 'object' ? message.data : {};
    switch (message.event) {
      case 'progress':
        page.progress = {
          percent: Math.min(100, Math.max(0, roundHalfUp(numberOr0(data.percent)))),
          transferred: numberOr0(data.transferred),
          total: numberOr0(data.total),
          bytesPerSecond: numberOr0(data.bytesPerSecond),
        };
        if (page.state === 'downloading') render();
        break;
      case 'installing':
        go('installing');
        break;
      case 'done':
        if (data.version !== undefined && data.version !== null) {
          page.installed = { version: String(data.version), folder: page.folder };
        }
        go('done');
        break;
      case 'error':
        fail(data.message, data.kind);
        break;
      case 'launcher-open':
      case 'launcher-stuck':
      case 'minecraft-open':
        go(message.event);
        break;
      case 'cancelled':
        back();
        break;
      default:
        break;
    }
  }

  function onState(answer) {
    const s = answer !== null && typeof answer === 'object' ? answer : {};
    const installed = s.installed !== null && typeof s.installed === 'object' ? s.installed : null;
    page.installed = installed;
    page.defaultFolder = typeof s.folder === 'string' ? s.folder : '';
    page.folder = installed && typeof installed.folder === 'string' ? installed.folder : page.defaultFolder;
    page.folderProtected = s.folderProtected === true;
    const size = parseFloat(s.size);
    page.size = Number.isFinite(size) && size > 0 ? size : null;
    go(installed ? 'installed' : 'welcome');
  }

  // ---- start-up ----

  el.primary.addEventListener('click', onPrimary);
  el.secondary.addEventListener('click', onSecondary);
  el.close.addEventListener('click', onClose);
  el.minimize.addEventListener('click', () => quietly(() => api.minimize()));
  el.folder.addEventListener('click', () => { if (page.state === 'welcome') chooseFolder(); });
  el.license.addEventListener('click', () => { if (page.state === 'welcome') quietly(() => api.openLicense()); });
  el.shortcut.addEventListener('change', render);
  document.addEventListener('keydown', onKey);
  quietly(() => api.onEvent(onEvent));

  setText(el.shortcutText, t('installer.shortcut'));
  setText(el.license, t('installer.license'));
  el.minimize.setAttribute('aria-label', t('update.ariaMinimize'));
  el.close.setAttribute('aria-label', t('installer.close'));

  let statePending;
  try {
    statePending = Promise.resolve(api.getState());
  } catch (e) {
    statePending = Promise.reject(e);
  }
  statePending.then(onState, () => {});

  render();

  setInterval(() => {
    if (page.state !== 'done') return;
    render();
    if (Date.now() >= page.deadline) openLauncher();
  }, TICK_MS);
})();
