// How the screens move: the user's clicks and keys, the engine's events, the
// command results and rejections, and the done screen's countdown.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startBrowser, openInstaller, release, reach, emit, screenView, setCommand, callsOf, calls, settle,
  waitState, state, INSTALLED,
} from './support/browser.mjs';

let browser;
before(async () => { browser = await startBrowser(); });
after(async () => { await browser?.close(); });

const MB = 1048576;
const click = (page, which) => page.click(which === 'primary' ? '#btn-primary' : '#btn-secondary');
const focused = (page) => page.evaluate(() => document.activeElement && document.activeElement.id);
const windowCalls = async (page) => (await calls(page)).filter((c) => c.startsWith('window.'));

test('install and repair start a download with the right command', async () => {
  const page = await openInstaller(browser);
  assert.equal(await focused(page), 'btn-primary');
  await page.click('#inst-shortcut');
  await click(page, 'primary');
  await waitState(page, 'downloading');
  assert.deepEqual((await callsOf(page, 'install')).map((c) => c.args),
    [{ opts: { folder: 'C:\\Users\\Ana\\AppData\\Local\\Programs\\Tesmarind Launcher', desktopShortcut: false } }]);
  // Without the shortcut the done screen leaves the desktop out.
  await emit(page, 'done', { version: '2.5.0' });
  assert.equal((await screenView(page)).body, 'You will find it in the Start menu.');
  await release(browser, page);

  const installed = await openInstaller(browser, { state: INSTALLED });
  await click(installed, 'secondary');
  await waitState(installed, 'downloading');
  assert.deepEqual(await calls(installed), ['get_state', 'repair']);
  await release(browser, installed);
});

test('Escape and the close control ask before cancelling a download, and progress goes on meanwhile', async () => {
  const page = await reach(browser, 'downloading');
  await emit(page, 'progress', { percent: 10, transferred: 10 * MB, total: 100 * MB, bytesPerSecond: MB });
  await page.keyboard.press('Escape');
  await waitState(page, 'cancel-confirm');
  assert.equal(await focused(page), 'btn-primary'); // Keep installing: the choice that loses nothing
  await emit(page, 'progress', { percent: 60, transferred: 60 * MB, total: 100 * MB, bytesPerSecond: 2 * MB });
  assert.equal(await state(page), 'cancel-confirm');
  await click(page, 'primary');
  await waitState(page, 'downloading');
  const view = await screenView(page);
  assert.deepEqual([view.pct, view.bytes, view.rate], ['60%', '60.0 of 100.0 MB', '2.0 MB/s. About 20 seconds left.']);
  assert.equal(await page.getAttribute('#inst-meter', 'aria-valuenow'), '60');

  await page.click('#btn-close');
  await waitState(page, 'cancel-confirm');
  await page.keyboard.press('Escape');
  await waitState(page, 'downloading');
  await page.keyboard.press('Escape');
  await click(page, 'secondary');
  await waitState(page, 'welcome');
  assert.deepEqual(await calls(page), ['get_state', 'install', 'cancel']);
  assert.deepEqual(await windowCalls(page), []);
  await release(browser, page);

  // From a repair, cancelling goes back to the installed screen.
  const repair = await reach(browser, 'installed');
  await click(repair, 'secondary');
  await repair.keyboard.press('Escape');
  await click(repair, 'secondary');
  await waitState(repair, 'installed');
  await release(browser, repair);

  // Asked once already, the close control on cancel-confirm closes the window.
  const asked = await reach(browser, 'cancel-confirm');
  await asked.click('#btn-close');
  assert.deepEqual(await windowCalls(asked), ['window.close']);
  assert.equal(await state(asked), 'cancel-confirm');
  await release(browser, asked);
});

test('Escape does nothing outside the download, and the close control cannot close while installing', async () => {
  const page = await reach(browser, 'error');
  await page.keyboard.press('Escape');
  assert.equal(await state(page), 'error');
  await emit(page, 'installing', null);
  await waitState(page, 'installing');
  await page.keyboard.press('Escape');
  await page.click('#btn-close', { force: true });
  assert.equal(await state(page), 'installing');
  assert.deepEqual(await windowCalls(page), []);
  await emit(page, 'error', { kind: 'nsis', message: 'x' });
  await page.click('#btn-close');
  assert.deepEqual(await windowCalls(page), ['window.close']);
  await page.click('#btn-minimize');
  assert.deepEqual(await windowCalls(page), ['window.close', 'window.minimize']);
  await release(browser, page);
});

