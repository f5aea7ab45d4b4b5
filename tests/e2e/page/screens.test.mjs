// Every screen of the installer in both languages, as a person sees it, and the
// figures of the downloading screen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startBrowser, openInstaller, release, reach, emit, screenView, setCommand, callsOf, waitState,
  FRESH, INSTALLED,
} from './support/browser.mjs';

let browser;
before(async () => { browser = await startBrowser(); });
after(async () => { await browser?.close(); });

// What every screen shows unless it says otherwise: nothing.
const NOTHING = {
  title: '', glyph: false, loader: false, pct: null, lead: null, meter: false, indeterminate: false,
  countline: false, body: null, figures: false, bytes: null, rate: null, detail: null, row: false,
  folder: null, primary: null, secondary: null, danger: false, closeDisabled: false,
};

const SCREENS = {
  welcome: {
    en: {
      title: 'Install Tesmarind Launcher',
      body: 'Downloads the latest version (up to 87.4 MB) and installs it. It installs for your Windows user, without asking for admin rights.',
      row: true, folder: 'Change folder', primary: 'Install',
    },
    es: {
      title: 'Instalar Tesmarind Launcher',
      body: 'Descarga la última versión (hasta 87,4 MB) y la instala. Se instala para tu usuario de Windows, sin pedir permisos de administrador.',
      row: true, folder: 'Cambiar carpeta', primary: 'Instalar',
    },
  },
  installed: {
    en: {
      title: 'Tesmarind Launcher is already installed',
      body: 'Version 2.4.1. If it does not open or something fails, Repair installs it again in its folder without touching your accounts.',
      primary: 'Open Tesmarind Launcher', secondary: 'Repair',
    },
    es: {
      title: 'Tesmarind Launcher ya está instalado',
      body: 'Versión 2.4.1. Si no se abre o algo falla, Reparar lo vuelve a instalar en su carpeta sin tocar tus cuentas.',
      primary: 'Abrir Tesmarind Launcher', secondary: 'Reparar',
    },
  },
  downloading: {
    en: { title: 'Downloading Tesmarind Launcher', meter: true, figures: true, rate: 'Connecting...' },
    es: { title: 'Descargando Tesmarind Launcher', meter: true, figures: true, rate: 'Conectando...' },
  },
  'cancel-confirm': {
    en: {
      title: 'Cancel the installation?', body: 'What was downloaded is deleted. Nothing has been installed.',
      primary: 'Keep installing', secondary: 'Cancel installation', danger: true,
    },
    es: {
      title: '¿Cancelar la instalación?', body: 'Se borra lo descargado. No se ha instalado nada.',
      primary: 'Seguir instalando', secondary: 'Cancelar instalación', danger: true,
    },
  },
  installing: {
    en: {
      title: 'Installing...', loader: true, meter: true, indeterminate: true, closeDisabled: true,
      body: 'Copying the launcher files. Do not close this window.',
    },
    es: {
      title: 'Instalando...', loader: true, meter: true, indeterminate: true, closeDisabled: true,
      body: 'Copiando los archivos del launcher. No cierres esta ventana.',
    },
  },
  done: {
    en: {
      title: 'Tesmarind Launcher is installed', lead: 'Opens in 5 seconds', countline: true,
      body: 'You will find it in the Start menu and on the desktop.', primary: 'Open now',
    },
    es: {
      title: 'Tesmarind Launcher está instalado', lead: 'Se abre en 5 segundos', countline: true,
      body: 'Lo tienes en el menú Inicio y en el escritorio.', primary: 'Abrir ya',
    },
  },
  error: {
    en: {
      title: 'Could not install the launcher', glyph: true,
      body: 'Check your connection and press Retry. If it fails again, close this window and download the installer again.',
      detail: 'Detail: connection reset (os error 10054)', primary: 'Retry', secondary: 'Close',
    },
    es: {
      title: 'No se pudo instalar el launcher', glyph: true,
      body: 'Revisa tu conexión y pulsa Reintentar. Si vuelve a fallar, cierra esta ventana y descarga el instalador otra vez.',
      detail: 'Detalle: connection reset (os error 10054)', primary: 'Reintentar', secondary: 'Cerrar',
    },
  },
  'launcher-open': {
    en: {
      title: 'Tesmarind Launcher is open',
      body: 'It has to be closed to continue. If you are playing, quit the game first.',
      primary: 'Close the launcher and continue', secondary: 'Cancel',
    },
    es: {
      title: 'Tesmarind Launcher está abierto',
      body: 'Hay que cerrarlo para seguir. Si estás jugando, sal del juego primero.',
      primary: 'Cerrar el launcher y seguir', secondary: 'Cancelar',
    },
  },
  'launcher-stuck': {
    en: {
      title: 'Tesmarind Launcher is open', body: 'It could not be closed. Close it yourself and press Retry.',
      primary: 'Retry', secondary: 'Cancel',
    },
    es: {
      title: 'Tesmarind Launcher está abierto', body: 'No se pudo cerrar. Ciérralo tú y pulsa Reintentar.',
      primary: 'Reintentar', secondary: 'Cancelar',
    },
  },
  'minecraft-open': {
    en: { title: 'Minecraft is open', body: 'Close Minecraft, then press Retry.', primary: 'Retry', secondary: 'Cancel' },
    es: { title: 'Minecraft está abierto', body: 'Cierra Minecraft y después pulsa Reintentar.', primary: 'Reintentar', secondary: 'Cancelar' },
  },
};

