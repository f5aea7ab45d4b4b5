// The real TesmarindSetup.exe under Wine installs the launcher fixture from the
// test release host through its page in Chromium, and keeps running while the
// launcher's installer runs even when the page's window goes away.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import {
  sharedScene, pageAt, resetPrefix, launchSetup, waitState, until,
  regQuery, launcherKey, uninstallKey, perUserInstallFolder, winePids, sleep,
} from './support/program.mjs';

const scene = sharedScene();

test('a fresh per-user install reaches the done screen and the countdown opens the launcher', async () => {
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

test('closing the page while the installer runs does not end the program; the page comes back', async () => {
  await resetPrefix();
  const setup = await launchSetup({ release: scene.release, env: { TESMARIND_FIXTURE_SLEEP_MS: '12000' } });
  try {
    const page = await pageAt(setup, 'welcome');
    await page.click('#btn-primary');
    await waitState(page, 'installing', 60000);
    await page.close();
    // The close is refused while the installer runs: the window is opened again.
    const again = await setup.openPage(2, 30000);
    assert.equal(setup.exitCode(), null, 'the program still runs');
    // A close while the installer still runs is refused and leaves the page as it is.
    await again.click('#btn-close');
    await sleep(2000);
    assert.equal(setup.exitCode(), null, 'the program still runs');
    assert.ok(!(await setup.lines()).includes('close'));
    // The reopened page follows the run to its end; then a close ends the program with code 0.
    await waitState(again, 'done', 90000);
    assert.equal(await regQuery('HKCU', uninstallKey, 'DisplayVersion'), '2.3.1');
    await again.click('#btn-close');
    assert.equal(await Promise.race([setup.exited, sleep(30000).then(() => 'still running')]), 0,
      `window calls: ${(await setup.lines()).join(' | ')}; page: ${await again.evaluate(() => document.body.innerText).catch((e) => e.message)}`);
  } finally {
    await setup.stop();
  }
});