test('events move every screen, and "done" records the new version', async () => {
  const page = await reach(browser, 'welcome');
  for (const [event, screen] of [['launcher-open', 'launcher-open'], ['minecraft-open', 'minecraft-open'],
    ['launcher-stuck', 'launcher-stuck'], ['installing', 'installing'], ['cancelled', 'welcome'],
    ['error', 'error'], ['done', 'done']]) {
    await emit(page, event, event === 'done' ? { version: '3.0.0' } : null);
    await waitState(page, screen);
  }
  await emit(page, 'something-new', { x: 1 });
  await emit(page, 'progress', { percent: 5 });
  assert.equal(await state(page), 'done');
  await emit(page, 'cancelled', null);
  await waitState(page, 'installed');
  assert.match((await screenView(page)).body, /^Version 3\.0\.0\. /);
  await release(browser, page);
});

test('command results: the three codes, LAUNCHER_OPEN, other codes and rejections', async () => {
  const cases = [
    { behaviour: { result: { error: 'MINECRAFT_OPEN' } }, screen: 'minecraft-open' },
    { behaviour: { result: { error: 'LAUNCHER_OPEN' } }, screen: 'launcher-open' },
    { behaviour: { result: { error: 'LAUNCHER_STUCK' } }, screen: 'launcher-stuck' },
    { behaviour: { result: { error: 'FOLDER_GONE' } }, screen: 'error', detail: 'Detail: FOLDER_GONE' },
    { behaviour: { reject: 'missing field `opts`' }, screen: 'error', detail: 'Detail: missing field `opts`' },
    { behaviour: { throws: 'bridge down' }, screen: 'error', detail: 'Detail: bridge down' },
    { behaviour: { result: { success: true } }, screen: 'downloading' },
  ];
  for (const c of cases) {
    const page = await openInstaller(browser, { commands: { install: c.behaviour } });
    await click(page, 'primary');
    await waitState(page, c.screen);
    const view = await screenView(page);
    if (c.detail) {
      assert.equal(view.detail, c.detail);
      assert.equal(view.body, 'Check your connection and press Retry. If it fails again, close this window and download the installer again.');
    }
    await release(browser, page);
  }
});

test('the single-flight call ignores a second start while the first is pending', async () => {
  const page = await openInstaller(browser, { commands: { install: { pending: true } } });
  await click(page, 'primary');
  await emit(page, 'error', { kind: 'network', message: 'reset' });
  await waitState(page, 'error');
  await click(page, 'primary'); // Retry while the first install has not answered
  await waitState(page, 'downloading');
  assert.equal((await callsOf(page, 'install')).length, 1);
  await settle(page, 'install', { result: { success: true } });
  await emit(page, 'error', { kind: 'network', message: 'reset' });
  await click(page, 'primary');
  await page.waitForFunction(() => window.__fake.calls.filter((c) => c.command === 'install').length === 2);
  await release(browser, page);
});

test('launcher-open, launcher-stuck and minecraft-open: continue, retry as a repair, or cancel', async () => {
  const page = await reach(browser, 'installed', { commands: { repair: { result: { error: 'MINECRAFT_OPEN' } } } });
  await click(page, 'secondary'); // Repair
  await waitState(page, 'minecraft-open');
  await setCommand(page, 'repair', { result: { success: true } });
  await click(page, 'primary'); // Retry
  await waitState(page, 'downloading');
  await emit(page, 'launcher-open', null);
  await waitState(page, 'launcher-open');
  await setCommand(page, 'close_launcher', { result: { error: 'LAUNCHER_STUCK' } });
  await click(page, 'primary'); // Close the launcher and continue
  await waitState(page, 'launcher-stuck');
  await click(page, 'primary'); // Retry
  await waitState(page, 'downloading');
  assert.deepEqual(await calls(page), ['get_state', 'repair', 'repair', 'close_launcher', 'repair']);
  for (const screen of ['launcher-open', 'launcher-stuck', 'minecraft-open']) {
    await emit(page, screen, null);
    await waitState(page, screen);
    await click(page, 'secondary'); // Cancel
    await waitState(page, 'installed');
  }
  await release(browser, page);
});

test('error buttons: another folder, close, retry as install or repair', async () => {
  const page = await reach(browser, 'error', { kind: 'folder-busy' });
  await click(page, 'primary'); // Choose another folder
  await waitState(page, 'welcome');
  await click(page, 'primary');
  await emit(page, 'error', { kind: 'uac', message: 'The operation was canceled by the user. (os error 1223)' });
  await click(page, 'secondary'); // Choose another folder
  await waitState(page, 'welcome');
  await click(page, 'primary');
  await emit(page, 'error', { kind: 'checksum', message: 'sha512 checksum mismatch' });
  await click(page, 'primary'); // Retry: install again
  await waitState(page, 'downloading');
  assert.deepEqual(await calls(page), ['get_state', 'install', 'install', 'install', 'install']);
  for (const [kind, which] of [['missing', 'primary'], ['old-version', 'primary'], ['folder', 'secondary'], ['network', 'secondary']]) {
    await emit(page, 'error', { kind, message: 'm' });
    await click(page, which);
  }
  assert.deepEqual(await windowCalls(page), ['window.close', 'window.close', 'window.close', 'window.close']);
  await release(browser, page);
});