test('every screen shows its texts and controls in both languages', async () => {
  for (const [screen, langs] of Object.entries(SCREENS)) {
    for (const [lang, want] of Object.entries(langs)) {
      const page = await reach(browser, screen, { lang });
      const view = await screenView(page);
      assert.deepEqual(view, { ...NOTHING, state: screen, ...want }, `${screen} in ${lang}`);
      // The fixed texts and accessible names follow the language too.
      const fixed = await page.evaluate(() => ({
        shortcut: document.getElementById('inst-shortcut-text').textContent,
        license: document.getElementById('inst-license').textContent,
        minimize: document.getElementById('btn-minimize').getAttribute('aria-label'),
        close: document.getElementById('btn-close').getAttribute('aria-label'),
        closeTip: document.getElementById('btn-close').title,
        violations: window.__violations,
      }));
      assert.deepEqual(fixed, lang === 'en'
        ? { shortcut: 'Desktop shortcut', license: 'By installing, you accept the license', minimize: 'Minimize', close: 'Close',
          closeTip: screen === 'installing' ? 'It cannot be closed while installing' : '', violations: [] }
        : { shortcut: 'Acceso directo en el escritorio', license: 'Al instalar aceptas la licencia', minimize: 'Minimizar', close: 'Cerrar',
          closeTip: screen === 'installing' ? 'No se puede cerrar mientras se instala' : '', violations: [] },
      `${screen} in ${lang}`);
      await release(browser, page);
    }
  }
});

test('the loading screen stays empty until get_state answers', async () => {
  const page = await openInstaller(browser, { commands: { get_state: { pending: true } }, waitFor: 'loading' });
  assert.deepEqual(await screenView(page), { ...NOTHING, state: 'loading' });
  await page.evaluate(() => window.__fake.settle('get_state', { result: null }));
  await waitState(page, 'welcome');
  // A missing answer counts as empty: no size, no proposed folder.
  const view = await screenView(page);
  assert.equal(view.body, 'Downloads the latest version and installs it. It installs for your Windows user, without asking for admin rights.');
  assert.equal(view.folder, 'Change folder');
  await release(browser, page);
});

