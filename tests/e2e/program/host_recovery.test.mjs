// How the program's web view comes back from the runtime's troubles, under
// Wine through the runtime double: by failure kind, within its bound, and
// never ending the program while the launcher's installer runs.
import assert from 'node:assert/strict';
import { scenario } from '../support/limits.mjs';
import {
  sharedScene, resetPrefix, launchSetup, pageAt, until, sleep, regQuery, uninstallKey, winePids,
  nativeWindowShown, pressOnNativeWindow,
} from './support/program.mjs';
import { readWindow } from './support/x_window.mjs';

const scene = sharedScene();
const installerRuns = async () => (await winePids('TesmarindLauncherSetup')).length > 0;

scenario('browser failures past the bound while the launcher\'s installer runs: the install finishes, then the start failure', 300000, async () => {
  await resetPrefix();
  const setup = await launchSetup({ release: scene.release, env: { TESMARIND_FIXTURE_SLEEP_MS: '45000' } });
  try {
    const page = await pageAt(setup, 'welcome');
    await page.click('#btn-primary');
    await until('the launcher\'s installer to run', installerRuns, 90000, 100);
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
    await until('the installer to end', async () => !(await installerRuns()), 120000, 250);
    // Only now the start-failure screen (its own window), whose Close ends with code 1.
    await until('the window to go', async () => !(await readWindow()), 30000, 250);
    await until('the failure screen', nativeWindowShown, 30000, 250);
    assert.equal(await regQuery('HKCU', uninstallKey, 'DisplayVersion'), '2.3.1', 'the install finished');
    await pressOnNativeWindow('Tab Tab Return');
    assert.equal(await Promise.race([setup.exited, sleep(30000).then(() => 'still running')]), 1, setup.output());
    assert.equal(setup.webViews(), 4, 'no web view past the bound');
  } finally {
    await setup.stop();
  }
});
