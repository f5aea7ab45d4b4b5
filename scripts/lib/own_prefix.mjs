// The whole program in a Wine prefix and with a release host of a run's own
// (the demo, the startup benchmark), apart from the tests' prefixes. Builds on
// the whole-program tests' helpers; everything stays under the project's build
// folder.
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { join } from 'node:path';
import { build, caDir, fixtures, inPrefix, launchSetup, root, winPath } from '../../tests/e2e/program/support/program.mjs';
import { startReleaseHost } from '../../tools/release-host/lib/index.mjs';
import { makeRelease } from '../../tools/release-host/lib/release.mjs';

// The stand-in for the WebView2 bootstrapper: run with "/silent /install" it
// installs the runtime double per user, as the real one installs the runtime.
const standInBootstrapper = join(build, 'fixtures', 'standin-bootstrapper.exe');

export function ownPrefix(prefix) {
  const env = { WINEPREFIX_OVERRIDE: prefix };
  const run = (command, args, options = {}) => inPrefix(command, args, { ...options, env: { ...env, ...options.env } });
  return {
    path: prefix,
    run,
    wine: (args, options) => run('wine', args, options),
    // Made on first use (or anew with `fresh`), its wineserver running
    // detached from our pipes, the WebView2 runtime double installed for the
    // current user, so that the program goes straight to its page.
    async prepare({ fresh = false } = {}) {
      if (fresh) {
        await run('wineserver', ['-k']);
        await run('wineserver', ['-w'], { timeoutMs: 20000 });
        await rm(prefix, { recursive: true, force: true });
      }
      await mkdir(join(prefix, '..'), { recursive: true });
      const made = await run(join(root, 'scripts', 'wine-prefix.sh'), [], { timeoutMs: 300000 });
      if (made.code !== 0) throw new Error(`wine-prefix.sh failed: ${made.stderr}`);
      await run(join(root, 'scripts', 'wine-warm.sh'), []);
      const installed = await run('wine', [winPath(standInBootstrapper), '/silent', '/install']);
      if (installed.code !== 0) throw new Error(`installing the WebView2 runtime double failed (${installed.code}): ${installed.stderr}`);
    },
    async trust(host) {
      const r = await run(join(root, 'tools', 'release-host', 'trust-ca.sh'), [host.ca.derPath]);
      if (r.code !== 0) throw new Error('trust-ca failed: ' + r.stderr);
    },
    // TesmarindSetup.exe started in this prefix with a runtime double's
    // driver of its own (see launchSetup).
    launch: ({ release, env: extra = {}, locale } = {}) => launchSetup({ release, locale, env: { ...env, ...extra } }),
    // Ends every Wine process of this prefix.
    stop: () => run('wineserver', ['-k']),
  };
}

// A release of the launcher fixture on a fresh test release host whose CA
// the prefix trusts.
export async function ownRelease(prefix, { version = '2.3.1', faults = [], lifetimeSeconds = 900 } = {}) {
  await mkdir(join(root, 'build', 'tmp'), { recursive: true });
  const dir = await mkdtemp(join(root, 'build', 'tmp', 'release-'));
  const release = makeRelease({
    installer: join(fixtures, 'tesmarind-launcher-setup.exe'), dir, version,
    fileName: `TesmarindLauncherSetup-${version}.exe`,
  });
  const host = await startReleaseHost({ dir, faults, caDir, lifetimeSeconds });
  try {
    await prefix.trust(host);
  } catch (error) {
    await host.stop();
    throw error;
  }
  return { ...release, host, async stop() { await host.stop(); await rm(dir, { recursive: true, force: true }); } };
}
