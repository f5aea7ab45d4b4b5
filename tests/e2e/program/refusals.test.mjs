// Runs of the real TesmarindSetup.exe under Wine that stop short of
// installing: another copy of the launcher's installer is open, the offered
// version is older than the installed one, the user cancels the download.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import {
  sharedScene, pageAt, resetPrefix, launchSetup, waitState, until, sleep, within,
  regQuery, uninstallKey, installLauncher, startProgram, endProgram, screenOf, pageText, recordEvents,
  eventsOf, installerTransfers, workFolders, winPath, fixtures, scenarioFolder,
  keysOnProgramWindow, installerHold, waitDownloadProgress,
} from './support/program.mjs';
import { scenario } from '../support/limits.mjs';

// A download that takes longer than any test here may run (about 330 s for
// the fixture's installer): still under way whenever a test acts on it,
// however slow the machine; steady enough for the program's stall rule.
const slowDownload = 'rate=1000';

const scene = sharedScene();

scenario('another installer of the launcher holds the install until it is closed; Retry reuses the download', 300000, async () => {
  await resetPrefix();
  // A copy of the launcher's installer started by hand, still running: it
  // installs elsewhere, records nothing and holds its mutex until it is ended.
  const hold = await installerHold();
  const other = startProgram(winPath(join(fixtures, 'tesmarind-launcher-setup.exe')),
    ['/S', '--no-desktop-shortcut', '/currentuser', '/D=C:\\e2e\\Other'],
    { env: { TESMARIND_FIXTURE_NO_RECORD: '1', ...hold.env } });
  await until('the other installer to be at work',
    async () => existsSync(join(scenarioFolder, 'Other', 'Tesmarind Launcher.exe')), 30000, 200);
  const transfers = installerTransfers(scene.release.host).length;
  const setup = await launchSetup({ release: scene.release });
  try {
    const page = await pageAt(setup, 'welcome');
    await page.click('#btn-primary');
    await waitState(page, 'error', 120000);
    assert.deepEqual(await screenOf(page), {
      state: 'error', title: pageText('installer.error'), body: pageText('installer.errorOtherInstaller'),
      detail: pageText('update.errDetail', { message: 'another Tesmarind Launcher installer is open' }),
      primary: pageText('update.retry'), secondary: pageText('installer.close'),
    });
    assert.equal(await regQuery('HKCU', uninstallKey, 'DisplayVersion'), null);
    assert.equal(installerTransfers(scene.release.host).length, transfers + 1, 'downloaded once');

    await endProgram('tesmarind-launcher-setup.exe');
    await within(other.exited, 10000);
    assert.ok(!other.running(), 'the other installer ended');
    await recordEvents(page);
    await page.click('#btn-primary');
    await waitState(page, 'done', 120000);
    assert.equal(await regQuery('HKCU', uninstallKey, 'DisplayVersion'), '2.3.1');
    // The verified download was kept: one full progress at once, no second transfer.
    const size = scene.release.size;
    assert.deepEqual(await eventsOf(page), [
      { event: 'progress', data: { percent: 100, transferred: size, total: size, bytesPerSecond: 0 } },
      { event: 'installing', data: null },
      { event: 'done', data: { version: '2.3.1' } },
    ]);
    assert.equal(installerTransfers(scene.release.host).length, transfers + 1);
  } finally {
    await setup.stop();
    await hold.done();
  }
});

scenario('an offered version older than the installed one is refused, and Close ends the program', 180000, async () => {
  await resetPrefix();
  await installLauncher({ env: { TESMARIND_FIXTURE_VERSION: '3.0.0' } });
  const transfers = installerTransfers(scene.release.host).length;
  const setup = await launchSetup({ release: scene.release });
  try {
    const page = await pageAt(setup, 'installed');
    await page.click('#btn-secondary');
    await waitState(page, 'error', 60000);
    assert.deepEqual(await screenOf(page), {
      state: 'error', title: pageText('installer.error'), body: pageText('installer.errorOldVersion'),
      detail: pageText('update.errDetail', { message: 'latest.yml offers 2.3.1, older than the installed 3.0.0' }),
      primary: pageText('installer.close'), secondary: '',
    });
    assert.equal(installerTransfers(scene.release.host).length, transfers, 'nothing downloaded');
    assert.equal(await regQuery('HKCU', uninstallKey, 'DisplayVersion'), '3.0.0');
    await page.click('#btn-primary');
    assert.equal(await within(setup.exited, 30000, 'still running'), 0);
  } finally {
    await setup.stop();
  }
});

scenario('a download cancelled from the cancel question leaves no work folder and sends no further event', 180000, async () => {
  await resetPrefix();
  scene.release.host.setFaults([slowDownload]);
  const earlier = installerTransfers(scene.release.host).length;
  const transfers = () => installerTransfers(scene.release.host).slice(earlier);
  const setup = await launchSetup({ release: scene.release });
  try {
    const page = await pageAt(setup, 'welcome');
    await recordEvents(page);
    await page.click('#btn-primary');
    await waitDownloadProgress(page);
    assert.equal((await workFolders()).length, 1, 'the download has its work folder');

    await page.click('#btn-close');
    await waitState(page, 'cancel-confirm', 30000);
    assert.deepEqual(await screenOf(page), {
      state: 'cancel-confirm', title: pageText('installer.cancelQ'), body: pageText('installer.cancelBody'),
      detail: '', primary: pageText('installer.keepGoing'), secondary: pageText('installer.cancelInstall'),
    });
    await page.click('#btn-secondary');
    await waitState(page, 'welcome', 30000);

    await until('the work folder to go', async () => (await workFolders()).length === 0, 15000, 200);
    await until('the transfer to stop', async () => transfers().some((t) => t.event === 'closed'),
      30000, 200);
    // Events already on their way when the answer was given may still land;
    // none after. The program answers the page's calls in the order they
    // come, after the events it posted before: once a call made now is
    // answered, every event on its way has landed.
    await page.evaluate(() => window.__TESMARIND__.invoke('get_state'));
    const settled = (await eventsOf(page)).length;
    await sleep(5000);
    const events = await eventsOf(page);
    assert.equal(events.length, settled, JSON.stringify(events.slice(settled)));
    assert.ok(events.every((e) => e.event === 'progress'), JSON.stringify(events.map((e) => e.event)));
    assert.equal(await screenOf(page).then((s) => s.state), 'welcome');
    assert.equal(await regQuery('HKCU', uninstallKey, 'DisplayVersion'), null);
    assert.ok(transfers().every((t) => t.event === 'closed' && t.bytes < scene.release.size), JSON.stringify(transfers()));
  } finally {
    scene.release.host.setFaults([]);
    await setup.stop();
  }
});

scenario('closing the window during a download ends the program at once and deletes the download', 180000, async () => {
  await resetPrefix();
  scene.release.host.setFaults([slowDownload]);
  const setup = await launchSetup({ release: scene.release });
  try {
    const page = await pageAt(setup, 'welcome');
    await recordEvents(page);
    await page.click('#btn-primary');
    await waitDownloadProgress(page);
    await keysOnProgramWindow('alt+F4');
    // The close waits at most 3 s for the run; the process then ends, long
    // before the download would have.
    assert.equal(await within(setup.exited, 20000, 'still running'), 0, setup.output());
    assert.deepEqual(await workFolders(), [], 'the download went with its work folder');
    assert.equal(await regQuery('HKCU', uninstallKey, 'DisplayVersion'), null);
  } finally {
    scene.release.host.setFaults([]);
    await setup.stop();
  }
});
