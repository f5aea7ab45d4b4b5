// The real TesmarindSetup.exe under Wine installs the launcher fixture from the
// test release host through its page (its web view relayed to Chromium by the
// runtime double); a close is refused while the launcher's installer runs; a
// browser process that fails mid-install brings the page back (the bound of
// comebacks is host_recovery.test.mjs's).
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import {
  sharedScene, pageAt, resetPrefix, launchSetup, waitState, until,
  regQuery, launcherKey, uninstallKey, perUserInstallFolder, winePids, sleep, within, stateOf,
  keysOnProgramWindow, installerRuns, pageFollowsRun, startHeldInstall,
} from './support/program.mjs';
import { scenario } from '../support/limits.mjs';

const scene = sharedScene();

scenario('a fresh per-user install reaches the done screen and the countdown opens the launcher', 180000, async () => {
  await resetPrefix();
  const setup = await launchSetup({ release: scene.release });
  try {
    const page = await pageAt(setup, 'welcome');
    await page.evaluate(() => {
      window.__seen = [];
      window.__TESMARIND__.listen('installer:event', (p) => window.__seen.push(p.event));
    });
    await page.click('#btn-primary');
    await waitState(page, 'done', 120000);
    const folder = await perUserInstallFolder();
    const expected = 'C:' + folder.slice(folder.indexOf('/drive_c') + '/drive_c'.length).replace(/\//g, '\\');
    assert.equal((await regQuery('HKCU', launcherKey, 'InstallLocation'))?.toLowerCase(), expected.toLowerCase(),
      'the record names the per-user folder');
    assert.equal(await regQuery('HKCU', uninstallKey, 'DisplayVersion'), '2.3.1');
    assert.ok(existsSync(join(folder, 'Tesmarind Launcher.exe')));
    const events = await page.evaluate(() => window.__seen);
    assert.ok(events.includes('progress') && events.at(-1) === 'done', events.join(','));
    // The countdown (5 s) opens the launcher without a click.
    await until('the launcher to run', async () => (await winePids('Tesmarind Launcher.exe')).length > 0, 20000, 250);
    const hosted = JSON.parse(JSON.stringify(scene.release.host.log)).filter((e) => e.event === 'request').map((e) => e.path);
    assert.ok(hosted.some((p) => p.endsWith('/latest.yml')) && hosted.some((p) => p.endsWith('.exe')), hosted.join(','));
  } finally {
    await setup.stop();
  }
});

scenario('a close is refused while the launcher\'s installer runs, from the page or the keyboard, and accepted after', 240000, async () => {
  // The installer runs until the checks below are done. The page says
  // "installing" just before the installer starts; the close rule is about
  // the installer itself.
  const { setup, page, hold, end } = await startHeldInstall(scene.release, 'installer');
  try {
    await waitState(page, 'installing', 60000);
    // The page's close control is off while installing; the program's rule
    // holds for a close the page asks for anyway.
    assert.deepEqual(await page.evaluate(() => window.__TESMARIND__.invoke('get_state').then(() =>
      window.__TESMARIND__.window.close()).then(() => 'answered')), 'answered');
    await sleep(2000);
    assert.equal(setup.exitCode(), null, 'the program still runs after the page\'s close');
    await keysOnProgramWindow('alt+F4');
    await sleep(2000);
    assert.equal(setup.exitCode(), null, 'the program still runs after Alt+F4');
    assert.equal(setup.webViews(), 1, 'the same page');
    assert.equal(await stateOf(page), 'installing');
    assert.ok(await installerRuns(), 'the checks were made while the installer ran');
    // The page follows the run to its end; then a close ends the program with code 0.
    await hold.release();
    await waitState(page, 'done', 90000);
    assert.equal(await regQuery('HKCU', uninstallKey, 'DisplayVersion'), '2.3.1');
    await page.click('#btn-close');
    assert.equal(await within(setup.exited, 30000, 'still running'), 0, setup.output());
  } finally {
    await end();
  }
});

scenario('the browser process failing mid-install brings the page back and the install completes', 240000, async () => {
  // The installer runs until the new page is there, so the failure comes mid-install.
  const { setup, hold, end } = await startHeldInstall(scene.release, 'installer');
  try {
    await setup.runtime.crashBrowser();
    // A new web view with the page; it asks for the state again and follows the run.
    const again = await setup.openPage(2, 60000);
    assert.ok(await installerRuns(), 'the installer still ran when the page came back');
    // Released only once the new page hears the run: its listener comes
    // after its texts file, and an end sent before that would find none.
    await pageFollowsRun(setup, 2);
    await hold.release();
    await waitState(again, 'done', 90000);
    assert.equal(await regQuery('HKCU', uninstallKey, 'DisplayVersion'), '2.3.1');
    assert.equal(setup.exitCode(), null, 'the program still runs');
    assert.equal(setup.webViews(), 2);
  } finally {
    await end();
  }
});