test('the welcome body follows the size and whether the folder is protected', async () => {
  const cases = [
    { state: { ...FRESH, size: 0 }, lang: 'en', body: 'Downloads the latest version and installs it. It installs for your Windows user, without asking for admin rights.' },
    { state: { ...FRESH, size: null }, lang: 'es', body: 'Descarga la última versión y la instala. Se instala para tu usuario de Windows, sin pedir permisos de administrador.' },
    { state: { ...FRESH, size: '112.25' }, lang: 'en', body: 'Downloads the latest version (up to 112.3 MB) and installs it. It installs for your Windows user, without asking for admin rights.' },
    { state: { ...FRESH, size: 95, folderProtected: true }, lang: 'en', body: 'Downloads the latest version (up to 95.0 MB) and installs it. That folder belongs to the whole PC: Windows will ask for administrator permission to install and on every update.' },
    { state: { ...FRESH, size: 95, folderProtected: true }, lang: 'es', body: 'Descarga la última versión (hasta 95,0 MB) y la instala. Esa carpeta es de todo el equipo: Windows pedirá permiso de administrador al instalar y en cada actualización.' },
  ];
  for (const c of cases) {
    const page = await openInstaller(browser, { state: c.state, lang: c.lang });
    assert.equal((await screenView(page)).body, c.body, JSON.stringify(c.state));
    await release(browser, page);
  }
});

test('an installation without a known version uses the body without it', async () => {
  const page = await openInstaller(browser, { state: { ...INSTALLED, installed: { version: null, folder: 'D:\\Tesmarind Launcher' } } });
  assert.equal((await screenView(page)).body,
    'If it does not open or something fails, Repair installs it again in its folder without touching your accounts.');
  await release(browser, page);
});

test('the chosen folder is shown short, with the full folder as tooltip, and used for the install', async () => {
  const cases = [
    { answer: { folder: 'D:\\Tesmarind Launcher', protected: false }, link: 'In D:\\Tesmarind Launcher' },
    { answer: { folder: 'D:\\Games\\Launchers\\Tesmarind Launcher', protected: true }, link: 'In D:\\\u2026\\Tesmarind Launcher', isProtected: true },
    { answer: 'E://Juegos//Tesmarind/', link: 'In E:\\\u2026\\Tesmarind' },
    { answer: { folder: FRESH.folder, protected: false }, link: 'Change folder', tip: '' },
  ];
  for (const c of cases) {
    const page = await openInstaller(browser, { commands: { choose_folder: { result: c.answer } } });
    await page.click('#inst-folder');
    const folder = typeof c.answer === 'string' ? c.answer : c.answer.folder;
    await page.waitForFunction((want) => document.getElementById('inst-folder').textContent === want, c.link);
    assert.equal(await page.$eval('#inst-folder', (el) => el.title), c.tip ?? folder);
    assert.equal((await screenView(page)).body.includes('whole PC'), !!c.isProtected);
    await page.click('#btn-primary');
    assert.deepEqual((await callsOf(page, 'install'))[0].args, { opts: { folder, desktopShortcut: true } });
    await release(browser, page);
  }
  // Dismissing the dialog (null) changes nothing.
  const page = await openInstaller(browser, { commands: { choose_folder: { result: null } } });
  await page.click('#inst-folder');
  await page.waitForFunction(() => window.__fake.calls.some((c) => c.command === 'choose_folder'));
  await page.click('#inst-license');
  await page.click('#btn-primary');
  assert.deepEqual((await callsOf(page, 'install'))[0].args, { opts: { folder: FRESH.folder, desktopShortcut: true } });
  assert.equal((await callsOf(page, 'open_license')).length, 1);
  await release(browser, page);
});

const MB = 1048576;
const progress = (page, data) => emit(page, 'progress', data);
const figures = async (page) => {
  const v = await screenView(page);
  return { pct: v.pct, bytes: v.bytes, rate: v.rate, figures: v.figures };
};

