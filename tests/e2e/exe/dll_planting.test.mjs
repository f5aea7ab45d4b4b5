// TesmarindSetup.exe is run from folders like Downloads, where anyone may have
// left a DLL. A harmless DLL of ours that leaves a marker when loaded is
// planted beside a copy of the exe under the names of DLLs the program uses,
// and Wine is told to prefer a native DLL from the search path over its own.
// The program, run until its page has shown the first screen (the feed read
// over WinHTTP included), must load every one of them from the system folder
// and none from its own. The control, a program that loads the same names
// without restricting the search, proves that the plant would be picked up.
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { copyFile, mkdir, mkdtemp, readdir, rm } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import {
  root, build, exe, prefix, buildExists, preparePrefix, resetPrefix, startRelease, inPrefix, waitState, within,
} from '../program/support/program.mjs';
import { scenario } from '../support/limits.mjs';
import { startRuntimeDouble } from '../support/runtime_double.mjs';

const plantDir = join(build, 'fixtures', 'dll-plant');
const planted = join(plantDir, 'planted.dll');
const control = join(plantDir, 'plant-control.exe');
// The DLLs the program loads after start (delay-loaded), those Wine's own
// DLLs load on its behalf while it reads the feed, and user32 and its
// companions (Wine has no KnownDLLs: they too would be taken from the
// program's folder if the search allowed it).
const names = ['winhttp', 'bcrypt', 'crypt32', 'mswsock', 'dwmapi', 'uxtheme', 'version', 'userenv', 'iphlpapi',
  'secur32', 'schannel', 'dnsapi', 'winnsi', 'rsaenh', 'dhcpcsvc', 'cryptnet', 'nsi', 'user32', 'gdi32', 'ole32',
  'oleaut32', 'shell32', 'gdiplus',
  // The web view's loader DLL the program does without, and the runtime's
  // client, which it loads from the runtime's folder only.
  'WebView2Loader', 'EmbeddedBrowserWebView'];
// The ones the program must have loaded (from the system folder) by the time its page shows.
// (mswsock is no longer among them: the program has no socket of its own
// unless it bridges a SOCKS proxy.)
const used = ['winhttp', 'bcrypt', 'crypt32', 'version', 'user32', 'secur32'];

async function plantedFolder(program) {
  await mkdir(join(root, 'build', 'tmp'), { recursive: true });
  const dir = await mkdtemp(join(root, 'build', 'tmp', 'plant-'));
  await copyFile(program, join(dir, program.split('/').at(-1)));
  for (const n of names) await copyFile(planted, join(dir, `${n}.dll`));
  return dir;
}
const markers = async (dir) => (await readdir(dir)).filter((f) => f.endsWith('.loaded')).sort();

// Runs a program of `dir` in the tests' prefix with native DLLs preferred for
// the planted names and Wine's DLL load trace on standard error.
function runPlanted(dir, program, args = [], env = {}) {
  const overrides = `${names.join(',')}=n,b`;
  const child = spawn('bash', ['-c',
    'source "$0/scripts/wine-env.sh"; export WINEDEBUG=+loaddll WINEDLLOVERRIDES="$WINEDLLOVERRIDES;$PLANT"; exec wine "$@"',
    root, join(dir, program), ...args], {
    env: { ...process.env, TESMARIND_BUILD: build, WINEPREFIX_OVERRIDE: prefix, PLANT: overrides, ...env },
    stdio: ['ignore', 'pipe', 'pipe'], detached: true,
  });
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  return {
    exited, output: () => output,
    async stop() {
      if (child.exitCode === null) {
        try { process.kill(-child.pid, 'SIGTERM'); } catch {}
        await within(exited, 5000);
      }
    },
  };
}
// The paths Wine's trace says it loaded a DLL of this name from.
const loadedFrom = (trace, name) =>
  [...trace.matchAll(new RegExp(`Loaded L"([^"]*\\\\${name}\\.dll)"`, 'gi'))].map((m) => m[1].replace(/\\\\/g, '\\'));

// Wine's trace of what was loaded from where, and Wine's load errors, for failure messages.
const loads = (trace) => trace.split('\n').filter((l) => /Loaded L|err:/.test(l))
  .map((l) => l.replace(/^.*Loaded L"(.*?)".*$/, '$1').replace(/\\\\/g, '\\')).join('; ');

let release;
before(async () => {
  assert.ok(buildExists() && existsSync(planted) && existsSync(control),
    'the Windows build (TesmarindSetup.exe, the launcher fixture and the dll-plant fixture) must exist');
  await preparePrefix();
  release = await startRelease({ version: '2.3.1' });
});
after(async () => {
  await release?.stop();
  await inPrefix('wineserver', ['-k']);
});

scenario('a program that does not restrict the DLL search loads the planted DLLs (control)', 120000, async () => {
  const dir = await plantedFolder(control);
  try {
    const run = runPlanted(dir, 'plant-control.exe', names.map((n) => `${n}.dll`));
    assert.equal(await within(run.exited, 60000, 'timeout'), 0, run.output());
    assert.deepEqual(await markers(dir), names.map((n) => `${n}.dll.loaded`).sort(), run.output());
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
});

scenario('TesmarindSetup.exe loads no DLL from its own folder, only the system ones', 180000, async () => {
  await resetPrefix();
  const dir = await plantedFolder(exe);
  const runtime = await startRuntimeDouble();
  const run = runPlanted(dir, 'TesmarindSetup.exe', [], {
    ...runtime.env,
    HTTPS_PROXY: `http://127.0.0.1:${release.host.connectPort}`,
  });
  // A planted DLL, once loaded, breaks the program: the first screen is then
  // never reached, and the markers say why.
  let reached;
  try {
    await waitState(await runtime.page(1, 90000), 'welcome');
    reached = true;
  } catch (error) {
    reached = error;
  } finally {
    await run.stop();
    await runtime.stop();
  }
  const trace = run.output();
  try {
    assert.deepEqual(await markers(dir), [], `no planted DLL was loaded; loads: ${loads(trace)}`);
    if (reached !== true) throw reached;
    assert.ok(release.host.log.some((e) => e.event === 'request' && e.path.endsWith('/latest.yml')),
      'the program read the feed before its first screen');
    for (const n of used) {
      const paths = loadedFrom(trace, n);
      assert.ok(paths.length > 0, `${n}.dll was loaded`);
      for (const p of paths) assert.match(p, /^C:\\windows\\system32\\/i, `${n}.dll came from the system folder`);
    }
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
});
