// The file we ship is the file we test: the release configuration's signed exe
// (built and signed by scripts/release-check.sh through scripts/release.sh,
// with throwaway feed keys and the release host's names) installs the launcher
// fixture through its page under Wine, from a release signed with its own
// primary key. test.sh names the build in TESMARIND_RELEASE_BUILD; without it
// there is nothing to test here.
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import {
  preparePrefix, resetPrefix, startRelease, launchSetup, pageAt, waitState, regQuery, uninstallKey, inPrefix,
  buildExists,
} from './support/program.mjs';
import { scenario } from '../support/limits.mjs';

const releaseBuild = process.env.TESMARIND_RELEASE_BUILD;
const releaseExe = releaseBuild && join(releaseBuild, 'dist', 'TesmarindSetup.exe');
let release;

before(async () => {
  if (!releaseBuild) return;
  assert.ok(existsSync(releaseExe), `no release exe at ${releaseExe} (scripts/release-check.sh makes it)`);
  assert.ok(buildExists(), 'the Windows build (the launcher fixture and the runtime double) must exist');
  await preparePrefix();
  release = await startRelease({
    version: '2.3.1', keyName: 'throwaway', keyPath: join(releaseBuild, 'keys', 'throwaway.pem'),
    hostNames: { releaseHost: 'releases.tesmarind.com', downloadDomain: 'dl.tesmarind.com' },
  });
});
after(async () => {
  await release?.stop();
  if (releaseBuild) await inPrefix('wineserver', ['-k']);
});

scenario('the release exe installs the launcher fixture from a release signed with its own key', 180000, async () => {
  await resetPrefix();
  const setup = await launchSetup({ release, program: releaseExe });
  try {
    const page = await pageAt(setup, 'welcome');
    await page.click('#btn-primary');
    await waitState(page, 'done', 120000);
    assert.equal(await regQuery('HKCU', uninstallKey, 'DisplayVersion'), '2.3.1');
  } finally {
    await setup.stop();
  }
}, { skip: !releaseBuild && 'TESMARIND_RELEASE_BUILD is not set' });