test('download figures: megabytes, speed and time left with their rounding, per language', async () => {
  const total = 100 * MB;
  const at = (seconds, rate) => ({ percent: 10, transferred: total - seconds * rate, total, bytesPerSecond: rate });
  const cases = [
    // time left: (total - transferred) / rate seconds
    { data: at(4.9, 1000000), en: '977 KB/s. A few seconds left.' },
    { data: at(12.34, 1000000), en: '977 KB/s. About 12 seconds left.', es: '977 KB/s. Quedan unos 12 segundos.' },
    { data: at(37, 1000000), en: '977 KB/s. About 35 seconds left.' },
    { data: at(57.6, 1000000), en: '977 KB/s. About 60 seconds left.' },
    { data: at(58, 1000000), en: '977 KB/s. About 1 minute left.', es: '977 KB/s. Queda alrededor de 1 minuto.' },
    { data: at(90, 1000000), en: '977 KB/s. About 2 minutes left.', es: '977 KB/s. Quedan unos 2 minutos.' },
    // speed
    { data: { percent: 0, transferred: 0, total, bytesPerSecond: 900 }, en: /^1 KB\/s\. About \d+ minutes left\.$/ },
    { data: { percent: 100, transferred: total, total, bytesPerSecond: MB }, en: '1.0 MB/s', es: '1,0 MB/s' },
    { data: { percent: 50, transferred: 50 * MB, total, bytesPerSecond: 2.5 * MB }, en: '2.5 MB/s. About 20 seconds left.', es: '2,5 MB/s. Quedan unos 20 segundos.' },
    { data: { percent: 0, transferred: 0, total, bytesPerSecond: 0 }, en: null },
  ];
  for (const lang of ['en', 'es']) {
    const page = await reach(browser, 'downloading', { lang });
    for (const c of cases) {
      if (!(lang in c) && lang === 'es') continue;
      await progress(page, c.data);
      const { rate } = await figures(page);
      if (c[lang] instanceof RegExp) assert.match(rate, c[lang]);
      else assert.equal(rate, c[lang], `${lang} ${JSON.stringify(c.data)}`);
    }
    await release(browser, page);
  }
});

test('download figures: percentage, bytes and the meter, with odd values tamed', async () => {
  for (const lang of ['en', 'es']) {
    const page = await reach(browser, 'downloading', { lang });
    await progress(page, { percent: 50, transferred: 50 * MB, total: 100 * MB, bytesPerSecond: 0 });
    assert.deepEqual(await figures(page), lang === 'en'
      ? { pct: '50%', bytes: '50.0 of 100.0 MB', rate: null, figures: true }
      : { pct: '50 %', bytes: '50,0 de 100,0 MB', rate: null, figures: true });
    const meter = () => page.evaluate(() => ({
      now: document.getElementById('inst-meter').getAttribute('aria-valuenow'),
      shift: document.getElementById('inst-meter-fill').style.transform,
    }));
    assert.deepEqual(await meter(), { now: '50', shift: 'translateX(-50%)' });
    // total 0: no bytes, the speed alone.
    await progress(page, { percent: 0, transferred: 3 * MB, total: 0, bytesPerSecond: 300 * 1024 });
    assert.deepEqual(await figures(page), { pct: lang === 'en' ? '0%' : '0 %', bytes: null, rate: '300 KB/s', figures: true });
    for (const [percent, shown] of [[150, 100], ['abc', 0], [42.5, 43], [-3, 0], [null, 0]]) {
      await progress(page, { percent, transferred: 1, total: 100 * MB, bytesPerSecond: 0 });
      assert.equal((await meter()).now, String(shown), `percent ${percent}`);
    }
    // Bytes past the total show the speed alone.
    await progress(page, { percent: 100, transferred: 101 * MB, total: 100 * MB, bytesPerSecond: 2048 });
    assert.equal((await figures(page)).rate, '2 KB/s');
    // A progress event without data leaves the figures at zero.
    await emit(page, 'progress', undefined);
    assert.deepEqual(await meter(), { now: '0', shift: 'translateX(-100%)' });
    await release(browser, page);
  }
});

