// How the program's web view comes back from the runtime's troubles, under
// Wine through the runtime double: by failure kind, within its bound, and
// never ending the program while the launcher's installer runs.
import assert from 'node:assert/strict';
import { statSync } from 'node:fs';
import { join } from 'node:path';
import { scenario } from '../support/limits.mjs';
import {
  sharedScene, until, sleep, regQuery, uninstallKey, nativeWindowShown, pressOnNativeWindow, waitState,
  buildExists, fixtures, within, installerRuns, pageFollowsRun, startHeldInstall,
} from './support/program.mjs';
import { readWindow } from './support/x_window.mjs';

// The installer's download takes about 12 s, so that a failure can land in it.
const installerSize = buildExists() ? statSync(join(fixtures, 'tesmarind-launcher-setup.exe')).size : 0;
const scene = sharedScene({ version: '2.3.1', faults: [`installer:rate=${Math.max(1, Math.ceil(installerSize / 12))}`] });


scenario('a page reported unresponsive for 30 s mid-install, which then recovers, ends done and the program never exits', 300000, async () => {
  // The installer waits until the page has recovered, so the whole trouble
  // falls inside the run whatever the machine's speed.
  const { setup, page, hold, end } = await startHeldInstall(scene.release, 'downloading');
  try {
    // Reported every few seconds, as the runtime does, for 30 s.
    await setup.runtime.processFailure('render-unresponsive');
    await sleep(30000);
    setup.runtime.pageRecovered();
    assert.equal(setup.exitCode(), null, 'never fatal');
    assert.equal(setup.webViews(), 1, 'never a new environment or web view');
    // The page may have been reloaded once (after 20 s of reports); either
    // way it follows the run to its end, once it hears it.
    await pageFollowsRun(setup, 1);
    await hold.release();
    await waitState(page, 'done', 180000);
    assert.equal(await regQuery('HKCU', uninstallKey, 'DisplayVersion'), '2.3.1');
    assert.equal(setup.exitCode(), null);
  } finally {
    await end();
  }
});

scenario('a page process that exits mid-download is reloaded in the same web view and the install completes', 300000, async () => {
  // The installer runs until the reloaded page hears the run.
  const { setup, hold, end } = await startHeldInstall(scene.release, 'downloading');
  try {
    const documentsBefore = setup.runtime.view(1).navigations.length;
    await setup.runtime.processFailure('render-exited');
    // The same web view loads the page again, which asks for the state and
    // follows the run.
    await until('the page to be loaded again', () => setup.runtime.view(1).navigations.length > documentsBefore, 30000, 100);
    // The crashed renderer's page is gone; the web view's page is a new one.
    const again = await pageFollowsRun(setup, 1);
    await hold.release();
    await waitState(again, 'done', 180000);
    assert.equal(setup.webViews(), 1, 'the same web view');
    assert.equal(await regQuery('HKCU', uninstallKey, 'DisplayVersion'), '2.3.1');
    assert.equal(setup.exitCode(), null);
  } finally {
    await end();
  }
});

scenario('browser failures past the bound while the launcher\'s installer runs: the install finishes, then the start failure', 300000, async () => {
  // The installer runs until the test has seen the program wait for it.
  const { setup, hold, end } = await startHeldInstall(scene.release, 'installer');
  try {
    // Three comebacks within the bound, each a new web view with the page
    // (which asks for the state again: the installer has already written its
    // record, so it may say "installed" until the run's next event).
    for (let n = 2; n <= 4; ++n) {
      await setup.runtime.crashBrowser();
      const again = await setup.openPage(n, 60000);
      await again.waitForFunction(() => !!document.getElementById('app')?.dataset.state, null, { timeout: 30000 });
    }
    assert.ok(await installerRuns(), 'the comebacks happened while the installer ran');
    // The fourth failure is past the bound: the program waits for the installer.
    await setup.runtime.crashBrowser();
    await sleep(3000);
    assert.ok(await installerRuns(), 'the installer still runs');
    assert.equal(setup.exitCode(), null, 'the program still runs');
    assert.ok(await readWindow(), 'its window stays while the installer runs');
    await hold.release();
    await until('the installer to end', async () => !(await installerRuns()), 120000, 250);
    // Only now the start-failure screen (its own window), whose Close ends with code 1.
    await until('the window to go', async () => !(await readWindow()), 30000, 250);
    await until('the failure screen', nativeWindowShown, 30000, 250);
    assert.equal(await regQuery('HKCU', uninstallKey, 'DisplayVersion'), '2.3.1', 'the install finished');
    await pressOnNativeWindow('Tab Tab Return');
    assert.equal(await within(setup.exited, 30000, 'still running'), 1, setup.output());
    assert.equal(setup.webViews(), 4, 'no web view past the bound');
  } finally {
    await end();
  }
});