test('after a repair fails for lack of permission, Retry repairs again and the other button closes', async () => {
  for (const lang of ['en', 'es']) {
    const page = await reach(browser, 'installed', { lang });
    await click(page, 'secondary');
    await emit(page, 'error', { kind: 'uac', message: 'denied' });
    await waitState(page, 'error');
    const view = await screenView(page);
    assert.deepEqual([view.body, view.primary, view.secondary], lang === 'en'
      ? ['Repairing this installation needs administrator permission from Windows, and it was not given. Press Retry and accept it.', 'Retry', 'Close']
      : ['Para reparar esta instalación, Windows pide permiso de administrador y no se dio. Pulsa Reintentar y acéptalo.', 'Reintentar', 'Cerrar']);
    await click(page, 'primary');
    await waitState(page, 'downloading');
    await emit(page, 'error', { kind: 'uac', message: 'denied' });
    await click(page, 'secondary');
    assert.deepEqual(await calls(page), ['get_state', 'repair', 'repair', 'window.close']);
    await release(browser, page);
  }
});

test('the installed screen opens the launcher on every click', async () => {
  const page = await reach(browser, 'installed');
  await click(page, 'primary');
  await click(page, 'primary');
  await page.waitForFunction(() => window.__fake.calls.filter((c) => c.command === 'open_launcher').length === 2);
  assert.equal(await state(page), 'installed');
  await release(browser, page);
});

test('a failed get_state leaves the empty loading screen, whose close control still closes', async () => {
  const page = await openInstaller(browser, { commands: { get_state: { reject: 'engine missing' } }, waitFor: 'loading' });
  await page.waitForTimeout(100);
  assert.equal(await state(page), 'loading');
  await page.click('#btn-close');
  assert.deepEqual(await windowCalls(page), ['window.close']);
  await release(browser, page);
});

const openCalls = async (page) => (await callsOf(page, 'open_launcher')).length;

test('the done screen counts down and opens the launcher once', async () => {
  const page = await reach(browser, 'done', { clock: true, lang: 'es' });
  const lead = async () => (await screenView(page)).lead;
  assert.equal(await lead(), 'Se abre en 5 segundos');
  assert.equal(await page.evaluate(() => {
    const line = document.getElementById('inst-countline');
    return line.classList.contains('is-counting') && document.getElementById('inst-countline-fill').style.animationDuration;
  }), '5000ms');
  await page.clock.runFor(1000);
  assert.equal(await lead(), 'Se abre en 4 segundos');
  await page.clock.runFor(3000);
  assert.equal(await lead(), 'Se abre en 1 segundo');
  assert.equal(await openCalls(page), 0);
  await page.clock.runFor(1250);
  assert.equal(await openCalls(page), 1);
  await page.clock.runFor(10000);
  assert.equal(await openCalls(page), 1);
  assert.equal(await state(page), 'done');
  // A failed opening arrives as an event and ends the run there.
  await emit(page, 'error', { kind: 'open', message: 'Access is denied. (os error 5)' });
  const view = await screenView(page);
  assert.deepEqual([view.title, view.body, view.primary, view.secondary],
    ['No se pudo abrir el launcher', 'Ábrelo desde el menú Inicio.', 'Cerrar', null]);
  assert.equal(await page.evaluate(() => document.getElementById('inst-countline').classList.contains('is-counting')), false);
  await release(browser, page);
});

test('Open now first, then the deadline: the launcher opens once only', async () => {
  const page = await reach(browser, 'done', { clock: true });
  await page.clock.runFor(1000);
  await click(page, 'primary');
  await click(page, 'primary');
  assert.equal(await openCalls(page), 1);
  await page.clock.runFor(6000);
  assert.equal(await openCalls(page), 1);
  await release(browser, page);
});

test('a launcher opened from the installed screen does not stop the opening after a repair', async () => {
  const page = await reach(browser, 'installed', { clock: true });
  await click(page, 'primary'); // Open
  await click(page, 'secondary'); // Repair
  await emit(page, 'done', { version: '2.5.0' });
  await waitState(page, 'done');
  await page.clock.runFor(5500);
  assert.equal(await openCalls(page), 2);
  await release(browser, page);
});