test('the error body and buttons follow the kind', async () => {
  const cases = [
    ['checksum', 'The downloaded file arrived damaged. Press Retry to download it again.', 'Retry', 'Close'],
    ['disk', 'The download could not be saved. Check there is free space on the disk and press Retry.', 'Retry', 'Close'],
    ['uac', 'Installing in that folder needs administrator permission from Windows, and it was not given. Press Retry and accept it, or choose another folder.', 'Retry', 'Choose another folder'],
    ['folder', 'It cannot be installed in that folder. Choose another one.', 'Choose another folder', 'Close'],
    ['folder-busy', 'That folder already has other files. Choose another one.', 'Choose another folder', 'Close'],
    ['nsis', "The launcher's installer ended with an error. Press Retry; if it fails again, restart your PC and try again.", 'Retry', 'Close'],
    ['missing', 'The installed launcher was not found. Close this window and open the installer again.', 'Close', null],
    ['open', 'Open it from the Start menu.', 'Close', null, 'Could not open the launcher'],
    ['other-installer', 'Another Tesmarind Launcher installer is open. Close it and press Retry.', 'Retry', 'Close'],
    ['signature', 'The download could not be verified as coming from Tesmarind, so it was not installed. Press Retry later or download the installer again.', 'Retry', 'Close'],
    ['old-version', 'The published version is older than the one you have, so it was not installed. Keep using yours and try again later.', 'Close', null],
    ['network', 'Check your connection and press Retry. If it fails again, close this window and download the installer again.', 'Retry', 'Close'],
    ['', 'Check your connection and press Retry. If it fails again, close this window and download the installer again.', 'Retry', 'Close'],
    ['constructor', 'Check your connection and press Retry. If it fails again, close this window and download the installer again.', 'Retry', 'Close'],
  ];
  const page = await reach(browser, 'downloading');
  for (const [kind, body, primary, secondary, title = 'Could not install the launcher'] of cases) {
    await emit(page, 'error', { kind, message: 'm' });
    const view = await screenView(page);
    assert.deepEqual([view.title, view.body, view.primary, view.secondary, view.glyph, view.detail],
      [title, body, primary, secondary, true, 'Detail: m'], `kind "${kind}"`);
  }
  // No message: no detail line at all.
  await emit(page, 'error', { kind: 'disk' });
  assert.equal((await screenView(page)).detail, null);
  assert.equal(await page.$eval('#inst-detail', (el) => el.title), '');
  await release(browser, page);
});

test('roles and accessible names', async () => {
  const page = await reach(browser, 'downloading', { lang: 'es' });
  await progress(page, { percent: 30, transferred: 30 * MB, total: 100 * MB, bytesPerSecond: MB });
  const bar = page.getByRole('progressbar', { name: 'Descargando Tesmarind Launcher' });
  assert.equal(await bar.getAttribute('aria-valuenow'), '30');
  assert.equal(await bar.getAttribute('aria-valuemin'), '0');
  assert.equal(await bar.getAttribute('aria-valuemax'), '100');
  assert.equal(await page.getByRole('heading', { level: 1, name: 'Descargando Tesmarind Launcher', exact: true }).count(), 1);
  await page.getByRole('button', { name: 'Minimizar' }).click();
  await page.getByRole('button', { name: 'Cerrar' }).click(); // downloading: asks first
  await waitState(page, 'cancel-confirm');
  assert.deepEqual((await page.evaluate(() => window.__fake.calls)).filter((c) => c.command?.startsWith('window.')),
    [{ command: 'window.minimize' }]);
  const hidden = await page.evaluate(() => ['inst-pct', 'inst-figures', 'inst-countline', 'inst-glyph', 'inst-loader']
    .map((id) => document.getElementById(id).getAttribute('aria-hidden')));
  assert.deepEqual(hidden, ['true', 'true', 'true', 'true', 'true']);
  assert.equal(await page.getAttribute('#inst-text', 'aria-live'), 'polite');
  await release(browser, page);

  const welcome = await openInstaller(browser);
  assert.equal(await welcome.getByRole('checkbox', { name: 'Desktop shortcut' }).isChecked(), true);
  await welcome.getByRole('button', { name: 'By installing, you accept the license' }).click();
  await welcome.getByRole('button', { name: 'Change folder' }).click();
  assert.equal(await welcome.getAttribute('.drag-region', 'data-drag-region'), '');
  await release(browser, welcome);

  const installing = await reach(browser, 'installing');
  assert.equal(await installing.getByRole('progressbar').getAttribute('aria-valuenow'), null);
  assert.equal(await installing.getByRole('button', { name: 'Close' }).isDisabled(), true);
  await release(browser, installing);
});
